// The window through server faults: a server that stops and comes back, one
// that stays away, one whose processes stall, sessions ended by an
// administrator, a diagnostic log that cannot be written and a connection that
// cannot be made. Each time the window answers within its bounds, shows what
// went wrong in the error box, keeps running, and the pair table is exactly as
// it was or exactly as the operator asked for.

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/DebugLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_faults");
const QString kConnectFailed = QStringLiteral("Nem sikerült kapcsolódni az adatbázishoz");

// Billing list: Béta Bt (2, half row), Delta Kft (4), Epszilon (5); 1 and 3 are
// paired. Logistics list: Béta Bt. (12, half row), Gamma (13), Éta (15).
const char *const kPartners = R"SQL(
TRUNCATE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;
INSERT INTO partner_3 (kod, nev) VALUES (1, 'Alfa Kft'), (2, 'Béta Bt'), (3, 'Gamma Zrt'), (4, 'Delta Kft'), (5, 'Epszilon');
INSERT INTO partner_4 (kod, nev) VALUES (11, 'Alfa Kft.'), (12, 'Béta Bt.'), (13, 'Gamma'), (14, 'Delta'), (15, 'Éta');
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (1, 'Alma'), (2, 'Körte');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (61, 'Szilva');
)SQL";
const char *const kPairs = R"SQL(
SET session_replication_role = replica; -- the fault triggers stay quiet
DELETE FROM partner_kodok;
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (1, 'Alfa Kft', 11, 'Alfa Kft.'), (2, 'Béta Bt', NULL, NULL), (NULL, NULL, 12, 'Béta Bt.'),
    (3, 'Gamma Zrt', 14, 'Delta');
)SQL";

const QList<int> kBilling{2, 4, 5};
const QList<int> kLogistics{12, 13, 15};

// What pairing 2 (Béta Bt) with 12 (Béta Bt.) makes of the fixture's table.
QStringList PairedTable(QStringList before)
{
    before.removeAll(QStringLiteral("2|Béta Bt|<null>|<null>"));
    before.removeAll(QStringLiteral("<null>|<null>|12|Béta Bt."));
    before << QStringLiteral("2|Béta Bt|12|Béta Bt.");
    before.sort();
    return before;
}

// Rows of `before` the command had no business removing that are gone.
int RowsLost(const QStringList &before, const QStringList &after, const QStringList &actual)
{
    if (actual == before || actual == after)
        return 0;
    QStringList missing = before;
    for (const QString &row : actual)
        missing.removeOne(row);
    return int(missing.size());
}

// Every table but the pair table, as one checksum.
QString OtherTables()
{
    return TablesChecksum(kDb, {QStringLiteral("partner_3"), QStringLiteral("partner_4"), QStringLiteral("tetel_3"),
                                QStringLiteral("tetel_4"), QStringLiteral("tetel_kodok")});
}

// Waits until no session of the program is left on the server (a session the
// window gave up on ends once its backend runs again and sees it is gone).
bool WaitForNoSessions()
{
    for (int i = 0; i < 300; ++i) {
        if (AdminValue(QStringLiteral("postgres"),
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' "
                                      "AND usename = 'Kavrosoftix_egyesit_User'")
                           .arg(kDb)) == QLatin1String("0"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The log of one server check: its start, failed attempts, and how it ended.
void VerifyCycle(const QStringList &log, const QString &query, const QString &end)
{
    QVERIFY2(log.size() >= 2, qPrintable(log.join(QLatin1Char('\n'))));
    const QString prefix = query + QStringLiteral(": ");
    QCOMPARE(log.first(), prefix + kStart);
    QCOMPARE(log.last(), prefix + end);
    for (const QString &entry : log.mid(1, log.size() - 2))
        QCOMPARE(entry, prefix + kUnsuccessful);
    if (end == kGaveUp)
        QVERIFY(log.size() >= 3);
}

void ClearLog() { QFile::remove(DebugLogDirectory() + QStringLiteral("ZConnection1_debug.txt")); }

// A session that the trigger sleeps in is easy to catch at a chosen step.
const char *const kSlowFunction = R"SQL(
CREATE OR REPLACE FUNCTION r_slow() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(TG_ARGV[0]::float8);
    RETURN NULL;
END $$;
)SQL";

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedTempDir> tmp;
    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;

    QList<TZQuery *> Queries() const
    {
        return {form->ZQuery_tetel_3, form->ZQuery_tetel_4, form->ZQuery_tetel_kodok,
                form->ZQuery_partner,  form->ZQuery_partner_3, form->ZQuery_partner_4};
    }
    void SetPingServerTimeout(int seconds)
    {
        for (TZQuery *query : Queries())
            query->SetPingServerTimeout(seconds);
    }
    QString Errors() const { return boxes->errors.join(QStringLiteral(" / ")); }

    void Reload()
    {
        Dispatch([this] { form->Timer1Timer(); });
    }

    // Chooses Béta Bt (2) and Béta Bt. (12) in the two side lists.
    bool SelectPair()
    {
        const int row3 = RowOf(form->ZQuery_partner_3, 2);
        const int row4 = RowOf(form->ZQuery_partner_4, 12);
        if (row3 < 0 || row4 < 0)
            return false;
        form->DBGrid2->setCurrentIndex(form->DBGrid2->model()->index(row3, 0));
        form->DBGrid3->setCurrentIndex(form->DBGrid3->model()->index(row4, 0));
        return form->ZQuery_partner_3->RecNo() == row3 && form->ZQuery_partner_4->RecNo() == row4;
    }

    void Filter(QLineEdit *edit, const QString &text)
    {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        EnsureServerRuns();
        FreshDatabase(kDb);
        AdminExec(kDb, QString::fromUtf8(kSlowFunction));
    }

    void init()
    {
        EnsureServerRuns();
        AdminExec(kDb, QString::fromUtf8(kPartners));
        AdminExec(kDb, QString::fromUtf8(kPairs));
        tmp = std::make_unique<ScopedTempDir>();
        boxes = std::make_unique<Boxes>();
        form = std::make_unique<TForm1>();
        form->RemoteHostName = QStringLiteral("localhost");
        UseTestServer(*form->ZConnection1, kDb);
        form->Timer1->stop();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Reload();
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), kBilling);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), kLogistics);
    }

    void cleanup()
    {
        form.reset();
        boxes.reset();
        tmp.reset();
        EnsureServerRuns();
        for (const char *trigger : {"r_fault_delete", "r_fault_insert", "r_fault_commit"})
            AdminExec(kDb, QStringLiteral("SET client_min_messages = warning; DROP TRIGGER IF EXISTS %1 ON partner_kodok")
                               .arg(QLatin1String(trigger)));
    }

    // ---- The server stops and comes back -----------------------------------

    void serverBackWithinBound_data()
    {
        QTest::addColumn<bool>("pairing");
        QTest::addColumn<bool>("backBeforeAction");
        QTest::newRow("filter while the server is down") << false << false;
        QTest::newRow("pairing while the server is down") << true << false;
        QTest::newRow("filter after a restart") << false << true;
        QTest::newRow("pairing after a restart") << true << true;
    }
    void serverBackWithinBound()
    {
        QFETCH(bool, pairing);
        QFETCH(bool, backBeforeAction);
        const QStringList before = PairTable(kDb);
        const QStringList after = pairing ? PairedTable(before) : before;
        const QString others = OtherTables();
        QVERIFY(SelectPair());
        ClearLog();

        RecordFigure("fault_injected");
        {
            ServerStopped stopped;
            if (backBeforeAction)
                StartServer();
            // Otherwise the server comes back while the check is trying.
            Meanwhile start([backBeforeAction] {
                if (!backBeforeAction) {
                    QThread::msleep(1500);
                    StartServer();
                }
            });
            if (pairing)
                form->Button1->click();
            else
                Filter(form->Edit_partner_3, QString());
            QCOMPARE(start.Error(), QString());
        }

        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        const QStringList actual = PairTable(kDb);
        RecordFigure("rows_lost", RowsLost(before, after, actual));
        QCOMPARE(actual, after);
        QCOMPARE(OtherTables(), others);
        QVERIFY(form->ZQuery_partner_3->Active());
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), pairing ? QList<int>({4, 5}) : kBilling);

        const QStringList log = DebugLogEntries();
        if (backBeforeAction) {
            // The ping's one reset finds the server again: no cycle, nothing logged,
            // and the other lists stay open.
            QCOMPARE(log, QStringList());
            QVERIFY(form->ZQuery_partner_4->Active());
        } else {
            VerifyCycle(log, pairing ? QStringLiteral("ZQuery_partner") : QStringLiteral("ZQuery_partner_3"), kSuccess);
            if (!pairing) // the cycle closed the others; the pairing reopens its own
                QVERIFY(!form->ZQuery_partner_4->Active());
        }
        if (pairing)
            QCOMPARE(SortedCodes(form->ZQuery_partner_4), (QList<int>{13, 15}));
        RecordFigure("fault_survived");
    }

    void serverAwayLongerThanBound()
    {
        SetPingServerTimeout(2);
        QVERIFY(SelectPair());
        const QStringList before = PairTable(kDb);
        const QString others = OtherTables();
        const QString counts = form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text();
        ClearLog();

        RecordFigure("fault_injected");
        {
            ServerStopped stopped;
            QElapsedTimer timer;

            // Both clocks count whole milliseconds, each started on its own: the
            // bound may read 2000 where this one reads 1999.
            timer.start();
            form->Button1->click();
            QCOMPARE(boxes->TakeError(), kGaveUp);
            QVERIFY2(timer.elapsed() >= 1999 && timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
            QStringList log = DebugLogEntries();
            VerifyCycle(log, QStringLiteral("ZQuery_partner"), kGaveUp);
            ClearLog();

            timer.start();
            Filter(form->Edit_partner_3, QStringLiteral("b"));
            QCOMPARE(boxes->TakeError(), kGaveUp);
            QVERIFY2(timer.elapsed() >= 1999 && timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
            VerifyCycle(DebugLogEntries(), QStringLiteral("ZQuery_partner_3"), kGaveUp);

            // The reload cycle connects by itself and says why it could not.
            Reload();
            const QString error = boxes->TakeError();
            QVERIFY2(error.startsWith(kConnectFailed), qPrintable(error));

            // Still running: events are handled, nothing retries by itself, the
            // counts keep their last values.
            QTest::qWait(200);
            QVERIFY(!form->Timer1->isActive());
            QVERIFY(boxes->errors.isEmpty());
            QCOMPARE(form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text(), counts);
            for (TZQuery *query : Queries())
                QVERIFY2(!query->Active(), qPrintable(query->objectName()));
        }

        // Server back: another pair view arms the reload, which fills every list.
        form->RadioButton_mindentetel->click();
        QVERIFY(form->Timer1->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(form->ZQuery_partner_4->Active(), 15000);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), kBilling);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), kLogistics);
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("4"));
        const QStringList actual = PairTable(kDb);
        RecordFigure("rows_lost", RowsLost(before, before, actual));
        QCOMPARE(actual, before);
        QCOMPARE(OtherTables(), others);
        RecordFigure("fault_survived");
    }

    // ---- The server's processes stall ----------------------------------------

    void stallBetweenActions_data()
    {
        QTest::addColumn<bool>("reloadCycle");
        QTest::addColumn<QString>("error");
        // The ping's 20 s, then one connect attempt of at most 2 s per address.
        QTest::newRow("list opened") << false << kGaveUp;
        QTest::newRow("reload cycle") << true << kConnectFailed;
    }
    void stallBetweenActions()
    {
        QFETCH(bool, reloadCycle);
        QFETCH(QString, error);
        form->ZConnection1->ConnectTimeout = 2;
        SetPingServerTimeout(2);
        ClearLog();

        RecordFigure("fault_injected");
        qint64 elapsed = 0;
        {
            ServerPaused paused;
            QElapsedTimer timer;
            timer.start();
            if (reloadCycle)
                Reload();
            else
                Filter(form->Edit_partner_3, QString());
            elapsed = timer.elapsed();
        }
        QVERIFY2(elapsed < (reloadCycle ? 15000 : 45000), qPrintable(QString::number(elapsed)));
        const QString shown = boxes->TakeError();
        QVERIFY2(shown.startsWith(error), qPrintable(shown));
        QVERIFY(!form->ZQuery_partner_3->Active());

        // Running again, the server serves the next action normally.
        Filter(form->Edit_partner_3, QString());
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), kBilling);
        QCOMPARE(DebugLogEntries().last(), QStringLiteral("ZQuery_partner_3: ") + kSuccess);
        RecordFigure("fault_survived");
    }

    void stallDuringStatement_data()
    {
        QTest::addColumn<bool>("pairing");
        QTest::newRow("statement helper") << false;
        QTest::newRow("pairing, in the insert") << true;
    }
    void stallDuringStatement()
    {
        QFETCH(bool, pairing);
        // The statement alone takes 2 s; stalled, it gives up at its bound of 4 s.
        form->ZConnection1->StatementTimeoutMs = 4000;
        if (pairing) {
            AdminExec(kDb, QStringLiteral("CREATE TRIGGER r_fault_insert BEFORE INSERT ON partner_kodok "
                                          "FOR EACH STATEMENT EXECUTE FUNCTION r_slow(2)"));
            QVERIFY(SelectPair());
        }
        const QStringList before = PairTable(kDb);

        RecordFigure("fault_injected");
        qint64 elapsed = 0;
        {
            bool paused = false;
            Meanwhile pause([&paused] {
                if (WaitForSleepingSession(kDb)) {
                    PauseServer();
                    paused = true;
                }
            });
            struct Resume {
                ~Resume() { ResumeServer(); }
            } resume;
            QElapsedTimer timer;
            timer.start();
            if (pairing)
                form->Button1->click();
            else
                Dispatch([this] { form->ExecSQLText(QStringLiteral("SELECT pg_sleep(2)")); });
            elapsed = timer.elapsed();
            QCOMPARE(pause.Error(), QString());
            QVERIFY(paused);
        }
        // Both clocks count whole milliseconds, each started on its own: the
        // limit may read 3000 where this one reads 2999.
        QVERIFY2(elapsed >= 2999 && elapsed < 15000, qPrintable(QString::number(elapsed)));
        const QString error = boxes->TakeError();
        QVERIFY2(error.contains(QStringLiteral("nem válaszolt")), qPrintable(error));
        QVERIFY(!form->ZConnection1->Connected());
        QVERIFY(!form->ZConnection1->InTransaction());

        // The abandoned session ends when its backend runs again; what it began is
        // not kept.
        QVERIFY(WaitForNoSessions());
        const QStringList actual = PairTable(kDb);
        RecordFigure("rows_lost", RowsLost(before, before, actual));
        QCOMPARE(actual, before);

        // And the window goes on: the next pairing goes through.
        AdminExec(kDb, QStringLiteral("DROP TRIGGER IF EXISTS r_fault_insert ON partner_kodok"));
        Reload();
        QVERIFY(SelectPair());
        form->Button1->click();
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(PairTable(kDb), PairedTable(before));
        RecordFigure("fault_survived");
    }

    // ---- Sessions ended by an administrator ----------------------------------

    // The pairing's steps each take a moment (a sleeping trigger on the deletes,
    // the insert and the commit); the session is ended at a sweep of moments from
    // between the choice and the click to after the command. Whatever the moment,
    // the pair table is exactly as before or exactly as after, and a table left as
    // before comes with an error in the box. Ended before the click, the session
    // is renewed by the server check and the pairing goes through.
    void terminatedAnywhereInPairing()
    {
        AdminExec(kDb, QStringLiteral(
                           "CREATE TRIGGER r_fault_delete BEFORE DELETE ON partner_kodok "
                           "FOR EACH STATEMENT EXECUTE FUNCTION r_slow(0.15);"
                           "CREATE TRIGGER r_fault_insert BEFORE INSERT ON partner_kodok "
                           "FOR EACH STATEMENT EXECUTE FUNCTION r_slow(0.15);"
                           "CREATE CONSTRAINT TRIGGER r_fault_commit AFTER INSERT ON partner_kodok "
                           "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION r_slow(0.15)"));
        const QStringList before = PairTable(kDb);
        const QStringList after = PairedTable(before);
        int keptBefore = 0, keptAfter = 0;

        for (int delayMs = -75; delayMs <= 1050; delayMs += 75) {
            const QString moment = delayMs < 0 ? QStringLiteral("killed before the click")
                                               : QStringLiteral("killed %1 ms after the click").arg(delayMs);
            AdminExec(kDb, QString::fromUtf8(kPairs));
            boxes->errors.clear();
            Reload();
            QVERIFY2(boxes->errors.isEmpty(), qPrintable(moment + QStringLiteral(": ") + Errors()));
            QVERIFY2(SelectPair(), qPrintable(moment));

            RecordFigure("fault_injected");
            if (delayMs < 0) {
                TerminateSessions(kDb);
                form->Button1->click();
            } else {
                Meanwhile kill([delayMs] {
                    QThread::msleep(delayMs);
                    TerminateSessions(kDb);
                });
                form->Button1->click();
                QCOMPARE(kill.Error(), QString());
            }

            const QStringList actual = PairTable(kDb);
            RecordFigure("rows_lost", RowsLost(before, after, actual));
            QVERIFY2(actual == before || actual == after,
                     qPrintable(moment + QStringLiteral(": ") + actual.join(QStringLiteral(" ; "))));
            if (delayMs < 0) {
                QCOMPARE(actual, after);
                QVERIFY2(boxes->errors.isEmpty(), qPrintable(moment + QStringLiteral(": ") + Errors()));
            }
            if (actual == before) {
                ++keptBefore;
                QVERIFY2(!boxes->errors.isEmpty(), qPrintable(moment + QStringLiteral(": failed without a word")));
            } else {
                ++keptAfter;
            }
            QVERIFY(!form->ZConnection1->InTransaction());
            RecordFigure("fault_survived");
        }
        qInfo("pair table kept as before %d times, as after %d times", keptBefore, keptAfter);
    }

    // ---- The diagnostic log cannot be written --------------------------------

    void unwritableLog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("writable") << "writable";
        QTest::newRow("temporary directory missing") << "no temp";
        QTest::newRow("file in place of the log folder") << "folder is a file";
        QTest::newRow("directory in place of the log file") << "file is a directory";
        QTest::newRow("read-only log folder") << "read-only folder";
        QTest::newRow("read-only log file") << "read-only file";
    }
    void unwritableLog()
    {
        QFETCH(QString, how);
        const QString folder = DebugLogDirectory();
        const QString file = folder + QStringLiteral("ZConnection1_debug.txt");
        if (how == QLatin1String("no temp")) {
            qputenv("TMPDIR", QFile::encodeName(tmp->Path() + QStringLiteral("/missing")));
        } else if (how == QLatin1String("folder is a file")) {
            QDir(folder).removeRecursively();
            QFile f(folder.chopped(1));
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (how == QLatin1String("file is a directory")) {
            QVERIFY(QDir().mkpath(file));
        } else if (how == QLatin1String("read-only folder")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (how == QLatin1String("read-only file")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
        }
        struct Restore {
            QString folder;
            ~Restore() { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
        } restore{folder};

        // A lost session, found again: the cycle logs and the list opens.
        RecordFigure("fault_injected", 2);
        form->ZConnection1->Disconnect();
        Filter(form->Edit_partner_3, QStringLiteral("d"));
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), QList<int>{4});

        // A server that stays away: the same error as ever.
        form->ZQuery_partner_4->SetPingServerTimeout(1);
        {
            ServerStopped stopped;
            Filter(form->Edit_partner_4, QString());
        }
        QCOMPARE(boxes->errors, QStringList{kGaveUp});
        QVERIFY(!form->ZQuery_partner_4->Active());
        if (how == QLatin1String("writable")) {
            const QStringList log = DebugLogEntries();
            QCOMPARE(log.mid(0, 2), QStringList({"ZQuery_partner_3: " + kStart, "ZQuery_partner_3: " + kSuccess}));
            VerifyCycle(log.mid(2), QStringLiteral("ZQuery_partner_4"), kGaveUp);
        }
        RecordFigure("fault_survived", 2);
    }

    // ---- No connection can be made -------------------------------------------

    void connectionRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("password file empty") << "empty password file" << "password";
        QTest::newRow("password file missing") << "missing password file" << "password";
        QTest::newRow("wrong password") << "wrong password" << "password authentication failed";
        QTest::newRow("unknown host") << "unknown host" << "no-such-host.invalid";
        QTest::newRow("missing database") << "missing database" << "does not exist";
    }
    void connectionRefused()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        const QByteArray passFile = qgetenv("PGPASSFILE");
        struct RestorePassFile {
            QByteArray value;
            ~RestorePassFile() { qputenv("PGPASSFILE", value); }
        } restorePassFile{passFile};
        const QString secret = QStringLiteral("wrong-secret-4711");

        if (how == QLatin1String("empty password file")) {
            const QString empty = tmp->Path() + QStringLiteral("/pgpass");
            QFile f(empty);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner);
            qputenv("PGPASSFILE", QFile::encodeName(empty));
        } else if (how == QLatin1String("missing password file")) {
            qputenv("PGPASSFILE", QFile::encodeName(tmp->Path() + QStringLiteral("/no-pgpass")));
        } else if (how == QLatin1String("wrong password")) {
            form->ZConnection1->Password = secret;
        } else if (how == QLatin1String("unknown host")) {
            form->RemoteHostName = QStringLiteral("no-such-host.invalid");
        } else if (how == QLatin1String("missing database")) {
            form->ZConnection1->Database = QStringLiteral("kavro_no_such_database");
        }
        const QString counts = form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text();

        RecordFigure("fault_injected");
        Reload();
        QCOMPARE(boxes->errors.size(), 1);
        const QString error = boxes->errors.first();
        QVERIFY2(error.startsWith(kConnectFailed), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(!error.contains(secret), qPrintable(error));
        QVERIFY(!form->ZConnection1->Connected());
        for (TZQuery *query : Queries())
            QVERIFY2(!query->Active(), qPrintable(query->objectName()));
        QCOMPARE(form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text(), counts);
        QVERIFY(!form->Timer1->isActive());

        // Put right, the next reload works in the same window.
        qputenv("PGPASSFILE", passFile);
        form->ZConnection1->Password.clear();
        form->RemoteHostName = QStringLiteral("localhost");
        form->ZConnection1->Database = kDb;
        boxes->errors.clear();
        form->RadioButton_mindentetel->click();
        QTRY_VERIFY_WITH_TIMEOUT(form->ZQuery_partner_4->Active(), 15000);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), kBilling);
        RecordFigure("fault_survived");
    }
};

KAVRO_TEST_MAIN(TestFaults)
#include "test_faults.moc"
