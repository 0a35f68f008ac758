/*
 * Holds one page of suggested partner or item pairs as a table the operator ticks, and paints the
 * two names of a pair word by word with their differences marked. SetPage works out each row once,
 * marked words included; after that Toggle, MarkUnread and SetState alter single rows and announce
 * them, and the view reads everything back through data(). NameDelegate takes the prepared words
 * straight from the model's row. Rows are addressed by position, so a row number is good only
 * until the next SetPage. The operator's own unticks are kept apart from the rows, by pair, and
 * outlast a change of page.
 */
#include "pages/review/ReviewModel.h"

#include "db/Win1250.h"
#include "widgets/Rewritten.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPainter>

namespace {

// The session's plain decoding, one character per byte; a rewritten name therefore shows here as
// its stored bytes read, while the tooltip gives its exact text. A null name becomes an empty
// string.
QString Name(const TParamValue &nev) { return nev ? FromWin1250(*nev) : QString(); }

bool Rewritten(const TParamValue &nev) { return nev && IsRewritten(*nev); }

// The tooltip of a name: the exact text, and why the list shows it otherwise.
QString Tip(const TParamValue &nev, const char *side, int kod)
{
    const QString line = QStringLiteral("%1 (%2 kód: %3)").arg(nev ? ExactText(*nev) : QString(), QLatin1String(side)).arg(kod);
    return Rewritten(nev) ? line + QStringLiteral("\n") + RewrittenCellTip(ExactText(*nev)) : line;
}

} // namespace

ReviewModel::ReviewModel(QObject *parent) : QAbstractTableModel(parent) {}

void ReviewModel::SetThing(const QString &thing)
{
    m_thing = thing;
    // Only the two name columns have this word in their titles. The signal names a first and a
    // last section, so it relies on ColLogistics standing before ColBilling.
    emit headerDataChanged(Qt::Horizontal, ColLogistics, ColBilling);
}

// Quantities belong to the pairs by position; a shorter list leaves the remaining rows with an
// empty text. m_unticked is not cleared here, so a pair the operator unticked earlier comes up
// unticked again.
void ReviewModel::SetPage(std::vector<pairing::SurePair> pairs, const std::vector<QString> &quantities)
{
    beginResetModel();
    m_rows.clear();
    for (pairing::SurePair &pair : pairs) {
        Row row;
        // The row is not yet appended, so the size is this pair's own index: for the third pair it
        // is 2.
        if (m_rows.size() < quantities.size())
            row.Quantities = quantities[m_rows.size()];
        // Both names are copied out before the pair is moved into the row below.
        const QString logistics = Name(pair.Logistics.Nev), billing = Name(pair.Billing.Nev);
        if (pair.Billing.Kod == 0) {
            // No billing side to compare with: nothing marked.
            const QString none = QStringLiteral("– nincs párja –");
            row.LogisticsWords = MarkWords(logistics, logistics);
            row.BillingWords = MarkWords(none, none);
        } else {
            row.LogisticsWords = MarkWords(logistics, billing);
            row.BillingWords = MarkWords(billing, logistics);
        }
        row.Pair = std::move(pair);
        // Needs row.Pair filled in already, because the lookup goes by the two codes in it.
        row.Ticked = !OperatorUnticked(row);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

// Flips the tick and records the operator's decision with it. A row that is out of range or no
// longer open is left alone.
void ReviewModel::Toggle(int row)
{
    if (row < 0 || row >= Count() || m_rows[size_t(row)].Now != State::Open)
        return;
    Row &r = m_rows[size_t(row)];
    r.Ticked = !r.Ticked;
    // Billing code first, then logistics, the same order OperatorUnticked looks up; swapped in one
    // place, the unticks would no longer be found.
    const std::pair<int, int> key{r.Pair.Billing.Kod, r.Pair.Logistics.Kod};
    if (r.Ticked)
        m_unticked.erase(key);
    else
        m_unticked.insert(key);
    RowChanged(row);
}

// Takes the tick off without entering the pair in m_unticked, so that RejectedOpen does not count
// a row nobody has looked at as turned down. The row must exist: unlike Toggle, this does not
// check it.
void ReviewModel::MarkUnread(int row)
{
    Row &r = m_rows[size_t(row)];
    r.Unread = true;
    r.Ticked = false;
    RowChanged(row);
}

std::vector<int> ReviewModel::TickedOpen() const
{
    std::vector<int> rows;
    for (int row = 0; row < Count(); ++row)
        if (m_rows[size_t(row)].Now == State::Open && m_rows[size_t(row)].Ticked)
            rows.push_back(row);
    return rows;
}

bool ReviewModel::OperatorUnticked(const Row &row) const
{
    return m_unticked.count({row.Pair.Billing.Kod, row.Pair.Logistics.Kod}) > 0;
}

// Open rows the operator unticked by hand. The missing tick alone is not enough, since MarkUnread
// clears it too; the pair must also be in m_unticked.
std::vector<int> ReviewModel::RejectedOpen() const
{
    std::vector<int> rows;
    for (int row = 0; row < Count(); ++row)
        if (m_rows[size_t(row)].Now == State::Open && !m_rows[size_t(row)].Ticked &&
            OperatorUnticked(m_rows[size_t(row)]))
            rows.push_back(row);
    return rows;
}

int ReviewModel::OpenCount() const
{
    int n = 0;
    // The comparison adds 1 or 0; ticked and unticked rows both count as long as they are open.
    for (const Row &row : m_rows)
        n += row.Now == State::Open;
    return n;
}

void ReviewModel::SetState(int row, State state, const QString &reason)
{
    Row &r = m_rows[size_t(row)];
    r.Now = state;
    r.Reason = reason;
    // A stored row keeps its tick, and every outcome other than Open and Stored loses it.
    // m_unticked stays as it was, because this is not the operator's untick.
    if (state != State::Open && state != State::Stored)
        r.Ticked = false;
    RowChanged(row);
}

// The first row with this logistics code, or -1 when the page has none.
int ReviewModel::Find(int logisticsKod) const
{
    for (int row = 0; row < Count(); ++row)
        if (m_rows[size_t(row)].Pair.Logistics.Kod == logisticsKod)
            return row;
    return -1;
}

// The whole row is announced, since a tick or a state also changes the status text and the text
// colour of the other cells.
void ReviewModel::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); }

int ReviewModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : Count(); }

int ReviewModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ReviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColLogistics:
            return Name(row.Pair.Logistics.Nev);
        case ColBilling:
            // The band of partners without a counterpart has no billing side.
            if (row.Pair.Billing.Kod == 0)
                return QStringLiteral("– nincs párja –");
            return Name(row.Pair.Billing.Nev);
        case ColScore:
            // A pair sure by its tax numbers may have names far apart.
            if (row.Pair.SameTaxpayer)
                return QStringLiteral("azonos adószám, %1%").arg(qRound(row.Pair.Score * 100));
            // Score is a fraction: 0.876 gives 87.6, rounded and shown as 88%.
            return QStringLiteral("%1%").arg(qRound(row.Pair.Score * 100));
        case ColReason:
            // The items' band holds only pairs whose quantities agree exactly.
            if (*row.Pair.Kind != pairing::PairKind::Items())
                return {};
            return row.Quantities.isEmpty() ? QStringLiteral("egyik névben sincs mennyiség")
                                            : QStringLiteral("azonos mennyiség: %1").arg(row.Quantities);
        case ColState:
            switch (row.Now) {
            case State::Open:
                // The order decides: a ticked row is to be stored whatever else is noted on it,
                // and an unread one says so before any earlier untick is looked up.
                return row.Ticked   ? QStringLiteral("tárolandó")
                       : row.Unread ? QStringLiteral("új: nézze át (kihagyva)")
                       : OperatorUnticked(row) ? UntickedState(row.Pair.Billing.Kod == 0)
                                               : QStringLiteral("kihagyva");
            case State::Stored:
                return QStringLiteral("tárolva");
            case State::Refused:
                return QStringLiteral("nem tárolva: %1").arg(row.Reason);
            case State::Taken:
                return QStringLiteral("nem tárolható: %1").arg(row.Reason);
            case State::Unknown:
                return QStringLiteral("nem tudni, tárolódott-e (lásd az üzenetet)");
            case State::Rejected:
                return row.Pair.Billing.Kod == 0 ? QStringLiteral("a javaslatok közé került")
                                                 : QStringLiteral("elutasítva: nem ez a pár");
            }
        }
        return {};
    case Qt::CheckStateRole:
        // A stored row shows a tick whatever its flag says. Other columns return no value, which
        // keeps the view from drawing a check box there.
        if (index.column() == ColTick)
            return row.Ticked || row.Now == State::Stored ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (index.column() == ColState && !row.Reason.isEmpty())
            return row.Reason;
        if (index.column() == ColLogistics)
            return Tip(row.Pair.Logistics.Nev, "logisztikai", row.Pair.Logistics.Kod);
        if (index.column() == ColBilling)
            return Tip(row.Pair.Billing.Nev, "számlázó", row.Pair.Billing.Kod);
        if (index.column() == ColScore && row.Pair.SameTaxpayer)
            return QStringLiteral("A két partner adószáma ugyanazé az adózóé, és egyik oldalon sincs más partner "
                                  "ezzel az adózóval; a nevek egyezése %1%.")
                .arg(qRound(row.Pair.Score * 100));
        return {};
    case Qt::BackgroundRole:
        // The column is not asked, so one rewritten name on either side colours the entire row.
        if (Rewritten(row.Pair.Logistics.Nev) || Rewritten(row.Pair.Billing.Nev))
            return RewrittenRowColor();
        return {};
    case Qt::ForegroundRole:
        // Has to come before the grey below: SetState unticks these rows, and the test for a
        // missing tick would otherwise turn the failures grey.
        if (row.Now == State::Refused || row.Now == State::Taken || row.Now == State::Unknown)
            return QColor(0xb0, 0x1c, 0x1c);
        if (row.Now == State::Stored || !row.Ticked)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColScore)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

// Tells what Enter will do with an unticked row; the two outcomes match the texts data() shows for
// State::Rejected.
QString ReviewModel::UntickedState(bool noCounterpart)
{
    return noCounterpart ? QStringLiteral("lehet párja: Enterre a javaslatok közé kerül")
                         : QStringLiteral("nem ez a pár: Enterre elutasítva");
}

bool ReviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An invalid index has column -1 and so is turned away by the column test.
    if (role != Qt::CheckStateRole || index.column() != ColTick || index.row() >= Count())
        return false;
    const bool ticked = value.toInt() == Qt::Checked;
    // Toggle flips rather than sets, so it may run only when the wanted value differs; otherwise
    // ticking a ticked row would untick it.
    if (m_rows[size_t(index.row())].Ticked != ticked)
        Toggle(index.row());
    return true;
}

Qt::ItemFlags ReviewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Once a row has left the open state its box can no longer be clicked, in line with Toggle.
    if (index.column() == ColTick && m_rows[size_t(index.row())].Now == State::Open)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and the other roles go to Qt's default, which numbers the rows from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColTick:
        return QStringLiteral("✓");
    case ColLogistics:
        return QStringLiteral("Logisztikai %1").arg(m_thing);
    case ColBilling:
        return QStringLiteral("Számlázó %1").arg(m_thing);
    case ColScore:
        return m_scoreTitle;
    case ColReason:
        return QStringLiteral("Mennyiség");
    case ColState:
        return QStringLiteral("Állapot");
    default:
        return {};
    }
}

NameDelegate::NameDelegate(ReviewModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

// The index's row is used directly on the model, so the view has to show ReviewModel itself, not a
// sorting or filtering proxy. Every column except ColLogistics gets the billing words, so the
// delegate suits the two name columns only.
void NameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const ReviewModel::Row &row = m_model->At(index.row());
    const QVector<MarkedWord> &words =
        index.column() == ReviewModel::ColLogistics ? row.LogisticsWords : row.BillingWords;
    // The cell's background and selection as the style draws them, without its text.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    // Selection wins, then the model's colour for the row, then the palette. An open, ticked row
    // has no colour of its own, and the empty value converts to an invalid QColor.
    const QColor plain = selected ? opt.palette.color(QPalette::HighlightedText)
                                  : index.data(Qt::ForegroundRole).value<QColor>().isValid()
                                      ? index.data(Qt::ForegroundRole).value<QColor>()
                                      : opt.palette.color(QPalette::Text);
    // An unticked open row counts as decided too. Its differing words stay bold but take the row's
    // plain colour.
    const bool decided = row.Now != ReviewModel::State::Open || !row.Ticked;
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    painter->setClipRect(text);
    QFont bold = opt.font;
    bold.setBold(true);
    // One gap width, measured in the regular font, is used after bold words as well.
    const int space = QFontMetrics(opt.font).horizontalAdvance(QLatin1Char(' '));
    int x = text.left();
    for (const MarkedWord &word : words) {
        const bool mark = word.Differs;
        const QFont &font = mark ? bold : opt.font;
        painter->setFont(font);
        painter->setPen(mark && !selected && !decided ? DifferenceColour() : plain);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(word.Text);
        // What does not fit ends in "…" (the whole name is the cell's tooltip).
        const bool last = x + width > text.right();
        // With the right edge at 100, a word 30 wide starting at 80 would reach 110, so it is
        // shortened to the 20 left and the loop ends after it.
        const QString shown = last ? metrics.elidedText(word.Text, Qt::ElideRight, text.right() - x) : word.Text;
        // QRect's right() is the last pixel inside the rectangle, hence the +1 in the width.
        painter->drawText(QRect(x, text.top(), text.right() - x + 1, text.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          shown);
        x += width + space;
        if (last)
            break;
    }
    painter->restore();
}
