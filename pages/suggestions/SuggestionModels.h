#pragma once

// The two lists of the suggestions page: the queue of unpaired logistics
// partners and the candidates (or search hits) for the one being worked on.

#include "pairing/Pairing.h"
#include "pairing/Suggestions.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QCollator>
#include <QSet>
#include <QString>

#include <vector>

class TZQuery;

// Unpaired logistics partners in list order. Hundreds of thousands of rows:
// the names sit in one byte block, a row is three integers, so that removing
// a stored partner is one erase, not a new read of the list.
class QueueModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the rows with those of an open list (columns kod, nev); a partner
    // the list names twice (two half rows) is one row here.
    void Load(TZQuery &list);
    void Clear();
    // Puts the list's rows in their places by name (the list's order, in the
    // Hungarian collation, then by code), after dropping every row of the same
    // codes.
    void Merge(TZQuery &list, const std::vector<int> &codes);
    // Removes the partner's row; false when it has none.
    bool Remove(int kod);
    int Find(int kod) const;
    pairing::Partner PartnerAt(int row) const;
    int Count() const { return int(m_rows.size()); }

    // Partners the operator skipped are marked in the list until opened again
    // or stored; the marks outlive a new reading of the list.
    void MarkSkipped(int kod, bool skipped);
    int SkippedCount() const { return int(m_skipped.size()); }
    void ClearSkipped();

    // The header's word for what is listed ("partner", "tétel").
    void SetThing(const QString &thing) { m_thing = thing; emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        int Kod;
        int Offset;
        int Length; // -1: NULL name
    };
    std::vector<Row> ReadRows(TZQuery &list);
    QString NameOf(const Row &row) const;
    bool Rewritten(const Row &row) const;
    // Where a row belongs among the rows, which are in the list's order.
    int PlaceOf(const Row &row, const QCollator &collator) const;

    std::vector<Row> m_rows;
    QByteArray m_names;
    QSet<int> m_skipped;
    QString m_thing = QStringLiteral("partner");
};

// Candidates of one logistics partner, best first, or the hits of the manual
// search. Nothing is picked after a new list: a row counts as chosen only once
// the operator moved to it or clicked it.
class CandidateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColKey, ColName, ColKod, ColScore, ColWhy, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // fromSearch: hits of the manual search, which have no rank.
    void SetCandidates(std::vector<pairing::Candidate> candidates, bool fromSearch);
    void Clear() { SetCandidates({}, false); }
    bool FromSearch() const { return m_fromSearch; }
    const pairing::Candidate &At(int row) const { return m_candidates.at(size_t(row)); }
    int Count() const { return int(m_candidates.size()); }

    int Picked() const { return m_picked; }
    void Pick(int row); // -1: none

    // The reasons of a candidate's place, in the operator's words.
    static QString Why(const pairing::Candidate &candidate);

    // The header's word for what is listed ("partner", "tétel").
    void SetThing(const QString &thing) { m_thing = thing; emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<pairing::Candidate> m_candidates;
    bool m_fromSearch = false;
    int m_picked = -1;
    QString m_thing = QStringLiteral("partner");
};
