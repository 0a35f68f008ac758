#include "db/ZDataset.h"

#include "db/DebugLog.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"

#include <libpq-fe.h>

#include <algorithm>
#include <climits>

namespace {

QString RowGoneMessage(bool reread)
{
    return QStringLiteral("A sort időközben más módosította vagy törölte, ezért semmi sem változott. ") +
           (reread ? QStringLiteral("A lista most az adatbázis mostani tartalmát mutatja")
                   : QStringLiteral("Kérem, frissítse a listát"));
}

} // namespace

// ---- TStrings --------------------------------------------------------------

QString &TStrings::operator[](int index)
{
    if (index < 0 || index >= m_lines.size())
        throw EListError(index);
    return m_lines[index];
}

const QString &TStrings::operator[](int index) const
{
    if (index < 0 || index >= m_lines.size())
        throw EListError(index);
    return m_lines[index];
}

// ---- TField ----------------------------------------------------------------

QString TField::FieldName() const { return m_query->FieldName(m_column); }

// No current row counts as NULL, so a field of an empty list can be read without a check first.
bool TField::IsNull() const
{
    const int row = m_query->RecNo();
    return row < 0 || m_query->CellIsNull(row, m_column);
}

QByteArray TField::AsBytes() const
{
    const int row = m_query->RecNo();
    return row < 0 ? QByteArray() : m_query->CellBytes(row, m_column);
}

// Unlike AsBytes, this keeps SQL NULL apart from an empty string: NULL gives nullopt, an empty
// string gives a value of length 0.
TParamValue TField::Value() const
{
    if (IsNull())
        return std::nullopt;
    return AsBytes();
}

QString TField::AsString() const { return ExactText(AsBytes()); }

int TField::AsInteger() const
{
    if (IsNull())
        return 0;
    const QByteArray bytes = AsBytes();
    bool ok = false;
    // Surrounding blanks are accepted, so " 42 " reads as 42. An empty string or a number outside
    // the range of int is refused, not turned into 0.
    const int value = bytes.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(FromWin1250(bytes)));
    return value;
}

// The setters change only the row buffer. SetBufferValue raises unless the query is in Edit or
// Insert, and nothing reaches the table before Post.
void TField::SetAsString(const QString &value) { m_query->SetBufferValue(m_column, ToWin1250(value)); }
void TField::SetAsBytes(const QByteArray &value) { m_query->SetBufferValue(m_column, value); }
void TField::SetAsInteger(int value) { m_query->SetBufferValue(m_column, QByteArray::number(value)); }
void TField::SetValue(TParamValue value) { m_query->SetBufferValue(m_column, std::move(value)); }
void TField::Clear() { m_query->SetBufferValue(m_column, std::nullopt); }

// ---- TZQuery ---------------------------------------------------------------

TZQuery::TZQuery(QObject *owner) : QObject(owner) {}

TZQuery::~TZQuery()
{
    // The connection keeps a plain pointer to this list, so it must be taken out before the list
    // goes. m_connection is a QPointer and is already null when the connection was destroyed
    // first.
    if (m_connection)
        m_connection->UnregisterDataSet(this);
}

void TZQuery::SetConnection(TZConnection *connection)
{
    if (m_connection)
        m_connection->UnregisterDataSet(this);
    m_connection = connection;
    if (m_connection)
        m_connection->RegisterDataSet(this);
}

void TZQuery::SetPingServerTimeout(int seconds)
{
    // The test is made in seconds, before any multiplication could overflow: 2147483 is accepted,
    // 2147484 is refused because its milliseconds exceed INT_MAX.
    if (seconds > INT_MAX / 1000 || seconds < INT_MIN / 1000)
        throw EIntOverflow();
    m_pingServerTimeout = seconds;
}

void TZQuery::SetSlotLine(int index, const QString &line, TParamValues params)
{
    // The line is written first: when the index is not there this raises and Params keeps its old
    // values, so text and values do not drift apart.
    SQL[index] = line;
    Params = std::move(params);
}

void TZQuery::CheckActive() const
{
    if (!Active())
        throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TZQuery::Open()
{
    if (Active())
        return;
    // The hook runs before SQL and Params are read, so it can still fill in the statement. An
    // exception from it leaves the list closed.
    if (BeforeOpen)
        BeforeOpen(*this);
    PingServerAndReconnect();
    if (!m_connection)
        throw EZSQLException(QStringLiteral("A lekérdezéshez nincs adatbázis-kapcsolat rendelve"));
    const QByteArray sql = ToWin1250(SQL.Text());
    PGresultPtr result = m_connection->Execute(sql, Params);

    // The declared columns are checked before the result is taken over, so a statement lacking one
    // of them raises while the list is still closed.
    for (const TFieldDef &def : Fields)
        if (PQfnumber(result.get(), def.FieldName.toUtf8().constData()) < 0)
            throw Exception(QStringLiteral("%1: Field '%2' not found").arg(objectName(), def.FieldName));

    // Reread uses these copies. SQL and Params are public and may be changed while the list is
    // open, without changing what a reread fetches.
    m_openedSql = sql;
    m_openedParams = Params;
    TakeResult(std::move(result), 0);

    if (AfterOpen)
        AfterOpen(*this);
    if (m_resultRows > 0 && AfterScroll)
        AfterScroll(*this);
}

// Starts the list afresh on a new result: local rows, display order and pending typing all belong
// to the old one and are dropped. Open and Reread both end here.
void TZQuery::TakeResult(PGresultPtr result, int recNo)
{
    m_result = std::move(result);
    m_resultRows = PQntuples(m_result.get());
    m_materialized = false;
    m_order.clear();
    m_local.clear();
    m_buffer.clear();
    m_modified = false;
    m_state = TDataSetState::Browse;
    // Keeps the cursor near its old place: position 7 in a result of 5 rows becomes 4, -1 becomes
    // 0 when there are rows, and an empty result gives -1.
    m_recNo = m_resultRows > 0 ? std::clamp(recNo, 0, m_resultRows - 1) : -1;
    emit Reset();
}

bool TZQuery::Reread() noexcept
{
    try {
        // Execute finishes before TakeResult touches anything, so a failed statement leaves the
        // rows held until then in place.
        TakeResult(m_connection->Execute(m_openedSql, m_openedParams), m_recNo);
        return true;
    } catch (...) {
        // The write's own error is the one the operator needs to see.
        return false;
    }
}

void TZQuery::Close()
{
    if (!Active())
        return;
    // The state changes before Reset is emitted, so whoever handles the signal already sees a
    // closed list with no rows. The saved statement is kept, which lets OutcomeUnknown reread a
    // list that was closed along with its session.
    m_state = TDataSetState::Inactive;
    m_result.reset();
    m_resultRows = 0;
    m_materialized = false;
    m_order = {};
    m_local = {};
    m_buffer.clear();
    m_modified = false;
    m_recNo = -1;
    emit Reset();
}

int TZQuery::RecordCount() const
{
    if (!Active())
        return 0;
    return m_materialized ? int(m_order.size()) : m_resultRows;
}

size_t TZQuery::ResultMemorySize() const { return m_result ? PQresultMemorySize(m_result.get()) : 0; }

// Turns a display row into its store: a value of 0 or more is a row of the libpq result, a
// negative one a local row, -1 being m_local[0] and -2 being m_local[1].
int TZQuery::SourceOf(int row) const { return m_materialized ? m_order[size_t(row)] : row; }

// Builds the order table when the first change needs it. Until then display row and result row are
// the same number, and a list that is only read pays nothing for the mapping.
void TZQuery::Materialize()
{
    if (m_materialized)
        return;
    m_order.resize(size_t(m_resultRows));
    for (int i = 0; i < m_resultRows; ++i)
        m_order[size_t(i)] = i;
    m_materialized = true;
}

void TZQuery::MoveTo(int row)
{
    CheckActive();
    if (row < 0 || row >= RecordCount() || row == m_recNo)
        return;
    const int left = m_recNo;
    // LeaveRow may post the pending row; if that raises, the cursor stays where it is. With an
    // untouched new row at 2 and a target of 5, dropping the new row moves the target up to 4.
    if (LeaveRow() && row > left)
        --row; // the dropped new row stood above the target
    if (row < 0 || row >= RecordCount())
        return;
    m_recNo = row;
    emit Scrolled(row);
    if (AfterScroll)
        AfterScroll(*this);
}

int TZQuery::FieldCount() const { return m_result ? PQnfields(m_result.get()) : 0; }

QString TZQuery::FieldName(int column) const
{
    return m_result ? QString::fromUtf8(PQfname(m_result.get(), column)) : QString();
}

int TZQuery::FieldIndex(const QString &name) const
{
    if (!m_result)
        return -1;
    // PQfnumber folds an unquoted name to lower case. The quotes make it match the name exactly as
    // given.
    return PQfnumber(m_result.get(), ("\"" + name.toUtf8() + "\"").constData());
}

TField TZQuery::FieldByName(const QString &name)
{
    const int column = FieldIndex(name);
    if (column < 0)
        throw Exception(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return TField(this, column);
}

const TParamValue *TZQuery::BufferValue(int column) const
{
    return column < int(m_buffer.size()) ? &m_buffer[size_t(column)] : nullptr;
}

// Reads a cell without regard to typing in progress. The null pointer means SQL NULL, and *length
// is set only when a value is returned. The pointer refers to memory held by the list, so it must
// not be kept across a change or a reread.
const char *TZQuery::StoredCell(int row, int column, int *length) const
{
    const int source = SourceOf(row);
    if (source >= 0) {
        if (PQgetisnull(m_result.get(), source, column))
            return nullptr;
        *length = PQgetlength(m_result.get(), source, column);
        return PQgetvalue(m_result.get(), source, column);
    }
    const LocalRow &local = m_local[size_t(-source - 1)];
    // A new row that was never posted has no values at all, so each of its columns reads as NULL
    // here.
    if (column >= int(local.values.size()) || !local.values[size_t(column)])
        return nullptr;
    *length = int(local.values[size_t(column)]->size());
    return local.values[size_t(column)]->constData();
}

const char *TZQuery::CellData(int row, int column, int *length) const
{
    // Only the current row in Edit or Insert is read from the buffer; the other rows, and this one
    // again after Post or Cancel, come from the stored cells.
    const bool pending = (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) && row == m_recNo;
    if (!pending)
        return StoredCell(row, column, length);
    const TParamValue *value = BufferValue(column);
    if (!value || !*value)
        return nullptr;
    *length = int((*value)->size());
    return (*value)->constData();
}

bool TZQuery::CellIsNull(int row, int column) const
{
    int length = 0;
    return CellData(row, column, &length) == nullptr;
}

QByteArray TZQuery::CellBytes(int row, int column) const
{
    int length = 0;
    const char *data = CellData(row, column, &length);
    return data ? QByteArray(data, length) : QByteArray();
}

// With stored = true the values are those the list last knew to be in the table, even while the
// row is being edited. Locating a row for a write depends on that, since typed values are not in
// the table yet.
TParamValues TZQuery::RowValues(int row, bool stored) const
{
    TParamValues values(static_cast<size_t>(FieldCount()));
    for (int c = 0; c < FieldCount(); ++c) {
        int length = 0;
        if (const char *data = stored ? StoredCell(row, c, &length) : CellData(row, c, &length))
            values[size_t(c)] = QByteArray(data, length);
    }
    return values;
}

void TZQuery::SetBufferValue(int column, TParamValue value)
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw Exception(QStringLiteral("Dataset not in edit or insert mode"));
    if (column < 0 || column >= int(m_buffer.size()))
        throw EListError(column);
    m_buffer[size_t(column)] = std::move(value);
    // Setting the same value again counts as a change too, so LeaveRow will then write the row
    // instead of abandoning the edit.
    m_modified = true;
    emit RowChanged(m_recNo);
}

bool TZQuery::LeaveRow()
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return false;
    if (m_modified) {
        Post();
        return false;
    }
    // Nothing was typed: there is nothing to write, and a new row goes away.
    const bool dropped = m_state == TDataSetState::Insert;
    Cancel();
    return dropped;
}

void TZQuery::Insert() { StartNewRow(false); }

void TZQuery::Append() { StartNewRow(true); }

void TZQuery::StartNewRow(bool atEnd)
{
    CheckActive();
    // The pending row must be settled before m_order and m_recNo are used, because this can remove
    // a row and move the cursor.
    LeaveRow();
    Materialize();
    // An empty list has m_recNo -1, which becomes position 0.
    const int at = atEnd ? int(m_order.size()) : std::max(m_recNo, 0);
    m_local.push_back(LocalRow{});
    // The local row was pushed just before, so the size is its index plus 1: the first local row
    // is entered as -1.
    m_order.insert(m_order.begin() + at, -int(m_local.size()));
    m_buffer.assign(size_t(FieldCount()), std::nullopt);
    m_modified = false;
    m_state = TDataSetState::Insert;
    m_recNo = at;
    emit RowInserted(at);
}

void TZQuery::ShowAsPosted(const TParamValues &values)
{
    CheckActive();
    if (int(values.size()) != FieldCount())
        throw Exception(QStringLiteral("A sor értékeinek száma nem egyezik a lista oszlopainak számával"));
    LeaveRow();
    Materialize();
    int at = std::max(m_recNo, 0);
    // Compares NULL with NULL first and then the bytes; fromRawData looks at the stored cell
    // without copying it.
    auto same = [&](int row) {
        for (int c = 0; c < FieldCount(); ++c) {
            int length = 0;
            const char *data = StoredCell(row, c, &length);
            const TParamValue &value = values[size_t(c)];
            if (!data != !value || (data && QByteArray::fromRawData(data, length) != *value))
                return false;
        }
        return true;
    };
    for (int row = 0; row < int(m_order.size()); ++row) {
        // Local rows are passed over, and the search stops at the first match, so other rows that
        // happen to hold equal values stay visible.
        if (m_order[size_t(row)] < 0 || !same(row))
            continue;
        m_order.erase(m_order.begin() + row);
        emit RowRemoved(row);
        // Removing a row above the insertion point moves that point up: with at = 3 and the copy
        // at row 1, the new row goes to 2.
        if (row < at)
            --at;
        break;
    }
    m_local.push_back(LocalRow{values, values});
    m_order.insert(m_order.begin() + at, -int(m_local.size()));
    m_recNo = at;
    emit RowInserted(at);
}

void TZQuery::Edit()
{
    CheckActive();
    if (m_state != TDataSetState::Browse)
        return;
    if (m_recNo < 0)
        throw Exception(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The buffer begins as a full copy of the row, so columns nobody touches are written back with
    // the values they had.
    m_buffer = RowValues(m_recNo, false);
    m_modified = false;
    m_state = TDataSetState::Edit;
}

void TZQuery::Cancel()
{
    if (m_state == TDataSetState::Insert) {
        const int row = m_recNo;
        // Only the order entry goes. The LocalRow stays in m_local, because removing it would
        // shift the indexes other entries of m_order refer to.
        m_order.erase(m_order.begin() + row);
        m_state = TDataSetState::Browse;
        m_buffer.clear();
        m_modified = false;
        // The row that moved up becomes current; after dropping the last row it is the one before,
        // and -1 when the list is now empty.
        m_recNo = std::min(row, RecordCount() - 1);
        emit RowRemoved(row);
    } else if (m_state == TDataSetState::Edit) {
        m_state = TDataSetState::Browse;
        m_buffer.clear();
        m_modified = false;
        emit RowChanged(m_recNo);
    }
}

// Works out which table a write goes to. The first result column that comes from a table decides
// it; with a computed column, then one of table A, then one of B, the target is A.
TZQuery::WriteTarget TZQuery::Target()
{
    PGresult *r = m_result.get();
    Oid table = InvalidOid;
    for (int c = 0; c < PQnfields(r) && table == InvalidOid; ++c)
        table = PQftable(r, c);
    if (table == InvalidOid)
        throw Exception(QStringLiteral("A lista oszlopai nem egy táblából származnak, ezért nem módosítható"));
    const TZConnection::TableInfo &info = m_connection->Table(table);
    WriteTarget target;
    target.table = info.QualifiedName;
    for (int c = 0; c < PQnfields(r); ++c) {
        const int attnum = PQftablecol(r, c);
        // Computed columns, columns of another table and system columns are left out of the write.
        // Attribute numbers start at 1, so attribute 3 is ColumnNames[2].
        if (PQftable(r, c) != table || attnum <= 0 || attnum > int(info.ColumnNames.size()))
            continue;
        target.columns.push_back(c);
        target.columnNames.push_back(info.ColumnNames[size_t(attnum - 1)]);
    }
    return target;
}

// Appends its values after those already in params, so the numbering continues: after three SET
// values, originals 5, NULL and x give "a = $4 AND b IS NULL AND c = $5". NULL needs IS NULL,
// since "= NULL" matches no row, and it uses up no number. LIMIT 1 keeps the write to one row when
// several are identical; when none matches, ctid is compared with NULL and nothing is touched.
QByteArray TZQuery::RowLocator(const WriteTarget &target, const TParamValues &original, TParamValues &params) const
{
    QByteArray where;
    for (size_t i = 0; i < target.columns.size(); ++i) {
        if (!where.isEmpty())
            where += " AND ";
        const TParamValue &value = original[size_t(target.columns[i])];
        if (value) {
            params.push_back(value);
            where += target.columnNames[i] + " = $" + QByteArray::number(qsizetype(params.size()));
        } else {
            where += target.columnNames[i] + " IS NULL";
        }
    }
    return "ctid = (SELECT ctid FROM " + target.table + " WHERE " + where + " LIMIT 1 FOR UPDATE)";
}

void TZQuery::CheckServerForWrite()
{
    if (!m_connection)
        throw EZSQLException(QStringLiteral("A lekérdezéshez nincs adatbázis-kapcsolat rendelve"));
    // A write is a statement like any other: it gets the server check first. A
    // reconnect closes the other lists, not this one: its rows and the change
    // being written are still good on the new session.
    if (PingServerBeforeOpen)
        m_connection->PingServerAndReconnect(objectName(), m_pingServerTimeout, this);
}

bool TZQuery::ExecuteWrite(const QByteArray &sql, const TParamValues &params)
{
    PGresultPtr result;
    try {
        result = m_connection->Execute(sql, params);
    } catch (const EZSQLException &e) {
        // Inside a transaction nothing is stored before its COMMIT, and the
        // transaction went with the session: its owner reports that.
        if (e.SqlState() != kOutcomeUnknown || m_connection->InTransaction())
            throw;
        // Does not return, so the result below is set whenever that line is reached.
        OutcomeUnknown();
    }
    return qstrcmp(PQcmdTuples(result.get()), "1") == 0;
}

void TZQuery::RowGone()
{
    // Rereading comes first because the message depends on it: it tells the operator whether the
    // rows on screen are current.
    throw Exception(RowGoneMessage(Reread()));
}

void TZQuery::OutcomeUnknown()
{
    // The write may have been stored: the grid must not go back to the old
    // values as if it had failed, so it shows what the table holds now.
    bool reread = false;
    try {
        // The session was dropped. One attempt at a new one: a server that
        // stalls on this too must not hold the window for a reconnect cycle more.
        m_connection->Connect();
        reread = Reread();
    } catch (...) {
        // Not knowing what was stored is what the operator needs to hear.
    }
    throw Exception(QStringLiteral("Az adatbázis-kiszolgáló nem válaszolt időben, ezért nem tudni, hogy a módosítás "
                                   "tárolódott-e. ") +
                    (reread ? QStringLiteral("A lista újra beolvasva az adatbázis mostani tartalmát mutatja")
                            : QStringLiteral("Kérem, olvassa be újra a listát, és nézze meg, mi tárolódott")));
}

void TZQuery::CheckRequired() const
{
    for (const TFieldDef &def : Fields) {
        if (!def.Required)
            continue;
        const int column = FieldIndex(def.FieldName);
        // Only NULL counts as missing; an empty string passes.
        if (column >= 0 && !m_buffer[size_t(column)])
            throw Exception(QStringLiteral("Field '%1' must have a value").arg(def.FieldName));
    }
}

void TZQuery::Post()
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // The position is taken before the write, for locating the row and for replacing its entry
    // afterwards.
    const int row = m_recNo;
    bool written = true;
    try {
        CheckRequired();
        CheckServerForWrite();
        const WriteTarget target = Target();
        TParamValues params;
        if (m_state == TDataSetState::Insert) {
            QByteArray columns, placeholders;
            for (size_t i = 0; i < target.columns.size(); ++i) {
                // Columns left empty are sent as NULL explicitly, so a default defined in the
                // table does not fill them.
                params.push_back(m_buffer[size_t(target.columns[i])]);
                columns += (i ? ", " : "") + target.columnNames[i];
                placeholders += (i ? ", $" : "$") + QByteArray::number(qsizetype(i + 1));
            }
            ExecuteWrite("INSERT INTO " + target.table + " (" + columns + ") VALUES (" + placeholders + ")", params);
        } else {
            QByteArray sets;
            for (size_t i = 0; i < target.columns.size(); ++i) {
                params.push_back(m_buffer[size_t(target.columns[i])]);
                sets += (i ? ", " : "") + target.columnNames[i] + " = $" + QByteArray::number(qsizetype(i + 1));
            }
            const TParamValues original = RowValues(row, true);
            // params is passed by reference, so the values RowLocator appends while the text is
            // being built are in it when the statement runs.
            written = ExecuteWrite(
                "UPDATE " + target.table + " SET " + sets + " WHERE " + RowLocator(target, original, params), params);
        }
    } catch (...) {
        // The grid shows only what the database holds.
        Cancel();
        throw;
    }
    if (!written) {
        Cancel();
        RowGone();
    }

    Materialize();
    int source = SourceOf(row);
    // The libpq result cannot be altered, so an edited result row gets a local row in its place. A
    // row that is already local, such as the one just inserted, is updated where it is.
    if (source >= 0) {
        m_local.push_back(LocalRow{});
        source = -int(m_local.size());
        m_order[size_t(row)] = source;
    }
    LocalRow &local = m_local[size_t(-source - 1)];
    // The list takes the values as they were sent, and they become the stored values the next
    // write looks for. Anything the server changed while storing them shows only after a reread.
    local.values = m_buffer;
    local.original = m_buffer;
    m_buffer.clear();
    m_modified = false;
    m_state = TDataSetState::Browse;
    emit RowChanged(row);
}

void TZQuery::Delete()
{
    CheckActive();
    // A row not yet posted exists only in the list, so abandoning it is enough and the server is
    // not asked.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_state == TDataSetState::Edit)
        Cancel();
    if (m_recNo < 0)
        throw Exception(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const int row = m_recNo;
    CheckServerForWrite();
    const WriteTarget target = Target();
    TParamValues params;
    // RowGone raises, so the row leaves the list only once the server has reported exactly one
    // deleted row.
    if (!ExecuteWrite("DELETE FROM " + target.table + " WHERE " + RowLocator(target, RowValues(row, true), params),
                      params))
        RowGone();
    Materialize();
    m_order.erase(m_order.begin() + row);
    m_recNo = std::min(row, RecordCount() - 1);
    emit RowRemoved(row);
    // The current row is now a neighbour: like any move, that raises AfterScroll.
    if (m_recNo >= 0) {
        emit Scrolled(m_recNo);
        if (AfterScroll)
            AfterScroll(*this);
    }
}

TZQuery::TRowKey TZQuery::CurrentRowKey() const
{
    TRowKey key;
    key.RecNo = m_recNo;
    key.NewRow = m_state == TDataSetState::Insert;
    // Stored values are used, not typed ones, so the key of a row being edited still matches after
    // the edit is cancelled or the list is read again. A new row has none and is marked by NewRow
    // alone.
    if (Active() && m_recNo >= 0 && !key.NewRow)
        key.Stored = RowValues(m_recNo, true);
    return key;
}

int TZQuery::FindRow(const TRowKey &key) const
{
    if (!Active() || key.RecNo < 0 || int(key.Stored.size()) != FieldCount())
        return -1;
    auto matches = [&](int row) {
        // The row being inserted is excluded: its stored values all read as NULL and could match a
        // key made up of NULLs.
        return !(m_state == TDataSetState::Insert && row == m_recNo) && RowValues(row, true) == key.Stored;
    };
    // The old position is tried first, so among identical rows the one the key was taken from is
    // preferred; otherwise the first match from the top is used.
    if (key.RecNo < RecordCount() && matches(key.RecNo))
        return key.RecNo;
    for (int row = 0; row < RecordCount(); ++row)
        if (matches(row))
            return row;
    return -1;
}

void TZQuery::DeleteRow(const TRowKey &key)
{
    if (key.NewRow) {
        // A new row is only ever abandoned; a list read again has done that already.
        if (m_state == TDataSetState::Insert && m_recNo == key.RecNo)
            Cancel();
        return;
    }
    const int row = FindRow(key);
    // Moving can post a pending change, and if that raises nothing is deleted. It can also drop an
    // untouched new row, so the target may end at a lower position than FindRow gave.
    if (row >= 0 && row != m_recNo)
        MoveTo(row);
    // The values are compared again after the move, because the cursor must stand on the very row
    // the key names before Delete runs.
    if (row < 0 || m_recNo < 0 || RowValues(m_recNo, true) != key.Stored)
        throw Exception(QStringLiteral("A törlendő sor már nincs a listában (a lista közben újra beolvasásra került), "
                                       "ezért semmi sem törlődött"));
    Delete();
}

void TZQuery::ExecSQL()
{
    // An open result is given up before the statement runs, so the list is closed afterwards even
    // if it fails.
    Close();
    if (!m_connection)
        throw EZSQLException(QStringLiteral("A lekérdezéshez nincs adatbázis-kapcsolat rendelve"));
    PGresultPtr result = m_connection->Execute(ToWin1250(SQL.Text()), Params);
    // A statement that reports no row count gives an empty string here, which becomes 0.
    m_rowsAffected = QByteArray(PQcmdTuples(result.get())).toInt();
}

void TZQuery::PingServerAndReconnect()
{
    // No list is named to be kept open, so a reconnect closes this one as well. Writes go through
    // CheckServerForWrite instead, which keeps it.
    if (PingServerBeforeOpen && m_connection)
        m_connection->PingServerAndReconnect(objectName(), m_pingServerTimeout);
}

void WriteDebugLine(const TZQuery *query, const QString &message) noexcept
{
    // A query without a connection still gets its line, under an empty connection name.
    const TZConnection *connection = query->Connection();
    WriteDebugLine(connection ? connection->objectName() : QString(), query->objectName(), message);
}
