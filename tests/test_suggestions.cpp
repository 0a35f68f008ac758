// Ranked candidates against the real server: the name normalisation of
// schema/suggest.sql on a table of spellings, the order and the parts of the
// candidate list on a small fixture, paired partners never offered, tax numbers,
// the operator's own search, and the message when the set-up is missing.

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pairing/Suggestions.h"

#include <QFile>
#include <QRegularExpression>

#include <memory>

using namespace testsupport;
using pairing::Candidate;
using pairing::LegalFormMatch;

namespace {

const QString kDb = QStringLiteral("kavro_test_suggestions");

QString Literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// The set-up script as its owner runs it, psql's own commands left out.
void LoadSuggestSql(const QString &database)
{
    LoadSetupScript(database, QStringLiteral("suggest.sql"));
}

// "<core>|<legal form or <null>>" of a name, as the server normalises it.
QString Normalised(const QString &name)
{
    return AdminValue(kDb, QStringLiteral("SELECT kavro_nev_mag(%1), kavro_nev_forma(%1)").arg(Literal(name)));
}

QList<int> Codes(const std::vector<Candidate> &candidates)
{
    QList<int> codes;
    for (const Candidate &c : candidates)
        codes << c.Kod;
    return codes;
}

const Candidate &Find(const std::vector<Candidate> &candidates, int kod)
{
    for (const Candidate &c : candidates)
        if (c.Kod == kod)
            return c;
    qFatal("candidate %d not in the list", kod);
}

} // namespace

class TestSuggestions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spellingsOfOneName_data();
    void spellingsOfOneName();
    void namesKeptApart_data();
    void namesKeptApart();
    void namesShareAKey_data();
    void namesShareAKey();

    void bestFirstWithItsParts();
    void legalFormTwinsAndTies();
    void pairedPartnersNeverOffered();
    void alsoBestForOtherLogisticsPartners();
    void limitIsKept();
    void unknownLogisticsPartnerHasNone();
    void manyNamesakesFoundByKey();

    void taxNumberDominates();
    void searchScoredAsCandidatesWithTaxNumbers();
    void taxNumberColumnMustExist_data();
    void taxNumberColumnMustExist();
    void taxNumberSettingOffByDefault();

    void searchFindsWordsOfTheCore();
    void searchNeedsALongerWord();

    void wordKeysMeet_data();
    void wordKeysMeet();
    void wordScores_data();
    void wordScores();
    void abbreviationReadAsTheWordItBegins();
    void orderWithinATie_data();
    void orderWithinATie();
    void rightOneAboveTheNamesake_data();
    void rightOneAboveTheNamesake();
    void namesakesOfACommonKeyScoredBeforeTheCut();
    void rightNameKeptThroughTheCut_data();
    void rightNameKeptThroughTheCut();
    void newNormalisationRebuildsTheIndexes();
    void runOverOlderRoughCuts();
    void missingPairIndexesNamed();

    void missingSetupNamesTheScript();

private:
    std::unique_ptr<TZConnection> m_conn;
};

void TestSuggestions::initTestCase()
{
    FreshDatabase(kDb);
    LoadSuggestSql(kDb);
    // A second run changes nothing and fails nothing.
    LoadSuggestSql(kDb);
}

void TestSuggestions::init()
{
    // Billing side: namesakes of one firm with several legal forms, its trade
    // spelt out, a near namesake, strangers, and partners already paired.
    AdminExec(kDb, QStringLiteral(
        "TRUNCATE partner_kodok, partner_3, partner_4;"
        "INSERT INTO partner_3 VALUES (0, '- nincs partner -'),"
        " (1, 'Nagy Tej Kft.'), (2, 'Nagy Tej Bt.'), (3, 'Nagy Tejipari Zrt.'), (4, 'Kis Tej Kft.'),"
        " (5, 'Győri Kereskedelmi és Szolgáltató Kft.'), (6, 'Győri Fuvarozó Kft.'),"
        " (7, 'Nagy Tej Kft'), (8, 'Nagy Tej Kkt.'), (9, 'Zalai Üveggyártó Bt.'), (10, 'Pesti Óragyártó Nyrt.');"
        "INSERT INTO partner_3 SELECT 10 + i, 'Tej Bolt ' || i || ' Bt.' FROM generate_series(1, 12) AS i;"
        "INSERT INTO partner_4 VALUES (0, '- nincs partner -'),"
        " (101, 'NAGY TEJ KORLÁTOLT FELELŐSSÉGŰ TÁRSASÁG'), (102, 'Nagy Tej'),"
        " (103, 'GYÕRI KER. & SZOLG. KFT'), (104, 'Valami Egészen Más Bt.'), (105, 'Nagy Tej K.F.T.'),"
        " (106, 'Nagy Tej Kkt.'), (107, 'Pesti Oragyarto Nyrt'), (108, 'Xyzzy Qwq');"
        // 7 and 8 are paired; 8 also has a half row, which does not make it unpaired.
        "INSERT INTO partner_kodok VALUES (7, 'Nagy Tej Kft', 106, 'Nagy Tej Kkt.'),"
        " (8, 'Nagy Tej Kkt.', 0, NULL), (8, 'Nagy Tej Kkt.', 107, 'Pesti Oragyarto Nyrt'),"
        // A half row of billing partner 2 keeps it offered.
        " (2, 'Nagy Tej Bt.', NULL, NULL), (0, NULL, 0, NULL)"));
    m_conn = std::make_unique<TZConnection>();
    UseTestServer(*m_conn, kDb);
    m_conn->Connect();
}

void TestSuggestions::cleanup() { m_conn.reset(); }

void TestSuggestions::spellingsOfOneName_data()
{
    QTest::addColumn<QStringList>("spellings");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("kft") << QStringList{"Nagy Tej Kft.", "NAGY TEJ KORLÁTOLT FELELŐSSÉGŰ TÁRSASÁG", "nagy tej k.f.t.",
                                        "Nagy Tej KFT", "Nagy  Tej,  Kft", "Nagy Tej Korlátolt Felelősségű Társaság"}
                         << "nagy tej|kft";
    QTest::newRow("bt") << QStringList{"Nagy Tej Bt.", "Nagy Tej Betéti Társaság", "NAGY TEJ B.T."} << "nagy tej|bt";
    QTest::newRow("zrt") << QStringList{"Pesti Óra Zrt.", "Pesti Óra Zártkörűen Működő Részvénytársaság", "Pesti Óra Z. Rt.",
                                        "PESTI ÓRA ZRT", "Pesti Óra Zártkörűen Működő Rt."}
                         << "pesti ora|zrt";
    QTest::newRow("nyrt") << QStringList{"Pesti Óra Nyrt.", "Pesti Óra Nyilvánosan Működő Részvénytársaság", "Pesti Óra Ny. Rt."}
                          << "pesti ora|nyrt";
    QTest::newRow("rt") << QStringList{"Pesti Óra Rt.", "Pesti Óra Részvénytársaság", "PESTI ÓRA R.T."} << "pesti ora|rt";
    QTest::newRow("kkt") << QStringList{"Ózdi Fa Kkt.", "Ózdi Fa Közkereseti Társaság"} << "ozdi fa|kkt";
    QTest::newRow("kht") << QStringList{"Ózdi Fa Kht.", "Ózdi Fa Közhasznú Társaság"} << "ozdi fa|kht";
    QTest::newRow("ev") << QStringList{"Kovács János e.v.", "Kovács János egyéni vállalkozó", "KOVÁCS JÁNOS EV",
                                       "Kovács János E. V."}
                        << "kovacs janos|ev";
    QTest::newRow("state after the form") << QStringList{"Nagy Tej Kft. f.a.", "Nagy Tej Kft. v. a.",
                                                         "Nagy Tej Kft. felszámolás alatt", "NAGY TEJ K.F.T. F.A.",
                                                         "Nagy Tej Kft. végelszámolás alatt"}
                                          << "nagy tej|kft";
    QTest::newRow("accents") << QStringList{"Győri Üvegműves Kft", "Gyõri Üvegmûves Kft", "GYŐRI ÜVEGMŰVES KFT",
                                            "Gyori Uvegmuves Kft", "Gyôri Üvegmüves Kft"}
                             << "gyori uvegmuves|kft";
    QTest::newRow("trades and és") << QStringList{"Győri Ker. és Szolg. Kft.", "Győri Kereskedelmi & Szolgáltató Kft",
                                                  "GYŐRI KERESKEDELMI ÉS SZOLGÁLTATÓ KFT.", "Győri Keresk.+Szolg. Kft."}
                                   << "gyori ker es szolg|kft";
    QTest::newRow("és run onto a trade word") << QStringList{"Győri Ker. ésSzolg. Kft.", "Győri Kereskedelmi ésszolgáltató Kft",
                                                             "Győri Kereskedelmiés Szolgáltató Kft.", "GYŐRI KER.ÉS SZOLG. KFT"}
                                              << "gyori ker es szolg|kft";
    QTest::newRow("társa") << QStringList{"Kiss és Tsa. Bt.", "Kiss & Társa Bt.", "KISS ÉS TÁRSA BT", "Kissés Társa Bt.",
                                          "Kiss éstársa Bt", "KISS ÉSTSA. BT.", "Kiss ésTársai Bt."}
                           << "kiss es tarsa|bt";
    QTest::newRow("apostrophe and dashes") << QStringList{"O'Brien Őrző-Védő Kft.", "OBrien Őrző Védő Kft",
                                                          "O’Brien  Őrző - Védő Kft"}
                                           << "obrien orzo vedo|kft";
    QTest::newRow("a slip in the written-out form")
        << QStringList{"Nagy Tej Korlátolt Felelöségű Társaság", "NAGY TEJ KORRLÁTOLT FELELŐSSÉGŰ TÁRSASÁG",
                       "Nagy Tej Korlatolt Feelelossegu Tarsasag f.a."}
        << "nagy tej|kft";
    QTest::newRow("a slip in a share company's form")
        << QStringList{"Pesti Óra Zártkörüen Müködő Részvénytárasság", "Pesti Óra Zaartkoruen Mukodo Reszvenytarsasag"}
        << "pesti ora|zrt";
    QTest::newRow("trade word run on or split") << QStringList{"GyőriKereskedelmi és Szolgáltató Kft",
                                                               "Győri Kereskedelmi és Szolgál tató Kft."}
                                                << "gyori ker es szolg|kft";
    QTest::newRow("no legal form") << QStringList{"Nagy Tej", " NAGY   TEJ "} << "nagy tej|<null>";
    QTest::newRow("nothing but a form") << QStringList{"Kft.", "KFT"} << "kft|kft";
}

void TestSuggestions::spellingsOfOneName()
{
    QFETCH(QStringList, spellings);
    QFETCH(QString, normalised);
    for (const QString &spelling : spellings)
        QVERIFY2(Normalised(spelling) == normalised,
                 qPrintable(spelling + QStringLiteral(" -> ") + Normalised(spelling)));
}

void TestSuggestions::namesKeptApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalised");
    // "fa" is wood unless it follows a legal form; "Társaság" alone is a word.
    QTest::newRow("fa is a word") << "Budai Fa Bt." << "budai fa|bt";
    // A word ending in "es" before a trade word is a word of its own.
    QTest::newRow("es ending a word") << "Fényes Kereskedelmi Kft." << "fenyes ker|kft";
    QTest::newRow("fa as the name's end") << "Budai Fa" << "budai fa|<null>";
    QTest::newRow("társaság alone") << "Budai Fuvarozó Társaság Kft." << "budai fuv tarsasag|kft";
    QTest::newRow("lost letter read as o") << "Gy?ri Fuvarozó Bt." << "gyori fuv|bt";
    QTest::newRow("two forms, the last counts") << "Kiss Bt. és Társa Kft." << "kiss es tarsa|kft";
    // A word cut short with a period stands for the words it begins.
    QTest::newRow("abbreviation marked") << "Budai Számítástechn. Kft." << "budai szamitastechn.|kft";
    QTest::newRow("a known trade abbreviation is the trade") << "Budai Szolg. Kft." << "budai szolg|kft";
    QTest::newRow("a number before a period is no abbreviation") << "Budai 2000. Kft." << "budai 2000|kft";
    QTest::newRow("társaság alone, with a slip") << "Budai Fuvarozó Társasg Kft." << "budai fuv tarsasg|kft";
}

void TestSuggestions::namesKeptApart()
{
    QFETCH(QString, name);
    QFETCH(QString, normalised);
    QCOMPARE(Normalised(name), normalised);
}

void TestSuggestions::namesShareAKey_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("share");
    // Names whose words differ in one word at most meet in the key index; the
    // rest are left to the trigram search.
    QTest::newRow("word order, form") << "Budai Fuvarozó Műhely Kft." << "Műhely Fuvarozó Budai Bt." << true;
    QTest::newRow("a typo in one of three") << "Budai Fuvarozó Műhely Kft." << "Budai Fuvarozó Mühelly Kft." << true;
    QTest::newRow("one word more") << "Budai Fuvarozó Kft." << "Budai Fuvarozó Műhely Kft." << true;
    QTest::newRow("one word less") << "Budai Fuvarozó Műhely Üzem Kft." << "Budai Műhely Üzem Kft." << true;
    QTest::newRow("és and abbreviations") << "Győri Ker. és Szolg. Kft." << "Győri Kereskedelmi Szolgáltató Bt."
                                          << true;
    QTest::newRow("two words apart") << "Budai Fuvarozó Műhely Kft." << "Pesti Fuvarozó Gyár Kft." << false;
    QTest::newRow("a typo in one of two") << "Nagy Tej Kft." << "Nagy Tejj Kft." << false;
}

void TestSuggestions::namesShareAKey()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, share);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_nev_kulcsok(%1) && kavro_nev_kulcsok(%2)")
                                 .arg(Literal(a), Literal(b))),
             share ? QStringLiteral("t") : QStringLiteral("f"));
}

void TestSuggestions::bestFirstWithItsParts()
{
    const auto list = pairing::Candidates(*m_conn, 103);
    QVERIFY(!list.empty());
    QCOMPARE(list.front().Kod, 5); // the trade words abbreviated, an õ for ő
    QCOMPARE(FromWin1250(*list.front().Nev), QStringLiteral("Győri Kereskedelmi és Szolgáltató Kft."));
    QCOMPARE(list.front().NameScore, 1.0);
    QCOMPARE(list.front().Score, 1.0);
    QCOMPARE(list.front().LegalForm, LegalFormMatch::Same);
    QVERIFY(!list.front().Tie);
    QVERIFY(!list.front().TaxNumberMatch.has_value());
    for (size_t i = 1; i < list.size(); ++i) {
        QVERIFY(list[i - 1].Score >= list[i].Score);
        QVERIFY(list[i].Score >= 0 && list[i].Score <= 1);
        QVERIFY(list[i].Score <= list[i].NameScore);
    }
    QCOMPARE(list[1].Kod, 6); // same town, same form, another trade
}

void TestSuggestions::legalFormTwinsAndTies()
{
    // Written out, the legal form still finds the Kft. first, the Bt. after it.
    auto list = pairing::Candidates(*m_conn, 101);
    QCOMPARE(Codes(list).mid(0, 2), (QList<int>{1, 2}));
    QCOMPARE(list[0].LegalForm, LegalFormMatch::Same);
    QCOMPARE(list[1].LegalForm, LegalFormMatch::Different);
    QCOMPARE(list[0].NameScore, list[1].NameScore);
    QVERIFY(list[0].Score > list[1].Score);
    QVERIFY(!list[0].Tie);

    // Without a legal form the Kft. and the Bt. cannot be told apart: a tie, not a guess
    // (the shorter spelling first).
    list = pairing::Candidates(*m_conn, 102);
    QCOMPARE(Codes(list).mid(0, 2), (QList<int>{2, 1}));
    QVERIFY(list[0].Tie);
    QVERIFY(list[1].Tie);
    QCOMPARE(list[0].Score, list[1].Score);
    QCOMPARE(list[0].LegalForm, LegalFormMatch::OneMissing);
    QVERIFY(!list[2].Tie);
    // Shown alone, the best is still marked when it ties with the next one,
    // and only then.
    QVERIFY(pairing::Candidates(*m_conn, 102, 1).front().Tie);
    QVERIFY(!pairing::Candidates(*m_conn, 101, 1).front().Tie);
}

void TestSuggestions::pairedPartnersNeverOffered()
{
    for (int logistics : {101, 102, 105}) {
        const QList<int> codes = Codes(pairing::Candidates(*m_conn, logistics, 10));
        QVERIFY2(!codes.contains(7) && !codes.contains(8), qPrintable(QString::number(logistics)));
        QVERIFY(!codes.contains(0));
        QVERIFY(codes.contains(2)); // its half row does not pair it
    }
    // Paired elsewhere meanwhile: gone from the next list.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (1, 'Nagy Tej Kft.', 104, 'Valami')"));
    QVERIFY(!Codes(pairing::Candidates(*m_conn, 101, 10)).contains(1));
}

void TestSuggestions::alsoBestForOtherLogisticsPartners()
{
    // 105 spells "Nagy Tej Kft." as 101 does: the Kft. is the best of both.
    // 102 names no legal form: the Kft. suits it less well than it suits 101,
    // and the Bt. ties with it for 102's best, so the Bt. has a claim from 102.
    auto list = pairing::Candidates(*m_conn, 101);
    QCOMPARE(list[0].Kod, 1);
    QCOMPARE(list[0].AlsoBestFor, 1);
    QCOMPARE(Find(list, 2).AlsoBestFor, 1);
    QCOMPARE(Find(list, 4).AlsoBestFor, 0);
    // Once 105 is paired, it counts no more.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (9, 'Zalai Üveggyártó Bt.', 105, 'Nagy Tej K.F.T.')"));
    list = pairing::Candidates(*m_conn, 101);
    QCOMPARE(list[0].Kod, 1);
    QCOMPARE(list[0].AlsoBestFor, 0);
    QCOMPARE(Find(list, 2).AlsoBestFor, 1);

    // Two logistics namesakes whose exact billing twin is paired: the Bt. is
    // the best left for both, so each counts the other's claim.
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 VALUES (220, 'Szabó Pék Kft.'), (221, 'Szabó Pék Bt.');"
        "INSERT INTO partner_4 VALUES (320, 'Szabó Pék Kft.'), (321, 'SZABÓ PÉK KFT'), (322, 'Szabó Pék Kft.');"
        "INSERT INTO partner_kodok VALUES (220, 'Szabó Pék Kft.', 322, 'Szabó Pék Kft.')"));
    for (int logistics : {320, 321}) {
        list = pairing::Candidates(*m_conn, logistics);
        QCOMPARE(list[0].Kod, 221);
        QCOMPARE(list[0].AlsoBestFor, 1);
    }

    // Names that share their trade words alone: Sós is as good for Budai as
    // for Transhús, but such a claim is not counted (thousands of names share
    // "Ker. és Szolg."); one that shares a name is.
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 VALUES (230, 'Sós Kereskedelmi és Szolgáltató Zrt.');"
        "INSERT INTO partner_4 VALUES (330, 'Transhús Ker. & Szolg. Zrt.'), (331, 'Budai Ker. és Szolg. Zrt.'),"
        " (332, 'SÓS SZOLGÁLTATÓ ZRT.');"));
    list = pairing::Candidates(*m_conn, 330);
    QCOMPARE(list[0].Kod, 230);
    QCOMPARE(list[0].AlsoBestFor, 1);
}

void TestSuggestions::limitIsKept()
{
    QCOMPARE(pairing::Candidates(*m_conn, 101, 1).size(), size_t(1));
    QCOMPARE(pairing::Candidates(*m_conn, 101).size(), size_t(5));
    QCOMPARE(pairing::Candidates(*m_conn, 101, 50).size(), size_t(10));
    QCOMPARE(pairing::Candidates(*m_conn, 101, 0).size(), size_t(1));
}

void TestSuggestions::unknownLogisticsPartnerHasNone()
{
    QVERIFY(pairing::Candidates(*m_conn, 999).empty());
    // Nothing in common with any billing name: no suggestion at all.
    QVERIFY(pairing::Candidates(*m_conn, 108).empty());
    QVERIFY(pairing::Candidates(*m_conn, 0).empty());
}

void TestSuggestions::manyNamesakesFoundByKey()
{
    // More namesakes with the same words and legal form than the list holds:
    // they come from the key index alone. Those in a complete pair stay out,
    // a name one word longer ranks below them, and a second logistics partner
    // of the same name is a competing claim on each.
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 SELECT 200 + i, 'Kovács Tüzép Kft.' FROM generate_series(1, 8) AS i;"
        "INSERT INTO partner_3 VALUES (210, 'Kovács Tüzép Szállító Kft.');"
        "INSERT INTO partner_4 VALUES (301, 'KOVÁCS TÜZÉP KFT'), (302, 'Kovács Tüzép K.F.T.');"
        "INSERT INTO partner_kodok VALUES (201, 'Kovács Tüzép Kft.', 101, 'x'), (203, 'Kovács Tüzép Kft.', 102, 'y')"));
    auto list = pairing::Candidates(*m_conn, 301, 10);
    QCOMPARE(Codes(list), (QList<int>{202, 204, 205, 206, 207, 208, 210}));
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(list[i].Score, 1.0);
        QVERIFY(list[i].Tie);
        QCOMPARE(list[i].AlsoBestFor, 1);
    }
    QVERIFY(list[6].Score < 1.0);
    QCOMPARE(Codes(pairing::Candidates(*m_conn, 301, 3)), (QList<int>{202, 204, 205}));
    list = pairing::Candidates(*m_conn, 301, 1);
    QCOMPARE(Codes(list), (QList<int>{202}));
    QVERIFY(list[0].Tie); // with the next one, not shown
}

namespace {

// Tax numbers for logistics partner 101, as long as it lives: billing partner
// 10 has its number under another name, 1 another number under its name, 2
// none; 7 and 8 have it but are paired.
struct TaxNumberFixture {
    const pairing::TaxNumberColumns Columns{QStringLiteral("adoszam"), QStringLiteral("Adó szám")};
    TaxNumberFixture()
    {
        AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 ADD COLUMN adoszam varchar(20);"
                                      "ALTER TABLE partner_4 ADD COLUMN \"Adó szám\" varchar(20);"
                                      "UPDATE partner_3 SET adoszam = '12345678-2-41' WHERE kod = 10;"
                                      "UPDATE partner_3 SET adoszam = '87654321-2-41' WHERE kod = 1;"
                                      "UPDATE partner_3 SET adoszam = '12345678-2-41' WHERE kod IN (7, 8);"
                                      "UPDATE partner_4 SET \"Adó szám\" = '12345678241' WHERE kod = 101;"));
    }
    ~TaxNumberFixture()
    {
        AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam;"
                                      "ALTER TABLE partner_4 DROP COLUMN \"Adó szám\""));
    }
};

} // namespace

void TestSuggestions::taxNumberDominates()
{
    const TaxNumberFixture tax;
    const auto list = pairing::Candidates(*m_conn, 101, 5, tax.Columns);
    QVERIFY(!Codes(list).contains(7) && !Codes(list).contains(8));
    QCOMPARE(list[0].Kod, 10);
    QCOMPARE(list[0].TaxNumberMatch, std::optional<bool>(true));
    QVERIFY(list[0].NameScore < 0.2);
    QCOMPARE(Find(list, 1).TaxNumberMatch, std::optional<bool>(false));
    // No number on one side: no agreement, and no worse than a disagreement.
    QCOMPARE(Find(list, 2).TaxNumberMatch, std::optional<bool>(false));
    QVERIFY(Find(list, 2).Score > Find(list, 1).Score);
}

// A name found by the search against a partner is scored as its candidate:
// with tax number columns set, agreement, disagreement and a missing number
// move the hit's score as they move the candidate's.
void TestSuggestions::searchScoredAsCandidatesWithTaxNumbers()
{
    const TaxNumberFixture tax;
    const auto candidates = pairing::Candidates(*m_conn, 101, 10, tax.Columns);
    QList<int> compared;
    for (const QString &text : {QStringLiteral("nagy tej"), QStringLiteral("pesti óra")}) {
        for (const Candidate &hit : pairing::SearchBilling(*m_conn, text, 101, tax.Columns)) {
            QVERIFY2(Codes(candidates).contains(hit.Kod), qPrintable(QString::number(hit.Kod)));
            const Candidate &candidate = Find(candidates, hit.Kod);
            QCOMPARE(hit.Score, candidate.Score);
            QCOMPARE(hit.NameScore, candidate.NameScore);
            QCOMPARE(hit.LegalForm, candidate.LegalForm);
            QCOMPARE(hit.TaxNumberMatch, candidate.TaxNumberMatch);
            compared << hit.Kod;
        }
    }
    for (int kod : {10, 1, 2}) // agreeing, disagreeing, none
        QVERIFY2(compared.contains(kod), qPrintable(QString::number(kod)));
    // The columns are checked for the search as for the candidates.
    QVERIFY_THROWS_EXCEPTION(Exception, pairing::SearchBilling(*m_conn, QStringLiteral("nagy tej"), 101,
                                                               {QStringLiteral("nincs"), QStringLiteral("kod")}));
}

void TestSuggestions::taxNumberColumnMustExist_data()
{
    QTest::addColumn<QString>("billing");
    QTest::addColumn<QString>("logistics");
    QTest::newRow("no such column") << "adoszam" << "kod";
    QTest::newRow("statement text") << "kod; DROP TABLE partner_kodok; --" << "kod";
    QTest::newRow("quoted") << "\"kod\"" << "kod";
    QTest::newRow("other side") << "kod" << "nev) OR (1=1";
}

void TestSuggestions::taxNumberColumnMustExist()
{
    QFETCH(QString, billing);
    QFETCH(QString, logistics);
    try {
        pairing::Candidates(*m_conn, 101, 5, {billing, logistics});
        QFAIL("a column that does not exist was used");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("adószám-oszlop")), qPrintable(e.Message()));
    }
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok")), QStringLiteral("5"));
}

void TestSuggestions::taxNumberSettingOffByDefault()
{
    QVERIFY(pairing::TaxNumberColumnsSetting().Billing.isEmpty());
    QVERIFY(pairing::TaxNumberColumnsSetting().Logistics.isEmpty());
}

void TestSuggestions::searchFindsWordsOfTheCore()
{
    // Typed in any spelling, in any order of the words; paired partners left out.
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("tej nagy"))), (QList<int>{2, 1, 3}));
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("GYŐRI KERESKEDELMI"))), (QList<int>{5}));
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("gyori"))), (QList<int>{6, 5}));
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("100%_"))), (QList<int>{}));
    QVERIFY(pairing::SearchBilling(*m_conn, QStringLiteral("  .,- ")).empty());
    QVERIFY(pairing::SearchBilling(*m_conn, QStringLiteral("o'brien")).empty());
}

void TestSuggestions::searchNeedsALongerWord()
{
    // A word of three letters or more is the beginning of a word; a shorter
    // one beside it must be a whole word.
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("tejip"))), (QList<int>{3}));
    QCOMPARE(Codes(pairing::SearchBilling(*m_conn, QStringLiteral("bolt 1"))), (QList<int>{11}));
    // Nothing but short words: a hint, not a read of the whole table.
    for (const QString &text : {QStringLiteral("ny"), QStringLiteral("a b"), QStringLiteral("Kő")}) {
        try {
            pairing::SearchBilling(*m_conn, text);
            QFAIL(qPrintable(text + QStringLiteral(": no hint")));
        } catch (const Exception &e) {
            QVERIFY2(e.Message().contains(QStringLiteral("három- vagy többbetűs szót")), qPrintable(e.Message()));
        }
    }
}

void TestSuggestions::wordKeysMeet_data()
{
    QTest::addColumn<QString>("billing");
    QTest::addColumn<QString>("logistics");
    QTest::addColumn<bool>("meet");
    // The typo-tolerant word index: each word of the logistics name must meet a
    // word of the billing name spelt about alike.
    QTest::newRow("a typo in one of two") << "Nagy Tej Kft." << "Nagy Tejj Kft." << true;
    QTest::newRow("a letter wrong") << "Kovács Tüzép Kft." << "Kovacs Tüzép Bt." << true;
    QTest::newRow("two letters swapped") << "Kertej Kft." << "Ketrej Kft." << true;
    QTest::newRow("a word more on the billing side") << "Budai Tej Bolt Kft." << "Budai Tej Kft." << true;
    QTest::newRow("abbreviated on the logistics side") << "Budai Számítástechnikai Kft." << "Budai Számítástech. Kft."
                                                       << true;
    QTest::newRow("abbreviated on the billing side") << "Budai Számítástech. Kft." << "Budai Számítástechnikai Kft."
                                                     << true;
    QTest::newRow("a trade word abbreviated otherwise") << "Dunai Kereske. Zrt." << "Dunai Kereskedelmi Zrt." << true;
    QTest::newRow("words run together") << "Budai Gépgyártó Kft." << "BudaiGépgyártó Kft." << true;
    QTest::newRow("a word split") << "Tejfeldolgozó Kft." << "Tej feldolgozó Kft." << true;
    QTest::newRow("run together, with a slip") << "Maajor Húsipari Bt." << "MAJORHÚSIPARI BT." << true;
    QTest::newRow("two slips in one word") << "Nagy Tej Kft." << "Nagy Tjjej Kft." << false;
    QTest::newRow("another word") << "Nagy Tej Kft." << "Nagy Sajt Kft." << false;
    QTest::newRow("a word more on the logistics side") << "Budai Tej Kft." << "Budai Tej Bolt Kft." << false;
}

void TestSuggestions::wordKeysMeet()
{
    QFETCH(QString, billing);
    QFETCH(QString, logistics);
    QFETCH(bool, meet);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_nev_szavak(%1) @@ kavro_szo_kerdes(kavro_nev_jelolt(%2))")
                                 .arg(Literal(billing), Literal(logistics))),
             meet ? QStringLiteral("t") : QStringLiteral("f"));
}

void TestSuggestions::wordScores_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<double>("score");
    // How well one word stands for another (kavro_szo_pont), the words written
    // as in a name and normalised as one.
    QTest::newRow("the same word, accents aside") << "Kovacs" << "Kovács" << 1.0;
    QTest::newRow("an abbreviation and a word it begins") << "Számítástechn." << "Számítástechnikai" << 1.0;
    QTest::newRow("an initial") << "K." << "Kovács" << 0.9;
    QTest::newRow("one slip, four letters or more") << "Kovcs" << "Kovács" << 0.85;
    QTest::newRow("an abbreviation one slip from the beginning") << "Számtás." << "Számítástechnikai" << 0.8;
    QTest::newRow("an abbreviation's letters in order") << "Szl." << "Szolgáltató" << 0.7;
    QTest::newRow("one slip, three letters") << "Fal" << "Fel" << 0.7;
    QTest::newRow("two letters swapped, three letters") << "Fal" << "Fla" << 0.7;
    QTest::newRow("two slips next to each other") << "Műűszaki" << "M?szaki" << 0.65;
    QTest::newRow("a word beginning a longer one") << "Tej" << "Tejipari" << 0.5;
    // A letter more is no slip of a word of two letters: only the trigrams count.
    QTest::newRow("two letters against three") << "Fa" << "Fal" << 0.24;
    QTest::newRow("nothing alike") << "Nagy" << "Kicsi" << 0.0;
}

void TestSuggestions::wordScores()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(double, score);
    const double found = AdminValue(kDb, QStringLiteral("SELECT kavro_szo_pont(kavro_nev_mag(%1), kavro_nev_mag(%2))")
                                             .arg(Literal(x), Literal(y)))
                             .toDouble();
    QVERIFY2(qAbs(found - score) < 1e-6, qPrintable(QString::number(found)));
    // Either way round.
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_szo_pont(kavro_nev_mag(%2), kavro_nev_mag(%1))")
                                 .arg(Literal(x), Literal(y)))
                 .toDouble(),
             found);
}

void TestSuggestions::orderWithinATie_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("logistics");
    // Within a tie the spelling decides, the legal form read short on both
    // sides, also where the logistics name writes it out in accented
    // capitals (the ranking's text took the C collation of the tax number
    // arguments, in which lower() leaves "Á" alone, and the form stayed long).
    QTest::newRow("the legal form read short") << "Érdi Tej Kft." << "Érdi Tej Korlátolt Felelőségű Társaság"
                                               << "ÉRDI TEJ KORLÁTOLT FELELŐSSÉGŰ TÁRSASÁG";
    // The words alone put both level; the one that keeps the logistics
    // name's order comes first, though the other spells every word as it does.
    QTest::newRow("the same word order") << "Szalai Szolgáltató és Kereskedelmi Kft." << "Szalai Ker. és Szolg. Kft."
                                         << "Szalai Szolg. & Ker. Kft.";
}

void TestSuggestions::orderWithinATie()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, logistics);
    // The second one has the lower code, which would put it first.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (40, %1), (41, %2);"
                                  "INSERT INTO partner_4 VALUES (140, %3)")
                       .arg(Literal(second), Literal(first), Literal(logistics)));
    const auto list = pairing::Candidates(*m_conn, 140);
    QCOMPARE(Codes(list).mid(0, 2), (QList<int>{41, 40}));
    QVERIFY(list[0].Tie && list[1].Tie);
}

void TestSuggestions::abbreviationReadAsTheWordItBegins()
{
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (40, 'Budai Számítástechnikai Kft.'),"
                                  " (41, 'Budai Számítógép Kft.'), (42, 'Budai Szállító Kft.'),"
                                  " (43, 'Budai Szolgáltató Kft.');"
                                  "INSERT INTO partner_4 VALUES (140, 'Budai Számítástechn. Kft.'),"
                                  " (141, 'BUDAI SZÁM. KFT'), (142, 'Budai Szolgá. Kft.')"));
    auto list = pairing::Candidates(*m_conn, 140);
    QCOMPARE(list.front().Kod, 40);
    QCOMPARE(list.front().NameScore, 1.0);
    QVERIFY(!list.front().Tie);
    // "Szám." begins both "Számítástechnikai" and "Számítógép", not "Szállító"
    // (the shorter spelling first).
    list = pairing::Candidates(*m_conn, 141);
    QCOMPARE(Codes(list).mid(0, 2), (QList<int>{41, 40}));
    QCOMPARE(list[0].Score, 1.0);
    QVERIFY(list[0].Tie && list[1].Tie);
    QVERIFY(Find(list, 42).Score < 1.0);
    // "Szolgá." begins "Szolgáltató", which the normalising brings to its
    // one spelling "szolg": the same word, not that spelling with a slip.
    list = pairing::Candidates(*m_conn, 142);
    QCOMPARE(list.front().Kod, 43);
    QCOMPARE(list.front().Score, 1.0);
    // A trade word with one full spelling, cut one letter past its one
    // spelling ("Szöve." past "szov"): that word too, not a slip of "szov".
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (44, 'Budai Szövetkezet Kft.'), (45, 'Budai Vállalat Kft.');"
                                  "INSERT INTO partner_4 VALUES (143, 'Budai Szöve. Kft.'), (144, 'BUDAI VÁLLA. KFT.')"));
    for (const auto &[logistics, billing] : {std::pair{143, 44}, std::pair{144, 45}}) {
        list = pairing::Candidates(*m_conn, logistics);
        QCOMPARE(list.front().Kod, billing);
        QCOMPARE(list.front().NameScore, 1.0);
    }
}

void TestSuggestions::rightOneAboveTheNamesake_data()
{
    QTest::addColumn<QString>("logistics");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("namesake");
    // A slip, an abbreviation or two words written as one cost less than a
    // word with no counterpart (the whole-core trigram similarity put several
    // of these namesakes first).
    QTest::newRow("two letters swapped against a word more") << "Békéscsabai Sepdfa Autójavító Kft."
                                                             << "Békéscsabai Spedfa Autójavító Kft."
                                                             << "Békéscsabai Autójavító Kft.";
    QTest::newRow("a town appended") << "Ketrej (Miskolc) Kft." << "Kertej Kft." << "Miskolci Fuvarozó Kft.";
    QTest::newRow("written as one, the rest cut short") << "Vitahold Káv. Bt." << "VitaholdKávépörkölő Bt."
                                                        << "Váci Kávépörkölő Bt.";
    QTest::newRow("written as one, with a slip") << "Veszprémigumiszerviz Zrt" << "Vszprémi Gumiszerviz Zrt."
                                                 << "Veszprémi Kávépörkölő Zrt";
    QTest::newRow("written as one, the other order") << "Béla Vass e.v." << "Vassbéla e.v." << "Varga Béla e.v.";
    QTest::newRow("a slip in a trade word") << "Mohácsi Gázduna Szolgáltató és Kereskedelmi Kft."
                                            << "Mohácsi Gázduna Szlgáltató és Kereskedelmi Kft."
                                            << "Mohácsi Szolgáltató és Kereskedelmi Kft.";
    QTest::newRow("a trade word contracted") << "Dunaújvárosi Szl. és Kereskedelmi Bt."
                                             << "Dunaújvárosi Szolgáltató és Kereskedelmi Bt."
                                             << "Dunaújvárosi Kereskedelmi Bt.";
    QTest::newRow("an initial") << "Kardos Őrző-Védő Kft." << "Krados Őrző-V. Kft." << "Sipos Őrző-Védő Kft.";
    QTest::newRow("two slips in a long word") << "Köiösi M?szaki Szolg. Kft." << "Körösi Műűszaki Szolg. Kft."
                                              << "Körösi Szolg. Kft.";
    // "Utaz." holds u, t, a, z in order across "Üveggyártó Nyíregyháza", yet
    // stands for neither.
    QTest::newRow("an abbreviation is no letters scattered over two words")
        << "Bajai Üveggyártó (Nyíregyháza) KFT." << "Bajai Üveggyártó Kft." << "Bajai Utaz. Kft.";
}

void TestSuggestions::rightOneAboveTheNamesake()
{
    QFETCH(QString, logistics);
    QFETCH(QString, right);
    QFETCH(QString, namesake);
    const QString score = QStringLiteral(
        "kavro_nev_szopont(kavro_nev_mag(%1), kavro_nev_forma(%1), kavro_nev_mag(%2), kavro_nev_forma(%2))");
    const QString sql = QStringLiteral("SELECT %1 || ' ' || %2").arg(score.arg(Literal(logistics), Literal(right)),
                                                                    score.arg(Literal(logistics), Literal(namesake)));
    const QStringList scores = AdminValue(kDb, sql).split(QLatin1Char(' '));
    QVERIFY2(scores[0].toDouble() > scores[1].toDouble(), qPrintable(scores.join(QStringLiteral(" <= "))));
}

void TestSuggestions::namesakesOfACommonKeyScoredBeforeTheCut()
{
    // 300 names share the first two words of the right one and come first in
    // the table; the right one is found and ranked first all the same.
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO partner_3 SELECT 1000 + i, 'Kovács Tüzép Bolt' || i || ' Kft.' FROM generate_series(1, 300) AS i;"
        "INSERT INTO partner_3 VALUES (2000, 'Kovács Tüzép Szállító Kft.'), (2001, 'Kovács Tüzép Kft.');"
        "INSERT INTO partner_4 VALUES (401, 'Kovács Tüzép Szálító Kft.'), (402, 'Kovács Tüzépp Kft.');"
        "ANALYZE partner_3"));
    QCOMPARE(pairing::Candidates(*m_conn, 401).front().Kod, 2000); // one word with a typo
    QCOMPARE(pairing::Candidates(*m_conn, 402).front().Kod, 2001); // a typo in one of two
}

void TestSuggestions::rightNameKeptThroughTheCut_data()
{
    QTest::addColumn<QString>("namesakes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("logistics");
    // 40 namesakes spelt right with the short legal form; the right one has
    // its form written out and the logistics name a typo.
    QTest::newRow("written-out legal form")
        << QStringLiteral("'Nyírbátori Optikai ' || i || ' Kft.'") << 40
        << QStringLiteral("Nyírbátori Optikai Korlátolt Felelősségű Társaság")
        << QStringLiteral("Nyíírbátori Optikai KFT.");
    // 1,200 names hold the town the logistics name appends; the right one
    // holds the firm's own word only.
    QTest::newRow("a common word left out")
        << QStringLiteral("'Zalaegerszegi Bolt' || i || ' Kft.'") << 1200
        << QStringLiteral("Plastagro Kft.")
        << QStringLiteral("Plastagro (Zalaegerszeg) KFT.");
    // 1,200 names share every word but one; the right one writes two of the
    // logistics name's words as one, or spells a trade word out with a slip,
    // so that only the words asked in all their spellings find it.
    QTest::newRow("two words as one, with a slip")
        << QStringLiteral("'Bolt' || i || ' Attila e.v.'") << 1200 << QStringLiteral("PintérAttila e.v.")
        << QStringLiteral("Pinntér Attila e.v.");
    QTest::newRow("two words as one, the other order")
        << QStringLiteral("'Bolt' || i || ' Attila e.v.'") << 1200 << QStringLiteral("Vassattila e.v.")
        << QStringLiteral("Attila Vass e.v.");
    QTest::newRow("two words as one, the second cut short")
        << QStringLiteral("'Bolt' || i || ' Kávépörkölő Bt.'") << 1200 << QStringLiteral("VitaholdKávépörkölő Bt.")
        << QStringLiteral("Vitahold Káv. Bt.");
    // 40 names with both words find as many as the rough cut keeps; the
    // right one writes them as one where the logistics name cuts one short.
    QTest::newRow("two words as one, the second cut short, many namesakes")
        << QStringLiteral("'Nyírségi Húsipari ' || i || ' Rt.'") << 40 << QStringLiteral("Nyírségihúsipari Zrt.")
        << QStringLiteral("Nyírségi Húsi. Zrt.");
    QTest::newRow("a trade word and its neighbour as one")
        << QStringLiteral("'Hajdúsági Bolt' || i || ' Bt.'") << 1200 << QStringLiteral("Hajdúsági Vegyipari Bt.")
        << QStringLiteral("Hajdúsági Vegy ipari Bt.");
    QTest::newRow("a trade word spelt out with a slip")
        << QStringLiteral("'Szalai Bolt' || i || ' Szállítmányozó Bt.'") << 1200
        << QStringLiteral("Szalai Neemzetközi Szállítmányozó Bt.") << QStringLiteral("Szalai Nemzetközi Szállítmányozó Bt.");
    QTest::newRow("a trade word spelt out with a slip, the right one's short")
        << QStringLiteral("'Tolnai Bolt' || i || ' Bt.'") << 1200 << QStringLiteral("Tolnai Építőip. Bt")
        << QStringLiteral("TOLNAI ÉÍPTŐIPARI BT.");
    QTest::newRow("a word and the trade word it ends with apart")
        << QStringLiteral("'Budai Bolt' || i || ' Kft.'") << 1200 << QStringLiteral("Budai Hús ipari Kft.")
        << QStringLiteral("Budai Húsipari Kft");
    QTest::newRow("two abbreviations of one word")
        << QStringLiteral("'Sós Bolt' || i || ' Bt.'") << 1200 << QStringLiteral("Sós Szá. Bt.")
        << QStringLiteral("SÓS SZÁMÍT. BT.");
    // 1,200 names begin with the town the logistics name runs together with
    // an abbreviation; the right one writes the two apart.
    QTest::newRow("a word and an abbreviation as one")
        << QStringLiteral("'Békéscsabai Bolt' || i || ' Kht.'") << 1200 << QStringLiteral("Békéscsabai Forg. Kht.")
        << QStringLiteral("Békéscsabaiforg. Kht.");
    // A town after a dash: 400 names share every other word, read first.
    QTest::newRow("a town after a dash")
        << QStringLiteral("'Kisalföldi Kereskedelmi ' || i || ' Bt.'") << 400
        << QStringLiteral("Kisalföldi Kereskedelmi Kft.") << QStringLiteral("Kisalföldi Ker. - Szeged KFT.");
    // ... but a second name after a dash still counts: 1,200 names share
    // the first, and a slip in the second keeps the same words apart.
    QTest::newRow("a second name after a dash")
        << QStringLiteral("'Kovács Bolt' || i || ' Kft.'") << 1200 << QStringLiteral("Kovács és Nagy Kft.")
        << QStringLiteral("Kovács - Naggy Kft.");
    // 1,200 names share a word beginning with the town in brackets; the
    // right one lacks that town and the logistics name's abbreviation.
    QTest::newRow("a town in brackets and a stray abbreviation")
        << QStringLiteral("'Szolnoki Bolt' || i || ' Kft.'") << 1200 << QStringLiteral("Békéscsabai Novametál Kft.")
        << QStringLiteral("Békéscsabai Novametál V. (Szolnok) Kft.");
    // The logistics name appends a town; 40 names hold the town and the
    // trade, and spelt out it outweighs the right one's surname.
    QTest::newRow("a town appended, the names with it many")
        << QStringLiteral("'Tatabányai Számítástechnikai Bt.'") << 40 << QStringLiteral("Vass Számítástechnikai Kft.")
        << QStringLiteral("Vass Számítástechnikai Tatabánya");
    // 40 names with the same words and legal form, each as good by its words;
    // the right one is abbreviated as the logistics name is.
    QTest::newRow("the same words spelt alike first")
        << QStringLiteral("'Salgótarjáni Szolgáltató és Kereskedelmi Bt.'") << 40
        << QStringLiteral("Salgótarjáni Ker. és Szolg. Bt.") << QStringLiteral("Salgótarjáni Ker. & Szolg. Bt.");
    // A dozen namesakes with every word of the logistics name and one more
    // each, spelt as it is; the right one cuts a word short.
    QTest::newRow("a word cut short, a dozen namesakes with a word more")
        << QStringLiteral("'Alfa Vasútépítő Bolt' || i || ' Bt.'") << 12 << QStringLiteral("Alfa Vasútép. Bt.")
        << QStringLiteral("Alfa Vasútépítő Bt.");
    // 100 namesakes spelt right with another legal form; the right one has a
    // typo and the form of the logistics name.
    QTest::newRow("namesakes with another legal form")
        << QStringLiteral("'Szabó és Társa Kkt.'") << 100 << QStringLiteral("Sazbó és Társa Bt.")
        << QStringLiteral("Szabó & Társa Bt");
    // 200 names with the town and the trade word abbreviated, as the
    // logistics name has it, each with one word more; the right one writes
    // the trade word out, and the logistics name has a slip in the town.
    QTest::newRow("a trade word written out, the namesakes' abbreviated")
        << QStringLiteral("'Budai Bolt' || i || ' Ker. Kft.'") << 200 << QStringLiteral("Budai Kereskedelmi Zrt.")
        << QStringLiteral("BUDDAI KER.");
    // A slip on each side: the logistics name's town is one slip from the
    // right spelling, which 400 firms of the trade hold with one more word
    // each; the right one has another slip in the town.
    QTest::newRow("a slip on each side, the right spelling a town's")
        << QStringLiteral("'Veszprémi Bolt' || i || ' Őrző-Védő Kft.'") << 400
        << QStringLiteral("Veeszprémi Őrző-Védő Kft.") << QStringLiteral("VSZPRÉMI ŐRZŐ-VÉDŐ KFT.");
}

void TestSuggestions::rightNameKeptThroughTheCut()
{
    QFETCH(QString, namesakes);
    QFETCH(int, count);
    QFETCH(QString, right);
    QFETCH(QString, logistics);
    // The namesakes come first in the table, where a look-up reads first.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 SELECT 1000 + i, %1 FROM generate_series(1, %2) AS i;"
                                  "INSERT INTO partner_3 VALUES (3000, %3);"
                                  "INSERT INTO partner_4 VALUES (401, %4);"
                                  "ANALYZE partner_3")
                       .arg(namesakes, QString::number(count), Literal(right), Literal(logistics)));
    QCOMPARE(pairing::Candidates(*m_conn, 401).front().Kod, 3000);
}

void TestSuggestions::newNormalisationRebuildsTheIndexes()
{
    // The name indexes hold what the normalising functions returned: a run over
    // an older version rebuilds them, a second run of the same version does not.
    const QString fileNode = QStringLiteral("SELECT string_agg(relfilenode::text, ',' ORDER BY relname) FROM pg_class "
                                            "WHERE relname IN ('partner_3_nev_mag_trgm_idx', 'partner_3_nev_kulcs_idx',"
                                            " 'partner_4_nev_kulcs_idx', 'partner_3_nev_szo_idx')");
    const QString before = AdminValue(kDb, fileNode);
    LoadSuggestSql(kDb);
    QCOMPARE(AdminValue(kDb, fileNode), before);
    // Version 11 changed the normalisation last: a run over any older version
    // (the first with indexes, the one before) rebuilds all four.
    QString current = before;
    for (int old : {2, 10}) {
        AdminExec(kDb, QStringLiteral("CREATE OR REPLACE FUNCTION public.kavro_javaslat_verzio() RETURNS integer "
                                      "LANGUAGE sql IMMUTABLE AS $$ SELECT %1 $$")
                           .arg(old));
        LoadSuggestSql(kDb);
        const QStringList after = AdminValue(kDb, fileNode).split(QLatin1Char(','));
        const QStringList was = current.split(QLatin1Char(','));
        QCOMPARE(after.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(after[i] != was[i], qPrintable(QStringLiteral("an index was not rebuilt over version %1").arg(old)));
        current = after.join(QLatin1Char(','));
    }
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_javaslat_verzio() >= 9")), QStringLiteral("t"));
}

void TestSuggestions::runOverOlderRoughCuts()
{
    // Version 7 named the rough cut's parameters without the p_, which
    // CREATE OR REPLACE cannot rename: the run stopped there, halfway.
    // Version 10's cut of the names found had a parameter fewer: left beside
    // the new one, a call would find two.
    AdminExec(kDb, QStringLiteral(
        "DROP FUNCTION public.kavro_durva_vagas(tsquery[], integer, text, text, integer, double precision);"
        "CREATE FUNCTION public.kavro_durva_vagas(kerdesek tsquery[], osszesen integer, durva text, forma text,"
        " db integer, forma_bonus double precision) RETURNS integer[] LANGUAGE sql AS $$ SELECT '{}'::integer[] $$;"
        "CREATE FUNCTION public.kavro_durva_legjobbak(p_kodok integer[], p_nevek text[], p_durva text, p_forma text,"
        " p_db integer, p_bonus double precision) RETURNS integer[] LANGUAGE sql AS $$ SELECT '{}'::integer[] $$;"
        "CREATE OR REPLACE FUNCTION public.kavro_javaslat_verzio() RETURNS integer "
        "LANGUAGE sql IMMUTABLE AS $$ SELECT 7 $$"));
    LoadSuggestSql(kDb);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_javaslat_verzio() >= 9")), QStringLiteral("t"));
    // Made anew and granted again: the program's own session uses it.
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT proargnames[1] FROM pg_proc WHERE proname = 'kavro_durva_vagas'")),
             QStringLiteral("p_kerdesek"));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'kavro_durva_legjobbak'")),
             QStringLiteral("1"));
    QVERIFY(!pairing::Candidates(*m_conn, 102).empty());
}

void TestSuggestions::missingPairIndexesNamed()
{
    // The ranking looks every candidate's pair up by code.
    AdminExec(kDb, QStringLiteral("ALTER INDEX partner_kodok_kod_4_idx RENAME TO kod_4_masik_nev;"
                                  "DROP INDEX partner_kodok_kod_3_idx"));
    struct Restore {
        ~Restore()
        {
            AdminExec(kDb, QStringLiteral("ALTER INDEX kod_4_masik_nev RENAME TO partner_kodok_kod_4_idx;"
                                          "CREATE INDEX IF NOT EXISTS partner_kodok_kod_3_idx "
                                          "ON partner_kodok (partner_kod_3)"));
        }
    } restore;
    const auto setup = pairing::CheckSuggestSetup(*m_conn);
    QVERIFY(!setup.Ready);
    QVERIFY2(setup.Missing.contains(QStringLiteral("párosítások táblájának indexei")), qPrintable(setup.Missing));
    QVERIFY(!setup.Missing.contains(QStringLiteral("keresőindex")));
    // The set-up script makes the missing one and keeps the one under another name.
    LoadSuggestSql(kDb);
    QVERIFY(pairing::CheckSuggestSetup(*m_conn).Ready);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE tablename = 'partner_kodok'")),
             QStringLiteral("2"));
}

void TestSuggestions::missingSetupNamesTheScript()
{
    QVERIFY(pairing::CheckSuggestSetup(*m_conn).Ready);
    QVERIFY(pairing::CheckSuggestSetup(*m_conn).Missing.isEmpty());

    const QString bare = kDb + QStringLiteral("_bare");
    FreshDatabase(bare);
    TZConnection other;
    UseTestServer(other, bare);
    other.Connect();
    auto setup = pairing::CheckSuggestSetup(other);
    QVERIFY(!setup.Ready);
    QVERIFY2(setup.Missing.contains(QStringLiteral("suggest.sql")), qPrintable(setup.Missing));
    QVERIFY(setup.Missing.contains(QStringLiteral("bővítmény")));
    QVERIFY(setup.Missing.contains(QStringLiteral("keresőindex")));
    QVERIFY(!setup.Missing.contains(QStringLiteral("kavro_")));

    // Everything there but one index.
    LoadSuggestSql(bare);
    QVERIFY(pairing::CheckSuggestSetup(other).Ready);
    AdminExec(bare, QStringLiteral("DROP INDEX partner_4_nev_kulcs_idx"));
    setup = pairing::CheckSuggestSetup(other);
    QVERIFY(!setup.Ready);
    QVERIFY(setup.Missing.contains(QStringLiteral("keresőindex")));
    QVERIFY(!setup.Missing.contains(QStringLiteral("bővítmény")));
    QVERIFY(setup.Missing.contains(QStringLiteral("suggest.sql")));
    other.Disconnect();
    AdminExec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(bare));
}

KAVRO_TEST_MAIN(TestSuggestions)
#include "test_suggestions.moc"
