// Pairing that several operators share and that can be taken back, against a
// real server and the real window offscreen: operators in separate processes
// pairing the same partners at once, a second click queued while a pairing
// runs, a row written while a pairing runs, Ctrl+Z (also queued between other
// operators' pairings of its partners), a session lost during COMMIT, and the
// journal.

#include "support/CommitCut.h"
#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/Clock.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pairing/Paired.h"
#include "pairing/Pairing.h"
#include "pairing/PairingService.h"

#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_pairing");

// Billing list: Béta Bt (2, two half rows), Delta Kft (4), Epszilon (5); 1 and 3
// are named only by complete pairs. Logistics list: Béta Bt. (12, half row),
// Gamma (13), Delta (14), Éta (15). Pairing 2 with 12 replaces four rows, with
// NULL and 0 in every column that can hold them.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
DROP TABLE IF EXISTS partner_kodok_naplo;
DROP TRIGGER IF EXISTS t_slow_insert ON partner_kodok;
DROP TRIGGER IF EXISTS t_slow_commit ON partner_kodok;
DROP TRIGGER IF EXISTS t_slow_delete ON partner_kodok;
DROP TRIGGER IF EXISTS t_slow_pairing ON partner_kodok;
TRUNCATE partner_3, partner_4, partner_kodok;
INSERT INTO partner_3 (kod, nev) VALUES (0, 'NINCS PARTNER'), (1, 'Alfa Kft'), (2, 'Béta Bt'), (3, 'Gamma Zrt'),
    (4, 'Delta Kft'), (5, 'Epszilon "Kis"; Kft');
INSERT INTO partner_4 (kod, nev) VALUES (0, 'NINCS PARTNER'), (11, 'Alfa Kft.'), (12, 'Béta Bt.'), (13, 'Gamma'),
    (14, 'Delta'), (15, 'Éta');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (1, 'Alfa Kft', 11, 'Alfa Kft.'),
    (2, 'Béta Bt', NULL, NULL),
    (2, NULL, 0, NULL),
    (NULL, NULL, 12, 'Béta Bt.'),
    (3, 'Gamma Zrt', 12, NULL);
CREATE OR REPLACE FUNCTION t_sleep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(TG_ARGV[0]::float8);
    RETURN coalesce(NEW, OLD); -- a row trigger lets its row through
END $$;
)SQL";

const QString kPair212 = QStringLiteral("2|Béta Bt|12|Béta Bt.");

// What pairing 2 with 12 makes of the fixture's table.
QStringList PairedTable()
{
    return {QStringLiteral("1|Alfa Kft|11|Alfa Kft."), kPair212};
}

// A set-up script of schema/ as the database owner runs it.
void RunSetupScript(const char *name)
{
    LoadSetupScript(kDb, QLatin1String(name));
}

void InstallJournal() { RunSetupScript("journal.sql"); }

// Another operator's pairing, on a session of its own.
pairing::StoredPair StoreElsewhere(const pairing::PairRequest &request)
{
    TZConnection other;
    UseTestServer(other, kDb);
    other.Connect();
    return pairing::StorePair(other, request);
}

QByteArray OsUser()
{
    const passwd *entry = getpwuid(geteuid());
    return entry ? QByteArray(entry->pw_name) : qgetenv("USER");
}

// A window against the test database, lists read.
std::unique_ptr<TForm1> OpenWindow(int port = 0)
{
    auto form = std::make_unique<TForm1>();
    form->Timer1->stop();
    UseTestServer(*form->ZConnection1, kDb);
    form->ZConnection1->Port = port;
    form->RadioButton_data_local->setChecked(true);
    form->Timer1->stop();
    form->show();
    form->Timer1Timer();
    return form;
}

bool Select(TForm1 &form, int kod3, int kod4)
{
    const int row3 = RowOf(form.ZQuery_partner_3, kod3);
    const int row4 = RowOf(form.ZQuery_partner_4, kod4);
    if (row3 < 0 || row4 < 0)
        return false;
    form.ZQuery_partner_3->MoveTo(row3);
    form.ZQuery_partner_4->MoveTo(row4);
    return form.ZQuery_partner_3->RecNo() == row3 && form.ZQuery_partner_4->RecNo() == row4;
}

pairing::Partner PartnerOf(int kod, const char *name) { return {kod, ToWin1250(QString::fromUtf8(name))}; }

// A pairing of two partners of the fixture, with their names as the table holds them.
pairing::PairRequest RequestFor(int kod3, int kod4)
{
    auto partner = [](int kod, const char *table) {
        return pairing::Partner{kod, ToWin1250(AdminValue(kDb, QStringLiteral("SELECT nev FROM %1 WHERE kod = %2")
                                                                   .arg(QLatin1String(table))
                                                                   .arg(kod)))};
    };
    pairing::PairRequest request;
    request.Billing = partner(kod3, "partner_3");
    request.Logistics = partner(kod4, "partner_4");
    return request;
}

// One operator of the concurrency test, in a process of its own: pairs rows
// near the top of both lists (where the others pair too), reading the lists
// again before each pairing, and prints what it stored.
int RunOperator(const QByteArray &orders)
{
    const QList<QByteArray> parts = orders.split(':');
    QRandomGenerator random(parts.value(0).toUInt());
    const int count = parts.value(1).toInt();
    Boxes boxes;
    std::unique_ptr<TForm1> form = OpenWindow();
    for (int i = 0; i < count; ++i) {
        form->SpeedButton1->click();
        const int rows3 = form->ZQuery_partner_3->RecordCount();
        const int rows4 = form->ZQuery_partner_4->RecordCount();
        if (rows3 == 0 || rows4 == 0)
            break;
        form->ZQuery_partner_3->MoveTo(random.bounded(std::min(rows3, 3)));
        form->ZQuery_partner_4->MoveTo(random.bounded(std::min(rows4, 3)));
        const int kod3 = form->ZQuery_partner_3->FieldByName(QStringLiteral("kod")).AsInteger();
        const int kod4 = form->ZQuery_partner_4->FieldByName(QStringLiteral("kod")).AsInteger();
        form->Button1->click();
        if (boxes.errors.isEmpty())
            std::printf("stored %d %d\n", kod3, kod4);
        else
            std::printf("error %s\n", qPrintable(boxes.errors.join(QStringLiteral(" / "))));
        boxes.errors.clear();
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class TestPairing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FreshDatabase(kDb); }
    void init()
    {
        AdminExec(kDb, QString::fromUtf8(kFixture));
        boxes = std::make_unique<Boxes>();
        form = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(boxes->errors, QStringList());
    }
    void cleanup()
    {
        form.reset();
        boxes.reset();
    }

    // The server a pair is tied to: host, port, database and the server's own
    // identifier; without the right to read the identifier, the first three.
    void serverIdentity()
    {
        const QByteArray system = AdminValue(kDb, QStringLiteral("SELECT system_identifier FROM pg_control_system()")).toLatin1();
        for (bool readable : {true, false}) {
            struct Restore {
                ~Restore() { AdminExec(kDb, QStringLiteral("GRANT EXECUTE ON FUNCTION pg_control_system() TO PUBLIC")); }
            } restore;
            if (!readable)
                AdminExec(kDb, QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_control_system() FROM PUBLIC"));
            TZConnection connection;
            UseTestServer(connection, kDb);
            connection.Connect();
            pairing::PairingService service(connection);
            const pairing::ServerIdentity server = service.Server();
            QCOMPARE(server.Database, kDb);
            QCOMPARE(server.Host, QStringLiteral("localhost"));
            QCOMPARE(server.Port, qEnvironmentVariable("PGPORT"));
            QCOMPARE(server.SystemId, readable ? system : QByteArray());
            // Stored and taken back either way.
            pairing::PairRequest request;
            request.Billing = PartnerOf(4, "Delta Kft");
            request.Logistics = PartnerOf(14, "Delta");
            service.Store(request, {server});
            QVERIFY(service.CanUndo());
            service.UndoLast(pairing::Origin::PartnerPage);
            QVERIFY(!service.CanUndo());
        }
        QVERIFY(!system.isEmpty());
        QCOMPARE(PairTable(kDb).size(), 5);
    }

    // A list read from a cluster that has since been rebuilt at the same host,
    // port and database (another system identifier) is not stored from, alone
    // or as a page: nothing is written and nothing enters the undo history.
    void pairReadFromARebuiltClusterIsRefused_data()
    {
        QTest::addColumn<bool>("asPage");
        QTest::newRow("one pair") << false;
        QTest::newRow("a page of pairs") << true;
    }
    void pairReadFromARebuiltClusterIsRefused()
    {
        QFETCH(bool, asPage);
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        pairing::PairingService service(connection);
        int heard = 0;
        connect(&service, &pairing::PairingService::PartnersChanged, this, [&] { ++heard; });
        pairing::ServerIdentity readFrom = service.Server();
        QVERIFY(!readFrom.SystemId.isEmpty());
        readFrom.SystemId = QByteArray::number(readFrom.SystemId.toULongLong() + 1);
        const QStringList before = PairTable(kDb);
        pairing::PairRequest request;
        request.Billing = PartnerOf(4, "Delta Kft");
        request.Logistics = PartnerOf(14, "Delta");
        try {
            if (asPage)
                service.StorePage({request, RequestFor(5, 15)}, {readFrom});
            else
                service.Store(request, {readFrom});
            QFAIL("stored a pair read from another cluster");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("semmi sem tárolódott")), qPrintable(e.Message()));
        }
        QCOMPARE(PairTable(kDb), before);
        QVERIFY(!service.CanUndo());
        QCOMPARE(heard, 0);
        // Read from this very cluster, the same pair is stored.
        service.Store(request, {service.Server()});
        QVERIFY(PairTable(kDb).contains(QStringLiteral("4|Delta Kft|14|Delta")));
    }

    // Operators in separate processes pair partners from the top of the same
    // lists at once; a trigger makes each insert take a moment, so that
    // pairings of the same partner overlap. No partner may end up in two
    // complete pairs, and every pairing an operator saw stored is in the table
    // or was replaced by a later pairing of one of its partners. The same holds
    // whatever isolation level the role's sessions start with.
    void concurrentOperators_data()
    {
        QTest::addColumn<QString>("isolation"); // the role's default_transaction_isolation here
        QTest::newRow("server default (read committed)") << QString();
        QTest::newRow("role set to repeatable read") << QStringLiteral("repeatable read");
        QTest::newRow("role set to serializable") << QStringLiteral("serializable");
    }
    void concurrentOperators()
    {
        QFETCH(QString, isolation);
        const QString role = QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" IN DATABASE %1 ").arg(kDb);
        AdminExec(kDb, isolation.isEmpty() ? role + QStringLiteral("RESET default_transaction_isolation")
                                           : role + QStringLiteral("SET default_transaction_isolation = '%1'")
                                                        .arg(isolation));
        struct ResetRole {
            QString sql;
            ~ResetRole() { AdminExec(kDb, sql); }
        } reset{role + QStringLiteral("RESET default_transaction_isolation")};
        if (!isolation.isEmpty()) {
            // The operators' sessions do start with it.
            TZConnection connection;
            UseTestServer(connection, kDb);
            TZQuery probe;
            probe.SetConnection(&connection);
            probe.SQL.Add(QStringLiteral("SHOW default_transaction_isolation"));
            probe.Open();
            QCOMPARE(QString::fromUtf8(probe.CellBytes(0, 0)), isolation);
        }
        const int operators = 4, pairings = 12, partners = 24;
        AdminExec(kDb, QStringLiteral("TRUNCATE partner_3, partner_4, partner_kodok;"
                                      "INSERT INTO partner_3 (kod, nev) SELECT g, 'Számlázó ' || g FROM generate_series(1, %1) g;"
                                      "INSERT INTO partner_4 (kod, nev) SELECT 100 + g, 'Logisztika ' || g FROM generate_series(1, %1) g;"
                                      "CREATE TRIGGER t_slow_insert BEFORE INSERT ON partner_kodok "
                                      "FOR EACH STATEMENT EXECUTE FUNCTION t_sleep(0.03)")
                           .arg(partners));
        InstallJournal();

        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < operators; ++i) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KAVRO_PAIRING_OPERATOR"), QStringLiteral("%1:%2").arg(i + 1).arg(pairings));
            process->setProcessEnvironment(env);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(), {});
            processes.push_back(std::move(process));
        }
        int stored = 0;
        QStringList errors;
        for (auto &process : processes) {
            QVERIFY(process->waitForFinished(180000));
            QCOMPARE(process->exitCode(), 0);
            for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
                if (line.startsWith("stored "))
                    ++stored;
                else if (!line.isEmpty())
                    errors << QString::fromUtf8(line);
            }
        }
        qInfo("%d operators stored %d pairings", operators, stored);

        for (const char *side : {"partner_kod_3", "partner_kod_4"})
            QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM partner_kodok "
                                                    "WHERE partner_kod_3 <> 0 AND partner_kod_4 <> 0 "
                                                    "GROUP BY %1 HAVING count(*) > 1) d")
                                         .arg(QLatin1String(side))),
                     QStringLiteral("0"));
        QCOMPARE(errors, QStringList());
        QVERIFY(stored > operators);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'parositas'")),
                 QString::number(stored));
        QCOMPARE(AdminValue(kDb, QStringLiteral(
                                     "SELECT count(*) FROM partner_kodok_naplo j WHERE NOT EXISTS "
                                     "(SELECT 1 FROM partner_kodok p WHERE p.partner_kod_3 = j.partner_kod_3 "
                                     "AND p.partner_kod_4 = j.partner_kod_4) AND NOT EXISTS "
                                     "(SELECT 1 FROM partner_kodok_naplo l WHERE l.azonosito > j.azonosito "
                                     "AND (l.partner_kod_3 = j.partner_kod_3 OR l.partner_kod_4 = j.partner_kod_4))")),
                 QStringLiteral("0"));
    }

    // The pair list is read after the pairing's COMMIT: while it is read no
    // partner lock is held, so no other pairing of these partners waits for it.
    void noPartnerLockWhileTheListIsRead()
    {
        // The view with every pair, where the list read after COMMIT holds the new row too.
        form->RadioButton_mindentetel->setChecked(true);
        form->Timer1->stop();
        form->Timer1Timer();
        QStringList locksWhileRead;
        const std::function<void(TZQuery &)> beforeOpen = form->ZQuery_partner->BeforeOpen;
        form->ZQuery_partner->BeforeOpen = [&](TZQuery &query) {
            beforeOpen(query);
            locksWhileRead << AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"));
        };
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(locksWhileRead, QStringList{QStringLiteral("0")});
        QCOMPARE(PairTable(kDb), PairedTable());
        // The list shows the new row once, at the top, where its Insert put it before.
        TZQuery *list = form->ZQuery_partner;
        QCOMPARE(list->RecordCount(), 2);
        QCOMPARE(list->RecNo(), 0);
        QCOMPARE(list->CellBytes(0, 0) + '|' + list->CellBytes(0, 2), QByteArray("2|12"));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("2"));
    }

    // A second click that arrives while the first pairing runs waits in the
    // event queue; it must not pair the rows the reopened lists put first.
    void secondClickDuringPairing()
    {
        AdminExec(kDb, QStringLiteral("CREATE TRIGGER t_slow_insert BEFORE INSERT ON partner_kodok "
                                      "FOR EACH STATEMENT EXECUTE FUNCTION t_sleep(0.5)"));
        QVERIFY(Select(*form, 2, 12));
        const QPointF center = QRectF(form->Button1->rect()).center();
        auto *press = new QMouseEvent(QEvent::MouseButtonPress, center, form->Button1->mapToGlobal(center),
                                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        auto *release = new QMouseEvent(QEvent::MouseButtonRelease, center, form->Button1->mapToGlobal(center),
                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QPointer<QPushButton> button = form->Button1;
        {
            Meanwhile click([&] {
                if (!WaitForSleepingSession(kDb))
                    throw std::runtime_error("the pairing never reached its insert");
                QCoreApplication::postEvent(button, press);
                QCoreApplication::postEvent(button, release);
            });
            form->Button1->click();
            QCOMPARE(click.Error(), QString());
        }
        QTest::qWait(300);
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(PairTable(kDb), PairedTable());
        // The first rows of the reopened lists are still there, unpaired.
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), (QList<int>{3, 4, 5}));
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), (QList<int>{13, 14, 15}));
        // The button still works.
        QVERIFY(Select(*form, 4, 14));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(PairTable(kDb).size(), 3);
    }

    // Ctrl+Z takes back the window's pairings, newest first, restoring every
    // replaced row exactly; in a text box it undoes the typing instead.
    void undoRestoresExactly()
    {
        const QStringList before = PairTable(kDb);
        const QList<int> billing = SortedCodes(form->ZQuery_partner_3);
        const QList<int> logistics = SortedCodes(form->ZQuery_partner_4);
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        QVERIFY(Select(*form, 4, 13));
        form->Button1->click();
        QCOMPARE(boxes->errors, QStringList());
        QStringList second = PairedTable() << QStringLiteral("4|Delta Kft|13|Gamma");
        second.sort();
        QCOMPARE(PairTable(kDb), second);

        // In the filter box Ctrl+Z is the box's.
        form->Edit_partner_3->setFocus();
        QTest::keyClicks(form->Edit_partner_3, QStringLiteral("xy"));
        QTest::keyClick(form->Edit_partner_3, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form->Edit_partner_3->text(), QString());
        QCOMPARE(PairTable(kDb), second);

        // So it is in a cell being edited.
        form->DBGrid1->setFocus();
        QTest::keyClick(form->DBGrid1, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && form->DBGrid1->isAncestorOf(editor));
        const QString cell = editor->text();
        QTest::keyClicks(editor, QStringLiteral("xy"));
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), cell);
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(PairTable(kDb), second);

        form->DBGrid1->setFocus();
        QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(PairTable(kDb), PairedTable());
        QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(PairTable(kDb), before);
        // The lists are read again.
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), billing);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), logistics);
        QCOMPARE(form->Label_t3->text(), QString::number(billing.size()));
        QCOMPARE(form->ZQuery_partner->RecordCount(), form->Label_t3_t4->text().toInt());

        QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(boxes->TakeError().contains(QStringLiteral("nincs visszavonható")));
        QCOMPARE(PairTable(kDb), before);
    }

    // When the pair row is no longer as it was stored, or a partner of a row to
    // be restored is paired anew, nothing is written and the box says why.
    void undoRefused_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::newRow("pair row changed") << "UPDATE partner_kodok SET nev_4 = 'Béta' WHERE partner_kod_4 = 12"
                                          << "időközben módosították vagy törölték";
        QTest::newRow("pair row removed") << "DELETE FROM partner_kodok WHERE partner_kod_4 = 12"
                                          << "időközben módosították vagy törölték";
        QTest::newRow("replaced partner paired anew") << "pair 3 with 14" << "új párba került";
        // Their pairing replaced the window's row with an identical one: the row is theirs.
        QTest::newRow("same pair stored again by another operator") << "pair 2 with 12" << "újra tárolta";
    }
    void undoRefused()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        QCOMPARE(boxes->errors, QStringList());

        std::optional<pairing::StoredPair> theirs;
        if (meanwhile == QLatin1String("pair 2 with 12")) {
            pairing::PairRequest request;
            request.Billing = PartnerOf(2, "Béta Bt");
            request.Logistics = PartnerOf(12, "Béta Bt.");
            theirs = StoreElsewhere(request);
            QCOMPARE(PairTable(kDb), PairedTable());
        } else if (meanwhile.startsWith(QLatin1String("pair"))) {
            pairing::PairRequest request;
            request.Billing = PartnerOf(3, "Gamma Zrt");
            request.Logistics = PartnerOf(14, "Delta");
            StoreElsewhere(request);
        } else {
            AdminExec(kDb, meanwhile);
        }
        const QStringList table = PairTable(kDb);

        form->DBGrid1->setFocus();
        QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        const QString error = boxes->TakeError();
        QVERIFY2(error.contains(message) && error.contains(QStringLiteral("Semmi sem változott")), qPrintable(error));
        QCOMPARE(PairTable(kDb), table);
        QVERIFY(!form->ZConnection1->InTransaction());
        QVERIFY(!form->Pairing->CanUndo());
        QVERIFY(form->ZQuery_partner->Active());
        QCOMPARE(form->ZQuery_partner->RecordCount(), form->Label_t3_t4->text().toInt());
        if (theirs) {
            // Their own undo still finds their row (and puts back the one it
            // replaced, the window's identical row).
            TZConnection other;
            UseTestServer(other, kDb);
            other.Connect();
            pairing::UndoPair(other, *theirs);
            QCOMPARE(PairTable(kDb), table);
        }
    }

    // Ctrl+Z waits behind another operator's slow pairing of one of its
    // partners, and a third operator's pairing of another of them waits behind
    // the undo. The partners' locks queue the three up: the undo is refused
    // with its reason, both pairings are stored, nobody hits a deadlock. The
    // rows catch a pairing and an undo that take the partners in different
    // orders (billing first in one, logistics first in the other).
    void undoBetweenOverlappingPairings_data()
    {
        QTest::addColumn<int>("slowBilling");
        QTest::addColumn<int>("slowLogistics");
        QTest::addColumn<int>("thirdBilling");
        QTest::addColumn<int>("thirdLogistics");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("table");
        QTest::newRow("replaced row's partner, then the undone pair again")
            << 3 << 15 << 2 << 12 << "új párba került"
            << QStringList{"1|Alfa Kft|11|Alfa Kft.", kPair212, "3|Gamma Zrt|15|Éta"};
        QTest::newRow("undone billing partner, then the undone logistics partner")
            << 2 << 13 << 3 << 12 << "időközben módosították vagy törölték"
            << QStringList{"1|Alfa Kft|11|Alfa Kft.", "2|Béta Bt|13|Gamma", "3|Gamma Zrt|12|Béta Bt."};
    }
    void undoBetweenOverlappingPairings()
    {
        QFETCH(int, slowBilling);
        QFETCH(int, slowLogistics);
        QFETCH(int, thirdBilling);
        QFETCH(int, thirdLogistics);
        QFETCH(QString, message);
        QFETCH(QStringList, table);
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        QCOMPARE(boxes->errors, QStringList());
        AdminExec(kDb, QStringLiteral("CREATE TRIGGER t_slow_pairing BEFORE INSERT ON partner_kodok FOR EACH ROW "
                                      "WHEN (NEW.partner_kod_3 = %1) EXECUTE FUNCTION t_sleep(2)")
                           .arg(slowBilling));
        {
            Meanwhile slowPairing([&] { StoreElsewhere(RequestFor(slowBilling, slowLogistics)); });
            QVERIFY(WaitForSleepingSession(kDb));
            Meanwhile thirdPairing([&] {
                if (!WaitForLockWait(kDb))
                    throw std::runtime_error("the undo never waited for the slow pairing");
                StoreElsewhere(RequestFor(thirdBilling, thirdLogistics));
            });
            form->DBGrid1->setFocus();
            QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(slowPairing.Error(), QString());
            QCOMPARE(thirdPairing.Error(), QString());
        }
        const QString error = boxes->TakeError();
        QVERIFY2(error.contains(message) && error.contains(QStringLiteral("Semmi sem változott")), qPrintable(error));
        QCOMPARE(PairTable(kDb), table);
    }

    // A row written by another session while the pairing is between its read
    // and its deletes is neither deleted without a trace nor lost by the undo:
    // the pairing is refused with nothing changed, or it keeps the row and the
    // undo gives back the old table with that row.
    void rowWrittenDuringPairing()
    {
        // Each delete statement waits a second before it starts.
        AdminExec(kDb, QStringLiteral("CREATE TRIGGER t_slow_delete BEFORE DELETE ON partner_kodok "
                                      "FOR EACH STATEMENT EXECUTE FUNCTION t_sleep(1)"));
        const QString written = QStringLiteral("<null>|<null>|12|Béta Bt. (új)");
        QStringList expected = PairTable(kDb) << written;
        expected.sort();
        QVERIFY(Select(*form, 2, 12));
        {
            Meanwhile write([&] {
                if (!WaitForSleepingSession(kDb))
                    throw std::runtime_error("the pairing never reached its deletes");
                AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (NULL, NULL, 12, 'Béta Bt. (új)')"));
            });
            form->Button1->click();
            QCOMPARE(write.Error(), QString());
        }
        if (boxes->errors.isEmpty()) {
            QVERIFY2(PairTable(kDb).contains(written), qPrintable(PairTable(kDb).join(QLatin1String(" / "))));
            form->DBGrid1->setFocus();
            QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(boxes->errors, QStringList());
        } else {
            const QString error = boxes->TakeError();
            QVERIFY2(error.contains(QStringLiteral("semmi sem változott"), Qt::CaseInsensitive), qPrintable(error));
            QVERIFY(!form->Pairing->CanUndo());
        }
        QCOMPARE(PairTable(kDb), expected);
    }

    // With the journal table, each pairing and each undo writes one row in its
    // own transaction; without it everything works as before.
    void journal_data()
    {
        QTest::addColumn<bool>("withJournal");
        QTest::newRow("journal table present") << true;
        QTest::newRow("no journal table") << false;
    }
    void journal()
    {
        QFETCH(bool, withJournal);
        if (withJournal)
            InstallJournal();
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        form->DBGrid1->setFocus();
        QTest::keyClick(form->DBGrid1, Qt::Key_Z, Qt::ControlModifier);
        // A suggestion taken by another operator.
        pairing::PairRequest request;
        request.Billing = PartnerOf(5, "Epszilon \"Kis\"; Kft");
        request.Logistics = PartnerOf(15, "Éta");
        request.From = pairing::Origin::Suggestion;
        request.Rank = 2;
        request.Score = 0.875;
        StoreElsewhere(request);
        QCOMPARE(boxes->errors, QStringList());
        QVERIFY(PairTable(kDb).contains(QStringLiteral("5|Epszilon \"Kis\"; Kft|15|Éta")));

        if (!withJournal) {
            QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT to_regclass('partner_kodok_naplo') IS NULL")),
                     QStringLiteral("t"));
            return;
        }
        const QString replaced = QStringLiteral(
            R"([{"nev_3": null, "nev_4": "Béta Bt.", "partner_kod_3": null, "partner_kod_4": 12}, )"
            R"({"nev_3": "Béta Bt", "nev_4": null, "partner_kod_3": 2, "partner_kod_4": null}, )"
            R"({"nev_3": null, "nev_4": null, "partner_kod_3": 2, "partner_kod_4": 0}, )"
            R"({"nev_3": "Gamma Zrt", "nev_4": null, "partner_kod_3": 3, "partner_kod_4": 12}])");
        const QStringList rows = AdminRows(
            kDb, QStringLiteral("SELECT muvelet, partner_kod_3, nev_3, partner_kod_4, nev_4, rang, egyezes, "
                                "adatbazis_felhasznalo, gep, felhasznalo, "
                                "(SELECT coalesce(jsonb_agg(e ORDER BY (e->>'partner_kod_3')::int NULLS FIRST, "
                                "(e->>'partner_kod_4')::int NULLS FIRST), csere) FROM jsonb_array_elements(csere) e), "
                                "ido BETWEEN now() - interval '1 minute' AND now() "
                                "FROM partner_kodok_naplo ORDER BY azonosito"));
        const QString who = QStringLiteral("Kavrosoftix_egyesit_User|%1|%2|")
                                .arg(QSysInfo::machineHostName(), QString::fromLocal8Bit(OsUser()));
        QCOMPARE(rows, (QStringList{
                           QStringLiteral("parositas|2|Béta Bt|12|Béta Bt.|<null>|<null>|") + who + replaced + "|t",
                           QStringLiteral("visszavonas|2|Béta Bt|12|Béta Bt.|<null>|<null>|") + who + replaced + "|t",
                           QStringLiteral("javaslat|5|Epszilon \"Kis\"; Kft|15|Éta|2|0.875|") + who + "[]|t",
                       }));
    }

    // The server fills the journal's id, time and database user: the login role
    // may insert only the columns the program fills (also on a journal that an
    // earlier version of the script granted the whole table), and change no row.
    void journalColumnsFilledByServer_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("chosen id") << "INSERT INTO partner_kodok_naplo (azonosito, muvelet) VALUES (1, 'parositas')";
        QTest::newRow("chosen time")
            << "INSERT INTO partner_kodok_naplo (ido, muvelet) VALUES ('2000-01-01', 'parositas')";
        QTest::newRow("chosen database user")
            << "INSERT INTO partner_kodok_naplo (adatbazis_felhasznalo, muvelet) VALUES ('postgres', 'parositas')";
        QTest::newRow("row changed") << "UPDATE partner_kodok_naplo SET gep = 'máshol'";
    }
    void journalColumnsFilledByServer()
    {
        QFETCH(QString, statement);
        InstallJournal();
        AdminExec(kDb, QStringLiteral("GRANT INSERT, UPDATE ON partner_kodok_naplo TO \"Kavrosoftix_egyesit_User\""));
        InstallJournal();
        TZConnection connection;
        UseTestServer(connection, kDb);
        connection.Connect();
        try {
            connection.Execute(ToWin1250(statement));
            QFAIL("the login role wrote a column the server fills");
        } catch (const EZSQLException &e) {
            QCOMPARE(e.SqlState(), QByteArray("42501"));
        }
        // The program's own journal row goes in, numbered by the server.
        QVERIFY(Select(*form, 2, 12));
        form->Button1->click();
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT azonosito, muvelet, adatbazis_felhasznalo, "
                                               "ido > now() - interval '1 minute' FROM partner_kodok_naplo")),
                 QStringList{QStringLiteral("1|parositas|Kavrosoftix_egyesit_User|t")});
    }

    // pairing::CompletePair and the set-up script's kavro_teljes_par() are one
    // rule: they agree on every kind of row, half rows and zeros included.
    void completePairRuleAgrees()
    {
        RunSetupScript("suggest.sql");
        const QStringList rows = AdminRows(
            kDb, QStringLiteral("SELECT r.partner_kod_3, r.partner_kod_4, %1, "
                                "kavro_teljes_par(r.partner_kod_3, r.partner_kod_4) FROM (VALUES "
                                "(NULL::integer, NULL::integer), (NULL, 0), (0, NULL), (0, 0), (5, NULL), (NULL, 6), "
                                "(5, 0), (0, 6), (5, 6), (-5, 6)) AS r(partner_kod_3, partner_kod_4)")
                     .arg(pairing::CompletePair(QStringLiteral("r"))));
        QCOMPARE(rows, (QStringList{"<null>|<null>|f|f", "<null>|0|f|f", "0|<null>|f|f", "0|0|f|f",
                                    "5|<null>|f|f", "<null>|6|f|f", "5|0|f|f", "0|6|f|f", "5|6|t|t",
                                    "-5|6|t|t"}));
    }

    // A suggestion is stored only while neither partner has a complete pair.
    void requireUnpairedRefuses()
    {
        const QStringList before = PairTable(kDb);
        pairing::PairRequest request;
        request.Billing = PartnerOf(4, "Delta Kft");
        request.Logistics = PartnerOf(11, "Alfa Kft.");
        request.RequireUnpaired = true;
        try {
            StoreElsewhere(request);
            QFAIL("stored a pair for a partner that has one");
        } catch (const pairing::EPairingRefused &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("„Alfa Kft.” időközben párt kapott")), qPrintable(e.Message()));
        }
        QCOMPARE(PairTable(kDb), before);
        // Half rows are no pair: they are replaced.
        request.Billing = PartnerOf(2, "Béta Bt");
        request.Logistics = PartnerOf(13, "Gamma");
        QCOMPARE(StoreElsewhere(request).Replaced.size(), size_t(2));
    }

    // The session breaks while COMMIT is on its way: after the reconnect the
    // operator is told what the server did.
    void commitOutcome_data() { AddStrikeRows(); }
    void commitOutcome()
    {
        QFETCH(bool, committed);
        ProxiedLine line;
        form.reset();
        form = OpenWindow(line.Port());
        QCOMPARE(boxes->errors, QStringList());
        // COMMIT runs a deferred trigger that sleeps: the moment to strike.
        const SlowCommit slow(kDb, QStringLiteral("partner_kodok"), 0.5);
        const QStringList before = PairTable(kDb);
        QVERIFY(Select(*form, 2, 12));
        {
            Meanwhile strike([&] {
                StrikeDuringCommit(kDb, line, committed, [] {
                    return AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_3 = 2")) ==
                           QLatin1String("1");
                });
            });
            form->Button1->click();
            QCOMPARE(strike.Error(), QString());
        }
        const QString error = boxes->TakeError();
        if (committed) {
            QVERIFY2(error.endsWith(QStringLiteral("A pár tárolva.")), qPrintable(error));
            QCOMPARE(PairTable(kDb), PairedTable());
            QVERIFY(form->Pairing->CanUndo());
            QCOMPARE(SortedCodes(form->ZQuery_partner_3), (QList<int>{3, 4, 5}));
            QCOMPARE(SortedCodes(form->ZQuery_partner_4), (QList<int>{13, 14, 15}));
        } else {
            QVERIFY2(error.endsWith(QStringLiteral("A pár nem tárolódott.")), qPrintable(error));
            QCOMPARE(PairTable(kDb), before);
            QVERIFY(!form->Pairing->CanUndo());
        }
        QVERIFY(!form->ZConnection1->InTransaction());
        form.reset();
    }

    // The line is cut during COMMIT and the server, asked after the reconnect,
    // is still at work: the pairing stays in the window's history. Its undo
    // takes it back where it committed after all, and refuses, leaving the
    // pairing before it alone, where it did not.
    void commitOutcomeUnknown_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("committed later") << true;
        QTest::newRow("never committed") << false;
    }
    void commitOutcomeUnknown()
    {
        QFETCH(bool, committed);
        struct QuickPolls : Clock {
            qint64 NowMs() override { return QDateTime::currentMSecsSinceEpoch(); }
            void SleepMs(int) override { QThread::msleep(1); }
        } clock;
        struct ClockBack {
            ~ClockBack() { SetClock(nullptr); }
        } back;
        ProxiedLine line;
        form.reset();
        form = OpenWindow(line.Port());
        const std::vector<pairing::ServerIdentity> here{form->Pairing->Server()};
        form->Pairing->Store(RequestFor(4, 14), here); // the pairing before
        const QStringList before = PairTable(kDb);
        SlowCommit slow(kDb, QStringLiteral("partner_kodok"), 3);
        SetClock(&clock);
        QVERIFY(Select(*form, 2, 12));
        {
            Meanwhile cut([&] {
                if (!WaitForSleepingSession(kDb))
                    throw std::runtime_error("COMMIT never reached its trigger");
                line.Cut();
            });
            form->Button1->click();
            QCOMPARE(cut.Error(), QString());
        }
        const QString error = boxes->TakeError();
        QVERIFY2(error.contains(QStringLiteral("nem tudható, hogy a(z) „Béta Bt.” – „Béta Bt” pár tárolódott-e")) &&
                     error.contains(QStringLiteral("Ellenőrzés:")),
                 qPrintable(error));
        SetClock(nullptr);
        if (!committed)
            AdminExec(kDb, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                          "WHERE datname = current_database() AND wait_event = 'PgSleep'"));
        QTRY_VERIFY_WITH_TIMEOUT(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                                "datname = current_database() AND wait_event = "
                                                                "'PgSleep'")) == "0",
                                 10000);
        slow.End();
        QCOMPARE(PairTable(kDb).contains(kPair212), committed);
        QVERIFY(form->Pairing->CanUndo());
        form->ZQuery_partner->PingServerAndReconnect();
        if (committed) {
            // The window's own pair, not another operator's.
            pairing::PairRequest again = RequestFor(2, 12);
            again.RequireUnpaired = true;
            const auto outcome = form->Pairing->StorePage({again}, here);
            QVERIFY2(outcome[0].Refusal.contains(QStringLiteral("ez az ablak már tárolta")),
                     qPrintable(outcome[0].Refusal));
            QCOMPARE(form->Pairing->UndoLast(pairing::Origin::PartnerPage).Pairs.size(), size_t(1));
            QCOMPARE(PairTable(kDb), before);
        } else {
            try {
                form->Pairing->UndoLast(pairing::Origin::PartnerPage);
                QFAIL("took back a pairing that never committed");
            } catch (const pairing::EPairingRefused &e) {
                QVERIFY2(e.Message().contains(QStringLiteral("nem történt meg")), qPrintable(e.Message()));
            }
            QCOMPARE(PairTable(kDb), before);
        }
        // Next, the pairing before.
        QVERIFY(form->Pairing->CanUndo());
        form->Pairing->UndoLast(pairing::Origin::PartnerPage);
        QVERIFY(!PairTable(kDb).contains(QStringLiteral("4|Delta Kft|14|Delta")));
        QVERIFY(!form->Pairing->CanUndo());
        form.reset();
    }

private:
    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const QByteArray operatorSpec = qgetenv("KAVRO_PAIRING_OPERATOR");
    if (!operatorSpec.isEmpty())
        return RunOperator(operatorSpec);
    TestPairing test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_pairing.moc"
