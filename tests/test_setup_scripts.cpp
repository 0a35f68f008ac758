// The database owner's set-up scripts against a real server: each refuses to
// run where its schema lets other roles create objects, a function a login
// role planted in public is never called by the owner's objects, and every
// function of the scripts is bound to the system's own objects; the benchmark
// data generator runs on a database with the whole set-up loaded.

#include "support/TestSupport.h"

#include "db/SqlScript.h"
#include "db/ZConnection.h"

#include <QProcess>
#include <QtTest>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_setup_scripts");
const QStringList kScripts{QStringLiteral("schema.sql"), QStringLiteral("indexes.sql"), QStringLiteral("journal.sql"),
                           QStringLiteral("suggest.sql"), QStringLiteral("decision.sql"), QStringLiteral("queue.sql"),
                           QStringLiteral("band.sql")};

// Runs a script with psql as its owner does (statement by statement, stopping
// at the first error); returns psql's error output, empty when it ran through.
QString RunWithPsql(const QString &database, const QString &script, const QStringList &variables = {})
{
    QStringList arguments{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                          QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), qEnvironmentVariable("KAVRO_PGSOCK"),
                          QStringLiteral("-p"), qEnvironmentVariable("PGPORT"), QStringLiteral("-U"),
                          QStringLiteral("postgres"), QStringLiteral("-d"), database, QStringLiteral("-f"),
                          QStringLiteral(KAVRO_SOURCE_DIR "/schema/") + script};
    for (const QString &variable : variables)
        arguments << QStringLiteral("-v") << variable;
    QProcess psql;
    psql.start(QStringLiteral("/usr/lib/postgresql/15/bin/psql"), arguments);
    if (!psql.waitForFinished(300000))
        return QStringLiteral("psql did not finish");
    return psql.exitCode() == 0 ? QString() : QString::fromUtf8(psql.readAllStandardError());
}

// Runs the grants helper of guard.sql with the given arguments in one session
// after what is to be set up; returns the server's error, empty when it ran.
QString GrantWith(const QString &database, const QString &before, const QString &arguments)
{
    const QString guard = QString::fromUtf8(ReadSqlScriptWhole(QStringLiteral(KAVRO_SOURCE_DIR "/schema/guard.sql")));
    try {
        AdminExec(database, before + guard + QStringLiteral(";CALL pg_temp.kavro_jogot_ad(%1)").arg(arguments));
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// What a script could have left behind: the objects of public.
QString PublicObjects(const QString &database)
{
    return AdminValue(database, QStringLiteral("SELECT (SELECT count(*) FROM pg_class c WHERE c.relnamespace = "
                                               "'public'::regnamespace) || '/' || (SELECT count(*) FROM pg_proc p "
                                               "WHERE p.pronamespace = 'public'::regnamespace)"));
}

} // namespace

class TestSetupScripts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        for (const char *script : {"suggest.sql", "journal.sql", "decision.sql", "queue.sql", "band.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
    }

    void refusedWhereTheSchemaIsWritable_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("grantee");
        for (const QString &script : kScripts)
            QTest::newRow(qPrintable(script + QStringLiteral(", PUBLIC"))) << script << QStringLiteral("PUBLIC");
        QTest::newRow("suggest.sql, the login role") << QStringLiteral("suggest.sql")
                                                     << QStringLiteral("\"Kavrosoftix_egyesit_User\"");
    }
    void refusedWhereTheSchemaIsWritable()
    {
        QFETCH(QString, script);
        QFETCH(QString, grantee);
        const QString bare = kDb + QStringLiteral("_bare");
        FreshDatabase(bare);
        AdminExec(bare, QStringLiteral("GRANT CREATE ON SCHEMA public TO %1").arg(grantee));
        const QString before = PublicObjects(bare);
        const QString error = RunWithPsql(bare, script);
        QVERIFY2(error.contains(QStringLiteral("A beállító parancsfájl nem futott le")) &&
                     error.contains(QStringLiteral("%1 (public séma)").arg(grantee)) &&
                     error.contains(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC")),
                 qPrintable(error));
        QCOMPARE(PublicObjects(bare), before);
        // Taken back, the script runs.
        AdminExec(bare, QStringLiteral("REVOKE CREATE ON SCHEMA public FROM %1").arg(grantee));
        if (script == QLatin1String("schema.sql") || script == QLatin1String("suggest.sql"))
            QCOMPARE(RunWithPsql(bare, script), QString());
    }

    // The grants every script ends with: privilege words from a closed list
    // only, each object of the kind its argument says.
    void grantHelperRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("error");
        const QString words = QStringLiteral("is not a list of table privileges");
        const QString kind = QStringLiteral("are of another kind");
        QTest::newRow("a statement for a word") << QStringLiteral(
            "tablak => '{public.partner_3}', jogok => ARRAY['SELECT ON public.partner_4 TO PUBLIC; --']") << words;
        QTest::newRow("a word of another kind") << QStringLiteral("tablak => '{public.partner_3}', jogok => '{EXECUTE}'")
                                                << words;
        QTest::newRow("no word") << QStringLiteral("tablak => '{public.partner_3}', jogok => '{}'") << words;
        QTest::newRow("a sequence for a table")
            << QStringLiteral("tablak => '{public.partner_kodok_naplo_azonosito_seq}'") << kind;
        QTest::newRow("a table for a sequence") << QStringLiteral("sorozatok => '{public.partner_3}'") << kind;
    }
    void grantHelperRefusesWhatItDoesNotKnow()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, error);
        const QString said = GrantWith(kDb, QString(), arguments);
        QVERIFY2(said.contains(error), qPrintable(said));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT has_table_privilege('public', 'public.partner_4', 'SELECT')")),
                 QStringLiteral("f"));
    }

    // Names that need quoting reach the statements quoted; the column list
    // is the only insert right, and rights given earlier are taken back.
    void grantHelperQuotesTheNames()
    {
        const QString db = kDb + QStringLiteral("_grants");
        FreshDatabase(db);
        QCOMPARE(GrantWith(db, QStringLiteral(
                     "CREATE TABLE public.\"napló \"\"x\"\"\" (\"a b\" integer, c integer);"
                     "GRANT UPDATE ON public.\"napló \"\"x\"\"\" TO \"Kavrosoftix_egyesit_User\";"
                     "CREATE FUNCTION public.\"jel; x\"(t text) RETURNS text LANGUAGE sql AS 'SELECT t';"
                     "REVOKE EXECUTE ON FUNCTION public.\"jel; x\"(text) FROM PUBLIC;"),
                           QStringLiteral("tablak => ARRAY['public.\"napló \"\"x\"\"\"']::regclass[], "
                                          "elobb_vissza => true, beiras_oszlopok => ARRAY['a b'], "
                                          "fuggvenyek => ARRAY['public.\"jel; x\"(text)']::regprocedure[]")),
                 QString());
        const QString who = QStringLiteral("'Kavrosoftix_egyesit_User', ");
        const QString table = QStringLiteral("'public.\"napló \"\"x\"\"\"'");
        QCOMPARE(AdminValue(db, QStringLiteral("SELECT has_table_privilege(%1%2, 'SELECT') || ' ' || "
                                               "has_table_privilege(%1%2, 'UPDATE') || ' ' || "
                                               "has_column_privilege(%1%2, 'a b', 'INSERT') || ' ' || "
                                               "has_column_privilege(%1%2, 'c', 'INSERT') || ' ' || "
                                               "has_function_privilege(%1'public.\"jel; x\"(text)', 'EXECUTE')")
                                    .arg(who, table)),
                 QStringLiteral("true false true false true"));
    }

    // public made writable after the set-up (an upgrade from before
    // PostgreSQL 15 keeps it so): the login role plants a closer match for a
    // system function the refresh calls; the owner's refresh, the index
    // expressions and the program's calls go on with the system's own.
    void plantedFunctionIsNeverCalled()
    {
        AdminExec(kDb, QStringLiteral(
            "TRUNCATE partner_kodok, partner_3, partner_4, kavro_biztos;"
            "INSERT INTO partner_3 VALUES (1, 'Dunai Fuvarozó Kft.'); INSERT INTO partner_4 VALUES (11, 'DUNAI FUVAROZO KFT');"
            "GRANT CREATE ON SCHEMA public TO \"Kavrosoftix_egyesit_User\""));
        TZConnection login;
        UseTestServer(login, kDb);
        login.Connect();
        for (const char *planted : {"hashtextextended(t text, s integer) RETURNS bigint",
                                    "lower(t character varying) RETURNS text", "btrim(t character varying) RETURNS text",
                                    "regexp_replace(a character varying, b text, c text, d text) RETURNS text"})
            login.Execute(QByteArray("CREATE FUNCTION public.") + planted +
                          " LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'planted function called'; END $$");
        struct Revoke {
            ~Revoke()
            {
                AdminExec(kDb, QStringLiteral("DROP FUNCTION IF EXISTS public.hashtextextended(text, integer), "
                                              "public.lower(varchar), public.btrim(varchar), "
                                              "public.regexp_replace(varchar, text, text, text);"
                                              "REVOKE CREATE ON SCHEMA public FROM \"Kavrosoftix_egyesit_User\""));
            }
        } revoke;
        AdminExec(kDb, QStringLiteral("CALL kavro_biztos_frissit()"));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_biztos")), QStringLiteral("1"));
        login.Execute("INSERT INTO partner_3 VALUES (2, 'Béta Bt.')");
        login.Execute("SELECT * FROM public.kavro_javaslatok(11, 5)");
    }

    // The benchmark data generator on a database with the whole set-up loaded
    // and the indexes there: the leases' deferred triggers on the pair tables
    // must not stop its index builds, they are on again afterwards, and the
    // progress counts follow the new data.
    void generatorRunsOnTheWholeSetUp()
    {
        const QString db = kDb + QStringLiteral("_generated");
        FreshDatabase(db);
        QCOMPARE(RunWithPsql(db, QStringLiteral("install.sql")), QString());
        QCOMPARE(RunWithPsql(db, QStringLiteral("dev/generate.sql"), {QStringLiteral("n=300")}), QString());
        QCOMPARE(AdminValue(db, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname IN "
                                               "('partner_kodok_kod_4_idx', 'tetel_kodok_kod_4_idx')")),
                 QStringLiteral("2"));
        QCOMPARE(AdminRows(db, QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal "
                                              "AND tgenabled = 'D' ORDER BY 1")),
                 QStringList());
        QCOMPARE(AdminValue(db, QStringLiteral("SELECT (SELECT osszes || '/' || parositott FROM kavro_haladas(NULL, NULL)) "
                                               "|| ' ' || (SELECT osszes || '/' || parositott "
                                               "FROM kavro_tetel_haladas(NULL, NULL))")),
                 QStringLiteral("300/100 300/100"));
    }

    // Every function and procedure of the scripts runs with the search path
    // pinned, or is a body bound to its objects when it was created (a plain
    // expression the planner still inlines).
    void everyFunctionIsBound()
    {
        const QStringList loose = AdminRows(kDb, QStringLiteral(
            "SELECT p.oid::regprocedure::text FROM pg_proc p WHERE p.pronamespace = 'public'::regnamespace "
            "   AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid "
            "                     AND d.deptype = 'e') "
            "   AND p.prosqlbody IS NULL "
            "   AND NOT coalesce('search_path=pg_catalog, pg_temp' = ANY (p.proconfig), false) "
            " ORDER BY 1"));
        QCOMPARE(loose, QStringList());
        QVERIFY(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_proc WHERE pronamespace = "
                                               "'public'::regnamespace AND proname LIKE 'kavro%'"))
                    .toInt() > 40);
    }
};

KAVRO_TEST_MAIN(TestSetupScripts)
#include "test_setup_scripts.moc"
