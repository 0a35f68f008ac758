// The item ranking of schema/item_ranking.sql against the real server: how
// a name's quantities are read, which second-system spellings still meet
// their item, that a near-twin (the same words, another quantity) never
// outranks it and is marked with its size, that among look-alikes the one
// another logistics item writes exactly yields, which best candidates the
// items' sure band counts as sure, and which items the "no counterpart" band
// takes.

#include "support/TestSupport.h"

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_item_ranking");

QString Quoted(const QString &s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// "kod:mennyiseg:mas_meret" of the list of logistics item kod_4.
QStringList Ranked(int kod4)
{
    return AdminRows(kDb, QStringLiteral("SELECT kod, mennyiseg, coalesce(mas_meret, '-') FROM kavro_tetel_javaslatok(%1, 5)")
                              .arg(kod4))
        .replaceInStrings(QStringLiteral("|"), QStringLiteral(":"));
}

} // namespace

class TestItemRanking : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quantitiesReadAsNumbersInOneUnit_data();
    void quantitiesReadAsNumbersInOneUnit();
    void spellingsMeetTheirItem_data();
    void spellingsMeetTheirItem();
    void nearTwinsNeverOutrankAndAreMarked();
    void competingClaimsDecideAmongLookAlikes();
    void pairedAndMissingItems();
    void bandTakesOnlyUndoubtedPairs();
    void crowdOfOtherSizesHidesNoItem();
    void noneBandTakesItemsWhoseKnownWordsNoProductOfTheSizeHolds();
};

void TestItemRanking::initTestCase()
{
    FreshDatabase(kDb);
    LoadSetupScript(kDb, QStringLiteral("suggest.sql"));
    LoadSetupScript(kDb, QStringLiteral("item_ranking.sql"));
    // A second run changes nothing and fails nothing.
    LoadSetupScript(kDb, QStringLiteral("item_ranking.sql"));
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO tetel_3 VALUES"
        " (1, 'Csavar M6x20 horganyzott 100 db'), (2, 'Csavar M6x25 horganyzott 100 db'),"
        " (3, 'Csavar M6x20 horganyzott 200 db'), (4, 'Csavar M6x20 horganyzott'),"
        " (10, 'Ásványvíz szénsavmentes 1,5 l'), (11, 'Ásványvíz szénsavmentes 0,5 l'),"
        " (12, 'Ásványvíz szénsavas 1,5 l'),"
        " (20, 'Kristálycukor finomított 500 g'), (21, 'Kristálycukor finomított 1 kg'),"
        " (30, 'LED izzó E27 meleg fehér 9 W 2700 K'), (31, 'LED izzó E27 meleg fehér 12 W 2700 K'),"
        " (32, 'LED izzó E27 hideg fehér 9 W 6500 K'),"
        " (40, 'Fénymásolópapír A4 fehér 80 g/m2 500 lap'), (41, 'Fénymásolópapír A4 fehér 80 g/m2 250 lap'),"
        " (50, 'Tej UHT félzsíros 2,8 % 1 l'), (51, 'Tej UHT félzsíros 1,5 % 1 l'),"
        " (60, 'Gipszkarton lap impregnált 1200x2000x12,5 mm'), (61, 'Gipszkarton lap impregnált 1200x2600x12,5 mm'),"
        " (70, 'Fűrészlap körfűrészhez keményfém 160 mm'), (71, 'Fűrészlap körfűrészhez keményfém 190 mm'),"
        " (80, 'Őrölt kávé pörkölt 250 g'), (81, 'Őrölt kávé koffeinmentes 250 g'),"
        " (90, 'Elem alkáli AA ceruza 1,5 V 4 db'), (91, 'Elem alkáli AA ceruza 1,5 V 8 db'),"
        " (100, 'Hosszabbító földelt 3 aljzatos 5 m'), (101, 'Hosszabbító földelt 5 aljzatos 5 m');"
        "INSERT INTO tetel_4 VALUES"
        " (1001, 'CSAVAR M6X20 HORG. 100DB'), (1002, '6 x 20 csavar horganyzott 100 db'),"
        " (1003, 'Csavar 6*20 horganyzott 100 drb 123456'), (1010, 'ASVANYVIZ SZENSAVMENTES 1500 ML'),"
        " (1011, 'ásványvíz szénsavm. 0.5l'), (1020, 'KRISTALYCUKOR FINOM. 0,5 KG'),"
        " (1021, 'Kristálycukor finomitott 1000g A-2231'), (1030, 'LED IZZÓ E27 MELEG FEHÉR 2700K 9W'),"
        " (1040, 'FÉNYMÁSOLÓPAPÍR A4 FEHÉR 80G/M2 500LAP'), (1050, 'TEJ UHT FÉLZSÍROS 2.8% 1L'),"
        " (1060, 'GIPSZKARTON LAP IMPREGNÁLT 1200*2000*12.5MM'), (1070, 'Fûrészlap körfûrészhez keményfém 16 cm'),"
        " (1080, 'ÕRÖLT KÁVÉ PÖRKÖLT 250G'), (1081, 'Orolt kave porkolt 250 g'),"
        " (1090, 'Elem alkáli AA ceruza 1,5V 8db'), (1091, 'ELEM ALKALIAA CERUZA 1.5 V 4 DB'),"
        " (1100, 'Hosszabbító földelt 3 aljzatos 5 m'), (1101, 'Hoszabbító földelt 3 aljzatos 5m'),"
        " (1200, 'Csavar M6x30 horganyzott 100 db'), (1201, 'Csavar horganyzott 100 db');"));
}

void TestItemRanking::quantitiesReadAsNumbersInOneUnit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantities");

    QTest::newRow("thread size, pack count") << "Csavar M6x20 horganyzott 100 db" << "{db:100,x:6x20}";
    QTest::newRow("size apart, count run on") << "CSAVAR M6 X 20 100DB" << "{db:100,x:6x20}";
    QTest::newRow("size with a star") << "csavar 6*20" << "{x:6x20}";
    QTest::newRow("three numbers, decimal comma") << "Gipszkarton 1200x2000x12,5 mm" << "{x:1200x2000x12.5}";
    QTest::newRow("size in cm") << "Szalvéta 33x33 cm" << "{x:330x330}";
    QTest::newRow("litre as millilitres") << "Víz 1 l" << "{ml:1000}";
    QTest::newRow("millilitres") << "VÍZ 1000ML" << "{ml:1000}";
    QTest::newRow("decilitres, decimal point") << "Bor 7.5 dl" << "{ml:750}";
    QTest::newRow("half a kilogram") << "Cukor 0,5 kg" << "{g:500}";
    QTest::newRow("decagrams") << "Cukor 50 dkg" << "{g:500}";
    QTest::newRow("length in mm and cm") << "Fűrészlap 16 cm" << "{mm:160}";
    QTest::newRow("percent, volume") << "Tej 2,8% 1 l" << "{%:2.8,ml:1000}";
    QTest::newRow("power, colour temperature") << "LED izzó E27 9W 2700 K" << "{k:2700,w:9}";
    QTest::newRow("voltage, pieces as drb") << "Elem 1,5 V 4 drb" << "{db:4,v:1.5}";
    QTest::newRow("paper weight, sheets") << "Papír A4 80 g/m2 500 lap" << "{gm2:80,lap:500}";
    QTest::newRow("cross-section and length") << "Kábel 3x1,5 mm2 100 m" << "{mm:100000,mm2x:3x1.5}";
    QTest::newRow("thread alone") << "Anya M8" << "{menet:8}";
    // No words: the name taken apart begins with its separator (" | x:6x20").
    QTest::newRow("a size and nothing else") << "M6x20" << "{x:6x20}";
    QTest::newRow("inches") << "Öntözőcső 1/2\" 25 m" << "{col:1/2,mm:25000}";
    QTest::newRow("article numbers are no quantity") << "Csavar 123456 A-2231 (55512) M6x20" << "{x:6x20}";
    QTest::newRow("a number without unit is a word") << "Hosszabbító 3 aljzatos" << "{}";
    QTest::newRow("a socket name is a word") << "Izzó E27 A60" << "{}";
}

void TestItemRanking::quantitiesReadAsNumbersInOneUnit()
{
    QFETCH(QString, name);
    QFETCH(QString, quantities);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT kavro_tetel_mennyisegek(%1)::text").arg(Quoted(name))), quantities);
}

void TestItemRanking::spellingsMeetTheirItem_data()
{
    QTest::addColumn<int>("logistics");
    QTest::addColumn<int>("billing");

    QTest::newRow("upper case, abbreviation, count run on") << 1001 << 1;
    QTest::newRow("size apart without M, other order") << 1002 << 1;
    QTest::newRow("size with a star, drb, article number") << 1003 << 1;
    QTest::newRow("1500 ml for 1,5 l, accents lost") << 1010 << 10;
    QTest::newRow("0.5l, abbreviation") << 1011 << 11;
    QTest::newRow("0,5 kg for 500 g") << 1020 << 20;
    QTest::newRow("1000g for 1 kg, typo, article number") << 1021 << 21;
    QTest::newRow("quantities in other order") << 1030 << 30;
    QTest::newRow("g/m2 and sheets run on") << 1040 << 40;
    QTest::newRow("percent with a point") << 1050 << 50;
    QTest::newRow("size with stars and a point") << 1060 << 60;
    QTest::newRow("Latin-1 u, cm for mm") << 1070 << 70;
    QTest::newRow("Latin-1 o, upper case") << 1080 << 80;
    QTest::newRow("accents lost") << 1081 << 80;
    QTest::newRow("8 db, not the 4 db twin") << 1090 << 91;
    QTest::newRow("two words run together") << 1091 << 90;
    QTest::newRow("a number word, not the other socket count") << 1100 << 100;
    QTest::newRow("typo, unit run on") << 1101 << 100;
}

void TestItemRanking::spellingsMeetTheirItem()
{
    QFETCH(int, logistics);
    QFETCH(int, billing);
    const QStringList list = Ranked(logistics);
    QVERIFY2(!list.isEmpty(), qPrintable(QString::number(logistics)));
    QCOMPARE(list.first().section(QLatin1Char(':'), 0, 0).toInt(), billing);
    QCOMPARE(list.first().section(QLatin1Char(':'), 1, 1), QStringLiteral("2"));
}

void TestItemRanking::nearTwinsNeverOutrankAndAreMarked()
{
    // M6x20 100 db: the item first, the one without a pack count next (it
    // lacks a quantity), the twins of another size or count after it, each
    // naming what differs.
    QStringList list = Ranked(1001);
    QCOMPARE(list.mid(0, 2), QStringList({QStringLiteral("1:2:-"), QStringLiteral("4:1:-")}));
    list = list.mid(2);
    list.sort();
    QCOMPARE(list, QStringList({QStringLiteral("2:0:6x25"), QStringLiteral("3:0:200 db")}));
    // No item of the size: every twin is marked, none is offered as the same.
    const QStringList noSuchSize = Ranked(1200);
    QVERIFY(!noSuchSize.isEmpty());
    for (const QString &row : noSuchSize)
        QVERIFY2(!row.contains(QStringLiteral(":2:")), qPrintable(row));
    QVERIFY(noSuchSize.contains(QStringLiteral("1:0:6x20")));
    // The differing number is named in the unit as a name writes it (W, not
    // the key's w), so the operator reads "12 W" beside the 9 W bulb.
    QVERIFY2(Ranked(1030).contains(QStringLiteral("31:0:12 W")), qPrintable(Ranked(1030).join(QLatin1Char(' '))));
    // The logistics name lacks the size: no candidate agrees; those that
    // lack a quantity rank above the one of another pack count.
    QCOMPARE(Ranked(1201).mid(0, 3).join(QLatin1Char(' ')).count(QStringLiteral(":1:")), 3);
    QCOMPARE(Ranked(1201).at(3), QStringLiteral("3:0:200 db"));
}

void TestItemRanking::competingClaimsDecideAmongLookAlikes()
{
    // One product under seven brands, each brand's logistics item there but
    // Zewa's, and a logistics name without its brand: the brands whose own
    // item writes them exactly yield to Zewa. A product also sold without a
    // brand: its own logistics item keeps it first, though a name that
    // leaves out its brand writes it as exactly; that name still finds its
    // brand among six equal ones, past the fifth place.
    const QStringList brands{"Bosch", "Henkel", "Würth", "Tesa", "Mizo", "Zewa", "Knauf"};
    QStringList rows3, rows4;
    for (int i = 0; i < brands.size(); ++i) {
        rows3 << QStringLiteral("(%1, 'Szemeteszsák erős kék %2 35 l 20 db')").arg(200 + i).arg(brands[i]);
        if (brands[i] != QLatin1String("Zewa"))
            rows4 << QStringLiteral("(%1, 'SZEMETESZSAK EROS KEK %2 35L 20DB')").arg(2200 + i).arg(brands[i].toUpper());
        if (i < 6) {
            rows3 << QStringLiteral("(%1, 'Hőszigetelő lemez EPS homlokzati %2 50 mm')").arg(401 + i).arg(brands[i]);
            if (brands[i] != QLatin1String("Zewa"))
                rows4 << QStringLiteral("(%1, 'Hőszigetelő lemez EPS homlokzati %2 5 cm')").arg(4401 + i).arg(brands[i]);
        }
    }
    rows3 << QStringLiteral("(400, 'Hőszigetelő lemez EPS homlokzati 50 mm')")
          << QStringLiteral("(500, 'Mosogatószer citromos 1 l'), (501, 'Mosogatószer citrusos 1 l')");
    rows4 << QStringLiteral("(5500, 'MOSOGATÓSZER CITROMOS 1L'), (5510, 'Mosogatószer citr. 1000 ml')");
    rows4 << QStringLiteral("(2210, 'Szemeteszsák erős kék 35 l 20 db')") << QStringLiteral("(4400, 'HOSZIGETELO LEMEZ EPS HOMLOKZATI 50MM')")
          << QStringLiteral("(4410, 'Hőszigetelő lemez EPS homl. 50 mm')");
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_3 VALUES %1; INSERT INTO tetel_4 VALUES %2")
                       .arg(rows3.join(QLatin1Char(',')), rows4.join(QLatin1Char(','))));

    QCOMPARE(Ranked(2210).first(), QStringLiteral("205:2:-"));
    // A word cut short that begins two variants: the one whose own
    // logistics item is there yields, though its letters are nearer.
    QCOMPARE(Ranked(5510).first(), QStringLiteral("501:2:-"));
    QCOMPARE(Ranked(5500).first(), QStringLiteral("500:2:-"));
    QCOMPARE(Ranked(2201).first(), QStringLiteral("201:2:-"));
    QCOMPARE(Ranked(4400).first(), QStringLiteral("400:2:-"));
    const QStringList cut = Ranked(4410);
    QCOMPARE(cut.first(), QStringLiteral("400:2:-"));
    QVERIFY2(cut.contains(QStringLiteral("406:2:-")), qPrintable(cut.join(QLatin1Char(' '))));
    // A claimant paired since claims nothing: Bosch is as free as Zewa.
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok VALUES (100, 'x', 2200, 'y')"));
    QVERIFY(Ranked(2210).mid(0, 2).contains(QStringLiteral("200:2:-")));
    AdminExec(kDb, QStringLiteral("TRUNCATE tetel_kodok"));
}

void TestItemRanking::pairedAndMissingItems()
{
    // A billing item paired already is no candidate; a half row pairs nobody.
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok VALUES (1, 'x', 5000, 'y'), (20, 'x', NULL, NULL)"));
    QVERIFY(!Ranked(1001).join(QLatin1Char(' ')).contains(QStringLiteral("1:2")));
    QCOMPARE(Ranked(1020).first(), QStringLiteral("20:2:-"));
    AdminExec(kDb, QStringLiteral("TRUNCATE tetel_kodok"));
    // An unknown item, and one without a name, have no candidates.
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_4 VALUES (1300, NULL), (1301, '  ')"));
    QVERIFY(Ranked(999999).isEmpty());
    QVERIFY(Ranked(1300).isEmpty());
    QVERIFY(Ranked(1301).isEmpty());
    AdminExec(kDb, QStringLiteral("DELETE FROM tetel_4 WHERE kod IN (1300, 1301)"));
}

void TestItemRanking::bandTakesOnlyUndoubtedPairs()
{
    AdminExec(kDb, QStringLiteral("CALL kavro_tetel_biztos_frissit()"));
    // Its work tables go with it.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT relname FROM pg_class WHERE relname ~ '^kavro_tetel_(munka|lista|top|elso)'")),
             QStringList());
    const QStringList band = AdminRows(kDb, QStringLiteral("SELECT kod_4 || '>' || kod_3 FROM kavro_tetel_biztos"));
    // Sure: the same words and quantities, every twin of another size far behind.
    for (const char *sure : {"1010>10", "1030>30", "1040>40", "1050>50", "1060>60", "1070>70"})
        QVERIFY2(band.contains(QLatin1String(sure)), sure);
    // Not sure: two logistics items claim one billing item (1080, 1081 for
    // 80); the twin without a pack count (4) is near M6x20 100 db (1001,
    // 1002, 1003 claim 1 too); no item of the size (1200); an abbreviation
    // that scores low (1011).
    for (const char *out : {"1080>", "1081>", "1001>", "1002>", "1003>", "1200>", "1201>"})
        QVERIFY2(!band.join(QLatin1Char(' ')).contains(QLatin1String(out)), out);
    // A pair stored since: the next refresh leaves it out.
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok VALUES (10, 'x', 1010, 'y'); CALL kavro_tetel_biztos_frissit()"));
    QVERIFY(!AdminRows(kDb, QStringLiteral("SELECT kod_4 FROM kavro_tetel_biztos")).contains(QStringLiteral("1010")));
    AdminExec(kDb, QStringLiteral("TRUNCATE tetel_kodok"));
}

void TestItemRanking::crowdOfOtherSizesHidesNoItem()
{
    // 400 billing items spelt as the logistics name but of another size are
    // all nearer by keys than the item of its size, spelt otherwise: a cut of
    // the nearest few hundred keys would hold only them.
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO tetel_3 SELECT 7000 + n, 'FACSAVAR SULLY. FEJU HORG. 4X' || (40 + n) || ' 200DB'"
        "  FROM generate_series(1, 400) n;"
        "INSERT INTO tetel_3 VALUES (7000, 'Facsavar süllyesztett fejű horganyzott 4x40 mm 200 db');"
        "INSERT INTO tetel_4 VALUES (7900, 'FACSAVAR SULLY. FEJU HORG. 4X40 200DB'); ANALYZE tetel_3"));
    const QStringList list = Ranked(7900);
    QCOMPARE(list.value(0), QStringLiteral("7000:2:-"));
    QCOMPARE(list.size(), 5);
    AdminExec(kDb, QStringLiteral("DELETE FROM tetel_3 WHERE kod BETWEEN 7000 AND 7400; DELETE FROM tetel_4 WHERE kod = 7900"));
}

void TestItemRanking::noneBandTakesItemsWhoseKnownWordsNoProductOfTheSizeHolds()
{
    AdminExec(kDb, QStringLiteral(
        "INSERT INTO tetel_3 VALUES (8000, 'Mosogatószer citromos Tesa 500 ml'), (8001, 'Mosogatószer citromos Zewa 500 ml'),"
        " (8002, 'Mosogatószer almás Bosch 500 ml'), (8003, 'Mosogatószer citromos Bosch 1000 ml');"
        "INSERT INTO tetel_4 VALUES (8900, 'MOSOGATOSZER CITROMOS BOSCH 500ML'), (8901, 'MOSOGATOSZER CITROMOS TESA 0,5L'),"
        " (8902, 'Mosogatószer citromos Tsea 500 ml'), (8903, 'MOSOGATOSZER CITROMOS BOSCH'),"
        " (8904, 'MOSOGATOSZER CITROMOS DOMESTOS 500ML'), (8905, 'MOSOGATOSZER ALMAS TESA 1 L');"
        "ANALYZE tetel_3; ANALYZE tetel_4; CALL kavro_tetel_biztos_frissit()"));
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT relname FROM pg_class WHERE relname ~ '^kavro_tetel_(szo_3|ismert|jelolt|tavol)'")),
             QStringList());
    // Far: each 500 ml product of these words lacks "Bosch" or "citromos",
    // words the billing side writes, and the 1000 ml twin does not keep it
    // in (8900); each litre lacks "almás" or "Tesa" (8905). Not far: its own
    // item (8901, in another unit); a slip of a known word (8902); a twin
    // that may be it with the quantity left out (8903); a word the billing
    // side never writes (8904, perhaps a slip of the counterpart's).
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT kod_4 || ':' || nev_4 || ':' || (pont > 0) FROM kavro_tetel_biztos_nincs"
                                           " WHERE kod_4 BETWEEN 8900 AND 8999 ORDER BY kod_4")).join(QLatin1Char(' ')),
             QStringLiteral("8900:MOSOGATOSZER CITROMOS BOSCH 500ML:true 8905:MOSOGATOSZER ALMAS TESA 1 L:true"));
    // Paired meanwhile: the next refresh leaves it out.
    AdminExec(kDb, QStringLiteral("INSERT INTO tetel_kodok VALUES (8002, 'x', 8900, 'y'); CALL kavro_tetel_biztos_frissit()"));
    QVERIFY(AdminRows(kDb, QStringLiteral("SELECT kod_4 FROM kavro_tetel_biztos_nincs WHERE kod_4 = 8900")).isEmpty());
    AdminExec(kDb, QStringLiteral("TRUNCATE tetel_kodok; DELETE FROM tetel_3 WHERE kod BETWEEN 8000 AND 8099;"
                                  " DELETE FROM tetel_4 WHERE kod BETWEEN 8900 AND 8999"));
}

KAVRO_TEST_MAIN(TestItemRanking)
#include "test_item_ranking.moc"
