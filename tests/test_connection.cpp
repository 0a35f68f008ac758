// The one session: its settings, WIN1250 text, failures, ping and disconnect.

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "db/ZDataset.h"

#include <libpq-fe.h>

using namespace testsupport;

namespace {
// Runs the connection class against a real PostgreSQL server and checks what its callers rely on:
// the session's encoding and port, text conversion, reported errors, and how ping and disconnect
// treat open queries. The database is built once before the first test and shared by the tests
// that follow, while each session test makes its own connection on the stack, so no session passes
// from one test to the next. The ping tests end sessions from outside and so act on the whole
// database. One of them also changes the login role, which belongs to the server and not to the
// database.
const QString kDb = QStringLiteral("t_connection");

// Gives the first column of the first row as raw bytes, with no decoding. The bytes are copied
// before the result is freed on return. SQL NULL also comes back empty, because libpq reports it
// as an empty string.
QByteArray Value(TZConnection &connection, const QByteArray &sql)
{
    PGresultPtr result = connection.Execute(sql);
    return QByteArray(PQgetvalue(result.get(), 0, 0));
}
} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        // The name contains ő and ű, which WIN1250 has and Latin-1 lacks, so a mix-up of the two
        // code pages shows in the comparison.
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 (kod, nev) VALUES (1, 'Árvíztűrő Tükörfúrógép Kft.')"));
    }

    void connectsWithWin1250AndTheDefaultPort()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        // Shows that the helper leaves the port unset; otherwise the PGPORT comparison further
        // down would prove nothing about the default.
        QCOMPARE(connection.Port, 0);
        connection.Connect();
        QVERIFY(connection.Connected());
        // SHOW asks the server, so this proves that the setting reached the session.
        QCOMPARE(Value(connection, "SHOW client_encoding"), QByteArray("WIN1250"));
        // Port 0 leaves the port to libpq: PGPORT here, 5432 elsewhere.
        QCOMPARE(QByteArray(PQport(connection.Handle())), qgetenv("PGPORT"));
        connection.Connect(); // a second connect changes nothing
        QVERIFY(connection.Connected());
    }

    void accentedTextArrivesAsWin1250Bytes()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        const QByteArray bytes = Value(connection, "SELECT nev FROM partner_3 WHERE kod = 1");
        // In WIN1250 each accented letter is one byte, such as ű as FB, where UTF-8 needs two. A
        // hex escape swallows every hex digit after it, so a changed literal must be split
        // wherever a letter from a to f follows an escape.
        QCOMPARE(bytes, QByteArray("\xc1rv\xedzt\xfbr\xf5 T\xfck\xf6rf\xfar\xf3g\xe9p Kft."));
        QCOMPARE(FromWin1250(bytes), QStringLiteral("Árvíztűrő Tükörfúrógép Kft."));
        QCOMPARE(ToWin1250(QStringLiteral("Árvíztűrő Tükörfúrógép Kft.")), bytes);
    }

    void textWithoutWin1250EquivalentIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("cyrillic") << QStringLiteral("Жук");
        // The text starts with characters that do convert, so a converter that stops at the first
        // bad one and returns the rest is caught.
        QTest::newRow("emoji") << QStringLiteral("Kft. 😀");
        QTest::newRow("chinese") << QStringLiteral("公司");
    }
    void textWithoutWin1250EquivalentIsRefused()
    {
        QFETCH(QString, text);
        try {
            ToWin1250(text);
            QFAIL("no error");
        } catch (const EEncodingError &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("WIN1250")), qPrintable(e.Message()));
        }
    }

    // Each row spoils one setting and keeps the other two valid, so the failure has a single
    // cause.
    void failedConnectRaisesAndStaysClosed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        // The .invalid domain is reserved and never resolves.
        QTest::newRow("unknown host") << "no-such-host.invalid" << kDb << "Kavrosoftix_egyesit_User";
        QTest::newRow("missing database") << "localhost" << "no_such_db" << "Kavrosoftix_egyesit_User";
        QTest::newRow("unknown user") << "localhost" << kDb << "nobody_here";
    }
    void failedConnectRaisesAndStaysClosed()
    {
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, user);
        TZConnection connection;
        UseTestServer(connection, database);
        // Set after UseTestServer, so that the row's values are the ones Connect sees.
        connection.HostName = host;
        connection.User = user;
        try {
            connection.Connect();
            QFAIL("connected");
        } catch (const EZSQLException &e) {
            QVERIFY(!e.Message().isEmpty());
        }
        QVERIFY(!connection.Connected());
    }

    void wrongPasswordIsNotShown()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Password = QStringLiteral("wrong-secret-123");
        try {
            connection.Connect();
            QFAIL("connected");
        } catch (const EZSQLException &e) {
            // The server has to demand a password for this to hold; with trust authentication the
            // login would succeed and the test would stop at QFAIL.
            QVERIFY(e.Message().contains(QStringLiteral("password")));
            QVERIFY(!e.Message().contains(QStringLiteral("wrong-secret-123")));
        }
    }

    void beforeConnectChoosesTheHost()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.HostName = QStringLiteral("no-such-host.invalid");
        int calls = 0;
        // The host set above cannot be resolved, so the connect succeeds only if the hook runs
        // before the host name is used.
        connection.BeforeConnect = [&](TZConnection &c) {
            ++calls;
            c.HostName = QStringLiteral("localhost");
        };
        connection.Connect();
        QCOMPARE(calls, 1);
        QVERIFY(connection.Connected());
    }

    void pingAndTerminatedBackend()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        QVERIFY(!connection.Ping()); // no session: fails at once
        connection.Connect();
        QVERIFY(connection.Ping());
        // The process id identifies the session, and a different one after the ping proves that a
        // new session was started.
        const QByteArray pid = Value(connection, "SELECT pg_backend_pid()");

        // A terminated backend is reset once by the ping, with a new session.
        TerminateSessions(kDb);
        QVERIFY(connection.Ping());
        QVERIFY(connection.Connected());
        QVERIFY(Value(connection, "SELECT pg_backend_pid()") != pid);
    }

    void failedPingClosesTheConnectionAndItsQueries()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        TZQuery query;
        query.SetConnection(&connection);
        query.SQL.Add(QStringLiteral("SELECT kod FROM partner_3"));
        query.Open();
        QVERIFY(query.Active());

        // Reset fails too: the user may no longer log in.
        AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" NOLOGIN"));
        // The login right is taken away before the sessions are ended; in the other order a reset
        // could still log in.
        TerminateSessions(kDb);
        const bool answered = connection.Ping();
        // The role gets its login right back before anything is checked, because a failing QVERIFY
        // returns at once and would leave the role locked for later tests. That is why the ping's
        // answer is kept in a variable.
        AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" LOGIN"));
        QVERIFY(!answered);
        QVERIFY(!connection.Connected());
        QVERIFY(!query.Active());
    }

    void disconnectClosesEveryQuery()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        // Declared after the connection, so both queries are destroyed before the connection they
        // point to.
        TZQuery a, b;
        for (TZQuery *q : {&a, &b}) {
            q->SetConnection(&connection);
            q->SQL.Add(QStringLiteral("SELECT kod FROM partner_3"));
            q->Open();
        }
        connection.Disconnect();
        QVERIFY(!connection.Connected());
        QVERIFY(!a.Active());
        QVERIFY(!b.Active());
        connection.Disconnect(); // nothing open: nothing happens
    }
};

KAVRO_TEST_MAIN(TestConnection)
#include "test_connection.moc"
