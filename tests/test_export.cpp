// CSV and xlsx export of the pair tables, the journals and the decisions of
// both kinds, and the kavro-export tool, against the real server.

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtMath>

#include <tuple>

namespace {

// init() makes this database anew, so a test may add tables and settings to it freely. The ALTER
// DATABASE statements in the tests spell the name out, so a new name has to be changed there too.
const QString kDb = QStringLiteral("kavro_export");
// The tool runs against this database, not kDb. init() leaves it alone, so a test that puts rows
// or tables here takes them out again through a local Cleanup object.
const QString kAppDb = QStringLiteral("Kavrosoftix_egyesit_Data");
// The UTF-8 byte order mark, by which spreadsheets recognise the encoding. Every CSV is compared
// byte for byte with it in front, also one with no rows.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
// Shared by the partner and the item pairs. The line ends in CR LF, unlike a line break inside a
// name, which stays as stored.
const QByteArray kPairHeader = "Számlázó kód;Számlázó név;Logisztikai kód;Logisztikai név\r\n";

// A file that cannot be opened gives a text of its own instead of an empty array, so a missing
// file and an empty one compare differently. toolExitCodes() expects this text where nothing may
// be written.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

// Returns nothing because QVERIFY leaves the function with a plain return. The bytes are flushed
// when the QFile closes at the end of the scope, so the next step of a test sees the whole file.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// journal.sql as the database owner runs it; psql's own commands left out.
void CreateJournal(const QString &database)
{
    testsupport::LoadSetupScript(database, QStringLiteral("journal.sql"));
}

// The exit code stays -1 unless the tool ended by itself, and since no test expects -1, a tool
// that never started or crashed cannot pass for one that reported an error.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the tool to its end and collects both outputs. Most callers pass on the environment of the
// test; toolExitCodes() hands in its own to steer the settings folder and the port.
ToolRun RunTool(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KAVRO_EXPORT_TOOL), args);
    ToolRun run;
    // waitForFinished() is false after 60 seconds and also when the program could not be started;
    // a crash is caught by the exit status, as its exit code means nothing. In these cases the
    // result keeps its -1 and empty texts.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The first sheet as openpyxl reads it (tests/support/xlsx_cells.py); empty when it could not.
QJsonObject ReadWorkbook(const QString &path)
{
    QProcess reader;
    // Debian's interpreter, which python3-openpyxl belongs to.
    reader.start(QStringLiteral("/usr/bin/python3"), {QFINDTESTDATA("support/xlsx_cells.py"), path});
    // The reader's own message goes to the test log, because the empty object returned here would
    // show up later only as a cell that does not match.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("xlsx reader: %s", reader.readAllStandardError().constData());
        return {};
    }
    // Output that is not valid JSON also ends as an empty object, so the lookups below then find
    // no cell at all.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// Row and column count from 0, and row 0 is the header. Outside the sheet the result is Undefined,
// while an empty cell is Null; a test for isNull() therefore fails on a cell that is not there.
QJsonValue Cell(const QJsonObject &book, int row, int column)
{
    // A missing "rows" key gives an empty array. With 3 rows, asking for row 5 takes the empty
    // QJsonArray, whose size 0 leads to Undefined without indexing past the end.
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    const QJsonArray cells = row < rows.size() ? rows[row].toArray() : QJsonArray();
    return column < cells.size() ? cells[column] : QJsonValue(QJsonValue::Undefined);
}

// The tests expect "n" for numbers, "s" for text and "d" for date-times. A cell that is missing
// gives an empty string, which equals none of them.
QString Type(const QJsonObject &book, int row, int column)
{
    return Cell(book, row, column)[QStringLiteral("type")].toString();
}

QJsonValue Value(const QJsonObject &book, int row, int column)
{
    return Cell(book, row, column)[QStringLiteral("value")];
}

// The first field of every data line of a CSV export.
QStringList FirstFields(const QByteArray &csv)
{
    // Cuts plainly at line feeds and semicolons and knows no quoting, so it suits only exports
    // whose first field is a bare number and whose other fields hold no line break.
    QStringList fields;
    const QList<QByteArray> lines = csv.split('\n');
    // Starts at 1 to skip the header along with the byte order mark. "h\r\n1;a\r\n" splits into
    // "h\r", "1;a\r" and an empty rest after the last line feed; the rest is dropped and "1"
    // remains.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            fields << QString::fromUtf8(lines[i].left(lines[i].indexOf(';')));
    return fields;
}

} // namespace

// Puts rows into the database as its administrator, exports them with pairing::ExportTable() or
// the tool, and compares the CSV byte for byte or the workbook cell by cell. init() gives each
// test a new kDb, while the connection and the folder live as long as the object, so files of
// earlier tests are still there. Tests that change the database's time zone must disconnect before
// they export. Tests that use kAppDb clean it themselves.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Several tests first expect a
    // missing journal or missing decisions, which holds only because tables created by another
    // test are gone by then.
    void init()
    {
        testsupport::FreshDatabase(kDb);
        testsupport::UseTestServer(m_connection, kDb);
        // A failure here keeps Qt Test from running the test function, so no test goes on without
        // its folder.
        QVERIFY(m_dir.isValid());
    }

    void pairsAsSpreadsheetsReadThem()
    {
        // Accents, a character WIN1250 lacks, the separator, quotes, a line
        // break, NULL codes and names, an empty name, and names a spreadsheet
        // would take for a formula (they open as text, after an apostrophe).
        testsupport::AdminExec(kDb, QStringLiteral(
            "INSERT INTO partner_kodok VALUES "
            "(2, 'A \"Best\" Kft.', 20, NULL),"
            "(1, 'Árvíztűrő Tükörfúrógép Kft.', 10, 'Őzike; Űrhajó Bt.'),"
            "(3, 'Жар Kft.', 0, E'első\\nmásodik'),"
            "(NULL, NULL, 30, ''),"
            "(4, '=HYPERLINK(\"http://x.hu\";\"Kft\")', 40, '+36 Kft'),"
            "(5, '-5 Bt', 50, '@SUM(A1)'),"
            "(6, E'\\tTab Kft', 60, E'\\rCR Kft'),"
            "(7, 'A=B+C Kft', -70, 'Kft -')"));
        // NULL gives an empty field and an empty name gives \"\". The apostrophe is added only
        // when the sign comes first: '-5 Bt gets one, A=B+C Kft and the number -70 do not. Quotes
        // come after that, around a field with a semicolon, a quote or a line break, so the tab
        // name stays bare and the one with a carriage return is quoted.
        const QString path = m_dir.filePath(QStringLiteral("parok.csv"));
        // The count returned is that of the data rows; the header is not in it. The rows were
        // inserted as 2, 1, 3, NULL and so on, and have to come out by code with the NULL one
        // first.
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, path), qint64(8));
        QCOMPARE(ReadAll(path), kBom + kPairHeader +
                                    ";;30;\"\"\r\n"
                                    "1;Árvíztűrő Tükörfúrógép Kft.;10;\"Őzike; Űrhajó Bt.\"\r\n"
                                    "2;\"A \"\"Best\"\" Kft.\";20;\r\n"
                                    "3;Жар Kft.;0;\"első\nmásodik\"\r\n"
                                    "4;\"'=HYPERLINK(\"\"http://x.hu\"\";\"\"Kft\"\")\";40;'+36 Kft\r\n"
                                    "5;'-5 Bt;50;'@SUM(A1)\r\n"
                                    "6;'\tTab Kft;60;\"'\rCR Kft\"\r\n"
                                    "7;A=B+C Kft;-70;Kft -\r\n");

        // An empty table: the header alone, replacing the earlier file.
        testsupport::AdminExec(kDb, QStringLiteral("DELETE FROM partner_kodok"));
        // The same path again, so eight old rows left in the file would show in the next
        // comparison.
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, path), qint64(0));
        QCOMPARE(ReadAll(path), kBom + kPairHeader);
    }

    void journalWithAndWithoutTheTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("naplo.csv"));
        // Gives the failing export below something to destroy: the test then shows that the
        // earlier file outlives an export that could not be made.
        WriteFile(path, "earlier export");
        try {
            // QFAIL returns from the test, so the lines after the catch are reached only when the
            // exception came. The same pattern serves the other failing exports.
            pairing::ExportTable(m_connection, pairing::ExportKind::Journal, path);
            QFAIL("the export of a missing journal went through");
        } catch (const Exception &e) {
            // The user must learn both what is absent and which script creates it, so the message
            // is checked for the script's name and for the Hungarian words.
            QVERIFY2(e.Message().contains(QStringLiteral("journal.sql")), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("nincs napló")), qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), QByteArray("earlier export"));

        CreateJournal(kDb);
        testsupport::AdminExec(kDb, QStringLiteral(
            "ALTER DATABASE kavro_export SET timezone = 'Europe/Budapest';"
            "INSERT INTO partner_kodok_naplo (ido, adatbazis_felhasznalo, gep, felhasznalo, muvelet, partner_kod_3,"
            "  nev_3, partner_kod_4, nev_4, rang, egyezes, csere, foglalo) VALUES "
            "('2026-12-15 13:45:07+00', 'Kavrosoftix_egyesit_User', 'iroda-1', 'kovács.éva', 'parositas',"
            "  1, 'Árvíztűrő Kft.', 10, 'Árvíztűrő; Kft.', NULL, NULL,"
            "  '[{\"partner_kod_3\": 5, \"nev_3\": \"Régi; \\\"név\\\"\", \"partner_kod_4\": 0, \"nev_4\": null}]', NULL),"
            "('2026-07-01 08:00:00+00', 'Kavrosoftix_egyesit_User', '=gép', 'anna', 'javaslat',"
            "  2, 'Béta Bt.', 20, 'Beta Bt.', 1, 0.875, '[]', 'anna@iroda-2, folyamat 4711'),"
            "('2026-07-01 08:00:01+00', 'Kavrosoftix_egyesit_User', NULL, 'anna', 'visszavonas',"
            "  2, 'Béta Bt.', 20, 'Beta Bt.', NULL, NULL, NULL, NULL)"));
        // The session picks up the time zone only when it starts.
        m_connection.Disconnect();
        // The disconnected connection is handed over as it is, and the export opens the new
        // session. The December row has the smallest id and the latest time, so its first place
        // shows that the journal is ordered by id and not by time.
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Journal, path), qint64(3));
        // Budapest is one hour ahead of UTC in December and two in July: 13:45:07 becomes
        // 14:45:07, and 08:00:00 becomes 10:00:00. The similarity 0.875 is written 0,8750. The
        // replaced rows come back in jsonb's own key order, shorter keys first, so nev_3 and nev_4
        // precede the codes. An empty list stays [] while NULL leaves the field empty.
        QCOMPARE(ReadAll(path),
                 kBom +
                     QByteArray("Sorszám;Időpont;Adatbázis-felhasználó;Gép;Felhasználó;Művelet;Számlázó kód;"
                                "Számlázó név;Logisztikai kód;Logisztikai név;Javaslat helyezése;Egyezés;"
                                "Lecserélt vagy visszaállított sorok;Foglaló\r\n") +
                     "1;2026-12-15 14:45:07;Kavrosoftix_egyesit_User;iroda-1;kovács.éva;párosítás;1;Árvíztűrő Kft.;10;\"Árvíztűrő; Kft.\";;;\"[{\"\"nev_3\"\": \"\"Régi; \\\"\"név\\\"\"\"\", \"\"nev_4\"\": null, \"\"partner_kod_3\"\": 5, \"\"partner_kod_4\"\": 0}]\";"
                     "\r\n"
                     "2;2026-07-01 10:00:00;Kavrosoftix_egyesit_User;'=gép;anna;párosítás javaslatból;2;Béta Bt.;20;Beta Bt.;1;0,8750;[];anna@iroda-2, folyamat 4711"
                     "\r\n"
                     "3;2026-07-01 10:00:01;Kavrosoftix_egyesit_User;;anna;visszavonás;2;Béta Bt.;20;Beta Bt.;;;;"
                     "\r\n");
    }

    // The "no counterpart" decisions, with the same rules for names as the pairs
    // (a formula's first character, a character WIN1250 lacks, the separator).
    void decisionsWithAndWithoutTheTable()
    {
        // No other test may write this name, since the folder is shared and the check after the
        // failed export wants the file absent.
        const QString path = m_dir.filePath(QStringLiteral("nincs.csv"));
        try {
            pairing::ExportTable(m_connection, pairing::ExportKind::Decisions, path);
            QFAIL("the export of missing decisions went through");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("decision.sql")), qPrintable(e.Message()));
        }
        // With no earlier file to keep, a failed export must not leave an empty or half-written
        // one behind.
        QVERIFY(!QFileInfo::exists(path));

        for (const char *script : {"suggest.sql", "journal.sql", "decision.sql"})
            testsupport::LoadSetupScript(kDb, QLatin1String(script));
        // The functions record the decisions, and the UPDATE then sets one fixed time, or the
        // expected bytes would change with the clock. Code 12 goes in before 4 and must come out
        // after it, while as text "12" would sort first.
        testsupport::AdminExec(kDb, QStringLiteral(
            "ALTER DATABASE kavro_export SET timezone = 'Europe/Budapest';"
            "INSERT INTO partner_4 VALUES (12, '=Gép; Kft'), (4, 'Жар Kft.');"
            "SELECT kavro_nincs_par(12, 'nincs_par', 'iroda-1', 'kovács.éva'), "
            "       kavro_nincs_par(4, 'biztos_nincs_par', NULL, 'anna');"
            "UPDATE partner_nincs_par SET ido = '2026-12-15 13:45:07+00'"));
        m_connection.Disconnect();
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Decisions, path), qint64(2));
        // The two decisions differ in kind, nincs_par and biztos_nincs_par, but the export has no
        // column for it. The database user is postgres because the administrator's session made
        // them, and the machine given as NULL leaves its field empty.
        QCOMPARE(ReadAll(path), kBom + QByteArray("Logisztikai kód;Logisztikai név;Időpont;Adatbázis-felhasználó;Gép;"
                                                  "Felhasználó\r\n"
                                                  "4;Жар Kft.;2026-12-15 14:45:07;postgres;;anna\r\n"
                                                  "12;\"'=Gép; Kft\";2026-12-15 14:45:07;postgres;iroda-1;kovács.éva\r\n"));
    }

    // The items' pair table and decisions under the pairs' rules for names: a
    // name the WIN1250 session cannot carry comes back exactly, one that a
    // spreadsheet would take for a formula opens as text; in a workbook both
    // are text cells as stored. The tool writes them with --items; without
    // the items' decisions the export names items.sql.
    void itemPairsAndDecisions()
    {
        // Passed as the last argument, this switches an export to the item tables. Calls without
        // it work on the partners' tables.
        const pairing::PairKind &items = pairing::PairKind::Items();
        const QString decisions = m_dir.filePath(QStringLiteral("tetel_nincs.csv"));
        try {
            pairing::ExportTable(m_connection, pairing::ExportKind::Decisions, decisions, items);
            QFAIL("the export of missing item decisions went through");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("items.sql")), qPrintable(e.Message()));
        }
        // Checked before the scripts are loaded, because the same path is written successfully
        // further down.
        QVERIFY(!QFileInfo::exists(decisions));

        for (const char *script : {"journal.sql", "suggest.sql", "decision.sql", "queue.sql", "items.sql"})
            testsupport::LoadSetupScript(kDb, QLatin1String(script));
        // Two names in tetel_4 begin with a formula sign and both get a decision, so the same
        // names are seen in the pairs and in the decisions, in CSV and in the workbook.
        testsupport::AdminExec(kDb, QStringLiteral(
            "ALTER DATABASE kavro_export SET timezone = 'Europe/Budapest';"
            "INSERT INTO tetel_3 VALUES (1, 'Жар csavar M6'), (2, '=A1*2 alátét');"
            "INSERT INTO tetel_4 VALUES (11, 'ЖАР CSAVAR M6'), (12, '+36 alátét; 6 mm'), (13, '@lánc');"
            "INSERT INTO tetel_kodok VALUES (1, 'Жар csavar M6', 11, 'ЖАР CSAVAR M6'), (2, '=A1*2 alátét', NULL, NULL);"
            "SELECT kavro_tetel_nincs_par(12, 'nincs_par', 'iroda-1', 'kovács.éva'), "
            "       kavro_tetel_nincs_par(13, 'biztos_nincs_par', NULL, 'anna');"
            "UPDATE tetel_nincs_par SET ido = '2026-12-15 13:45:07+00'"));
        m_connection.Disconnect();

        const QString pairs = m_dir.filePath(QStringLiteral("tetel_parok.csv"));
        // Only two rows were inserted into tetel_kodok, yet four are expected: the decided items
        // 12 and 13 appear among the pairs too, with code 0 and no name on the other side. They
        // come first because 0 sorts before 1 and 2.
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, pairs, items), qint64(4));
        QCOMPARE(ReadAll(pairs), kBom + kPairHeader +
                                     "0;;12;\"'+36 alátét; 6 mm\"\r\n"
                                     "0;;13;'@lánc\r\n"
                                     "1;Жар csavar M6;11;ЖАР CSAVAR M6\r\n"
                                     "2;'=A1*2 alátét;;\r\n");
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Decisions, decisions, items), qint64(2));
        QCOMPARE(ReadAll(decisions),
                 kBom + QByteArray("Logisztikai kód;Logisztikai név;Időpont;Adatbázis-felhasználó;Gép;Felhasználó\r\n"
                                   "12;\"'+36 alátét; 6 mm\";2026-12-15 14:45:07;postgres;iroda-1;kovács.éva\r\n"
                                   "13;'@lánc;2026-12-15 14:45:07;postgres;;anna\r\n"));

        const QString pairBook = m_dir.filePath(QStringLiteral("tetel_parok.xlsx"));
        // The ending of the path alone selects the workbook; the call and the row count are the
        // same as for the CSV.
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, pairBook, items), qint64(4));
        const QJsonObject book = ReadWorkbook(pairBook);
        // Sheet row 0 is the header, rows 1 and 2 are the decided items, and rows 3 and 4 are the
        // codes 1 and 2. Naming std::tuple once fixes the type for the other entries, with the
        // name as a plain pointer, so texts of different lengths fit.
        for (const auto &[row, column, name] : {std::tuple{3, 1, "Жар csavar M6"}, {3, 3, "ЖАР CSAVAR M6"},
                                                {4, 1, "=A1*2 alátét"}, {1, 3, "+36 alátét; 6 mm"}}) {
            QCOMPARE(Type(book, row, column), QStringLiteral("s"));
            QCOMPARE(Value(book, row, column).toString(), QString::fromUtf8(name));
        }
        const QString decisionBook = m_dir.filePath(QStringLiteral("tetel_nincs.xlsx"));
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Decisions, decisionBook, items), qint64(2));
        const QJsonObject decided = ReadWorkbook(decisionBook);
        QCOMPARE(decided[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Nincs párja")});
        // Row 2 is item 13, after the header and item 12. The name has no apostrophe here, since a
        // text cell is not taken for a formula.
        QCOMPARE(Value(decided, 2, 1).toString(), QStringLiteral("@lánc"));
        QCOMPARE(Type(decided, 2, 1), QStringLiteral("s"));

        // The tool, on the program's database (no decisions set up there).
        testsupport::AdminExec(kAppDb, QStringLiteral("INSERT INTO tetel_kodok VALUES (5, 'Жар', 50, '=x')"));
        // The destructor runs even when a check below returns early. It empties the whole table,
        // and the comparison expects the inserted row alone, so nothing else may keep rows there.
        struct Cleanup {
            ~Cleanup() { testsupport::AdminExec(kAppDb, QStringLiteral("DELETE FROM tetel_kodok")); }
        } cleanup;
        // Writes over the CSV exported from kDb above. Its four rows must give way to the single
        // one of kAppDb, which shows both the replacement and the database the tool reads.
        ToolRun run = RunTool({QStringLiteral("--localhost"), QStringLiteral("--items"), QStringLiteral("pairs"), pairs});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(ReadAll(pairs), kBom + kPairHeader + "5;Жар;50;'=x\r\n");
        // The decisions file still holds the earlier export, so only the exit code and the message
        // are checked here, not whether a file exists.
        run = RunTool({QStringLiteral("--localhost"), QStringLiteral("--items"), QStringLiteral("decisions"), decisions});
        QVERIFY2(run.exitCode == 1 && run.err.contains(QStringLiteral("items.sql")), qPrintable(run.err));
    }

    // Codes and the journal's ids sort as numbers: 1, 2, 10, not 1, 10, 2.
    void numbersSortAsNumbers()
    {
        // Two rows share the code 2, with 100 inserted before 9, so the second code has to decide
        // their order. As text "100" would come before "9".
        testsupport::AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (10, 'a', 1, 'x'), (2, 'b', 100, 'y'),"
                                                   "(2, 'b', 9, 'z'), (1, 'c', 5, 'w'), (-3, 'd', 3, 'v'), (19, 'e', 0, 'u')"));
        const QString pairs = m_dir.filePath(QStringLiteral("parok.csv"));
        pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, pairs);
        // Sorted as text the list would read -3, 1, 10, 19, 2, 2.
        QCOMPARE(FirstFields(ReadAll(pairs)), (QStringList{"-3", "1", "2", "2", "10", "19"}));
        QVERIFY2(ReadAll(pairs).contains("2;b;9;z\r\n2;b;100;y\r\n"), ReadAll(pairs).constData());

        CreateJournal(kDb);
        // Twelve rows are enough to reach ids of two digits. The table is new, so the ids run from
        // 1, and as text 10, 11 and 12 would come before 2.
        testsupport::AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet) "
                                                   "SELECT 'parositas' FROM generate_series(1, 12)"));
        const QString journal = m_dir.filePath(QStringLiteral("naplo.csv"));
        pairing::ExportTable(m_connection, pairing::ExportKind::Journal, journal);
        QStringList ids;
        for (int id = 1; id <= 12; ++id)
            ids << QString::number(id);
        QCOMPARE(FirstFields(ReadAll(journal)), ids);
    }

    // Every action the journal allows is written in words, none as its code.
    void everyActionInWords()
    {
        CreateJournal(kDb);
        // Takes the allowed codes from the table's own check constraint: each quoted word of
        // lower-case letters and underscores becomes one row. An action added to journal.sql is
        // thus tested without a change here.
        const QStringList codes = testsupport::AdminRows(
            kDb, QStringLiteral("SELECT (regexp_matches(pg_get_constraintdef(oid), '''([a-z_]+)''', 'g'))[1] "
                                "FROM pg_constraint WHERE conrelid = 'partner_kodok_naplo'::regclass "
                                "AND contype = 'c' AND pg_get_constraintdef(oid) LIKE '%muvelet%'"));
        // Guards the query itself. If the pattern stopped matching, an empty list would make the
        // rest pass without testing anything.
        QVERIFY(codes.contains(QStringLiteral("parositas")) && codes.contains(QStringLiteral("elutasitas_vissza")));
        testsupport::AdminExec(
            kDb, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet) SELECT unnest('{%1}'::text[])")
                     .arg(codes.join(QLatin1Char(','))));
        const QString path = m_dir.filePath(QStringLiteral("naplo.csv"));
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Journal, path), qint64(codes.size()));
        // Field 5 is the action, counted from 0. The plain split is enough because the rows were
        // inserted with an action only, so no field before it holds a semicolon. Codes still found
        // in that column are collected, and the comparison names them when it fails.
        QStringList asCodes;
        for (const QByteArray &line : ReadAll(path).split('\n').mid(1))
            if (!line.isEmpty() && codes.contains(QString::fromUtf8(line.split(';').value(5))))
                asCodes << QString::fromUtf8(line.split(';').value(5));
        QCOMPARE(asCodes, QStringList());
    }

    // Every name comes back from the workbook byte for byte, typed as text,
    // whatever a spreadsheet would make of it in a CSV; codes are numbers.
    void workbookKeepsEveryName()
    {
        // Besides formula signs, the list has texts that look like numbers, spaces at both ends
        // that XML readers may drop, markup characters, and a control character that XML 1.0
        // cannot hold. _x0041_ has the form of the workbook format's own escape, which would be
        // read back as A if written unescaped. The last name, 494 characters long, is for the
        // column width.
        const QList<QByteArray> names = {
            "Árvíztűrő Tükörfúrógép Kft.", "=HYPERLINK(\"http://x.hu\";\"Kft\")", "+36 1 234 5678 Kft.",
            "- nincs partner -", "@SUM(A1)", "-5 Bt", "Жар Kft. – Ősi Őrség õ", "első\nmásodik", "\tTab Kft",
            "\rCR Kft", "_x0041_ és _x005F_ Kft", "\x01vezérlő", "  szóköz előtte és utána  ", "0123", "1e5", "'aposztróffal", "A \"Best\" Kft.", "<b>&amp;</b>",
            QByteArray("Hosszú ").repeated(70) + "vége",
        };
        QStringList values;
        // The second name is the next one in the list, and the last row wraps round to the first,
        // so each name passes through both name columns. Dollar quoting spares escaping quotes and
        // backslashes. A name added to the list must not contain $q$, nor a percent sign with a
        // digit, which a later arg() would replace.
        for (int i = 0; i < names.size(); ++i)
            values << QStringLiteral("(%1, $q$%2$q$, %3, $q$%4$q$)")
                          .arg(i + 1)
                          .arg(QString::fromUtf8(names[i]))
                          .arg(-100 - i)
                          .arg(QString::fromUtf8(names[(i + 1) % names.size()]));
        // The largest 32-bit integer, to show that a code is not shortened or rounded, in a row
        // whose other three cells are empty.
        values << QStringLiteral("(NULL, NULL, 2147483647, NULL)");
        testsupport::AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES ") + values.join(QLatin1Char(',')));

        // The ending in capitals must select the workbook as well. The file written beforehand is
        // not a workbook, so reading the result also proves that it was replaced.
        const QString path = m_dir.filePath(QStringLiteral("parok.XLSX"));
        WriteFile(path, "earlier export");
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, path), qint64(names.size() + 1));
        const QJsonObject book = ReadWorkbook(path);
        QCOMPARE(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Párosítások")});
        const QStringList header{"Számlázó kód", "Számlázó név", "Logisztikai kód", "Logisztikai név"};
        for (int c = 0; c < header.size(); ++c)
            QCOMPARE(Value(book, 0, c).toString(), header[c]);
        // The row with NULLs comes first and keeps its cells empty.
        QVERIFY(Cell(book, 1, 0).isNull() && Cell(book, 1, 1).isNull() && Cell(book, 1, 3).isNull());
        QCOMPARE(Value(book, 1, 2).toDouble(), 2147483647.0);
        for (int i = 0; i < names.size(); ++i) {
            // Two rows come before the names: the header as row 0 and the row with NULLs as row 1.
            // The name with index 0 is therefore in row 2.
            const int row = i + 2;
            QCOMPARE(Type(book, row, 0), QStringLiteral("n"));
            QCOMPARE(Value(book, row, 0).toDouble(), double(i + 1));
            QCOMPARE(Type(book, row, 2), QStringLiteral("n"));
            QCOMPARE(Value(book, row, 2).toDouble(), double(-100 - i));
            // Compared as UTF-8 bytes, so a lost carriage return, a trimmed space or an added
            // apostrophe counts as a difference.
            for (const auto &[column, name] : {std::pair{1, names[i]}, std::pair{3, names[(i + 1) % names.size()]}}) {
                QCOMPARE(Type(book, row, column), QStringLiteral("s"));
                QCOMPARE(Value(book, row, column).toString().toUtf8(), name);
            }
        }
        // The 19 names with the header and the NULL row make 21 rows, so the filter must span
        // A1:D21. Freezing at A2 keeps the header in view.
        QCOMPARE(book[QStringLiteral("rows")].toArray().size(), names.size() + 2);
        QCOMPARE(book[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        QCOMPARE(book[QStringLiteral("filter")].toString(), QStringLiteral("A1:D%1").arg(names.size() + 2));
        // Names get room, up to a bound; codes a little.
        const QJsonArray widths = book[QStringLiteral("widths")].toArray();
        // The long name would need far more than 60, so both name columns reach the bound. Only
        // the whole part is compared, as the stored width may carry a fraction.
        QVERIFY2(qFloor(widths[1].toDouble()) == 60 && qFloor(widths[3].toDouble()) == 60,
                 qPrintable(QJsonDocument(widths).toJson()));
        // The codes themselves are short; the lower bound of 12 is the length of the header
        // Számlázó kód, which has to fit.
        QVERIFY2(widths[0].toDouble() >= 12 && widths[0].toDouble() < 20, qPrintable(QJsonDocument(widths).toJson()));
    }

    // Times are date-times, similarities numbers, actions words; the holder
    // of the work queue's lease is there. A text no cell can hold fails the
    // export with a Hungarian message and leaves the earlier file.
    void journalWorkbook()
    {
        CreateJournal(kDb);
        testsupport::AdminExec(kDb, QStringLiteral(
            "ALTER DATABASE kavro_export SET timezone = 'Europe/Budapest';"
            "INSERT INTO partner_kodok_naplo (ido, gep, felhasznalo, muvelet, partner_kod_3, nev_3, partner_kod_4,"
            "  nev_4, rang, egyezes, csere, foglalo) VALUES "
            "('2026-12-15 13:45:07+00', '=gép', 'anna', 'javaslat', 2, 'Béta Bt.', 20, '+36 Béta', 1, 0.875, '[]',"
            "  'anna@iroda-2, folyamat 4711')"));
        m_connection.Disconnect();
        const QString path = m_dir.filePath(QStringLiteral("naplo.xlsx"));
        QCOMPARE(pairing::ExportTable(m_connection, pairing::ExportKind::Journal, path), qint64(1));
        const QJsonObject book = ReadWorkbook(path);
        QCOMPARE(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("Napló")});
        // Column 13 is the last of the journal's 14 columns, counted from 0 as in the CSV header.
        QCOMPARE(Value(book, 0, 13).toString(), QStringLiteral("Foglaló"));
        QCOMPARE(Type(book, 1, 0), QStringLiteral("n"));
        QCOMPARE(Type(book, 1, 1), QStringLiteral("d"));
        // The cell holds Budapest time, one hour ahead of the inserted UTC value, so the workbook
        // and the CSV show the same hour.
        QCOMPARE(Value(book, 1, 1).toString(), QStringLiteral("2026-12-15 14:45:07"));
        QCOMPARE(Cell(book, 1, 1)[QStringLiteral("format")].toString(), QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        QCOMPARE(Value(book, 1, 3).toString(), QStringLiteral("=gép"));
        QCOMPARE(Value(book, 1, 5).toString(), QStringLiteral("párosítás javaslatból"));
        QCOMPARE(Value(book, 1, 9).toString(), QStringLiteral("+36 Béta"));
        QCOMPARE(Type(book, 1, 10), QStringLiteral("n"));
        QCOMPARE(Type(book, 1, 11), QStringLiteral("n"));
        // The cell keeps the number itself and leaves the four decimals to its format, whereas the
        // CSV has the finished text 0,8750.
        QCOMPARE(Value(book, 1, 11).toDouble(), 0.875);
        QCOMPARE(Cell(book, 1, 11)[QStringLiteral("format")].toString(), QStringLiteral("0.0000"));
        QCOMPARE(Value(book, 1, 12).toString(), QStringLiteral("[]"));
        QCOMPARE(Value(book, 1, 13).toString(), QStringLiteral("anna@iroda-2, folyamat 4711"));

        // An Excel cell holds at most 32,767 characters, and this list exceeds that with its one
        // string of 40,000.
        testsupport::AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet, csere) "
                                                   "VALUES ('parositas', jsonb_build_array(repeat('x', 40000)))"));
        // Kept as bytes, so the check at the end shows that the valid workbook from the first
        // export is untouched and not merely still there.
        const QByteArray before = ReadAll(path);
        try {
            pairing::ExportTable(m_connection, pairing::ExportKind::Journal, path);
            QFAIL("a text longer than a cell holds went into the workbook");
        } catch (const Exception &e) {
            // The long text is in the second data row, and the header is not counted. The message
            // has to name the row and the column, and point to CSV as the form that can take the
            // text.
            QVERIFY2(e.Message().contains(QStringLiteral("2. sor „Lecserélt vagy visszaállított sorok”")) &&
                         e.Message().contains(QStringLiteral("CSV")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), before);
    }

    void fileThatCannotBeWritten()
    {
        // Relies on the shared folder having no subfolder of this name, as toolExitCodes() does
        // too; no test may create it.
        const QString path = m_dir.filePath(QStringLiteral("nincs/parok.csv"));
        try {
            pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, path);
            QFAIL("an export into a missing folder went through");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("mappa nem létezik")), qPrintable(e.Message()));
        }
    }

    // A symbolic link at the target is neither written through nor replaced,
    // and no half-written file is left beside it.
    void symbolicLinkRefused()
    {
        // A folder of its own instead of m_dir, because the listing at the end must consist of
        // exactly the two files made here.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("valodi.txt"));
        const QString link = dir.filePath(QStringLiteral("parok.csv"));
        WriteFile(target, "someone else's file");
        QVERIFY(QFile::link(target, link));
        try {
            pairing::ExportTable(m_connection, pairing::ExportKind::Pairs, link);
            QFAIL("the export wrote through a symbolic link");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("szimbolikus hivatkozás")), qPrintable(e.Message()));
        }
        // Three things are checked: the file behind the link keeps its content, the link is still
        // a link, and nothing else lies in the folder. Hidden entries are listed as well, so a
        // temporary file starting with a dot would be seen.
        QCOMPARE(ReadAll(target), QByteArray("someone else's file"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 (QStringList{QStringLiteral("parok.csv"), QStringLiteral("valodi.txt")}));
    }

    // The rows fix the tool's exit codes: 0 for a written file, 1 for an export that failed, 2 for
    // wrong arguments, 3 when the database cannot be reached. The output path is not part of args;
    // toolExitCodes() appends it.
    void toolExitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("remoteHost"); // settings file; empty: none
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // on stderr
        QTest::addColumn<QByteArray>("file");  // afterwards; empty: not written
        QTest::addColumn<QString>("name");     // of the file, under the test's folder

        const QByteArray pairs = kBom + kPairHeader + "7;Ügyes Kft.;70;\"Ügyes; Kft.\"\r\n";
        const QString csv = QStringLiteral("ki.csv");
        QTest::newRow("pairs, localhost") << QStringList{"--localhost", "pairs"} << "" << false << 0 << "" << pairs
                                          << csv;
        // Without --localhost the host comes from the settings file, and the result has to be the
        // same file.
        QTest::newRow("pairs, settings file's host")
            << QStringList{"pairs"} << "localhost" << false << 0 << "" << pairs << csv;
        QTest::newRow("journal missing") << QStringList{"--localhost", "journal"} << "" << false << 1
                                         << "journal.sql" << QByteArray() << csv;
        QTest::newRow("decisions missing") << QStringList{"--localhost", "decisions"} << "" << false << 1
                                           << "decision.sql" << QByteArray() << csv;
        QTest::newRow("missing folder") << QStringList{"--localhost", "pairs"} << "" << false << 1
                                        << "mappa nem létezik" << QByteArray() << "nincs/ki.csv";
        QTest::newRow("no server") << QStringList{"--localhost", "pairs"} << "" << true << 3
                                   << "Nem sikerült kapcsolódni az adatbázishoz (localhost): a(z) „localhost” gépen "
                                      "nem fogad kapcsolatot adatbázis-kiszolgáló (port: 1)."
                                   << QByteArray() << csv;
        // The settings file's host: the message says where it is set.
        QTest::newRow("no server, settings file's host")
            << QStringList{"pairs"} << "localhost" << true << 3 << "[database] szakaszában a remote_host= kulcs"
            << QByteArray() << csv;
        // The only row with no arguments, so no path is appended and the tool sees an empty
        // command line.
        QTest::newRow("no arguments") << QStringList{} << "" << false << 2 << "Használat" << QByteArray() << csv;
        QTest::newRow("unknown table") << QStringList{"--localhost", "partners"} << "" << false << 2
                                       << "ismeretlen tábla" << QByteArray() << csv;
        QTest::newRow("unknown option") << QStringList{"--remote", "pairs"} << "" << false << 2
                                        << "ismeretlen kapcsoló" << QByteArray() << csv;
    }

    void toolExitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, remoteHost);
        QFETCH(bool, closedPort);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);
        QFETCH(QString, name);

        // The tool's database is the program's; the row goes again afterwards.
        testsupport::AdminExec(kAppDb, QStringLiteral("DELETE FROM partner_kodok;"
                                                      "INSERT INTO partner_kodok VALUES (7, 'Ügyes Kft.', 70, 'Ügyes; Kft.')"));
        // Also runs when a check returns early, so the row does not stay behind in the program's
        // database.
        struct Cleanup {
            ~Cleanup() { testsupport::AdminExec(kAppDb, QStringLiteral("DELETE FROM partner_kodok")); }
        } cleanup;

        // The settings folder is moved under the test's own, so that settings of whoever runs the
        // tests have no effect on the result.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString config = m_dir.filePath(QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // The file stays in the shared folder for the rows after it. That does no harm, because
        // the rows without a remote host either pass --localhost or have arguments the tool
        // rejects.
        if (!remoteHost.isEmpty()) {
            QVERIFY(QDir().mkpath(config + QStringLiteral("/Kavrosoftix")));
            WriteFile(config + QStringLiteral("/Kavrosoftix/egyesit.ini"),
                      "[database]\nremote_host=" + remoteHost.toUtf8() + "\n");
        }
        // PGPORT is libpq's default port, so it takes effect without any option of the tool.
        if (closedPort)
            env.insert(QStringLiteral("PGPORT"), QStringLiteral("1")); // nothing listens there

        const QString path = m_dir.filePath(name);
        // Several rows use the same name, and a file from an earlier row would otherwise pass for
        // one written by a run that failed.
        QFile::remove(path);
        // The path follows the table name. With an empty list, or an option in the last place,
        // there is no table for it to belong to.
        if (!args.isEmpty() && !args.last().startsWith(QLatin1Char('-')))
            args << path;
        const ToolRun run = RunTool(args, env);
        // Checked before the message and the file, with the tool's stderr in the failure text,
        // since that tells more than two differing numbers.
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1, stderr: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The system's English comes, if at all, only after the Hungarian.
        QVERIFY2(!run.err.contains(QStringLiteral("No such file")), qPrintable(run.err));
        // When the marker is absent, indexOf() gives -1 and left(-1) returns the whole text, so
        // the English word is then allowed nowhere. With the marker, only the part before it is
        // searched.
        const qsizetype detail = run.err.indexOf(QStringLiteral("Részletek: "));
        QVERIFY2(!run.err.left(detail).contains(QStringLiteral("refused")), qPrintable(run.err));
        QCOMPARE(ReadAll(path), file.isEmpty() ? QByteArrayLiteral("<missing>") : file);
    }

    // A name ending in .xlsx gets a workbook; the journal has the holder
    // column in both forms.
    void toolWritesWorkbookByName()
    {
        // The journal must be dropped again, because the "journal missing" row of toolExitCodes()
        // counts on kAppDb having none.
        CreateJournal(kAppDb);
        struct Cleanup {
            ~Cleanup() { testsupport::AdminExec(kAppDb, QStringLiteral("DROP TABLE partner_kodok_naplo")); }
        } cleanup;
        testsupport::AdminExec(kAppDb, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet, nev_4, foglalo) "
                                                      "VALUES ('biztos', '- nincs partner -', 'éva@iroda-1, folyamat 12')"));
        const QString book = m_dir.filePath(QStringLiteral("naplo.xlsx"));
        ToolRun run = RunTool({QStringLiteral("--localhost"), QStringLiteral("journal"), book});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QJsonObject read = ReadWorkbook(book);
        QCOMPARE(Value(read, 0, 13).toString(), QStringLiteral("Foglaló"));
        // The same name is read twice: as stored from the text cell here, and with a leading
        // apostrophe from the CSV below.
        QCOMPARE(Value(read, 1, 9).toString(), QStringLiteral("- nincs partner -"));
        QCOMPARE(Value(read, 1, 13).toString(), QStringLiteral("éva@iroda-1, folyamat 12"));

        const QString csv = m_dir.filePath(QStringLiteral("naplo.csv"));
        run = RunTool({QStringLiteral("--localhost"), QStringLiteral("journal"), csv});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QByteArray text = ReadAll(csv);
        // The single row is the last line, so its holder must be followed by the line end and
        // nothing more. The holder stands unquoted, since a comma is not the separator.
        QVERIFY2(text.contains(";Foglaló\r\n") && text.contains(";'- nincs partner -;") &&
                     text.endsWith(";éva@iroda-1, folyamat 12\r\n"),
                 text.constData());
    }

private:
    // Pointed at kDb by init(). A test that has changed a database setting disconnects it, and the
    // next export starts a new session on it.
    TZConnection m_connection;
    // One folder for all the tests, deleted with its files when the object goes. A test that needs
    // a file absent has to use a name of its own or remove the file first.
    QTemporaryDir m_dir;
};

KAVRO_TEST_MAIN(TestExport)
#include "test_export.moc"
