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

    // A name the session's code page cannot hold neither stops the statement nor
    // loses a letter: it arrives as a carrier (display form, mark, exact text),
    // the same bytes every time, and goes back as the exact text, also inside a
    // transaction and typed by the operator.
    void nameWin1250CannotCarry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Latin-1 õ and û") << QStringLiteral("Szõlõ és Bûn Kft.") << QStringLiteral("Szőlő és Bűn Kft.");
        QTest::newRow("capitals") << QStringLiteral("ÕRSÉG ÛR") << QStringLiteral("ŐRSÉG ŰR");
        QTest::newRow("ñ") << QStringLiteral("Mañana Kft.") << QStringLiteral("Ma?ana Kft.");
        QTest::newRow("CJK") << QStringLiteral("東京 Kft.") << QStringLiteral("?? Kft.");
        QTest::newRow("beyond 16 bits") << QStringLiteral("Kft. 😀") << QStringLiteral("Kft. ?");
        QTest::newRow("decomposed ő") << QStringLiteral("Gyo\u030Bri Kft.") << QStringLiteral("Győri Kft.");
        // A leading U+FEFF is a character of the name, not a byte order mark.
        QTest::newRow("begins with U+FEFF") << QStringLiteral("\uFEFFSzõlõ Kft.") << QStringLiteral("?Szőlő Kft.");
    }
    void nameWin1250CannotCarry()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        AdminExec(kDb, QStringLiteral("DELETE FROM partner_3 WHERE kod = 2; INSERT INTO partner_3 (kod, nev) VALUES "
                                      "(2, convert_from(decode('%1', 'hex'), 'UTF8'))")
                           .arg(QString::fromLatin1(name.toUtf8().toHex())));
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        auto names = [&] {
            PGresultPtr result = connection.Execute("SELECT nev FROM partner_3 WHERE kod IN (1, 2) ORDER BY kod");
            return std::pair{QByteArray(PQgetvalue(result.get(), 0, 0)),
                             QByteArray(PQgetvalue(result.get(), 1, 0), PQgetlength(result.get(), 1, 0))};
        };
        const auto [plain, carrier] = names();
        QCOMPARE(plain, QByteArray("\xc1rv\xedzt\xfbr\xf5 T\xfck\xf6rf\xfar\xf3g\xe9p Kft."));
        QVERIFY(!IsRewritten(plain));
        QVERIFY(IsRewritten(carrier));
        QCOMPARE(FromWin1250(carrier), shown);
        QCOMPARE(ExactText(carrier), name);
        QCOMPARE(names().second, carrier); // read again (now in UTF-8 at once): the same bytes
        QCOMPARE(ToWin1250(name), carrier); // typed by the operator: the same value

        // Sent back, the carrier is the exact name; the display form is another one.
        auto count = [&](const QByteArray &nev) {
            PGresultPtr result =
                connection.Execute("SELECT count(*) FROM partner_3 WHERE nev IS NOT DISTINCT FROM $1", {nev});
            return QByteArray(PQgetvalue(result.get(), 0, 0));
        };
        QCOMPARE(count(carrier), QByteArray("1"));
        QCOMPARE(count(ToWin1250(shown)), QByteArray("0"));

        // A transaction: read back and written as the exact text; its end gives
        // the session its WIN1250 back.
        connection.StartTransaction("READ COMMITTED");
        PGresultPtr inside = connection.Execute("SELECT nev FROM partner_3 WHERE kod = 2 FOR UPDATE");
        QCOMPARE(QByteArray(PQgetvalue(inside.get(), 0, 0), PQgetlength(inside.get(), 0, 0)), carrier);
        connection.Execute("INSERT INTO partner_4 (kod, nev) VALUES (2, $1)", {carrier});
        connection.Commit();
        QCOMPARE(Value(connection, "SHOW client_encoding"), QByteArray("WIN1250"));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT (SELECT nev FROM partner_4 WHERE kod = 2) = "
                                                "(SELECT nev FROM partner_3 WHERE kod = 2)")),
                 QStringLiteral("t"));
        AdminExec(kDb, QStringLiteral("DELETE FROM partner_4 WHERE kod = 2"));
    }

    // Read through UTF-8, every character of the code page comes back as the
    // bytes the WIN1250 session delivers.
    void plainValuesKeepTheirBytesInUtf8()
    {
        QByteArray all;
        for (int b = 0x20; b < 0x100; ++b)
            if (b != 0x81 && b != 0x83 && b != 0x88 && b != 0x90 && b != 0x98 && b != 0x7f)
                all += char(b);
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        QCOMPARE(QByteArray(PQgetvalue(connection.Execute("SELECT $1::text", {all}).get(), 0, 0)), all);
        // The second row cannot be sent in WIN1250: the statement runs in UTF-8.
        PGresultPtr both = connection.Execute(
            "SELECT v FROM (VALUES ($1::text), (convert_from('\\x4d61c3b1616e61'::bytea, 'UTF8'))) AS t(v)", {all});
        QCOMPARE(QByteArray(PQgetvalue(both.get(), 0, 0)), all);
        QCOMPARE(ExactText(QByteArray(PQgetvalue(both.get(), 1, 0))), QStringLiteral("Mañana"));
    }

    // What truly cannot go on says which letter, in Hungarian; a NUL is refused
    // before it is sent.
    void untranslatableLetterIsNamed()
    {
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        try {
            connection.Execute("SELECT convert_to($1, 'LATIN2')", {ToWin1250(QStringLiteral("Mañana"))});
            QFAIL("no error");
        } catch (const EZSQLException &e) {
            QCOMPARE(e.SqlState(), kUntranslatable);
            QVERIFY2(e.Message().contains(QStringLiteral("„ñ” betű")), qPrintable(e.Message()));
        }
        QVERIFY_THROWS_EXCEPTION(EEncodingError, ToWin1250(QStringLiteral("a\u0000b")));

        // Inside a transaction the server speaks UTF-8, its messages too.
        connection.StartTransaction();
        try {
            connection.Execute(ToWin1250(QStringLiteral("DO $$BEGIN RAISE EXCEPTION 'Árvíztűrő õ'; END$$")));
            QFAIL("no error");
        } catch (const EZSQLException &e) {
            QCOMPARE(e.Message(), QStringLiteral("Árvíztűrő õ"));
        }
        connection.Rollback();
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
