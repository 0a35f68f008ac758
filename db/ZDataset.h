#pragma once

#include "db/ZConnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A statement kept as numbered lines. Writing a line that is not there raises
// EListError, as the templates rely on.
class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<QString> lines) : m_lines(lines) {}

    QString &operator[](int index);
    const QString &operator[](int index) const;
    void Add(const QString &line) { m_lines.append(line); }
    void Clear() { m_lines.clear(); }
    int Count() const { return int(m_lines.size()); }
    // The lines joined by line breaks: what is sent to the server.
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    QStringList m_lines;
};

enum class TFieldType { Integer, String };

// A typed column the list declares (the grid's columns follow these).
struct TFieldDef {
    QString Name;      // component name, e.g. ZQuery_partner_3kod
    QString FieldName; // result column
    TFieldType DataType = TFieldType::String;
    int Size = 0;
    bool Required = false;
};

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TZQuery;

// One column on the current row of a query.
class TField {
public:
    TField(TZQuery *query, int column) : m_query(query), m_column(column) {}

    QString FieldName() const;
    bool IsNull() const;
    // Empty for SQL NULL and when there is no current row. The exact text, also
    // of a value shown rewritten (see db/Win1250.h): typed back, it finds it.
    QString AsString() const;
    // The value exactly as the session delivered it (client encoding).
    QByteArray AsBytes() const;
    // 0 for NULL or no row; raises for text that is not a whole number.
    int AsInteger() const;
    // The value with its NULL-ness, as stored.
    TParamValue Value() const;

    // On a row being edited or inserted.
    void SetAsString(const QString &value);
    void SetAsBytes(const QByteArray &value);
    void SetAsInteger(int value);
    void SetValue(TParamValue value);
    void Clear();

private:
    TZQuery *m_query;
    int m_column;
};

class TZQuery : public QObject, public TZConnectedDataSet {
    Q_OBJECT
public:
    explicit TZQuery(QObject *owner = nullptr);
    ~TZQuery() override;

    TZConnection *Connection() const { return m_connection; }
    void SetConnection(TZConnection *connection);

    TStrings SQL;
    // Values for $1, $2, ... of the statement, in the client encoding.
    TParamValues Params;
    std::vector<TFieldDef> Fields;

    bool Debug = false;
    bool PingServerBeforeOpen = true;
    int PingServerTimeout() const { return m_pingServerTimeout; }
    // Seconds; the bound in milliseconds must fit 32 bits, else EIntOverflow.
    void SetPingServerTimeout(int seconds);

    std::function<void(TZQuery &)> BeforeOpen;
    std::function<void(TZQuery &)> AfterOpen;
    std::function<void(TZQuery &)> AfterScroll;

    // Writes one line of the template together with the values of its placeholders.
    void SetSlotLine(int index, const QString &line, TParamValues params);

    void Open();
    void Close() override;
    bool Active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState State() const { return m_state; }

    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // Bytes libpq holds for the open result (PQresultMemorySize); 0 when closed.
    size_t ResultMemorySize() const;
    // Current row, from 0; -1 when there is none.
    int RecNo() const { return m_recNo; }
    // Moves the current row (posting a pending change first) and raises AfterScroll.
    void MoveTo(int row);

    int FieldCount() const;
    QString FieldName(int column) const;
    // -1 when the result has no such column.
    int FieldIndex(const QString &name) const;
    TField FieldByName(const QString &name);

    // Cell access for the grid; row in display order.
    bool CellIsNull(int row, int column) const;
    QByteArray CellBytes(int row, int column) const;
    const char *CellData(int row, int column, int *length) const;

    // Row changes, written to the table behind the list.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    // A row the program has just stored with a statement of its own, shown as if
    // it had been inserted and posted through this list: at the current row,
    // until the list is read again. values: one per result column. A copy of it
    // that the result already holds is taken out of view, so it shows once.
    void ShowAsPosted(const TParamValues &values);

    // A row found again by its stored values, also after the list was read again.
    struct TRowKey {
        int RecNo = -1;
        bool NewRow = false; // a row being inserted, not stored yet
        TParamValues Stored;
    };
    TRowKey CurrentRowKey() const;
    // Deletes the row the key names wherever the list holds it now; raises,
    // deleting nothing, when the list no longer holds it.
    void DeleteRow(const TRowKey &key);

    // Runs the SQL as a statement without a result; no before-open, no server check.
    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    // Pings the server and, when it does not answer, reconnects within the bound:
    // the connection's server check, asked in this query's name.
    void PingServerAndReconnect();

    // Used by TField.
    void SetBufferValue(int column, TParamValue value);
    const TParamValue *BufferValue(int column) const;

signals:
    void Reset();
    void RowInserted(int row);
    void RowRemoved(int row);
    void RowChanged(int row);
    void Scrolled(int row);

private:
    struct LocalRow {
        TParamValues values;   // all result columns
        TParamValues original; // as stored; empty for a row not yet stored
    };

    int SourceOf(int row) const;
    // A new, empty row at the current row (Insert) or after the last one (Append).
    void StartNewRow(bool atEnd);
    void Materialize();
    void CheckActive() const;
    // The row as shown (stored = false) or as the table holds it (stored = true).
    TParamValues RowValues(int row, bool stored) const;
    const char *StoredCell(int row, int column, int *length) const;
    struct WriteTarget {
        QByteArray table;
        std::vector<int> columns;            // result columns of that table
        std::vector<QByteArray> columnNames; // their names in the table
    };
    WriteTarget Target();
    // "ctid = (...)" naming one row of the table whose columns hold the original values.
    QByteArray RowLocator(const WriteTarget &target, const TParamValues &original, TParamValues &params) const;
    void CheckServerForWrite();
    // True when the statement touched exactly one row.
    bool ExecuteWrite(const QByteArray &sql, const TParamValues &params);
    // The row to be written is no longer there as the list read it: the list is
    // read again and the write fails.
    [[noreturn]] void RowGone();
    // The write's outcome is unknown: the list is read again on a new session
    // and the write reported as possibly done.
    [[noreturn]] void OutcomeUnknown();
    int FindRow(const TRowKey &key) const;
    // Reads the list again with the statement it was opened with; false (and the
    // old rows kept) when that fails.
    bool Reread() noexcept;
    void TakeResult(PGresultPtr result, int recNo);
    // Before the cursor leaves a row: a changed row is written, an untouched one
    // abandoned. True when that dropped a new row.
    bool LeaveRow();
    void CheckRequired() const;

    QPointer<TZConnection> m_connection;
    int m_pingServerTimeout = 30;
    TDataSetState m_state = TDataSetState::Inactive;
    PGresultPtr m_result;
    int m_resultRows = 0;
    int m_recNo = -1;
    bool m_materialized = false;
    std::vector<int> m_order; // display row -> result row (>= 0) or -(local index + 1)
    std::vector<LocalRow> m_local;
    TParamValues m_buffer;
    bool m_modified = false;
    int m_rowsAffected = 0;
    QByteArray m_openedSql;
    TParamValues m_openedParams;
};

// The query's line in its connection's diagnostic log (see db/DebugLog.h).
void WriteDebugLine(const TZQuery *query, const QString &message) noexcept;
