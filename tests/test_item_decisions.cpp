// "Nincs párja" for items against the real server (schema/items.sql's
// functions made from the partners', through pairing::PairingService): a table
// of decisions stored and refused, their rows, journal and undo; a later
// pairing that ends one; two windows on one item at each isolation level; the
// items' progress counts after every kind of write; the items' leases given
// back only by a store or a decision; items without a name worked to the
// merge's end; the set-up missing named.

#include "support/KindRows.h"
#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "pairing/Operator.h"
#include "pairing/PairingService.h"
#include "db/ZDataset.h"
#include "pairing/Progress.h"
#include "pairing/Queue.h"
#include "pairing/WorkQueue.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_item_decisions");
const pairing::PairKind &Items() { return pairing::PairKind::Items(); }

// Billing: Alma (1), Körte (2); no placeholder row 0. Logistics: ALMA 1KG
// (11, paired with 1), Körte 1kg (12, two half rows: one with NULL, one with
// 0 as the billing code), Piña colada (13, no row; ñ is a letter WIN1250
// lacks). A partner decision stays beside, untouched.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
DROP TRIGGER IF EXISTS t_slow_insert ON tetel_kodok;
TRUNCATE tetel_3, tetel_4, tetel_kodok, tetel_nincs_par, tetel_kodok_naplo, kavro_tetel_napi_dontes, tetel_foglalas;
TRUNCATE partner_3, partner_4, partner_kodok, partner_nincs_par, partner_kodok_naplo, kavro_napi_dontes;
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (1, 'Alma'), (2, 'Körte');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (11, 'ALMA 1KG'), (12, 'Körte 1kg'), (13, 'Piña colada');
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES
    (1, 'Alma', 11, 'ALMA 1KG'), (NULL, NULL, 12, 'Körte 1kg'), (0, NULL, 12, NULL);
INSERT INTO partner_3 VALUES (0, '- nincs partner -');
INSERT INTO partner_4 VALUES (12, 'Körte Kft');
SELECT kavro_nincs_par(12, 'nincs_par', 'g', 'partneres');
CREATE OR REPLACE FUNCTION t_sleep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(TG_ARGV[0]::float8);
    RETURN NULL;
END $$;
)SQL";

QStringList Rows(const QString &sql) { return AdminRows(kDb, sql); }
QString Value(const QString &sql) { return AdminValue(kDb, sql); }

QStringList ItemPairs()
{
    return Rows(QStringLiteral("SELECT coalesce(kod_3::text, '-') || '|' || coalesce(nev_3, '<null>') || '|' || kod_4 "
                               "|| '|' || coalesce(nev_4, '<null>') FROM tetel_kodok ORDER BY kod_4, kod_3"));
}
QStringList Decisions() { return DecisionRows(kDb, Items()); }
QStringList Journal() { return JournalRows(kDb, Items()); }
QString Checksum() { return DecisionTablesChecksum(kDb, Items()); }
QString PartnerSide() { return DecisionTablesChecksum(kDb, pairing::PairKind::Partners()); }
QString KeptCounts() { return testsupport::KeptCounts(kDb, Items()); }
QString RecountedCounts() { return testsupport::RecountedCounts(kDb, Items()); }
pairing::Partner Logistics(int kod) { return LogisticsOf(kDb, Items(), kod); }
pairing::PairRequest PairOf(int kod3, int kod4, bool requireUnpaired)
{
    return PairRequestOf(kDb, Items(), kod3, kod4, requireUnpaired);
}
pairing::PairRequest NoneOf(int kod4) { return NoneRequestOf(kDb, Items(), kod4); }
std::unique_ptr<TZConnection> Connect() { return ConnectTo(kDb); }

} // namespace

class TestItemDecisions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        for (const char *script : {"journal.sql", "suggest.sql", "decision.sql", "queue.sql", "items.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
        // A second run keeps the decisions and counts afresh.
        LoadSetupScript(kDb, QStringLiteral("items.sql"));
    }
    void init() { AdminExec(kDb, QString::fromUtf8(kFixture)); }
    void cleanup() { ResetRoleIsolation(kDb); }

    // A decision through the service replaces the item's rows by (0, the
    // billing side's name for "no item", code, name), records itself with its
    // own action word and counts; the undo brings back exactly what was there.
    // When the item is taken by then nothing is written and the refusal says
    // why, worded for items. The partners' side is never touched.
    void decideAndUndo_data()
    {
        QTest::addColumn<QString>("before"); // done first (by another operator)
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("row");     // its row once decided; empty: refused
        QTest::addColumn<QString>("journal"); // or what the refusal says
        QTest::newRow("half rows replaced") << QString() << 12 << "0|<null>|12|Körte 1kg" << "nincs_par|0|12|2";
        QTest::newRow("no row, a name WIN1250 lacks") << QString() << 13 << "0|<null>|13|Piña colada"
                                                      << "nincs_par|0|13|0";
        QTest::newRow("a placeholder row 0 names the billing side")
            << "INSERT INTO tetel_3 VALUES (0, '- nincs tétel -')" << 13 << "0|- nincs tétel -|13|Piña colada"
            << "nincs_par|0|13|0";
        QTest::newRow("paired") << QString() << 11 << QString() << "párt kapott („Alma”)";
        QTest::newRow("decided by another")
            << "SELECT kavro_tetel_nincs_par(12, 'nincs_par', 'masik-gep', 'masik')" << 12 << QString()
            << "tételről időközben egy másik munkatárs már rögzítette, hogy nincs párja (masik@masik-gep";
        QTest::newRow("paired meanwhile by a grid edit")
            << "INSERT INTO tetel_kodok VALUES (2, 'Körte', 13, 'Piña colada')" << 13 << QString()
            << "párt kapott („Körte”)";
        QTest::newRow("no longer listed") << "DELETE FROM tetel_4 WHERE kod = 13" << 13 << QString()
                                          << "már nem szerepel a logisztikai tételek között";
    }
    void decideAndUndo()
    {
        QFETCH(QString, before);
        QFETCH(int, kod);
        QFETCH(QString, row);
        QFETCH(QString, journal);
        const pairing::Partner item = Logistics(kod);
        if (!before.isEmpty())
            AdminExec(kDb, before);
        const QString checksum = Checksum(), partners = PartnerSide();
        const QStringList pairs = ItemPairs();
        auto connection = Connect();
        pairing::PairingService service(*connection);

        if (row.isEmpty()) {
            try {
                service.DecideNone(item, pairing::Origin::Suggestion, {service.Server()}, Items());
                QFAIL("stored");
            } catch (const pairing::EPairingRefused &e) {
                QVERIFY2(e.Message().contains(journal) && e.Message().contains(QStringLiteral("Semmi sem változott")),
                         qPrintable(e.Message()));
            }
            QCOMPARE(Checksum(), checksum);
            QVERIFY(!service.CanUndo());
        } else {
            const pairing::StoredPair stored =
                service.DecideNone(item, pairing::Origin::Suggestion, {service.Server()}, Items());
            QVERIFY(stored.NoCounterpart);
            QCOMPARE(stored.Kind, &Items());
            QStringList expected;
            for (const QString &pair : pairs)
                if (pair.section(QLatin1Char('|'), 2, 2) != QString::number(kod))
                    expected << pair;
            expected << row;
            QCOMPARE(ItemPairs(), expected);
            QCOMPARE(Decisions(), QStringList{QStringLiteral("%1|%2").arg(kod).arg(ExactText(*item.Nev))});
            QCOMPARE(Value(QStringLiteral("SELECT gep || '|' || felhasznalo FROM tetel_nincs_par")),
                     FromWin1250(pairing::HostNameForSession() + '|' + pairing::OperatingSystemUserForSession()));
            QCOMPARE(Journal(), QStringList{journal});
            QCOMPARE(KeptCounts(), QStringLiteral("3/1/1"));
            const pairing::MergeProgress progress = pairing::ReadMergeProgress(*connection, Items());
            QVERIFY2(progress.Ready, qPrintable(progress.Missing));
            QCOMPARE((QList<qint64>{progress.Total, progress.Paired, progress.NoCounterpart, progress.Left,
                                    progress.TodayMine, progress.TodayAll}),
                     (QList<qint64>{3, 1, 1, 1, 1, 1}));

            const pairing::PairingService::Undone undone = service.UndoLast(pairing::Origin::Suggestion);
            QCOMPARE(pairing::UndoneText(undone), QStringLiteral("„%1”: nincs párja").arg(ExactText(*item.Nev)));
            QCOMPARE(ItemPairs(), pairs);
            QCOMPARE(Decisions(), QStringList());
            QString undoRow = journal;
            undoRow.replace(QStringLiteral("nincs_par|"), QStringLiteral("visszavonas|"));
            QCOMPARE(Journal(), QStringList({journal, undoRow}));
            const pairing::MergeProgress after = pairing::ReadMergeProgress(*connection, Items());
            QCOMPARE((QList<qint64>{after.NoCounterpart, after.Left, after.TodayMine, after.TodayAll}),
                     (QList<qint64>{0, 2, 0, 0}));
        }
        QCOMPARE(KeptCounts(), RecountedCounts());
        QCOMPARE(PartnerSide(), partners);
    }

    // A pairing of a decided item written from outside the suggestions (its
    // origin the partner page's) ends the decision in its transaction,
    // journaled; its undo brings the decision back, and that decision is
    // still the window's to take back. A suggestion refuses such an item.
    void laterPairingEndsTheDecision()
    {
        LaterPairingEndsTheDecision(kDb, Items(), QStringLiteral("tételről időközben egy másik munkatárs rögzítette"),
                                    QStringLiteral("12|Körte 1kg"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ItemPairs(), QStringList({"1|Alma|11|ALMA 1KG", "0|<null>|12|<null>", "-|<null>|12|Körte 1kg"}));
    }

    // Two windows on one item at the same moment: the first holds its
    // transaction open a while (a slow insert), the second comes meanwhile.
    // Exactly one wins; the other is refused and writes nothing, whatever
    // isolation the role starts with.
    void twoWindowsAtOnce_data()
    {
        QTest::addColumn<QString>("first"); // "none" or "pair"
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("isolation");
        for (const char *isolation : {"read committed", "repeatable read", "serializable"})
            for (const auto &[first, second] : {std::pair{"none", "none"}, {"none", "pair"}, {"pair", "none"}})
                QTest::addRow("%s then %s, %s", first, second, isolation) << first << second << isolation;
    }
    void twoWindowsAtOnce()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, isolation);
        SetRoleIsolation(kDb, isolation);
        auto request = [](const QString &what) { return what == QLatin1String("none") ? NoneOf(12) : PairOf(2, 12, true); };
        const TwoWindows windows = StoreInTwoWindowsAtOnce(kDb, Items(), request(first), request(second));
        QCOMPARE(windows.isolation, isolation);
        QCOMPARE(windows.error, QString());
        QVERIFY2(windows.refusal.contains(QStringLiteral("Semmi sem változott")), qPrintable(windows.refusal));
        const bool none = first == QLatin1String("none");
        QCOMPARE(ItemPairs(), none ? QStringList({"1|Alma|11|ALMA 1KG", "0|<null>|12|Körte 1kg"})
                                   : QStringList({"1|Alma|11|ALMA 1KG", "2|Körte|12|Körte 1kg"}));
        QCOMPARE(Decisions(), none ? QStringList{"12|Körte 1kg"} : QStringList());
        QCOMPARE(Journal().size(), 1);
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // The kept counts agree with counting the tables after every kind of
    // write: several rows in one statement, duplicates, an emptied table.
    void countsFollowEveryWrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("counts");
        QTest::newRow("a duplicate of a pair") << "INSERT INTO tetel_kodok VALUES (1, 'Alma', 11, 'ALMA 1KG')"
                                               << "3/1/0";
        QTest::newRow("one of two duplicates goes")
            << "INSERT INTO tetel_kodok VALUES (1, 'Alma', 11, 'x'); DELETE FROM tetel_kodok WHERE nev_4 = 'x'"
            << "3/1/0";
        QTest::newRow("pairs in one statement")
            << "INSERT INTO tetel_kodok VALUES (2, 'Körte', 12, 'Körte 1kg'), (2, 'Körte', 13, 'Piña colada')"
            << "3/3/0";
        QTest::newRow("a half row made complete") << "UPDATE tetel_kodok SET kod_3 = 2 WHERE kod_3 = 0" << "3/2/0";
        QTest::newRow("a pair made half") << "UPDATE tetel_kodok SET kod_4 = NULL WHERE kod_3 = 1" << "3/0/0";
        QTest::newRow("a decision") << "SELECT kavro_tetel_nincs_par(13, 'nincs_par', 'g', 'f')" << "3/1/1";
        QTest::newRow("a decided item leaves the list")
            << "SELECT kavro_tetel_nincs_par(13, 'nincs_par', 'g', 'f'); DELETE FROM tetel_4 WHERE kod = 13" << "2/1/0";
        QTest::newRow("an item's code changes") << "UPDATE tetel_4 SET kod = 21 WHERE kod = 11" << "3/0/0";
        QTest::newRow("items come") << "INSERT INTO tetel_4 SELECT g, 'T ' || g FROM generate_series(100, 104) g"
                                    << "8/1/0";
        QTest::newRow("the pair table emptied") << "TRUNCATE tetel_kodok" << "3/0/0";
        QTest::newRow("the logistics items emptied") << "TRUNCATE tetel_4" << "0/0/0";
        QTest::newRow("a grid edit pairs a decided item")
            << "SELECT kavro_tetel_nincs_par(13, 'nincs_par', 'g', 'f'); "
               "UPDATE tetel_kodok SET kod_3 = 2 WHERE kod_4 = 13"
            << "3/2/0";
    }
    void countsFollowEveryWrite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, counts);
        const QString partners = Value(QStringLiteral("SELECT osszes || '/' || parositott || '/' || nincs_par "
                                                      "FROM kavro_haladas('', '')"));
        AdminExec(kDb, sql);
        QCOMPARE(KeptCounts(), counts);
        QCOMPARE(RecountedCounts(), counts);
        QCOMPARE(Value(QStringLiteral("SELECT osszes || '/' || parositott || '/' || nincs_par FROM kavro_haladas('', '')")),
                 partners);
    }

    // Another session cannot drop a window's item lease with a pair it writes
    // and takes away again: only a committed pair or decision of the item
    // gives it back.
    void onlyAStoreGivesAnotherWindowsLeaseBack()
    {
        auto victimSession = Connect();
        pairing::WorkQueue victim(*victimSession, pairing::QueueOwner::ThisProgram(), Items());
        const std::vector<pairing::Partner> held = victim.Claim(0, 2);
        QCOMPARE(held.size(), size_t(2));
        QCOMPARE(held[0].Kod, 12);
        QCOMPARE(held[1].Kod, 13);

        auto other = Connect();
        other->StartTransaction("READ COMMITTED");
        other->Execute("INSERT INTO tetel_kodok VALUES (2, 'Körte', 12, 'x')");
        other->Execute("DELETE FROM tetel_kodok WHERE nev_4 = 'x'");
        other->Commit();
        std::vector<int> renewed = victim.Renew();
        std::sort(renewed.begin(), renewed.end());
        QCOMPARE(renewed, (std::vector<int>{12, 13}));

        pairing::StorePair(*other, NoneOf(13));
        QCOMPARE(victim.Renew(), std::vector<int>{12});
        // A pair that stays: the lease goes as it commits, also when written
        // without the program (a grid edit).
        other->Execute("INSERT INTO tetel_kodok VALUES (2, 'Körte', 12, 'x')");
        QCOMPARE(victim.Renew(), std::vector<int>());
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tetel_foglalas")), QStringLiteral("0"));
        QCOMPARE(Value(QStringLiteral("SELECT count(*) FROM tetel_kodok_naplo WHERE foglalo LIKE '%@%'")),
                 QStringLiteral("1"));
    }

    // An item without a name (NULL or blank) counts among those left, so it is
    // in the queue too: the list and the claims agree on its place (the NULL
    // ones last, by code), a claim from a nameless one walks on from it, it can
    // be decided, and when every item is decided nothing is left or claimed.
    void namelessItemsAreWorkedToTheEnd()
    {
        AdminExec(kDb, QStringLiteral("INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (16, NULL), (14, NULL), "
                                      "(15, '  ')"));
        auto connection = Connect();
        TZQuery list;
        list.SetConnection(connection.get());
        pairing::UnpairedLogistics(list, true, {}, Items());
        list.Open();
        std::vector<int> listed;
        for (int row = 0; row < list.RecordCount(); ++row)
            listed.push_back(list.CellBytes(row, list.FieldIndex(QStringLiteral("kod"))).toInt());
        const std::vector<int> order{15, 12, 13, 14, 16};
        QCOMPARE(listed, order);

        pairing::WorkQueue queue(*connection, pairing::QueueOwner::ThisProgram(), Items());
        std::vector<int> claimed;
        for (const pairing::Partner &item : queue.Claim(0, 10))
            claimed.push_back(item.Kod);
        QCOMPARE(claimed, order);
        claimed.clear();
        for (const pairing::Partner &item : queue.Claim(14, 3))
            claimed.push_back(item.Kod);
        QCOMPARE(claimed, (std::vector<int>{14, 16, 15}));
        claimed.clear();
        for (const pairing::Partner &item : queue.Claim(13, 3))
            claimed.push_back(item.Kod);
        QCOMPARE(claimed, (std::vector<int>{13, 14, 16}));

        pairing::PairingService service(*connection);
        for (int kod : order)
            service.DecideNone(Logistics(kod), pairing::Origin::Suggestion, {service.Server()}, Items());
        QCOMPARE(Rows(QStringLiteral("SELECT kod_4 || '|' || coalesce(nev_4, '<null>') FROM tetel_nincs_par "
                                     "WHERE kod_4 IN (14, 15) ORDER BY 1")),
                 (QStringList{QStringLiteral("14|<null>"), QStringLiteral("15|  ")}));
        const pairing::MergeProgress progress = pairing::ReadMergeProgress(*connection, Items());
        QCOMPARE((QList<qint64>{progress.Total, progress.Left}), (QList<qint64>{6, 0}));
        QCOMPARE(queue.Claim(0, 10).size(), size_t(0));
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // Without items.sql's decision functions the decision and the progress
    // name the script to run; nothing is written.
    void missingSetupNamesItemsSql()
    {
        AdminExec(kDb, QStringLiteral("ALTER FUNCTION kavro_tetel_nincs_par(integer, text, text, text, xid8) RENAME TO "
                                      "t_nincs_par; ALTER FUNCTION kavro_tetel_haladas(text, text) RENAME TO t_haladas"));
        struct Back {
            ~Back()
            {
                AdminExec(kDb, QStringLiteral("ALTER FUNCTION t_nincs_par(integer, text, text, text, xid8) RENAME TO "
                                              "kavro_tetel_nincs_par; ALTER FUNCTION t_haladas(text, text) RENAME TO "
                                              "kavro_tetel_haladas"));
            }
        } back;
        auto connection = Connect();
        const pairing::MergeProgress progress = pairing::ReadMergeProgress(*connection, Items());
        QVERIFY(!progress.Ready);
        QVERIFY2(progress.Missing.contains(QStringLiteral("items.sql")), qPrintable(progress.Missing));
        QVERIFY(pairing::ReadMergeProgress(*connection).Ready);
        const QString checksum = Checksum();
        try {
            pairing::StorePair(*connection, NoneOf(12));
            QFAIL("stored");
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("items.sql")) && !e.Message().contains(QStringLiteral("decision.sql")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(Checksum(), checksum);
    }
};

KAVRO_TEST_MAIN(TestItemDecisions)
#include "test_item_decisions.moc"
