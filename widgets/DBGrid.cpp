#include "widgets/DBGrid.h"

#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "widgets/AppShell.h"
#include "widgets/Rewritten.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

// ---- TDataSource -----------------------------------------------------------

TDataSource::TDataSource(QObject *owner) : QAbstractTableModel(owner) {}

// Lets go of the previous query's signals before following the new one. The query must not be
// null, and it should be set before the source is given to a grid, because
// TDBGrid::SetDataSource() connects to the query it finds at that moment.
void TDataSource::SetDataSet(TZQuery *query)
{
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    connect(query, &TZQuery::Reset, this, [this] {
        // The columns may change along with the rows, so the column map is rebuilt between the
        // begin and end calls, where views do not read the model.
        beginResetModel();
        Rebuild();
        endResetModel();
    });
    connect(query, &TZQuery::RowInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(query, &TZQuery::RowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        endRemoveRows();
    });
    connect(query, &TZQuery::RowChanged, this, [this](int row) {
        // A negative row means that no cell changed; the row indicator is still redrawn below,
        // since the query's state may have.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1));
    });
    // The old and the new current row both need their indicator redrawn, so the whole vertical
    // header is refreshed. The lower bound of 0 keeps the range valid when the list is empty.
    connect(query, &TZQuery::Scrolled, this, [this] { emit headerDataChanged(Qt::Vertical, 0, std::max(0, rowCount() - 1)); });
    // The query may already be open and have sent its Reset earlier, so the columns are built once
    // here as well.
    beginResetModel();
    Rebuild();
    endResetModel();
}

// Fills m_fields and m_titles in step: entry i of both belongs to grid column i. Declared columns
// win; without them an open query shows its fields in their own order, and a closed one has no
// columns.
void TDataSource::Rebuild()
{
    m_fields.clear();
    m_titles.clear();
    if (!m_query)
        return;
    if (!Columns.empty()) {
        // Declared columns stay while the list is closed (no field behind them
        // then), so a reopen does not rebuild and re-measure the header each time.
        for (const TColumn &column : Columns) {
            // A negative index keeps the column and its title in the grid, but data() leaves its
            // cells blank and flags() does not make them editable.
            m_fields.push_back(m_query->FieldIndex(column.FieldName));
            m_titles.push_back(column.FieldName);
        }
    } else if (m_query->Active()) {
        for (int c = 0; c < m_query->FieldCount(); ++c) {
            m_fields.push_back(c);
            m_titles.push_back(m_query->FieldName(c));
        }
    }
}

// Gives -1 for a column outside the map, so callers need just one test, field < 0, for both an
// unknown column and one without a field.
int TDataSource::FieldOf(int gridColumn) const
{
    return gridColumn >= 0 && gridColumn < int(m_fields.size()) ? m_fields[size_t(gridColumn)] : -1;
}

int TDataSource::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() || !m_query ? 0 : m_query->RecordCount();
}

int TDataSource::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TDataSource::data(const QModelIndex &index, int role) const
{
    const int field = FieldOf(index.column());
    if (!m_query || field < 0 || index.row() >= m_query->RecordCount())
        return {};
    int length = 0;
    const char *bytes = m_query->CellData(index.row(), field, &length);
    switch (role) {
    case Qt::DisplayRole:
        return bytes ? FromWin1250(bytes, length) : QString();
    case Qt::EditRole:
        // The exact text: a cell edited elsewhere keeps its letters.
        return bytes ? ExactText(bytes, length) : QString();
    case Qt::BackgroundRole:
        return RowRewritten(index.row()) ? QVariant(RewrittenRowColor()) : QVariant();
    case Qt::ToolTipRole:
        return bytes && IsRewritten(bytes, length) ? QVariant(RewrittenCellTip(ExactText(bytes, length))) : QVariant();
    default:
        return {};
    }
}

bool TDataSource::RowRewritten(int row) const
{
    for (int c = 0; c < m_query->FieldCount(); ++c) {
        int length = 0;
        const char *bytes = m_query->CellData(row, c, &length);
        if (bytes && IsRewritten(bytes, length))
            return true;
    }
    return false;
}

QVariant TDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < int(m_titles.size()) ? m_titles[size_t(section)] : QVariant();
    // The indicator column: where the current row is and what is happening to it.
    if (!m_query || section != m_query->RecNo())
        return QString();
    switch (m_query->State()) {
    case TDataSetState::Insert:
        return QStringLiteral("*");
    case TDataSetState::Edit:
        return QStringLiteral("I");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags TDataSource::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!ReadOnly && FieldOf(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

// Returns true only when the value reached the query. An exception inside Dispatch() skips the
// line that sets done, so a failed move or edit reports false, just as an unchanged cell does.
bool TDataSource::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_query || ReadOnly)
        return false;
    const int field = FieldOf(index.column());
    if (field < 0)
        return false;
    bool done = false;
    const QString text = value.toString();
    Dispatch([&] {
        // An emptied cell holds nothing (NULL), which is also the only empty value
        // a number column can take; a cell left as it was is no change.
        const QByteArray bytes = text.isEmpty() ? QByteArray() : ToWin1250(text);
        if (m_query->CellBytes(index.row(), field) == bytes)
            return;
        // Edit() and the field calls work on the current row, so the query has to stand on the
        // edited row first. A row already in Insert or Edit state is not opened again.
        m_query->MoveTo(index.row());
        if (m_query->State() == TDataSetState::Browse)
            m_query->Edit();
        if (text.isEmpty())
            TField(m_query, field).Clear();
        else
            TField(m_query, field).SetAsBytes(bytes);
        done = true;
    });
    return done;
}

// ---- TDBGrid ---------------------------------------------------------------

TDBGrid::TDBGrid(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font: a font 16 pixels high gives rows of 20.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultSectionSize(64);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // The signal covers the whole application, so FocusChanged() has to sort out the changes that
    // concern this grid.
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::FocusChanged);
}

// May be called before or after SetDataSource(): the setting is remembered here and copied to the
// source when one is attached. Edit triggers and the source's ReadOnly change together, so neither
// the view nor the model accepts typing.
void TDBGrid::SetReadOnlyRowSelect(bool on)
{
    m_readOnlyRowSelect = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed));
    if (m_source)
        m_source->ReadOnly = on;
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    m_source = source;
    source->ReadOnly = m_readOnlyRowSelect;
    // setModel() creates a new selection model, so the currentRowChanged connection below must
    // come after it. It also connects the view's own reset, which therefore runs before the
    // handler that restores widths and the current row.
    setModel(source);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumnWidths();
        FollowQuery();
    });
    connect(source->DataSet(), &TZQuery::Scrolled, this, [this] { FollowQuery(); });
    connect(source->DataSet(), &TZQuery::RowInserted, this, [this] { FollowQuery(); });
    connect(source->DataSet(), &TZQuery::RowRemoved, this, [this] { FollowQuery(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) {
                // While FollowQuery() moves the cursor, the query is already on that row and must
                // not be moved again. An invalid index, as after a cleared cursor, names no row to
                // move to.
                if (m_following || !current.isValid() || !m_source || !m_source->DataSet())
                    return;
                TZQuery *query = m_source->DataSet();
                Dispatch([&] { query->MoveTo(current.row()); });
                // A failed move (a change that could not be written) keeps the grid on the query's row.
                if (query->RecNo() != current.row())
                    FollowQuery();
            });
    ApplyColumnWidths();
}

void TDBGrid::ApplyColumnWidths()
{
    if (!m_source)
        return;
    for (int i = 0; i < m_source->columnCount(); ++i) {
        const int width = size_t(i) < m_source->Columns.size() ? m_source->Columns[size_t(i)].Width : 0;
        // A column of the default width is at least as wide as its title in the grid's font.
        setColumnWidth(i, width > 0 ? width
                                    : std::max(horizontalHeader()->defaultSectionSize(),
                                               horizontalHeader()->sectionSizeHint(i)));
    }
}

// Puts the grid's current row where the query's current row is.
void TDBGrid::FollowQuery()
{
    if (!m_source || !m_source->DataSet())
        return;
    const int row = m_source->DataSet()->RecNo();
    // Setting the current index sends currentRowChanged at once; the flag has to stay up until
    // that handler has run, or it would send the query a move in return.
    m_following = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
    } else {
        // Keeps the cursor in its column. After a reset there is no current index, its column is
        // -1, and the cursor goes to column 0.
        const int column = std::max(0, currentIndex().column());
        const QModelIndex target = model()->index(row, column);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                      (m_readOnlyRowSelect ? QItemSelectionModel::Rows
                                                                           : QItemSelectionModel::NoUpdate));
    }
    m_following = false;
}

// Handles the keys that work on whole rows and passes the rest to the table view. Without an open
// query the view gets them all.
void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TZQuery *query = m_source ? m_source->DataSet() : nullptr;
    if (!query || !query->Active()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Stands ahead of the Editable() test, so it is also reached in a grid that does not allow
    // editing. An open cell is closed first, so no editor is left on the row while the question is
    // shown.
    if (event->key() == Qt::Key_Delete && ctrl) {
        EndCellEdit();
        Dispatch([&] {
            if (query->RecordCount() == 0)
                return;
            // The box runs an event loop in which the reload cycle may read the
            // list again: the row asked about is found again by its values.
            const TZQuery::TRowKey asked = query->CurrentRowKey();
            if (ConfirmBox(QStringLiteral("Delete record?")))
                query->DeleteRow(asked);
        });
        return;
    }
    if (Editable()) {
        switch (event->key()) {
        case Qt::Key_Insert:
            // The text typed so far goes to its own row before the query opens a new one.
            EndCellEdit();
            Dispatch([&] { query->Insert(); });
            return;
        case Qt::Key_Escape:
            // The typed text is dropped, not committed, because the row's changes are about to be
            // cancelled.
            EndCellEdit(false);
            Dispatch([&] { query->Cancel(); });
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With a cell editor open, Enter is left to the view; the row is then written from
            // closeEditor().
            if (state() != QAbstractItemView::EditingState) {
                // Enter finishes the row: a change is written, a new row that
                // got nothing yet stays open for typing.
                Dispatch([&] {
                    if (query->Modified())
                        query->Post();
                    else if (query->State() == TDataSetState::Edit)
                        query->Cancel();
                });
                return;
            }
            break;
        case Qt::Key_Down:
            // Down on the last row opens a new one: with 5 records that is RecNo 4. If the last
            // row is itself a new row with nothing typed in it, the key just goes to the view, so
            // empty rows do not pile up.
            if (query->RecNo() == query->RecordCount() - 1 &&
                !(query->State() == TDataSetState::Insert && !query->Modified())) {
                EndCellEdit();
                Dispatch([&] { query->Append(); });
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

// Closes the open cell editor, first storing its text through setData() if keepText is set. The
// editor is taken to be the focused widget inside the viewport; if the focus is elsewhere, nothing
// happens. NoHint moves no cursor and neither posts nor cancels the row, which is left to the
// caller.
void TDBGrid::EndCellEdit(bool keepText)
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor))
        return;
    if (keepText)
        commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Decides the row's fate by how the editor was closed. On Enter Qt's delegate commits the text
// before closing, so Modified() already takes it into account. Tab arrives with another hint and
// leaves the row open.
void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    TZQuery *query = m_source ? m_source->DataSet() : nullptr;
    if (!query || !query->Active() || !Editable())
        return;
    if (hint == QAbstractItemDelegate::RevertModelCache) {
        // Escape in a cell abandons the whole row, a new one included.
        Dispatch([&] { query->Cancel(); });
    } else if (hint == QAbstractItemDelegate::SubmitModelCache && currentIndex().row() == query->RecNo() &&
               query->Modified()) {
        // Enter in a cell: the row is written now. When the editor closes because
        // the cursor went to another row, moving the query's row writes it.
        Dispatch([&] { query->Post(); });
    }
}

QItemSelectionModel::SelectionFlags TDBGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // The list is always on its current row, so that row always shows selected:
    // Ctrl+click or Ctrl+Space on it does not take the highlight away.
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    return flags.testFlag(QItemSelectionModel::Deselect) ? QItemSelectionModel::NoUpdate : flags;
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The view goes first and may open a cell editor; OnDblClick runs after it, wherever in the
    // grid the click fell.
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        Dispatch([&] { OnDblClick(); });
}

void TDBGrid::FocusChanged(QWidget *old, QWidget *now)
{
    // A new row left unchanged is dropped when the focus leaves the grid.
    const bool wasInside = old && (old == this || isAncestorOf(old));
    // A cell editor is a child of the grid, so starting to type does not count as leaving. When
    // the application loses the focus, now is null, and that does count.
    const bool isInside = now && (now == this || isAncestorOf(now));
    if (!wasInside || isInside || !Editable() || !m_source || !m_source->DataSet())
        return;
    TZQuery *query = m_source->DataSet();
    if (query->State() == TDataSetState::Insert && !query->Modified())
        Dispatch([&] { query->Cancel(); });
}
