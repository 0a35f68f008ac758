// The suggestions page on items, against a real server: the choice "Partnerek /
// Tételek" reads the items' queue and gives the partners' leases back, Enter
// stores an item pair through the service (names copied from the item
// tables), Ctrl+Z takes it back, a candidate of another size says so, and 0
// decides an item with the items' progress line counting it.

#include "app/Unit1.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Progress.h"
#include "support/TestSupport.h"

#include <QLabel>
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
TRUNCATE tetel_3, tetel_4, tetel_kodok, tetel_kodok_naplo, tetel_foglalas, partner_foglalas;
TRUNCATE partner_3, partner_4, partner_kodok, partner_kodok_naplo;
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

private:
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
