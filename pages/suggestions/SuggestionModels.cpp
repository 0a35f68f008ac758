/*
 * Feeds two tables: the queue of logistics partners or items, and the billing candidates for one
 * of them. The queue packs its names as raw Windows-1250 bytes into one buffer, each row keeping
 * only code, offset and length, and decodes a name when it is painted or compared. A full load
 * takes the rows in the list's order; a later merge finds its places by binary search, so it
 * relies on that order. Skipped marks are kept by code, apart from the rows, and so outlive a
 * reload. The candidate table is replaced as a whole and tracks one picked row.
 */
#include "pages/suggestions/SuggestionModels.h"

#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "widgets/Rewritten.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include <algorithm>
#include <unordered_set>

namespace {

// Rounded to a whole per cent, so 0.874 reads 87% and 0.996 already reads 100%: the text alone
// does not prove a perfect score.
QString Percent(double fraction) { return QStringLiteral("%1%").arg(qRound(fraction * 100)); }

// Looks the column up once per list, so the row loop can read by number; a list without the column
// stops here with its name in the message.
int ColumnOf(TZQuery &list, const char *name)
{
    const int column = list.FieldIndex(QLatin1String(name));
    if (column < 0)
        throw Exception(QStringLiteral("%1: Field '%2' not found").arg(list.objectName(), QLatin1String(name)));
    return column;
}

} // namespace

// Appends the names to m_names and returns rows pointing into it; the caller decides where the
// rows go. Offsets count from the buffer's start, so the buffer may grow but must not be compacted
// while rows are in use.
std::vector<QueueModel::Row> QueueModel::ReadRows(TZQuery &list)
{
    const int kodColumn = ColumnOf(list, "kod");
    const int nevColumn = ColumnOf(list, "nev");
    std::unordered_set<int> codes;
    std::vector<Row> rows;
    const int count = list.RecordCount();
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int kod = list.CellBytes(i, kodColumn).toInt();
        // The first row of a code wins. Only this list is checked, not the rows already in the
        // model.
        if (!codes.insert(kod).second)
            continue;
        int length = 0;
        const char *name = list.CellData(i, nevColumn, &length);
        // The offset is the buffer's size before the append. "Alfa", NULL, "Beta" read into an
        // empty buffer give (0, 4), (4, -1), (4, 4); length -1 keeps NULL apart from an empty
        // name, which has length 0.
        rows.push_back({kod, int(m_names.size()), name ? length : -1});
        if (name)
            m_names.append(name, length);
    }
    return rows;
}

void QueueModel::Load(TZQuery &list)
{
    beginResetModel();
    m_rows.clear();
    m_names.clear();
    m_rows = ReadRows(list);
    m_names.squeeze();
    endResetModel();
}

void QueueModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_names.clear();
    endResetModel();
}

// Takes the rows of codes out and puts the list's rows in, one by one, so the view is told of each
// change instead of being reset. A code the list does not return simply disappears. A code the
// list does return must be in codes if it is already shown, or it would stand here twice.
void QueueModel::Merge(TZQuery &list, const std::vector<int> &codes)
{
    for (int kod : codes)
        Remove(kod);
    // The server's order is the database's Hungarian collation; ICU's
    // Hungarian rules here put the names in the same order.
    QCollator collator{QLocale(QLocale::Hungarian)};
    for (const Row &row : ReadRows(list)) {
        const int at = PlaceOf(row, collator);
        beginInsertRows({}, at, at);
        m_rows.insert(m_rows.begin() + at, row);
        endInsertRows();
    }
}

// The row before which the new one belongs, Count() when it goes last. m_rows must already be in
// this order. With Alfa (5), Beta (3), NULL (2), NULL (9), a nameless row of code 4 gets place 3.
int QueueModel::PlaceOf(const Row &row, const QCollator &collator) const
{
    // As the server orders them: the rows without a name (NULL) last, by code.
    const QString name = NameOf(row);
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row, [&](const Row &a, const Row &) {
        // Just one of the two is nameless: a goes first exactly when that one is the new row.
        if ((a.Length < 0) != (row.Length < 0))
            return row.Length < 0;
        const int order = row.Length < 0 ? 0 : collator.compare(NameOf(a), name);
        return order < 0 || (order == 0 && a.Kod < row.Kod);
    });
    return int(at - m_rows.begin());
}

// The mark is kept even when the code has no row at the moment, and shows once a load or merge
// brings the row in.
void QueueModel::MarkSkipped(int kod, bool skipped)
{
    if (skipped == m_skipped.contains(kod))
        return;
    if (skipped)
        m_skipped.insert(kod);
    else
        m_skipped.remove(kod);
    const int row = Find(kod);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 1));
}

void QueueModel::ClearSkipped()
{
    m_skipped.clear();
    // An empty list has no last row to name in the signal.
    if (Count() > 0)
        emit dataChanged(index(0, 0), index(Count() - 1, 1));
}

int QueueModel::Find(int kod) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [kod](const Row &r) { return r.Kod == kod; });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

// The name's bytes stay in m_names until the next Load or Clear, since cutting them out would
// shift the offsets of the other rows. A skipped mark stays too.
bool QueueModel::Remove(int kod)
{
    const int row = Find(kod);
    if (row < 0)
        return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

// Hands out the name as undecoded bytes, in a copy that does not depend on the buffer. For NULL,
// Nev is left as constructed. A row out of range throws.
pairing::Partner QueueModel::PartnerAt(int row) const
{
    const Row &r = m_rows.at(size_t(row));
    pairing::Partner partner;
    partner.Kod = r.Kod;
    if (r.Length >= 0)
        partner.Nev = m_names.mid(r.Offset, r.Length);
    return partner;
}

// NULL and an empty name both come out as an empty string; where the difference matters, test
// Length.
QString QueueModel::NameOf(const Row &row) const
{
    return row.Length < 0 ? QString() : FromWin1250(m_names.constData() + row.Offset, row.Length);
}

int QueueModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Count(); }
int QueueModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 2; }

QVariant QueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const bool skipped = m_skipped.contains(row.Kod);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: {
            const QString name = NameOf(row).trimmed().isEmpty() ? QStringLiteral("(név nélkül)") : NameOf(row);
            return skipped ? QStringLiteral("%1  (kihagyva)").arg(name) : name;
        }
        case 1:
            return row.Kod;
        }
        break;
    case Qt::FontRole:
        if (skipped) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        break;
    case Qt::ForegroundRole:
        if (skipped)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::BackgroundRole:
        if (Rewritten(row))
            return RewrittenRowColor();
        break;
    // On a row both rewritten and skipped, the name column explains the rewriting and the code
    // column the skip.
    case Qt::ToolTipRole:
        if (index.column() == 0 && Rewritten(row))
            return RewrittenCellTip(ExactText(m_names.constData() + row.Offset, row.Length));
        if (skipped)
            return QStringLiteral("Kihagyva (Ctrl+→), semmi sem tárolódott; kattintással újra megnyitható.");
        break;
    }
    return {};
}

// The length test comes first because a NULL row's -1 is no byte count.
bool QueueModel::Rewritten(const Row &row) const
{
    return row.Length >= 0 && IsRewritten(m_names.constData() + row.Offset, row.Length);
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? QStringLiteral("Logisztikai %1").arg(m_thing) : QStringLiteral("Kód");
}

// The pick is a row number, so it means nothing in the new list and is dropped within the same
// reset.
void CandidateModel::SetCandidates(std::vector<pairing::Candidate> candidates, bool fromSearch)
{
    beginResetModel();
    m_candidates = std::move(candidates);
    m_fromSearch = fromSearch;
    m_picked = -1;
    endResetModel();
}

// Any row outside the list clears the pick. With row 2 picked among five, Pick(7) stores -1 and
// repaints row 2 only; Pick(4) repaints rows 2 and 4.
void CandidateModel::Pick(int row)
{
    if (row < -1 || row >= Count())
        row = -1;
    const int before = m_picked;
    m_picked = row;
    for (int changed : {before, row})
        if (changed >= 0)
            emit dataChanged(index(changed, 0), index(changed, ColumnCount - 1));
}

// Joins the reasons with semicolons, a rejection first. Quantities being set is what tells an item
// from a partner, and the legal form is then not read.
QString CandidateModel::Why(const pairing::Candidate &candidate)
{
    QStringList parts;
    if (!candidate.RejectedBy.isEmpty())
        parts << QStringLiteral("elutasítva (%1)").arg(candidate.RejectedBy);
    parts << QStringLiteral("név %1").arg(Percent(candidate.NameScore));
    if (candidate.Quantities) {
        // An item: its quantities instead of a legal form.
        if (*candidate.Quantities == 2)
            parts << QStringLiteral("azonos mennyiség");
        else if (*candidate.Quantities == 1)
            parts << QStringLiteral("mennyiség csak az egyik oldalon");
        else
            parts << (candidate.OtherSize.isEmpty() ? QStringLiteral("más méret")
                                                    : QStringLiteral("más méret: %1").arg(candidate.OtherSize));
    } else {
        switch (candidate.LegalForm) {
        case pairing::LegalFormMatch::Same:
            parts << QStringLiteral("azonos cégforma");
            break;
        case pairing::LegalFormMatch::Different:
            parts << QStringLiteral("eltérő cégforma");
            break;
        case pairing::LegalFormMatch::OneMissing:
            parts << QStringLiteral("cégforma nem összevethető");
            break;
        }
    }
    // Three states: equal, different, or unset, for which nothing is said.
    if (candidate.TaxNumberMatch)
        parts << (*candidate.TaxNumberMatch ? QStringLiteral("adószám egyezik") : QStringLiteral("adószám eltér"));
    if (candidate.Tie)
        parts << QStringLiteral("holtverseny");
    if (candidate.AlsoBestFor > 0)
        parts << QStringLiteral("%1 másik logisztikai partner legjobb jelöltje is").arg(candidate.AlsoBestFor);
    return parts.join(QStringLiteral("; "));
}

int CandidateModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Count(); }
int CandidateModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CandidateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const pairing::Candidate &c = m_candidates[size_t(index.row())];
    const bool picked = index.row() == m_picked;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColKey:
            // Numbers only the first nine rows, 1 to 9; the tenth and later stay blank.
            return index.row() < 9 ? QVariant(index.row() + 1) : QVariant();
        case ColName:
            return c.Nev ? FromWin1250(*c.Nev) : QString();
        case ColKod:
            return c.Kod;
        case ColScore:
            return Percent(c.Score);
        case ColWhy:
            return Why(c);
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == ColName && c.Nev && IsRewritten(*c.Nev))
            return Why(c) + QStringLiteral("\n") + RewrittenCellTip(ExactText(*c.Nev));
        if (index.column() == ColWhy || index.column() == ColName)
            return Why(c);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() != ColName && index.column() != ColWhy)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Qt::BackgroundRole:
        // The pick's highlight wins over the rewritten colour, and ForegroundRole switches the
        // text with it to stay readable; the name's tooltip still tells of the rewriting.
        if (picked)
            return QApplication::palette().brush(QPalette::Active, QPalette::Highlight);
        if (c.Nev && IsRewritten(*c.Nev))
            return RewrittenRowColor();
        break;
    case Qt::ForegroundRole:
        if (picked)
            return QApplication::palette().brush(QPalette::Active, QPalette::HighlightedText);
        break;
    }
    return {};
}

QVariant CandidateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColKey:
        return QStringLiteral("#");
    case ColName:
        return QStringLiteral("Számlázó %1").arg(m_thing);
    case ColKod:
        return QStringLiteral("Kód");
    case ColScore:
        return QStringLiteral("Egyezés");
    case ColWhy:
        return QStringLiteral("Miért");
    }
    return {};
}
