// The counting proxy of the benchmarks: it must count the client's round trips
// exactly (the pairing figure rests on it) and pass everything through intact,
// delayed or not.

#include "CountingProxy.h"
#include "PgPass.h"

#include "db/ZConnection.h"
#include "support/TestSupport.h"

#include <libpq-fe.h>

#include <QTest>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_counting_proxy");

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Uses qFatal, which ends the whole test program, because QVERIFY can't leave a function that
// returns a value. A caller therefore always gets an open connection.
Conn ConnectThrough(int port)
{
    const QByteArray conninfo = "host=localhost port=" + QByteArray::number(port) +
                                " user=Kavrosoftix_egyesit_User client_encoding=WIN1250 dbname=" + kDb.toUtf8();
    // libpq hands back a connection object even when the login fails, so the owner is set up
    // before the status check and the error text is read from that object.
    Conn conn(PQconnectdb(conninfo.constData()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        qFatal("connect through the proxy: %s", PQerrorMessage(conn.get()));
    return conn;
}

Result Exec(PGconn *conn, const char *sql)
{
    Result r(PQexec(conn, sql), &PQclear);
    const auto status = PQresultStatus(r.get());
    // PGRES_EMPTY_QUERY has to pass as success: the "empty statement" row sends "", which the
    // server answers with that status.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY)
        qFatal("statement failed: %s", PQresultErrorMessage(r.get()));
    return r;
}

// Sends one text parameter through the extended protocol, which ends in a Sync message instead of
// a 'Q'. That is what makes a call count under syncs. Only statements that return rows fit here,
// since PGRES_COMMAND_OK is fatal too.
Result ExecParams(PGconn *conn, const char *sql, const char *value)
{
    Result r(PQexecParams(conn, sql, 1, nullptr, &value, nullptr, nullptr, 0), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        qFatal("statement failed: %s", PQresultErrorMessage(r.get()));
    return r;
}

} // namespace

class TestCountingProxy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        // The proxy must exist before the next line can ask it for its port.
        m_proxy = std::make_unique<CountingProxy>(qEnvironmentVariableIntValue("PGPORT"));
        AllowPasswordFor(qEnvironmentVariableIntValue("PGPORT"), m_proxy->Port());
    }
    void cleanupTestCase() { m_proxy.reset(); }

    void countsRoundTrips_data();
    void countsRoundTrips();
    void countsTheProgramsStatementsAndPing();
    void passesLargeDataIntactWhenDelayed();
    void timesTransactionBlocks();

private:
    // Shared by all the tests, so counters and delay carry over from one to the next. Each test
    // calls Reset before it measures, and one that sets a delay has to put it back to 0.
    std::unique_ptr<CountingProxy> m_proxy;
};

void TestCountingProxy::countsRoundTrips_data()
{
    QTest::addColumn<std::function<void(PGconn *)>>("work");
    QTest::addColumn<int>("queries");
    QTest::addColumn<int>("syncs");

    // The lambda is wrapped explicitly because the type of the value must match the column type
    // that QFETCH later asks for.
    QTest::newRow("simple query") << std::function<void(PGconn *)>([](PGconn *c) { Exec(c, "SELECT 1"); }) << 1 << 0;
    QTest::newRow("empty statement") << std::function<void(PGconn *)>([](PGconn *c) { Exec(c, ""); }) << 1 << 0;
    QTest::newRow("two statements in one simple query")
        << std::function<void(PGconn *)>([](PGconn *c) { Exec(c, "SELECT 1; SELECT 2"); }) << 1 << 0;
    QTest::newRow("bound parameters")
        << std::function<void(PGconn *)>([](PGconn *c) { ExecParams(c, "SELECT $1::text", "x"); }) << 0 << 1;
    // BEGIN and COMMIT go out as 'Q' and the bound SELECT ends in one Sync, so the row expects 2
    // and 1, three round trips together.
    QTest::newRow("three in a row") << std::function<void(PGconn *)>([](PGconn *c) {
        Exec(c, "BEGIN");
        ExecParams(c, "SELECT $1::int", "1");
        Exec(c, "COMMIT");
    }) << 2 << 1;
    // A statement far longer than one read of the proxy: the framing has to
    // follow the lengths across chunks.
    QTest::newRow("statement of 300 kB") << std::function<void(PGconn *)>([](PGconn *c) {
        const QByteArray big = "SELECT length('" + QByteArray(300 * 1024, 'x') + "')";
        Result r = Exec(c, big.constData());
        // A failed QCOMPARE leaves only this lambda, so the ExecParams below is skipped while
        // countsRoundTrips goes on to compare the counts.
        QCOMPARE(QByteArray(PQgetvalue(r.get(), 0, 0)), QByteArray::number(300 * 1024));
        // Here the long text, 204800 characters, travels as a parameter value instead of inside
        // the SQL. The temporary array lives until the call returns.
        ExecParams(c, "SELECT length($1)", QByteArray(200 * 1024, 'y').constData());
    }) << 1 << 1;
}

void TestCountingProxy::countsRoundTrips()
{
    QFETCH(std::function<void(PGconn *)>, work);
    QFETCH(int, queries);
    QFETCH(int, syncs);
    Conn conn = ConnectThrough(m_proxy->Port());
    // Comes after the connection is made, so that only the traffic of work is counted.
    m_proxy->Reset();
    work(conn.get());
    const CountingProxy::Counts counts = m_proxy->Snapshot();
    QCOMPARE(int(counts.queries), queries);
    QCOMPARE(int(counts.syncs), syncs);
    QCOMPARE(int(counts.RoundTrips()), queries + syncs);
}

void TestCountingProxy::countsTheProgramsStatementsAndPing()
{
    TZConnection connection;
    UseTestServer(connection, kDb);
    connection.Port = m_proxy->Port();
    // Reset comes before Connect here, unlike in countsRoundTrips, because the login itself is
    // being measured: one connection, no round trips.
    m_proxy->Reset();
    connection.Connect();
    // Logging in is no round trip of a statement.
    QCOMPARE(int(m_proxy->Snapshot().RoundTrips()), 0);
    QCOMPARE(int(m_proxy->Snapshot().connections), 1);

    QVERIFY(connection.Ping());
    QCOMPARE(int(m_proxy->Snapshot().queries), 1);
    connection.Execute("SELECT $1::int + 1", {QByteArray("41")});
    QCOMPARE(int(m_proxy->Snapshot().syncs), 1);
    connection.StartTransaction();
    connection.Commit();
    // One each for Ping, Execute, StartTransaction and Commit since the Reset: 1 + 1 + 1 + 1 = 4.
    QCOMPARE(int(m_proxy->Snapshot().RoundTrips()), 4);
}

void TestCountingProxy::passesLargeDataIntactWhenDelayed()
{
    Conn conn = ConnectThrough(m_proxy->Port());
    // Clears the delay in its destructor because a failing QCOMPARE returns early from the test,
    // and the shared proxy would stay slow for the tests after it.
    struct Undelay {
        CountingProxy *proxy;
        ~Undelay() { proxy->SetDelayMs(0); }
    } undelay{m_proxy.get()};
    // Switching between delayed and direct forwarding must keep the order.
    for (int delay : {20, 0, 5, 0}) {
        // The delay changes while the same connection stays open, so one stream passes through
        // both ways of forwarding.
        m_proxy->SetDelayMs(delay);
        m_proxy->Reset();
        Result r = ExecParams(conn.get(),
                              "SELECT i, repeat(md5(i::text), 4) FROM generate_series(1, $1::int) AS g(i)", "100000");
        QCOMPARE(PQntuples(r.get()), 100000);
        for (int row : {0, 4095, 99999}) {
            QCOMPARE(QByteArray(PQgetvalue(r.get(), row, 0)), QByteArray::number(row + 1));
            // An md5 is 32 hex digits, repeated 4 times: 128 characters. Row numbers start at 0
            // and i at 1, so row 4095 holds 4096.
            QCOMPARE(PQgetlength(r.get(), row, 1), 128);
        }
        QCOMPARE(int(m_proxy->Snapshot().syncs), 1);
        // The repeated hashes alone are 12,800,000 bytes; the i column and the message framing
        // push the count above that.
        QVERIFY(m_proxy->Snapshot().serverBytes > 100000u * 128u);
    }
}

// The spans that the lock-hold figure reports: only transaction blocks, also
// one that failed, found in a stream of large results.
void TestCountingProxy::timesTransactionBlocks()
{
    Conn conn = ConnectThrough(m_proxy->Port());
    m_proxy->Reset();
    // Runs outside any block, as does the last query, so neither large result may add a span.
    ExecParams(conn.get(), "SELECT repeat(md5(i::text), 4) FROM generate_series(1, $1::int) AS g(i)", "100000");
    Exec(conn.get(), "BEGIN");
    ExecParams(conn.get(), "SELECT pg_sleep($1::float8)", "0.2");
    Exec(conn.get(), "COMMIT");
    Exec(conn.get(), "BEGIN");
    // Calls PQexec directly because Exec would end the program on the division by zero. The block
    // stays open in its failed state until the ROLLBACK.
    PQclear(PQexec(conn.get(), "SELECT 1/0"));
    Exec(conn.get(), "ROLLBACK");
    ExecParams(conn.get(), "SELECT repeat(md5(i::text), 4) FROM generate_series(1, $1::int) AS g(i)", "100000");
    const std::vector<double> spans = m_proxy->TransactionMs();
    QCOMPARE(spans.size(), size_t(2));
    // The first block contains the 0.2 s sleep, so it can't be shorter than 200 ms; the wide upper
    // limit leaves room for a slow machine. The failed block never sleeps and must stay below 200
    // ms.
    QVERIFY2(spans[0] >= 200 && spans[0] < 5000, qPrintable(QString::number(spans[0])));
    QVERIFY2(spans[1] < 200, qPrintable(QString::number(spans[1])));
}

KAVRO_TEST_MAIN(TestCountingProxy)
#include "test_counting_proxy.moc"
