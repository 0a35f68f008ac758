// The review page on the items' sure band, against a real server, in the real
// window offscreen: the choice "Partnerek / Tételek" claims a page of items
// through the items' leases, Enter stores the ticked item pairs (one
// tetel_kodok row each, the half rows gone) and records the unticked as
// rejected, Ctrl+Z restores exactly, an item paired or decided after the
// refresh is not offered or refused on its row, two windows get disjoint
// pages (also claiming at the same moment), and a missing or empty band says
// what to run. The "no counterpart" page serves the items' band the same way.

#include "app/Unit1.h"
#include "pages/review/ReviewModel.h"
#include "pages/review/ReviewPage.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"
#include "db/ZConnection.h"
#include "support/ReviewRows.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_review_items");

// Sixty sure item pairs, logistics codes 101..160 with billing codes 1..60: a
// page of fifty and ten more. Billing item 1 has a half row (kod_4 NULL), item
// 7 is a half row of the logistics side (kod_3 0). The band is written
// directly: which pairs are sure is the ranking's business.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
TRUNCATE tetel_3, tetel_4, tetel_kodok, tetel_kodok_naplo, tetel_foglalas, tetel_nincs_par, kavro_tetel_biztos,
    kavro_tetel_biztos_nincs,
    kavro_tetel_nem_par, kavro_tetel_biztos_kezdet, partner_foglalas, kavro_biztos;
INSERT INTO tetel_3 SELECT i, format('Csavar M6x%s horganyzott 100 db', i) FROM generate_series(1, 60) AS i;
INSERT INTO tetel_4 SELECT 100 + i, format('CSAVAR M6X%s HORG. 100DB', i) FROM generate_series(1, 60) AS i;
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES (1, 'Csavar M6x1 horganyzott 100 db', NULL, NULL),
    (0, NULL, 107, 'CSAVAR M6X7 HORG. 100DB');
INSERT INTO kavro_tetel_biztos (kod_4, kod_3, nev_4, nev_3, pont, masodik, frissitve)
    SELECT 100 + i, i, format('CSAVAR M6X%s HORG. 100DB', i), format('Csavar M6x%s horganyzott 100 db', i), 0.9,
           NULL, now()
      FROM generate_series(1, 60) AS i;
)SQL";

const QString kItemPairs = QStringLiteral("SELECT kod_3, nev_3, kod_4, nev_4 FROM tetel_kodok ORDER BY 1, 3");

int Count(const QString &sql) { return AdminValue(kDb, sql).toInt(); }

} // namespace

class TestReviewItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        // As install.sql runs them: the items' review is made from band.sql's and items.sql's.
        for (const char *script : {"journal.sql", "suggest.sql", "decision.sql", "queue.sql", "items.sql", "band.sql",
                                   "item_ranking.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
    }

    void init()
    {
        AdminExec(kDb, QString::fromUtf8(kFixture));
        boxes = std::make_unique<Boxes>();
        form = OpenItemsWindow();
        QVERIFY(form);
    }

    void cleanup()
    {
        form.reset();
        boxes.reset();
    }

    // The choice claims the items' first page through their leases, words the
    // page for items and shows what quantities the pairs agree on; back on
    // partners the items' leases go.
    void choiceClaimsAPageOfItems()
    {
        QCOMPARE(boxes->errors, QStringList());
        QCOMPARE(Codes(page()), Range(101, 150));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_foglalas")), 50);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_foglalas")), 0);
        const ReviewModel *model = page()->Model();
        QCOMPARE(model->headerData(ReviewModel::ColLogistics, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Logisztikai tétel"));
        QCOMPARE(model->headerData(ReviewModel::ColBilling, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Számlázó tétel"));
        QVERIFY(!page()->View()->isColumnHidden(ReviewModel::ColReason));
        // The key and its meaning stay on one line when the help wraps.
        QVERIFY(Text(page(), "KeyHelp").contains(QStringLiteral("Alt+P\u00A0/\u00A0Alt+T:\u00A0partnerek")));
        QCOMPARE(model->index(0, ReviewModel::ColReason).data().toString(), QStringLiteral("azonos mennyiség: 100 db, 6x1"));
        QCOMPARE(model->At(0).Pair.Billing.Kod, 1);

        QTest::keyClick(page()->View(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(page()->Kind(), pairing::PairKind::Partners()); // a mnemonic clicks a moment later
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_foglalas")), 0);
        QVERIFY(page()->View()->isColumnHidden(ReviewModel::ColReason));
        QCOMPARE(page()->Model()->headerData(ReviewModel::ColLogistics, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Logisztikai partner"));
        // The partners' band is empty here: the page says so, in the partners' words.
        QVERIFY(Text(page(), "SetupMissing").contains(QStringLiteral("A biztos párok listája üres")));
        QCOMPARE(boxes->errors, QStringList());
    }

    // Enter stores the ticked pairs, one tetel_kodok row each with the names
    // the item tables hold, the earlier half rows gone; the unticked pair is
    // rejected and never offered again, also not to another window. Ctrl+Z
    // restores the pair table exactly and takes the rejection back.
    void enterStoresTheTickedAndRejectsTheUntickedCtrlZRestores()
    {
        const QStringList before = AdminRows(kDb, kItemPairs);
        QTest::keyClick(page()->View(), Qt::Key_Down);
        QTest::keyClick(page()->View(), Qt::Key_Space); // 102 - 2: not this pair
        QVERIFY(State(page(), 1).contains(QStringLiteral("nem ez a pár")));
        QTest::keyClick(page()->View(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QVERIFY2(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 49 pár. Elutasítva")),
                 qPrintable(Text(page(), "Status")));

        QStringList expected;
        for (int i = 1; i <= 50; ++i)
            if (i != 2)
                expected << QStringLiteral("%1|Csavar M6x%1 horganyzott 100 db|%2|CSAVAR M6X%1 HORG. 100DB").arg(i).arg(100 + i);
        QCOMPARE(AdminRows(kDb, kItemPairs), expected); // the half rows of 1 and 107 gone
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_kodok")), 0);
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod_4, kod_3, nev_4, nev_3 FROM kavro_tetel_nem_par")),
                 QStringList({QStringLiteral("102|2|CSAVAR M6X2 HORG. 100DB|Csavar M6x2 horganyzott 100 db")}));
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT muvelet, count(*) FROM tetel_kodok_naplo GROUP BY 1 ORDER BY 1")),
                 QStringList({QStringLiteral("biztos|49"), QStringLiteral("elutasitas|1")}));
        // The suggestions of item 102 mark its rejected candidate, naming who.
        const std::vector<pairing::Candidate> candidates =
            pairing::Candidates(*form->ZConnection1, pairing::PairKind::Items(), 102, 5);
        const auto two = std::find_if(candidates.begin(), candidates.end(),
                                      [](const pairing::Candidate &c) { return c.Kod == 2; });
        QVERIFY(two != candidates.end());
        QVERIFY2(!two->RejectedBy.isEmpty(), qPrintable(two->RejectedBy));
        QVERIFY(std::all_of(candidates.begin(), candidates.end(),
                            [](const pairing::Candidate &c) { return c.Kod == 2 || c.RejectedBy.isEmpty(); }));
        // The next page; the rejected pair is not offered here nor elsewhere.
        QCOMPARE(Codes(page()), Range(151, 160));
        QCOMPARE(pairing::SurePairsRemaining(*form->ZConnection1, pairing::PairKind::Items()), 10);
        auto second = OpenItemsWindow();
        QVERIFY(second);
        QCOMPARE(Codes(second->BiztosParok), QList<int>());
        second.reset();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        QTest::keyClick(page()->View(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs), before);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_tetel_nem_par")), 0);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo WHERE muvelet = 'elutasitas_vissza'")), 1);
        QCOMPARE(Codes(page()), Range(101, 150)); // the page taken back, shown again
        QVERIFY(Text(page(), "Status").startsWith(QStringLiteral("Visszavonva: a biztos párok utolsó tárolt oldala, 49 pár")));
    }

    // Paired or decided on another window after the refresh: not offered;
    // paired after the page was claimed: refused on its row, in Hungarian, and
    // the rest stored.
    void itemPairedElsewhereAfterTheRefresh()
    {
        form.reset();
        // The window closed: its leases as if they had run out.
        AdminExec(kDb, QStringLiteral("TRUNCATE tetel_foglalas"));
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES (3, 'x', 103, 'y');"
                                      "INSERT INTO tetel_nincs_par (kod_4, nev_4) VALUES (105, 'CSAVAR M6X5 HORG. 100DB')"));
        form = OpenItemsWindow();
        QVERIFY(form);
        QCOMPARE(Codes(page()), Range(101, 152, {103, 105}));
        // Another window pairs billing item 4 meanwhile (its session, not this one).
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES (4, 'x', 160, 'y')"));
        QTest::keyClick(page()->View(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        const int row = page()->Model()->Find(104);
        QVERIFY2(State(page(), row).startsWith(QStringLiteral("nem tárolva:")) &&
                     State(page(), row).contains(QStringLiteral("időközben")),
                 qPrintable(State(page(), row)));
        QVERIFY(Text(page(), "Status").startsWith(QStringLiteral("Tárolva: 49 pár; 1 pár nem tárolódott")));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_kodok WHERE kod_4 = 104 OR kod_3 = 4")), 1);
    }

    // The items' "no counterpart" band: Enter records the ticked as decisions
    // (journalled), the unticked is the band's offer rejected (billing code 0)
    // and not offered again; an item paired or decided after the refresh is
    // not offered; Ctrl+Z restores exactly.
    void noCounterpartPageOfItems()
    {
        AdminExec(kDb, QStringLiteral(
                           "INSERT INTO tetel_4 SELECT 200 + i, format('TOKMINDEGY %s', i) FROM generate_series(1, 5) AS i;"
                           "INSERT INTO kavro_tetel_biztos_nincs SELECT 200 + i, format('TOKMINDEGY %s', i), 0.3, now() "
                           "FROM generate_series(1, 5) AS i;"
                           "INSERT INTO tetel_nincs_par (kod_4, nev_4) VALUES (204, 'TOKMINDEGY 4');"
                           "INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES (60, 'x', 205, 'y')"));
        const QStringList pairsBefore = AdminRows(kDb, kItemPairs);
        const QString decisions = QStringLiteral("SELECT kod_4, nev_4 FROM tetel_nincs_par ORDER BY 1");
        const QStringList decisionsBefore = AdminRows(kDb, decisions);
        ReviewPage *none = form->BiztosNincsPar;
        form->PageControl1->setCurrentWidget(none);
        none->findChild<QRadioButton *>(QStringLiteral("ItemsChoice"))->click();
        QTRY_COMPARE(Codes(none), QList<int>({201, 202, 203}));
        QCOMPARE(boxes->errors, QStringList());
        QTRY_VERIFY2(ProgressText(none).startsWith(QStringLiteral("Hátralévő biztosan pár nélküli tétel: 3 ")),
                 qPrintable(ProgressText(none)));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_foglalas WHERE kod_4 > 200")), 3);
        QVERIFY(none->View()->isColumnHidden(ReviewModel::ColReason)); // one name: no quantities to agree on
        none->View()->setFocus();
        QTest::keyClick(none->View(), Qt::Key_Down);
        QTest::keyClick(none->View(), Qt::Key_Space); // 202
        QTest::keyClick(none->View(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QVERIFY2(Text(none, "Status").startsWith(QStringLiteral("Rögzítve: 2 döntés (nincs párja). Visszaküldve a "
                                                              "javaslatok közé (ez a lista többé nem kínálja): 1 tétel.")),
                 qPrintable(Text(none, "Status")));
        QCOMPARE(AdminRows(kDb, decisions), QStringList({QStringLiteral("201|TOKMINDEGY 1"), QStringLiteral("203|TOKMINDEGY 3"),
                                                         QStringLiteral("204|TOKMINDEGY 4")}));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo WHERE muvelet = 'biztos_nincs_par'")), 2);
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod_3, kod_4 FROM kavro_tetel_nem_par")),
                 QStringList({QStringLiteral("0|202")}));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM partner_nincs_par")), 0);
        QCOMPARE(none->Model()->Count(), 0); // 202 not offered again
        QCOMPARE(pairing::NoneRemaining(*form->ZConnection1, pairing::PairKind::Items()), 0);

        QTest::keyClick(none->View(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs), pairsBefore);
        QCOMPARE(AdminRows(kDb, decisions), decisionsBefore);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM kavro_tetel_nem_par")), 0);
        QCOMPARE(Codes(none), QList<int>({201, 202, 203}));
    }

    // Two windows claiming item pages get disjoint pages; the one leaving the
    // kind gives its items back to the other.
    void twoWindowsGetDisjointPages()
    {
        auto second = OpenItemsWindow();
        QVERIFY(second);
        QCOMPARE(Codes(page()), Range(101, 150));
        QCOMPARE(Codes(second->BiztosParok), Range(151, 160));
        QCOMPARE(Count(QStringLiteral("SELECT count(DISTINCT munkamenet) FROM tetel_foglalas")), 2);
        second->BiztosParok->findChild<QRadioButton *>(QStringLiteral("PartnersChoice"))->click();
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_foglalas")), 50);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(page()->View(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(Codes(page()), Range(151, 160) + Range(101, 140)); // the rest, then round from the start
        QCOMPARE(boxes->errors, QStringList());
    }

    // The window's pages hear each other's item pairs: a pair stored on the
    // suggestions page is refused on its row here, and taken back here it
    // leaves the suggestions page's session count.
    void pagesHearEachOthersItemPairs()
    {
        SuggestionsPage *suggestions = form->Javaslatok;
        form->PageControl1->setCurrentWidget(suggestions);
        suggestions->SetKind(pairing::PairKind::Items());
        QTRY_VERIFY(suggestions->CurrentQueueRow() >= 0 && suggestions->Candidates()->Count() > 0);
        const QString progress = QStringLiteral("párosítva ebben a munkamenetben: %1\u00A0tétel");
        auto *line = suggestions->findChild<QLabel *>(QStringLiteral("Progress"));
        suggestions->CandidateView()->setFocus();
        QTest::keyClick(suggestions->CandidateView(), Qt::Key_1);
        QTest::keyClick(suggestions->CandidateView(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QVERIFY2(line->text().contains(progress.arg(1)), qPrintable(line->text()));
        const QStringList pair = AdminRows(kDb, QStringLiteral("SELECT kod_4 FROM tetel_kodok WHERE kod_3 <> 0 AND kod_4 IS NOT NULL"));
        QCOMPARE(pair.size(), 1);
        const int row = page()->Model()->Find(pair.first().toInt());
        QVERIFY(row >= 0); // on this window's review page
        QVERIFY2(State(page(), row).contains(QStringLiteral("ebben az ablakban")), qPrintable(State(page(), row)));

        form->PageControl1->setCurrentWidget(page());
        QTRY_COMPARE(Codes(page()).size(), 50);
        page()->View()->setFocus();
        QTest::keyClick(page()->View(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_kodok WHERE kod_3 <> 0 AND kod_4 IS NOT NULL")), 0);
        form->PageControl1->setCurrentWidget(suggestions);
        QTRY_VERIFY2(line->text().contains(progress.arg(0)), qPrintable(line->text()));
    }

    // Four sessions claiming pages of ten at the same moment, each from the
    // start: no item on two pages, all forty distinct; the claims never wait.
    void claimsAtTheSameMomentAreDisjoint()
    {
        form.reset();
        AdminExec(kDb, QStringLiteral("TRUNCATE tetel_foglalas"));
        std::mutex mutex;
        std::map<int, int> claimedBy;
        QStringList problems;
        std::atomic<int> ready{0};
        {
            std::vector<std::unique_ptr<Meanwhile>> running;
            for (int w = 0; w < 4; ++w)
                running.push_back(std::make_unique<Meanwhile>([&, w] {
                    TZConnection connection;
                    UseTestServer(connection, kDb);
                    connection.Connect();
                    pairing::WorkQueue queue(connection, pairing::QueueOwner::ThisProgram(),
                                             pairing::PairKind::Items());
                    for (++ready; ready < 4;) // all at once
                        std::this_thread::yield();
                    const std::vector<pairing::SurePair> page = pairing::ClaimSurePage(queue, 0, 10);
                    std::lock_guard lock(mutex);
                    if (page.size() != 10)
                        problems << QStringLiteral("window %1 got %2").arg(w).arg(page.size());
                    for (const pairing::SurePair &pair : page) {
                        if (*pair.Kind != pairing::PairKind::Items())
                            problems << QStringLiteral("%1 not an item pair").arg(pair.Logistics.Kod);
                        if (const auto [at, added] = claimedBy.emplace(pair.Logistics.Kod, w); !added)
                            problems << QStringLiteral("%1 on windows %2 and %3").arg(pair.Logistics.Kod).arg(at->second).arg(w);
                    }
                }));
            for (auto &window : running)
                if (const QString error = window->Error(); !error.isEmpty())
                    problems << error;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QCOMPARE(int(claimedBy.size()), 40);
        QCOMPARE(Count(QStringLiteral("SELECT count(*) FROM tetel_foglalas")), 40);
    }

    // A band not filled, a set-up missing: the page names what to run. The
    // "no counterpart" page has no items' list and says so.
    void missingOrEmptyBandSaysWhatToRun_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty") << QStringLiteral("TRUNCATE kavro_tetel_biztos")
                               << QStringLiteral("kavro-admin setup --refresh, vagy psql -d Kavrosoftix_egyesit_Data "
                                                 "-c 'CALL kavro_tetel_biztos_frissit()'");
        QTest::newRow("missing") << QStringLiteral("DROP FUNCTION kavro_tetel_biztos_foglal")
                                 << QStringLiteral("item_ranking.sql");
        QTest::newRow("an earlier version")
            << QStringLiteral("CREATE OR REPLACE FUNCTION kavro_tetel_biztos_verzio() RETURNS integer LANGUAGE sql "
                              "AS 'SELECT 0'")
            << QStringLiteral("régi változatú");
    }
    void missingOrEmptyBandSaysWhatToRun()
    {
        QFETCH(QString, change);
        QFETCH(QString, said);
        form.reset();
        AdminExec(kDb, QStringLiteral("TRUNCATE tetel_foglalas"));
        AdminExec(kDb, change);
        form = OpenItemsWindow();
        if (!change.startsWith(QLatin1String("TRUNCATE")))
            LoadSetupScript(kDb, QStringLiteral("item_ranking.sql"));
        QVERIFY(form);
        auto *missing = page()->findChild<QLabel *>(QStringLiteral("SetupMissing"));
        QVERIFY(missing->isVisible());
        QVERIFY2(missing->text().contains(said) && missing->text().contains(QStringLiteral("tételek")),
                 qPrintable(missing->text()));
        QTest::keyClick(page()->View(), Qt::Key_Return);
        QCOMPARE(boxes->errors, QStringList());

        // The "no counterpart" page: its own list, its own set-up line.
        ReviewPage *none = form->BiztosNincsPar;
        form->PageControl1->setCurrentWidget(none);
        none->findChild<QRadioButton *>(QStringLiteral("ItemsChoice"))->click();
        QCOMPARE(none->Kind(), pairing::PairKind::Items());
        auto *noneMissing = none->findChild<QLabel *>(QStringLiteral("SetupMissing"));
        QTRY_VERIFY(noneMissing->isVisible());
        QVERIFY2(noneMissing->text().contains(QStringLiteral("pár nélküli tételek")) &&
                     noneMissing->text().contains(QStringLiteral("CALL kavro_tetel_biztos_frissit()")),
                 qPrintable(noneMissing->text()));
        QCOMPARE(boxes->errors, QStringList());
        // Its score is its best candidate's, and the header says so.
        QCOMPARE(form->BiztosNincsPar->Model()
                     ->headerData(ReviewModel::ColScore, Qt::Horizontal, Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("Legjobb jelölt"));
    }

private:
    ReviewPage *page() const { return form->BiztosParok; }

    // A window showing the review page switched to items, once it has read.
    std::unique_ptr<TForm1> OpenItemsWindow()
    {
        auto window = OpenLocalWindow(kDb);
        if (!window)
            return nullptr;
        window->PageControl1->setCurrentWidget(window->BiztosParok);
        ReviewPage *review = window->BiztosParok;
        auto *missing = review->findChild<QLabel *>(QStringLiteral("SetupMissing"));
        // The partners' band is empty: the page says so first.
        if (!QTest::qWaitFor([&] { return missing->isVisible() || !boxes->errors.isEmpty(); }))
            return nullptr;
        review->findChild<QRadioButton *>(QStringLiteral("ItemsChoice"))->click();
        if (review->Kind() != pairing::PairKind::Items())
            return nullptr;
        review->View()->setFocus();
        return window;
    }

    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

QTEST_MAIN(TestReviewItems)
#include "test_review_items.moc"
