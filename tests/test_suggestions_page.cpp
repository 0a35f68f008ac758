// The suggestions page against a real server: the queue and its candidates,
// keyboard-only storing (only what the operator picked), skipping, a pair that
// another session took meanwhile, Ctrl+Z, the missing set-up, the export, the
// two data locations, and the partner page hearing this page and the reverse.

#include "app/Unit1.h"
#include "pages/partner/PartnerUndo.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "db/Settings.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSettings>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_suggest");
const QString kPlainDb = QStringLiteral("kavro_test_suggest_plain"); // without the set-up script
// The other data location: a database of its own on the test server, which the
// window's host choice is mapped to (see UseTwoServers).
const QString kOtherDb = QStringLiteral("kavro_test_suggest_other");

// Queue in name order (hu-HU: Ü before Z): 202 Kovács, 201 Nagy Tej, 205 Ürge,
// 203 Zöld Kert. 204 is paired; 205 has a half row only, so it is listed; 206
// has a half row beside its complete pair: the partner page lists it, the
// queue does not (it cannot be stored from here).
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
DROP TRIGGER IF EXISTS pk_slow ON partner_kodok;
DROP TRIGGER IF EXISTS pk_revoke ON partner_kodok;
GRANT SELECT ON partner_3, partner_4 TO "Kavrosoftix_egyesit_User";
TRUNCATE partner_3, partner_4, partner_kodok;
INSERT INTO partner_3 (kod, nev) VALUES
    (0, 'NINCS PARTNER'),
    (1, 'Nagy Tej Kft.'),
    (2, 'Nagy Tej Bt.'),
    (3, 'Kovács Pékség Bt.'),
    (4, 'Kovacs Pekseg Kft'),
    (5, 'Zöld Kert Kft.'),
    (6, 'Alma Kft'),
    (7, 'Régi Partner Kft.'),
    (8, 'Ürge Kft.');
INSERT INTO partner_4 (kod, nev) VALUES
    (0, 'NINCS PARTNER'),
    (201, 'NAGY TEJ KORLÁTOLT FELELŐSSÉGŰ TÁRSASÁG'),
    (202, 'Kovács Pékség Bt'),
    (203, 'Zöld Kert Kft'),
    (204, 'Régi Partner Kft'),
    (205, 'Ürge Kft'),
    (206, 'Kettős Kft');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (7, 'Régi Partner Kft.', 204, 'Régi Partner Kft'),
    (NULL, NULL, 205, 'Ürge Kft'),
    (0, NULL, 206, 'Kettős Kft'),
    (7, 'Régi Partner Kft.', 206, 'Kettős Kft');
CREATE OR REPLACE FUNCTION pk_sleep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(1.5);
    RETURN NEW;
END $$;
-- A pairing that takes the partner lists from the role when it commits: every
-- read after the store fails.
CREATE OR REPLACE FUNCTION pk_revoke() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER AS $$
BEGIN
    REVOKE SELECT ON partner_3, partner_4 FROM "Kavrosoftix_egyesit_User";
    RETURN NULL;
END $$;
)SQL";

// The other data location's partners: nothing in common with the first.
const char *const kOtherFixture = R"SQL(
TRUNCATE partner_3, partner_4, partner_kodok, partner_kodok_naplo;
INSERT INTO partner_3 (kod, nev) VALUES (0, 'NINCS PARTNER'), (31, 'Másik Kft.'), (32, 'Harmadik Bt.');
INSERT INTO partner_4 (kod, nev) VALUES (0, 'NINCS PARTNER'), (301, 'Másik Kft'), (302, 'Negyedik Zrt');
)SQL";

const QList<int> kQueue{202, 201, 205, 203};

// A set-up script run by the database owner, as docs/setup.md tells.
void RunScript(const QString &database, const QString &script)
{
    QProcess psql;
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                                        qEnvironmentVariable("KAVRO_PGSOCK"), QStringLiteral("-U"),
                                        QStringLiteral("postgres"), QStringLiteral("-d"), database,
                                        QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"),
                                        script});
    QVERIFY(psql.waitForFinished(120000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
}

QStringList Pairs(const QString &database = kDb)
{
    QStringList rows = AdminRows(database, QStringLiteral("SELECT partner_kod_3, partner_kod_4 FROM partner_kodok"));
    rows.sort();
    return rows;
}

QStringList With(QStringList rows, const QString &row)
{
    rows << row;
    rows.sort();
    return rows;
}

QString PairOf(int kod3, int kod4) { return QStringLiteral("%1|%2").arg(kod3).arg(kod4); }

} // namespace

class TestSuggestionsPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void queueAndCandidates();
    void enterStoresOnlyWhatWasPicked_data();
    void enterStoresOnlyWhatWasPicked();
    void storedPairLeavesBothSides();
    void skipStoresNothing();
    void manualSearch();
    void searchHitsAreScoredAsCandidates_data();
    void searchHitsAreScoredAsCandidates();
    void partnerWithoutCandidatesSaysWhatToDo();
    void tabGoesRoundThePageAndListsShowTheFocus();
    void searchBoxShowsItsWholeHint();
    void linesStayWholeAtTheDefaultSize();
    void pairedElsewhereMeanwhile_data();
    void pairedElsewhereMeanwhile();
    void inputDuringStoreIsDropped();
    void storeIsReportedWhenTheReadAfterFails_data();
    void storeIsReportedWhenTheReadAfterFails();
    void pairsStayOnTheirServer();
    void pagesHearEachOther();
    void buttonsLeaveTheKeysOnTheCandidates_data();
    void buttonsLeaveTheKeysOnTheCandidates();
    void ctrlZTakesBackTheLastPairing();
    void ctrlZPutsThePartnerBackInItsPlace();
    void ctrlZInATextBoxUndoesTyping();
    void missingSetUpIsExplained();
    void exportWritesTheChosenFile();
    void exportDialogIsHungarianInDocuments();
    void renderOnDemoData();

private:
    // A new window on the database, showing the suggestions page.
    void OpenWindow(const QString &database);
    // "localhost" reaches kDb, "tarnovik" kOtherDb: two servers as far as the
    // window can tell (host, port, database and system identifier together).
    void UseTwoServers();
    QList<int> QueueCodes() const;
    QList<int> CandidateCodes() const;
    int CurrentKod() const;
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(view(), Qt::Key(key), modifiers); }
    QTableView *view() const { return page()->CandidateView(); }
    SuggestionsPage *page() const { return form->Javaslatok; }
    QString Status() const { return page()->findChild<QLabel *>(QStringLiteral("Status"))->text(); }
    QString Progress() const { return page()->findChild<QLabel *>(QStringLiteral("Progress"))->text(); }

    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
};

void TestSuggestionsPage::initTestCase()
{
    FreshDatabase(kDb);
    FreshDatabase(kPlainDb);
    FreshDatabase(kOtherDb);
    for (const QString &database : {kDb, kOtherDb}) {
        RunScript(database, QFINDTESTDATA("../schema/suggest.sql"));
        RunScript(database, QFINDTESTDATA("../schema/journal.sql"));
    }
}

void TestSuggestionsPage::init()
{
    AdminExec(kDb, QString::fromUtf8(kFixture));
    AdminExec(kDb, QStringLiteral("TRUNCATE partner_kodok_naplo"));
    boxes = std::make_unique<Boxes>();
    OpenWindow(kDb);
}

void TestSuggestionsPage::cleanup()
{
    form.reset();
    boxes.reset();
}

void TestSuggestionsPage::OpenWindow(const QString &database)
{
    form.reset();
    form = std::make_unique<TForm1>();
    // The reload cycle is run by hand; the window's own timer stays off.
    form->Timer1->stop();
    UseTestServer(*form->ZConnection1, database);
    form->RadioButton_data_local->setChecked(true);
    form->Timer1->stop();
    TForm1 &window = *form;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.PageControl1->currentWidget(), window.TabSheet2); // the partner page stays first
    QCOMPARE(window.PageControl1->tabText(2), QStringLiteral("Javaslatok"));
    window.PageControl1->setCurrentWidget(window.Javaslatok);
    QTRY_VERIFY(window.Javaslatok->Queue()->Count() > 0 || !boxes->errors.isEmpty()
                || window.Javaslatok->findChild<QLabel *>(QStringLiteral("SetupMissing"))->isVisible());
    window.Javaslatok->CandidateView()->setFocus();
}

void TestSuggestionsPage::UseTwoServers()
{
    AdminExec(kOtherDb, QString::fromUtf8(kOtherFixture));
    form->ZConnection1->BeforeConnect = [this](TZConnection &connection) {
        connection.HostName = QStringLiteral("localhost");
        connection.Database = form->RadioButton_data_local->isChecked() ? kDb : kOtherDb;
    };
}

QList<int> TestSuggestionsPage::QueueCodes() const
{
    QList<int> codes;
    for (int row = 0; row < page()->Queue()->Count(); ++row)
        codes << page()->Queue()->PartnerAt(row).Kod;
    return codes;
}

QList<int> TestSuggestionsPage::CandidateCodes() const
{
    QList<int> codes;
    for (int row = 0; row < page()->Candidates()->Count(); ++row)
        codes << page()->Candidates()->At(row).Kod;
    return codes;
}

int TestSuggestionsPage::CurrentKod() const
{
    const int row = page()->CurrentQueueRow();
    return row < 0 ? 0 : page()->Queue()->PartnerAt(row).Kod;
}

void TestSuggestionsPage::queueAndCandidates()
{
    QCOMPARE(boxes->errors, QStringList());
    // The logistics list's rows with empty filters, each partner once, without
    // the one that has a complete pair.
    QCOMPARE(QueueCodes(), kQueue);
    QCOMPARE(CurrentKod(), 202);
    QCOMPARE(page()->Candidates()->Picked(), -1);
    // Unpaired billing partners only, best first; 7 is paired.
    QVERIFY(!CandidateCodes().isEmpty());
    QVERIFY(CandidateCodes().size() <= 5);
    QVERIFY(!CandidateCodes().contains(7));
    QCOMPARE(CandidateCodes().first(), 3);
    // Hungarian titles, the percentage and the reasons.
    auto *model = page()->Candidates();
    QCOMPARE(model->headerData(CandidateModel::ColName, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Számlázó partner"));
    QCOMPARE(model->headerData(CandidateModel::ColScore, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Egyezés"));
    QVERIFY(model->index(0, CandidateModel::ColScore).data().toString().endsWith(QLatin1Char('%')));
    QVERIFY(model->index(0, CandidateModel::ColWhy).data().toString().contains(QStringLiteral("név")));
    QCOMPARE(page()->Queue()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Logisztikai partner"));
    QVERIFY(Progress().contains(QStringLiteral("Pár nélküli logisztikai partner: 4")));

    // The count follows the spin box, up to 10.
    auto *limit = page()->findChild<QSpinBox *>(QStringLiteral("CandidateLimit"));
    QCOMPARE(limit->value(), 5);
    QCOMPARE(limit->maximum(), 10);
    limit->setValue(1);
    QCOMPARE(CandidateCodes(), QList<int>{3});

    // A click in the queue shows that partner's candidates.
    const QModelIndex second = page()->Queue()->index(1, 0);
    QTest::mouseClick(page()->QueueView()->viewport(), Qt::LeftButton, {},
                      page()->QueueView()->visualRect(second).center());
    QCOMPARE(CurrentKod(), 201);
    QCOMPARE(CandidateCodes(), QList<int>{1}); // the written-out legal form finds the Kft., not the Bt.
    QCOMPARE(boxes->errors, QStringList());
}

void TestSuggestionsPage::enterStoresOnlyWhatWasPicked_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("picked"); // candidate row stored; -1: nothing

    QTest::newRow("stray Enter") << QList<int>{} << -1;
    QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 0;
    QTest::newRow("Down Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 1;
    QTest::newRow("Down Down Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 0;
    QTest::newRow("2") << QList<int>{Qt::Key_2} << 1;
    QTest::newRow("9 beyond the list") << QList<int>{Qt::Key_9} << -1;
    QTest::newRow("click") << QList<int>{-1} << 1; // a mouse click on the second row
}

void TestSuggestionsPage::enterStoresOnlyWhatWasPicked()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, picked);
    const QStringList before = Pairs();
    const QList<int> candidates = CandidateCodes();
    QVERIFY(candidates.size() >= 2 && candidates.size() < 9);
    // Focus arriving in the list picks nothing.
    page()->QueueView()->setFocus(Qt::TabFocusReason);
    view()->setFocus(Qt::TabFocusReason);
    for (int key : keys) {
        if (key < 0)
            QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                              view()->visualRect(page()->Candidates()->index(1, 1)).center());
        else
            Key(key);
    }
    QCOMPARE(page()->Candidates()->Picked(), picked);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    if (picked < 0) {
        QCOMPARE(Pairs(), before);
        QVERIFY(Status().contains(QStringLiteral("Nincs kiválasztott jelölt")));
        QCOMPARE(CurrentKod(), 202);
        return;
    }
    QCOMPARE(Pairs(), With(before, PairOf(candidates[picked], 202)));
    // From a suggestion, with its rank and score, in the journal.
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT muvelet, partner_kod_3, partner_kod_4, rang, egyezes > 0 "
                                           "FROM partner_kodok_naplo")),
             QStringList{QStringLiteral("javaslat|%1|202|%2|t").arg(candidates[picked]).arg(picked + 1)});
}

void TestSuggestionsPage::storedPairLeavesBothSides()
{
    // 202 with its best candidate 3.
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(QueueCodes(), (QList<int>{201, 205, 203}));
    // The next partner, with nothing picked, and the stored billing partner offered nowhere.
    QCOMPARE(CurrentKod(), 201);
    QCOMPARE(page()->Candidates()->Picked(), -1);
    QVERIFY(!CandidateCodes().contains(3));
    QVERIFY(Progress().contains(QStringLiteral("Pár nélküli logisztikai partner: 3")));
    QVERIFY(Progress().contains(QStringLiteral("párosítva ebben a munkamenetben: 1")));
    // A stray second Enter stores nothing.
    const QStringList after = Pairs();
    Key(Qt::Key_Return);
    QCOMPARE(Pairs(), after);

    // A partner listed through a half row: the half row goes, one pair stays.
    page()->QueueView()->setCurrentIndex(page()->Queue()->index(1, 0));
    QCOMPARE(CurrentKod(), 205);
    view()->setFocus();
    QCOMPARE(CandidateCodes().value(0), 8);
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3 FROM partner_kodok WHERE partner_kod_4 = 205")),
             QStringList{QStringLiteral("8")});
    QCOMPARE(QueueCodes(), (QList<int>{201, 203}));
    // The partner page sees the same table.
    form->Timer1Timer();
    QVERIFY(!Codes(form->ZQuery_partner_4).contains(202));
    QVERIFY(!Codes(form->ZQuery_partner_3).contains(3));
}

void TestSuggestionsPage::skipStoresNothing()
{
    const QStringList before = Pairs();
    Key(Qt::Key_1);
    Key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(CurrentKod(), 201);
    QCOMPARE(page()->Candidates()->Picked(), -1);
    // The status names the partner skipped; the queue marks it.
    QVERIFY2(Status().startsWith(QStringLiteral("Kihagyva: „Kovács Pékség Bt” (kód 202)")), qPrintable(Status()));
    const QModelIndex skipped = page()->Queue()->index(0, 0);
    QVERIFY2(skipped.data().toString().contains(QStringLiteral("kihagyva")), qPrintable(skipped.data().toString()));
    QVERIFY(skipped.data(Qt::FontRole).value<QFont>().italic());
    QVERIFY(!page()->Queue()->index(1, 0).data().toString().contains(QStringLiteral("kihagyva")));
    Key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(CurrentKod(), 205);
    QCOMPARE(Pairs(), before);
    QCOMPARE(QueueCodes(), kQueue); // skipped partners stay in the queue
    QVERIFY(Progress().contains(QStringLiteral("kihagyva: 2")));
    // The button does the same.
    QTest::mouseClick(page()->findChild<QPushButton *>(QStringLiteral("SkipButton")), Qt::LeftButton);
    QCOMPARE(CurrentKod(), 203);
    QCOMPARE(Pairs(), before);
    // A click opens a skipped partner again; it is no longer marked.
    QTest::mouseClick(page()->QueueView()->viewport(), Qt::LeftButton, {},
                      page()->QueueView()->visualRect(skipped).center());
    QCOMPARE(CurrentKod(), 202);
    QVERIFY(!skipped.data().toString().contains(QStringLiteral("kihagyva")));
    QVERIFY(Progress().contains(QStringLiteral("kihagyva: 2")));
    QCOMPARE(boxes->errors, QStringList());
}

void TestSuggestionsPage::manualSearch()
{
    auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    Key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
    QTest::keyClicks(search, QStringLiteral("alma"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(CandidateCodes(), QList<int>{6});
    QCOMPARE(page()->Candidates()->Picked(), -1);
    QVERIFY(view()->hasFocus());
    QVERIFY(Status().startsWith(QStringLiteral("1 találat.")));
    // Esc in the hit list: back to the candidates, and the search again; the
    // hits' line goes with them.
    Key(Qt::Key_Escape);
    QCOMPARE(CandidateCodes().value(0), 3);
    QVERIFY2(!Status().contains(QStringLiteral("találat")), qPrintable(Status()));
    QVERIFY(search->text().isEmpty());
    QVERIFY(view()->hasFocus());
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search, QStringLiteral("alma"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(CandidateCodes(), QList<int>{6});
    const QStringList before = Pairs();
    Key(Qt::Key_Return); // nothing picked yet
    QCOMPARE(Pairs(), before);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    QCOMPARE(Pairs(), With(before, PairOf(6, 202)));
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT rang FROM partner_kodok_naplo")), QStringLiteral("0"));
    QCOMPARE(CurrentKod(), 201);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(boxes->errors, QStringList());

    // Too short a word to look up: the box says what to type, the text and
    // the candidates stay.
    const QList<int> candidates = CandidateCodes();
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search, QStringLiteral("al"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY2(boxes->TakeError().contains(QStringLiteral("legalább egy három- vagy többbetűs szót")), "hint");
    QCOMPARE(search->text(), QStringLiteral("al"));
    QCOMPARE(CandidateCodes(), candidates);
}

void TestSuggestionsPage::searchHitsAreScoredAsCandidates_data()
{
    QTest::addColumn<bool>("taxNumbers");
    QTest::newRow("names") << false;
    // 4 has the partner's tax number, 3 another one: 4 comes first.
    QTest::newRow("tax number columns set") << true;
}

// A name found by the search shows the percentage it has as a candidate: the
// hits are scored against the partner's name, not against the typed text, and
// with the tax numbers when the settings name their columns.
void TestSuggestionsPage::searchHitsAreScoredAsCandidates()
{
    QFETCH(bool, taxNumbers);
    QTemporaryDir config;
    struct Restore {
        QString settings;
        ~Restore()
        {
            if (settings.isEmpty())
                return;
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
            AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 DROP COLUMN adoszam;"
                                          "ALTER TABLE partner_4 DROP COLUMN adoszam"));
        }
    } restore;
    if (taxNumbers) {
        AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 ADD COLUMN adoszam text;"
                                      "ALTER TABLE partner_4 ADD COLUMN adoszam text;"
                                      "UPDATE partner_3 SET adoszam = '11111111-2-41' WHERE kod = 4;"
                                      "UPDATE partner_3 SET adoszam = '22222222-2-41' WHERE kod = 3;"
                                      "UPDATE partner_4 SET adoszam = '11111111241' WHERE kod = 202"));
        // The page reads the columns from the settings file when it is made.
        restore.settings = QFileInfo(QFileInfo(SettingsFilePath()).path()).path();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        QSettings settings(SettingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("suggestions/tax_number_billing"), QStringLiteral("adoszam"));
        settings.setValue(QStringLiteral("suggestions/tax_number_logistics"), QStringLiteral("adoszam"));
        settings.sync();
        OpenWindow(kDb);
    }
    QCOMPARE(CurrentKod(), 202);
    QMap<int, QString> asCandidates;
    QMap<int, double> scores;
    QList<int> order;
    for (int row = 0; row < page()->Candidates()->Count(); ++row) {
        const int kod = page()->Candidates()->At(row).Kod;
        scores[kod] = page()->Candidates()->At(row).Score;
        asCandidates[kod] = page()->Candidates()->index(row, CandidateModel::ColScore).data().toString() +
                            QLatin1Char('|') + page()->Candidates()->index(row, CandidateModel::ColWhy).data().toString();
        if (kod == 3 || kod == 4)
            order << kod;
    }
    QCOMPARE(order, taxNumbers ? (QList<int>{4, 3}) : (QList<int>{3, 4}));
    QCOMPARE(asCandidates[4].contains(QStringLiteral("adószám egyezik")), taxNumbers);
    auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search, QStringLiteral("pekseg"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(CandidateCodes(), order); // best for the partner first
    for (int row = 0; row < 2; ++row) {
        const int kod = page()->Candidates()->At(row).Kod;
        QCOMPARE(page()->Candidates()->index(row, CandidateModel::ColScore).data().toString() + QLatin1Char('|') +
                     page()->Candidates()->index(row, CandidateModel::ColWhy).data().toString(),
                 asCandidates[kod]);
    }
    // Stored from the hits, the journal keeps that score (as a number: its
    // real, rounded by the server, can fall on the other side of a half).
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    QVERIFY(qAbs(AdminValue(kDb, QStringLiteral("SELECT egyezes FROM partner_kodok_naplo")).toDouble() -
                 scores[order[0]]) < 1e-6);
}

// A partner no name resembles: the page says so and what can be done.
void TestSuggestionsPage::partnerWithoutCandidatesSaysWhatToDo()
{
    auto *none = page()->findChild<QLabel *>(QStringLiteral("NoCandidates"));
    QVERIFY(none && !none->isVisible());
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_4 (kod, nev) VALUES (207, 'Xyzzy Qwfp')"));
    page()->Refresh();
    const int row = page()->Queue()->Find(207);
    QVERIFY(row >= 0);
    QTest::mouseClick(page()->QueueView()->viewport(), Qt::LeftButton, {},
                      page()->QueueView()->visualRect(page()->Queue()->index(row, 0)).center());
    QCOMPARE(CurrentKod(), 207);
    QCOMPARE(CandidateCodes(), QList<int>());
    QVERIFY(none->isVisible());
    for (const char *part : {"Nincs javaslat", "Ctrl+F", "Ctrl+→"})
        QVERIFY2(none->text().contains(QString::fromUtf8(part)), qPrintable(none->text()));
    // Without the decisions' set-up the decision is not offered (see test_decisions where it is).
    QVERIFY(!none->text().contains(QStringLiteral("Nincs párja")));
    // A search that finds nothing says so in the status, not as a partner without candidates.
    auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    Key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(search, QStringLiteral("nincsilyen"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!none->isVisible());
    QVERIFY(Status().startsWith(QStringLiteral("Nincs pár nélküli számlázó partner ilyen névvel")));
    // A partner with candidates: nothing to explain.
    Key(Qt::Key_Right, Qt::ControlModifier);
    QVERIFY(CurrentKod() != 207);
    QVERIFY(!none->isVisible());
    QCOMPARE(boxes->errors, QStringList());
}

// Tab goes round the page's own controls, the queue included, and the list
// with the focus shows it by its frame.
void TestSuggestionsPage::tabGoesRoundThePageAndListsShowTheFocus()
{
    QVERIFY(view()->hasFocus());
    // "Nincs párja (0)" is disabled here: without its set-up Tab passes it by.
    QVERIFY(!page()->findChild<QPushButton *>(QStringLiteral("NoCounterpartButton"))->isEnabled());
    // The kind choice where it stands, at the top left before the limit.
    const QStringList round{"SearchEdit", "StoreButton", "SkipButton", "PartnersChoice", "CandidateLimit",
                            "RefreshButton", "ExportButton", "QueueView", "CandidateView"};
    for (const QString &name : round) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && (focus->objectName() == name || focus->parentWidget()->objectName() == name),
                 qPrintable(name + QStringLiteral(" expected, focus on ") + (focus ? focus->objectName() : QString())));
    }
    QTest::keyClick(view(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), page()->QueueView());

    const QColor highlight = page()->palette().color(QPalette::Highlight);
    auto frameColour = [](QWidget *w) { return w->grab().toImage().pixelColor(0, w->height() / 2); };
    QCOMPARE(frameColour(page()->QueueView()), highlight);
    QVERIFY(frameColour(view()) != highlight);
    view()->setFocus();
    QCOMPARE(frameColour(view()), highlight);
    QVERIFY(frameColour(page()->QueueView()) != highlight);
}

// At the window's default size the search box has room for its hint beside
// the buttons that act on the candidates.
void TestSuggestionsPage::searchBoxShowsItsWholeHint()
{
    auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    QVERIFY(search->text().isEmpty());
    QStyleOptionFrame option;
    option.initFrom(search);
    const QRect text = search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search);
    const int needs = search->fontMetrics().horizontalAdvance(search->placeholderText());
    QVERIFY2(needs <= text.width(), qPrintable(QStringLiteral("needs %1, has %2").arg(needs).arg(text.width())));
}

// The session line keeps to one line at the window's default size; the key
// help, at any width, wraps between keys and never begins a line with a
// separator.
void TestSuggestionsPage::linesStayWholeAtTheDefaultSize()
{
    auto *progress = page()->findChild<QLabel *>(QStringLiteral("Progress"));
    const int needs = progress->fontMetrics().horizontalAdvance(progress->text());
    QVERIFY2(needs <= progress->contentsRect().width(),
             qPrintable(QStringLiteral("needs %1, has %2").arg(needs).arg(progress->contentsRect().width())));
    const QString help = page()->findChild<QLabel *>(QStringLiteral("KeyHelp"))->text();
    for (int width = 300; width <= 1000; width += 5) {
        QTextLayout layout(help, page()->font());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const QString text = help.mid(line.textStart(), line.textLength()).trimmed();
            QVERIFY2(!text.startsWith(QStringLiteral("·")), qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(text)));
        }
        layout.endLayout();
    }
}

void TestSuggestionsPage::pairedElsewhereMeanwhile_data()
{
    QTest::addColumn<QString>("other");  // what another operator stored meanwhile
    QTest::addColumn<bool>("queueKeeps"); // 202 is still to be paired
    QTest::addColumn<bool>("samePair");   // the other operator stored this very pair

    QTest::newRow("billing partner taken")
        << QStringLiteral("(3, 'Kovács Pékség Bt.', 203, 'Zöld Kert Kft')") << true << false;
    QTest::newRow("logistics partner taken")
        << QStringLiteral("(6, 'Alma Kft', 202, 'Kovács Pékség Bt')") << false << false;
    QTest::newRow("the very same pair")
        << QStringLiteral("(3, 'Kovács Pékség Bt.', 202, 'Kovács Pékség Bt')") << false << true;
}

void TestSuggestionsPage::pairedElsewhereMeanwhile()
{
    QFETCH(QString, other);
    QFETCH(bool, queueKeeps);
    QFETCH(bool, samePair);
    QCOMPARE(CandidateCodes().first(), 3);
    Key(Qt::Key_1);
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES ") + other);
    const QStringList before = Pairs();
    Key(Qt::Key_Return);
    // Refused with the reason, nothing written.
    const QString error = boxes->TakeError();
    QVERIFY2(error.contains(QStringLiteral("pár")) || error.contains(QStringLiteral("Pár")), qPrintable(error));
    QCOMPARE(error.contains(QStringLiteral("már tárolta")), samePair);
    QVERIFY2(!error.endsWith(QStringLiteral("..")), qPrintable(error));
    // The status line no longer names the candidate that was refused.
    QVERIFY2(!Status().contains(QStringLiteral("Kovács")), qPrintable(Status()));
    QCOMPARE(Pairs(), before);
    QCOMPARE(AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo")), QStringLiteral("0"));
    QVERIFY(Progress().contains(QStringLiteral("párosítva ebben a munkamenetben: 0")));
    // The page shows the table as it is now.
    QCOMPARE(QueueCodes().contains(202), queueKeeps);
    if (queueKeeps) {
        QCOMPARE(CurrentKod(), 202);
        QVERIFY(!CandidateCodes().contains(3));
    } else {
        QCOMPARE(CurrentKod(), 201);
    }
    QCOMPARE(page()->Candidates()->Picked(), -1);
}

void TestSuggestionsPage::inputDuringStoreIsDropped()
{
    // The store waits on the server; the operator presses Down and Enter again meanwhile.
    AdminExec(kDb, QStringLiteral("CREATE TRIGGER pk_slow BEFORE INSERT ON partner_kodok "
                                  "FOR EACH ROW EXECUTE FUNCTION pk_sleep()"));
    const QStringList before = Pairs();
    QPointer<QWidget> target = view();
    QLabel *status = page()->findChild<QLabel *>(QStringLiteral("Status"));
    QString during;
    Key(Qt::Key_1);
    {
        Meanwhile impatient([target, status, &during] {
            QThread::msleep(500);
            // The window's thread waits on the server: nothing else writes the label now.
            during = status->text();
            for (int key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Return}) {
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
            }
        });
        Key(Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    QCOMPARE(boxes->errors, QStringList());
    QVERIFY2(during.contains(QStringLiteral("folyamatban")), qPrintable(during));
    QCOMPARE(Pairs(), With(before, PairOf(3, 202)));
    QCOMPARE(CurrentKod(), 201);
    QCOMPARE(page()->Candidates()->Picked(), -1);
}

void TestSuggestionsPage::storeIsReportedWhenTheReadAfterFails_data()
{
    QTest::addColumn<bool>("partnerPage"); // stored by "párosítás" on the partner page, else by Enter here

    QTest::newRow("suggestions page") << false;
    QTest::newRow("partner page") << true;
}

void TestSuggestionsPage::storeIsReportedWhenTheReadAfterFails()
{
    QFETCH(bool, partnerPage);
    form->Timer1Timer();
    QCOMPARE(boxes->errors, QStringList());
    const QStringList before = Pairs();
    // The pairing's own transaction takes the partner lists from the role.
    AdminExec(kDb, QStringLiteral("CREATE TRIGGER pk_revoke AFTER INSERT ON partner_kodok "
                                  "FOR EACH ROW EXECUTE FUNCTION pk_revoke()"));
    if (partnerPage) {
        form->PageControl1->setCurrentWidget(form->TabSheet2);
        form->ZQuery_partner_3->MoveTo(RowOf(form->ZQuery_partner_3, 3));
        form->ZQuery_partner_4->MoveTo(RowOf(form->ZQuery_partner_4, 202));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    } else {
        Key(Qt::Key_1);
        Key(Qt::Key_Return);
        QVERIFY2(Status().startsWith(QStringLiteral("Tárolva")), qPrintable(Status()));
    }
    AdminExec(kDb, QStringLiteral("DROP TRIGGER pk_revoke ON partner_kodok; "
                                  "GRANT SELECT ON partner_3, partner_4 TO \"Kavrosoftix_egyesit_User\""));
    const QString error = boxes->TakeError();
    QVERIFY2(error.startsWith(QStringLiteral("A pár tárolva")), qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("emmi sem változott")), qPrintable(error));
    QCOMPARE(Pairs(), With(before, PairOf(3, 202)));
    QVERIFY(form->Pairing->CanUndo());
}

void TestSuggestionsPage::pairsStayOnTheirServer()
{
    UseTwoServers();
    form->Timer1Timer();
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    QCOMPARE(boxes->errors, QStringList());
    const QStringList here = Pairs(kDb), there = Pairs(kOtherDb);
    QCOMPARE(here.size(), 5);
    auto journal = [](const QString &database) {
        return AdminValue(database, QStringLiteral("SELECT count(*) FROM partner_kodok_naplo"));
    };

    // The operator chooses the other location and, before the reload cycle has
    // run, picks a candidate of this one; the server check reconnects there.
    Key(Qt::Key_1);
    form->RadioButton_data_tarnovik->setChecked(true);
    form->Timer1->stop();
    // The session moves there as the server check's reconnect cycle moves it
    // (a session that cannot be reset is closed and opened anew).
    form->ZConnection1->Disconnect();
    form->ZConnection1->Connect();
    Key(Qt::Key_Return);
    QVERIFY2(boxes->TakeError().contains(kOtherDb), "the refusal names where the session is now");
    QCOMPARE(Pairs(kDb), here);
    QCOMPARE(Pairs(kOtherDb), there);
    QCOMPARE(journal(kOtherDb), QStringLiteral("0"));

    // The reload cycle: the page reads its queue from the new server.
    form->Timer1Timer();
    QTRY_COMPARE(QueueCodes(), (QList<int>{301, 302}));
    QCOMPARE(boxes->errors, QStringList());
    // Ctrl+Z of the pairing made on the first server: refused, naming it; nothing written anywhere.
    Key(Qt::Key_Z, Qt::ControlModifier);
    const QString refused = boxes->TakeError();
    QVERIFY2(refused.contains(QStringLiteral("/%1 adatbázisban").arg(kDb)), qPrintable(refused));
    QCOMPARE(Pairs(kDb), here);
    QCOMPARE(Pairs(kOtherDb), there);
    QCOMPARE(journal(kDb), QStringLiteral("1"));
    QCOMPARE(journal(kOtherDb), QStringLiteral("0"));

    // Back on the first server the pairing can still be taken back there.
    form->RadioButton_data_local->setChecked(true);
    form->Timer1->stop();
    form->Timer1Timer();
    QTRY_VERIFY(QueueCodes().contains(201));
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Pairs(kDb).size(), 4);
    QVERIFY(QueueCodes().contains(202));
}

void TestSuggestionsPage::pagesHearEachOther()
{
    form->Timer1Timer();
    QCOMPARE(boxes->errors, QStringList());
    const int billing = form->ZQuery_partner_3->RecordCount();
    const int logistics = form->ZQuery_partner_4->RecordCount();

    // Stored here: the partner page shows it as soon as it is turned to.
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    QTRY_VERIFY(!Codes(form->ZQuery_partner_4).contains(202));
    QVERIFY(!Codes(form->ZQuery_partner_3).contains(3));
    QCOMPARE(form->Label_t3->text(), QString::number(billing - 1));
    QCOMPARE(form->Label_t4->text(), QString::number(logistics - 1));

    // A partner added meanwhile shows only when the whole queue is read again.
    AdminExec(kDb, QStringLiteral("INSERT INTO partner_4 (kod, nev) VALUES (207, 'Új Partner Kft')"));
    // Taken back on the partner page: back in this page's queue and candidates.
    form->findChild<PartnerUndo *>()->UndoLastPairing();
    form->PageControl1->setCurrentWidget(form->Javaslatok);
    QTRY_VERIFY(QueueCodes().contains(202));
    QVERIFY(!QueueCodes().contains(207));
    QVERIFY2(Progress().contains(QStringLiteral("párosítva ebben a munkamenetben: 0")), qPrintable(Progress()));
    QVERIFY(Progress().contains(QStringLiteral("Pár nélküli logisztikai partner: 4")));

    // Paired on the partner page: gone from the queue and from the candidates.
    page()->QueueView()->setCurrentIndex(page()->Queue()->index(page()->Queue()->Find(202), 0));
    QCOMPARE(CandidateCodes().value(0), 3);
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    form->ZQuery_partner_3->MoveTo(RowOf(form->ZQuery_partner_3, 3));
    form->ZQuery_partner_4->MoveTo(RowOf(form->ZQuery_partner_4, 203));
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    form->PageControl1->setCurrentWidget(form->Javaslatok);
    QTRY_VERIFY(!QueueCodes().contains(203));
    QCOMPARE(CurrentKod(), 202);
    QVERIFY(!CandidateCodes().contains(3));
    QVERIFY(Progress().contains(QStringLiteral("Pár nélküli logisztikai partner: 3")));
    QCOMPARE(boxes->errors, QStringList());
}

void TestSuggestionsPage::buttonsLeaveTheKeysOnTheCandidates_data()
{
    QTest::addColumn<QString>("button");
    for (const char *name : {"StoreButton", "SkipButton", "RefreshButton", "ExportButton"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestSuggestionsPage::buttonsLeaveTheKeysOnTheCandidates()
{
    QFETCH(QString, button);
    auto saved = SuggestionsPage::ChooseExportTarget;
    SuggestionsPage::ChooseExportTarget = [](QWidget *) { return std::optional<SuggestionsPage::ExportTarget>(); };
    QTest::mouseClick(page()->findChild<QPushButton *>(button), Qt::LeftButton);
    SuggestionsPage::ChooseExportTarget = saved;
    QCOMPARE(boxes->errors, QStringList());
    // ↓ and Enter, sent wherever the focus is now, pick and store the best candidate.
    const int best = CandidateCodes().value(0);
    const int partner = CurrentKod();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(page()->Candidates()->Picked(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Pairs().contains(PairOf(best, partner)));
}

void TestSuggestionsPage::ctrlZTakesBackTheLastPairing()
{
    const QStringList before = Pairs();
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    QCOMPARE(Pairs(), With(before, PairOf(3, 202)));
    QVERIFY(form->Pairing->CanUndo());
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(Pairs(), before);
    // The billing name ends in a period; the sentence does not add a second one.
    QVERIFY2(Status().startsWith(QStringLiteral("Visszavonva")) && !Status().endsWith(QStringLiteral("..")),
             qPrintable(Status()));
    // The partner is back in the queue, being worked on, with its candidates again.
    QCOMPARE(QueueCodes().size(), kQueue.size());
    QVERIFY(QueueCodes().contains(202));
    QCOMPARE(CurrentKod(), 202);
    QCOMPARE(CandidateCodes().first(), 3);
    QCOMPARE(page()->Candidates()->Picked(), -1);
    QVERIFY(Progress().contains(QStringLiteral("Pár nélküli logisztikai partner: 4")));
    QVERIFY(Progress().contains(QStringLiteral("párosítva ebben a munkamenetben: 0")));
    QVERIFY(!form->Pairing->CanUndo());
    // Nothing left to take back: said on the page, nothing written.
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QVERIFY(Status().contains(QStringLiteral("Nincs visszavonható")));
    QCOMPARE(Pairs(), before);
}

// The partner taken back returns to its place in the queue by name, wherever
// the operator is working now.
void TestSuggestionsPage::ctrlZPutsThePartnerBackInItsPlace()
{
    auto click = [this](int row) {
        QTest::mouseClick(page()->QueueView()->viewport(), Qt::LeftButton, {},
                          page()->QueueView()->visualRect(page()->Queue()->index(row, 0)).center());
    };
    click(2); // 205 Ürge
    QCOMPARE(CurrentKod(), 205);
    view()->setFocus();
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    QCOMPARE(QueueCodes(), (QList<int>{202, 201, 203}));
    click(0);
    QCOMPARE(CurrentKod(), 202);
    view()->setFocus();
    Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(QueueCodes(), kQueue);
    QCOMPARE(CurrentKod(), 205);
    QCOMPARE(page()->QueueView()->currentIndex().row(), 2);
}

void TestSuggestionsPage::ctrlZInATextBoxUndoesTyping()
{
    Key(Qt::Key_1);
    Key(Qt::Key_Return);
    const QStringList stored = Pairs();
    auto *search = page()->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("tej"));
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(search->text(), QString());
    QCOMPARE(Pairs(), stored);
    QVERIFY(form->Pairing->CanUndo());
}

void TestSuggestionsPage::missingSetUpIsExplained()
{
    AdminExec(kPlainDb, QString::fromUtf8(kFixture));
    OpenWindow(kPlainDb);
    QCOMPARE(boxes->errors, QStringList());
    auto *missing = page()->findChild<QLabel *>(QStringLiteral("SetupMissing"));
    QVERIFY(missing->isVisible());
    QVERIFY2(missing->text().contains(QStringLiteral("suggest.sql")) && missing->text().contains(QStringLiteral("kavro-admin setup")),
             qPrintable(missing->text()));
    QVERIFY(!view()->isVisible());
    QCOMPARE(page()->Candidates()->Count(), 0);
    // The queue is there; Enter stores nothing.
    QCOMPARE(QueueCodes(), kQueue);
    const QStringList before = Pairs(kPlainDb);
    Key(Qt::Key_Return);
    QCOMPARE(Pairs(kPlainDb), before);
    // The rest of the program works as before.
    form->Timer1Timer();
    QCOMPARE(boxes->errors, QStringList());
    QCOMPARE(form->ZQuery_partner_4->RecordCount(), 5);
}

void TestSuggestionsPage::exportWritesTheChosenFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("parok.csv"));
    auto saved = SuggestionsPage::ChooseExportTarget;
    SuggestionsPage::ChooseExportTarget = [&](QWidget *) {
        return std::optional<SuggestionsPage::ExportTarget>({pairing::ExportKind::Pairs, path});
    };
    QTest::mouseClick(page()->findChild<QPushButton *>(QStringLiteral("ExportButton")), Qt::LeftButton);
    SuggestionsPage::ChooseExportTarget = saved;
    QCOMPARE(boxes->errors, QStringList());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.contains("Régi Partner Kft."));
    QVERIFY2(Status().startsWith(QStringLiteral("4 sor exportálva")), qPrintable(Status()));
}

// The real dialog: Qt's own texts in Hungarian (the file types too), the
// workbook offered first, opened in the documents folder and afterwards in the
// folder of the last export, which the settings file keeps.
void TestSuggestionsPage::exportDialogIsHungarianInDocuments()
{
    QVERIFY2(LoadQtTranslations(*qApp), "Qt's Hungarian translations (qt6-translations-l10n) are missing");
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Dokumentumok"));
    const QString older = documents + QStringLiteral("/Régi exportok");
    QVERIFY(QDir().mkpath(older));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(("XDG_DOCUMENTS_DIR=\"" + documents + "\"\n").toUtf8());
    dirs.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    // QSettings reads its location once: point it here for this test only.
    const QString savedSettings = QFileInfo(QFileInfo(SettingsFilePath()).path()).path();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(QStringLiteral("config")));
    struct Restore {
        QByteArray config;
        QString settings;
        ~Restore()
        {
            if (config.isNull())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", config);
            QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
        }
    } restore{savedConfig, savedSettings};
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);

    // Opens the dialog, notes what it shows, then picks file (a name in its
    // folder) or cancels.
    struct Seen {
        QString directory, filter, name, folderType;
        QStringList buttons, filters;
    };
    auto open = [&](const QString &file, Seen &seen) {
        // Looked for until it is open: a dialog left open would hold the test
        // in its event loop instead of failing it.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, &seen, file] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen.directory = dialog->directory().absolutePath();
            seen.filter = dialog->selectedNameFilter();
            seen.filters = dialog->nameFilters();
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                seen.name = name->text();
            for (QPushButton *b : dialog->findChildren<QPushButton *>())
                seen.buttons << b->text();
            if (auto *model = dialog->findChild<QFileSystemModel *>()) {
                if (!QTest::qWaitFor([&] { return model->index(QStringLiteral("/")).isValid() &&
                                             model->index(seen.directory + QStringLiteral("/Régi exportok")).isValid(); }))
                    qWarning("the dialog's folder did not load");
                const QModelIndex folder = model->index(seen.directory + QStringLiteral("/Régi exportok"));
                seen.folderType = folder.siblingAtColumn(2).data().toString();
            }
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            static_cast<QDialog *>(dialog)->accept(); // the Save button's path
        });
        poll.start();
        return SuggestionsPage::ChooseExportTarget(page());
    };

    Seen first;
    const std::optional<SuggestionsPage::ExportTarget> target =
        open(older + QStringLiteral("/parositasok.xlsx"), first);
    QCOMPARE(first.directory, documents);
    QVERIFY2(first.buttons.contains(QStringLiteral("Mégse")), qPrintable(first.buttons.join(QLatin1Char(','))));
    QCOMPARE(first.folderType, QStringLiteral("Mappa"));
    QVERIFY2(first.filters.size() == 6 && first.filters[0].endsWith(QStringLiteral("(*.xlsx)")) &&
                 first.filters[2].endsWith(QStringLiteral("(*.xlsx)")) &&
                 first.filters[3].endsWith(QStringLiteral("(*.csv)")),
             qPrintable(first.filters.join(QLatin1Char(','))));
    QCOMPARE(first.filter, first.filters[0]);
    QCOMPARE(first.name, QStringLiteral("parositasok.xlsx"));
    QVERIFY(target);
    QCOMPARE(target->Kind, pairing::ExportKind::Pairs);
    QCOMPARE(target->Path, older + QStringLiteral("/parositasok.xlsx"));
    QCOMPARE(QSettings(SettingsFilePath(), QSettings::IniFormat).value(QStringLiteral("export/folder")).toString(), older);

    Seen second;
    QVERIFY(!open(QString(), second));
    QCOMPARE(second.directory, older);

    // A folder that has gone since: the documents folder again.
    QVERIFY(QDir(older).removeRecursively());
    Seen third;
    QVERIFY(!open(QString(), third));
    QCOMPARE(third.directory, documents);
}

// The page on the demo data with a candidate picked; KAVRO_SCREENSHOT names a
// PNG file to keep the picture in.
void TestSuggestionsPage::renderOnDemoData()
{
    RunScript(kDb, QFINDTESTDATA("../schema/dev/demo_data.sql"));
    page()->Refresh();
    view()->setFocus();
    Key(Qt::Key_Down);
    QCOMPARE(boxes->errors, QStringList());
    const QImage image = form->grab().toImage();
    QVERIFY(!image.isNull());
    if (qEnvironmentVariableIsSet("KAVRO_SCREENSHOT"))
        QVERIFY(image.save(qEnvironmentVariable("KAVRO_SCREENSHOT")));
}

KAVRO_TEST_MAIN(TestSuggestionsPage)
#include "test_suggestions_page.moc"
