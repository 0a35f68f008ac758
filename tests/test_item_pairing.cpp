// Item pairing on the pairing core, against a real server: the item pair rule
// (earlier rows of either item replaced, both names copied from the item
// tables), its refusals, the undo by the row's identity, the items' journal,
// the service's history and signals, the items' candidates, the items' work queue (schema/items.sql)
// with windows claiming and storing at once, and what the items page's lists
// show after an item pairing and its undo.

#include "support/TestSupport.h"
#include "support/WindowsAtOnce.h"

#include "app/Unit1.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pairing/Paired.h"
#include "pairing/Pairing.h"
#include "pairing/PairingService.h"
#include "pairing/Queue.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"

#include <QSignalSpy>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_item_pairing");

// Item 1 has a half row (kod_4 NULL), 2 is paired with 12, 3 has a row with
// kod_4 0 (no pair, but hidden from the items page), 4 and 5 have no row.
// Piña's ñ is a letter WIN1250 lacks.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
TRUNCATE tetel_3, tetel_4, tetel_kodok, partner_3, partner_4, partner_kodok;
TRUNCATE tetel_kodok_naplo, partner_kodok_naplo, tetel_foglalas;
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (1, 'Alma'), (2, 'Körte'), (3, 'Szilva'), (4, 'Barack'),
    (5, 'Piña colada');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (11, 'ALMA 1KG'), (12, 'Körte'), (13, 'Szilva szem'),
    (14, 'Barack (doboz)');
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES
    (1, 'Alma', NULL, NULL),
    (2, 'Körte', 12, 'Körte'),
    (3, 'Szilva', 0, NULL);
)SQL";

QStringList ItemPairs()
{
    return AdminRows(kDb, QStringLiteral("SELECT kod_3, nev_3, kod_4, nev_4 FROM tetel_kodok ORDER BY 1, 3"));
}

// An item pairing, the names as a list might have shown them (not as stored).
pairing::PairRequest ItemRequest(int kod3, int kod4, bool requireUnpaired = false)
{
    pairing::PairRequest request;
    request.Kind = &pairing::PairKind::Items();
    request.Billing = {kod3, ToWin1250(QStringLiteral("listán: %1").arg(kod3))};
    request.Logistics = {kod4, ToWin1250(QStringLiteral("listán: %1").arg(kod4))};
    request.RequireUnpaired = requireUnpaired;
    return request;
}

QString Text(const TParamValue &value) { return value ? ExactText(*value) : QStringLiteral("<null>"); }

} // namespace

class TestItemPairing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        for (const char *script :
             {"journal.sql", "suggest.sql", "item_ranking.sql", "decision.sql", "queue.sql", "items.sql", "items.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
    }

    void init()
    {
        AdminExec(kDb, QString::fromUtf8(kFixture));
        m_connection = std::make_unique<TZConnection>();
        UseTestServer(*m_connection, kDb);
        m_connection->Connect();
    }

    void cleanup() { m_connection.reset(); }

    // The rule: the earlier rows naming either item go (the half row with
    // kod_4 NULL, a row with kod_4 0), one row with both codes and the names
    // as the item tables hold them comes in; the undo puts back exactly what
    // was there. Partners are not touched.
    void storeAndUndo_data()
    {
        QTest::addColumn<int>("kod3");
        QTest::addColumn<int>("kod4");
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("half row of side 3") << 1 << 11 << QStringList{QStringLiteral("1|Alma|<null>|<null>")}
                                            << QStringLiteral("1|Alma|11|ALMA 1KG");
        QTest::newRow("row with kod_4 0") << 3 << 13 << QStringList{QStringLiteral("3|Szilva|0|<null>")}
                                          << QStringLiteral("3|Szilva|13|Szilva szem");
        QTest::newRow("no earlier row") << 4 << 14 << QStringList{} << QStringLiteral("4|Barack|14|Barack (doboz)");
        QTest::newRow("a pair of both replaced")
            << 2 << 11 << QStringList{QStringLiteral("2|Körte|12|Körte")} << QStringLiteral("2|Körte|11|ALMA 1KG");
        QTest::newRow("a name WIN1250 lacks") << 5 << 14 << QStringList{}
                                              << QStringLiteral("5|Piña colada|14|Barack (doboz)");
    }
    void storeAndUndo()
    {
        QFETCH(int, kod3);
        QFETCH(int, kod4);
        QFETCH(QStringList, replaced);
        QFETCH(QString, inserted);
        const QStringList before = ItemPairs();

        const pairing::StoredPair stored = pairing::StorePair(*m_connection, ItemRequest(kod3, kod4));
        QCOMPARE(stored.Kind, &pairing::PairKind::Items());
        QStringList rowsReplaced;
        for (const pairing::PairRow &row : stored.Replaced)
            rowsReplaced << QStringList{Text(row.Kod3), Text(row.Nev3), Text(row.Kod4), Text(row.Nev4)}.join('|');
        QCOMPARE(rowsReplaced, replaced);
        QCOMPARE(QStringList({Text(stored.Inserted.Kod3), Text(stored.Inserted.Nev3), Text(stored.Inserted.Kod4),
                              Text(stored.Inserted.Nev4)})
                     .join('|'),
                 inserted);
        QStringList after = before;
        for (const QString &row : replaced)
            after.removeOne(row);
        after << inserted;
        after.sort();
        QStringList now = ItemPairs();
        now.sort();
        QCOMPARE(now, after);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok")), QStringLiteral("0"));

        // The journal row: the action, the pair, the replaced rows under the
        // items' column names.
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT muvelet, kod_3, nev_3, kod_4, nev_4, "
                                               "jsonb_array_length(csere) FROM tetel_kodok_naplo")),
                 QStringList{QStringLiteral("parositas|%1|%2").arg(inserted).arg(replaced.size())});
        if (!replaced.isEmpty())
            QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT csere->0->>'kod_3' FROM tetel_kodok_naplo")),
                     replaced[0].section('|', 0, 0));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo")), QStringLiteral("0"));

        pairing::UndoPair(*m_connection, stored);
        QCOMPARE(ItemPairs(), before);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT string_agg(muvelet, ',' ORDER BY azonosito) "
                                                "FROM tetel_kodok_naplo")),
                 QStringLiteral("parositas,visszavonas"));
    }

    // What leaves the table as it was, with the reason in Hungarian.
    void refusals_data()
    {
        QTest::addColumn<int>("kod3");
        QTest::addColumn<int>("kod4");
        QTest::addColumn<QString>("says");
        QTest::newRow("side 3 paired meanwhile") << 2 << 13 << QStringLiteral("időközben párt kapott");
        QTest::newRow("side 4 paired meanwhile") << 4 << 12 << QStringLiteral("időközben párt kapott");
        QTest::newRow("item no longer there") << 4 << 99 << QStringLiteral("kikerült a rendszere tételei közül");
    }
    void refusals()
    {
        QFETCH(int, kod3);
        QFETCH(int, kod4);
        QFETCH(QString, says);
        const QStringList before = ItemPairs();
        try {
            pairing::StorePair(*m_connection, ItemRequest(kod3, kod4, true));
            QFAIL("stored");
        } catch (const pairing::EPairingRefused &e) {
            QVERIFY2(e.Message().contains(says), qPrintable(e.Message()));
        }
        QCOMPARE(ItemPairs(), before);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo")), QStringLiteral("0"));
    }

    // The undo takes back only the row this pairing wrote: not one changed
    // since, nor an identical one another pairing stored again, nor when an
    // item of a row to restore is in a new pair.
    void undoRefused_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("says");
        QTest::newRow("row edited") << QStringLiteral("UPDATE tetel_kodok SET nev_4 = 'más' WHERE kod_3 = 1")
                                    << QStringLiteral("módosították vagy törölték");
        QTest::newRow("stored again") << QStringLiteral(
                                             "DELETE FROM tetel_kodok WHERE kod_3 = 1; INSERT INTO tetel_kodok VALUES "
                                             "(1, 'Alma', 11, 'ALMA 1KG')")
                                      << QStringLiteral("újra tárolta");
        QTest::newRow("replaced item paired anew")
            << QStringLiteral("INSERT INTO tetel_kodok VALUES (1, 'Alma', 13, 'Szilva szem')")
            << QStringLiteral("tétele időközben");
    }
    void undoRefused()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, says);
        const pairing::StoredPair stored = pairing::StorePair(*m_connection, ItemRequest(1, 11));
        AdminExec(kDb, meanwhile);
        const QStringList before = ItemPairs();
        try {
            pairing::UndoPair(*m_connection, stored);
            QFAIL("undone");
        } catch (const pairing::EPairingRefused &e) {
            QVERIFY2(e.Message().contains(says), qPrintable(e.Message()));
        }
        QCOMPARE(ItemPairs(), before);
    }

    // Through the service: one history for both kinds, newest first; item
    // changes are told to the listeners of every kind, never as partners.
    void serviceHistoryAndSignals()
    {
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (7, 'Hét Kft'); "
                                      "INSERT INTO partner_4 VALUES (17, 'Hét Kft.')"));
        pairing::PairingService service(*m_connection);
        QSignalSpy partners(&service, &pairing::PairingService::PartnersChanged);
        QSignalSpy pairs(&service, &pairing::PairingService::PairsChanged);

        pairing::PairRequest partner;
        partner.Billing = {7, ToWin1250(QStringLiteral("Hét Kft"))};
        partner.Logistics = {17, ToWin1250(QStringLiteral("Hét Kft."))};
        service.Store(partner, {});
        service.Store(ItemRequest(1, 11), {});
        QCOMPARE(partners.count(), 1);
        QCOMPARE(pairs.count(), 2);
        const auto change = pairs.last().at(0).value<pairing::PartnerChange>();
        QCOMPARE(change.Kind, &pairing::PairKind::Items());
        QCOMPARE(change.Billing, QList<int>{1});
        QCOMPARE(change.Logistics, QList<int>{11});

        // The same item pair again: this window stored it.
        try {
            service.Store(ItemRequest(1, 11, true), {});
            QFAIL("stored twice");
        } catch (const pairing::EPairingRefused &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("ez az ablak már tárolta")), qPrintable(e.Message()));
        }

        service.UndoLast(pairing::Origin::Suggestion);
        QCOMPARE(partners.count(), 1);
        QVERIFY(ItemPairs().contains(QStringLiteral("1|Alma|<null>|<null>")));
        QCOMPARE(PairTable(kDb), QStringList{QStringLiteral("7|Hét Kft|17|Hét Kft.")});
        service.UndoLast(pairing::Origin::Suggestion);
        QCOMPARE(partners.count(), 2);
        QVERIFY(PairTable(kDb).isEmpty());
        QVERIFY(!service.CanUndo());
    }

    // The items' candidates through the kind: the item ranking's, never an
    // item in a complete pair.
    void candidates()
    {
        const pairing::SuggestSetup setup = pairing::CheckSuggestSetup(*m_connection, pairing::PairKind::Items());
        QVERIFY2(setup.Ready, qPrintable(setup.Missing));
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_3 VALUES (6, 'KÖRTE VILMOS'); "
                                      "INSERT INTO tetel_4 VALUES (15, 'Körte vilmos')"));
        const std::vector<pairing::Candidate> pear =
            pairing::Candidates(*m_connection, pairing::PairKind::Items(), 15, 5);
        QVERIFY(!pear.empty());
        QCOMPARE(pear[0].Kod, 6);
        QCOMPARE(ExactText(*pear[0].Nev), QStringLiteral("KÖRTE VILMOS"));
        for (const pairing::Candidate &c : pear)
            QVERIFY2(c.Kod != 2, "Körte is paired with 12");
    }

    // The items' work queue: set up, in the items' order, passed by what
    // another window holds; windows claiming and storing at once never show
    // one item together, every store goes through, and each store gives its
    // lease back and names its holder in the items' journal.
    void workQueueWindowsAtOnce()
    {
        QVERIFY2(pairing::CheckWorkQueueSetup(*m_connection, pairing::PairKind::Items()).Ready,
                 qPrintable(pairing::CheckWorkQueueSetup(*m_connection, pairing::PairKind::Items()).Missing));
        constexpr int kWindows = 4, kStores = 10, kItems = kWindows * kStores + 10;
        AdminExec(kDb, QStringLiteral("TRUNCATE tetel_kodok, tetel_3, tetel_4;"
                                      "INSERT INTO tetel_3 SELECT g, 'Cikk ' || g FROM generate_series(1, %1) g;"
                                      "INSERT INTO tetel_4 SELECT 1000 + g, 'Áru ' || lpad(g::text, 4, '0') "
                                      "  FROM generate_series(1, %1) g;")
                           .arg(kItems));
        {
            pairing::WorkQueue first(*m_connection, pairing::QueueOwner::ThisProgram(), pairing::PairKind::Items());
            pairing::WorkQueue second(*m_connection, pairing::QueueOwner::ThisProgram(), pairing::PairKind::Items());
            QCOMPARE(first.Claim(0, 2).front().Kod, 1001);
            const std::vector<pairing::Partner> other = second.Claim(0, 1);
            QCOMPARE(other.front().Kod, 1003);
            QCOMPARE(ExactText(*other.front().Nev), QStringLiteral("Áru 0003"));
            QCOMPARE(second.HeldByOthers(), qint64(2));
            // The partners' queue knows nothing of the items' leases.
            QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QStringLiteral("0"));
            first.ReleaseAll();
            second.ReleaseAll();
        }

        const WindowsOutcome outcome = ClaimAndStoreAtOnce(
            kDb, pairing::PairKind::Items(), kWindows, kStores,
            [](int billingKod, const pairing::Partner &shown) { return ItemRequest(billingKod, shown.Kod, true); });
        QVERIFY2(outcome.Problems.isEmpty(), qPrintable(outcome.Problems.join('\n')));
        QCOMPARE(outcome.Refused, 0);
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) || '|' || count(DISTINCT kod_4) FROM tetel_kodok "
                                                "WHERE kod_3 <> 0 AND kod_4 <> 0")),
                 QStringLiteral("%1|%1").arg(kWindows * kStores));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_foglalas")), QStringLiteral("0"));
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo WHERE foglalo LIKE '%@%'")),
                 QString::number(kWindows * kStores));
        // The items' progress counts kept by the windows' stores at once, as counting the tables gives them.
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT osszes || '/' || parositott || '/' || ma_mind "
                                                "FROM kavro_tetel_haladas('', '')")),
                 QStringLiteral("%1/%2/%2").arg(kItems).arg(kWindows * kStores));

        // The queue's list of the items still open, as the suggestions page reads it.
        TZQuery open;
        open.setObjectName(QStringLiteral("ZQuery_items_open"));
        open.SetConnection(m_connection.get());
        pairing::UnpairedLogistics(open, true, {}, pairing::PairKind::Items());
        open.Open();
        QCOMPARE(open.RecordCount(), kItems - kWindows * kStores);
        QCOMPARE(open.FieldByName(QStringLiteral("nev")).AsString().left(4), QStringLiteral("Áru "));
    }

    // The items page follows its own statements: after the pairing of 1 with
    // 11 and the next read, 1 leaves the billing list, 11 the logistics list
    // and the pair joins the pair list; after the undo all three are as
    // before. Item 3, whose row has kod_4 0, stays out of the billing list
    // throughout (its statement hides every row with kod_4 set).
    void itemsPageAfterPairingAndUndo()
    {
        Boxes boxes;
        auto form = std::make_unique<TForm1>();
        form->Timer1->stop();
        UseTestServer(*form->ZConnection1, kDb);
        form->RadioButton_data_local->setChecked(true);
        form->Timer1->stop();
        form->show();
        // The operator's empty filters (the page starts with the boxes' names in them).
        form->Edit_tetel_3->clear();
        form->Edit_tetel_4->clear();
        form->Timer1Timer();
        auto lists = [&] {
            return QStringList{
                Join(SortedCodes(form->ZQuery_tetel_3)), Join(SortedCodes(form->ZQuery_tetel_4)),
                Join(SortedCodes(form->ZQuery_tetel_kodok, QStringLiteral("kod_3")))};
        };
        const QStringList before{QStringLiteral("1,4,5"), QStringLiteral("11,13,14"), QStringLiteral("2,3")};
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join('\n')));
        QCOMPARE(lists(), before);

        form->Pairing->Store(ItemRequest(1, 11), {});
        form->Timer1Timer();
        QCOMPARE(lists(), QStringList({QStringLiteral("4,5"), QStringLiteral("13,14"), QStringLiteral("1,2,3")}));

        form->Pairing->UndoLast(pairing::Origin::Suggestion);
        form->Timer1Timer();
        QCOMPARE(lists(), before);
    }

private:
    static QString Join(const QList<int> &codes)
    {
        QStringList texts;
        for (int code : codes)
            texts << QString::number(code);
        return texts.join(',');
    }

    std::unique_ptr<TZConnection> m_connection;
};

QTEST_MAIN(TestItemPairing)
#include "test_item_pairing.moc"
