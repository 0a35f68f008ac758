// The query class against the real server: SQL lines, the open path and its
// events, fields, insert and post, statements, the server check with its
// reconnect cycle (stopped, restarted, paused server; terminated backend; slow
// ping), and the window's statement helper.

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/Clock.h"
#include "db/DebugLog.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "db/ZDataset.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <libpq-fe.h>

#include <chrono>
#include <climits>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

// The database for this class: initTestCase creates it, init refills its tables, and UseTestServer
// points the connections at it. Queries on pg_stat_activity go to the postgres database instead,
// from a session other than the one examined.
const QString kDb = QStringLiteral("kavro_test_query");
// Logged ahead of kStart when the ping took too long. A session found dead in any other way has no
// such line, so its presence or absence tells the two cases apart.
const QString kPingTimeout = QStringLiteral("Ping timeout (>20sec)");

// Builds the expected log of one check. The name in front is that of the query, or the name handed
// to PingServerAndReconnect: "StorePair" with {kStart, kSuccess} gives two entries, both beginning
// "StorePair: ".
QStringList Entries(const QString &query, const QStringList &messages)
{
    QStringList entries;
    for (const QString &message : messages)
        entries << query + QStringLiteral(": ") + message;
    return entries;
}

// A clock that stands still except for one jump between the check's first and
// second reading, i.e. while the ping runs. Sleeping only advances it.
class JumpingClock : public Clock {
public:
    // A jump of 0 leaves a clock that moves by its pauses alone, which the tests of the reconnect
    // bound use.
    explicit JumpingClock(qint64 jumpMs) : m_jumpMs(jumpMs) {}
    qint64 NowMs() override
    {
        // The readings are counted over the life of the object, so the jump happens once. A second
        // check that is to see a slow ping needs a new clock. With a jump of 20001 the first two
        // readings are 1000000 and 1020001, and the later ones stay there until something sleeps.
        if (++m_readings == 2)
            m_now += m_jumpMs;
        return m_now;
    }
    void SleepMs(int ms) override
    {
        // Returns at once, so the pauses between attempts cost the test no real time.
        m_now += ms;
        // Counted apart from m_now, so that the jump of the ping is not taken for time spent in
        // pauses.
        m_sleptMs += ms;
    }
    qint64 SleptMs() const { return m_sleptMs; }

private:
    qint64 m_jumpMs;
    qint64 m_now = 1000000;
    qint64 m_sleptMs = 0;
    int m_readings = 0;
};

// On a clock that only sleeping moves, a reconnect cycle that does not stop at
// its bound would try again for ever: a connect attempt once the pauses add up
// to the bound raises instead, so that such a cycle fails the test at once.
void FailAttemptsPastTheBound(TZConnection &connection, const JumpingClock &clock, qint64 boundMs)
{
    // Takes the place of any BeforeConnect handler set earlier. The clock is captured by
    // reference, so the handler must be removed or left uncalled once the clock is gone; the bound
    // is copied.
    connection.BeforeConnect = [&clock, boundMs](TZConnection &) {
        // With a bound of 1000 an attempt after 999 ms of pauses goes through and one after 1000
        // raises. The plain Exception matters: the cycle counts a database error as a failed
        // attempt and goes on, while this one passes through to the test.
        if (clock.SleptMs() >= boundMs)
            throw Exception(QStringLiteral("a connect attempt after the reconnect bound of %1 ms was spent")
                                .arg(boundMs));
    };
}

// Put on the stack beside a test clock, because a failed QCOMPARE or QVERIFY returns from the test
// at once and would skip a plain call at its end. Later code would then read a clock that no
// longer exists.
struct ClockReset {
    ~ClockReset() { SetClock(nullptr); }
};

// Forgets what the setup of a test logged.
void ClearLog() { QFile::remove(DebugLogDirectory() + QStringLiteral("ZConnection1_debug.txt")); }

// Reports an arrow both when no override is set and when an arrow override was left behind. A test
// that must tell these apart has to ask overrideCursor() for null itself.
Qt::CursorShape CurrentCursor()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

// Qt Test calls init and cleanup around each test function, and for a data-driven one around each
// row of its _data slot. A row therefore starts with fresh tables and an unopened connection, and
// no test may count on what another one left.
class TestQuery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sqlLinesAreNumbered_data();
    void sqlLinesAreNumbered();
    void pingServerTimeoutFitsMilliseconds_data();
    void pingServerTimeoutFitsMilliseconds();

    void openRunsItsStepsInOrder_data();
    void openRunsItsStepsInOrder();
    void failedOpenLeavesQueryClosed_data();
    void failedOpenLeavesQueryClosed();
    void closeAndRecordCount();
    void fieldsAsTextAndInteger();
    void insertPostWritesOneBoundInsert();
    void postOnListWithoutTableIsRefused();
    void cancelAbandonsPendingInsert();
    void moveToRaisesAfterScroll();
    void execSqlRunsStatementWithoutCheck();

    void neverOpenedConnectionReconnects();
    void stoppedServerGivesUpAfterTimeout();
    void reconnectCycleEndsAtItsBound_data();
    void reconnectCycleEndsAtItsBound();
    void serverBackWithinBoundReconnects();
    void terminatedBackendIsReplaced();
    void slowPingCountsAsFailed_data();
    void slowPingCountsAsFailed();
    void silentServerPingGivesUp();
    void withoutCheckDeadSessionGivesDriverError();
    void cursorRestoredWhenErrorPasses();
    void connectionCheckAskedWithoutQuery();

    void helperReconnectsThenRuns();
    void helperReleasesQueryOnFailure_data();
    void helperReleasesQueryOnFailure();

private:
    std::unique_ptr<TZQuery> NewQuery(const QString &name, const QString &sql);
    // Serves as the identity of the session: the same number before and after a check means the
    // session was kept, another one means it was replaced. 0 stands for no session, so a
    // comparison with an old number alone would also pass on a closed connection.
    int BackendPid() const { return m_conn->Connected() ? PQbackendPID(m_conn->Handle()) : 0; }
    std::unique_ptr<TForm1> NewForm();

    // Declared before the connection, so that the connection goes first when the members are
    // destroyed, the same order as in cleanup.
    std::unique_ptr<ScopedTempDir> m_tmp;
    std::unique_ptr<TZConnection> m_conn;
};

void TestQuery::initTestCase() { FreshDatabase(kDb); }

void TestQuery::init()
{
    // The tests rely on these three rows: counts of 3, kod 1 to 3 in order, and 'Béta' as a text
    // outside ASCII. The work goes through the admin helper, so the connection under test stays
    // unopened.
    AdminExec(kDb, QStringLiteral("TRUNCATE partner_kodok, partner_3, partner_4;"
                                  "INSERT INTO partner_3 VALUES (1, 'Alfa'), (2, 'Béta'), (3, 'Gamma')"));
    m_tmp = std::make_unique<ScopedTempDir>();
    m_conn = std::make_unique<TZConnection>();
    // The name picks the log file, ZConnection1_debug.txt. ClearLog removes the file by that name,
    // so the two must agree.
    m_conn->setObjectName(QStringLiteral("ZConnection1"));
    // Sets the target without connecting. Tests that need a session from the start call Connect
    // themselves; in the others the check of the first Open makes it.
    UseTestServer(*m_conn, kDb);
}

void TestQuery::cleanup()
{
    // Covers a test that left its own clock installed, so that the next one starts on the normal
    // clock. The queries of a test are its locals and are gone by now, which matters because they
    // hold a bare pointer to the connection released next.
    SetClock(nullptr);
    m_conn.reset();
    m_tmp.reset();
}

std::unique_ptr<TZQuery> TestQuery::NewQuery(const QString &name, const QString &sql)
{
    auto query = std::make_unique<TZQuery>();
    query->setObjectName(name);
    query->SetConnection(m_conn.get());
    query->SQL.Add(sql);
    return query;
}

std::unique_ptr<TForm1> TestQuery::NewForm()
{
    auto form = std::make_unique<TForm1>();
    // Stopped at once, so that nothing hanging on the timer runs in the middle of a test.
    form->Timer1->stop();
    form->RemoteHostName = QStringLiteral("localhost");
    // The form brings its own connection, so m_conn and BackendPid say nothing about what its
    // helper does.
    UseTestServer(*form->ZConnection1, kDb);
    return form;
}

// ---- SQL lines and properties ----------------------------------------------

void TestQuery::sqlLinesAreNumbered_data()
{
    // The query under test has three lines, so 0 and 2 are the outermost valid indexes, and -1 and
    // 3 the nearest invalid ones.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exists");
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 2 << true;
    QTest::newRow("past the end") << 3 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestQuery::sqlLinesAreNumbered()
{
    QFETCH(int, index);
    QFETCH(bool, exists);
    TZQuery query;
    // The empty middle line has to count as a line of its own; if it were dropped, index 2 would
    // be past the end.
    query.SQL = {QStringLiteral("SELECT kod FROM partner_3"), QString(), QStringLiteral("ORDER BY kod")};
    // One old value is there beforehand, so that the checks below can tell a replaced list from an
    // untouched or extended one.
    query.Params = {QByteArray("old")};

    if (exists) {
        query.SetSlotLine(index, QStringLiteral("slot"), {QByteArray("1"), std::nullopt});
        QCOMPARE(query.SQL[index], QStringLiteral("slot"));
        QCOMPARE(query.SQL.Count(), 3);
        // Two values, not three: the slot's parameters replace the old list and are not added to
        // it.
        QCOMPARE(query.Params.size(), size_t(2));
    } else {
        // A refused index must change neither part. Had the parameters been stored before the
        // index was checked, the size tested below would be 0 instead of 1.
        QVERIFY_THROWS_EXCEPTION(EListError, query.SetSlotLine(index, QStringLiteral("slot"), {}));
        QVERIFY_THROWS_EXCEPTION(EListError, query.SQL[index] = QStringLiteral("slot"));
        // Reading through a const reference picks the const operator, which needs its own range
        // check.
        const TZQuery &constQuery = query;
        QVERIFY_THROWS_EXCEPTION(EListError, (void)constQuery.SQL[index]);
        // The lines are joined by a single line feed, and the empty one shows up as two in a row.
        QCOMPARE(query.SQL.Text(), QStringLiteral("SELECT kod FROM partner_3\n\nORDER BY kod"));
        QCOMPARE(query.Params.size(), size_t(1));
    }
}

void TestQuery::pingServerTimeoutFitsMilliseconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("overflows");
    // The seconds are turned into milliseconds in an int: 2147483 s is 2147483000 ms and still
    // fits below 2147483647, while 2147484 s would be 2147484000. The negative limit mirrors this,
    // as -2147483000 fits and -2147484000 does not.
    QTest::newRow("largest") << 2147483 << false;
    QTest::newRow("one more") << 2147484 << true;
    QTest::newRow("int max") << INT_MAX << true;
    QTest::newRow("smallest") << -2147483 << false;
    QTest::newRow("one less") << -2147484 << true;
}

void TestQuery::pingServerTimeoutFitsMilliseconds()
{
    QFETCH(int, seconds);
    QFETCH(bool, overflows);
    TZQuery query;
    // Defaults that other tests build on: a bound of 30 seconds and the server check switched on.
    QCOMPARE(query.PingServerTimeout(), 30);
    QVERIFY(query.PingServerBeforeOpen);
    QVERIFY(!query.Debug);
    if (overflows) {
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, query.SetPingServerTimeout(seconds));
        // The refused value must not be stored, not even in part; the old bound stays in force.
        QCOMPARE(query.PingServerTimeout(), 30);
    } else {
        query.SetPingServerTimeout(seconds);
        QCOMPARE(query.PingServerTimeout(), seconds);
    }
}

// ---- Open, fields, changes ---------------------------------------------------

void TestQuery::openRunsItsStepsInOrder_data()
{
    QTest::addColumn<int>("above");
    QTest::addColumn<QStringList>("events");
    // connected=0 shows that the handler runs ahead of the server check, which is what opens the
    // connection. Of kod 1 to 3, two rows are above 1 and the first of them is 2.
    QTest::newRow("rows") << 1 << QStringList{"BeforeOpen connected=0", "AfterOpen count=2", "AfterScroll kod=2"};
    // Nothing is above 3, so the open succeeds with an empty list and there is no row to scroll
    // to: AfterOpen comes, AfterScroll does not.
    QTest::newRow("no rows") << 3 << QStringList{"BeforeOpen connected=0", "AfterOpen count=0"};
}

void TestQuery::openRunsItsStepsInOrder()
{
    QFETCH(int, above);
    QFETCH(QStringList, events);
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod, nev FROM partner_3"));
    // An empty line at index 1 holds the place for the condition that BeforeOpen fills in. ORDER
    // BY has to stay behind it for the statement to be valid.
    query->SQL.Add(QString());
    query->SQL.Add(QStringLiteral("ORDER BY kod"));

    QStringList seen;
    // The slot line written here is what the server gets; the check comes after.
    query->BeforeOpen = [&](TZQuery &q) {
        seen << QStringLiteral("BeforeOpen connected=%1").arg(m_conn->Connected());
        // Sent as a bound value for $1, so the line itself is the same for both data rows.
        q.SetSlotLine(1, QStringLiteral("WHERE kod > $1"), {QByteArray::number(above)});
    };
    query->AfterOpen = [&](TZQuery &q) { seen << QStringLiteral("AfterOpen count=%1").arg(q.RecordCount()); };
    query->AfterScroll = [&](TZQuery &q) {
        seen << QStringLiteral("AfterScroll kod=%1").arg(q.FieldByName(QStringLiteral("kod")).AsInteger());
    };

    query->Open();
    QCOMPARE(seen, events);
    QVERIFY(query->Active());
    // The connection was not open yet, so the check went through one reconnect, and its first
    // attempt succeeded.
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ZQuery_partner_3"), {kStart, kSuccess}));

    // Open on an open query does nothing.
    query->Open();
    QCOMPARE(seen, events);
}

void TestQuery::failedOpenLeavesQueryClosed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("beforeOpenFails");
    // Empty for the handler's own error, which carries no state. The others are PostgreSQL's codes
    // for an undefined table, a syntax error and a division by zero.
    QTest::addColumn<QByteArray>("sqlState");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("before-open handler") << "SELECT 1" << true << QByteArray() << "handler says no";
    QTest::newRow("missing table") << "SELECT * FROM nincs_ilyen" << false << QByteArray("42P01") << "nincs_ilyen";
    QTest::newRow("syntax") << "SELEC 1" << false << QByteArray("42601") << "SELEC";
    // The divisor comes from a column, so the server accepts the statement and fails while
    // computing rows. This covers an error that comes later than the two above.
    QTest::newRow("division by zero") << "SELECT 1 / (kod - kod) FROM partner_3" << false << QByteArray("22012")
                                      << "division by zero";
}

void TestQuery::failedOpenLeavesQueryClosed()
{
    QFETCH(QString, sql);
    QFETCH(bool, beforeOpenFails);
    QFETCH(QByteArray, sqlState);
    QFETCH(QString, messagePart);
    // Connected beforehand, so that the final check on the session speaks about the statement
    // error and not about a reconnect.
    m_conn->Connect();
    auto query = NewQuery(QStringLiteral("ZQuery_partner"), sql);
    bool afterOpen = false;
    if (beforeOpenFails)
        query->BeforeOpen = [](TZQuery &) { throw Exception(QStringLiteral("handler says no")); };
    query->AfterOpen = [&](TZQuery &) { afterOpen = true; };

    try {
        query->Open();
        QFAIL("the open succeeded");
    } catch (const EZSQLException &e) {
        // The database error is caught ahead of its base class. The flag then makes sure that the
        // error is of the expected kind, since either handler alone would accept the wrong row.
        QVERIFY(!beforeOpenFails);
        QCOMPARE(e.SqlState(), sqlState);
        QVERIFY2(e.Message().contains(messagePart), qPrintable(e.Message()));
    } catch (const Exception &e) {
        QVERIFY(beforeOpenFails);
        QCOMPARE(e.Message(), messagePart);
    }
    QVERIFY(!query->Active());
    QVERIFY(!afterOpen);
    QCOMPARE(query->RecordCount(), 0);
    // The session survives a statement error.
    QVERIFY(m_conn->Connected());
}

void TestQuery::closeAndRecordCount()
{
    // generate_series includes both ends, so 10 to 2009 adds 2000 rows to the three of init, which
    // makes the 2003 expected below.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 SELECT g, 'P' || g FROM generate_series(10, 2009) g"));
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod, nev FROM partner_3"));
    query->Open();
    QCOMPARE(query->RecordCount(), 2003);
    // Positions count from 0, so the first row is current right after the open.
    QCOMPARE(query->RecNo(), 0);

    query->Close();
    QVERIFY(!query->Active());
    QCOMPARE(query->RecordCount(), 0);
    // -1 means no current row. A closed query also has no columns, so even a valid field name
    // raises, unlike on an open list without rows.
    QCOMPARE(query->RecNo(), -1);
    QVERIFY_THROWS_EXCEPTION(Exception, query->FieldByName(QStringLiteral("nev")));
}

void TestQuery::fieldsAsTextAndInteger()
{
    // One row with a column for each conversion: NULL of two types, a number, a number with a
    // leading space, text outside ASCII, and text that is no number.
    auto query = NewQuery(QStringLiteral("ZQuery_partner"),
                          QStringLiteral("SELECT NULL::integer AS n, NULL::varchar AS s, 42 AS i, ' -7' AS spaced, "
                                         "'számlázó ŐŰ'::varchar AS t, 'x1' AS bad"));
    // Keeps index 1 free for the condition that later empties the result.
    query->SQL.Add(QString());
    query->Open();
    QCOMPARE(query->FieldByName(QStringLiteral("n")).AsString(), QString());
    // NULL reads as 0 and as an empty text. The values alone cannot tell it from a real 0 or '',
    // so code that cares has to ask IsNull.
    QCOMPARE(query->FieldByName(QStringLiteral("n")).AsInteger(), 0);
    QCOMPARE(query->FieldByName(QStringLiteral("s")).AsString(), QString());
    QVERIFY(query->FieldByName(QStringLiteral("s")).IsNull());
    QCOMPARE(query->FieldByName(QStringLiteral("i")).AsInteger(), 42);
    QCOMPARE(query->FieldByName(QStringLiteral("i")).AsString(), QStringLiteral("42"));
    QCOMPARE(query->FieldByName(QStringLiteral("spaced")).AsInteger(), -7);
    // The session speaks WIN1250: the bytes are the code page's, the text is the same.
    QCOMPARE(query->FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("számlázó ŐŰ"));
    QCOMPARE(query->FieldByName(QStringLiteral("t")).AsBytes(), ToWin1250(QStringLiteral("számlázó ŐŰ")));
    // Text that is no number raises instead of quietly reading as 0, and so does an unknown field
    // name.
    QVERIFY_THROWS_EXCEPTION(Exception, query->FieldByName(QStringLiteral("bad")).AsInteger());
    QVERIFY_THROWS_EXCEPTION(Exception, query->FieldByName(QStringLiteral("nincs")));

    // The close is needed for the new line to take effect, because Open returns at once on an open
    // query.
    query->Close();
    query->SQL[1] = QStringLiteral("WHERE false");
    query->Open();
    // The list is open but empty: the columns are still known, so the fields can be read and give
    // the same values as NULL. Compare closeAndRecordCount, where the lookup itself raises.
    QCOMPARE(query->RecNo(), -1);
    QCOMPARE(query->FieldByName(QStringLiteral("t")).AsString(), QString());
    QCOMPARE(query->FieldByName(QStringLiteral("i")).AsInteger(), 0);
}

void TestQuery::insertPostWritesOneBoundInsert()
{
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (1, 'régi', 2, 'old')"));
    // Aliased columns: the table and its column names come from the result's
    // column sources, not from the column titles.
    auto query = NewQuery(QStringLiteral("ZQuery_partner"),
                          QStringLiteral("SELECT k.nev_3 AS n3, k.nev_4 AS n4, k.partner_kod_3 AS a, "
                                         "k.partner_kod_4 AS b, 'computed' AS extra FROM partner_kodok k"));
    query->Open();
    QCOMPARE(query->RecordCount(), 1);

    // Pasted into the statement, the quote would end the literal and the rest would run as SQL. As
    // a bound value it has to come back letter for letter.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE partner_kodok; --");
    query->Insert();
    QCOMPARE(query->State(), TDataSetState::Insert);
    // The new row counts at once, though nothing has reached the database. It is placed at the
    // current position, 0, ahead of the existing one.
    QCOMPARE(query->RecordCount(), 2);
    QCOMPARE(query->RecNo(), 0);
    // The fields are set in another order than the columns are selected, and b is left alone, so
    // that the row read back shows a NULL there.
    query->FieldByName(QStringLiteral("a")).SetAsInteger(7);
    query->FieldByName(QStringLiteral("n3")).SetAsString(hostile);
    query->FieldByName(QStringLiteral("n4")).SetAsString(QStringLiteral("számlázó"));
    query->Post();

    QCOMPARE(query->State(), TDataSetState::Browse);
    QCOMPARE(query->RecordCount(), 2);
    // After the post the new row is still the current one.
    QCOMPARE(query->FieldByName(QStringLiteral("n3")).AsString(), hostile);
    // Read through another session, so the row must really be stored and not just shown in the
    // list. The old row has to be unchanged beside it.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok "
                                           "ORDER BY partner_kod_3")),
             QStringList({QStringLiteral("1|régi|2|old"), QStringLiteral("7|%1|<null>|számlázó").arg(hostile)}));

    // The session's last statement: one INSERT into the list's table, values bound.
    const QString last = AdminValue(
        QStringLiteral("postgres"),
        QStringLiteral("SELECT query FROM pg_stat_activity WHERE pid = %1").arg(BackendPid()));
    // The admin session asks, because a query on the connection under test would itself become the
    // last statement. The table name can come only from the result's column sources, as the
    // program text of the query uses the alias k.
    QVERIFY2(last.startsWith(QStringLiteral("INSERT INTO partner_kodok (")), qPrintable(last));
    // Exactly four parameters for a result of five columns: the table's four are written,
    // including the one left NULL, and the computed one is left out.
    QVERIFY2(last.contains(QStringLiteral("$4")) && !last.contains(QStringLiteral("$5")), qPrintable(last));
    QVERIFY2(!last.contains(QStringLiteral("O'Brien")) && !last.contains(QStringLiteral("computed")),
             qPrintable(last));
}

void TestQuery::postOnListWithoutTableIsRefused()
{
    // A constant has no source table, and WHERE false gives a list that is open but has no rows,
    // so a count of 0 afterwards shows that the refused row was removed.
    auto query = NewQuery(QStringLiteral("ZQuery_partner"), QStringLiteral("SELECT 1 AS x WHERE false"));
    query->Open();
    query->Insert();
    query->FieldByName(QStringLiteral("x")).SetAsInteger(5);
    QVERIFY_THROWS_EXCEPTION(Exception, query->Post());
    // The refused row is gone again: the list shows only what the database holds.
    QCOMPARE(query->State(), TDataSetState::Browse);
    QCOMPARE(query->RecordCount(), 0);
}

void TestQuery::cancelAbandonsPendingInsert()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"),
                          QStringLiteral("SELECT kod, nev FROM partner_3 ORDER BY kod"));
    query->Cancel(); // closed: nothing to abandon
    query->Open();
    query->Cancel(); // browsing: nothing to abandon
    QCOMPARE(query->State(), TDataSetState::Browse);

    // Stands on kod 2, so the test also sees where the new row goes and where the position
    // returns.
    query->MoveTo(1);
    query->Insert();
    // The new row takes position 1 and pushes kod 2 and 3 down, which makes four rows in the list
    // while the table still has three.
    QCOMPARE(query->RecNo(), 1);
    QCOMPARE(query->RecordCount(), 4);
    query->FieldByName(QStringLiteral("kod")).SetAsInteger(99);
    query->Cancel();

    QCOMPARE(query->State(), TDataSetState::Browse);
    QCOMPARE(query->RecordCount(), 3);
    // The position is back on the row that was current before the insert, not on the first one.
    QCOMPARE(query->FieldByName(QStringLiteral("kod")).AsInteger(), 2);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_3")), QStringLiteral("3"));
}

void TestQuery::moveToRaisesAfterScroll()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_4"),
                          QStringLiteral("SELECT kod, nev FROM partner_3 ORDER BY kod"));
    QStringList scrolls;
    query->AfterScroll = [&](TZQuery &q) {
        scrolls << QStringLiteral("%1:%2").arg(q.RecNo()).arg(q.FieldByName(QStringLiteral("nev")).AsString());
    };
    query->Open();
    query->MoveTo(2);
    query->MoveTo(2);  // already there
    query->MoveTo(3);  // no such row
    query->MoveTo(-1); // no such row
    query->MoveTo(1);
    // Opening raises the first event, on row 0. Of the five moves two change the row; the repeated
    // 2, the 3 past the last index and the -1 leave the position alone and raise nothing.
    QCOMPARE(scrolls, QStringList({"0:Alfa", "2:Gamma", "1:Béta"}));
}

void TestQuery::execSqlRunsStatementWithoutCheck()
{
    // BeforeOpen is set below merely to prove that ExecSQL does not go through the open path.
    auto statement = NewQuery(QStringLiteral("ExecSQLSQL"), QStringLiteral("DELETE FROM partner_3 WHERE kod > $1"));
    statement->Params = {QByteArray("1")};
    bool beforeOpen = false;
    statement->BeforeOpen = [&](TZQuery &) { beforeOpen = true; };

    // No session and no server check of its own: the driver's error, no log.
    QVERIFY_THROWS_EXCEPTION(EZSQLException, statement->ExecSQL());
    QVERIFY(!m_conn->Connected());
    QCOMPARE(DebugLogEntries(), QStringList());

    m_conn->Connect();
    statement->ExecSQL();
    // kod 2 and 3 are above 1, so two rows go and kod 1 stays. The duplicate key further down
    // relies on that row.
    QCOMPARE(statement->RowsAffected(), 2);
    QVERIFY(!beforeOpen);
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod FROM partner_3")), QStringList{"1"});

    // An open query is closed before its statement runs.
    statement->SQL[0] = QStringLiteral("SELECT kod FROM partner_3");
    // The new text has no $1, and the server refuses a statement that comes with more values than
    // it has parameters.
    statement->Params.clear();
    statement->Open();
    // The open just before has run the handler and set the flag, so it must be cleared for the
    // check on ExecSQL to mean anything.
    beforeOpen = false;
    statement->SQL[0] = QStringLiteral("INSERT INTO partner_3 VALUES (1, 'dup')");
    try {
        statement->ExecSQL();
        QFAIL("duplicate key accepted");
    } catch (const EZSQLException &e) {
        QCOMPARE(e.SqlState(), QByteArray("23505"));
        QVERIFY2(e.Message().contains(QStringLiteral("duplicate key")), qPrintable(e.Message()));
    }
    // The statement failed, yet the query is closed: the close comes before the run and is not
    // undone by the error.
    QVERIFY(!statement->Active());
    QVERIFY(!beforeOpen);
}

// ---- Server check ------------------------------------------------------------

void TestQuery::neverOpenedConnectionReconnects()
{
    auto first = NewQuery(QStringLiteral("ZQuery_tetel_3"), QStringLiteral("SELECT kod FROM partner_3"));
    QVERIFY(!m_conn->Connected());
    first->Open();
    QVERIFY(first->Active());
    QCOMPARE(first->RecordCount(), 3);
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ZQuery_tetel_3"), {kStart, kSuccess}));
    QCOMPARE(CurrentCursor(), Qt::ArrowCursor);

    // A healthy session only costs the ping: same backend, nothing logged, the
    // other query stays open.
    const int pid = BackendPid();
    // Shares the connection, so its check finds the session of the first query. The unchanged log
    // below still holds the entries of the first open and nothing more.
    auto second = NewQuery(QStringLiteral("ZQuery_tetel_4"), QStringLiteral("SELECT nev FROM partner_3"));
    second->Open();
    QCOMPARE(BackendPid(), pid);
    QVERIFY(first->Active());
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ZQuery_tetel_3"), {kStart, kSuccess}));
}

void TestQuery::stoppedServerGivesUpAfterTimeout()
{
    // A second open list on the same connection shows what the failed cycle does to queries that
    // did not ask for the check.
    auto other = NewQuery(QStringLiteral("ZQuery_partner_4"), QStringLiteral("SELECT kod FROM partner_3"));
    other->Open();
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    query->SetPingServerTimeout(2);
    QList<Qt::CursorShape> cursors;
    // Runs once for each connect attempt, so the length of the list is the number of attempts. It
    // is set after the first open, whose own connect would otherwise be counted.
    m_conn->BeforeConnect = [&](TZConnection &) { cursors << CurrentCursor(); };
    ClearLog();

    ServerStopped stopped;
    QElapsedTimer timer;
    timer.start();
    try {
        query->Open();
        QFAIL("the open succeeded with the server stopped");
    } catch (const EPingServerError &e) {
        QCOMPARE(e.Message(), kGaveUp);
    }
    const qint64 elapsed = timer.elapsed();

    // Both clocks count whole milliseconds, each started on its own: the
    // bound may read 2000 where this one reads 1999.
    QVERIFY2(elapsed >= 1999 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    QVERIFY(!query->Active());
    QVERIFY(!other->Active());
    QVERIFY(!m_conn->Connected());
    QCOMPARE(CurrentCursor(), Qt::ArrowCursor);

    const QStringList log = DebugLogEntries();
    const int attempts = int(cursors.size());
    // Paced attempts: a handful over two seconds, not a busy loop of thousands.
    QVERIFY2(attempts >= 2 && attempts <= 12, qPrintable(QString::number(attempts)));
    // Every attempt must leave its own line: with three attempts the log is the start, three
    // failures and the message of giving up, five entries.
    QStringList expected{kStart};
    for (int i = 0; i < attempts; ++i)
        expected << kUnsuccessful;
    expected << kGaveUp;
    QCOMPARE(log, Entries(QStringLiteral("ZQuery_partner_3"), expected));
    QCOMPARE(cursors, QList<Qt::CursorShape>(attempts, Qt::WaitCursor));
}

// On a clock that only the pauses between attempts move, the cycle against a
// stopped server spends exactly its bound and gives up; it never tries again
// once the bound is spent (that attempt fails the test, see
// FailAttemptsPastTheBound), so a bound off by one fails here at once.
void TestQuery::reconnectCycleEndsAtItsBound_data()
{
    QTest::addColumn<int>("boundSeconds");
    QTest::newRow("1 s") << 1;
    QTest::newRow("3 s") << 3;
}

void TestQuery::reconnectCycleEndsAtItsBound()
{
    QFETCH(int, boundSeconds);
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    // Leaves an open connection behind, since closing a query does not end the session. The check
    // thus starts from a session that was good and whose server is then stopped.
    query->Open();
    query->Close();
    query->SetPingServerTimeout(boundSeconds);
    ClearLog();

    ClockReset reset;
    JumpingClock clock(0);
    SetClock(&clock);
    // The bound is given to the query in seconds and to the guard in milliseconds, the unit of the
    // clock.
    FailAttemptsPastTheBound(*m_conn, clock, boundSeconds * 1000);
    {
        ServerStopped stopped;
        try {
            query->Open();
            QFAIL("the open succeeded with the server stopped");
        } catch (const EPingServerError &e) {
            QCOMPARE(e.Message(), kGaveUp);
        } catch (const Exception &e) {
            // The guard's error ends up here, so an attempt too many is reported with its own
            // text.
            QFAIL(qPrintable(e.Message()));
        }
    }
    // Exactly the bound: a cycle that gave up before it was spent, or whose last pause ran past
    // it, would show another sum.
    QCOMPARE(clock.SleptMs(), qint64(boundSeconds) * 1000);
    QVERIFY(!m_conn->Connected());
    QStringList log = DebugLogEntries();
    // The start, the end and at least two failures between them, so that a cycle with a single
    // attempt does not pass.
    QVERIFY2(log.size() >= 4, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.first(), QStringLiteral("ZQuery_partner_3: ") + kStart);
    QCOMPARE(log.last(), QStringLiteral("ZQuery_partner_3: ") + kGaveUp);
    // Leaves out the first and last entry: of five entries this takes the three in the middle.
    for (const QString &entry : log.mid(1, log.size() - 2))
        QCOMPARE(entry, QStringLiteral("ZQuery_partner_3: ") + kUnsuccessful);
}

void TestQuery::serverBackWithinBoundReconnects()
{
    auto other = NewQuery(QStringLiteral("ZQuery_partner_4"), QStringLiteral("SELECT kod FROM partner_3"));
    other->Open();
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod, nev FROM partner_3"));
    // The query keeps the default bound of 30 seconds and the normal clock, so the cycle really
    // waits while the server comes up.
    ClearLog();

    ServerStopped stopped;
    {
        // Started again from another thread while this one is busy in the reconnect cycle.
        Meanwhile start([] {
            // The delay is real time, long enough for the cycle to fail at least once before the
            // server returns. The log check below needs such a failure.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            StartServer();
        });
        query->Open();
        // An error in the other thread cannot fail the test from there, so it is handed over and
        // checked here.
        QCOMPARE(start.Error(), QString());
    }

    QVERIFY(query->Active());
    QCOMPARE(query->RecordCount(), 3);
    // Only the query being opened is open; the cycle's disconnect closed the other.
    QVERIFY(!other->Active());
    QCOMPARE(CurrentCursor(), Qt::ArrowCursor);

    const QStringList log = DebugLogEntries();
    // At least one failure must lie between the start and the success; with two entries the server
    // would have been back before the first attempt.
    QVERIFY2(log.size() >= 3, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.first(), QStringLiteral("ZQuery_partner_3: ") + kStart);
    QCOMPARE(log.last(), QStringLiteral("ZQuery_partner_3: ") + kSuccess);
    for (const QString &entry : log.mid(1, log.size() - 2))
        QCOMPARE(entry, QStringLiteral("ZQuery_partner_3: ") + kUnsuccessful);
}

void TestQuery::terminatedBackendIsReplaced()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    query->Open();
    query->Close();
    // Noted before the session is ended, because afterwards the connection no longer tells which
    // backend it had.
    const int pid = BackendPid();
    TerminateSessions(kDb);

    query->Open();
    QVERIFY(query->Active());
    QCOMPARE(query->RecordCount(), 3);
    // The test for 0 is needed, as a closed connection would also differ from the old number.
    QVERIFY(BackendPid() != 0 && BackendPid() != pid);
    const QString live = AdminValue(
        QStringLiteral("postgres"), QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(BackendPid()));
    // The number comes from the client's side; asking the server proves that a backend with it is
    // really running.
    QCOMPARE(live, QStringLiteral("1"));
}

void TestQuery::slowPingCountsAsFailed_data()
{
    QTest::addColumn<int>("pingMs");
    QTest::addColumn<bool>("timedOut");
    // The limit itself still counts as in time: a difference of 20000 ms passes and 20001 ms does
    // not.
    QTest::newRow("20 s: still in time") << 20000 << false;
    QTest::newRow("just over 20 s") << 20001 << true;
    QTest::newRow("25 s") << 25000 << true;
}

void TestQuery::slowPingCountsAsFailed()
{
    QFETCH(int, pingMs);
    QFETCH(bool, timedOut);
    auto other = NewQuery(QStringLiteral("ZQuery_partner_4"), QStringLiteral("SELECT kod FROM partner_3"));
    // Opened before the test clock is installed. That clock jumps at its second reading, which
    // must belong to the check of the other query.
    other->Open();
    const int pid = BackendPid();
    ClearLog();

    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    ClockReset reset;
    JumpingClock clock(pingMs);
    SetClock(&clock);
    query->Open();

    QVERIFY(query->Active());
    if (timedOut) {
        // The server answered, but too late: the session is closed and reopened.
        QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ZQuery_partner_3"), {kPingTimeout, kStart, kSuccess}));
        QVERIFY(BackendPid() != pid);
        QVERIFY(!other->Active());
    } else {
        QCOMPARE(DebugLogEntries(), QStringList());
        // Within the limit nothing is touched: same session, empty log, and the other list still
        // open.
        QCOMPARE(BackendPid(), pid);
        QVERIFY(other->Active());
    }
}

void TestQuery::silentServerPingGivesUp()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    query->Open();
    query->Close();
    // Bounds the pauses, not the ping, which has its own limit of 20 seconds.
    query->SetPingServerTimeout(1);
    // Limits a single connect attempt in real seconds. The standing clock cannot end an attempt,
    // and a paused server would otherwise hold it for long.
    m_conn->ConnectTimeout = 2;
    ClearLog();

    // A clock that stands still: only the ping's own report can tell that it
    // ran into its bound, and that alone must write the line.
    ClockReset reset;
    JumpingClock clock(0);
    SetClock(&clock);
    FailAttemptsPastTheBound(*m_conn, clock, 1000);
    QElapsedTimer timer;
    {
        // The server's processes are stopped: connections are accepted by the
        // kernel, nothing ever answers.
        ServerPaused paused;
        timer.start();
        try {
            query->Open();
            QFAIL("the open succeeded against a silent server");
        } catch (const EPingServerError &e) {
            QCOMPARE(e.Message(), kGaveUp);
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message()));
        }
    }
    // The pauses alone make up the bound. The real time lost in the ping and the connect attempts
    // does not move this clock.
    QCOMPARE(clock.SleptMs(), 1000);
    const qint64 elapsed = timer.elapsed();
    // The ping's own 20 s limit plus connect attempts of 2 s each, four of them
    // while the standing clock's pauses add up to the 1 s bound.
    QVERIFY2(elapsed < 45000, qPrintable(QString::number(elapsed)));
    QVERIFY(!m_conn->Connected());
    QVERIFY(!query->Active());
    QCOMPARE(CurrentCursor(), Qt::ArrowCursor);

    QStringList log = DebugLogEntries();
    QVERIFY2(log.size() >= 4, qPrintable(log.join(QLatin1Char('\n'))));
    // Taken out of the list, so that what remains has the usual shape of a cycle: start, failures,
    // end.
    QCOMPARE(log.takeFirst(), QStringLiteral("ZQuery_partner_3: ") + kPingTimeout);
    QCOMPARE(log.first(), QStringLiteral("ZQuery_partner_3: ") + kStart);
    QCOMPARE(log.last(), QStringLiteral("ZQuery_partner_3: ") + kGaveUp);
    for (const QString &entry : log.mid(1, log.size() - 2))
        QCOMPARE(entry, QStringLiteral("ZQuery_partner_3: ") + kUnsuccessful);

    // Back to normal once the server answers again.
    SetClock(nullptr);
    // The clock's pauses already stand at the bound, so the guard would refuse the connect that
    // the next open needs.
    m_conn->BeforeConnect = nullptr;
    query->SetPingServerTimeout(30);
    query->Open();
    QVERIFY(query->Active());
}

void TestQuery::withoutCheckDeadSessionGivesDriverError()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    query->Open();
    query->Close();
    ClearLog();
    TerminateSessions(kDb);

    // The statement now goes straight to the ended session, and the caller gets what the driver
    // reports.
    query->PingServerBeforeOpen = false;
    try {
        query->Open();
        QFAIL("the open succeeded on a terminated session");
    } catch (const EPingServerError &) {
        // Caught ahead of the database error, so that an error of the check is not mistaken for
        // the driver's own.
        QFAIL("the server check ran although it is switched off");
    } catch (const EZSQLException &e) {
        QVERIFY(!e.Message().isEmpty());
        // Which state arrives depends on how the end is noticed: 57P01 is the server's notice that
        // an administrator ended the session, and class 08 stands for connection errors.
        QVERIFY2(e.SqlState() == "57P01" || e.SqlState().startsWith("08"), e.SqlState().constData());
    }
    QVERIFY(!query->Active());
    QCOMPARE(DebugLogEntries(), QStringList());

    // The explicit call is a no-op too.
    query->PingServerAndReconnect();
    QCOMPARE(DebugLogEntries(), QStringList());
}

void TestQuery::cursorRestoredWhenErrorPasses()
{
    auto query = NewQuery(QStringLiteral("ZQuery_partner_3"), QStringLiteral("SELECT kod FROM partner_3"));
    // Starts as an arrow, so the wait cursor found later also proves that the handler was called.
    Qt::CursorShape during = Qt::ArrowCursor;
    // Not a database error: it leaves the check at once.
    m_conn->BeforeConnect = [&](TZConnection &) {
        during = CurrentCursor();
        throw Exception(QStringLiteral("no host"));
    };
    try {
        query->Open();
        QFAIL("the open succeeded");
    } catch (const EPingServerError &) {
        QFAIL("the cycle swallowed an error that is not the database's");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), QStringLiteral("no host"));
    }
    QCOMPARE(during, Qt::WaitCursor);
    QCOMPARE(CurrentCursor(), Qt::ArrowCursor);
    // CurrentCursor would report an arrow for a leftover arrow override as well; null shows that
    // the cycle took back all it had set.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(!query->Active());
    // The start alone: an error that is not the database's counts neither as a failed attempt nor
    // as giving up.
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ZQuery_partner_3"), {kStart}));
}

void TestQuery::connectionCheckAskedWithoutQuery()
{
    // The pairing service asks the connection itself, in its own name, and a
    // grid write keeps its own list open across the reconnect.
    auto kept = NewQuery(QStringLiteral("ZQuery_partner"), QStringLiteral("SELECT kod FROM partner_3"));
    auto other = NewQuery(QStringLiteral("ZQuery_partner_4"), QStringLiteral("SELECT kod FROM partner_3"));
    kept->Open();
    other->Open();
    const int pid = BackendPid();
    ClearLog();

    // Inside a transaction the check does nothing: no ping, no line.
    m_conn->StartTransaction();
    {
        ClockReset reset;
        // A jump of 25 s would count as a failed ping if the check ran one. A reconnect here would
        // lose the open transaction, so the same backend afterwards is what counts.
        JumpingClock clock(25000);
        SetClock(&clock);
        m_conn->PingServerAndReconnect(QStringLiteral("StorePair"), 30, kept.get());
    }
    QCOMPARE(BackendPid(), pid);
    m_conn->Rollback();
    QCOMPARE(DebugLogEntries(), QStringList());

    {
        ClockReset reset;
        // A new clock, because the jump comes at the second reading of its own count. Outside the
        // transaction the same call now has to reconnect.
        JumpingClock clock(25000);
        SetClock(&clock);
        m_conn->PingServerAndReconnect(QStringLiteral("StorePair"), 30, kept.get());
    }
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("StorePair"), {kPingTimeout, kStart, kSuccess}));
    QVERIFY(BackendPid() != pid);
    QVERIFY(kept->Active());
    // The kept list has its rows on the new session too, while the other one was closed by the
    // disconnect.
    QCOMPARE(kept->RecordCount(), 3);
    QVERIFY(!other->Active());
}

// ---- Statement helper ---------------------------------------------------------

void TestQuery::helperReconnectsThenRuns()
{
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (1, 'a', 10, 'b'), (2, 'c', 20, 'd')"));
    auto form = NewForm();
    QVERIFY(!form->ZConnection1->Connected());

    QVERIFY(form->ExecSQLText(QStringLiteral("DELETE FROM partner_kodok WHERE partner_kod_3 = 1")));
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3 FROM partner_kodok")), QStringList{"2"});
    // The helper connected through the check of its own query, whose name stands in the log.
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ExecSQLSQL"), {kStart, kSuccess}));

    // Several lines make one statement.
    QVERIFY(form->ExecSQLLines({QStringLiteral("INSERT INTO partner_3 (kod, nev)"), QStringLiteral("VALUES (4, 'Őz')")},
                               form->ZConnection1));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT nev FROM partner_3 WHERE kod = 4")), QStringLiteral("Őz"));
    // The helper's query is gone from the form after both statements. A leftover would still hold
    // the name that the next one uses.
    QCOMPARE(form->findChildren<TZQuery *>(QStringLiteral("ExecSQLSQL")).size(), 0);

    // Another connection: its own session, its own log file.
    TZConnection second;
    second.setObjectName(QStringLiteral("ZConnection2"));
    UseTestServer(second, kDb);
    QVERIFY(form->ExecSQLTextOn(QStringLiteral("DELETE FROM partner_3 WHERE kod = 4"), &second));
    QVERIFY(second.Connected());
    QCOMPARE(DebugLogEntries(QStringLiteral("ZConnection2")), Entries(QStringLiteral("ExecSQLSQL"), {kStart, kSuccess}));
    // The log of the first connection is as before: the second statement found a good session, and
    // the third wrote to the other file.
    QCOMPARE(DebugLogEntries(), Entries(QStringLiteral("ExecSQLSQL"), {kStart, kSuccess}));
    // No query may stay registered with a connection that is about to be destroyed at the end of
    // this test.
    QVERIFY(second.DataSets().isEmpty());
}

void TestQuery::helperReleasesQueryOnFailure_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("checkFails");
    QTest::addColumn<QString>("messagePart");
    // The three ways to fail lie at different depths: the server refuses the statement, the text
    // cannot be encoded, or the check fails before anything is sent.
    QTest::newRow("statement rejected") << "DELETE FROM nincs_ilyen" << false << "nincs_ilyen";
    // Half of a character cannot be sent in any encoding.
    QTest::newRow("bad encoding") << QStringLiteral("DELETE FROM partner_3 WHERE nev = '") + QChar(0xD800) + "'"
                                  << false << "fél";
    QTest::newRow("server check fails") << "DELETE FROM partner_3" << true << "no host";
}

void TestQuery::helperReleasesQueryOnFailure()
{
    QFETCH(QString, statement);
    QFETCH(bool, checkFails);
    QFETCH(QString, messagePart);
    auto form = NewForm();
    if (checkFails)
        form->ZConnection1->BeforeConnect = [](TZConnection &) { throw Exception(QStringLiteral("no host")); };
    else
        form->ZConnection1->Connect();
    // Compared with the number before and not with 0, since the form may have queries of its own
    // on this connection.
    const qsizetype queriesBefore = form->ZConnection1->DataSets().size();

    try {
        form->ExecSQLText(statement);
        QFAIL("the statement succeeded");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(messagePart), qPrintable(e.Message()));
    }
    QCOMPARE(form->findChildren<TZQuery *>(QStringLiteral("ExecSQLSQL")).size(), 0);
    QCOMPARE(form->ZConnection1->DataSets().size(), queriesBefore);
    // The last data row would delete the whole table, so three rows show that a failed check keeps
    // the statement from running.
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_3")), QStringLiteral("3"));

    // The name is free again for the next statement.
    form->ZConnection1->BeforeConnect = nullptr;
    // In the row with the failing check there is no session yet, so this call also shows that the
    // helper can still connect after such an error.
    QVERIFY(form->ExecSQLText(QStringLiteral("DELETE FROM partner_3 WHERE kod = 3")));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_3")), QStringLiteral("2"));
    QCOMPARE(form->findChildren<TZQuery *>(QStringLiteral("ExecSQLSQL")).size(), 0);
}

KAVRO_TEST_MAIN(TestQuery)
#include "test_query.moc"
