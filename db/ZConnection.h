#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

// What the connection knows of a list that reads through it: the list is
// closed when the session it was read from goes.
class TZConnectedDataSet {
public:
    virtual void Close() = 0;

protected:
    ~TZConnectedDataSet() = default;
};

// A libpq result, freed with PQclear when the last holder lets go.
using PGresultPtr = std::shared_ptr<pg_result>;

// A bound parameter: bytes in the client encoding, or SQL NULL.
using TParamValue = std::optional<QByteArray>;
using TParamValues = std::vector<TParamValue>;

// The one database session of the window.
class TZConnection : public QObject {
    Q_OBJECT
public:
    explicit TZConnection(QObject *owner = nullptr);
    ~TZConnection() override;

    QString Protocol = QStringLiteral("postgresql-9");
    QString HostName = QStringLiteral("localhost");
    int Port = 0; // 0: libpq's default (PGPORT, else 5432)
    QString Database = QStringLiteral("Kavrosoftix_egyesit_Data");
    QString User = QStringLiteral("Kavrosoftix_egyesit_User");
    // Empty: none is passed and libpq finds it (PGPASSWORD, the password file).
    QString Password;
    QString ClientCodepage = QStringLiteral("WIN1250");
    QStringList Properties = {QStringLiteral("codepage=WIN1250")};
    bool AutoCommit = true;
    bool ReadOnly = false;
    bool LoginPrompt = false;

    // Bound of one connect attempt, seconds; PGCONNECT_TIMEOUT, when set, wins.
    int ConnectTimeout = 10;
    // Bound of one statement's wait for the server, milliseconds; 0: unbounded.
    // A server that stops answering must not freeze the window for good.
    int StatementTimeoutMs = 120000;
    // A statement past that bound is cancelled on the server; bound of the wait
    // for the cancel to be taken and the statement's answer, milliseconds.
    int CancelWaitMs = 5000;

    std::function<void(TZConnection &)> BeforeConnect;
    // A sentence added to the message of a connect that failed for want of the
    // host (unknown name, nobody listening, no answer): where its name is set.
    std::function<QString()> HostHint;

    void Connect();
    void Disconnect();
    bool Connected() const { return m_conn != nullptr; }
    // The empty statement, waiting at most waitMs; one reset of a broken session.
    // A failed ping closes the connection as Disconnect does. *timedOut tells
    // whether the wait ran into waitMs.
    bool Ping(int waitMs = 20000, bool *timedOut = nullptr);

    // The server check every statement runs first: pings the server and, when it
    // does not answer within 20 s, reconnects for up to boundSeconds, writing each
    // step to this connection's diagnostic log under askedBy's name. Raises
    // EPingServerError when the server stays away. A reconnect closes every open
    // list on the connection except keepOpen. Inside a transaction it does
    // nothing: a lost session cannot be rescued there (the work is gone with it,
    // and the next statement says so), so callers check before BEGIN.
    void PingServerAndReconnect(const QString &askedBy, int boundSeconds = 30,
                                const TZConnectedDataSet *keepOpen = nullptr);

    // Runs one statement with bound parameters and returns its result. Raises
    // EZSQLException for a server error, a lost session or a timeout; a
    // statement whose outcome nobody knows raises it with kOutcomeUnknown.
    // Values travel in WIN1250; a statement that meets a value the code page
    // cannot hold (a carrier among its values, or a row the server cannot send
    // in WIN1250) runs in UTF-8 instead, and its result comes back as the
    // WIN1250 session would have delivered it, with carriers where it could not
    // (see db/Win1250.h).
    PGresultPtr Execute(const QByteArray &sql, const TParamValues &params = {});

    // Several statements without values as one simple query, sent as they are
    // (no conversion): the owner's set-up scripts. They run in one implicit
    // transaction; the result is the first statement's, or the error.
    PGresultPtr ExecuteScript(const QByteArray &sql);

    // A transaction around several statements. A statement or Commit on a session
    // other than the one the transaction began on fails: the work is gone with it.
    // isolation, e.g. "READ COMMITTED": stated with BEGIN, so that the role's or
    // server's default_transaction_isolation does not choose it; empty: theirs.
    // A transaction speaks UTF-8 from its BEGIN (SET LOCAL, so it ends with it):
    // a statement that fails there cannot be run again, so none may meet a value
    // that WIN1250 cannot carry. Callers see WIN1250 bytes and carriers as ever.
    void StartTransaction(const QByteArray &isolation = {});
    void Commit();
    void Rollback() noexcept;
    bool InTransaction() const { return m_transactionSession != 0; }

    // Table name (quoted, schema-qualified) and column names of a result column's
    // source table, looked up once per session.
    struct TableInfo {
        QByteArray QualifiedName;
        std::vector<QByteArray> ColumnNames; // by attribute number - 1
    };
    const TableInfo &Table(unsigned tableOid);

    void RegisterDataSet(TZConnectedDataSet *list);
    void UnregisterDataSet(TZConnectedDataSet *list);
    const QList<TZConnectedDataSet *> &DataSets() const { return m_dataSets; }

    pg_conn *Handle() const { return m_conn; }
    // Whether a session is attached and libpq holds it for sound.
    bool SessionOk() const;
    // Where the session is attached, as libpq says (empty without one).
    struct SessionPlace {
        QString Host, Port, Database;
    };
    SessionPlace Place() const;
    // Tells one session from the next without asking the server: a reconnect
    // gets a new backend, a change of data location another host. Empty
    // without a sound session.
    QByteArray SessionKey() const;

private:
    bool PingKeeping(int waitMs, bool *timedOut, const TZConnectedDataSet *keepOpen);
    // Closes the lists (all but keepOpen), then the session.
    void DropSession(const TZConnectedDataSet *keepOpen);
    void CloseSession() noexcept;
    PGresultPtr Await(qint64 deadlineMs, bool *timedOut);
    // Sends one statement (several, when simple and without values) and awaits
    // its result: the bounds, the cancel and the error mapping of Execute.
    PGresultPtr Run(const QByteArray &sql, const TParamValues &params, bool simple = false);
    // The statement in UTF-8 inside the open transaction, its result in WIN1250.
    PGresultPtr RunConverted(const QByteArray &sql, const TParamValues &params);
    // The statement in UTF-8 in a transaction of its own.
    PGresultPtr RunInUtf8(const QByteArray &sql, const TParamValues &params);
    // The statement ran past its bound: cancels it and waits for its answer.
    PGresultPtr CancelAndAwait();

    pg_conn *m_conn = nullptr;
    quint64 m_session = 0;            // counts sessions ever attached
    quint64 m_transactionSession = 0; // session the open transaction began on
    bool m_utf8 = false;              // the session speaks UTF-8 (from BEGIN to COMMIT or ROLLBACK)
    QList<TZConnectedDataSet *> m_dataSets;
    std::vector<std::pair<unsigned, TableInfo>> m_tables;
    // Statements that met a value WIN1250 cannot carry: read again (the reload
    // cycle), they go to UTF-8 at once instead of failing first.
    QSet<QByteArray> m_needUtf8;
};

// SQLSTATE of a character that has no equivalent in the other encoding.
inline const QByteArray kUntranslatable = QByteArrayLiteral("22P05");

// SQLSTATE of a statement that did not answer within its bound, nor after
// being cancelled: it may have been carried out or not, and the session is gone.
inline const QByteArray kOutcomeUnknown = QByteArrayLiteral("08007");

// Raises EZSQLException for a result that is not a success; utf8: the session
// speaks UTF-8 (inside a transaction), so the server's words are UTF-8.
void CheckResult(pg_result *result, pg_conn *conn, bool utf8 = false);

// The server check shows the hourglass while it reconnects; the window installs
// the cursor handling here so that this layer needs no widgets.
void SetBusyCursorHook(std::function<void(bool busy)> hook);
