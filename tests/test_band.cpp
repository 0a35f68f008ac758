// The sure band against the real server: which best candidates the refresh
// counts as sure on a small fixture (and which doubts keep one out), reading it
// past pairs stored since, storing a page while another operator takes one of
// its pairs, taking the page back, the journal's action word, and what the
// operator is told when the set-up is missing.

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pairing/Band.h"
#include "pairing/PairingService.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"

#include <algorithm>
#include <memory>

using namespace testsupport;
using pairing::SurePair;

namespace {

const QString kDb = QStringLiteral("kavro_test_band");

// The tax number columns the band's tests give both tables, before their rows.
const QString kTaxColumns = QStringLiteral("ALTER TABLE partner_3 ADD COLUMN IF NOT EXISTS adoszam varchar(20);"
                                           "ALTER TABLE partner_4 ADD COLUMN IF NOT EXISTS adoszam varchar(20);");

// A tax number as an SQL literal; empty is NULL.
QString TaxLiteral(const QString &n)
{
    return n.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + n + QLatin1Char('\'');
}

void SetUp(const QString &database)
{
    LoadSetupScript(database, QStringLiteral("suggest.sql"));
    LoadSetupScript(database, QStringLiteral("journal.sql"));
    LoadSetupScript(database, QStringLiteral("decision.sql"));
    LoadSetupScript(database, QStringLiteral("queue.sql"));
    LoadSetupScript(database, QStringLiteral("band.sql"));
}

// "kod_4>kod_3" of every pair a list holds.
QStringList Pairs(const std::vector<SurePair> &pairs)
{
    QStringList out;
    for (const SurePair &p : pairs)
        out << QStringLiteral("%1>%2").arg(p.Logistics.Kod).arg(p.Billing.Kod);
    return out;
}

} // namespace

class TestBand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void onlyUndoubtedBestCandidates_data();
    void onlyUndoubtedBestCandidates();
    void crowdOrCompetitorKeepsOutOfTheBand_data();
    void crowdOrCompetitorKeepsOutOfTheBand();
    void lookAlikesKeepANameOutOfTheBand_data();
    void lookAlikesKeepANameOutOfTheBand();
    void readingSkipsWhatWasPairedSince();
    void pageFoundPastALongStretchPairedSince();
    void pageStoredAroundAPairTakenMeanwhile();
    void undoTakesBackTheWholePage();
    void claimsNeverGiveTwoQueuesTheSameRows();
    void newWindowStartsAfterWhatWasStored();
    void journalOfAnEarlierVersionWidened();
    void rejectedPairIsNeverOfferedAgain();
    void twoTaxpayersAreNeverASurePair_data();
    void twoTaxpayersAreNeverASurePair();
    void farPartnersMakeTheNoCounterpartBand_data();
    void farPartnersMakeTheNoCounterpartBand();
    void oneTaxpayerMakesASurePair_data();
    void oneTaxpayerMakesASurePair();
    void noCounterpartLookedForWhereBlocksMissIt_data();
    void noCounterpartLookedForWhereBlocksMissIt();
    void missingSetupNamesTheScript_data();
    void missingSetupNamesTheScript();

private:
    std::vector<pairing::PairingService::RowOutcome> StorePage(const std::vector<SurePair> &page)
    {
        return m_service->StorePage(pairing::SurePairRequests(page), {m_service->Server()});
    }

    std::unique_ptr<TZConnection> m_conn;
    std::unique_ptr<pairing::PairingService> m_service;
};

void TestBand::initTestCase()
{
    FreshDatabase(kDb);
    SetUp(kDb);
    // A second run changes nothing and fails nothing.
    SetUp(kDb);
}

void TestBand::init()
{
    AdminExec(kDb, QStringLiteral(
        "TRUNCATE partner_kodok, partner_3, partner_4, partner_kodok_naplo, partner_foglalas, kavro_nem_par;"
        "INSERT INTO partner_3 VALUES (0, '- nincs partner -'),"
        " (1, 'Kovács és Társa Építőipari Kft.'), (2, 'Dunai Fuvarozó Bt.'), (3, 'Dunai Fuvarozó Kft.'),"
        " (4, 'Alföldi Tejfeldolgozó Zrt.'), (5, 'Mátrai Kertészet Kft.'), (6, 'Mátrai Kertészet Kft'),"
        " (7, 'Pécsi Nyomda Kft.'), (9, 'Szegedi Pékség Kft.'), (11, 'Baranyai Húsipari Kft.'),"
        " (12, 'Baranyai Húsipar Kft.'), (13, 'Zalai Üveggyártó Bt.'), (14, 'Somogyi Borászat Kft.'),"
        " (15, 'Dun. Kft.'), (16, 'Kecskeméti Autójavító 2000 Kft.'), (17, 'Szalai Gumiszerviz Bt.');"
        "INSERT INTO partner_4 VALUES (0, '- nincs partner -'),"
        // sure: the same firm spelt otherwise; the namesake with another form is far behind
        " (101, 'KOVACS ES TARSA EPITOIPARI KFT'), (102, 'Dunai Fuvarozó Bt'),"
        // no legal form on one side
        " (103, 'Alföldi Tejfeldolgozó'),"
        // a tie between two billing partners
        " (104, 'Mátrai Kertészet Kft.'),"
        // two logistics partners claim one billing partner
        " (105, 'Szegedi Pékség Kft.'), (106, 'Szegedi Pekseg Kft'),"
        // its billing partner is paired already
        " (107, 'Pécsi Nyomda Kft'),"
        // a competitor one letter off, which no name key shows
        " (109, 'Baranyai Húsipari Kft'),"
        // another legal form only
        " (113, 'Zalai Üveggyártó Kft.'),"
        " (114, 'Somogyi Borászat Kft.'), (115, 'Valami Egészen Más Bt.'),"
        // a word cut short stands for many; a word more scores high still
        " (116, 'Dun. Kft'), (117, 'Kecskeméti Autójavító Kft.'),"
        // one letter apart, but both sides use both words: two towns, not a typo
        " (118, 'Zalai Gumiszerviz Bt.'), (119, 'Szalai Ács Kft.');"
        "INSERT INTO partner_kodok VALUES (7, 'Pécsi Nyomda Kft.', 900, 'Régi pár'),"
        // a half row pairs nobody
        " (14, 'Somogyi Borászat Kft.', NULL, NULL);"
        "CALL kavro_biztos_frissit();"));
    m_conn = std::make_unique<TZConnection>();
    UseTestServer(*m_conn, kDb);
    m_conn->Connect();
    m_service = std::make_unique<pairing::PairingService>(*m_conn);
}

void TestBand::cleanup()
{
    m_service.reset();
    m_conn.reset();
}

void TestBand::onlyUndoubtedBestCandidates_data()
{
    QTest::addColumn<int>("logistics");
    QTest::addColumn<int>("billing"); // 0: not in the band

    QTest::newRow("spelt otherwise") << 101 << 1;
    QTest::newRow("namesake with another form behind") << 102 << 2;
    QTest::newRow("half row of the billing partner") << 114 << 14;
    QTest::newRow("legal form missing") << 103 << 0;
    QTest::newRow("tie") << 104 << 0;
    QTest::newRow("competing claim") << 105 << 0;
    QTest::newRow("competing claim, other spelling") << 106 << 0;
    QTest::newRow("billing partner paired") << 107 << 0;
    QTest::newRow("competitor one letter off") << 109 << 0;
    QTest::newRow("another legal form") << 113 << 0;
    QTest::newRow("stranger") << 115 << 0;
    QTest::newRow("abbreviated word") << 116 << 0;
    QTest::newRow("a word more") << 117 << 0;
    QTest::newRow("two words both sides use, one letter apart") << 118 << 0;
}

void TestBand::onlyUndoubtedBestCandidates()
{
    QFETCH(int, logistics);
    QFETCH(int, billing);
    const QString found = AdminValue(
        kDb, QStringLiteral("SELECT coalesce((SELECT partner_kod_3 FROM kavro_biztos WHERE partner_kod_4 = %1), 0)")
                 .arg(logistics));
    QCOMPARE(found.toInt(), billing);
}

// A name key that more than kavro_biztos_max_blokk() (50) unpaired partners
// of the other side share is not scored whole: among so many a competitor may
// have gone unscored. When the key leaves out a word of the name, the crowd
// holds only names lacking that word, which the word check turns down; so
// does a competitor within the margin that has a word of its own. Then the
// pair of billing 20 and logistics 120 stays sure, unless its words come in
// another order (two firms of the same words).
void TestBand::crowdOrCompetitorKeepsOutOfTheBand_data()
{
    QTest::addColumn<QString>("logistics"); // the name of logistics 120
    QTest::addColumn<int>("side");          // where the crowd is: 3 billing, 4 logistics
    QTest::addColumn<QString>("crowd");     // its names (or a competitor's), %s their number
    QTest::addColumn<int>("size");          // with billing 20 (or logistics 120), size + 1 share the key
    QTest::addColumn<bool>("sure");

    const QString pair = QStringLiteral("Tisza Fuvar Szerviz Kft.");
    const QString turned = QStringLiteral("Szerviz Tisza Fuvar Kft.");
    const QString lacking = QStringLiteral("Tisza Fuvar Bolt%s Kft.");
    const QString holding = QStringLiteral("Tisza Fuvar Szerviz Mezőgazdaságigépjavító%s Kft.");
    QTest::newRow("crowd lacking a word of the pair") << pair << 3 << lacking << 50 << true;
    QTest::newRow("such a crowd, the words in another order") << turned << 3 << lacking << 50 << false;
    QTest::newRow("no crowd, the words in another order") << turned << 3 << lacking << 49 << true;
    QTest::newRow("crowd holding every word of the logistics name") << pair << 3 << holding << 50 << false;
    QTest::newRow("49 holding every word: scored whole") << pair << 3 << holding << 49 << true;
    QTest::newRow("logistics crowd holding every word of the billing name") << pair << 4 << holding << 50 << false;
    QTest::newRow("logistics crowd lacking a word, another order") << turned << 4 << lacking << 50 << false;
    // "Bolt" costs the competitor 0.2 of the pair's score only.
    const QString more = QStringLiteral("Tisza Fuvar Szerviz Bolt Kft.");
    QTest::newRow("competitor within the margin, a word of its own") << pair << 3 << more << 1 << true;
    QTest::newRow("such a competitor, the words in another order") << turned << 3 << more << 1 << false;
    QTest::newRow("logistics competitor within the margin, a word of its own") << pair << 4 << more << 1 << true;
}

void TestBand::crowdOrCompetitorKeepsOutOfTheBand()
{
    QFETCH(QString, logistics);
    QFETCH(int, side);
    QFETCH(QString, crowd);
    QFETCH(int, size);
    QFETCH(bool, sure);
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 VALUES (20, 'Tisza Fuvar Szerviz Kft.');"
        "INSERT INTO partner_4 VALUES (120, '%1');"
        "INSERT INTO partner_%2 SELECT 200 + i, format('%3', i) FROM generate_series(1, %4) i;"
        "CALL kavro_biztos_frissit()")
        .arg(logistics, QString::number(side), crowd, QString::number(size)));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT coalesce((SELECT partner_kod_3 FROM kavro_biztos "
                                            "WHERE partner_kod_4 = 120), 0)")),
             QString::number(sure ? 20 : 0));
}

// Two people of one common name, each spelt with the same typo in one
// system, look like one unique name: a partner with ten look-alikes or more
// on the other side (the same legal form, a counterpart for every word,
// however far behind they score) is no sure pair by its name.
void TestBand::lookAlikesKeepANameOutOfTheBand_data()
{
    QTest::addColumn<int>("side");      // where the look-alikes are: 3 billing, 4 logistics
    QTest::addColumn<QString>("crowd"); // their name
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sure");

    const QString person = QStringLiteral("Major Katalin e.v.");
    QTest::newRow("ten billing look-alikes") << 3 << person << 10 << false;
    QTest::newRow("ten logistics look-alikes") << 4 << person << 10 << false;
    QTest::newRow("nine") << 3 << person << 9 << true;
    QTest::newRow("ten of another legal form") << 3 << QStringLiteral("Major Katalin Kft.") << 10 << true;
    QTest::newRow("ten with a word of their own") << 3 << QStringLiteral("Major Katalin Ilona e.v.") << 10 << true;
}

void TestBand::lookAlikesKeepANameOutOfTheBand()
{
    QFETCH(int, side);
    QFETCH(QString, crowd);
    QFETCH(int, size);
    QFETCH(bool, sure);
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 VALUES (30, 'Mjor Katalin e.v.');"
        "INSERT INTO partner_4 VALUES (130, 'Mjor Katalin EV');"
        "INSERT INTO partner_%1 SELECT 300 + i, '%2' FROM generate_series(1, %3) i;"
        "CALL kavro_biztos_frissit()")
        .arg(QString::number(side), crowd, QString::number(size)));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT coalesce((SELECT partner_kod_3 FROM kavro_biztos "
                                            "WHERE partner_kod_4 = 130), 0)")),
             QString::number(sure ? 30 : 0));
}

void TestBand::readingSkipsWhatWasPairedSince()
{
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn)), QStringList({"101>1", "102>2", "114>14"}));
    QCOMPARE(pairing::SurePairsRemaining(*m_conn), 3);
    // The next page starts after the last code shown.
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn, 50, 101)), QStringList({"102>2", "114>14"}));
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn, 1)), QStringList({"101>1"}));

    // Paired elsewhere: the billing partner of one, the logistics partner of
    // another; a half row and a renamed partner.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (1, 'x', 950, 'y'), (960, 'x', 102, 'y'),"
                                  " (0, NULL, 114, 'Somogyi Borászat Kft.')"));
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn)), QStringList({"114>14"}));
    AdminExec(kDb, QStringLiteral("UPDATE partner_3 SET nev = 'Somogyi Pincészet Kft.' WHERE kod = 14"));
    QCOMPARE(pairing::SurePairs(*m_conn).size(), size_t(0));
    QCOMPARE(pairing::SurePairsRemaining(*m_conn), 0);
}

// The band is read a part at a time: a page lies far behind hundreds of rows
// paired since, and the last page is short.
void TestBand::pageFoundPastALongStretchPairedSince()
{
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 SELECT 1000 + i, 'Cég ' || i || ' Kft.' FROM generate_series(1, 600) i;"
        "INSERT INTO partner_4 SELECT 2000 + i, 'Cég ' || i || ' Kft.' FROM generate_series(1, 600) i;"
        "INSERT INTO kavro_biztos SELECT 2000 + i, 1000 + i, 'Cég ' || i || ' Kft.', 'Cég ' || i || ' Kft.',"
        " 0.9, NULL, now() FROM generate_series(1, 600) i;"
        "INSERT INTO partner_kodok SELECT 1000 + i, 'x', 2000 + i, 'y' FROM generate_series(1, 530) i"));
    QStringList expected;
    for (int i = 531; i <= 580; ++i)
        expected << QStringLiteral("%1>%2").arg(2000 + i).arg(1000 + i);
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn, 50, 114)), expected);
    QCOMPARE(pairing::SurePairs(*m_conn, 50, 2580).size(), size_t(20));
    QCOMPARE(pairing::SurePairsRemaining(*m_conn), 3 + 70);
}

void TestBand::pageStoredAroundAPairTakenMeanwhile()
{
    const std::vector<SurePair> page = pairing::SurePairs(*m_conn);
    QCOMPARE(page.size(), size_t(3));
    // Another operator pairs the logistics partner of the middle row after the
    // page was shown.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (3, 'Dunai Fuvarozó Kft.', 102, 'Dunai Fuvarozó Bt')"));

    QList<pairing::PartnerChange> heard;
    connect(m_service.get(), &pairing::PairingService::PartnersChanged, this,
            [&](const pairing::PartnerChange &change) { heard << change; });
    const auto outcome = StorePage(page);
    QCOMPARE(outcome.size(), size_t(3));
    QVERIFY(outcome[0].Stored);
    QVERIFY(!outcome[1].Stored);
    QVERIFY2(outcome[1].Refusal.contains(QStringLiteral("másik munkatárs")), qPrintable(outcome[1].Refusal));
    QVERIFY(outcome[2].Stored);
    QStringList expected({"1|Kovács és Társa Építőipari Kft.|101|KOVACS ES TARSA EPITOIPARI KFT",
                          "14|Somogyi Borászat Kft.|114|Somogyi Borászat Kft.", "3|Dunai Fuvarozó Kft.|102|Dunai Fuvarozó Bt",
                          "7|Pécsi Nyomda Kft.|900|Régi pár"});
    expected.sort();
    QCOMPARE(PairTable(kDb), expected);
    // Each stored pair has its journal row with the band's action word and score.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT muvelet, partner_kod_3, partner_kod_4, rang, egyezes > 0.9 "
                                           "FROM partner_kodok_naplo ORDER BY azonosito")),
             QStringList({"biztos|1|101|1|t", "biztos|14|114|1|t"}));
    QCOMPARE(pairing::SurePairsRemaining(*m_conn), 0);
    // The other pages hear of each pair stored.
    QCOMPARE(heard.size(), 2);
    QCOMPARE(heard[1].Logistics, QList<int>({114}));
    QVERIFY(heard[1].By == pairing::Origin::Band && !heard[1].Undone);
}

void TestBand::undoTakesBackTheWholePage()
{
    const QStringList before = PairTable(kDb);
    // A pairing of the partner page first: Ctrl+Z takes back one entry at a time.
    pairing::PairRequest single;
    single.Billing = {9, QByteArray("Szegedi Pékség Kft.")};
    single.Logistics = {115, QByteArray("Valami Egészen Más Bt.")};
    m_service->Store(single, {});
    StorePage(pairing::SurePairs(*m_conn, 1));
    StorePage(pairing::SurePairs(*m_conn, 50));
    QCOMPARE(pairing::SurePairsRemaining(*m_conn), 0);

    // The newest page (two pairs), then the one before it.
    pairing::PairingService::Undone undo = m_service->UndoLast(pairing::Origin::Band);
    QCOMPARE(undo.Pairs.size(), size_t(2));
    QVERIFY(undo.Refusals.isEmpty());
    QCOMPARE(Pairs(pairing::SurePairs(*m_conn)), QStringList({"102>2", "114>14"}));

    // A pair of the page changed by someone else since stays, and says so; the
    // page is still taken back around it.
    StorePage(pairing::SurePairs(*m_conn));
    AdminExec(kDb, QStringLiteral("UPDATE partner_kodok SET nev_4 = 'átírva' WHERE partner_kod_4 = 102"));
    undo = m_service->UndoLast(pairing::Origin::Band);
    QCOMPARE(undo.Pairs.size(), size_t(1));
    QCOMPARE(undo.Refusals.size(), 1);
    QVERIFY2(undo.Refusals[0].contains(QStringLiteral("nem vonható vissza")), qPrintable(undo.Refusals[0]));

    QCOMPARE(m_service->UndoLast(pairing::Origin::Band).Pairs.size(), size_t(1)); // the page of one
    QCOMPARE(m_service->UndoLast(pairing::Origin::Band).Pairs.size(), size_t(1)); // the single pairing
    QVERIFY(!m_service->CanUndo());
    QStringList expected = before;
    expected << QStringLiteral("2|Dunai Fuvarozó Bt.|102|átírva");
    expected.sort();
    QCOMPARE(PairTable(kDb), expected);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'visszavonas'")),
             QStringLiteral("5"));
}

// Two windows claim pages of the band on their own sessions: never a row in
// both; a page given back goes to the other; a store takes its lease with it;
// a claim walks on from the position and comes round to the start.
void TestBand::claimsNeverGiveTwoQueuesTheSameRows()
{
    TZConnection otherConn;
    UseTestServer(otherConn, kDb);
    otherConn.Connect();
    pairing::WorkQueue mine(*m_conn), theirs(otherConn);

    QCOMPARE(Pairs(pairing::ClaimSurePage(mine, 0, 2)), QStringList({"101>1", "102>2"}));
    QCOMPARE(Pairs(pairing::ClaimSurePage(theirs, 0, 2)), QStringList({"114>14"}));
    QCOMPARE(Pairs(pairing::ClaimSurePage(theirs, 114, 2)), QStringList({"114>14"})); // round to the start: its own
    QCOMPARE(Pairs(pairing::ClaimSurePage(mine, 102, 2)), QStringList({"101>1", "102>2"}));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QStringLiteral("3"));

    // Once the other window has left, the next page walks on from the
    // position and round to the start, and what the window held besides goes back.
    theirs.ReleaseAll();
    std::vector<SurePair> page = pairing::ClaimSurePage(mine, 102, 2);
    QCOMPARE(Pairs(page), QStringList({"114>14", "101>1"}));
    QCOMPARE(Pairs(pairing::ClaimSurePage(theirs, 0, 5)), QStringList({"102>2"}));

    // A pair stored takes its lease with it.
    page.resize(1);
    StorePage(page);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT string_agg(partner_kod_4::text, ',' ORDER BY 1) "
                                            "FROM partner_foglalas")),
             QStringLiteral("101,102"));
    mine.ReleaseAll();
    QCOMPARE(Pairs(pairing::ClaimSurePage(theirs, 0, 5)), QStringList({"101>1", "102>2"}));
}

// A window new to the band does not walk past the pairs stored before the
// first open one again; a pair taken back before that place is reached when a
// window comes round to the start.
void TestBand::newWindowStartsAfterWhatWasStored()
{
    pairing::WorkQueue first(*m_conn);
    StorePage(pairing::ClaimSurePage(first, 0, 1)); // 101
    TZConnection otherConn;
    UseTestServer(otherConn, kDb);
    otherConn.Connect();
    pairing::WorkQueue second(otherConn), third(otherConn);
    QCOMPARE(Pairs(pairing::ClaimSurePage(second, 0, 1)), QStringList({"102>2"}));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT utan FROM kavro_biztos_kezdet")), QStringLiteral("101"));
    QCOMPARE(m_service->UndoLast(pairing::Origin::Band).Pairs.size(), size_t(1));
    QCOMPARE(Pairs(pairing::ClaimSurePage(third, 0, 5)), QStringList({"114>14", "101>1"}));
}

void TestBand::journalOfAnEarlierVersionWidened()
{
    const QString db = QStringLiteral("kavro_test_band_journal");
    FreshDatabase(db);
    AdminExec(db, QStringLiteral(
        "CREATE TABLE partner_kodok_naplo (azonosito bigserial PRIMARY KEY, ido timestamptz NOT NULL DEFAULT "
        "clock_timestamp(), adatbazis_felhasznalo text NOT NULL DEFAULT session_user, gep text, felhasznalo text, "
        "muvelet text NOT NULL CHECK (muvelet IN ('parositas', 'javaslat', 'visszavonas')), partner_kod_3 integer, "
        "nev_3 text, partner_kod_4 integer, nev_4 text, rang integer, egyezes real, csere jsonb);"
        "INSERT INTO partner_kodok_naplo (muvelet, partner_kod_3, partner_kod_4) VALUES ('javaslat', 1, 2)"));
    LoadSetupScript(db, QStringLiteral("journal.sql"));
    AdminExec(db, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet) VALUES ('biztos')"));
    QCOMPARE(AdminRows(db, QStringLiteral("SELECT muvelet FROM partner_kodok_naplo ORDER BY azonosito")),
             QStringList({"javaslat", "biztos"}));
    try {
        AdminExec(db, QStringLiteral("INSERT INTO partner_kodok_naplo (muvelet) VALUES ('valami')"));
        QFAIL("an unknown action word was accepted");
    } catch (const std::exception &) {
    }
}

// Rejected on a stored page (as the program's role): out of the open rows at
// once, out of the band at the next refresh, while the partners' other
// candidates still count as competitors; taken back, it is offered again.
void TestBand::rejectedPairIsNeverOfferedAgain()
{
    const QString inBand = QStringLiteral("SELECT count(*) FROM kavro_biztos WHERE partner_kod_4 = 101");
    const QString open = QStringLiteral("SELECT count(*) FROM kavro_biztos_nyitott WHERE partner_kod_4 = 101");
    const std::vector<SurePair> page = pairing::SurePairs(*m_conn, 100);
    auto kovacs = std::find_if(page.begin(), page.end(), [](const SurePair &p) { return p.Logistics.Kod == 101; });
    QVERIFY(kovacs != page.end());
    QVERIFY(pairing::HasRejections(*m_conn));
    const std::vector<pairing::RejectedPair> written = pairing::RejectPairs(*m_conn, {*kovacs});
    QCOMPARE(written.size(), size_t(1));
    // A second rejection of the same pair writes nothing: the first one stays.
    QVERIFY(pairing::RejectPairs(*m_conn, {*kovacs}).empty());
    QCOMPARE(AdminValue(kDb, open), QStringLiteral("0"));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = 'elutasitas' "
                                            "AND partner_kod_3 = 1 AND partner_kod_4 = 101 AND nev_3 IS NOT NULL")),
             QStringLiteral("1"));
    AdminExec(kDb, QStringLiteral("CALL kavro_biztos_frissit()"));
    QCOMPARE(AdminValue(kDb, inBand), QStringLiteral("0"));
    const std::vector<pairing::Rejection> who = pairing::RejectionsOf(*m_conn, 101);
    QCOMPARE(who.size(), size_t(1));
    QCOMPARE(who[0].BillingKod, 1);
    QVERIFY(!who[0].By.isEmpty());
    // The suggestions page marks that candidate of that partner, with who.
    const std::vector<pairing::Candidate> candidates = pairing::Candidates(*m_conn, 101);
    auto rejected = std::find_if(candidates.begin(), candidates.end(), [](const auto &c) { return c.Kod == 1; });
    QVERIFY(rejected != candidates.end());
    QCOMPARE(rejected->RejectedBy, who[0].By);
    QVERIFY(std::all_of(candidates.begin(), candidates.end(),
                        [](const auto &c) { return c.Kod == 1 || c.RejectedBy.isEmpty(); }));

    pairing::TakeBackRejections(*m_conn, written);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo WHERE muvelet = "
                                            "'elutasitas_vissza'")),
             QStringLiteral("1"));
    AdminExec(kDb, QStringLiteral("CALL kavro_biztos_frissit()"));
    QCOMPARE(AdminValue(kDb, open), QStringLiteral("1"));
    // The login role writes the table only through the functions.
    QVERIFY_THROWS_EXCEPTION(Exception, m_conn->Execute("INSERT INTO kavro_nem_par (partner_kod_4, partner_kod_3) "
                                                        "VALUES (102, 2)"));
}

// Two valid tax numbers of two taxpayers are two firms: their pair leaves
// the band however alike the names read. One taxpayer's numbers (another
// registration, two digits swapped that the check digit lets through), a
// mistyped or missing one keep it; so do unnamed tax columns.
void TestBand::twoTaxpayersAreNeverASurePair_data()
{
    QTest::addColumn<QString>("billing");   // the tax number of billing 1
    QTest::addColumn<QString>("logistics"); // that of logistics 101
    QTest::addColumn<bool>("sure");         // 101 with 1 in the band

    QTest::newRow("two taxpayers") << "76543212-2-13" << "12345676-2-41" << false;
    QTest::newRow("one taxpayer, another registration") << "12345676-1-02" << "12345676 2 41" << true;
    QTest::newRow("two digits swapped, the check digit fits") << "05123450-2-41" << "50123450241" << true;
    QTest::newRow("one number mistyped") << "12345676-2-41" << "12395676-2-41" << true;
    QTest::newRow("one number missing") << "76543212-2-13" << QString() << true;
}

void TestBand::twoTaxpayersAreNeverASurePair()
{
    QFETCH(QString, billing);
    QFETCH(QString, logistics);
    QFETCH(bool, sure);
    const QString inBand = QStringLiteral("SELECT count(*) FROM kavro_biztos WHERE partner_kod_4 = 101 AND partner_kod_3 = 1");
    AdminExec(kDb, kTaxColumns + QStringLiteral("UPDATE partner_3 SET adoszam = %1 WHERE kod = 1;"
                                  "UPDATE partner_4 SET adoszam = %2 WHERE kod = 101;"
                                  "CALL kavro_biztos_frissit();")
                  .arg(TaxLiteral(billing), TaxLiteral(logistics)));
    QCOMPARE(AdminValue(kDb, inBand), QStringLiteral("1"));
    AdminExec(kDb, QStringLiteral("SET kavro.adoszam_3 = 'adoszam'; SET kavro.adoszam_4 = 'adoszam';"
                                  "CALL kavro_biztos_frissit();"));
    QCOMPARE(AdminValue(kDb, inBand), sure ? QStringLiteral("1") : QStringLiteral("0"));
    AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam; ALTER TABLE partner_4 DROP COLUMN adoszam;"));
}

// The band of partners without a counterpart needs the tax numbers: without
// their columns named it stays empty. With them, the stranger (a valid number
// no billing partner has, a name like none) is in it; "Katonafog. Kft.", a
// name run together and cut short whose counterpart "Katona Fogászati Kft."
// scores low, is in it only when that counterpart's valid number differs;
// the partners with near names are never. A page of it is claimed through
// the work queue.
void TestBand::farPartnersMakeTheNoCounterpartBand_data()
{
    QTest::addColumn<QString>("counterpart"); // the tax number of billing 20 (empty: none)
    QTest::addColumn<QString>("own");         // that of logistics 120
    QTest::addColumn<QString>("other");       // that of billing 21, a name like neither
    QTest::addColumn<bool>("far");            // 120 in the band

    const QString valid = QStringLiteral("76543212-2-13");
    QTest::newRow("counterpart without a number") << QString() << "12345676-2-41" << QString() << false;
    QTest::newRow("counterpart with another valid number") << valid << "12345676-2-41" << QString() << true;
    QTest::newRow("the same taxpayer, another registration") << "12345676-1-02" << "12345676 2 41" << QString() << false;
    QTest::newRow("two digits swapped, the check digit fits") << "05123450-2-41" << "50123450241" << QString() << false;
    QTest::newRow("one digit off a mistyped number") << valid << "12345676-2-41" << "12395676-2-41" << false;
    QTest::newRow("two digits off a mistyped number") << valid << "12345676-2-41" << "12395686-2-41" << true;
    QTest::newRow("own number mistyped") << valid << "12395676-2-41" << QString() << false;
    QTest::newRow("no own number") << valid << QString() << QString() << false;
}

void TestBand::farPartnersMakeTheNoCounterpartBand()
{
    QFETCH(QString, counterpart);
    QFETCH(QString, own);
    QFETCH(QString, other);
    QFETCH(bool, far);
    const QString band = QStringLiteral("SELECT partner_kod_4 FROM kavro_biztos_nincs ORDER BY 1");
    AdminExec(kDb, kTaxColumns + QStringLiteral("INSERT INTO partner_3 VALUES (20, 'Katona Fogászati Kft.', %1),"
                                  " (21, 'Zöldkert Faiskola Bt.', %3);"
                                  "INSERT INTO partner_4 VALUES (120, 'Katonafog. Kft.', %2);"
                                  "UPDATE partner_4 SET adoszam = '24680242-2-05' WHERE kod = 115;"
                                  "CALL kavro_biztos_frissit();")
                  .arg(TaxLiteral(counterpart), TaxLiteral(own), TaxLiteral(other)));
    QCOMPARE(AdminRows(kDb, band), QStringList());

    AdminExec(kDb, QStringLiteral("SET kavro.adoszam_3 = 'adoszam'; SET kavro.adoszam_4 = 'adoszam';"
                                  "CALL kavro_biztos_frissit();"));
    const QStringList rows = AdminRows(kDb, band);
    QCOMPARE(rows, far ? QStringList({"115", "120"}) : QStringList({"115"}));

    QVERIFY(pairing::CheckNoneBandSetup(*m_conn).Ready);
    pairing::WorkQueue queue(*m_conn);
    const std::vector<SurePair> page = pairing::ClaimNonePage(queue, 0);
    QCOMPARE(int(page.size()), rows.size());
    QCOMPARE(page.front().Logistics.Kod, 115);
    QCOMPARE(page.front().Billing.Kod, 0);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_foglalas")), QString::number(rows.size()));
    QCOMPARE(pairing::NoneRemaining(*m_conn), rows.size());
    queue.ReleaseAll();
    AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam; ALTER TABLE partner_4 DROP COLUMN adoszam;"));
}

// Two valid numbers of one taxpayer make a sure pair of names that the name
// rules leave out ("SZALL." is cut short, "és Kereskedelmi" has no
// counterpart), when the taxpayer is unique on both sides and no partner
// without a valid number suits either of them as well. Nothing of it without
// the tax columns named.
void TestBand::oneTaxpayerMakesASurePair_data()
{
    QTest::addColumn<QString>("billing");   // the tax number of billing 30
    QTest::addColumn<QString>("logistics"); // that of logistics 130
    QTest::addColumn<QString>("more");      // more partners, as SQL
    QTest::addColumn<int>("pairedWith");    // 130's billing partner in the band (0: none)

    const QString t = QStringLiteral("12345676-2-41");
    QTest::newRow("one taxpayer") << t << "12345676 2 41" << QString() << 30;
    QTest::newRow("another registration") << t << "12345676-1-02" << QString() << 30;
    QTest::newRow("a billing branch of the taxpayer")
        << t << t << "INSERT INTO partner_3 VALUES (31, 'Tóth Pékség Kft.', '12345676-2-05')" << 0;
    QTest::newRow("a logistics branch of the taxpayer")
        << t << t << "INSERT INTO partner_4 VALUES (131, 'Tóth Pékség Kft', '12345676-1-13')" << 0;
    QTest::newRow("a billing number two digits swapped, the check digit fits")
        << "05123450-2-41" << "05123450-2-41" << "INSERT INTO partner_3 VALUES (31, 'Tóth Pékség Kft.', '50123450-2-11')" << 0;
    QTest::newRow("a billing namesake without a number suits better")
        << t << t << "INSERT INTO partner_3 VALUES (32, 'Hegyvidéki Száll. Kft.', NULL)" << 0;
    QTest::newRow("a logistics namesake with a mistyped number suits better")
        << t << t << "INSERT INTO partner_4 VALUES (132, 'Hegyvidéki Száll. és Keresk. Kft', '12395676-2-41')" << 0;
    QTest::newRow("a namesake without a number suits less")
        << t << t << "INSERT INTO partner_3 VALUES (33, 'Hegyi Szállító Kft.', NULL)" << 30;
    QTest::newRow("a namesake with a number of its own suits better")
        << t << t << "INSERT INTO partner_3 VALUES (32, 'Hegyvidéki Száll. Kft.', '76543212-2-13')" << 30;
    QTest::newRow("the taxpayer's name is another firm's")
        << "76543212-2-13" << t << "INSERT INTO partner_3 VALUES (34, 'Tóth Pékség Kft.', '12345676-2-41')" << 0;
    QTest::newRow("another legal form")
        << "76543212-2-13" << t << "INSERT INTO partner_3 VALUES (35, 'Hegyvidéki Szállítmányozási Bt.', '12345676-2-41')" << 0;
    QTest::newRow("the logistics number mistyped") << t << "12395676-2-41" << QString() << 0;
    QTest::newRow("turned down on a page")
        << t << t << "INSERT INTO kavro_nem_par (partner_kod_4, partner_kod_3) VALUES (130, 30)" << 0;
}

void TestBand::oneTaxpayerMakesASurePair()
{
    QFETCH(QString, billing);
    QFETCH(QString, logistics);
    QFETCH(QString, more);
    QFETCH(int, pairedWith);
    const QString inBand = QStringLiteral("SELECT coalesce((SELECT partner_kod_3 || ' ' || adoszam::text FROM kavro_biztos "
                                          "WHERE partner_kod_4 = 130), '0')");
    const QString byName = QStringLiteral("SELECT string_agg(partner_kod_4 || '>' || partner_kod_3, ' ' ORDER BY 1) "
                                          "FROM kavro_biztos WHERE NOT adoszam");
    const QString names = AdminValue(kDb, byName);
    AdminExec(kDb, kTaxColumns + QStringLiteral("INSERT INTO partner_3 VALUES (30, 'Hegyvidéki Szállítmányozási és Kereskedelmi Kft.', '%1');"
                                  "INSERT INTO partner_4 VALUES (130, 'HEGYVIDEKI SZALL. KFT', '%2');"
                                  "%3;"
                                  "CALL kavro_biztos_frissit();")
                  .arg(billing, logistics, more));
    QCOMPARE(AdminValue(kDb, inBand), QStringLiteral("0"));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_biztos WHERE adoszam")), QStringLiteral("0"));

    AdminExec(kDb, QStringLiteral("SET kavro.adoszam_3 = 'adoszam'; SET kavro.adoszam_4 = 'adoszam';"
                                  "CALL kavro_biztos_frissit();"));
    QCOMPARE(AdminValue(kDb, inBand), pairedWith ? QStringLiteral("%1 true").arg(pairedWith) : QStringLiteral("0"));
    // The pairs by name stay as they were.
    QCOMPARE(AdminValue(kDb, byName), names);
    if (pairedWith)
        QCOMPARE(Pairs(pairing::SurePairs(*m_conn)).filter(QStringLiteral("130>")), QStringList({"130>30"}));
    AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam; ALTER TABLE partner_4 DROP COLUMN adoszam;"));
}

// Where the blocks miss a possible counterpart without a number, or where
// one they find is another partner's already. Logistics partner 130 (valid
// number 13579131) against billing rows of its own; every other partner of
// the fixture has no number.
void TestBand::noCounterpartLookedForWhereBlocksMissIt_data()
{
    QTest::addColumn<QString>("name");      // of logistics 130
    QTest::addColumn<QString>("billing");   // rows (kod, nev, adoszam) of partner_3
    QTest::addColumn<QString>("logistics"); // more rows of partner_4, or empty
    QTest::addColumn<bool>("far");          // 130 in the band

    const QString close = QStringLiteral("(30, 'Rozmaring Virágbolt Kft.', NULL)");
    QTest::newRow("close, without a number") << "Rozmaring Virágüzlet Kft." << close << QString() << false;
    QTest::newRow("close, without a number, the sure pair of another")
        << "Rozmaring Virágüzlet Kft." << close << "(131, 'Rozmaring Virágbolt Kft', NULL)" << true;
    const QString taxpayer = QStringLiteral("(30, 'Tölgyfa Asztalosüzem Kft.', '13579131-2-41')");
    QTest::newRow("its taxpayer's number") << "Hársfa Bútorbolt Bt." << taxpayer << QString() << false;
    QTest::newRow("its taxpayer's number, the sure pair of another")
        << "Hársfa Bútorbolt Bt." << taxpayer << "(131, 'Tölgyfa Asztalosüzem Kft', '13579131-2-41')" << true;
    // "Tisza Fuvar", the only key the two share, is one of 51 billing names.
    const QString crowd = QStringLiteral(
        "(SELECT 200 + i, 'Tisza Fuvar Bolt' || i || ' Kft.', d || (10 - (9 * substr(d, 1, 1)::int"
        " + 7 * substr(d, 2, 1)::int + 3 * substr(d, 3, 1)::int + substr(d, 4, 1)::int + 9 * substr(d, 5, 1)::int"
        " + 7 * substr(d, 6, 1)::int + 3 * substr(d, 7, 1)::int) % 10) % 10"
        " FROM generate_series(1, 51) i, LATERAL (SELECT (2000000 + i)::text AS d) s)");
    QTest::newRow("in a crowd, none without a number") << "Tisza Fuvar Kft." << crowd << QString() << true;
    QTest::newRow("in a crowd, a close one without a number")
        << "Tisza Fuvar Kft." << crowd + " UNION ALL VALUES (30, 'Ártándi Tisza Fuvar Kft.', NULL)" << QString()
        << false;
    // Two slips and a legal form written out: no block, no rare word shared
    // ("Team" is in five names), but the same form and first letters.
    const QString team = QStringLiteral("(31, 'Alfa Team Kft.', '24680242-2-05'), (32, 'Béta Team Kft.', '36925818-2-05'),"
                                        " (33, 'Gamma Team Kft.', '48261595-2-05')");
    QTest::newRow("two slips, without a number")
        << "Pnonnerdő Team Betéti Társaság" << team + ", (30, 'PANNONERDŐ TEAM BT.', NULL)" << QString() << false;
    QTest::newRow("two slips, another taxpayer")
        << "Pnonnerdő Team Betéti Társaság" << team + ", (30, 'PANNONERDŐ TEAM BT.', '24680242-2-05')" << QString()
        << true;
}

void TestBand::noCounterpartLookedForWhereBlocksMissIt()
{
    QFETCH(QString, name);
    QFETCH(QString, billing);
    QFETCH(QString, logistics);
    QFETCH(bool, far);
    const QString values = billing.startsWith(QLatin1Char('(')) && !billing.startsWith(QStringLiteral("(SELECT"))
                               ? QStringLiteral("VALUES ") + billing : billing;
    AdminExec(kDb, kTaxColumns + QStringLiteral("INSERT INTO partner_3 %1;"
                                  "INSERT INTO partner_4 VALUES (130, '%2', '13579131-2-41')%3;"
                                  "SET kavro.adoszam_3 = 'adoszam'; SET kavro.adoszam_4 = 'adoszam';"
                                  "CALL kavro_biztos_frissit();")
                      .arg(values, name, logistics.isEmpty() ? QString() : QStringLiteral(", ") + logistics));
    if (!logistics.isEmpty()) // the other partner took the billing one
        QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT partner_kod_3 FROM kavro_biztos WHERE partner_kod_4 = 131")),
                 QStringLiteral("30"));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM kavro_biztos_nincs WHERE partner_kod_4 = 130")),
             far ? QStringLiteral("1") : QStringLiteral("0"));
    AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam; ALTER TABLE partner_4 DROP COLUMN adoszam;"));
}

void TestBand::missingSetupNamesTheScript_data()
{
    QTest::addColumn<QStringList>("scripts"); // run on a fresh database
    QTest::addColumn<QString>("sql");         // then this, as the owner
    QTest::addColumn<QStringList>("named");   // what the message must name

    const QStringList all{"suggest.sql", "journal.sql", "decision.sql", "queue.sql", "band.sql"};
    QTest::newRow("nothing") << QStringList() << QString() << QStringList({"band.sql", "kavro-admin setup"});
    QTest::newRow("an earlier version")
        << all
        << QStringLiteral("CREATE OR REPLACE FUNCTION kavro_biztos_verzio() RETURNS integer LANGUAGE sql AS 'SELECT 1'")
        << QStringList({"régi változatú", "band.sql"});
    QTest::newRow("without the work queue") << QStringList({"suggest.sql", "journal.sql", "decision.sql", "band.sql"}) << QString()
                                            << QStringList({"queue.sql", "munkasor"});
    QTest::newRow("never filled") << all << QString() << QStringList({"üres", "kavro-admin setup --refresh", "CALL kavro_biztos_frissit()"});
}

void TestBand::missingSetupNamesTheScript()
{
    QFETCH(QStringList, scripts);
    QFETCH(QString, sql);
    QFETCH(QStringList, named);
    const QString bare = QStringLiteral("kavro_test_band_bare");
    FreshDatabase(bare);
    for (const QString &script : scripts)
        LoadSetupScript(bare, script);
    if (!sql.isEmpty())
        AdminExec(bare, sql);
    TZConnection other;
    UseTestServer(other, bare);
    other.Connect();
    const pairing::BandSetup setup = pairing::CheckBandSetup(other);
    QVERIFY(!setup.Ready);
    for (const QString &name : named)
        QVERIFY2(setup.Missing.contains(name), qPrintable(setup.Missing));
    QVERIFY(!setup.Missing.endsWith(QStringLiteral("..")));

    // Filled, the band is ready; the operator's role still may not refresh it.
    if (QTest::currentDataTag() != QByteArray("never filled"))
        return;
    // The "no counterpart" page names the same commands.
    const QString none = pairing::CheckNoneBandSetup(other, pairing::PairKind::Partners()).Missing;
    for (const QString &name : named)
        QVERIFY2(none.contains(name), qPrintable(none));
    AdminExec(bare, QStringLiteral("CALL kavro_biztos_frissit();"
                                   "INSERT INTO kavro_biztos VALUES (1, 1, 'a', 'a', 1, NULL, now())"));
    QVERIFY(pairing::CheckBandSetup(other).Ready);
    try {
        other.Execute("CALL kavro_biztos_frissit()");
        QFAIL("the operator's role refreshed the band");
    } catch (const EZSQLException &e) {
        QCOMPARE(e.SqlState(), QByteArray("42501"));
    }
}

KAVRO_TEST_MAIN(TestBand)
#include "test_band.moc"
