// kavro-admin setup, the database owner's one set-up command, run as the owner
// runs it against the test server: the scripts of schema/ in order, safe to
// run again, the band filled when it needs it, one line per feature at the
// end, also after a script failed; and kavro-admin status, the merge's
// progress.

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_admin");

// exitCode stays -1, with both texts empty, when the tool did not end normally in time; a check
// against 0, 1 or 2 then fails.
struct AdminRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the tool as a process of its own: the command comes first, then socket, user and database,
// then the extra options. Its two output streams are kept apart, because the tests look for
// failures in err and for the summary in out.
AdminRun RunAdmin(const QString &command, const QString &database, const QStringList &extra)
{
    QProcess process;
    process.start(QStringLiteral(KAVRO_ADMIN_TOOL),
                  QStringList{command, QStringLiteral("-h"), qEnvironmentVariable("KAVRO_PGSOCK"),
                              QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), database} +
                      extra);
    AdminRun run;
    // The limit is 300000 ms, five minutes. waitForFinished also returns false when the program
    // could not be started, so that case ends here too.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // Decoded with the locale's encoding, so the accented texts compared below match when the tool
    // writes in that same encoding.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Points the tool at the scripts of the source tree, so the tests run the schema as it stands
// there.
AdminRun Setup(const QString &database, const QStringList &extra = {})
{
    return RunAdmin(QStringLiteral("setup"), database, QStringList{QStringLiteral("--scripts"),
                                                                   QStringLiteral(KAVRO_SCHEMA_SOURCE)} + extra);
}

// The summary's lines, "feature: state", as the tool ends.
QStringList Summary(const AdminRun &run)
{
    // Takes what follows the last blank line of the output; an output without a blank line is
    // returned whole. A blank line printed inside the summary would cut off the lines above it,
    // which the size checks would show.
    return run.out.section(QStringLiteral("\n\n"), -1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void setupRunsEveryScriptAndCanRunAgain();
    void failedScriptStillEndsWithTheSummary();
    void statusPrintsTheMergeProgress();
    void bandLeftEmptyByItsRefreshIsReady();
};

// Goes through the life of one database in order, each part building on the state the last one
// left: first set-up, a second that changes nothing, one without the refresh records, a forced
// refresh, and at last pieces broken on purpose to see what the status script says.
void TestAdmin::setupRunsEveryScriptAndCanRunAgain()
{
    FreshDatabase(kDb);
    LoadSetupScript(kDb, QStringLiteral("dev/demo_data.sql"));

    const AdminRun first = Setup(kDb);
    QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    // Starting at -1 lets the first script stand at position 0 and still makes a missing one fail:
    // indexOf gives -1, and -1 > -1 is false. Later scripts must be found beyond the one before.
    int at = -1;
    for (const char *script : {"» journal.sql", "» suggest.sql", "» decision.sql", "» queue.sql", "» band.sql"}) {
        const int next = first.out.indexOf(QString::fromUtf8(script));
        QVERIFY2(next > at, qPrintable(QStringLiteral("%1 not run in order:\n%2").arg(QString::fromUtf8(script), first.out)));
        at = next;
    }
    // The empty bands, the partners' and the items', were filled, their steps
    // told as they came.
    const QString itemsFilled = QStringLiteral("A tételek biztos párjai: ");
    // "skipping" is the word of PostgreSQL's notices for IF EXISTS and IF NOT EXISTS; such notices
    // must not reach the owner's output.
    QVERIFY2(first.out.contains(QStringLiteral("5/5")) && first.out.contains(itemsFilled) &&
                 !first.out.contains(QStringLiteral("skipping")),
             qPrintable(first.out));
    // Counted in the table itself, so the number in the summary is held against the data and not
    // against the tool's own words.
    const QString band = AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_biztos"));
    QVERIFY(band.toInt() > 0);
    const QString itemBand = AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_tetel_biztos"));
    QVERIFY(itemBand.toInt() > 0);
    const QStringList summary = Summary(first);
    QCOMPARE(summary.size(), 10);
    // These words mark a line that is not ready, as in "hiányzik: futtassa le" or "a program
    // szerepe nem hívhatja". The blank after "nem" keeps it from matching the start of a longer
    // word.
    for (const QString &line : summary)
        QVERIFY2(!line.contains(QStringLiteral("hiányzik")) && !line.contains(QStringLiteral("nem ")), qPrintable(line));
    // value(0) gives an empty string when no line matches, so a missing line fails the check
    // instead of reading past the list.
    QVERIFY2(summary.filter(QStringLiteral("biztos párok (band.sql)")).value(0).contains(
                 QStringLiteral("%1 biztos pár").arg(band)),
             qPrintable(summary.join('\n')));
    const QString itemLine = summary.filter(QStringLiteral("tételek biztos párjai")).value(0);
    // The version, the count without a pair and the time are matched by their form; the number of
    // sure pairs must be the one counted above. The anchors at both ends allow no further text on
    // the line.
    QVERIFY2(QRegularExpression(QStringLiteral("^tételek biztos párjai \\(item_ranking.sql\\): kész \\(\\d+\\. változat, "
                                               "%1 biztos pár, \\d+ biztosan pár nélküli, "
                                               "frissítve \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)$")
                                    .arg(itemBand))
                 .match(itemLine).hasMatch(),
             qPrintable(itemLine));

    // Again: the same state, the band kept; with --refresh filled anew.
    const QString functions = AdminValue(
        kDb, QStringLiteral("SELECT string_agg(md5(pg_get_functiondef(p.oid)), ',' ORDER BY p.oid::regprocedure::text) "
                            "FROM pg_proc p WHERE p.proname LIKE 'kavro%' AND p.prokind = 'f'"));
    const AdminRun second = Setup(kDb);
    QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
    // Two bands, the partners' and the items', so the message that a band stays as it was must
    // come twice, and neither filling may leave its progress lines.
    QVERIFY2(!second.out.contains(QStringLiteral("5/5")) && !second.out.contains(itemsFilled) &&
                 second.out.count(QStringLiteral("marad, ahogy volt")) == 2,
             qPrintable(second.out));
    // The lines carry the version, the counts and the time of the refresh to the minute, so
    // equality covers those too.
    QCOMPARE(Summary(second), summary);
    // The same query as before the second run: one md5 per function definition, in the order of
    // the signatures. A function changed, added or dropped would give another string.
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT string_agg(md5(pg_get_functiondef(p.oid)), ',' ORDER BY "
                                            "p.oid::regprocedure::text) FROM pg_proc p WHERE p.proname LIKE 'kavro%' "
                                            "AND p.prokind = 'f'")),
             functions);
    // A database set up before the refreshes were recorded: its filled bands
    // count as refreshed with the ranking installed, and are kept.
    AdminExec(kDb, QStringLiteral("DROP TABLE kavro_sav_frissites CASCADE"));
    const AdminRun upgraded = Setup(kDb);
    QVERIFY2(upgraded.exitCode == 0 && upgraded.out.count(QStringLiteral("marad, ahogy volt")) == 2,
             qPrintable(upgraded.out));
    QCOMPARE(Summary(upgraded), summary);
    // Both bands are full and recorded here, so nothing but the option can cause this filling; the
    // reason in brackets, "(kérésre)", says so.
    const AdminRun refreshed = Setup(kDb, {QStringLiteral("--refresh")});
    QVERIFY2(refreshed.exitCode == 0 && refreshed.out.contains(QStringLiteral("5/5")) &&
                 refreshed.out.contains(QStringLiteral("A tételek biztos párjainak feltöltése (kérésre)")) &&
                 refreshed.out.contains(itemsFilled),
             qPrintable(refreshed.out));

    // The items' band line tells what is wrong with it, the ranking's line
    // stays ready: emptied, a right taken from the role, a piece gone.
    QFile status(QStringLiteral(KAVRO_SCHEMA_SOURCE "/status.sql"));
    // The status script is run directly, because another set-up would repair the broken pieces
    // before their lines could be read. AdminRows gives its columns joined by "|".
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QString statusSql = QString::fromUtf8(status.readAll());
    // The steps add up, as nothing is restored between them. The band is still empty when the
    // right is revoked, and still empty and without the right when the function is dropped, so the
    // list also fixes which trouble is told first: missing, then not callable, then empty.
    const struct {
        const char *sql, *line;
    } broken[] = {
        {"TRUNCATE kavro_tetel_biztos", "HIBA|üres: töltse fel: kavro-admin setup --refresh"},
        {"REVOKE EXECUTE ON FUNCTION kavro_tetel_nem_par_visszavon(integer[], integer[], text, text) "
         "FROM \"Kavrosoftix_egyesit_User\"",
         "HIBA|a program szerepe nem hívhatja: futtassa újra: kavro-admin setup"},
        {"DROP FUNCTION kavro_tetel_biztos_verzio()", "HIBA|hiányzik: futtassa le: kavro-admin setup"},
    };
    for (const auto &step : broken) {
        AdminExec(kDb, QString::fromUtf8(step.sql));
        const QStringList lines = AdminRows(kDb, statusSql).filter(QStringLiteral("item_ranking.sql"));
        // Two lines name this script: the ranking's at index 0, which must stay ready throughout,
        // and the band's at index 1.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("tételek javaslatai (item_ranking.sql)|kész|")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("tételek biztos párjai (item_ranking.sql)|") + QString::fromUtf8(step.line));
    }
    // The ranking's own pieces are the ranking line's.
    AdminExec(kDb, QStringLiteral("DROP INDEX tetel_3_meret_kulcs_idx"));
    // The reverse of the steps above: now a piece of the ranking is gone, and the first of the two
    // lines has to tell it.
    QCOMPARE(AdminRows(kDb, statusSql).filter(QStringLiteral("item_ranking.sql")).value(0),
             QStringLiteral("tételek javaslatai (item_ranking.sql)|HIBA|hiányzik: futtassa le: kavro-admin setup"));
}

void TestAdmin::failedScriptStillEndsWithTheSummary()
{
    // A database whose partner table is not there: the ranking's indexes cannot be made.
    FreshDatabase(kDb);
    AdminExec(kDb, QStringLiteral("DROP TABLE partner_3 CASCADE"));
    const AdminRun run = Setup(kDb);
    // A script that failed gives 1. The error text must hold both the tool's own message and the
    // name of the missing table, so that the owner sees the cause.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("a beállítás megszakadt")) && run.err.contains(QStringLiteral("partner_3")),
             qPrintable(run.err));
    const QStringList summary = Summary(run);
    QCOMPARE(summary.size(), 10);
    // The journal's script runs before the one that fails, and its line stays ready: the failure
    // does not undo what was already set up.
    QVERIFY2(summary[2].startsWith(QStringLiteral("napló (journal.sql): kész")), qPrintable(summary.join('\n')));
    // Indexes 3 to 9, the seven lines after the journal's, must tell the owner what to run.
    for (int i = 3; i < 10; ++i)
        QVERIFY2(summary[i].contains(QStringLiteral("hiányzik: futtassa le: kavro-admin setup")), qPrintable(summary[i]));
}

// The counts as the pages show them, and the decisions per operator and per
// hour of today: two operators' decisions, one of them taken back.
void TestAdmin::statusPrintsTheMergeProgress()
{
    FreshDatabase(kDb);
    // No set-up has run on this database yet. The command has to fail with 1 and name the script
    // it needs, not print zeros.
    AdminRun missing = RunAdmin(QStringLiteral("status"), kDb, {});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains(QStringLiteral("decision.sql")), qPrintable(missing.err));

    LoadSetupScript(kDb, QStringLiteral("dev/demo_data.sql"));
    QCOMPARE(Setup(kDb).exitCode, 0);
    // Anna decides on the two lowest codes without a pair and takes the higher one back; Béla
    // decides on the highest. That leaves one decision for each, 2 in all. With just two such
    // partners it still works out, since Béla then gets the one Anna gave back.
    AdminExec(kDb, QStringLiteral(
        "SELECT kavro_nincs_par(k, 'nincs_par', 'gep-1', 'anna') FROM (SELECT kod AS k FROM partner_4 p WHERE kod <> 0 "
        "  AND NOT EXISTS (SELECT 1 FROM partner_kodok WHERE partner_kod_4 = p.kod AND partner_kod_3 <> 0) "
        "  ORDER BY kod LIMIT 2) s;"
        "SELECT kavro_nincs_par_visszavon(partner_kod_4, irta, 'gep-1', 'anna', '[]') FROM partner_nincs_par "
        "  ORDER BY partner_kod_4 DESC LIMIT 1;"
        "SELECT kavro_nincs_par(k, 'nincs_par', 'gep-2', 'béla') FROM (SELECT max(kod) AS k FROM partner_4 p "
        "  WHERE NOT EXISTS (SELECT 1 FROM partner_kodok WHERE partner_kod_4 = p.kod AND partner_kod_3 <> 0)) s;"
        // And one item, whose lines follow the partners'.
        "SELECT kavro_tetel_nincs_par(k, 'nincs_par', 'gep-3', 'cili') FROM (SELECT max(kod) AS k FROM tetel_4 p "
        "  WHERE NOT EXISTS (SELECT 1 FROM tetel_kodok WHERE kod_4 = p.kod AND kod_3 <> 0)) s"));
    // What is left is counted here by a separate query, after the decisions: items other than code
    // 0 with neither a complete pair nor a decision that they have none.
    const QString itemsLeft = AdminValue(kDb, QStringLiteral(
        "SELECT count(*) FROM tetel_4 p WHERE kod <> 0 AND NOT EXISTS (SELECT 1 FROM tetel_kodok k "
        "WHERE k.kod_4 = p.kod AND kavro_teljes_par(k.kod_3, k.kod_4)) "
        "AND NOT EXISTS (SELECT 1 FROM tetel_nincs_par d WHERE d.kod_4 = p.kod)"));
    // The same count for the partners, whose tables name their code columns differently.
    const QString left = AdminValue(kDb, QStringLiteral(
        "SELECT count(*) FROM partner_4 p WHERE kod <> 0 AND NOT EXISTS (SELECT 1 FROM partner_kodok k "
        "WHERE k.partner_kod_4 = p.kod AND kavro_teljes_par(k.partner_kod_3, k.partner_kod_4)) "
        "AND NOT EXISTS (SELECT 1 FROM partner_nincs_par d WHERE d.partner_kod_4 = p.kod)"));
    const AdminRun status = RunAdmin(QStringLiteral("status"), kDb, {});
    QVERIFY2(status.exitCode == 0, qPrintable(status.out + status.err));
    // The line break is part of the search, so "1 / 1" cannot be met by "1 / 12", nor "nincs
    // párja: 2" by "nincs párja: 20".
    for (const QString &line : {QStringLiteral("  nincs párja: 2"), QStringLiteral("  hátravan: ") + left,
                                QStringLiteral("Ma döntött mindenki együtt: 2"), QStringLiteral("  anna@gep-1: 1 / 1"),
                                QStringLiteral("  béla@gep-2: 1 / 1")})
        QVERIFY2(status.out.contains(line + QLatin1Char('\n')), qPrintable(line + QStringLiteral(" in:\n") + status.out));
    // The hour depends on when the test runs, so any two digits are taken.
    QVERIFY2(status.out.contains(QRegularExpression(QStringLiteral("\n  \\d\\d:00  anna@gep-1: 1\n"))), qPrintable(status.out));
    // Some labels occur in both halves of the output, so the items' lines are looked for from
    // their heading on. Without the heading indexOf gives -1, mid returns the whole text, and the
    // check for "anna@" below fails.
    const QString items = status.out.mid(status.out.indexOf(QStringLiteral("Logisztikai tételek: ")));
    for (const QString &line : {QStringLiteral("  nincs párja: 1"), QStringLiteral("  hátravan: ") + itemsLeft,
                                QStringLiteral("Tételek: ma döntött mindenki együtt: 1"),
                                QStringLiteral("  cili@gep-3: 1 / 1")})
        QVERIFY2(items.contains(line + QLatin1Char('\n')), qPrintable(line + QStringLiteral(" in:\n") + status.out));
    // Anna decided on partners alone; her name after this heading would mean the two kinds were
    // mixed.
    QVERIFY2(!items.contains(QStringLiteral("anna@")), qPrintable(status.out));

    // The option belongs to setup. A call that is wrong in itself gives 2, apart from the 1 of a
    // status that could not be read.
    QCOMPARE(RunAdmin(QStringLiteral("status"), kDb, {QStringLiteral("--refresh")}).exitCode, 2);
}

// A refresh that found nothing (here: no partners, no items) is recorded: its
// empty band is ready and the next set-up keeps it. A band never refreshed,
// or filled with another version of its ranking, is filled by the set-up.
void TestAdmin::bandLeftEmptyByItsRefreshIsReady()
{
    FreshDatabase(kDb);
    const AdminRun first = Setup(kDb);
    QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
    // The reason in brackets is that the bands were not filled before, not that they hold no rows;
    // the difference decides what the next run does.
    QVERIFY2(first.out.contains(QStringLiteral("A biztos párok listájának feltöltése (még nem töltötték fel)")) &&
                 first.out.contains(QStringLiteral("A tételek biztos párjainak feltöltése (még nem töltötték fel)")),
             qPrintable(first.out));
    // Both counts must be 0 while the line still says ready with a version and a time. There is no
    // anchor at the start, so one pattern serves the lines of both bands.
    const QRegularExpression ready(QStringLiteral(": kész \\(\\d+\\. változat, 0 biztos pár, 0 biztosan pár nélküli, "
                                                  "frissítve \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)$"));
    const QStringList summary = Summary(first);
    for (const char *band : {"biztos párok (band.sql)", "tételek biztos párjai (item_ranking.sql)"}) {
        const QString line = summary.filter(QString::fromUtf8(band)).value(0);
        QVERIFY2(ready.match(line).hasMatch(), qPrintable(summary.join('\n')));
    }
    // Were an empty table alone the reason to fill, this run would fill both again; the records
    // make it keep them.
    const AdminRun second = Setup(kDb);
    QVERIFY2(second.exitCode == 0 && second.out.count(QStringLiteral("marad, ahogy volt")) == 2,
             qPrintable(second.out + second.err));
    QCOMPARE(Summary(second), summary);

    QFile status(QStringLiteral(KAVRO_SCHEMA_SOURCE "/status.sql"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QString statusSql = QString::fromUtf8(status.readAll());
    const QString partnerVersion = AdminValue(kDb, QStringLiteral("SELECT kavro_javaslat_verzio()"));
    const QString itemVersion = AdminValue(kDb, QStringLiteral("SELECT kavro_tetel_javaslat_verzio()"));
    // kind is the value of fajta, change the statement that spoils the record, line what the
    // status script then says, and filled the message of the set-up with its reason. A deleted
    // record makes the empty band an error; an older version leaves the line ready, yet set-up
    // still fills that band.
    const struct {
        const char *kind, *change, *line;
        // A QString and not a literal, because two of the messages contain the installed version
        // read above.
        QString filled;
    } cases[] = {
        {"partner", "DELETE FROM kavro_sav_frissites WHERE fajta = 'partner'", "biztos párok (band.sql)|HIBA|üres",
         QStringLiteral("A biztos párok listájának feltöltése (még nem töltötték fel)")},
        {"tetel", "DELETE FROM kavro_sav_frissites WHERE fajta = 'tetel'", "tételek biztos párjai (item_ranking.sql)|HIBA|üres",
         QStringLiteral("A tételek biztos párjainak feltöltése (még nem töltötték fel)")},
        {"partner", "UPDATE kavro_sav_frissites SET javaslat_verzio = 1 WHERE fajta = 'partner'",
         "biztos párok (band.sql)|kész|",
         QStringLiteral("A biztos párok listájának feltöltése (a javaslatok 1. változata helyett most a %1. van "
                        "telepítve)").arg(partnerVersion)},
        {"tetel", "UPDATE kavro_sav_frissites SET javaslat_verzio = 1 WHERE fajta = 'tetel'",
         "tételek biztos párjai (item_ranking.sql)|kész|",
         QStringLiteral("A tételek biztos párjainak feltöltése (a tételek javaslatai 1. változata helyett most a %1. "
                        "van telepítve)").arg(itemVersion)},
    };
    // Each step ends with a set-up that puts the record right, so the next one starts with both
    // bands ready.
    for (const auto &step : cases) {
        AdminExec(kDb, QString::fromUtf8(step.change));
        const QString before = AdminRows(kDb, statusSql).filter(QString::fromUtf8(step.line)).value(0);
        QVERIFY2(!before.isEmpty(), qPrintable(QString::fromUtf8(step.change)));
        const AdminRun run = Setup(kDb);
        // One band is filled and the other kept, hence one "marad, ahogy volt": a spoiled record
        // must not cause the second band to be filled too.
        QVERIFY2(run.exitCode == 0 && run.out.contains(step.filled) &&
                     run.out.count(QStringLiteral("marad, ahogy volt")) == 1,
                 qPrintable(QString::fromUtf8(step.change) + QLatin1Char('\n') + run.out + run.err));
        // The record must carry the installed version of its own ranking again, otherwise the next
        // set-up would fill the band once more.
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT javaslat_verzio FROM kavro_sav_frissites WHERE fajta = '%1'")
                                     .arg(QString::fromUtf8(step.kind))),
                 QString::fromUtf8(step.kind) == QLatin1String("partner") ? partnerVersion : itemVersion);
    }
}

KAVRO_TEST_MAIN(TestAdmin)
#include "test_admin.moc"
