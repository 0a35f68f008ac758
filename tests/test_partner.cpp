// The partner page against a real server: the three lists and their templates,
// the name filters, automatic filtering, the pair view modes, the counts and the
// pairing command, driven through the real window offscreen.

#include "app/Unit1.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "support/TestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

// Each test runs against real tables in this database, which initTestCase sets up once per run.
// Before every test row, init reloads the fixture, builds a new window and runs one reload cycle
// by hand; a test then works the window with keys and mouse and reads the outcome twice, from the
// window's datasets and through the separate admin helpers. The known starting state is what lets
// the expected code lists be constants. Tests that change rows compute what they expect from a
// snapshot taken before the command.
const QString kDb = QStringLiteral("kavro_test_partner");

// Known rows. Listed on the billing side: 1-10 (10 twice, one line per half row),
// 12 (its half row; its complete pair with 109 does not count), 14-16. Not listed:
// 0 (code 0), 11 and 13 (named only by complete pairs). On the logistics side:
// 101, 102, 104 (half row 0|104; its pair with 13 does not count), 105 twice,
// 106, 108, 110-114; not 0, 103 and 109. The last four pair rows have no partner
// on either side and belong to no pair view.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
DROP TRIGGER IF EXISTS pk_fault ON partner_kodok;
TRUNCATE partner_3, partner_4, partner_kodok;
INSERT INTO partner_3 (kod, nev) VALUES
    (0, 'NINCS PARTNER'),
    (1, 'Alfa Kft'),
    (2, 'alfa bt'),
    (3, 'Árvíztűrő Zrt'),
    (4, 'Őrség Kft'),
    (5, 'O''Brien Ltd'),
    (6, '100% Bio'),
    (7, 'A_B Trade'),
    (8, 'AxB Kft'),
    (9, 'Béta  Zrt '),
    (10, 'Gamma'),
    (11, 'Delta'),
    (12, 'Epszilon'),
    (13, 'Kappa'),
    (14, 'alfa kft. szeged'),
    (15, 'Bécsi út Kft'),
    (16, 'Orosz Kft');
INSERT INTO partner_4 (kod, nev) VALUES
    (0, 'NINCS PARTNER'),
    (101, 'Alfa Kft'),
    (102, 'Béta Logisztika'),
    (103, 'Delta Log'),
    (104, 'Zéta  '),
    (105, 'Gamma Log'),
    (106, 'alfa raktár'),
    (108, 'ALFA KFT II'),
    (109, 'Éta'),
    (110, 'Bécs Raktár'),
    (111, 'őszi raktár'),
    (112, 'O''Neil Kft'),
    (113, 'A-B Szállítás'),
    (114, 'Bécsi');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (9, 'Beta Zrt (régi név)', NULL, NULL),
    (10, 'Gamma', NULL, NULL),
    (10, 'Gamma', 0, NULL),
    (11, 'Delta', 103, 'Delta Log'),
    (12, 'Epszilon', 109, 'Éta'),
    (12, 'Epszilon', 0, NULL),
    (0, NULL, 104, 'Zéta'),
    (13, 'Kappa', 104, 'Zéta'),
    (NULL, NULL, 105, 'Gamma Log'),
    (0, NULL, 105, 'Gamma Log'),
    (NULL, NULL, 0, NULL),
    (0, NULL, 0, NULL),
    (NULL, NULL, NULL, NULL),
    (0, NULL, NULL, NULL);

-- Faults for the pairing command; the tests attach them as trigger pk_fault.
CREATE OR REPLACE FUNCTION pk_reject() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'a párosítás tiltva';
END $$;
CREATE OR REPLACE FUNCTION pk_end_own_session() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_terminate_backend(pg_backend_pid());
    PERFORM pg_sleep(10);
    RETURN NEW;
END $$;
CREATE OR REPLACE FUNCTION pk_stall() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(10);
    RETURN NEW;
END $$;
)SQL";

using Kods = QList<int>;

// Kept in ascending order because it is compared with SortedCodes. 10 stands twice: the join
// yields one line for each of its two half rows, so the list holds 15 entries for 14 partners.
const Kods kAllBilling{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 14, 15, 16};
const Kods kAllLogistics{101, 102, 104, 105, 105, 106, 108, 110, 111, 112, 113, 114};

// Takes its argument by value, so the caller's list keeps its order.
Kods Sorted(Kods kods)
{
    std::sort(kods.begin(), kods.end());
    return kods;
}

// Derives the list expected after a pairing. Changed(kAllBilling, {1}, {13}) drops 1 and puts 13
// between 12 and 14, which is the order SortedCodes gives.
Kods Changed(const Kods &base, const Kods &gone, const Kods &back = {})
{
    Kods out = base;
    // removeAll takes out every copy, so {10} removes both lines of partner 10 and leaves 13 of
    // the 15 entries.
    for (int kod : gone)
        out.removeAll(kod);
    out += back;
    return Sorted(out);
}

// Turns a NULL into a visible mark, so a half row stored with NULL stays distinct from one stored
// with 0. Latin-1 is enough for the digits of the code columns read here, but it has no ő or ű, so
// names should not be read through this helper.
QString Cell(TZQuery *query, int row, const char *name)
{
    const int column = query->FieldIndex(QLatin1String(name));
    return query->CellIsNull(row, column) ? QStringLiteral("<null>")
                                          : QString::fromLatin1(query->CellBytes(row, column));
}

// The pair list's rows as "kod_3|kod_4", sorted.
QStringList PairsShown(TZQuery *query)
{
    QStringList rows;
    // A closed dataset gives the same empty result as an open one without rows. Where the
    // difference matters, the test has to check Active() itself.
    if (!query->Active())
        return rows;
    for (int row = 0; row < query->RecordCount(); ++row)
        rows << Cell(query, row, "partner_kod_3") + QLatin1Char('|') + Cell(query, row, "partner_kod_4");
    // Sorted as text, not as numbers: "10|0" comes before "9|<null>", and '<' follows the digits,
    // so "<null>|105" is last. Expected lists must be written in this order.
    rows.sort();
    return rows;
}

// partner_kodok as "kod_3|hex(nev_3)|kod_4|hex(nev_4)" with the names as UTF-8
// octets, sorted: equal snapshots mean equal tables, byte for byte.
QStringList PairTable()
{
    // Hex digits cannot contain the '|' that separates the cells, so a row can be split on it
    // again whatever the name holds. Differences in trailing blanks, accents or case show up as
    // well.
    QStringList rows = AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, encode(convert_to(nev_3, 'UTF8'), 'hex'), "
                                                     "partner_kod_4, encode(convert_to(nev_4, 'UTF8'), 'hex') "
                                                     "FROM partner_kodok"));
    rows.sort();
    return rows;
}

// Gives a name as it stands in the partner table, in the same hex form PairTable uses, so the
// result can be placed straight into an expected pair row.
QString NameOctets(const char *table, int kod)
{
    return AdminValue(kDb, QStringLiteral("SELECT encode(convert_to(nev, 'UTF8'), 'hex') FROM %1 WHERE kod = %2")
                               .arg(QLatin1String(table))
                               .arg(kod));
}

// SQL equality is not true for NULL, so half rows with a NULL in the column are not counted. A
// result of 1 after a pairing means that the old rows of that partner are gone and the new one was
// written once.
int PairRowsNaming(const char *column, int kod)
{
    return AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok WHERE %1 = %2")
                               .arg(QLatin1String(column))
                               .arg(kod))
        .toInt();
}

// Replaces the whole content and then confirms it with Return. The tests compare the lists right
// after this call, so they rely on the key handler having reopened them by the time keyClick
// returns. An empty text removes the filter.
void Enter(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// Qt Test calls the private slots in declaration order, with init before and cleanup after every
// row of a data-driven test, so no test depends on what another left in the tables or in the
// window. A slot with a _data partner runs once for each row defined there.
class TestPartner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void templatesAndFields();
    void sideListsHoldUnpairedPartners();
    void pairViewModes_data();
    void pairViewModes();
    void nameFilter_data();
    void nameFilter();
    void filterNeedsEnter();
    void gridsAreReadOnlyRowSelect();
    void doubleClickFiltersByLogisticsName();
    void doubleClickOnEmptyLogisticsList();
    void crossButtonClearsBothFilters();
    void automaticFilteringFollowsSelection();
    void automaticFilteringAtReopen();
    void pairing_data();
    void pairing();
    void pairListKeepsNewRowUntilReopened_data();
    void pairListKeepsNewRowUntilReopened();
    void pairingWithAnEmptySideChangesNothing_data();
    void pairingWithAnEmptySideChangesNothing();
    void pairingFailureLeavesPairTableUnchanged_data();
    void pairingFailureLeavesPairTableUnchanged();
    void pairingReconnectsBeforeItStarts();
    void captionsFitAndNothingOverlaps_data();
    void captionsFitAndNothingOverlaps();

private:
    // Label text against the rows each grid shows: billing, pair list, logistics.
    QStringList Counts() const
    {
        return {form->Label_t3->text(), form->Label_t3_t4->text(), form->Label_t4->text()};
    }
    QStringList RowsInGrids() const
    {
        // The grid numbers do not follow the screen order: DBGrid2 is the billing list, DBGrid1
        // the pair list and DBGrid3 the logistics list. The numbers are turned into text so that
        // the result compares directly with Counts(), which catches a label that was not refreshed
        // after a list was reopened.
        return {QString::number(form->DBGrid2->model()->rowCount()),
                QString::number(form->DBGrid1->model()->rowCount()),
                QString::number(form->DBGrid3->model()->rowCount())};
    }
    void Pair(int kod3, int kod4);

    // Declared before the form, so that it is also destroyed after it when the test object goes
    // away. cleanup keeps the same order by hand.
    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

void TestPartner::initTestCase() { FreshDatabase(kDb); }

void TestPartner::init()
{
    // The script first drops a pk_fault trigger that a failed test may have left behind, because
    // such a trigger could reject the fixture's own inserts into partner_kodok. The literal is
    // decoded as UTF-8 to keep the Hungarian names intact.
    AdminExec(kDb, QString::fromUtf8(kFixture));
    // Created before the window, so messages raised while the window is being built and loaded are
    // recorded too.
    boxes = std::make_unique<Boxes>();
    form = std::make_unique<TForm1>();
    // The reload cycle is run by hand below; the window's own timer stays off.
    form->Timer1->stop();
    // Has to come before the first reload cycle, which opens the lists through this connection.
    UseTestServer(*form->ZConnection1, kDb);
    form->RadioButton_data_local->setChecked(true);
    // Stopped once more, in case checking the radio button has started the reload timer, as a
    // click on a view mode button does. A cycle firing in the middle of a test would reopen lists
    // behind its back.
    form->Timer1->stop();
    form->show();
    // The tests send mouse events to cell positions and measure geometry, so the window has to be
    // really shown first.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Calls the timer's handler directly, so the lists are open when init returns and no test has
    // to wait for the timer.
    form->Timer1Timer();
    QCOMPARE(boxes->errors, QStringList());
    // With both boxes empty the side lists are unfiltered, which is what kAllBilling and
    // kAllLogistics presuppose.
    QCOMPARE(form->Edit_partner_3->text(), QString());
    QCOMPARE(form->Edit_partner_4->text(), QString());
}

void TestPartner::cleanup()
{
    // The window goes first, so the message recorder outlives it.
    form.reset();
    boxes.reset();
}

// Selects one partner on each side and presses the pairing button. Both must be visible under the
// current filters. It is meant for automatic filtering switched off: with it on, selecting the
// logistics row would refilter the billing list and lose the row chosen just before. A failed
// check in here returns only from this helper, so the calling test still runs on, although it is
// already marked as failed.
void TestPartner::Pair(int kod3, int kod4)
{
    const int row3 = RowOf(form->ZQuery_partner_3, kod3);
    const int row4 = RowOf(form->ZQuery_partner_4, kod4);
    QVERIFY2(row3 >= 0 && row4 >= 0, "both partners must be listed");
    SelectRow(form->DBGrid2, row3);
    SelectRow(form->DBGrid3, row4);
    // RecNo counts from 0 here, like the grid rows. Checking it before the click separates a
    // selection that never reached the dataset from a fault in the pairing itself.
    QCOMPARE(form->ZQuery_partner_3->RecNo(), row3);
    QCOMPARE(form->ZQuery_partner_4->RecNo(), row4);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
}

void TestPartner::templatesAndFields()
{
    // Compared line by line, trailing blanks included, because the filter condition is addressed
    // by its line index. The empty entries are real lines that keep the slot at index 10; adding
    // or removing a line above it would move the condition to another place in the statement.
    const QStringList billing{
        QStringLiteral("SELECT partner_3.kod, partner_3.nev"),
        QStringLiteral("   FROM partner_3"),
        QStringLiteral("   LEFT JOIN partner_kodok ON partner_3.kod = partner_kodok.partner_kod_3"),
        QStringLiteral("WHERE ((partner_kodok.partner_kod_4 is null) OR (partner_kodok.partner_kod_4 = 0))   "),
        QStringLiteral("    AND (not(partner_3.kod = 0))"),
        {}, {}, {}, {}, {}, QStringLiteral("<slot>"), {}, {},
        QStringLiteral("ORDER BY 2"),
    };
    const QStringList logistics{
        QStringLiteral("SELECT partner_4.kod, partner_4.nev"),
        QStringLiteral("   FROM partner_4"),
        QStringLiteral("   LEFT JOIN partner_kodok ON partner_4.kod = partner_kodok.partner_kod_4"),
        QStringLiteral("WHERE ((partner_kodok.partner_kod_3 is null)  OR (partner_kodok.partner_kod_3 = 0))  "),
        QStringLiteral("    AND (not(partner_4.kod = 0))"),
        {}, {}, {}, {}, {}, QStringLiteral("<slot>"), {},
        QStringLiteral("ORDER BY 2"),
        {}, {}, {}, {},
    };
    // The pair list has its slot at index 3, and that line holds the whole WHERE clause of the
    // chosen view mode.
    const QStringList pairs{
        QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 "),
        QStringLiteral("   FROM partner_kodok"),
        {}, QStringLiteral("<slot>"), {}, {}, {},
    };
    // Copies the statement with the variable line replaced by a mark, so the fixed lines can be
    // compared whatever filter is active.
    auto linesOf = [](TZQuery *query, int slot) {
        QStringList lines;
        for (int i = 0; i < query->SQL.Count(); ++i)
            lines << (i == slot ? QStringLiteral("<slot>") : query->SQL[i]);
        return lines;
    };
    // Once more after filtered opens: only the slot lines change.
    for (const QString &filter : {QString(), QStringLiteral("alfa")}) {
        // The logistics box is used because its text filters both side lists, so one entry
        // exercises both statements.
        Enter(form->Edit_partner_4, filter);
        QCOMPARE(linesOf(form->ZQuery_partner_3, 10), billing);
        QCOMPARE(linesOf(form->ZQuery_partner_4, 10), logistics);
        QCOMPARE(linesOf(form->ZQuery_partner, 3), pairs);
        // The filter text travels as the one bound value, never in the statement.
        for (TZQuery *query : {form->ZQuery_partner_3, form->ZQuery_partner_4}) {
            QCOMPARE(int(query->Params.size()), 1);
            // The value is bound as Windows-1250 bytes. An empty filter is bound as well, as an
            // empty text: the first half of the check fails if the parameter were left unset.
            QVERIFY(query->Params[0] && *query->Params[0] == ToWin1250(filter));
            // The condition line is present even for an empty filter, where it has to let every
            // name through, so the statement keeps its one parameter in both cases.
            QVERIFY(!query->SQL[10].isEmpty());
        }
    }

    // Flattens each field definition into one line, such as "ZQuery_partner_3nev nev text 120
    // required", so that a mismatch is readable in the test output. The size is 0 for integers.
    auto defsOf = [](TZQuery *query) {
        QStringList defs;
        for (const TFieldDef &def : query->Fields)
            defs << QStringLiteral("%1 %2 %3 %4 %5")
                        .arg(def.Name, def.FieldName,
                             def.DataType == TFieldType::Integer ? QStringLiteral("integer") : QStringLiteral("text"))
                        .arg(def.Size)
                        .arg(def.Required ? QStringLiteral("required") : QStringLiteral("optional"));
        return defs;
    };
    QCOMPARE(defsOf(form->ZQuery_partner_3), (QStringList{"ZQuery_partner_3kod kod integer 0 required",
                                                          "ZQuery_partner_3nev nev text 120 required"}));
    QCOMPARE(defsOf(form->ZQuery_partner_4), (QStringList{"ZQuery_partner_4kod kod integer 0 required",
                                                          "ZQuery_partner_4nev nev text 120 required"}));
    // All four fields are optional, unlike those of the side lists, because a half row holds NULL
    // for the partner it lacks.
    QCOMPARE(defsOf(form->ZQuery_partner), (QStringList{"ZQuery_partnerpartner_kod_3 partner_kod_3 integer 0 optional",
                                                        "ZQuery_partnernev_3 nev_3 text 500 optional",
                                                        "ZQuery_partnerpartner_kod_4 partner_kod_4 integer 0 optional",
                                                        "ZQuery_partnernev_4 nev_4 text 500 optional"}));
}

void TestPartner::sideListsHoldUnpairedPartners()
{
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    // Sorted by name as the server collates.
    const auto serverOrder = [](const char *table, const Kods &kods) {
        // Asks the server to sort the expected codes by name instead of assuming a collation in
        // the test. The array is joined in with its duplicates, so 10 and 105 come back twice, as
        // in the lists.
        QStringList list;
        for (int kod : kods)
            list << QString::number(kod);
        Kods order;
        for (const QString &kod :
             AdminRows(kDb, QStringLiteral("SELECT p.kod FROM %1 p JOIN unnest(ARRAY[%2]) k(kod) ON k.kod = p.kod "
                                           "ORDER BY p.nev")
                                .arg(QLatin1String(table), list.join(QLatin1Char(',')))))
            order << kod.toInt();
        return order;
    };
    QCOMPARE(Codes(form->ZQuery_partner_3), serverOrder("partner_3", kAllBilling));
    QCOMPARE(Codes(form->ZQuery_partner_4), serverOrder("partner_4", kAllLogistics));
    // Names shown as stored, trailing blanks and accents included.
    const int row9 = RowOf(form->ZQuery_partner_3, 9);
    // Partner 9 is stored with two blanks inside the name and one at the end; trimming or
    // collapsing them anywhere on the way to the grid would fail here.
    QCOMPARE(form->DBGrid2->model()->index(row9, 0).data().toString(), QStringLiteral("Béta  Zrt "));
    QCOMPARE(Counts(), RowsInGrids());
    // Fixed numbers next to the comparison with the grids, which would also hold if labels and
    // grids were wrong together. The 7 shows that the window starts in the mode that lists only
    // rows without a full pair.
    QCOMPARE(Counts(), (QStringList{"15", "7", "12"}));
}

void TestPartner::pairViewModes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QStringList>("rows");

    // SQL's three-valued logic does more here than the text suggests. For (0, NULL) the AND gives
    // NULL, NOT keeps it NULL, and the row is dropped; the same happens for (NULL, 0) and (NULL,
    // NULL). For (9, NULL) the first comparison is false, so the AND is false and the row stays.
    // That drops four of the fixture's 14 rows and leaves ten.
    const QString base = QStringLiteral("WHERE (NOT((partner_kod_3 = 0) AND (partner_kod_4 = 0)))");
    const QStringList all{"0|104", "0|105", "10|0", "10|<null>", "11|103", "12|0", "12|109", "13|104", "9|<null>",
                          "<null>|105"};
    QTest::newRow("minden tétel") << "RadioButton_mindentetel" << base << all;
    // A side counts as missing when it is NULL or 0, so both ways of storing a half row must
    // appear. Partner 12 is shown with its half row only, not with its pair 12|109.
    QTest::newRow("csak pár nélküliek")
        << "RadioButton_csak_parnelkuliek"
        << base + " AND ((partner_kod_3 is null) OR (partner_kod_4 is null) OR (partner_kod_3 = 0) OR "
                  "(partner_kod_4 = 0))"
        << QStringList{"0|104", "0|105", "10|0", "10|<null>", "12|0", "9|<null>", "<null>|105"};
    // The exact complement of the previous mode: 7 and 3 rows add up to the 10 of the full view.
    QTest::newRow("pároztatott")
        << "RadioButton_csak_paroztatott"
        << base + " AND ((not(partner_kod_3 is null)) and (not(partner_kod_4 is null)) and "
                  "(not(partner_kod_3 = 0)) and (not(partner_kod_4 = 0)))"
        << QStringList{"11|103", "12|109", "13|104"};
    // With no button checked, the view has to fall back to the base condition and show the same
    // rows as the first mode.
    QTest::newRow("none checked") << QString() << base << all;
}

void TestPartner::pairViewModes()
{
    QFETCH(QString, button);
    QFETCH(QString, condition);
    QFETCH(QStringList, rows);

    if (button.isEmpty()) {
        for (QRadioButton *radio : form->GroupBox2->findChildren<QRadioButton *>()) {
            // An auto-exclusive button that is checked cannot be unchecked from code, so
            // exclusivity is lifted first.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
        }
        // No click starts the reload cycle in this case, so the list is reopened directly.
        form->ZQuery_partner->Close();
        form->ZQuery_partner->Open();
    } else {
        // A click arms the reload cycle, which reopens the pair list in the new mode.
        QRadioButton *radio = form->GroupBox2->findChild<QRadioButton *>(button);
        QVERIFY(radio);
        // Clicking a button that is already checked would change nothing, so another mode is
        // chosen first. That may arm the timer, and it is stopped again so that the check after
        // the click proves it was the click that started it.
        if (radio->isChecked()) {
            form->RadioButton_mindentetel->setChecked(true);
            form->Timer1->stop();
        }
        // The click goes close to the left edge, on the round mark. The middle of a wide radio
        // button can lie outside the part that reacts to the mouse.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QVERIFY(radio->isChecked());
        QVERIFY(form->Timer1->isActive());
        // This test lets the real timer run. The macro keeps processing events until the cycle has
        // switched the timer off, for up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Timer1->isActive(), 15000);
    }
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(form->ZQuery_partner->SQL[3], condition);
    QCOMPARE(PairsShown(form->ZQuery_partner), rows);
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::nameFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kods>("billing");
    QTest::addColumn<Kods>("logistics");

    // The rows pin down one rule: the text is a prefix, letter case is ignored for accented
    // letters too, accents count, and % and _ keep their meaning as LIKE wildcards.
    QTest::newRow("empty box") << "" << kAllBilling << kAllLogistics;
    QTest::newRow("prefix, lower case") << "alfa" << Kods{1, 2, 14} << Kods{101, 106, 108};
    QTest::newRow("full name, upper case") << "ALFA KFT" << Kods{1, 14} << Kods{101, 108};
    QTest::newRow("mixed case") << "aLfA kFt" << Kods{1, 14} << Kods{101, 108};
    QTest::newRow("accent folds, lower") << "árv" << Kods{3} << Kods{};
    QTest::newRow("accent folds, upper") << "ÁRVÍZTŰRŐ" << Kods{3} << Kods{};
    QTest::newRow("ő matches Ő") << "ő" << Kods{4} << Kods{111};
    QTest::newRow("Ő matches ő") << "Ő" << Kods{4} << Kods{111};
    QTest::newRow("o is not ő") << "o" << Kods{5, 16} << Kods{112};
    // The pair row of partner 9 carries an old name starting with "Beta", yet nothing is found:
    // the filter looks at the name in the partner table, "Béta  Zrt ".
    QTest::newRow("é is not e") << "be" << Kods{} << Kods{};
    QTest::newRow("é") << "bé" << Kods{9, 15} << Kods{102, 110, 114};
    QTest::newRow("apostrophe") << "o'" << Kods{5} << Kods{112};
    // Only the billing side has a match; "O'Neil Kft" shares the first two characters and nothing
    // more.
    QTest::newRow("apostrophe, full") << "O'BRIEN" << Kods{5} << Kods{};
    // No name begins with an apostrophe, so an empty result is right. What matters is that the
    // lone quote causes no error.
    QTest::newRow("apostrophe alone") << "'" << Kods{} << Kods{};
    QTest::newRow("quote injection") << "x') OR true OR ('" << Kods{} << Kods{};
    QTest::newRow("statement injection") << "'; DELETE FROM partner_3; --" << Kods{} << Kods{};
    // A leading % turns the prefix search into a search anywhere in the name, so "alfa kft.
    // szeged" is found although the text does not end it.
    QTest::newRow("percent searches inside") << "%kft" << Kods{1, 4, 8, 14, 15, 16} << Kods{101, 108, 112};
    // The typed % acts as a wildcard here as well, and "100% Bio" matches because the rest of the
    // name, from its own percent sign on, may be anything.
    QTest::newRow("percent inside a name") << "100%" << Kods{6} << Kods{};
    QTest::newRow("percent alone") << "%" << kAllBilling << kAllLogistics;
    // Finds "A_B Trade", "AxB Kft" and "A-B Szállítás", because the underscore stands for exactly
    // one character of any kind.
    QTest::newRow("underscore is one character") << "a_b" << Kods{7, 8} << Kods{113};
    // Matches every name that has at least one character, which here means all of them.
    QTest::newRow("underscore alone") << "_" << kAllBilling << kAllLogistics;
    QTest::newRow("one line per half row") << "gamma" << Kods{10, 10} << Kods{105, 105};
    QTest::newRow("no match") << "zzz" << Kods{} << Kods{};
}

void TestPartner::nameFilter()
{
    QFETCH(QString, text);
    QFETCH(Kods, billing);
    QFETCH(Kods, logistics);

    // The billing box narrows the billing list only.
    Enter(form->Edit_partner_3, text);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), billing);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QCOMPARE(Counts(), RowsInGrids());
    QCOMPARE(form->Label_t3->text(), QString::number(billing.size()));

    // The logistics box narrows both lists with the same text.
    Enter(form->Edit_partner_3, QString());
    // The billing filter is cleared first, so a narrowed billing list in the next step can only
    // come from the logistics box.
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    Enter(form->Edit_partner_4, text);
    // The logistics text is copied into the billing box, so the box always shows the filter its
    // list was opened with.
    QCOMPARE(form->Edit_partner_3->text(), text);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), billing);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), logistics);
    QCOMPARE(Counts(), RowsInGrids());
    QCOMPARE(form->Label_t4->text(), QString::number(logistics.size()));

    QCOMPARE(boxes->errors, QStringList());
    // All 17 rows, code 0 included, are still there, so the text with a DELETE in it was treated
    // as data.
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_3")), QStringLiteral("17"));
    // Short texts such as "o" or "%" could occur in the statement by themselves, so only texts
    // longer than three characters are looked for.
    if (text.size() > 3) {
        QVERIFY(!form->ZQuery_partner_3->SQL.Text().contains(text));
        QVERIFY(!form->ZQuery_partner_4->SQL.Text().contains(text));
    }
}

void TestPartner::filterNeedsEnter()
{
    const QStringList countsBefore = Counts();

    // Typed key by key, unlike in Enter, to show that changing the text does not filter on its
    // own.
    QTest::keyClicks(form->Edit_partner_3, QStringLiteral("alfa"));
    QTest::keyClicks(form->Edit_partner_4, QStringLiteral("gamma"));
    QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("alfa"));
    QCOMPARE(form->Edit_partner_4->text(), QStringLiteral("gamma"));
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QCOMPARE(Counts(), countsBefore);

    // Any key but Enter is left to the box.
    QChar key(QLatin1Char('x'));
    // Calls the handlers directly with an ordinary character, which checks their own test for
    // Enter apart from the way the key events reach them.
    form->Edit_partner_3KeyPress(form->Edit_partner_3, key);
    form->Edit_partner_4KeyPress(form->Edit_partner_4, key);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);

    QTest::keyClick(form->Edit_partner_3, Qt::Key_Return);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (Kods{1, 2, 14}));
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QTest::keyClick(form->Edit_partner_4, Qt::Key_Return);
    // The logistics text overwrites the "alfa" that was active in the billing box, and both lists
    // now follow "gamma".
    QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("gamma"));
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (Kods{10, 10}));
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), (Kods{105, 105}));
    QCOMPARE(Counts(), RowsInGrids());
    QCOMPARE(boxes->errors, QStringList());
}

void TestPartner::gridsAreReadOnlyRowSelect()
{
    // The rows are read through the admin connection before and after, so an edit that reached the
    // server would be noticed even if the grid did not show it.
    const QStringList table3 = AdminRows(kDb, QStringLiteral("SELECT * FROM partner_3 ORDER BY kod"));
    const QStringList table4 = AdminRows(kDb, QStringLiteral("SELECT * FROM partner_4 ORDER BY kod"));
    for (TDBGrid *grid : {form->DBGrid2, form->DBGrid3}) {
        TZQuery *query = grid->DataSource()->DataSet();
        int scrolls = 0;
        auto afterScroll = query->AfterScroll;
        query->AfterScroll = [&scrolls, afterScroll](TZQuery &q) {
            ++scrolls;
            if (afterScroll)
                afterScroll(q);
        };
        QVERIFY(grid->ReadOnlyRowSelect());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            QVERIFY(!(grid->model()->flags(grid->model()->index(2, column)) & Qt::ItemIsEditable));

        // Selecting a row moves the current row and raises after-scroll.
        SelectRow(grid, 3);
        // One move must raise after-scroll exactly once: automatic filtering hangs on this event,
        // and a second one would reopen the billing list needlessly.
        QCOMPARE(query->RecNo(), 3);
        QCOMPARE(scrolls, 1);
        QVERIFY(grid->selectionModel()->isRowSelected(3, {}));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(query->RecNo(), 4);
        QCOMPARE(scrolls, 2);
        QVERIFY(grid->selectionModel()->isRowSelected(4, {}));

        // Nothing edits or inserts.
        const Kods before = Codes(query);
        // F2, typing and Return are the usual ways to open a cell editor; Insert, and Down on the
        // last row further on, are the usual ways to append a record. None of them may take the
        // dataset out of Browse.
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("xyz"));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->findChildren<QLineEdit *>().size(), 0); // no cell editor opened
        QTest::keyClick(grid, Qt::Key_Insert);
        SelectRow(grid, query->RecordCount() - 1);
        QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY(query->State() == TDataSetState::Browse);
        // Compared before the double click that follows, because on the logistics grid that double
        // click refilters the list and changes its codes.
        QCOMPARE(Codes(query), before);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
        QCOMPARE(grid->findChildren<QLineEdit *>().size(), 0); // no cell editor opened
        QVERIFY(query->State() == TDataSetState::Browse);
    }
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT * FROM partner_3 ORDER BY kod")), table3);
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT * FROM partner_4 ORDER BY kod")), table4);
    QCOMPARE(boxes->errors, QStringList());
}

void TestPartner::doubleClickFiltersByLogisticsName()
{
    const int row = RowOf(form->ZQuery_partner_4, 101);
    SelectRow(form->DBGrid3, row);
    // The event goes to the viewport, the child widget that receives a grid's mouse input, at the
    // middle of the cell in the first column.
    QTest::mouseDClick(form->DBGrid3->viewport(), Qt::LeftButton, {},
                       form->DBGrid3->visualRect(form->DBGrid3->model()->index(row, 0)).center());
    QCOMPARE(boxes->errors, QStringList());
    // The selected partner's full name becomes the filter in both boxes. "alfa raktár" (106) drops
    // out, since it matches only the first word.
    QCOMPARE(form->Edit_partner_4->text(), QStringLiteral("Alfa Kft"));
    QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("Alfa Kft"));
    // The full name as a case-insensitive prefix: longer names stay.
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), (Kods{101, 108}));
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (Kods{1, 14}));
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::doubleClickOnEmptyLogisticsList()
{
    Enter(form->Edit_partner_4, QStringLiteral("zzz"));
    QCOMPARE(Codes(form->ZQuery_partner_4), Kods{});
    QCOMPARE(Codes(form->ZQuery_partner_3), Kods{});
    QCOMPARE(Counts(), RowsInGrids());

    // There is no cell to aim at, so a fixed point in the empty area is used. Without a current
    // record the name taken over is empty, which clears both boxes and brings back the full lists.
    QTest::mouseDClick(form->DBGrid3->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(form->Edit_partner_4->text(), QString());
    QCOMPARE(form->Edit_partner_3->text(), QString());
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::crossButtonClearsBothFilters()
{
    // The logistics box has to be filled first, because its handler overwrites the billing box.
    // The two filters then differ: "ő" leaves partner 4 alone, and "alfa" leaves 101, 106 and 108.
    Enter(form->Edit_partner_4, QStringLiteral("alfa"));
    Enter(form->Edit_partner_3, QStringLiteral("ő"));
    QCOMPARE(Counts(), (QStringList{"1", "7", "3"}));

    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(form->Edit_partner_4->text(), QString());
    QCOMPARE(form->Edit_partner_3->text(), QString());
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QCOMPARE(Counts(), RowsInGrids());
    // The pair list counts 7 before and after: the name filters do not touch it.
    QCOMPARE(Counts(), (QStringList{"15", "7", "12"}));
}

void TestPartner::automaticFilteringFollowsSelection()
{
    // Off: moving through the logistics list leaves the billing list alone.
    SelectRow(form->DBGrid3, RowOf(form->ZQuery_partner_4, 101));
    QCOMPARE(form->Edit_partner_3->text(), QString());
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAllBilling);

    QTest::mouseClick(form->CheckBox_aut, Qt::LeftButton);
    QVERIFY(form->CheckBox_aut->isChecked());
    // On: every move refilters the billing list by the logistics name.
    const QList<std::pair<int, Kods>> moves{{114, {15}}, {101, {1, 14}}, {105, {}}, {111, {}}};
    for (const auto &[kod, billing] : moves) {
        const int row = RowOf(form->ZQuery_partner_4, kod);
        SelectRow(form->DBGrid3, row);
        QCOMPARE(form->ZQuery_partner_4->RecNo(), row);
        QCOMPARE(form->Edit_partner_3->text(),
                 form->DBGrid3->model()->index(row, 0).data().toString());
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), billing);
        QCOMPARE(Counts(), RowsInGrids());
    }
    // The keyboard moves the same way.
    const int row = form->ZQuery_partner_4->RecNo();
    // The loop ended on 111, which is not the first line, so there is a row above it to move to.
    QTest::keyClick(form->DBGrid3, Qt::Key_Up);
    QCOMPARE(form->ZQuery_partner_4->RecNo(), row - 1);
    QCOMPARE(form->Edit_partner_3->text(), form->DBGrid3->model()->index(row - 1, 0).data().toString());
    QCOMPARE(Counts(), RowsInGrids());
    QCOMPARE(boxes->errors, QStringList());
}

void TestPartner::automaticFilteringAtReopen()
{
    // Each opening of the billing list, with the filter it used.
    QStringList billingOpens;
    int logisticsScrolls = 0;
    auto afterOpen3 = form->ZQuery_partner_3->AfterOpen;
    // The existing handler is still called first, so the window behaves as usual. The text in the
    // box at that moment tells which filter the opening used, and the number of entries tells how
    // often the list was opened.
    form->ZQuery_partner_3->AfterOpen = [&, afterOpen3](TZQuery &q) {
        afterOpen3(q);
        billingOpens << form->Edit_partner_3->text();
    };
    auto afterScroll4 = form->ZQuery_partner_4->AfterScroll;
    form->ZQuery_partner_4->AfterScroll = [&, afterScroll4](TZQuery &q) {
        ++logisticsScrolls;
        afterScroll4(q);
    };
    form->CheckBox_aut->setChecked(true);

    // Enter in the logistics box: its reopening first filters by the first
    // logistics name, then the handler goes on with the box's text.
    Enter(form->Edit_partner_4, QStringLiteral("alfa"));
    // Two openings from one key press, in this order. The first entry relies on the server sorting
    // "Alfa Kft" ahead of "ALFA KFT II" and "alfa raktár".
    QCOMPARE(billingOpens, (QStringList{"Alfa Kft", "alfa"}));
    QCOMPARE(logisticsScrolls, 1);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (Kods{1, 2, 14}));
    QCOMPARE(Counts(), RowsInGrids());

    // The cross button reopens the logistics list last: the billing list ends up
    // filtered by the first logistics name.
    billingOpens.clear();
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    const QString first = form->DBGrid3->model()->index(0, 0).data().toString();
    QCOMPARE(form->ZQuery_partner_4->RecNo(), 0);
    // The billing list is first opened with the cleared filter and then again when the reopened
    // logistics list lands on its first row.
    QCOMPARE(billingOpens, (QStringList{QString(), first}));
    QCOMPARE(form->Edit_partner_3->text(), first);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAllLogistics);
    QCOMPARE(Counts(), RowsInGrids());

    // An empty logistics list raises no after-scroll.
    billingOpens.clear();
    logisticsScrolls = 0;
    Enter(form->Edit_partner_4, QStringLiteral("zzz"));
    QCOMPARE(logisticsScrolls, 0);
    // Only the handler's own opening is left, since an empty logistics list has no first name to
    // filter by.
    QCOMPARE(billingOpens, QStringList{"zzz"});

    Enter(form->Edit_partner_3, QStringLiteral("alfa"));
    billingOpens.clear();
    // The logistics box still holds "zzz", so the list is empty again after reopening, and the
    // filter typed into the billing box stays as it was.
    form->ZQuery_partner_4->Close();
    form->ZQuery_partner_4->Open();
    QCOMPARE(logisticsScrolls, 0);
    QCOMPARE(billingOpens, QStringList());
    QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("alfa"));
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (Kods{1, 2, 14}));
    QCOMPARE(Counts(), RowsInGrids());
    QCOMPARE(boxes->errors, QStringList());
}

void TestPartner::pairing_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("kod3");
    QTest::addColumn<int>("kod4");
    QTest::addColumn<Kods>("billingAfter");
    QTest::addColumn<Kods>("logisticsAfter");

    // The last two columns give the side lists after the pairing. 9 has a single half row with
    // NULL, and 102 appears in no pair row at all.
    QTest::newRow("half row replaced") << "" << 9 << 102 << Changed(kAllBilling, {9})
                                       << Changed(kAllLogistics, {102});
    // Four rows go and one comes: both half rows of 10 and both of 105. Each side list therefore
    // loses two lines.
    QTest::newRow("two half rows on each side") << "" << 10 << 105 << Changed(kAllBilling, {10})
                                                << Changed(kAllLogistics, {105});
    // 104 is still paired with 13. The new pair removes that row, so 13 has no partner any more
    // and returns to the billing list.
    QTest::newRow("pair of another billing partner superseded")
        << "" << 1 << 104 << Changed(kAllBilling, {1}, {13}) << Changed(kAllLogistics, {104});
    // The same from the other side: 12 gives up its pair with 109, which returns to the logistics
    // list, and its half row goes as well.
    QTest::newRow("pair of another logistics partner superseded")
        << "" << 12 << 101 << Changed(kAllBilling, {12}) << Changed(kAllLogistics, {101}, {109});
    QTest::newRow("apostrophe and accents") << "" << 5 << 111 << Changed(kAllBilling, {5})
                                            << Changed(kAllLogistics, {111});
    // "bé" lists 9 and 15 on one side and 102, 110 and 114 on the other. After the pairing the
    // rest must still be narrowed by the same text, not shown in full.
    QTest::newRow("filters still apply") << "bé" << 9 << 102 << Kods{15} << Kods{110, 114};
}

void TestPartner::pairing()
{
    QFETCH(QString, filter);
    QFETCH(int, kod3);
    QFETCH(int, kod4);
    QFETCH(Kods, billingAfter);
    QFETCH(Kods, logisticsAfter);

    // One entry sets the same filter in both boxes.
    Enter(form->Edit_partner_4, filter);
    QCOMPARE(form->Edit_partner_3->text(), filter);

    // What the table must hold afterwards: every row naming either partner gone,
    // one new row with the names as the partner tables hold them now.
    QStringList expected;
    for (const QString &row : PairTable()) {
        const QStringList cells = row.split(QLatin1Char('|'));
        // Cells 0 and 2 are the two codes. A row is dropped if either matches: for 12 and 101 that
        // removes 12|109 and 12|0, while 13|104 stays.
        if (cells[0] != QString::number(kod3) && cells[2] != QString::number(kod4))
            expected << row;
    }
    // The names are read afresh from the partner tables. For partner 9 the new row must therefore
    // carry "Béta  Zrt " with its blanks, not the old name from the row it replaces.
    expected << QStringLiteral("%1|%2|%3|%4").arg(kod3).arg(NameOctets("partner_3", kod3)).arg(kod4).arg(
        NameOctets("partner_4", kod4));
    expected.sort();

    Pair(kod3, kod4);
    QCOMPARE(boxes->errors, QStringList());
    // Replacing an existing pair does not ask for confirmation.
    QCOMPARE(boxes->questions, QStringList());
    QCOMPARE(PairTable(), expected);
    QCOMPARE(PairRowsNaming("partner_kod_3", kod3), 1);
    QCOMPARE(PairRowsNaming("partner_kod_4", kod4), 1);

    // Both side lists reopened with their filters; the pair list shows the new row.
    QCOMPARE(form->Edit_partner_3->text(), filter);
    QCOMPARE(form->Edit_partner_4->text(), filter);
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), billingAfter);
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), logisticsAfter);
    QVERIFY(PairsShown(form->ZQuery_partner).contains(QStringLiteral("%1|%2").arg(kod3).arg(kod4)));
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::pairListKeepsNewRowUntilReopened_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("listedAfterReopen");

    QTest::newRow("minden tétel") << "RadioButton_mindentetel" << true;
    // The new row is a full pair, so this mode no longer selects it once the list is read again.
    QTest::newRow("csak pár nélküliek") << "RadioButton_csak_parnelkuliek" << false;
    QTest::newRow("pároztatott") << "RadioButton_csak_paroztatott" << true;
}

void TestPartner::pairListKeepsNewRowUntilReopened()
{
    QFETCH(QString, button);
    QFETCH(bool, listedAfterReopen);

    form->GroupBox2->findChild<QRadioButton *>(button)->setChecked(true);
    // Runs the reload cycle by hand, so the pair list is in the chosen mode before the snapshot is
    // taken.
    form->Timer1Timer();
    const QStringList before = PairsShown(form->ZQuery_partner);

    Pair(9, 102);
    QCOMPARE(boxes->errors, QStringList());
    // Until reopened: the rows read after the deletes, plus the new one.
    QStringList shown = before;
    // In the mode that shows only full pairs the half row was not listed, and the removal does
    // nothing. The same steps thus give the right expectation for all three modes.
    shown.removeAll(QStringLiteral("9|<null>"));
    shown << QStringLiteral("9|102");
    shown.sort();
    QCOMPARE(PairsShown(form->ZQuery_partner), shown);
    QCOMPARE(Counts(), RowsInGrids());

    form->ZQuery_partner->Close();
    form->ZQuery_partner->Open();
    QCOMPARE(PairsShown(form->ZQuery_partner).contains(QStringLiteral("9|102")), listedAfterReopen);
    QVERIFY(!PairsShown(form->ZQuery_partner).contains(QStringLiteral("9|<null>")));
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::pairingWithAnEmptySideChangesNothing_data()
{
    QTest::addColumn<QString>("billingFilter");
    QTest::addColumn<QString>("logisticsFilter");

    QTest::newRow("billing list empty") << "zzz" << "";
    QTest::newRow("logistics list empty") << "" << "zzz";
    QTest::newRow("both lists empty") << "zzz" << "zzz";
}

void TestPartner::pairingWithAnEmptySideChangesNothing()
{
    QFETCH(QString, billingFilter);
    QFETCH(QString, logisticsFilter);

    // The logistics filter goes in first, because entering it overwrites the billing box. In the
    // second row the empty billing filter entered afterwards brings the billing list back to its
    // full length.
    Enter(form->Edit_partner_4, logisticsFilter);
    Enter(form->Edit_partner_3, billingFilter);
    const QStringList table = PairTable();
    const QStringList pairs = PairsShown(form->ZQuery_partner);
    const Kods billing = Codes(form->ZQuery_partner_3);
    const Kods logistics = Codes(form->ZQuery_partner_4);
    const QStringList counts = Counts();

    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const QString error = boxes->TakeError();
    // The message must both ask for a selection and say that nothing was changed.
    QVERIFY2(error.contains(QStringLiteral("jelöljön ki")) && error.contains(QStringLiteral("Semmi sem változott")),
             qPrintable(error));
    QCOMPARE(PairTable(), table);
    // Checked separately because PairsShown returns an empty list for a closed dataset too.
    QVERIFY(form->ZQuery_partner->Active());
    QCOMPARE(PairsShown(form->ZQuery_partner), pairs);
    QCOMPARE(Codes(form->ZQuery_partner_3), billing);
    QCOMPARE(Codes(form->ZQuery_partner_4), logistics);
    QCOMPARE(Counts(), counts);
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::pairingFailureLeavesPairTableUnchanged_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("killFromOutside");

    // Fails at the last statement, when the deletes have already been carried out, so only a
    // rollback brings the old rows back.
    QTest::newRow("insert rejected") << "CREATE TRIGGER pk_fault BEFORE INSERT ON partner_kodok "
                                        "FOR EACH ROW EXECUTE FUNCTION pk_reject()"
                                     << false;
    // The condition lets the rows 12|109 and 12|0 be deleted and rejects those naming 104, so the
    // failure comes between the two deletes.
    QTest::newRow("second delete rejected") << "CREATE TRIGGER pk_fault BEFORE DELETE ON partner_kodok "
                                               "FOR EACH ROW WHEN (OLD.partner_kod_4 = 104) "
                                               "EXECUTE FUNCTION pk_reject()"
                                            << false;
    // A deferred constraint trigger does not run until COMMIT. Every statement succeeds and the
    // commit itself reports the error.
    QTest::newRow("commit rejected") << "CREATE CONSTRAINT TRIGGER pk_fault AFTER INSERT ON partner_kodok "
                                        "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION pk_reject()"
                                     << false;
    // The trigger ends the very session it runs in; the sleep after it gives the termination time
    // to take effect before the insert could finish.
    QTest::newRow("session ends during the insert") << "CREATE TRIGGER pk_fault BEFORE INSERT ON partner_kodok "
                                                       "FOR EACH ROW EXECUTE FUNCTION pk_end_own_session()"
                                                    << false;
    QTest::newRow("session killed during the insert") << "CREATE TRIGGER pk_fault BEFORE INSERT ON partner_kodok "
                                                         "FOR EACH ROW EXECUTE FUNCTION pk_stall()"
                                                      << true;
}

void TestPartner::pairingFailureLeavesPairTableUnchanged()
{
    QFETCH(QString, fault);
    QFETCH(bool, killFromOutside);

    // 12 and 104 each have rows that the deletes remove before the insert.
    const QStringList table = PairTable();
    const QStringList pairs = PairsShown(form->ZQuery_partner);
    const Kods billing = Codes(form->ZQuery_partner_3);
    const Kods logistics = Codes(form->ZQuery_partner_4);
    // Attached after the snapshots, through the admin connection, so the window has no knowledge
    // of it.
    AdminExec(kDb, fault);

    // A second thread is needed because Pair blocks inside the button click until the server
    // answers or the connection breaks.
    std::thread killer;
    if (killFromOutside)
        killer = std::thread([] {
            // Once the insert sits in the trigger's sleep, end the session from outside.
            try {
                // Polls every 100 ms, up to 150 times, so about 15 seconds at most. Ending the
                // session before the insert is under way would test a different case, since a
                // connection lost earlier is renewed.
                for (int i = 0; i < 150; ++i) {
                    if (AdminValue(kDb, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' "
                                                       "AND wait_event = 'PgSleep'")
                                            .arg(kDb)) == QLatin1String("1"))
                        break;
                    QThread::msleep(100);
                }
                TerminateSessions(kDb);
            } catch (...) {
                // The test then fails on its own.
            }
        });
    Pair(12, 104);
    // Joined before any check of this function, because a failing QVERIFY returns at once, and
    // destroying a thread that is still joinable ends the whole program.
    if (killer.joinable())
        killer.join();

    QVERIFY(!boxes->TakeError().isEmpty());
    QCOMPARE(PairTable(), table);
    // After a failure no transaction may stay open, or the next command would run inside the
    // failed one.
    QVERIFY(!form->ZConnection1->InTransaction());
    QCOMPARE(Codes(form->ZQuery_partner_3), billing);
    QCOMPARE(Codes(form->ZQuery_partner_4), logistics);
    QCOMPARE(PairsShown(form->ZQuery_partner), pairs);
    QCOMPARE(Counts(), RowsInGrids());

    // Without the fault the same command goes through on the same window.
    AdminExec(kDb, QStringLiteral("DROP TRIGGER pk_fault ON partner_kodok"));
    // Taking the error above also emptied the recorder, so the empty list checked next covers this
    // second attempt alone. In the cases where the session was ended, it shows too that the window
    // has connected again.
    Pair(12, 104);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(PairRowsNaming("partner_kod_3", 12), 1);
    QCOMPARE(PairRowsNaming("partner_kod_4", 104), 1);
    // 13 lost its partner when 104 was paired with 12, so it is listed again. In the failed
    // attempt it had to stay out.
    QVERIFY(Codes(form->ZQuery_partner_3).contains(13));
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::pairingReconnectsBeforeItStarts()
{
    const int row3 = RowOf(form->ZQuery_partner_3, 9);
    const int row4 = RowOf(form->ZQuery_partner_4, 102);
    SelectRow(form->DBGrid2, row3);
    SelectRow(form->DBGrid3, row4);
    // A session lost while the operator chose: the server check renews it
    // before the transaction begins.
    TerminateSessions(kDb);
    // The selection was made before the session ended and has to survive the reconnection, or the
    // wrong partners would be paired.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(PairRowsNaming("partner_kod_3", 9), 1);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT partner_kod_4 FROM partner_kodok WHERE partner_kod_3 = 9")),
             QStringLiteral("102"));
    QCOMPARE(Counts(), RowsInGrids());
}

void TestPartner::captionsFitAndNothingOverlaps_data()
{
    QTest::addColumn<QSize>("grow"); // added to the window's design size
    QTest::newRow("design size") << QSize();
    QTest::newRow("enlarged") << QSize(500, 400);
    QTest::newRow("wider only") << QSize(300, 0);
}

// With the platform's font (not the face the design values were made for) every
// caption fits its control, and no control covers another, also once the
// window has grown. A caption's room is measured as the style draws it.
void TestPartner::captionsFitAndNothingOverlaps()
{
    QFETCH(QSize, grow);
    form->resize(form->size() + grow);
    // Lets pending resize and layout events run, so the geometry read below belongs to the new
    // size.
    QCoreApplication::processEvents();
    QStringList faults;
    // Looks at the direct children of one container only. Their geometries share the parent's
    // coordinates, so they can be compared with each other and with the parent's rectangle.
    const std::function<void(QWidget *)> check = [&](QWidget *parent) {
        QList<QWidget *> shown;
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisibleTo(parent))
                shown << w;
        for (QWidget *w : shown) {
            // A push button's size hint has a style minimum beyond its caption's needs.
            int needs = 0;
            // Other buttons, such as radio buttons and check boxes, and labels are measured by
            // their size hint, and everything else keeps a need of 0, so it is never reported as
            // clipped.
            if (auto *push = qobject_cast<QPushButton *>(w))
                needs = push->fontMetrics().horizontalAdvance(push->text()) +
                        push->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                        2 * push->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            else if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty())
                needs = w->sizeHint().width();
            else if (qobject_cast<QLabel *>(w))
                needs = w->sizeHint().width();
            if (needs > w->width())
                faults << QStringLiteral("%1 clipped: needs %2, has %3").arg(w->objectName()).arg(needs).arg(w->width());
            if (!parent->rect().contains(w->geometry()))
                faults << QStringLiteral("%1 outside %2").arg(w->objectName(), parent->objectName());
        }
        // j starts after i, so each pair is examined once and an overlap is reported a single
        // time.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown[i]->geometry().intersects(shown[j]->geometry()))
                    faults << QStringLiteral("%1 overlaps %2").arg(shown[i]->objectName(), shown[j]->objectName());
    };
    // Every container is named here because the check does not descend by itself; a new panel or
    // group box has to be added to the list to be covered.
    for (QWidget *parent : {static_cast<QWidget *>(form->TabSheet2), static_cast<QWidget *>(form->GroupBox2),
                            static_cast<QWidget *>(form->Panel2), static_cast<QWidget *>(form->GroupBox1)})
        check(parent);
    // The pair list's titles, default-width columns included.
    for (TDBGrid *grid : {form->DBGrid1, form->DBGrid2, form->DBGrid3}) {
        QHeaderView *header = grid->horizontalHeader();
        for (int i = 0; i < header->count(); ++i)
            if (header->sectionSize(i) < header->sectionSizeHint(i))
                faults << QStringLiteral("%1 title %2 clipped").arg(grid->objectName()).arg(i);
    }
    // All faults are collected first and reported in one message, so a single run shows every
    // control that needs attention.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

KAVRO_TEST_MAIN(TestPartner)
#include "test_partner.moc"
