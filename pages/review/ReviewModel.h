#pragma once

// The review page's table: one page of sure pairs (partners or items), each
// with its tick box, both names (the words that differ marked by
// NameDelegate), the score, for items the quantities they agree on, and what
// became of it.

#include "pages/review/WordMarks.h"
#include "pairing/Band.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <set>
#include <utility>
#include <vector>

class ReviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTick, ColLogistics, ColBilling, ColScore, ColReason, ColState, ColumnCount };
    enum class State {
        Open,     // not stored yet
        Stored,   // stored from this page
        Refused,  // another operator paired a partner first; Reason says how
        Taken,    // the lease went (ran out, or another operator stored it elsewhere); Reason says which
        Unknown,  // the answer to its COMMIT was lost: perhaps stored; Ctrl+Z finds out
        Rejected, // unticked by the operator when the page was stored: recorded as not this pair
    };
    struct Row {
        pairing::SurePair Pair;
        bool Ticked = true;
        // Came onto the page while it was out of sight: unticked until the
        // operator ticks it.
        bool Unread = false;
        State Now = State::Open;
        QString Reason;
        QVector<MarkedWord> LogisticsWords, BillingWords;
        QString Quantities; // of an item pair: what both names say, as read ("500 ml")
    };

    explicit ReviewModel(QObject *parent = nullptr);

    // A new page: every row ticked but those the operator unticked in this
    // window before (on a page skipped, stored or taken back).
    // quantities: of item pairs, one per pair (SureQuantities).
    void SetPage(std::vector<pairing::SurePair> pairs, const std::vector<QString> &quantities = {});
    void Clear() { SetPage({}); }
    // The operator's word for what is paired ("partner", "tétel"), for the headers.
    void SetThing(const QString &thing);
    // The score column's header: the pair's match, or on a band without a
    // billing side the best candidate's.
    void SetScoreTitle(const QString &title) { m_scoreTitle = title; }
    int Count() const { return int(m_rows.size()); }
    const Row &At(int row) const { return m_rows[size_t(row)]; }
    // Ticks or unticks an open row; rows already decided stay as they are.
    void Toggle(int row);
    void MarkUnread(int row);
    // The open rows that are ticked, in page order.
    std::vector<int> TickedOpen() const;
    // The open rows the operator unticked (not those unticked as unread).
    std::vector<int> RejectedOpen() const;
    int OpenCount() const;
    void SetState(int row, State state, const QString &reason = QString());
    int Find(int logisticsKod) const;
    // What the state of a row the operator unticked says (what Enter does
    // with it): a "no counterpart" row's, or a pair's.
    static QString UntickedState(bool noCounterpart);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void RowChanged(int row);
    bool OperatorUnticked(const Row &row) const;
    std::vector<Row> m_rows;
    QString m_thing = QStringLiteral("partner");
    QString m_scoreTitle = QStringLiteral("Egyezés");
    std::set<std::pair<int, int>> m_unticked; // (billing, logistics) the operator unticked
};

// Draws a name cell word by word, the words without a counterpart in the other
// name bold and in a colour of their own.
class NameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NameDelegate(ReviewModel *model, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor DifferenceColour() { return QColor(0xb0, 0x1c, 0x1c); }

private:
    ReviewModel *m_model;
};
