// The review page of the sure band against a real server, in the real window
// offscreen: a page shown ticked, Space and a click on a box, Enter storing
// only the ticked pairs, skipping a page, Ctrl+Z taking the page back, a pair
// another operator took meanwhile refused on its row, two windows never shown
// the same pairs, the missing set-up, and which words are marked as differing.

#include "app/Unit1.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pages/partner/PartnerUndo.h"
#include "pages/review/ReviewModel.h"
#include "pages/review/ReviewPage.h"
#include "pages/review/WordMarks.h"
#include "support/ReviewRows.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QGuiApplication>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_review");

// Sixty sure pairs, logistics codes 101..160 with billing codes 1..60: a page
// of fifty and ten more. The band is written directly: which pairs are sure is
// test_band's business.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
TRUNCATE partner_kodok, partner_3, partner_4, partner_kodok_naplo, partner_foglalas, kavro_biztos, kavro_nem_par,
    kavro_biztos_nincs, partner_nincs_par;
INSERT INTO partner_3 VALUES (0, '- nincs partner -');
INSERT INTO partner_4 VALUES (0, '- nincs partner -');
INSERT INTO partner_3 SELECT i, format('Dunai Fuvarozó %s Kft.', i) FROM generate_series(1, 60) AS i;
INSERT INTO partner_4 SELECT 100 + i, format('DUNAI FUVAROZO %s KFT', i) FROM generate_series(1, 60) AS i;
INSERT INTO partner_3 VALUES (900, 'Más Cég Bt.');
INSERT INTO kavro_biztos (partner_kod_4, partner_kod_3, nev_4, nev_3, pont, masodik, frissitve)
    SELECT 100 + i, i, format('DUNAI FUVAROZO %s KFT', i), format('Dunai Fuvarozó %s Kft.', i), 0.95, NULL, now()
      FROM generate_series(1, 60) AS i;
-- One of them sure by its tax numbers, its names scoring low.
UPDATE kavro_biztos SET adoszam = true, pont = 0.55 WHERE partner_kod_4 = 102;
)SQL";

int Count(const QString &sql) { return AdminValue(kDb, sql).toInt(); }

// A store or an undo that breaks at one pair: its statement on partner_kodok
// sleeps, and then its session is killed or the window's statement limit
// stops it.
void SlowOn(const char *when, int logisticsKod, double seconds)
{
    AdminExec(kDb, QStringLiteral("CREATE OR REPLACE FUNCTION t_slow_on() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                  "BEGIN IF coalesce(NEW.partner_kod_4, OLD.partner_kod_4) = %1 THEN "
                                  "PERFORM pg_sleep(%2); END IF; RETURN coalesce(NEW, OLD); END $$; "
                                  "DROP TRIGGER IF EXISTS t_slow_on ON partner_kodok; "
                                  "CREATE TRIGGER t_slow_on BEFORE %3 ON partner_kodok FOR EACH ROW "
                                  "EXECUTE FUNCTION t_slow_on()")
                       .arg(logisticsKod)
                       .arg(seconds)
                       .arg(QLatin1String(when)));
}

void NotSlow() { AdminExec(kDb, QStringLiteral("DROP TRIGGER IF EXISTS t_slow_on ON partner_kodok")); }

} // namespace

class TestReviewPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageShownTicked();
    void enterStoresOnlyTheTickedAndCtrlZTakesThePageBack();
    void untickedPairStaysUntickedOnReturn_data();
    void untickedPairStaysUntickedOnReturn();
    void skipStoresNothing();
    void pairTakenMeanwhileIsRefusedOnItsRow_data();
    void pairTakenMeanwhileIsRefusedOnItsRow();
    void leaseGoneWithAnotherStoreSaysSo();
    void pageOutOfSightAndBack_data();
    void pageOutOfSightAndBack();
    void pageStoreBrokenMidway_data();
    void pageStoreBrokenMidway();
    void pageUndoBrokenMidway_data();
    void pageUndoBrokenMidway();
    void twoWindowsNeverShowTheSamePairs();
    void noCounterpartPageStoresTheTickedAsDecisions();
    void undoPromiseFollowsOtherPages();
    void nothingToShowFollowsTheCountOfTheSameRead();
    void partialStoreIsReadableAtTheDefaultSize();
    void tabGoesRoundThePageAndTheListShowsTheFocus();
    void demoDataShowsWhatThePagesDo();
    void missingSetUpSaysWhatToRun();
    void differingWordsAreMarked_data();
    void differingWordsAreMarked();

private:
    // A window on the database, showing the review page once it has read.
    std::unique_ptr<TForm1> OpenWindow(const QString &database);
    ReviewPage *page() const { return form->BiztosParok; }
    // Presses the key while the pair made slow by SlowOn breaks: its session
    // killed, or the window's statement limit reached.
    void BreakDuring(bool killed, int key, Qt::KeyboardModifiers modifiers = {})
    {
        TZConnection &connection = *form->ZConnection1;
        const int limit = connection.StatementTimeoutMs;
        {
            Meanwhile strike([&] {
                if (killed && !WaitForSleepingSession(kDb))
                    throw std::runtime_error("the slow pair was never reached");
                if (killed)
                    TerminateSessions(kDb);
            });
            if (!killed)
                connection.StatementTimeoutMs = 1000;
            Key(key, modifiers);
            connection.StatementTimeoutMs = limit;
            QCOMPARE(strike.Error(), QString());
        }
        NotSlow();
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(page()->View(), Qt::Key(key), modifiers);
    }

    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

void TestReviewPage::initTestCase()
{
    FreshDatabase(kDb);
    for (const char *script : {"suggest.sql", "journal.sql", "decision.sql", "queue.sql", "band.sql"})
        LoadSetupScript(kDb, QLatin1String(script));
}

void TestReviewPage::init()
{
    AdminExec(kDb, QString::fromUtf8(kFixture));
    boxes = std::make_unique<Boxes>();
    form = OpenWindow(kDb);
    QVERIFY(form);
}

void TestReviewPage::cleanup()
{
    form.reset();
    boxes.reset();
}

std::unique_ptr<TForm1> TestReviewPage::OpenWindow(const QString &database)
{
    auto window = std::make_unique<TForm1>();
    window->Timer1->stop();
    UseTestServer(*window->ZConnection1, database);
    window->RadioButton_data_local->setChecked(true);
    window->Timer1->stop();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->PageControl1->setCurrentWidget(window->BiztosParok);
    ReviewPage *review = window->BiztosParok;
    if (!QTest::qWaitFor([&] { return review->Model()->Count() > 0 || !boxes->errors.isEmpty() ||
                                      review->findChild<QLabel *>(QStringLiteral("SetupMissing"))->isVisible(); }))
        return nullptr;
    review->View()->setFocus();
    return window;
}

void TestReviewPage::pageShownTicked()
{
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(form->PageControl1->tabText(form->PageControl1->indexOf(page())), QStringLiteral("Biztos párok"));
    QCOMPARE(Codes(page()), Range(101, 150));
    QCOMPARE(page()->Model()->TickedOpen().size(), size_t(50));
    QCOMPARE(page()->Model()->index(0, ReviewModel::ColScore).data().toString(), QStringLiteral("95%"));
    // A pair by tax numbers says so, in full, at the window's default size.
    const QModelIndex byTax = page()->Model()->index(1, ReviewModel::ColScore);
    QCOMPARE(byTax.data().toString(), QStringLiteral("azonos adószám, 55%"));
    QVERIFY(byTax.data(Qt::ToolTipRole).toString().contains(QStringLiteral("ugyanazé az adózóé")));
    QCOMPARE(form->size(), QSize(1013, 517));
    QVERIFY(page()->View()->columnWidth(ReviewModel::ColScore)
            >= page()->View()->fontMetrics().horizontalAdvance(byTax.data().toString()));
    QTRY_VERIFY2(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 60   ·   tárolva ebben a "
                                                                   "munkamenetben: 0")),
                 qPrintable(ProgressText(page())));
    QVERIFY(Text(page(), "KeyHelp").replace(QChar::Nbsp, QLatin1Char(' ')).contains(QStringLiteral("Ctrl+→: oldal kihagyása")));
    // The window holds the page, nothing more.
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 50);
}

void TestReviewPage::enterStoresOnlyTheTickedAndCtrlZTakesThePageBack()
{
    form->Timer1Timer(); // the partner page's lists, to see them follow
    QCOMPARE(boxes->errors, QStringList());
    QTRY_VERIFY(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 60 ")));
    page()->View()->setFocus();
    // Space unticks the current row (the first); a click on the third row's box
    // unticks it.
    Key(Qt::Key_Space);
    QTableView *view = page()->View();
    const QRect box = view->visualRect(page()->Model()->index(2, ReviewModel::ColTick));
    QStyleOptionViewItem option;
    option.rect = box;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, indicator.center());
    QCOMPARE(page()->Model()->TickedOpen().size(), size_t(48));
    QVERIFY(!page()->Model()->At(0).Ticked);
    QVERIFY(!page()->Model()->At(2).Ticked);
    QVERIFY(ProgressText(page()).endsWith(QStringLiteral("ebből bejelölve: 48")));

    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 48);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_4 IN (101, 103)")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'biztos'")), 48);
    // The two unticked are "not this pair", journaled, and never offered again.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, partner_kod_4 FROM kavro_nem_par ORDER BY 2")),
             QStringList({QStringLiteral("1|101"), QStringLiteral("3|103")}));
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'elutasitas'")), 2);
    // On to the next page: the ten left, not round to the two rejected.
    QCOMPARE(Codes(page()), Range(151, 160));
    QVERIFY2(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 10   ·   tárolva ebben a "
                                                               "munkamenetben: 48")),
             qPrintable(ProgressText(page())));
    QVERIFY(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 48 pár. Elutasítva")));
    // The partner page hears of it when turned to; back here, the page is
    // claimed again.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QTRY_COMPARE(RowOf(form->ZQuery_partner_4, 102), -1);
    QVERIFY(RowOf(form->ZQuery_partner_4, 101) >= 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 0);
    form->PageControl1->setCurrentWidget(page());
    QTRY_COMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 10);
    page()->View()->setFocus();

    // Ctrl+Z: the whole page back with its rejections, and shown again from
    // its first pair, the two the operator unticked still unticked.
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_nem_par")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'elutasitas_vissza'")), 2);
    QCOMPARE(Codes(page()), Range(101, 150));
    QVERIFY(!page()->Model()->At(0).Ticked && !page()->Model()->At(2).Ticked && page()->Model()->At(1).Ticked);
    QVERIFY(Text(page(), "Status").startsWith(
        QStringLiteral("Visszavonva: a biztos párok utolsó tárolt oldala, 48 pár.")));
    QVERIFY(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 60   ·   tárolva ebben a "
                                                              "munkamenetben: 0")));
    QVERIFY(!form->Pairing->CanUndo());
}

// A pair unticked stays unticked when the page is claimed again, on coming
// back from another tab, on F5, or after Ctrl+→ brought it round again, and
// Enter then rejects it.
void TestReviewPage::untickedPairStaysUntickedOnReturn_data()
{
    QTest::addColumn<int>("how"); // 0: another tab, 1: F5, 2: Ctrl+→
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("back from another tab") << 0 << Range(101, 150);
    QTest::newRow("F5") << 1 << Range(101, 150);
    QTest::newRow("Ctrl+→ round") << 2 << (Range(151, 160) << Range(101, 140));
}

void TestReviewPage::untickedPairStaysUntickedOnReturn()
{
    QFETCH(int, how);
    QFETCH(QList<int>, codes);
    QTRY_VERIFY(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 60 ")));
    Key(Qt::Key_Down);
    Key(Qt::Key_Space); // the second row, 102
    QVERIFY(!page()->Model()->At(1).Ticked);
    if (how == 0) {
        form->PageControl1->setCurrentWidget(form->TabSheet2);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 0);
        form->PageControl1->setCurrentWidget(page());
        QTRY_COMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 50);
    } else if (how == 1) {
        Key(Qt::Key_F5);
    } else {
        Key(Qt::Key_Right, Qt::ControlModifier);
    }
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Codes(page()), codes);
    const int row = page()->Model()->Find(102);
    QCOMPARE(page()->Model()->index(row, ReviewModel::ColState).data().toString(),
             QStringLiteral("nem ez a pár: Enterre elutasítva"));
    page()->View()->setFocus();
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 49);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_4 = 102")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_nem_par WHERE partner_kod_4 = 102 AND partner_kod_3 = 2")),
             1);
}

void TestReviewPage::skipStoresNothing()
{
    Key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(page()->Model()->At(0).Pair.Logistics.Kod, 151);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QVERIFY(Text(page(), "Status").contains(QStringLiteral("kihagyva, semmi sem tárolódott")));
    // Enter with every pair unticked stores no pair: it rejects them all.
    for (int row = 0; row < page()->Model()->Count(); ++row)
        page()->ToggleRow(row);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_nem_par")), 50);
    QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 0 pár. Elutasítva")),
             qPrintable(Text(page(), "Status")));
}

// Another operator pairs the fifth row's logistics partner after the page was
// shown: that row is refused with its reason, every other ticked row reads
// stored, and a row unticked above them still reads skipped (each outcome on
// its own row).
void TestReviewPage::pairTakenMeanwhileIsRefusedOnItsRow_data()
{
    QTest::addColumn<bool>("firstUnticked");
    QTest::newRow("every row ticked") << false;
    QTest::newRow("the first row unticked") << true;
}

void TestReviewPage::pairTakenMeanwhileIsRefusedOnItsRow()
{
    QFETCH(bool, firstUnticked);
    if (firstUnticked)
        Key(Qt::Key_Space);
    AdminExec(kDb,
              QStringLiteral("INSERT INTO partner_kodok VALUES (900, 'Más Cég Bt.', 105, 'DUNAI FUVAROZO 5 KFT')"));
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    const int stored = firstUnticked ? 48 : 49;
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), stored + 1);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT partner_kod_3 FROM partner_kodok WHERE partner_kod_4 = 105")),
             QStringLiteral("900"));
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_4 = 101")),
             firstUnticked ? 0 : 1);
    // The page stays, each row with its own outcome.
    QCOMPARE(page()->Model()->Count(), 50);
    QVERIFY(page()->Model()->At(4).Now == ReviewModel::State::Refused);
    for (int row = 0; row < 50; ++row) {
        const QString state = page()->Model()->index(row, ReviewModel::ColState).data().toString();
        if (row == 4)
            QVERIFY2(state.startsWith(QStringLiteral("nem tárolva: ")) && state.contains(QStringLiteral("másik munkatárs")),
                     qPrintable(state));
        else if (row == 0 && firstUnticked)
            QCOMPARE(state, QStringLiteral("elutasítva: nem ez a pár"));
        else
            QVERIFY2(state == QStringLiteral("tárolva"), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(state)));
    }
    QVERIFY2(Text(page(), "Status").contains(QStringLiteral("Tárolva: %1 pár; 1 pár nem tárolódott").arg(stored)),
             qPrintable(Text(page(), "Status")));
    // The merge's counts read again: the other operator's pair counts too.
    QVERIFY2(Text(page(), "MergeProgress").contains(QStringLiteral("párosítva: %1 ").arg(stored + 1)),
             qPrintable(Text(page(), "MergeProgress")));
}

// The renewal finds a row's lease gone: the row says whether another operator
// stored its partner or the lease ran out and another window has it.
void TestReviewPage::leaseGoneWithAnotherStoreSaysSo()
{
    AdminExec(kDb,
              QStringLiteral("INSERT INTO partner_kodok VALUES (900, 'Más Cég Bt.', 105, 'DUNAI FUVAROZO 5 KFT')"));
    AdminExec(kDb, QStringLiteral("UPDATE partner_foglalas SET munkamenet = 'egy másik ablak tokenje', "
                                  "lejar = now() + interval '1 minute' WHERE partner_kod_4 = 107"));
    page()->findChild<QTimer *>(QStringLiteral("Renewal"))->setInterval(20);
    auto state = [&](int row) { return page()->Model()->index(row, ReviewModel::ColState).data().toString(); };
    QTRY_VERIFY(page()->Model()->At(4).Now == ReviewModel::State::Taken);
    QVERIFY2(state(4).contains(QStringLiteral("egy másik munkatárs párosította")), qPrintable(state(4)));
    QVERIFY(page()->Model()->At(6).Now == ReviewModel::State::Taken);
    QVERIFY2(state(6).contains(QStringLiteral("a foglalás lejárt")), qPrintable(state(6)));
    QVERIFY(page()->Model()->At(5).Now == ReviewModel::State::Open);
}

void TestReviewPage::pageOutOfSightAndBack_data()
{
    QTest::addColumn<bool>("minimise"); // else another tab
    QTest::newRow("another tab") << false;
    QTest::newRow("window minimised") << true;
}

// The page out of sight gives its leases back; meanwhile another operator
// stores one of its pairs and another window takes one. Back on the page, the
// two pairs it had not shown come unticked and marked, the status says so,
// and Enter stores only pairs the operator saw (and left ticked).
void TestReviewPage::pageOutOfSightAndBack()
{
    QFETCH(bool, minimise);
    if (minimise && QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("minimising needs a window manager: scripts/window-manager-test.sh");
    page()->ToggleRow(2); // 103 unticked
    if (minimise)
        form->showMinimized();
    else
        form->PageControl1->setCurrentWidget(form->TabSheet2);
    QTRY_COMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 0);
    AdminExec(kDb,
              QStringLiteral("INSERT INTO partner_kodok VALUES (900, 'Más Cég Bt.', 105, 'DUNAI FUVAROZO 5 KFT');"
                             "INSERT INTO partner_foglalas VALUES (110, 'egy másik ablak tokenje', 'gep', 'valaki', 1, "
                             "now(), now() + interval '3 minutes')"));
    if (minimise) {
        form->showNormal();
        form->activateWindow();
    } else {
        form->PageControl1->setCurrentWidget(page());
    }
    QList<int> expected = Range(101, 152);
    expected.removeOne(105);
    expected.removeOne(110);
    QTRY_COMPARE(Codes(page()), expected);
    for (int kod : {151, 152}) {
        const ReviewModel::Row &row = page()->Model()->At(page()->Model()->Find(kod));
        QVERIFY(!row.Ticked && row.Unread);
    }
    QVERIFY(!page()->Model()->At(2).Ticked);
    QCOMPARE(page()->Model()->TickedOpen().size(), size_t(47));
    QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Amíg az oldal nem látszott, 2 párját közben más "
                                                             "munkatárs kapta meg vagy tárolta, és 2 új pár került "
                                                             "rá bejelöletlenül")),
             qPrintable(Text(page(), "Status")));
    page()->View()->setFocus();
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_3 <> 900")), 47);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_4 IN (103, 151, 152)")), 0);
}

void TestReviewPage::pageStoreBrokenMidway_data()
{
    QTest::addColumn<bool>("killed"); // else the statement limit
    QTest::newRow("session killed") << true;
    QTest::newRow("statement limit") << false;
}

// The 20th pair of the page breaks: the 19 before it are stored, and the page,
// the box, the progress line and the undo all say so; Enter stores the rest
// without calling the window's own pairs another operator's.
void TestReviewPage::pageStoreBrokenMidway()
{
    QFETCH(bool, killed);
    SlowOn("INSERT", 120, killed ? 30 : 3);
    BreakDuring(killed, Qt::Key_Return);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 19);
    const QString error = boxes->TakeError();
    QVERIFY2(error.contains(QStringLiteral("Tárolva: 19 pár, a többi 31 pár nem tárolódott")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("DUNAI FUVAROZO 20 KFT")), qPrintable(error));
    for (const QString &wrong : {QStringLiteral("semmi sem változott"), QStringLiteral("nem kerültek tárolásra")})
        QVERIFY2(!error.contains(wrong, Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(Codes(page()), Range(101, 150));
    for (int row = 0; row < 50; ++row) {
        const ReviewModel::Row &shown = page()->Model()->At(row);
        QVERIFY2(shown.Now == (row < 19 ? ReviewModel::State::Stored : ReviewModel::State::Open) && shown.Ticked,
                 qPrintable(QString::number(row)));
    }
    QVERIFY2(ProgressText(page()).contains(QStringLiteral("tárolva ebben a munkamenetben: 19   ·   ezen az "
                                                             "oldalon: 31 pár, ebből bejelölve: 31")),
             qPrintable(ProgressText(page())));
    QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 19 pár; 31 pár nem tárolódott")),
             qPrintable(Text(page(), "Status")));
    // The merge's line counts the 19 too, or, its session gone, says that it
    // cannot tell now; never the counts of before.
    QVERIFY2(Text(page(), "MergeProgress")
                 .contains(killed ? QStringLiteral("most nem olvasható") : QStringLiteral("párosítva: 19 ")),
             qPrintable(Text(page(), "MergeProgress")));

    // Enter again: the 31 left; none of the window's own 19 is refused.
    page()->View()->setFocus();
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 50);
    QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 31 pár.")), qPrintable(Text(page(), "Status")));
    QVERIFY2(ProgressText(page()).contains(QStringLiteral("tárolva ebben a munkamenetben: 50 ")),
             qPrintable(ProgressText(page())));
    // Each store is one step back: the 31, then exactly the 19.
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 19);
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QVERIFY(Text(page(), "Status").startsWith(QStringLiteral("Visszavonva: a biztos párok utolsó tárolt oldala, 19 pár.")));
    QVERIFY(!form->Pairing->CanUndo());
}

void TestReviewPage::pageUndoBrokenMidway_data() { pageStoreBrokenMidway_data(); }

// Ctrl+Z of a page breaks at its 21st pair (newest first): 20 are taken back,
// the rest stay stored and the newest entry.
void TestReviewPage::pageUndoBrokenMidway()
{
    QFETCH(bool, killed);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 50);
    SlowOn("DELETE", 130, killed ? 30 : 3);
    BreakDuring(killed, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 30);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_4 > 130")), 0);
    const QString error = boxes->TakeError();
    QVERIFY2(error.startsWith(QStringLiteral("A visszavonás megszakadt. Visszavonva: a biztos párok utolsó tárolt "
                                             "oldala, 20 pár; a többi 30 pár visszavonása megszakadt")),
             qPrintable(error));
    QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Visszavonva: a biztos párok utolsó tárolt oldala, 20 "
                                                             "pár; a többi 30 pár")),
             qPrintable(Text(page(), "Status")));
    QVERIFY2(ProgressText(page()).contains(QStringLiteral("tárolva ebben a munkamenetben: 30 ")),
             qPrintable(ProgressText(page())));
    QVERIFY2(Text(page(), "MergeProgress")
                 .contains(killed ? QStringLiteral("most nem olvasható") : QStringLiteral("párosítva: 30 ")),
             qPrintable(Text(page(), "MergeProgress")));
    // The rest on the next Ctrl+Z.
    page()->View()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QTRY_VERIFY2(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 60   ·   tárolva ebben a "
                                                                   "munkamenetben: 0")),
                 qPrintable(ProgressText(page())));
    QCOMPARE(Codes(page()), Range(101, 150));
    QVERIFY(!form->Pairing->CanUndo());
}

// The band of partners sure to have no counterpart, on its own tab: Enter
// records "Nincs párja" for the ticked, the unticked goes back to the
// suggestions queue with nothing recorded; Ctrl+Z takes the page back.
void TestReviewPage::noCounterpartPageStoresTheTickedAsDecisions()
{
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_4 SELECT 300 + i, format('Messzi Cég %s Bt.', i) "
                                  "FROM generate_series(1, 3) AS i;"
                                  "INSERT INTO kavro_biztos_nincs SELECT 300 + i, format('Messzi Cég %s Bt.', i), 0.2, "
                                  "now() FROM generate_series(1, 3) AS i"));
    ReviewPage *none = form->BiztosNincsPar;
    form->PageControl1->setCurrentWidget(none);
    QTRY_COMPARE(none->Model()->Count(), 3);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(none->Model()->index(0, ReviewModel::ColBilling).data().toString(), QStringLiteral("– nincs párja –"));
    QVERIFY(ProgressText(none).startsWith(QStringLiteral("Hátralévő biztosan pár nélküli partner: ")));
    none->View()->setFocus();
    QTest::keyClick(none->View(), Qt::Key_Down);
    QTest::keyClick(none->View(), Qt::Key_Space); // 302
    QTest::keyClick(none->View(), Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_4 FROM partner_nincs_par ORDER BY 1")),
             QStringList({QStringLiteral("301"), QStringLiteral("303")}));
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'biztos_nincs_par'")), 2);
    // 302 is the band's offer rejected: free for the suggestions page again,
    // no lease, no decision, not offered on this page again.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, partner_kod_4 FROM kavro_nem_par")),
             QStringList({QStringLiteral("0|302")}));
    // Told as decisions, not as pairs stored.
    QVERIFY2(Text(none, "Status").startsWith(QStringLiteral("Rögzítve: 2 döntés (nincs párja). Visszaküldve a javaslatok "
                                                          "közé (ez a lista többé nem kínálja): 1 partner. Ctrl+Z")),
             qPrintable(Text(none, "Status")));
    QCOMPARE(none->Model()->Count(), 0);
    QTRY_COMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas WHERE partner_kod_4 = 302 "
                                      "AND lejar > now()")),
                 0);
    QTest::keyClick(none->View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_nincs_par")), 0);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_nem_par")), 0);
    QCOMPARE(none->Model()->Count(), 3);
    QVERIFY(!none->Model()->At(1).Ticked);
    QVERIFY2(Text(none, "Status").startsWith(QStringLiteral("Visszavonva: a „Biztosan nincs párja” lista utolsó "
                                                          "rögzített oldala, 2 döntés (nincs párja).")),
             qPrintable(Text(none, "Status")));
}

// Ctrl+Z takes back the window's newest store, whichever page made it: the
// status line's promise follows what another page stores and takes back.
void TestReviewPage::undoPromiseFollowsOtherPages()
{
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    const QString stored = QStringLiteral("Tárolva: 50 pár. Ctrl+Z: az oldal visszavonása.");
    QCOMPARE(Text(page(), "Status"), stored);
    pairing::PairRequest other;
    other.Billing = {900, ToWin1250(QStringLiteral("Más Cég Bt."))};
    other.Logistics = {160, ToWin1250(QStringLiteral("DUNAI FUVAROZO 60 KFT"))};
    form->Pairing->Store(other, {});
    QCOMPARE(Text(page(), "Status"), QStringLiteral("Tárolva: 50 pár. Ctrl+Z most ezt vonja vissza: „DUNAI FUVAROZO 60 "
                                                    "KFT” – „Más Cég Bt.”."));
    form->findChild<PartnerUndo *>()->UndoLastPairing();
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Text(page(), "Status"), stored);
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
    QVERIFY(Text(page(), "Status").startsWith(QStringLiteral("Visszavonva: a biztos párok utolsó tárolt oldala, 50 pár.")));
}

void TestReviewPage::twoWindowsNeverShowTheSamePairs()
{
    auto second = OpenWindow(kDb);
    QVERIFY(second);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Codes(second->BiztosParok), Range(151, 160));
    // Storing and skipping on either never hands over the other's pairs.
    QTest::keyClick(second->BiztosParok->View(), Qt::Key_Return);
    QCOMPARE(Codes(second->BiztosParok), QList<int>());
    QVERIFY(Text(second->BiztosParok, "Status").contains(QStringLiteral("más munkatársak nézik át")));
    Key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(Codes(page()), Range(101, 150)); // round: its own page again, nothing else is left
    // Leaving the page gives its pairs back; the other window gets them.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 0);
    QTest::keyClick(second->BiztosParok->View(), Qt::Key_F5);
    QCOMPARE(Codes(second->BiztosParok), Range(101, 150));
    QCOMPARE(boxes->errors, QStringList());
}

// Others stored the rest: the empty page says nothing is left, with the count
// of the same read, at once and after F5; while another window holds pairs it
// says so, with them counted.
void TestReviewPage::nothingToShowFollowsTheCountOfTheSameRead()
{
    auto second = OpenWindow(kDb);
    QVERIFY(second);
    ReviewPage *other = second->BiztosParok;
    QTest::keyClick(other->View(), Qt::Key_Return); // its ten; the first window holds fifty
    QVERIFY2(ProgressText(other).startsWith(QStringLiteral("Hátralévő biztos pár: 50 ")),
             qPrintable(ProgressText(other)));
    QVERIFY2(Text(other, "Status").endsWith(QStringLiteral("A többi biztos párt most más munkatársak nézik át. F5: újra.")),
             qPrintable(Text(other, "Status")));

    for (const int key : {Qt::Key_Return, Qt::Key_F5}) {
        Key(key);
        QCOMPARE(boxes->errors, QStringList());
        QVERIFY2(ProgressText(page()).startsWith(QStringLiteral("Hátralévő biztos pár: 0 ")),
                 qPrintable(ProgressText(page())));
        QVERIFY2(Text(page(), "Status").endsWith(QStringLiteral("Nincs több átnézendő biztos pár.")),
                 qPrintable(Text(page(), "Status")));
    }
    QTest::keyClick(other->View(), Qt::Key_F5);
    QVERIFY2(ProgressText(other).startsWith(QStringLiteral("Hátralévő biztos pár: 0 ")),
             qPrintable(ProgressText(other)));
    QCOMPARE(Text(other, "Status"), QStringLiteral("Nincs több átnézendő biztos pár."));
    QCOMPARE(boxes->errors, QStringList());
}

// At the window's default size the status after a partial store is shown to
// its end (the Ctrl+Z hint), and the refused row's reason is readable in full
// under the table, not only in a tooltip.
void TestReviewPage::partialStoreIsReadableAtTheDefaultSize()
{
    QCOMPARE(form->size(), QSize(1013, 517));
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (900, 'Más Cég Bt.', 105, 'DUNAI FUVAROZO 5 KFT')"));
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCoreApplication::processEvents();
    auto *status = page()->findChild<QLabel *>(QStringLiteral("Status"));
    QVERIFY(status->text().endsWith(QStringLiteral("Ctrl+Z: az oldal visszavonása.")));
    const QRect room = status->contentsRect();
    const QRect needs = status->wordWrap()
                            ? status->fontMetrics().boundingRect(room, Qt::TextWordWrap, status->text())
                            : QRect(0, 0, status->fontMetrics().horizontalAdvance(status->text()), 0);
    QVERIFY2(needs.height() <= room.height() && needs.width() <= room.width(),
             qPrintable(QStringLiteral("needs %1x%2, has %3x%4")
                            .arg(needs.width()).arg(needs.height()).arg(room.width()).arg(room.height())));

    auto *reason = page()->findChild<QLabel *>(QStringLiteral("RowReason"));
    QVERIFY(reason && reason->isVisible());
    const QString refusal = page()->Model()->At(4).Reason;
    QVERIFY(!refusal.isEmpty());
    QVERIFY2(reason->text().startsWith(QStringLiteral("5. sor (DUNAI FUVAROZO 5 KFT): nem tárolva: ")) &&
                 reason->text().endsWith(refusal),
             qPrintable(reason->text()));
    const QRect reasonNeeds = reason->fontMetrics().boundingRect(reason->contentsRect(), Qt::TextWordWrap,
                                                                 reason->text());
    QVERIFY(reasonNeeds.height() <= reason->contentsRect().height());
    // Another row: nothing to explain.
    Key(Qt::Key_Up);
    QVERIFY(!reason->isVisible());
    // No line of the page lies over another.
    QList<QWidget *> shown;
    for (QWidget *w : page()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            shown << w;
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                     qPrintable(shown[i]->metaObject()->className() + QStringLiteral(" ") + shown[i]->objectName() +
                                QStringLiteral(" over ") + shown[j]->metaObject()->className() +
                                QStringLiteral(" ") + shown[j]->objectName()));
}

void TestReviewPage::tabGoesRoundThePageAndTheListShowsTheFocus()
{
    QVERIFY(page()->View()->hasFocus());
    const QColor highlight = page()->palette().color(QPalette::Highlight);
    auto frameColour = [](QWidget *w) { return w->grab().toImage().pixelColor(0, w->height() / 2); };
    QCOMPARE(frameColour(page()->View()), highlight);
    for (const char *name : {"StoreButton", "SkipButton", "RefreshButton", "ReviewView"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(name));
    }
    QTest::keyClick(page()->View(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("RefreshButton"));
    QVERIFY(frameColour(page()->View()) != highlight);
}

// The demo data as scripts/demo.sh loads it: the sure band holds pairs whose
// words are marked, and a name with "õ"; a logistics partner has no candidate;
// its tax numbers put exactly the partners without a counterpart in the
// "no counterpart" band.
void TestReviewPage::demoDataShowsWhatThePagesDo()
{
    const QString demo = kDb + QStringLiteral("_demo");
    FreshDatabase(demo);
    LoadSetupScript(demo, QStringLiteral("dev/demo_data.sql"));
    for (const char *script : {"suggest.sql", "journal.sql", "decision.sql", "queue.sql", "band.sql"})
        LoadSetupScript(demo, QLatin1String(script));
    AdminExec(demo, QStringLiteral("CALL kavro_biztos_frissit()"));
    auto window = OpenWindow(demo);
    QVERIFY(window);
    QCOMPARE(boxes->errors, QStringList());
    const ReviewModel *model = window->BiztosParok->Model();
    int marked = 0;
    for (int row = 0; row < model->Count(); ++row) {
        const ReviewModel::Row &at = model->At(row);
        marked += std::any_of(at.LogisticsWords.begin(), at.LogisticsWords.end(), [](const MarkedWord &w) { return w.Differs; }) ||
                  std::any_of(at.BillingWords.begin(), at.BillingWords.end(), [](const MarkedWord &w) { return w.Differs; });
    }
    QVERIFY2(marked >= 2, qPrintable(QString::number(marked)));
    QVERIFY(model->Count() - marked >= 10); // spelt otherwise, yet no word differs
    QCOMPARE(AdminValue(demo, QStringLiteral("SELECT count(*) > 0 FROM kavro_biztos WHERE nev_4 LIKE '%õ%'")),
             QStringLiteral("t"));
    QCOMPARE(AdminValue(demo, QStringLiteral("SELECT count(*) > 0 FROM partner_4 p WHERE p.kod <> 0 AND NOT EXISTS "
                                             "(SELECT 1 FROM public.kavro_javaslatok(p.kod, 5))")),
             QStringLiteral("t"));
    QCOMPARE(AdminValue(demo, QStringLiteral("SELECT string_agg(partner_kod_4::text, ',' ORDER BY partner_kod_4) "
                                             "FROM kavro_biztos_nincs")),
             QStringLiteral("9,42,43,44,45,48"));
}

void TestReviewPage::missingSetUpSaysWhatToRun()
{
    const QString bare = kDb + QStringLiteral("_bare");
    FreshDatabase(bare);
    auto window = OpenWindow(bare);
    QVERIFY(window);
    QCOMPARE(boxes->errors, QStringList());
    const QString said = Text(window->BiztosParok, "SetupMissing");
    QVERIFY(window->BiztosParok->findChild<QLabel *>(QStringLiteral("SetupMissing"))->isVisible());
    QVERIFY2(said.contains(QStringLiteral("band.sql")) && said.contains(QStringLiteral("kavro-admin setup")),
             qPrintable(said));
    QTest::keyClick(window->BiztosParok->View(), Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
}

void TestReviewPage::differingWordsAreMarked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("marked"); // the words of name marked, space-separated

    QTest::newRow("case, accents, punctuation") << "KOVACS ES TARSA KFT" << "Kovács és Társa Kft." << "";
    QTest::newRow("a typo") << "Dunai Fuvarozo Bt" << "Dunai Fuvarozó Kft." << "Bt";
    QTest::newRow("one letter off") << "Baranyai Húsipar Kft." << "Baranyai Húsipari Kft" << "Húsipar";
    QTest::newRow("an abbreviation matches what it begins") << "Ker. Bt." << "Kereskedelmi Bt" << "";
    QTest::newRow("a whole word does not match a longer one") << "Ker Bt" << "Kereskedelmi Bt" << "Ker";
    QTest::newRow("a word more") << "Kecskeméti Autójavító 2000 Kft." << "Kecskeméti Autójavító Kft." << "2000";
    QTest::newRow("a legal form written out") << "Érdi Húsipari Betéti Társaság" << "Érdi Húsipari Bt." << "";
    QTest::newRow("its short form") << "Kő János e.v." << "Kő János egyéni vállalkozó" << "";
    QTest::newRow("initials of other words") << "Érdi Húsipari Bt." << "Érdi Bolt Társaság" << "Húsipari";
    // Every legal form written out is read as its abbreviation, also where the
    // abbreviation passes a word by or takes a letter from inside one.
    QTest::newRow("Zrt. written out") << "Pesti Óra Zártkörűen Működő Részvénytársaság" << "Pesti Óra Zrt." << "";
    QTest::newRow("and its short form") << "Pesti Óra Zrt." << "Pesti Óra Zártkörűen Működő Részvénytársaság" << "";
    QTest::newRow("Nyrt. written out") << "Ózdi Fa Nyilvánosan Működő Részvénytársaság" << "Ózdi Fa Nyrt." << "";
    QTest::newRow("Kkt. written out") << "Ózdi Fa Közkereseti Társaság" << "Ózdi Fa Kkt." << "";
    QTest::newRow("another form written out") << "Pesti Óra Zrt." << "Pesti Óra Korlátolt Felelősségű Társaság"
                                              << "Zrt.";
    QTest::newRow("& for és, a contraction") << "Kőműves & Tsa. Bt." << "Kőműves és Társa Bt." << "";
    QTest::newRow("and the other way") << "Kőműves és Társa Bt." << "Kőműves & Tsa. Bt." << "";
    QTest::newRow("an ampersand more") << "Kiss & Fia Kft." << "Kiss Fia Kft." << "&";
    QTest::newRow("a word is no legal form") << "Pesti Bútor Bt." << "Pesti Bútor Kereskedés" << "Bt.";
}

void TestReviewPage::differingWordsAreMarked()
{
    QFETCH(QString, name);
    QFETCH(QString, other);
    QFETCH(QString, marked);
    QStringList found;
    for (const MarkedWord &word : MarkWords(name, other))
        if (word.Differs)
            found << word.Text;
    QCOMPARE(found.join(QLatin1Char(' ')), marked);
}

KAVRO_TEST_MAIN(TestReviewPage)
#include "test_review_page.moc"
