#include "db/ZConnection.h"

#include "db/Clock.h"
#include "db/DebugLog.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"

#include <QStringDecoder>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <poll.h>

namespace {

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PGresultPtr Own(PGresult *result) { return PGresultPtr(result, PQclear); }

QString ConnectionMessage(PGconn *conn)
{
    return QString::fromLocal8Bit(PQerrorMessage(conn)).trimmed();
}

struct ConnectFailure {
    QString Reason;       // Hungarian; empty when the library's message is not one we know
    bool HostWrong = false; // the host may be the wrong one or not running
};

// libpq's connection messages come in English (or in the desktop's language
// where libpq has a translation): the usual ones are said in Hungarian too.
ConnectFailure Classify(const QString &detail, const QString &host, const QString &port)
{
    auto has = [&](const char *text) { return detail.contains(QLatin1String(text)); };
    auto quoted = [&](const QString &after) {
        const int start = detail.indexOf(after + QLatin1Char('"'));
        if (start < 0)
            return QString();
        const int from = start + int(after.size()) + 1;
        return detail.mid(from, detail.indexOf(QLatin1Char('"'), from) - from);
    };
    if (has("could not translate host name"))
        return {QStringLiteral("a(z) „%1” gépnév nem oldható fel (nincs ilyen nevű gép a hálózaton, vagy a névfeloldás "
                               "nem érhető el)")
                    .arg(host),
                true};
    if (has("Connection refused"))
        return {QStringLiteral("a(z) „%1” gépen nem fogad kapcsolatot adatbázis-kiszolgáló (port: %2)").arg(host, port),
                true};
    if (has("timeout expired"))
        return {QStringLiteral("a(z) „%1” gép nem válaszolt időben").arg(host), true};
    if (has("No route to host") || has("Network is unreachable"))
        return {QStringLiteral("a(z) „%1” gép nem érhető el a hálózaton").arg(host), true};
    if (has("No such file or directory") && has("socket"))
        return {QStringLiteral("a helyi gépen nem fut adatbázis-kiszolgáló (port: %1)").arg(port), true};
    if (has("password authentication failed"))
        return {QStringLiteral("a kiszolgáló nem fogadta el a jelszót (a libpq jelszófájlja, ~/.pgpass, vagy a "
                               "PGPASSWORD adja)")};
    if (has("no password supplied"))
        return {QStringLiteral("a kiszolgáló jelszót kér, de nincs megadva (a libpq jelszófájlja, ~/.pgpass, vagy a "
                               "PGPASSWORD adja)")};
    if (has("no pg_hba.conf entry"))
        return {QStringLiteral("a kiszolgáló beállítása (pg_hba.conf) nem engedi be ezt a felhasználót erről a gépről")};
    if (has("does not exist") && !quoted(QStringLiteral("database ")).isEmpty())
        return {QStringLiteral("a(z) „%1” adatbázis nem létezik a kiszolgálón").arg(quoted(QStringLiteral("database ")))};
    if (has("does not exist") && !quoted(QStringLiteral("role ")).isEmpty())
        return {QStringLiteral("a(z) „%1” felhasználó nem létezik a kiszolgálón").arg(quoted(QStringLiteral("role ")))};
    if (has("the database system is starting up"))
        return {QStringLiteral("a kiszolgáló éppen indul, kis idő múlva újra lehet próbálni")};
    if (has("the database system is shutting down"))
        return {QStringLiteral("a kiszolgáló éppen leáll")};
    if (has("too many clients") || has("remaining connection slots"))
        return {QStringLiteral("a kiszolgálón elfogytak a szabad kapcsolatok")};
    return {};
}

// Waits until the session's socket is ready; false when the deadline passed
// (a socket already ready at the deadline still counts).
bool WaitSocket(PGconn *conn, bool forWrite, qint64 deadlineMs)
{
    pollfd pfd{PQsocket(conn), short(forWrite ? (POLLOUT | POLLIN) : POLLIN), 0};
    for (;;) {
        int timeout = -1;
        if (deadlineMs > 0)
            timeout = int(std::clamp<qint64>(deadlineMs - SteadyMs(), 0, 1000 * 1000));
        const int n = poll(&pfd, 1, timeout);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true; // let libpq report the socket's state
        if (n == 0 && SteadyMs() >= deadlineMs)
            return false;
    }
}

const QByteArray kLostTransaction = "08006";

std::function<void(bool)> g_busyHook;

// Shows the hourglass for as long as it lives, also when an error passes.
class BusyCursor {
public:
    BusyCursor()
    {
        if (g_busyHook)
            g_busyHook(true);
    }
    ~BusyCursor()
    {
        if (g_busyHook)
            g_busyHook(false);
    }
};

// A carrier among the statement's bytes: it must travel as its exact text.
bool Carries(const QByteArray &sql, const TParamValues &params)
{
    if (IsRewritten(sql))
        return true;
    for (const TParamValue &param : params)
        if (param && IsRewritten(*param))
            return true;
    return false;
}

bool Ascii(const char *bytes, int length)
{
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

// A result read in UTF-8 as the WIN1250 session would have delivered it, with
// carriers for the values that session could not deliver. Only text differs:
// a result of ASCII alone is handed on as it came.
PGresultPtr InSessionBytes(PGresultPtr utf8)
{
    PGresult *src = utf8.get();
    if (PQresultStatus(src) != PGRES_TUPLES_OK || PQnfields(src) == 0)
        return utf8;
    const int rows = PQntuples(src);
    const int columns = PQnfields(src);
    bool plain = true;
    for (int r = 0; r < rows && plain; ++r)
        for (int c = 0; c < columns && plain; ++c)
            plain = Ascii(PQgetvalue(src, r, c), PQgetlength(src, r, c));
    if (plain)
        return utf8;
    PGresult *dst = PQcopyResult(src, PG_COPYRES_ATTRS);
    if (!dst)
        throw EZSQLException(QStringLiteral("Elfogyott a memória a lista beolvasásakor"), "53200");
    PGresultPtr out(dst, PQclear);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            bool ok;
            if (PQgetisnull(src, r, c)) {
                ok = PQsetvalue(dst, r, c, nullptr, -1);
            } else {
                const char *value = PQgetvalue(src, r, c);
                const int length = PQgetlength(src, r, c);
                if (Ascii(value, length)) {
                    ok = PQsetvalue(dst, r, c, const_cast<char *>(value), length);
                } else {
                    QByteArray bytes = Utf8ToWin1250(value, length);
                    ok = PQsetvalue(dst, r, c, bytes.data(), int(bytes.size()));
                }
            }
            if (!ok)
                throw EZSQLException(QStringLiteral("Elfogyott a memória a lista beolvasásakor"), "53200");
        }
    }
    return out;
}

// The server's words for an untranslatable character name its bytes and their
// encoding; the operator gets the letter itself.
QString UntranslatableMessage(const QByteArray &primary)
{
    QByteArray bytes;
    qsizetype at = primary.indexOf("0x");
    while (at >= 0 && at + 4 <= primary.size()) {
        bool ok = false;
        const int byte = primary.mid(at + 2, 2).toInt(&ok, 16);
        if (!ok)
            break;
        bytes += char(byte);
        if (primary.mid(at + 4, 3) != " 0x")
            break;
        at += 5;
    }
    QStringDecoder utf8("UTF-8", QStringConverter::Flag::Stateless);
    QString letter = utf8.decode(bytes);
    if (utf8.hasError())
        letter = FromWin1250(bytes);
    return QStringLiteral("A(z) „%1” betű nem írható le az adatbázis kódlapján, ezért az adatbázis nem tudja "
                          "sem tárolni, sem átadni. Semmi sem változott")
        .arg(letter.isEmpty() ? QStringLiteral("?") : letter);
}

// The transaction's UTF-8 ends with its COMMIT or ROLLBACK, whatever their answer.
struct SpeaksUtf8Until {
    explicit SpeaksUtf8Until(bool &flag) : m_flag(flag) {}
    ~SpeaksUtf8Until() { m_flag = false; }
    bool &m_flag;
};

constexpr int kPingLimitMs = 20000;
// Between two connect attempts: the server is given time to come back, and a
// dead server costs a few log lines a second instead of thousands.
constexpr int kReconnectPauseMs = 250;

} // namespace

void SetBusyCursorHook(std::function<void(bool)> hook) { g_busyHook = std::move(hook); }

void CheckResult(PGresult *result, PGconn *conn, bool utf8)
{
    if (!result)
        throw EZSQLException(ConnectionMessage(conn), "08006");
    switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return;
    default:
        break;
    }
    const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char *detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL);
    if (state && qstrcmp(state, kUntranslatable.constData()) == 0 && primary)
        throw EZSQLException(UntranslatableMessage(primary), kUntranslatable);
    auto text = [utf8](const char *bytes) { return utf8 ? QString::fromUtf8(bytes) : FromWin1250(QByteArray(bytes)); };
    QString message;
    if (primary) {
        message = text(primary);
        if (detail)
            message += QLatin1Char('\n') + text(detail);
    } else {
        message = text(PQresultErrorMessage(result)).trimmed();
        if (message.isEmpty())
            message = ConnectionMessage(conn);
    }
    throw EZSQLException(message, state ? QByteArray(state) : QByteArray("08006"));
}

TZConnection::TZConnection(QObject *owner) : QObject(owner) {}

TZConnection::~TZConnection() { Disconnect(); }

void TZConnection::Connect()
{
    if (m_conn)
        return;
    if (BeforeConnect)
        BeforeConnect(*this);

    std::vector<std::pair<const char *, QByteArray>> params;
    if (!HostName.isEmpty())
        params.emplace_back("host", HostName.toUtf8());
    if (Port != 0)
        params.emplace_back("port", QByteArray::number(Port));
    params.emplace_back("dbname", Database.toUtf8());
    params.emplace_back("user", User.toUtf8());
    if (!Password.isEmpty())
        params.emplace_back("password", Password.toUtf8());
    params.emplace_back("client_encoding", ClientCodepage.toUtf8());
    if (!qEnvironmentVariableIsSet("PGCONNECT_TIMEOUT") && ConnectTimeout > 0)
        params.emplace_back("connect_timeout", QByteArray::number(ConnectTimeout));

    std::vector<const char *> keys, values;
    for (const auto &[key, value] : params) {
        keys.push_back(key);
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        throw EZSQLException(QStringLiteral("Elfogyott a memória a kapcsolódáskor"), "08001");
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString host = HostName.isEmpty() ? QStringLiteral("localhost") : HostName;
        const QString detail = ConnectionMessage(conn);
        const ConnectFailure failure = Classify(detail, host, QString::fromUtf8(PQport(conn)));
        QString message = QStringLiteral("Nem sikerült kapcsolódni az adatbázishoz (%1): ").arg(host);
        if (failure.Reason.isEmpty())
            message += detail;
        else {
            message += failure.Reason + QStringLiteral(". ");
            if (const QString hint = failure.HostWrong && HostHint ? HostHint() : QString(); !hint.isEmpty())
                message += hint + QLatin1Char(' ');
            // The library's own words, for whoever sets up the server.
            message += QStringLiteral("Részletek: ") + detail;
        }
        PQfinish(conn);
        throw EZSQLException(message, "08001");
    }
    m_conn = conn;
    ++m_session;
    m_utf8 = false;
    m_tables.clear();
}

void TZConnection::Disconnect() { DropSession(nullptr); }

void TZConnection::DropSession(const TZConnectedDataSet *keepOpen)
{
    if (!m_conn)
        return;
    const QList<TZConnectedDataSet *> lists = m_dataSets;
    for (TZConnectedDataSet *list : lists) {
        if (list == keepOpen)
            continue;
        try {
            list->Close();
        } catch (...) {
            // Closing the others matters more.
        }
    }
    CloseSession();
}

void TZConnection::CloseSession() noexcept
{
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

PGresultPtr TZConnection::Await(qint64 deadlineMs, bool *timedOut)
{
    *timedOut = false;
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed <= 0)
            break;
        if (!WaitSocket(m_conn, true, deadlineMs)) {
            *timedOut = true;
            return {};
        }
        if (!PQconsumeInput(m_conn))
            break;
    }
    PGresultPtr kept;
    for (;;) {
        while (!PQisBusy(m_conn)) {
            PGresult *next = PQgetResult(m_conn);
            if (!next)
                return kept;
            // A statement yields one result; keep an error over anything else.
            if (!kept || (PQresultStatus(next) == PGRES_FATAL_ERROR && PQresultStatus(kept.get()) != PGRES_FATAL_ERROR))
                kept = Own(next);
            else
                PQclear(next);
        }
        if (!WaitSocket(m_conn, false, deadlineMs)) {
            *timedOut = true;
            return {};
        }
        if (!PQconsumeInput(m_conn)) {
            // The session is broken; libpq hands out the error as a result.
            PGresult *next = PQgetResult(m_conn);
            if (next)
                kept = Own(next);
            while ((next = PQgetResult(m_conn)))
                PQclear(next);
            return kept;
        }
    }
}

bool TZConnection::Ping(int waitMs, bool *ranOut) { return PingKeeping(waitMs, ranOut, nullptr); }

bool TZConnection::PingKeeping(int waitMs, bool *ranOut, const TZConnectedDataSet *keepOpen)
{
    if (ranOut)
        *ranOut = false;
    if (!m_conn)
        return false;
    const qint64 deadline = SteadyMs() + waitMs;
    bool timedOut = false;
    auto once = [&] {
        if (!PQsendQuery(m_conn, ""))
            return false;
        PGresultPtr result = Await(deadline, &timedOut);
        return result && PQresultStatus(result.get()) == PGRES_EMPTY_QUERY && PQstatus(m_conn) == CONNECTION_OK;
    };
    bool ok = once();
    if (!ok && !timedOut) {
        PQreset(m_conn);
        ++m_session; // a reset session is a new one: an open transaction is gone
        m_utf8 = false;
        m_tables.clear();
        ok = PQstatus(m_conn) == CONNECTION_OK && once();
    }
    if (ranOut)
        *ranOut = timedOut;
    if (!ok)
        DropSession(keepOpen);
    return ok;
}

void TZConnection::PingServerAndReconnect(const QString &askedBy, int boundSeconds,
                                          const TZConnectedDataSet *keepOpen)
{
    // A transaction's work is gone with its session: the check would only cost a round trip.
    if (InTransaction())
        return;
    Clock &clock = CurrentClock();
    auto log = [&](const QString &message) { WriteDebugLine(objectName(), askedBy, message); };

    bool answered = false;
    if (Connected()) {
        const qint64 t0 = clock.NowMs();
        // The ping's own deadline is the limit itself: running into it counts
        // as taking too long, whatever the clock reads afterwards.
        bool ranOut = false;
        answered = PingKeeping(kPingLimitMs, &ranOut, keepOpen);
        if (ranOut || clock.NowMs() - t0 > kPingLimitMs) {
            log(QStringLiteral("Ping timeout (>20sec)"));
            answered = false;
        }
    }
    if (answered)
        return;

    log(QStringLiteral("Reconnect cycle starting now."));
    {
        BusyCursor busy;
        const qint64 t0 = clock.NowMs();
        const qint64 boundMs = qint64(boundSeconds) * 1000;
        DropSession(keepOpen);
        for (;;) {
            if (clock.NowMs() - t0 >= boundMs || Connected())
                break;
            try {
                Connect();
            } catch (const EZSQLException &) {
                DropSession(keepOpen);
            }
            if (!Connected()) {
                log(QStringLiteral("* reconnect: Unsuccessful"));
                const qint64 left = boundMs - (clock.NowMs() - t0);
                if (left > 0)
                    clock.SleepMs(int(std::min<qint64>(left, kReconnectPauseMs)));
            }
        }
    }
    if (!Connected()) {
        log(QStringLiteral("PingServer error!"));
        throw EPingServerError();
    }
    log(QStringLiteral("The reconnection process was successful."));
}

PGresultPtr TZConnection::Execute(const QByteArray &sql, const TParamValues &params)
{
    if (!m_conn)
        throw EZSQLException(QStringLiteral("Nincs megnyitott adatbázis-kapcsolat"), "08003");
    if (m_transactionSession != 0 && m_transactionSession != m_session)
        throw EZSQLException(QStringLiteral("Az adatbázis-kapcsolat megszakadt a művelet közben; "
                                            "a megkezdett módosítások nem kerültek tárolásra"),
                             kLostTransaction);
    if (InTransaction())
        return RunConverted(sql, params);
    if (Carries(sql, params) || m_needUtf8.contains(sql))
        return RunInUtf8(sql, params);
    try {
        return Run(sql, params);
    } catch (const EZSQLException &e) {
        // A row the server cannot send in WIN1250: the statement failed as a
        // whole (its own implicit transaction is gone), so it runs again in UTF-8.
        if (e.SqlState() != kUntranslatable || !m_conn || PQstatus(m_conn) != CONNECTION_OK)
            throw;
    }
    if (m_needUtf8.size() >= 256)
        m_needUtf8.clear();
    m_needUtf8.insert(sql);
    return RunInUtf8(sql, params);
}

PGresultPtr TZConnection::ExecuteScript(const QByteArray &sql)
{
    if (!m_conn)
        throw EZSQLException(QStringLiteral("Nincs megnyitott adatbázis-kapcsolat"), "08003");
    return Run(sql, {}, true);
}

PGresultPtr TZConnection::RunInUtf8(const QByteArray &sql, const TParamValues &params)
{
    StartTransaction();
    PGresultPtr result;
    try {
        result = RunConverted(sql, params);
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    return result;
}

PGresultPtr TZConnection::RunConverted(const QByteArray &sql, const TParamValues &params)
{
    TParamValues utf8;
    utf8.reserve(params.size());
    for (const TParamValue &param : params)
        utf8.push_back(param ? TParamValue(Win1250ToUtf8(param->constData(), param->size())) : std::nullopt);
    return InSessionBytes(Run(Win1250ToUtf8(sql.constData(), sql.size()), utf8));
}

PGresultPtr TZConnection::Run(const QByteArray &sql, const TParamValues &params, bool simple)
{
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const TParamValue &param : params)
        values.push_back(param ? param->constData() : nullptr);

    const bool sent = simple && params.empty()
                          ? PQsendQuery(m_conn, sql.constData())
                          : PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                              nullptr, nullptr, 0);
    if (!sent)
        throw EZSQLException(ConnectionMessage(m_conn), "08006");

    bool timedOut = false;
    PGresultPtr result = Await(StatementTimeoutMs > 0 ? SteadyMs() + StatementTimeoutMs : 0, &timedOut);
    if (timedOut) {
        const QString late =
            QStringLiteral("Az adatbázis-kiszolgáló %1 másodpercen belül nem válaszolt").arg(StatementTimeoutMs / 1000);
        // Dropping the session alone would leave the statement running, free to
        // commit after the window reported it as failed.
        result = CancelAndAwait();
        if (!result) {
            Disconnect();
            throw EZSQLException(late + QStringLiteral(", és a leállítását sem nyugtázta, ezért nem tudni, hogy az "
                                                       "utasítás végrehajtódott-e. A kapcsolatot lezártam"),
                                 kOutcomeUnknown);
        }
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        if (state && qstrcmp(state, "57014") == 0)
            throw EZSQLException(late + QStringLiteral(", ezért az utasítást leállítottam; semmi sem változott"),
                                 "57014");
        // Otherwise it finished after all; its own answer counts.
    }
    // A session lost inside a transaction has taken the transaction with it;
    // say so rather than libpq's words about the socket.
    if (m_transactionSession != 0 && PQstatus(m_conn) != CONNECTION_OK)
        throw EZSQLException(QStringLiteral("Az adatbázis-kapcsolat megszakadt a művelet közben; "
                                            "a megkezdett módosítások nem kerültek tárolásra"),
                             kLostTransaction);
    // Inside a transaction (also one around a statement run in UTF-8) the
    // server's messages are UTF-8 too.
    CheckResult(result.get(), m_conn, m_utf8);
    return result;
}

PGresultPtr TZConnection::CancelAndAwait()
{
    const qint64 deadline = SteadyMs() + std::max(CancelWaitMs, 1);
    // PQcancel blocks until the server has taken the request, which a stalled
    // server never does: it runs on a thread of its own that owns the request,
    // and this one waits for it only until the deadline.
    if (PGcancel *cancel = PQgetCancel(m_conn)) {
        auto sent = std::make_shared<std::promise<void>>();
        std::future<void> done = sent->get_future();
        std::thread([cancel, sent] {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
            sent->set_value();
        }).detach();
        done.wait_for(std::chrono::milliseconds(std::max<qint64>(deadline - SteadyMs(), 0)));
    }
    // A cancelled statement answers with an error; one that was done already, with its result.
    bool timedOut = false;
    PGresultPtr result = Await(deadline, &timedOut);
    return timedOut ? PGresultPtr() : result;
}

void TZConnection::StartTransaction(const QByteArray &isolation)
{
    if (!m_conn)
        throw EZSQLException(QStringLiteral("Nincs megnyitott adatbázis-kapcsolat"), "08003");
    // One round trip; SET LOCAL ends with the transaction however it ends, also
    // through a pooler that hands the next transaction another server session.
    Run((isolation.isEmpty() ? QByteArray("BEGIN") : "BEGIN ISOLATION LEVEL " + isolation) +
            "; SET LOCAL client_encoding TO 'UTF8'",
        {}, true);
    m_transactionSession = m_session;
    m_utf8 = true;
}

void TZConnection::Commit()
{
    const bool sameSession = m_conn && m_transactionSession == m_session;
    if (!sameSession) {
        m_transactionSession = 0;
        throw EZSQLException(QStringLiteral("Az adatbázis-kapcsolat megszakadt a művelet közben; "
                                            "a megkezdett módosítások nem kerültek tárolásra"),
                             kLostTransaction);
    }
    // Whatever happens to COMMIT, the transaction is over; a session lost on
    // the way leaves its outcome unknown, which is the caller's to find out.
    m_transactionSession = 0;
    const SpeaksUtf8Until end(m_utf8);
    PGresultPtr result = Run("COMMIT", {});
    // COMMIT of a failed transaction answers ROLLBACK without an error.
    if (qstrcmp(PQcmdStatus(result.get()), "COMMIT") != 0)
        throw EZSQLException(QStringLiteral("A tranzakciót a kiszolgáló visszagörgette"), "40000");
}

void TZConnection::Rollback() noexcept
{
    const bool sameSession = m_conn && m_transactionSession == m_session;
    m_transactionSession = 0;
    const SpeaksUtf8Until end(m_utf8);
    if (!sameSession)
        return;
    try {
        Run("ROLLBACK", {});
    } catch (...) {
        // A session that cannot roll back has lost the transaction anyway.
    }
}

const TZConnection::TableInfo &TZConnection::Table(unsigned tableOid)
{
    for (const auto &entry : m_tables)
        if (entry.first == tableOid)
            return entry.second;
    PGresultPtr result = Execute("SELECT $1::oid::regclass::text, a.attnum, quote_ident(a.attname) "
                                 "FROM pg_attribute a WHERE a.attrelid = $1::oid AND a.attnum > 0 "
                                 "AND NOT a.attisdropped ORDER BY a.attnum",
                                 {QByteArray::number(tableOid)});
    PGresult *r = result.get();
    if (PQntuples(r) == 0)
        throw EZSQLException(QStringLiteral("A lista mögötti tábla nem található (oid %1)").arg(tableOid));
    TableInfo info;
    info.QualifiedName = PQgetvalue(r, 0, 0);
    for (int row = 0; row < PQntuples(r); ++row) {
        const int attnum = atoi(PQgetvalue(r, row, 1));
        if (int(info.ColumnNames.size()) < attnum)
            info.ColumnNames.resize(attnum);
        info.ColumnNames[attnum - 1] = PQgetvalue(r, row, 2);
    }
    m_tables.emplace_back(tableOid, std::move(info));
    return m_tables.back().second;
}

void TZConnection::RegisterDataSet(TZConnectedDataSet *list)
{
    if (!m_dataSets.contains(list))
        m_dataSets.append(list);
}

void TZConnection::UnregisterDataSet(TZConnectedDataSet *list) { m_dataSets.removeAll(list); }

bool TZConnection::SessionOk() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

TZConnection::SessionPlace TZConnection::Place() const
{
    if (!m_conn)
        return {};
    return {QString::fromUtf8(PQhost(m_conn)), QString::fromUtf8(PQport(m_conn)), QString::fromUtf8(PQdb(m_conn))};
}

QByteArray TZConnection::SessionKey() const
{
    if (!SessionOk())
        return {};
    return QByteArray::number(quintptr(m_conn)) + '/' + QByteArray::number(PQbackendPID(m_conn)) + '/' +
           PQhost(m_conn) + ':' + PQport(m_conn) + '/' + PQdb(m_conn);
}
