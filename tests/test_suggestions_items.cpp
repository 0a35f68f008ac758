// The suggestions page on items, against a real server: the choice "Partnerek /
// Tételek" reads the items' queue and gives the partners' leases back, Enter
// stores an item pair through the service (names copied from the item
// tables), Ctrl+Z takes it back, a candidate of another size says so, and 0
// decides an item with the items' progress line counting it. Ctrl+F finds
// billing items by words, quantities and code, scored as the candidates are;
// Alt+P / Alt+T and Tab reach the kind choice; each kind keeps its own session
// count.

#include "app/Unit1.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Progress.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_suggest_items");

// Billing item 1 has a half row (kod_4 NULL) that a pair of it replaces; 5
// and 1003 are paired. Logistics 1001 has 1 of its size, 4 lacking the pack
// count, 2 and 3 of another size.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
TRUNCATE tetel_3, tetel_4, tetel_kodok, tetel_nincs_par, tetel_kodok_naplo, kavro_tetel_napi_dontes, tetel_foglalas,
    partner_foglalas;
TRUNCATE partner_3, partner_4, partner_kodok, partner_nincs_par, partner_kodok_naplo, kavro_napi_dontes;
INSERT INTO partner_3 (kod, nev) VALUES (0, 'NINCS PARTNER'), (101, 'Alfa Kft.');
INSERT INTO partner_4 (kod, nev) VALUES (0, 'NINCS PARTNER'), (201, 'Alfa Kft'), (202, 'Béta Bt');
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (1, 'Csavar M6x20 horganyzott 100 db'),
    (2, 'Csavar M6x25 horganyzott 100 db'), (3, 'Csavar M6x20 horganyzott 200 db'),
    (4, 'Csavar M6x20 horganyzott'), (5, 'Alma');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (1001, 'CSAVAR M6X20 HORG. 100DB'), (1002, 'Körte'),
    (1003, 'Alma');
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES
    (1, 'Csavar M6x20 horganyzott 100 db', NULL, NULL), (5, 'Alma', 1003, 'Alma');
)SQL";

const QString kItemPairs = QStringLiteral("SELECT kod_3, nev_3, kod_4, nev_4 FROM tetel_kodok ORDER BY 1, 3");

} // namespace

class TestSuggestionsItems : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        for (const char *script : {"journal.sql", "suggest.sql", "decision.sql", "item_ranking.sql", "queue.sql", "items.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
    }

    void init()
    {
        AdminExec(kDb, QString::fromUtf8(kFixture));
        boxes = std::make_unique<Boxes>();
        form = OpenSuggestionsWindow(kDb);
        QVERIFY(form);
        QTRY_COMPARE(QueueCodes(), QList<int>({201, 202}));
        QTRY_COMPARE(Leases("partner_foglalas"), 2); // the one shown and one read ahead
    }

    void cleanup()
    {
        form.reset();
        boxes.reset();
    }

    // The choice reads the items' queue (only the unpaired, by name), words the
    // page for items, claims items and gives the partners back; the way back
    // does the reverse.
    void choiceSwitchesTheKind()
    {
        page()->findChild<QRadioButton *>(QStringLiteral("ItemsChoice"))->click();
        QCOMPARE(page()->Kind(), pairing::PairKind::Items());
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002}));
        QCOMPARE(page()->findChild<QLabel *>(QStringLiteral("QueueTitle"))->text(),
                 QStringLiteral("Pár nélküli logisztikai tételek"));
        QCOMPARE(page()->Queue()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Logisztikai tétel"));
        QCOMPARE(page()->Candidates()->headerData(CandidateModel::ColName, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Számlázó tétel"));
        QVERIFY(Text("PartnerTitle").startsWith(QStringLiteral("Számlázó jelöltek ehhez: CSAVAR M6X20 HORG. 100DB")));
        QVERIFY(Text("Progress").startsWith(QStringLiteral("Pár nélküli logisztikai tétel: 2")));
        QVERIFY(page()->findChild<QPushButton *>(QStringLiteral("NoCounterpartButton"))->isEnabled());
        QVERIFY2(Text("MergeProgress").startsWith(QStringLiteral("Egyesítés: 3 logisztikai tétel  ·  párosítva: 1")),
                 qPrintable(Text("MergeProgress")));
        QCOMPARE(Leases("partner_foglalas"), 0);
        QCOMPARE(Leases("tetel_foglalas"), 2);

        page()->findChild<QRadioButton *>(QStringLiteral("PartnersChoice"))->click();
        QCOMPARE(QueueCodes(), QList<int>({201, 202}));
        QCOMPARE(Leases("tetel_foglalas"), 0);
        QCOMPARE(Leases("partner_foglalas"), 2);
        QCOMPARE(page()->findChild<QLabel *>(QStringLiteral("QueueTitle"))->text(),
                 QStringLiteral("Pár nélküli logisztikai partnerek"));
        QVERIFY(boxes->errors.isEmpty());
    }

    // Enter stores the picked item with the one shown through the service: the
    // half row goes, one row with both codes and the tables' names comes in;
    // Ctrl+Z puts back what was there and the item in the queue. The
    // candidates of another size say which.
    void enterStoresAnItemPairAndCtrlZTakesItBack()
    {
        page()->SetKind(pairing::PairKind::Items());
        QCOMPARE(QueueCodes().value(0), 1001);
        QCOMPARE(CandidateCodes().mid(0, 2), QList<int>({1, 4}));
        QStringList why;
        for (int row = 0; row < page()->Candidates()->Count(); ++row)
            why << page()->Candidates()->index(row, CandidateModel::ColWhy).data().toString();
        QVERIFY2(why.at(0).contains(QStringLiteral("azonos mennyiség")) && !why.at(0).contains(QStringLiteral("cégforma")),
                 qPrintable(why.at(0)));
        QVERIFY2(why.filter(QStringLiteral("más méret: 6x25")).size() == 1, qPrintable(why.join('\n')));
        QVERIFY2(why.filter(QStringLiteral("más méret: 200 db")).size() == 1, qPrintable(why.join('\n')));

        const QStringList before = AdminRows(kDb, kItemPairs);
        page()->CandidateView()->setFocus();
        QTest::keyClick(page()->CandidateView(), Qt::Key_1);
        QTest::keyClick(page()->CandidateView(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs),
                 QStringList({QStringLiteral("1|Csavar M6x20 horganyzott 100 db|1001|CSAVAR M6X20 HORG. 100DB"),
                              QStringLiteral("5|Alma|1003|Alma")}));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok")), QStringLiteral("0"));
        QCOMPARE(QueueCodes(), QList<int>({1002}));
        QVERIFY(Text("Status").startsWith(QStringLiteral("Tárolva: „CSAVAR M6X20 HORG. 100DB” – „Csavar M6x20")));

        QTest::keyClick(page()->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs), before);
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002}));
        QCOMPARE(page()->Queue()->PartnerAt(page()->CurrentQueueRow()).Kod, 1001);
        QVERIFY(Text("Status").startsWith(QStringLiteral("Visszavonva:")));
    }

    // 0 records that the item shown has no billing counterpart, through the
    // service: the next item is shown and the items' progress line counts
    // it; Ctrl+Z brings the item back. With every item decided the page
    // says the item merge is complete. The partners are not touched.
    void keyZeroDecidesAnItem()
    {
        page()->SetKind(pairing::PairKind::Items());
        const QString partners = TablesChecksum(kDb, {"partner_kodok", "partner_nincs_par"});
        const QStringList before = AdminRows(kDb, kItemPairs);
        QTest::keyClick(page()->CandidateView(), Qt::Key_0);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod_4, nev_4 FROM tetel_nincs_par")),
                 QStringList{QStringLiteral("1001|CSAVAR M6X20 HORG. 100DB")});
        QVERIFY(AdminRows(kDb, kItemPairs).contains(QStringLiteral("0|<null>|1001|CSAVAR M6X20 HORG. 100DB")));
        QCOMPARE(QueueCodes(), QList<int>{1002});
        QCOMPARE(page()->Queue()->PartnerAt(page()->CurrentQueueRow()).Kod, 1002);
        QVERIFY2(Text("Status").startsWith(QStringLiteral("Rögzítve: „CSAVAR M6X20 HORG. 100DB” – nincs párja")),
                 qPrintable(Text("Status")));
        QCOMPARE(Text("MergeProgress"), QStringLiteral("Egyesítés: 3 logisztikai tétel  ·  párosítva: 1  ·  nincs "
                                                       "párja: 1  ·  hátravan: 1  ·  ma döntött: Ön 1, mindenki 1"));

        QTest::keyClick(page()->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs), before);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_nincs_par")), QStringLiteral("0"));
        QCOMPARE(page()->Queue()->PartnerAt(page()->CurrentQueueRow()).Kod, 1001);
        QVERIFY(Text("MergeProgress").contains(QStringLiteral("hátravan: 2  ·  ma döntött: Ön 0")));

        QTest::keyClick(page()->CandidateView(), Qt::Key_0);
        page()->findChild<QPushButton *>(QStringLiteral("NoCounterpartButton"))->click();
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(page()->CurrentQueueRow(), -1);
        QCOMPARE(Text("PartnerTitle"), pairing::MergeCompleteText(pairing::PairKind::Items()));
        QVERIFY(Text("MergeProgress").contains(QStringLiteral("hátravan: 0")));
        QCOMPARE(TablesChecksum(kDb, {"partner_kodok", "partner_nincs_par"}), partners);
    }

    // A logistics item without a name is in the queue, last, and says so;
    // it is decided like any other, and Ctrl+Z puts it back in its place
    // (after the named ones, as the server lists it).
    void namelessItemIsDecidedAndComesBackLast()
    {
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (1000, NULL)"));
        page()->SetKind(pairing::PairKind::Items());
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002, 1000}));
        QCOMPARE(page()->Queue()->index(2, 0).data().toString(), QStringLiteral("(név nélkül)"));
        QTest::keyClick(page()->CandidateView(), Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(page()->CandidateView(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(page()->Queue()->PartnerAt(page()->CurrentQueueRow()).Kod, 1000);
        QCOMPARE(Text("PartnerTitle"), QStringLiteral("Számlázó jelöltek ehhez: (név nélkül) (kód 1000)"));
        QTest::keyClick(page()->CandidateView(), Qt::Key_0);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod_4 || '|' || coalesce(nev_4, '<null>') FROM tetel_nincs_par")),
                 QStringList{QStringLiteral("1000|<null>")});
        QVERIFY2(Text("Status").startsWith(QStringLiteral("Rögzítve: „(név nélkül)” – nincs párja")),
                 qPrintable(Text("Status")));
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002}));

        QTest::keyClick(page()->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002, 1000}));
        QVERIFY(Text("MergeProgress").contains(QStringLiteral("hátravan: 3")));
    }

    // Ctrl+F on logistics item 1001: words begun, a quantity in another
    // spelling or unit, a code; only unpaired items; each hit with the score
    // and reasons it has among the candidates (a tie is the list's own).
    void searchFindsItemsByWordsQuantityAndCode()
    {
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (6, 'Motorolaj 5W-30 1,5 l')"));
        page()->SetKind(pairing::PairKind::Items());
        QCOMPARE(QueueCodes().value(0), 1001);
        const QList<int> candidateOrder = CandidateCodes();
        QCOMPARE(candidateOrder, QList<int>({1, 4, 2, 3}));
        QMap<int, QString> asCandidate;
        for (int row = 0; row < page()->Candidates()->Count(); ++row)
            asCandidate[page()->Candidates()->At(row).Kod] = WhyBesidesTies(row) + QLatin1Char('|') +
                                                             QString::number(page()->Candidates()->At(row).Score);

        const struct {
            const char *typed;
            QList<int> found;
        } cases[] = {
            {"horg csav", candidateOrder}, // in the candidates' order
            {"csav' & !horg:* |", candidateOrder}, // query signs are text, as in a name
            {"6 x 20", {1, 4, 3}},
            {"Motorolaj 1500ml", {6}},
            {"3", {3}},
            {"alma", {}}, // paired
            {"csavar M8", {}},
        };
        for (const auto &c : cases) {
            Search(QString::fromUtf8(c.typed));
            QCOMPARE(CandidateCodes(), c.found);
            QVERIFY(page()->Candidates()->FromSearch());
            for (int row = 0; row < page()->Candidates()->Count(); ++row) {
                const int kod = page()->Candidates()->At(row).Kod;
                if (asCandidate.contains(kod))
                    QCOMPARE(WhyBesidesTies(row) + QLatin1Char('|') + QString::number(page()->Candidates()->At(row).Score),
                             asCandidate.value(kod));
            }
            if (c.found.isEmpty())
                QCOMPARE(Text("Status"), QStringLiteral("Nincs pár nélküli számlázó tétel ilyen megnevezéssel, "
                                                        "mennyiséggel vagy kóddal."));
        }
        QTest::keyClick(page()->CandidateView(), Qt::Key_Escape);
        QVERIFY(!page()->Candidates()->FromSearch());
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
    }

    // A hit of another size says so, and Enter stores it through the service
    // like a candidate: one row, the tables' names, the journal, undo.
    void searchHitOfAnotherSizeIsMarkedAndStored()
    {
        page()->SetKind(pairing::PairKind::Items());
        Search(QStringLiteral("M6x25"));
        QCOMPARE(CandidateCodes(), QList<int>({2}));
        QVERIFY2(Why(0).contains(QStringLiteral("más méret: 6x25")), qPrintable(Why(0)));
        QTest::keyClick(page()->CandidateView(), Qt::Key_1);
        QTest::keyClick(page()->CandidateView(), Qt::Key_Return);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
        QCOMPARE(AdminRows(kDb, kItemPairs),
                 QStringList({QStringLiteral("1|Csavar M6x20 horganyzott 100 db|<null>|<null>"),
                              QStringLiteral("2|Csavar M6x25 horganyzott 100 db|1001|CSAVAR M6X20 HORG. 100DB"),
                              QStringLiteral("5|Alma|1003|Alma")}));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo WHERE kod_3 = 2")),
                 QStringLiteral("1"));
        QCOMPARE(QueueCodes(), QList<int>({1002}));
        QTest::keyClick(page()->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QueueCodes(), QList<int>({1001, 1002}));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_kodok WHERE kod_3 = 2")), QStringLiteral("0"));
    }

    // Without the search function the box is off and says what to run; the
    // candidates still work.
    void searchWithoutItsFunctionSaysWhatToRun()
    {
        AdminExec(kDb, QStringLiteral("DROP FUNCTION public.kavro_tetel_kereses(text, integer, integer)"));
        page()->SetKind(pairing::PairKind::Items());
        auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
        const bool enabled = search->isEnabled();
        const QString tip = search->toolTip();
        const int candidates = page()->Candidates()->Count();
        LoadSetupScript(kDb, QStringLiteral("item_ranking.sql"));
        QVERIFY(!enabled);
        QVERIFY2(tip.startsWith(QStringLiteral("A tételek kézi kereséséhez hiányzik")) &&
                     tip.contains(QStringLiteral("item_ranking.sql")),
                 qPrintable(tip));
        QVERIFY(candidates > 0);
    }

    // Alt+T and Alt+P choose the kind from anywhere on the page, also from the
    // search box; Tab reaches the chosen kind after the buttons.
    void keyboardReachesTheKindChoice()
    {
        QTest::keyClick(page()->CandidateView(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(page()->Kind(), pairing::PairKind::Items());
        QTRY_COMPARE(QueueCodes(), QList<int>({1001, 1002}));
        page()->CandidateView()->setFocus();
        for (int i = 0; i < 8 && QApplication::focusWidget()->objectName() != QStringLiteral("ItemsChoice"); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("ItemsChoice"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CandidateLimit"));
        QTest::keyClick(page()->CandidateView(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(page()->Kind(), pairing::PairKind::Partners());
        QTRY_COMPARE(QueueCodes(), QList<int>({201, 202}));
        QVERIFY(Text("KeyHelp").replace(QChar::Nbsp, QLatin1Char(' ')).contains(QStringLiteral("Alt+P / Alt+T")));
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
    }

    // Each kind keeps the count of what this window paired on the page, also
    // when the other kind's pair is taken back meanwhile.
    void sessionCountIsKeptPerKind()
    {
        auto paired = [this] {
            const QString progress = Text("Progress");
            const int at = progress.indexOf(QStringLiteral("párosítva ebben a munkamenetben: "));
            return progress.mid(at).section(QStringLiteral("   ·"), 0, 0).replace(QChar::Nbsp, QLatin1Char(' '));
        };
        page()->SetKind(pairing::PairKind::Items());
        QTest::keyClick(page()->CandidateView(), Qt::Key_1);
        QTest::keyClick(page()->CandidateView(), Qt::Key_Return);
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 1 tétel"));
        page()->SetKind(pairing::PairKind::Partners());
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 0 partner"));
        QCOMPARE(page()->Candidates()->At(0).Kod, 101);
        QTest::keyClick(page()->CandidateView(), Qt::Key_1);
        QTest::keyClick(page()->CandidateView(), Qt::Key_Return);
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 1 partner"));
        page()->SetKind(pairing::PairKind::Items());
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 1 tétel"));
        QTest::keyClick(page()->CandidateView(), Qt::Key_Z, Qt::ControlModifier); // the partner pair, the newest
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok")), QStringLiteral("0"));
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 1 tétel"));
        page()->SetKind(pairing::PairKind::Partners());
        QCOMPARE(paired(), QStringLiteral("párosítva ebben a munkamenetben: 0 partner"));
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(boxes->errors.join('\n')));
    }

private:
    QString Why(int row) const { return page()->Candidates()->index(row, CandidateModel::ColWhy).data().toString(); }
    QString WhyBesidesTies(int row) const { return Why(row).remove(QStringLiteral("; holtverseny")); }
    void Search(const QString &text)
    {
        QTest::keyClick(page()->CandidateView(), Qt::Key_F, Qt::ControlModifier);
        auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
        QVERIFY(search->hasFocus());
        search->clear();
        QTest::keyClicks(search, text);
        QTest::keyClick(search, Qt::Key_Return);
    }
    SuggestionsPage *page() const { return form->Javaslatok; }
    QString Text(const char *name) const { return page()->findChild<QLabel *>(QLatin1String(name))->text(); }
    int Leases(const char *table) const
    {
        return AdminValue(kDb, QStringLiteral("SELECT count(*) FROM %1 WHERE lejar > now()").arg(QLatin1String(table)))
            .toInt();
    }
    QList<int> QueueCodes() const
    {
        QList<int> codes;
        for (int row = 0; row < page()->Queue()->Count(); ++row)
            codes << page()->Queue()->PartnerAt(row).Kod;
        return codes;
    }
    QList<int> CandidateCodes() const
    {
        QList<int> codes;
        for (int row = 0; row < page()->Candidates()->Count(); ++row)
            codes << page()->Candidates()->At(row).Kod;
        return codes;
    }

    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

KAVRO_TEST_MAIN(TestSuggestionsItems)
#include "test_suggestions_items.moc"
