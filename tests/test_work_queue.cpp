// The work queue against the real server (schema/queue.sql, pairing::WorkQueue):
// its order and what it passes by, windows claiming and storing at once (also
// with the role's default isolation set to repeatable read or serializable),
// a lease that ran out taken over, the lease going with a store and its holder
// in the journal, and the message when the set-up is missing. Then two real
// windows on the suggestions page, offscreen in this process.

#include "support/CommitCut.h"
#include "support/TestSupport.h"
#include "support/WindowsAtOnce.h"

#include "app/Unit1.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pairing/Pairing.h"
#include "pairing/WorkQueue.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace testsupport;
using pairing::Partner;
using pairing::WorkQueue;

namespace {

const QString kDb = QStringLiteral("kavro_test_work_queue");

std::unique_ptr<TZConnection> Connect(const QString &database = kDb)
{
    auto connection = std::make_unique<TZConnection>();
    UseTestServer(*connection, database);
    connection->Connect();
    return connection;
}

QList<int> Codes(const std::vector<Partner> &partners)
{
    QList<int> codes;
    for (const Partner &p : partners)
        codes << p.Kod;
    return codes;
}

QList<int> Ints(const QStringList &texts)
{
    QList<int> values;
    for (const QString &t : texts)
        values << t.toInt();
    return values;
}

// The suggestions page's queue: logistics partners without a complete pair, by name.
QList<int> PageOrder()
{
    return Ints(AdminRows(kDb, QStringLiteral(
        "SELECT kod FROM partner_4 p WHERE kod <> 0 AND NOT EXISTS (SELECT 1 FROM partner_kodok k "
        "WHERE k.partner_kod_4 = p.kod AND k.partner_kod_3 <> 0) ORDER BY nev, kod")));
}

// n logistics partners 1001.. and as many billing partners 1..n, nothing paired.
void ManyPartners(int n)
{
    AdminExec(kDb, QStringLiteral("TRUNCATE partner_kodok, partner_3, partner_4, partner_foglalas;"
                                  "INSERT INTO partner_3 SELECT g, 'Számlázó ' || g FROM generate_series(1, %1) g;"
                                  "INSERT INTO partner_4 SELECT 1000 + g, 'Ügyfél ' || lpad(g::text, 4, '0') "
                                  "  FROM generate_series(1, %1) g;")
                              .arg(n));
}

} // namespace

class TestWorkQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queueOrderIsThePagesAndPairedArePassedBy();
    void skippedComeBackOnlyWhenNothingElseIsLeft();
    void windowsClaimingAndStoringAtOnce_data();
    void windowsClaimingAndStoringAtOnce();
    void expiredLeaseIsTakenOver();
    void claimPassesByAPartnerBeingStored();
    void storeGivesTheLeaseBackAndTheJournalNamesTheHolder();
    void onlyAStoreGivesAnotherWindowsLeaseBack();
    void leaseGivenBackIsNeverRenewed();
    void missingSetupNamesTheScript();

    void twoWindowsNeverShowTheSamePartner();
    void pageWithoutTheQueueWorksAsBefore();

private:
    std::unique_ptr<TZConnection> m_conn;
};

namespace {

QString LabelText(const TForm1 &form, const char *name)
{
    const auto *label = form.Javaslatok->findChild<QLabel *>(QLatin1String(name));
    return label && label->isVisible() ? label->text() : QString();
}

int Leases() { return AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")).toInt(); }

} // namespace

void TestWorkQueue::initTestCase()
{
    FreshDatabase(kDb);
    LoadSetupScript(kDb, QStringLiteral("suggest.sql"));
    LoadSetupScript(kDb, QStringLiteral("journal.sql"));
    LoadSetupScript(kDb, QStringLiteral("decision.sql"));
    LoadSetupScript(kDb, QStringLiteral("queue.sql"));
    // A second run changes nothing and fails nothing.
    LoadSetupScript(kDb, QStringLiteral("queue.sql"));
}

void TestWorkQueue::init()
{
    // Names whose Hungarian order is not their byte order (cs after cz, Á
    // beside A), a name twice, a complete pair, and a half row that pairs nobody.
    AdminExec(kDb, QStringLiteral(
        "TRUNCATE partner_kodok, partner_3, partner_4, partner_foglalas, partner_kodok_naplo;"
        "INSERT INTO partner_3 VALUES (0, '- nincs -'), (1, 'Alfa Kft.'), (2, 'Béta Bt.');"
        "INSERT INTO partner_4 VALUES (0, '- nincs -'), (11, 'Csaba Kft.'), (12, 'Czinege Bt.'),"
        " (13, 'Ábel Zrt.'), (14, 'Abbas Kft.'), (15, 'Zoltán Bt.'), (16, 'Cukor Kft.'), (17, 'Abbas Kft.'),"
        " (18, 'Párban Kft.'), (19, 'Félsor Kft.');"
        "INSERT INTO partner_kodok VALUES (1, 'Alfa Kft.', 18, 'Párban Kft.'), (0, NULL, 19, 'Félsor Kft.');"));
    m_conn = Connect();
}

void TestWorkQueue::cleanup()
{
    m_conn.reset();
    AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" IN DATABASE %1 "
                                                         "RESET default_transaction_isolation")
                                              .arg(kDb));
}

void TestWorkQueue::queueOrderIsThePagesAndPairedArePassedBy()
{
    const QList<int> order = PageOrder();
    QCOMPARE(order.size(), 8); // 18 has a pair, 19 only a half row
    QVERIFY(!order.contains(18));

    WorkQueue queue(*m_conn);
    QCOMPARE(Codes(queue.Claim(0, 100)), order);
    // From a position on, then from the start; what it held before and did
    // not get again is given back.
    QCOMPARE(Codes(queue.Claim(order[5], 4)), (QList<int>{order[5], order[6], order[7], order[0]}));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QStringLiteral("4"));
    // An unknown position: from the start.
    QCOMPARE(Codes(queue.Claim(999, 1)), QList<int>{order[0]});

    // Another window is offered neither what this one holds nor the paired.
    WorkQueue other(*m_conn);
    QCOMPARE(Codes(other.Claim(order[0], 2)), (QList<int>{order[1], order[2]}));
    QCOMPARE(other.LastHeldByOthers(), 1);
    QCOMPARE(queue.HeldByOthers(), 2);
    QCOMPARE(other.HeldByOthers(), 1);
    other.ReleaseAll();
    QCOMPARE(queue.HeldByOthers(), 0);
    QCOMPARE(queue.Renew(), std::vector<int>{order[0]});

    // Bound to its server: pointed elsewhere, the connection is not used.
    m_conn->Database = kDb + QStringLiteral("_elsewhere");
    QVERIFY_THROWS_EXCEPTION(Exception, queue.Claim(0, 1));
    QVERIFY(m_conn->Connected());
}

void TestWorkQueue::skippedComeBackOnlyWhenNothingElseIsLeft()
{
    AdminExec(kDb, QStringLiteral("DELETE FROM partner_4 WHERE kod NOT IN (0, 11, 12, 13)"));
    const QList<int> order = PageOrder(); // Ábel, Csaba, Czinege... in Hungarian order
    QCOMPARE(order.size(), 3);
    WorkQueue mine(*m_conn), theirs(*m_conn);

    QCOMPARE(Codes(mine.Claim(0, 1)), QList<int>{order[0]});
    mine.Skip(order[0]);
    // Handed back: another window gets it at once.
    QCOMPARE(Codes(theirs.Claim(0, 2)), (QList<int>{order[0], order[1]}));
    QCOMPARE(Codes(mine.Claim(order[0], 3)), QList<int>{order[2]});
    mine.Skip(order[2]);
    // Nothing else left: the skipped one comes back.
    QCOMPARE(Codes(mine.Claim(order[2], 3)), QList<int>{order[2]});
    // Something else free again: only that one, not the skipped ones.
    theirs.ReleaseAll();
    QCOMPARE(Codes(mine.Claim(0, 3)), QList<int>{order[1]});
}

void TestWorkQueue::windowsClaimingAndStoringAtOnce_data()
{
    QTest::addColumn<QString>("isolation");
    QTest::newRow("server default") << QString();
    QTest::newRow("repeatable read") << QStringLiteral("repeatable read");
    QTest::newRow("serializable") << QStringLiteral("serializable");
}

// Four windows on their own sessions walk the queue from its start as fast as
// they can: each claims the partner to show and two more, checks that no other
// window holds what it shows, and stores it with a billing partner of its own.
// No store is refused because another window had the partner, and no partner
// is stored twice.
void TestWorkQueue::windowsClaimingAndStoringAtOnce()
{
    QFETCH(QString, isolation);
    if (!isolation.isEmpty())
        AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" IN DATABASE %1 "
                                                             "SET default_transaction_isolation = '%2'")
                                                  .arg(kDb, isolation));
    constexpr int kWindows = 4, kStores = 15;
    ManyPartners(kWindows * kStores + 20);

    const WindowsOutcome outcome = ClaimAndStoreAtOnce(
        kDb, pairing::PairKind::Partners(), kWindows, kStores,
        [](int billingKod, const Partner &shown) {
            pairing::PairRequest request;
            request.Logistics = shown;
            request.Billing = {billingKod, QByteArray("Számlázó")};
            request.RequireUnpaired = true;
            return request;
        },
        [&isolation](TZConnection &connection) {
            const QByteArray applied = PQgetvalue(connection.Execute("SHOW default_transaction_isolation").get(), 0, 0);
            if (!isolation.isEmpty() && applied != isolation.toLatin1())
                throw Exception(QStringLiteral("the role's isolation did not apply"));
        });
    QVERIFY2(outcome.Problems.isEmpty(), qPrintable(outcome.Problems.join(QLatin1Char('\n'))));
    QCOMPARE(outcome.Refused, 0);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) || '|' || count(DISTINCT partner_kod_4) FROM partner_kodok "
                                            "WHERE partner_kod_3 <> 0 AND partner_kod_4 <> 0")),
             QStringLiteral("%1|%1").arg(kWindows * kStores));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QStringLiteral("0"));
}

void TestWorkQueue::expiredLeaseIsTakenOver()
{
    const int first = PageOrder().first();
    WorkQueue crashed(*m_conn), other(*m_conn);
    QCOMPARE(Codes(crashed.Claim(0, 1)), QList<int>{first});
    QVERIFY(other.Claim(first, 1).front().Kod != first);

    // The window stopped renewing; its lease ran out.
    AdminExec(kDb, QStringLiteral("UPDATE partner_foglalas SET lejar = now() - interval '1 second'"));
    QCOMPARE(other.HeldByOthers(), 0);
    QCOMPARE(Codes(other.Claim(first, 1)), QList<int>{first});
    // The window that lost it learns so at its next renewal.
    QCOMPARE(crashed.Renew(), std::vector<int>{});
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QStringLiteral("1"));

    // A lease renewed in time is not taken.
    const int renewedSeconds = AdminValue(kDb, QStringLiteral(
        "SELECT round(extract(epoch FROM lejar - now())) FROM partner_foglalas")).toInt();
    QVERIFY2(renewedSeconds > WorkQueue::kLeaseSeconds - 10 && renewedSeconds <= WorkQueue::kLeaseSeconds,
             qPrintable(QString::number(renewedSeconds)));
    QVERIFY(WorkQueue::kRenewIntervalMs < WorkQueue::kLeaseSeconds * 1000 / 2);
    QVERIFY(Codes(crashed.Claim(first, 1)) != QList<int>{first});
}

// While another window's store of a partner is under way (its COMMIT kept
// waiting, the partner's lease lock held), a claim does not wait for it: it
// returns at once with the next partner. The claiming session gives up on any
// lock wait after a second, so that a claim that waits fails here, not hangs.
void TestWorkQueue::claimPassesByAPartnerBeingStored()
{
    const QList<int> order = PageOrder();
    const SlowCommit slow(kDb, QStringLiteral("partner_kodok"), 3);
    m_conn->Execute("SET lock_timeout = '1s'");
    WorkQueue queue(*m_conn);
    std::vector<Partner> claimed;
    QString waited;
    {
        Meanwhile store([&] {
            auto other = Connect();
            pairing::PairRequest request;
            request.Billing = {2, QByteArray("Béta Bt.")};
            request.Logistics = {order[0], std::nullopt};
            pairing::StorePair(*other, request);
        });
        QVERIFY(WaitForSleepingSession(kDb));
        try {
            claimed = queue.Claim(0, 1);
        } catch (const Exception &e) {
            waited = e.Message();
        }
        QCOMPARE(store.Error(), QString());
    }
    QCOMPARE(waited, QString());
    QCOMPARE(Codes(claimed), QList<int>{order[1]});
    QCOMPARE(PageOrder(), order.mid(1));
}

void TestWorkQueue::storeGivesTheLeaseBackAndTheJournalNamesTheHolder()
{
    const QList<int> order = PageOrder();
    WorkQueue queue(*m_conn), other(*m_conn);
    const std::vector<Partner> held = queue.Claim(0, 2);
    QCOMPARE(other.HeldByOthers(), 2);

    pairing::PairRequest request;
    request.Billing = {2, QByteArray("Béta Bt.")};
    request.Logistics = held.front();
    pairing::StorePair(*m_conn, request);

    QCOMPARE(other.HeldByOthers(), 1);
    QCOMPARE(queue.Renew(), std::vector<int>{order[1]});
    const QString holder = QStringLiteral("%1@%2, folyamat %3")
                               .arg(FromWin1250(queue.Owner().User), FromWin1250(queue.Owner().Host))
                               .arg(QCoreApplication::applicationPid());
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT foglalo FROM partner_kodok_naplo")), holder);

    // Stored without a lease (the partner page): nobody held it.
    request.Billing = {1, QByteArray("Alfa Kft.")};
    request.Logistics = {order[4], std::nullopt};
    pairing::StorePair(*m_conn, request);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT coalesce(foglalo, '<none>') FROM partner_kodok_naplo "
                                            "ORDER BY azonosito DESC LIMIT 1")),
             QStringLiteral("<none>"));
}

// Another session cannot drop a window's lease, or learn its holder, with a
// pair it writes and takes away again: only a committed pair of the partner
// gives the lease back.
void TestWorkQueue::onlyAStoreGivesAnotherWindowsLeaseBack()
{
    const QList<int> order = PageOrder();
    auto victimSession = Connect();
    WorkQueue victim(*victimSession);
    QCOMPARE(Codes(victim.Claim(order[0], 1)), QList<int>{order[0]});
    const QByteArray kod = QByteArray::number(order[0]);

    m_conn->StartTransaction("READ COMMITTED");
    m_conn->Execute("INSERT INTO partner_kodok VALUES (2, 'Béta Bt.', $1::integer, 'x')", {kod});
    // Whatever the role may call on the lease of that partner tells nobody.
    const bool releaseCallable = AdminValue(kDb, QStringLiteral("SELECT to_regprocedure("
                                                                "'kavro_foglalas_tarolva(integer)') IS NOT NULL")) ==
                                 QStringLiteral("t");
    if (releaseCallable) {
        PGresultPtr told = m_conn->Execute("SELECT public.kavro_foglalas_tarolva($1::integer)", {kod});
        QVERIFY2(PQgetisnull(told.get(), 0, 0), PQgetvalue(told.get(), 0, 0));
    }
    m_conn->Execute("DELETE FROM partner_kodok WHERE partner_kod_4 = $1::integer", {kod});
    m_conn->Commit();
    QCOMPARE(victim.Renew(), std::vector<int>{order[0]});
    QVERIFY_THROWS_EXCEPTION(EZSQLException, m_conn->Execute("INSERT INTO partner_kodok_naplo (muvelet, foglalo) "
                                                             "VALUES ('parositas', 'kitalált')"));

    // A pair that stays: the lease goes as it commits, also when written
    // without the program (a grid edit).
    m_conn->Execute("INSERT INTO partner_kodok VALUES (2, 'Béta Bt.', $1::integer, 'x')", {kod});
    QCOMPARE(victim.Renew(), std::vector<int>());
    QCOMPARE(Leases(), 0);
}

// A claim gives back what it no longer shows, but only tries each lease's
// lock: one another transaction has at that moment stays for a while, and
// the window's renewal gives it back instead of renewing it.
void TestWorkQueue::leaseGivenBackIsNeverRenewed()
{
    const QList<int> order = PageOrder();
    WorkQueue queue(*m_conn);
    QCOMPARE(Codes(queue.Claim(order[0], 2)), (QList<int>{order[0], order[1]}));
    auto locker = Connect();
    locker->StartTransaction("READ COMMITTED");
    locker->Execute("SELECT pg_advisory_xact_lock(1263534085, $1::integer)", {QByteArray::number(order[1])});
    QCOMPARE(Codes(queue.Claim(order[0], 1)), QList<int>{order[0]});
    QCOMPARE(Leases(), 2); // order[1]'s lease could not go yet
    locker->Commit();

    QCOMPARE(queue.Renew(), std::vector<int>{order[0]});
    QCOMPARE(Leases(), 1);
    WorkQueue other(*m_conn);
    QCOMPARE(Codes(other.Claim(order[1], 1)), QList<int>{order[1]});
    // Given back by the window itself: not renewed either.
    queue.Release({order[0]});
    QCOMPARE(queue.Renew(), std::vector<int>());
}

void TestWorkQueue::missingSetupNamesTheScript()
{
    QVERIFY(pairing::CheckWorkQueueSetup(*m_conn).Ready);
    // The role reaches the leases only through the functions.
    QVERIFY_THROWS_EXCEPTION(EZSQLException, m_conn->Execute("SELECT munkamenet FROM partner_foglalas"));

    const QString bare = kDb + QStringLiteral("_bare");
    FreshDatabase(bare);
    auto other = Connect(bare);
    const pairing::WorkQueueSetup setup = pairing::CheckWorkQueueSetup(*other);
    QVERIFY(!setup.Ready);
    QVERIFY2(setup.Missing.contains(QStringLiteral("queue.sql")), qPrintable(setup.Missing));
    QVERIFY(setup.Missing.startsWith(QStringLiteral("A munkasorhoz")));
    QVERIFY(!setup.Missing.contains(QStringLiteral("kavro_")));

    // Without the queue a store works as before.
    AdminExec(bare, QStringLiteral("INSERT INTO partner_3 VALUES (1, 'A'); INSERT INTO partner_4 VALUES (2, 'B')"));
    pairing::PairRequest request;
    request.Billing = {1, QByteArray("A")};
    request.Logistics = {2, QByteArray("B")};
    pairing::StorePair(*other, request);
    QCOMPARE(PairTable(bare), QStringList{QStringLiteral("1|A|2|B")});
}

// Each window claims the partner it shows and two more; the other window is
// given the next free ones. A store moves on to the partner read ahead, a skip
// hands the partner to the other window, and leaving the page gives
// everything back.
void TestWorkQueue::twoWindowsNeverShowTheSamePartner()
{
    Boxes boxes;
    // Every logistics partner's best candidate is its billing namesake.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 SELECT kod + 100, nev FROM partner_4 WHERE kod <> 0"));
    const QList<int> order = PageOrder();
    auto first = OpenSuggestionsWindow(kDb);
    QVERIFY(first);
    QCOMPARE(ShownPartner(*first), order[0]);
    auto second = OpenSuggestionsWindow(kDb);
    QVERIFY(second);
    QCOMPARE(ShownPartner(*second), order[3]);
    QCOMPARE(Leases(), 6);
    QVERIFY2(LabelText(*second, "Progress").endsWith(QStringLiteral("más munkatársaknál: 3")),
             qPrintable(LabelText(*second, "Progress")));

    // Stored: on to the partner read ahead, not the other window's.
    QTest::keyClick(first->Javaslatok->CandidateView(), Qt::Key_1);
    QTest::keyClick(first->Javaslatok->CandidateView(), Qt::Key_Return);
    QCOMPARE(boxes.errors, QStringList());
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE foglalo IS NOT NULL")),
             QStringLiteral("1"));
    QCOMPARE(ShownPartner(*first), order[1]);

    // Skipped: the other window gets it when it asks for it.
    QTest::mouseClick(first->Javaslatok->findChild<QPushButton *>(QStringLiteral("SkipButton")), Qt::LeftButton);
    QCOMPARE(ShownPartner(*first), order[2]);
    QTest::mouseClick(second->Javaslatok->QueueView()->viewport(), Qt::LeftButton, {},
                      second->Javaslatok->QueueView()->visualRect(second->Javaslatok->Queue()->index(0, 0)).center());
    QCOMPARE(ShownPartner(*second), order[1]);
    QVERIFY(ShownPartner(*first) != ShownPartner(*second));

    // A click on the other window's partner shows the next free one instead.
    const int theirs = second->Javaslatok->Queue()->Find(order[1]);
    const int atFirst = first->Javaslatok->Queue()->Find(order[1]);
    QVERIFY(theirs >= 0 && atFirst >= 0);
    QTest::mouseClick(first->Javaslatok->QueueView()->viewport(), Qt::LeftButton, {},
                      first->Javaslatok->QueueView()->visualRect(first->Javaslatok->Queue()->index(atFirst, 0)).center());
    QVERIFY(ShownPartner(*first) != order[1]);
    QVERIFY(ShownPartner(*first) != 0);
    // It says why, and the row highlighted is the partner shown.
    const QString theirName = FromWin1250(*first->Javaslatok->Queue()->PartnerAt(atFirst).Nev);
    QVERIFY2(LabelText(*first, "Status").startsWith(QStringLiteral("„%1” most egy másik munkatársnál van").arg(theirName)),
             qPrintable(LabelText(*first, "Status")));
    QTRY_COMPARE(first->Javaslatok->QueueView()->selectionModel()->selectedRows().value(0).row(),
                 first->Javaslatok->CurrentQueueRow());
    QCOMPARE(first->Javaslatok->QueueView()->selectionModel()->selectedRows().size(), 1);

    // A partner skipped here opens again with a click, and is no longer skipped.
    const int skipped = ShownPartner(*first);
    QTest::mouseClick(first->Javaslatok->findChild<QPushButton *>(QStringLiteral("SkipButton")), Qt::LeftButton);
    QVERIFY(ShownPartner(*first) != skipped);
    QVERIFY(LabelText(*first, "Progress").contains(QStringLiteral("kihagyva: 1")));
    const int skippedRow = first->Javaslatok->Queue()->Find(skipped);
    QTest::mouseClick(first->Javaslatok->QueueView()->viewport(), Qt::LeftButton, {},
                      first->Javaslatok->QueueView()->visualRect(first->Javaslatok->Queue()->index(skippedRow, 0)).center());
    QCOMPARE(ShownPartner(*first), skipped);
    QCOMPARE(LabelText(*first, "Status"), QString());
    QVERIFY(LabelText(*first, "Progress").contains(QStringLiteral("kihagyva: 0")));
    QTRY_COMPARE(first->Javaslatok->QueueView()->selectionModel()->selectedRows().value(0).row(), skippedRow);

    // Leaving the page gives its partners back; coming back claims again.
    const int before = Leases();
    first->PageControl1->setCurrentWidget(first->TabSheet2);
    QVERIFY(Leases() < before);
    first->PageControl1->setCurrentWidget(first->Javaslatok);
    QTRY_COMPARE(Leases(), before);

    // Closing a window (the program) gives its partners back, the other's stay.
    second->close();
    QTRY_VERIFY(Leases() < before);
    QVERIFY(Leases() > 0);
    first->close();
    QTRY_COMPARE(Leases(), 0);
    QCOMPARE(boxes.errors, QStringList());
}

// Without queue.sql the page shows the queue and stores as before, and says
// what to run.
void TestWorkQueue::pageWithoutTheQueueWorksAsBefore()
{
    Boxes boxes;
    const QString plain = kDb + QStringLiteral("_plain");
    FreshDatabase(plain);
    LoadSetupScript(plain, QStringLiteral("suggest.sql"));
    AdminExec(plain, QStringLiteral("INSERT INTO partner_3 VALUES (1, 'Alfa Kft.');"
                                    "INSERT INTO partner_4 VALUES (11, 'Alfa Kft'), (12, 'Béta Bt')"));
    auto form = OpenSuggestionsWindow(plain);
    QVERIFY(form);
    QCOMPARE(ShownPartner(*form), 11);
    QVERIFY2(LabelText(*form, "QueueMissing").contains(QStringLiteral("queue.sql")),
             qPrintable(LabelText(*form, "QueueMissing")));
    QVERIFY(!LabelText(*form, "Progress").contains(QStringLiteral("más munkatársaknál")));
    QTest::keyClick(form->Javaslatok->CandidateView(), Qt::Key_1);
    QTest::keyClick(form->Javaslatok->CandidateView(), Qt::Key_Return);
    QCOMPARE(boxes.errors, QStringList());
    QCOMPARE(PairTable(plain), QStringList{QStringLiteral("1|Alfa Kft.|11|Alfa Kft")});
    QCOMPARE(ShownPartner(*form), 12);
}

KAVRO_TEST_MAIN(TestWorkQueue)
#include "test_work_queue.moc"
