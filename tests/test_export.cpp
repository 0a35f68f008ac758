// CSV export of the pair table and the journal, and the kavro-export tool,
// against the real server.

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kDb = QStringLiteral("kavro_export");
const QString kAppDb = QStringLiteral("Kavrosoftix_egyesit_Data");
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kPairHeader = "Számlázó kód;Számlázó név;Logisztikai kód;Logisztikai név\r\n";

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<missing>");
    return file.readAll();
}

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

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun RunTool(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KAVRO_EXPORT_TOOL), args);
    ToolRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        testsupport::FreshDatabase(kDb);
        testsupport::UseTestServer(m_connection, kDb);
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
        const QString path = m_dir.filePath(QStringLiteral("parok.csv"));
        QCOMPARE(pairing::ExportCsv(m_connection, pairing::ExportKind::Pairs, path), qint64(8));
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
        QCOMPARE(pairing::ExportCsv(m_connection, pairing::ExportKind::Pairs, path), qint64(0));
        QCOMPARE(ReadAll(path), kBom + kPairHeader);
    }

    void journalWithAndWithoutTheTable()
    {
        const QString path = m_dir.filePath(QStringLiteral("naplo.csv"));
        WriteFile(path, "earlier export");
        try {
            pairing::ExportCsv(m_connection, pairing::ExportKind::Journal, path);
            QFAIL("the export of a missing journal went through");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("journal.sql")), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("nincs napló")), qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(path), QByteArray("earlier export"));

        CreateJournal(kDb);
        testsupport::AdminExec(kDb, QStringLiteral(
            "ALTER DATABASE kavro_export SET timezone = 'Europe/Budapest';"
            "INSERT INTO partner_kodok_naplo (ido, adatbazis_felhasznalo, gep, felhasznalo, muvelet, partner_kod_3,"
            "  nev_3, partner_kod_4, nev_4, rang, egyezes, csere) VALUES "
            "('2026-12-15 13:45:07+00', 'Kavrosoftix_egyesit_User', 'iroda-1', 'kovács.éva', 'parositas',"
            "  1, 'Árvíztűrő Kft.', 10, 'Árvíztűrő; Kft.', NULL, NULL,"
            "  '[{\"partner_kod_3\": 5, \"nev_3\": \"Régi; \\\"név\\\"\", \"partner_kod_4\": 0, \"nev_4\": null}]'),"
            "('2026-07-01 08:00:00+00', 'Kavrosoftix_egyesit_User', '=gép', 'anna', 'javaslat',"
            "  2, 'Béta Bt.', 20, 'Beta Bt.', 1, 0.875, '[]'),"
            "('2026-07-01 08:00:01+00', 'Kavrosoftix_egyesit_User', NULL, 'anna', 'visszavonas',"
            "  2, 'Béta Bt.', 20, 'Beta Bt.', NULL, NULL, NULL)"));
        // The session picks up the time zone only when it starts.
        m_connection.Disconnect();
        QCOMPARE(pairing::ExportCsv(m_connection, pairing::ExportKind::Journal, path), qint64(3));
        QCOMPARE(ReadAll(path),
                 kBom +
                     QByteArray("Sorszám;Időpont;Adatbázis-felhasználó;Gép;Felhasználó;Művelet;Számlázó kód;"
                                "Számlázó név;Logisztikai kód;Logisztikai név;Javaslat helyezése;Egyezés;"
                                "Lecserélt vagy visszaállított sorok\r\n") +
                     "1;2026-12-15 14:45:07;Kavrosoftix_egyesit_User;iroda-1;kovács.éva;párosítás;1;Árvíztűrő Kft.;10;\"Árvíztűrő; Kft.\";;;\"[{\"\"nev_3\"\": \"\"Régi; \\\"\"név\\\"\"\"\", \"\"nev_4\"\": null, \"\"partner_kod_3\"\": 5, \"\"partner_kod_4\"\": 0}]\""
                     "\r\n"
                     "2;2026-07-01 10:00:00;Kavrosoftix_egyesit_User;'=gép;anna;párosítás javaslatból;2;Béta Bt.;20;Beta Bt.;1;0,8750;[]"
                     "\r\n"
                     "3;2026-07-01 10:00:01;Kavrosoftix_egyesit_User;;anna;visszavonás;2;Béta Bt.;20;Beta Bt.;;;"
                     "\r\n");
    }

    void fileThatCannotBeWritten()
    {
        const QString path = m_dir.filePath(QStringLiteral("nincs/parok.csv"));
        try {
            pairing::ExportCsv(m_connection, pairing::ExportKind::Pairs, path);
            QFAIL("an export into a missing folder went through");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(path), qPrintable(e.Message()));
        }
    }

    // A symbolic link at the target is neither written through nor replaced,
    // and no half-written file is left beside it.
    void symbolicLinkRefused()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("valodi.txt"));
        const QString link = dir.filePath(QStringLiteral("parok.csv"));
        WriteFile(target, "someone else's file");
        QVERIFY(QFile::link(target, link));
        try {
            pairing::ExportCsv(m_connection, pairing::ExportKind::Pairs, link);
            QFAIL("the export wrote through a symbolic link");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("szimbolikus hivatkozás")), qPrintable(e.Message()));
        }
        QCOMPARE(ReadAll(target), QByteArray("someone else's file"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 (QStringList{QStringLiteral("parok.csv"), QStringLiteral("valodi.txt")}));
    }

    void toolExitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("remoteHost"); // settings file; empty: none
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // on stderr
        QTest::addColumn<QByteArray>("file");  // afterwards; empty: not written

        const QByteArray pairs = kBom + kPairHeader + "7;Ügyes Kft.;70;\"Ügyes; Kft.\"\r\n";
        QTest::newRow("pairs, localhost") << QStringList{"--localhost", "pairs"} << "" << false << 0 << "" << pairs;
        QTest::newRow("pairs, settings file's host")
            << QStringList{"pairs"} << "localhost" << false << 0 << "" << pairs;
        QTest::newRow("journal missing") << QStringList{"--localhost", "journal"} << "" << false << 1
                                         << "journal.sql" << QByteArray();
        QTest::newRow("no server") << QStringList{"--localhost", "pairs"} << "" << true << 3
                                   << "Nem sikerült kapcsolódni" << QByteArray();
        QTest::newRow("no arguments") << QStringList{} << "" << false << 2 << "Használat" << QByteArray();
        QTest::newRow("unknown table") << QStringList{"--localhost", "partners"} << "" << false << 2
                                       << "ismeretlen tábla" << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--remote", "pairs"} << "" << false << 2
                                        << "ismeretlen kapcsoló" << QByteArray();
    }

    void toolExitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, remoteHost);
        QFETCH(bool, closedPort);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);

        // The tool's database is the program's; the row goes again afterwards.
        testsupport::AdminExec(kAppDb, QStringLiteral("DELETE FROM partner_kodok;"
                                                      "INSERT INTO partner_kodok VALUES (7, 'Ügyes Kft.', 70, 'Ügyes; Kft.')"));
        struct Cleanup {
            ~Cleanup() { testsupport::AdminExec(kAppDb, QStringLiteral("DELETE FROM partner_kodok")); }
        } cleanup;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString config = m_dir.filePath(QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        if (!remoteHost.isEmpty()) {
            QVERIFY(QDir().mkpath(config + QStringLiteral("/Kavrosoftix")));
            WriteFile(config + QStringLiteral("/Kavrosoftix/egyesit.ini"),
                      "[database]\nremote_host=" + remoteHost.toUtf8() + "\n");
        }
        if (closedPort)
            env.insert(QStringLiteral("PGPORT"), QStringLiteral("1")); // nothing listens there

        const QString path = m_dir.filePath(QStringLiteral("ki.csv"));
        QFile::remove(path);
        if (!args.isEmpty() && !args.last().startsWith(QLatin1Char('-')))
            args << path;
        const ToolRun run = RunTool(args, env);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit %1, stderr: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(ReadAll(path), file.isEmpty() ? QByteArrayLiteral("<missing>") : file);
    }

private:
    TZConnection m_connection;
    QTemporaryDir m_dir;
};

KAVRO_TEST_MAIN(TestExport)
#include "test_export.moc"
