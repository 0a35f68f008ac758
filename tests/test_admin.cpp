// kavro-admin setup, the database owner's one set-up command, run as the owner
// runs it against the test server: the scripts of schema/ in order, safe to
// run again, the band filled when it needs it, one line per feature at the
// end, also after a script failed.

#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_admin");

struct AdminRun {
    int exitCode = -1;
    QString out, err;
};

AdminRun Setup(const QString &database, const QStringList &extra = {})
{
    QProcess process;
    process.start(QStringLiteral(KAVRO_ADMIN_TOOL),
                  QStringList{QStringLiteral("setup"), QStringLiteral("-h"), qEnvironmentVariable("KAVRO_PGSOCK"),
                              QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database,
                              QStringLiteral("--scripts"), QStringLiteral(KAVRO_SCHEMA_SOURCE)} +
                      extra);
    AdminRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// The summary's lines, "feature: state", as the tool ends.
QStringList Summary(const AdminRun &run)
{
    return run.out.section(QStringLiteral("\n\n"), -1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void setupRunsEveryScriptAndCanRunAgain();
    void failedScriptStillEndsWithTheSummary();
};

void TestAdmin::setupRunsEveryScriptAndCanRunAgain()
{
    FreshDatabase(kDb);
    LoadSetupScript(kDb, QStringLiteral("dev/demo_data.sql"));

    const AdminRun first = Setup(kDb);
    QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    int at = -1;
    for (const char *script : {"» journal.sql", "» suggest.sql", "» decision.sql", "» queue.sql", "» band.sql"}) {
        const int next = first.out.indexOf(QString::fromUtf8(script));
        QVERIFY2(next > at, qPrintable(QStringLiteral("%1 not run in order:\n%2").arg(QString::fromUtf8(script), first.out)));
        at = next;
    }
    // The empty band was filled, its steps told as they came.
    QVERIFY2(first.out.contains(QStringLiteral("5/5")), qPrintable(first.out));
    const QString band = AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_biztos"));
    QVERIFY(band.toInt() > 0);
    const QStringList summary = Summary(first);
    QCOMPARE(summary.size(), 7);
    for (const QString &line : summary)
        QVERIFY2(!line.contains(QStringLiteral("hiányzik")) && !line.contains(QStringLiteral("nem ")), qPrintable(line));
    QVERIFY(summary.last().contains(QStringLiteral("%1 biztos pár").arg(band)));

    // Again: the same state, the band kept; with --refresh filled anew.
    const QString functions = AdminValue(
        kDb, QStringLiteral("SELECT string_agg(md5(pg_get_functiondef(p.oid)), ',' ORDER BY p.oid::regprocedure::text) "
                            "FROM pg_proc p WHERE p.proname LIKE 'kavro%' AND p.prokind = 'f'"));
    const AdminRun second = Setup(kDb);
    QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
    QVERIFY2(!second.out.contains(QStringLiteral("5/5")) && second.out.contains(QStringLiteral("marad")),
             qPrintable(second.out));
    QCOMPARE(Summary(second), summary);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT string_agg(md5(pg_get_functiondef(p.oid)), ',' ORDER BY "
                                            "p.oid::regprocedure::text) FROM pg_proc p WHERE p.proname LIKE 'kavro%' "
                                            "AND p.prokind = 'f'")),
             functions);
    const AdminRun refreshed = Setup(kDb, {QStringLiteral("--refresh")});
    QVERIFY2(refreshed.exitCode == 0 && refreshed.out.contains(QStringLiteral("5/5")), qPrintable(refreshed.out));
}

void TestAdmin::failedScriptStillEndsWithTheSummary()
{
    // A database whose partner table is not there: the ranking's indexes cannot be made.
    FreshDatabase(kDb);
    AdminExec(kDb, QStringLiteral("DROP TABLE partner_3 CASCADE"));
    const AdminRun run = Setup(kDb);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("a beállítás megszakadt")) && run.err.contains(QStringLiteral("partner_3")),
             qPrintable(run.err));
    const QStringList summary = Summary(run);
    QCOMPARE(summary.size(), 7);
    QVERIFY2(summary[2].startsWith(QStringLiteral("napló (journal.sql): kész")), qPrintable(summary.join('\n')));
    for (int i = 3; i < 7; ++i)
        QVERIFY2(summary[i].contains(QStringLiteral("hiányzik: futtassa le: kavro-admin setup")), qPrintable(summary[i]));
}

KAVRO_TEST_MAIN(TestAdmin)
#include "test_admin.moc"
