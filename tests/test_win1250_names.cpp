// Names the WIN1250 session cannot carry ("õ"/"û" of a Latin-1 system, "ñ", CJK)
// on every page, in the real window offscreen: every list shows every row, the
// name rewritten and its row marked; a double click finds the name; pairing,
// undo, the suggestions page (queue, candidates, Ctrl+F), the review page and
// the export write the exact name; the reload cycle and a reconnect keep it so.

#include "app/Unit1.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pages/partner/PartnerUndo.h"
#include "pages/review/ReviewModel.h"
#include "pages/review/ReviewPage.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Band.h"
#include "pairing/Export.h"
#include "support/ReviewRows.h"
#include "support/TestSupport.h"
#include "widgets/DBGrid.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

// Passed to the set-up, the window's connection and the direct checks alike, so all of them work
// on the same tables.
const QString kDb = QStringLiteral("kavro_test_win1250_names");

// Billing codes 110 to 114 and logistics codes 210 to 214 are namesakes exactly 100 apart, which
// reviewPageClaimsAndStores relies on for its join. The logistics names lack the final dot, so a
// check can tell which side a name came from. The kod 0 rows are placeholders that the lists leave
// out: six rows in each partner table, five shown.
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
TRUNCATE partner_kodok, partner_3, partner_4, partner_kodok_naplo, partner_foglalas, kavro_biztos,
         tetel_3, tetel_4, tetel_kodok;
INSERT INTO partner_3 VALUES (0, '- nincs partner -'), (110, 'Szõlõ és Bor Kft.'), (111, 'Mañana Kft.'),
    (112, '東京 Kft.'), (113, 'Bûvös Kocka Bt.'), (114, 'Alma Kft.');
INSERT INTO partner_4 VALUES (0, '- nincs partner -'), (210, 'Szõlõ és Bor Kft'), (211, 'Mañana Kft'),
    (212, '東京 Kft'), (213, 'BÛVÖS KOCKA BT'), (214, 'Alma Kft');
INSERT INTO tetel_3 VALUES (1, 'Bûvös kocka'), (2, 'Mañana tea'), (3, 'Alma');
INSERT INTO tetel_4 VALUES (1, 'Bûvös kocka 3x3'), (2, '東京 tea'), (3, 'Alma');
)SQL";

// Reads the tables by database name and not through the form's connection, so a stored name is
// compared as it is and not as the window shows it.
QStringList Rows(const QString &sql) { return AdminRows(kDb, sql); }

QString Shown(TDBGrid *grid, int row, int column = 0) { return grid->model()->index(row, column).data().toString(); }
// Tests only that a background is set, not which colour. It asks column 0 even where the name is
// in another column, so the mark has to reach the first cell of the row.
bool Marked(TDBGrid *grid, int row) { return grid->model()->index(row, 0).data(Qt::BackgroundRole).isValid(); }

} // namespace

class TestWin1250Names : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyListShowsEveryRow_data();
    void everyListShowsEveryRow();
    void doubleClickFindsTheName_data();
    void doubleClickFindsTheName();
    void pairingAndUndoWriteTheExactName();
    void reconnectKeepsTheLists();
    void suggestionsQueueCandidatesAndSearch();
    void reviewPageClaimsAndStores();
    void exportHoldsTheExactName();
    void rankingAndBandReadTheNameItStandsFor();

private:
    void OpenWindow();
    // OpenWindow stops the timer, so the lists reload only when a test calls this. Call it after
    // changing tables behind the window's back.
    void Reload() { Dispatch([this] { form->Timer1Timer(); }); }
    QString Errors() const { return boxes->errors.join(QStringLiteral(" / ")); }

    // Declared before form: members are destroyed in reverse order, so the window goes first and
    // its error boxes still have a collector, as in cleanup().
    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

// Runs once, before the first init(). TRUNCATE fails on a missing table, so everything kFixture
// names must exist by the end of this.
void TestWin1250Names::initTestCase()
{
    FreshDatabase(kDb);
    for (const char *script : {"suggest.sql", "journal.sql", "decision.sql", "queue.sql", "band.sql"})
        LoadSetupScript(kDb, QLatin1String(script));
}

// The rows go in before the window opens, so its first load already sees them. A failed check
// inside OpenWindow leaves only that function, but QtTest then skips the test function for this
// row.
void TestWin1250Names::init()
{
    AdminExec(kDb, QString::fromUtf8(kFixture));
    boxes = std::make_unique<Boxes>();
    OpenWindow();
}

void TestWin1250Names::cleanup()
{
    form.reset();
    boxes.reset();
}

void TestWin1250Names::OpenWindow()
{
    // On a second call the new window would be built before the assignment destroys the old one; a
    // test that reopens therefore empties form first.
    form = std::make_unique<TForm1>();
    form->Timer1->stop();
    UseTestServer(*form->ZConnection1, kDb);
    form->RadioButton_data_local->setChecked(true);
    // Stopped again after the server and the radio button are set: whatever those steps do to the
    // timer, no tick may reload the lists in the middle of a test.
    form->Timer1->stop();
    // Text left in these boxes could narrow the item lists, and everyListShowsEveryRow counts on
    // all three rows of each.
    form->Edit_tetel_3->clear();
    form->Edit_tetel_4->clear();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    Reload();
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
}

// Each list of the partner and items pages, after the reload cycle: the row is
// there, shown in the one display form and marked; a plain row is not marked.
void TestWin1250Names::everyListShowsEveryRow_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("kod");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("marked");
    QTest::newRow("billing, õ") << "DBGrid2" << 110 << "Szőlő és Bor Kft." << true;
    QTest::newRow("billing, ñ") << "DBGrid2" << 111 << "Ma?ana Kft." << true;
    QTest::newRow("billing, CJK") << "DBGrid2" << 112 << "?? Kft." << true;
    // The plain rows are the control: a grid that marked every row would pass all the others.
    QTest::newRow("billing, plain") << "DBGrid2" << 114 << "Alma Kft." << false;
    QTest::newRow("logistics, õ") << "DBGrid3" << 210 << "Szőlő és Bor Kft" << true;
    QTest::newRow("logistics, Û") << "DBGrid3" << 213 << "BŰVÖS KOCKA BT" << true;
    QTest::newRow("logistics, CJK") << "DBGrid3" << 212 << "?? Kft" << true;
    QTest::newRow("item 3, û") << "DBGrid_tetel_3" << 1 << "Bűvös kocka" << true;
    QTest::newRow("item 3, ñ") << "DBGrid_tetel_3" << 2 << "Ma?ana tea" << true;
    QTest::newRow("item 4, CJK") << "DBGrid_tetel_4" << 2 << "?? tea" << true;
    QTest::newRow("item 4, plain") << "DBGrid_tetel_4" << 3 << "Alma" << false;
}
void TestWin1250Names::everyListShowsEveryRow()
{
    QFETCH(QString, grid);
    QFETCH(int, kod);
    QFETCH(QString, shown);
    QFETCH(bool, marked);
    TDBGrid *view = form->findChild<TDBGrid *>(grid);
    QVERIFY(view);
    TZQuery *query = view->DataSource()->DataSet();
    QVERIFY(query->Active());
    // Counting the rows catches a list that was cut short at a name it could not read, even if the
    // row looked for came before it.
    QCOMPARE(query->RecordCount(), grid.startsWith(QLatin1String("DBGrid_tetel")) ? 3 : 5);
    const int row = RowOf(query, kod);
    QVERIFY(row >= 0);
    // Grid columns and dataset fields are numbered separately, and FieldOf maps the first to the
    // second. If the grid starts with the code, the name is in column 1, otherwise in column 0.
    const int nameColumn = view->DataSource()->FieldOf(0) == query->FieldIndex(QStringLiteral("kod")) ? 1 : 0;
    QCOMPARE(Shown(view, row, nameColumn), shown);
    QCOMPARE(Marked(view, row), marked);
    const QVariant tip = view->model()->index(row, nameColumn).data(Qt::ToolTipRole);
    QCOMPARE(tip.isValid(), marked);
    if (marked)
        QVERIFY2(tip.toString().contains(ExactText(query->CellBytes(row, view->DataSource()->FieldOf(nameColumn)))),
                 qPrintable(tip.toString()));
    QCOMPARE(form->Label_t3->text(), QStringLiteral("5"));
    QCOMPARE(form->Label_t4->text(), QStringLiteral("5"));
}

// The double click copies the logistics name into the filter box; both lists
// narrow to it, though the grid shows it rewritten.
void TestWin1250Names::doubleClickFindsTheName_data()
{
    QTest::addColumn<int>("kod4");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kod3");
    QTest::newRow("õ") << 210 << QStringLiteral("Szõlõ és Bor Kft") << 110;
    QTest::newRow("ñ") << 211 << QStringLiteral("Mañana Kft") << 111;
    QTest::newRow("CJK") << 212 << QStringLiteral("東京 Kft") << 112;
}
void TestWin1250Names::doubleClickFindsTheName()
{
    QFETCH(int, kod4);
    QFETCH(QString, name);
    QFETCH(int, kod3);
    const int row = RowOf(form->ZQuery_partner_4, kod4);
    const QModelIndex index = form->DBGrid3->model()->index(row, 0);
    // The click goes to a viewport position, so the row has to be scrolled into view first or the
    // click would miss it.
    form->DBGrid3->scrollTo(index);
    QTest::mouseDClick(form->DBGrid3->viewport(), Qt::LeftButton, {}, form->DBGrid3->visualRect(index).center());
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(form->Edit_partner_4->text(), name);
    QCOMPARE(Codes(form->ZQuery_partner_4), QList<int>{kod4});
    // The billing name ends in a dot that the copied text lacks, so the filter has to match part
    // of a name.
    QCOMPARE(Codes(form->ZQuery_partner_3), QList<int>{kod3});
}

// The pair row and the journal hold the partners' names exactly; a pairing that
// replaces such a pair and its undo find it by those names.
void TestWin1250Names::pairingAndUndoWriteTheExactName()
{
    // Rows are looked up by code on each call, since a reload or a pairing may move them. A failed
    // check here returns from the lambda only; the test is still marked as failed.
    auto pair = [&](int kod3, int kod4) {
        SelectRow(form->DBGrid2, RowOf(form->ZQuery_partner_3, kod3));
        SelectRow(form->DBGrid3, RowOf(form->ZQuery_partner_4, kod4));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    };
    pair(110, 210);
    QCOMPARE(PairTable(kDb), QStringList{QStringLiteral("110|Szõlõ és Bor Kft.|210|Szõlõ és Bor Kft")});
    QCOMPARE(Rows(QStringLiteral("SELECT nev_3 || '/' || nev_4 FROM partner_kodok_naplo")),
             QStringList{QStringLiteral("Szõlõ és Bor Kft./Szõlõ és Bor Kft")});
    // Finds the grid column that shows nev_3. The loop has no other end, so DBGrid1 must keep such
    // a column.
    const int nev3 = form->ZQuery_partner->FieldIndex(QStringLiteral("nev_3"));
    int column = 0;
    while (form->DBGrid1->DataSource()->FieldOf(column) != nev3)
        ++column;
    QCOMPARE(Shown(form->DBGrid1, 0, column), QStringLiteral("Szőlő és Bor Kft."));
    QVERIFY(Marked(form->DBGrid1, 0));

    // Half rows of both partners: the pairing replaces them, the journal keeps
    // them exactly, and the undo puts them back as they were.
    AdminExec(kDb, QStringLiteral("DELETE FROM partner_kodok; INSERT INTO partner_kodok VALUES "
                                  "(112, '東京 Kft.', 0, NULL), (NULL, NULL, 212, '東京 Kft')"));
    // The half rows were written outside the window, which has to load them before it can replace
    // them.
    Reload();
    const QStringList halves = PairTable(kDb);
    pair(112, 212);
    QCOMPARE(PairTable(kDb), QStringList{QStringLiteral("112|東京 Kft.|212|東京 Kft")});
    // csere holds the replaced rows as a JSON array, and the highest azonosito is the pairing just
    // made, not the one of 110 and 210. Missing names become "-", so the two halves read "東京
    // Kft./-" and "-/東京 Kft".
    QCOMPARE(Rows(QStringLiteral("SELECT coalesce(e->>'nev_3', '-') || '/' || coalesce(e->>'nev_4', '-') "
                                 "FROM partner_kodok_naplo, jsonb_array_elements(csere) AS e "
                                 "WHERE azonosito = (SELECT max(azonosito) FROM partner_kodok_naplo) ORDER BY 1")),
             (QStringList{QStringLiteral("-/東京 Kft"), QStringLiteral("東京 Kft./-")}));
    Dispatch([this] { form->findChild<PartnerUndo *>()->UndoLastPairing(); });
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(PairTable(kDb), halves);

    // Changed by someone else: the undo is refused, naming the partners exactly.
    pair(111, 211);
    // Only a trailing space is added and the codes stay the same, so the undo can notice the
    // change only by comparing names.
    AdminExec(kDb, QStringLiteral("UPDATE partner_kodok SET nev_4 = 'Mañana Kft ' WHERE partner_kod_4 = 211"));
    Dispatch([this] { form->findChild<PartnerUndo *>()->UndoLastPairing(); });
    QCOMPARE(boxes->errors.size(), 1);
    // The closing quote directly after "Kft" shows that the message uses the name as it was
    // paired, without the added space.
    QVERIFY2(boxes->errors.first().contains(QStringLiteral("„Mañana Kft.” – „Mañana Kft”")), qPrintable(Errors()));
}

void TestWin1250Names::reconnectKeepsTheLists()
{
    // Ends the window's session on the server, so the next reload has to connect again without an
    // error box.
    TerminateSessions(kDb);
    Reload();
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(SortedCodes(form->ZQuery_partner_4), (QList<int>{210, 211, 212, 213, 214}));
    QCOMPARE(SortedCodes(form->ZQuery_partner_3), (QList<int>{110, 111, 112, 113, 114}));
    QCOMPARE(SortedCodes(form->ZQuery_tetel_3), (QList<int>{1, 2, 3}));
    // The codes alone would not show whether the new session still rewrites names, so one
    // rewritten name is checked too.
    QCOMPARE(Shown(form->DBGrid3, RowOf(form->ZQuery_partner_4, 210)), QStringLiteral("Szőlő és Bor Kft"));
}

void TestWin1250Names::suggestionsQueueCandidatesAndSearch()
{
    SuggestionsPage *page = form->Javaslatok;
    form->PageControl1->setCurrentWidget(page);
    // An error also ends the wait, so the next line reports its text instead of a bare timeout.
    QTRY_VERIFY(page->Queue()->Count() > 0 || !boxes->errors.isEmpty());
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QList<int> queue;
    for (int row = 0; row < page->Queue()->Count(); ++row)
        queue << page->Queue()->PartnerAt(row).Kod;
    // Sorted because only completeness matters here, not the order of the queue.
    std::sort(queue.begin(), queue.end());
    QCOMPARE(queue, (QList<int>{210, 211, 212, 213, 214}));
    int row = -1;
    for (int r = 0; r < page->Queue()->Count(); ++r)
        if (page->Queue()->PartnerAt(r).Kod == 210)
            row = r;
    QCOMPARE(page->Queue()->index(row, 0).data().toString(), QStringLiteral("Szőlő és Bor Kft"));
    QVERIFY(page->Queue()->index(row, 0).data(Qt::BackgroundRole).isValid());
    QTest::mouseClick(page->QueueView()->viewport(), Qt::LeftButton, {},
                      page->QueueView()->visualRect(page->Queue()->index(row, 0)).center());
    QTRY_COMPARE(page->Candidates()->Count() > 0, true);
    QCOMPARE(page->Candidates()->At(0).Kod, 110);
    QCOMPARE(page->Candidates()->index(0, CandidateModel::ColName).data().toString(), QStringLiteral("Szőlő és Bor Kft."));

    // Ctrl+F with a letter outside the code page, then storing the hit.
    page->CandidateView()->setFocus();
    QTest::keyClick(page->CandidateView(), Qt::Key_F, Qt::ControlModifier);
    auto *search = page->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    search->setText(QStringLiteral("Mañana"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(page->Candidates()->Count() > 0 ? page->Candidates()->At(0).Kod : 0, 111);
    QTest::keyClick(page->CandidateView(), Qt::Key_Down);
    QTest::keyClick(page->CandidateView(), Qt::Key_Return);
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    // The queue still stands on 210, whose best candidate was 110. The pair 111 with 210 therefore
    // proves that the search hit was stored and not the earlier suggestion.
    QCOMPARE(PairTable(kDb), QStringList{QStringLiteral("111|Mañana Kft.|210|Szõlõ és Bor Kft")});
}

void TestWin1250Names::reviewPageClaimsAndStores()
{
    // The join on kod - 100 pairs 210 to 213 with 110 to 113; the plain 214 is left out, hence the
    // four rows expected below. The names are copied inside the server, so they are exact.
    AdminExec(kDb, QStringLiteral("INSERT INTO kavro_biztos (partner_kod_4, partner_kod_3, nev_4, nev_3, pont, masodik, "
                                  "frissitve) SELECT p4.kod, p3.kod, p4.nev, p3.nev, 0.95, NULL, now() FROM partner_4 p4 "
                                  "JOIN partner_3 p3 ON p3.kod = p4.kod - 100 WHERE p4.kod BETWEEN 210 AND 213"));
    // Closes the first window before the next one is built, so that two are never open at once and
    // the review page starts with the sure pairs in place.
    form = nullptr;
    OpenWindow();
    ReviewPage *page = form->BiztosParok;
    form->PageControl1->setCurrentWidget(page);
    QTRY_COMPARE(page->Model()->Count(), 4);
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(page->Model()->index(0, ReviewModel::ColLogistics).data(Qt::BackgroundRole).isValid(), true);
    page->View()->setFocus();
    // A single Return stores all four listed pairs, as the table check below expects.
    QTest::keyClick(page->View(), Qt::Key_Return);
    QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    QCOMPARE(PairTable(kDb), (QStringList{QStringLiteral("110|Szõlõ és Bor Kft.|210|Szõlõ és Bor Kft"),
                                          QStringLiteral("111|Mañana Kft.|211|Mañana Kft"),
                                          QStringLiteral("112|東京 Kft.|212|東京 Kft"),
                                          QStringLiteral("113|Bûvös Kocka Bt.|213|BÛVÖS KOCKA BT")}));
    QTRY_VERIFY2(ProgressText(page).startsWith(QStringLiteral("Hátralévő biztos pár: 0")),
                 qPrintable(ProgressText(page)));
}

// The file holds the names as the table does, in UTF-8, byte for byte.
void TestWin1250Names::exportHoldsTheExactName()
{
    // No reload follows: the export reads through the connection, not from the grid. The second
    // row joins partners that are not namesakes, so a mix-up of the two name columns would show.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (110, 'Szõlõ és Bor Kft.', 210, 'Szõlõ és Bor Kft'), "
                                  "(112, '東京 Kft.', 211, 'Mañana Kft')"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parok.csv"));
    // The result counts data rows only; the header line is not included.
    QCOMPARE(pairing::ExportTable(*form->ZConnection1, pairing::ExportKind::Pairs, path), qint64(2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes start with the UTF-8 byte order mark, and lines end in CR LF whatever the
    // platform. Reading without the Text flag keeps those line ends visible.
    QCOMPARE(file.readAll(), QStringLiteral("\uFEFFSzámlázó kód;Számlázó név;Logisztikai kód;Logisztikai név\r\n"
                                            "110;Szõlõ és Bor Kft.;210;Szõlõ és Bor Kft\r\n"
                                            "112;東京 Kft.;211;Mañana Kft\r\n")
                                 .toUtf8());
}

// "Kõvári Bûtor" is "Kővári Bűtor" to the ranking and to the band: the best
// candidate with a full score, and a sure pair that the page lists.
void TestWin1250Names::rankingAndBandReadTheNameItStandsFor()
{
    // The two names differ in three ways: Õ and Û for Ő and Ű, capitals, and the missing dot. A
    // score of 1 means that none of them lowers the match.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (120, 'Kővári Bűtor Kft.'); "
                                  "INSERT INTO partner_4 VALUES (220, 'KÕVÁRI BÛTOR KFT')"));
    QCOMPARE(Rows(QStringLiteral("SELECT j_kod || '/' || j_pont FROM public.kavro_javaslatok(220, 1)")),
             QStringList{QStringLiteral("120/1")});
    // The table of sure pairs is filled only by this call here, so it has to come before both
    // checks that follow.
    AdminExec(kDb, QStringLiteral("CALL public.kavro_biztos_frissit()"));
    QVERIFY(Rows(QStringLiteral("SELECT partner_kod_3 FROM public.kavro_biztos WHERE partner_kod_4 = 220"))
                .contains(QStringLiteral("120")));
    // Reads the pairs over the window's own session, so the exact "KÕVÁRI BÛTOR KFT" must survive
    // it. Other fixture pairs may be listed as well, hence a search for one entry and not a
    // comparison of the whole list.
    QStringList listed;
    for (const pairing::SurePair &pair : pairing::SurePairs(*form->ZConnection1))
        listed << QStringLiteral("%1>%2 %3").arg(pair.Logistics.Kod).arg(pair.Billing.Kod).arg(ExactText(*pair.Logistics.Nev));
    QVERIFY2(listed.contains(QStringLiteral("220>120 KÕVÁRI BÛTOR KFT")), qPrintable(listed.join(QLatin1Char(','))));
}

QTEST_MAIN(TestWin1250Names)
#include "test_win1250_names.moc"
