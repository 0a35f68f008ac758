// F1 on every page of the real window: the help shows that page's keys and
// what it is for, the same text as the page's section of the operator's guide
// (docs/kezeles.md), without blocking (it is no modal box).

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "widgets/PageHelp.h"

#include <QTabWidget>
#include <QTest>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_page_help");

} // namespace

// One test function run once per data row: each row names a page, the title its help must begin
// with and the words it must contain. The window is built anew inside the function, so no row
// depends on the page or help another row left open.
class TestPageHelp : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, not once per function, so each row starts with a
    // fresh database and an empty error list.
    void init()
    {
        FreshDatabase(kDb);
        boxes = std::make_unique<Boxes>();
    }
    // Runs after the test function has returned, even on a failed check, so the local form is
    // already gone when the boxes go.
    void cleanup() { boxes.reset(); }
    void f1ShowsThePagesKeys_data();
    void f1ShowsThePagesKeys();

private:
    std::unique_ptr<Boxes> boxes;
};

void TestPageHelp::f1ShowsThePagesKeys_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("says"); // what the help must name
    // For this row the help must start with "A partnerek oldala", contain all four words and hold
    // none of the other four titles. The first column is the object name of the page widget, not
    // its visible caption.
    QTest::newRow("partners") << "TabSheet2" << "A partnerek oldala"
                              << QStringList{"párosítás", "Ctrl+Z", "Ctrl+Delete", "automatikus szűrés"};
    QTest::newRow("items") << "TabSheet1" << "A tételek oldala" << QStringList{"Enter", "Ctrl+Delete", "kis- és nagybetű"};
    QTest::newRow("suggestions") << "Javaslatok" << "A javaslatok oldala"
                                 << QStringList{"Ctrl+→", "Ctrl+F", "1–9", "Nincs párja", "F5", "Munkasor"};
    QTest::newRow("review") << "BiztosParok" << "A biztos párok oldala"
                            << QStringList{"szóköz", "Bejelöltek tárolása", "Oldal kihagyása", "Ctrl+Z"};
    QTest::newRow("no counterpart") << "BiztosNincsPar" << "A biztosan pár nélküliek oldala"
                                    << QStringList{"szóköz", "Nincs párja", "Oldal kihagyása", "Ctrl+Z"};
}

void TestPageHelp::f1ShowsThePagesKeys()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(QStringList, says);
    TForm1 form;
    form.Timer1->stop();
    UseTestServer(*form.ZConnection1, kDb);
    form.RadioButton_data_local->setChecked(true);
    // Stopped again because the radio button was changed since the first stop; a running timer
    // could fire while the waits below process events.
    form.Timer1->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *shown = form.PageControl1->findChild<QWidget *>(page);
    QVERIFY(shown);
    form.PageControl1->setCurrentWidget(shown);
    // focusWidget() is null when nothing on the page has taken focus; the key then goes to the tab
    // widget itself.
    QTest::keyClick(form.PageControl1->currentWidget()->focusWidget() ? form.PageControl1->currentWidget()->focusWidget()
                                                                        : form.PageControl1,
                    Qt::Key_F1);
    PageHelp *help = nullptr;
    // Looked up anew on each poll until it exists and is visible, so help that appears a little
    // later also passes.
    QTRY_VERIFY((help = form.findChild<PageHelp *>(QStringLiteral("PageHelp"))) && help->isVisible());
    QVERIFY(!help->isModal());
    const QString text = help->Text();
    QVERIFY2(text.startsWith(title), qPrintable(text));
    for (const QString &word : says)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" not in:\n") + text));
    QVERIFY2(!text.contains(QStringLiteral(".png")), "the pictures stay in the guide");
    // Only this page's section: no other page's title.
    for (const char *other : {"A partnerek oldala", "A tételek oldala", "A javaslatok oldala", "A biztos párok oldala",
                              "A biztosan pár nélküliek oldala"})
        if (title != QString::fromUtf8(other))
            QVERIFY2(!text.contains(QString::fromUtf8(other)), other);
    QCOMPARE(boxes->errors, QStringList());
    // KAVRO_SCREENSHOT_DIR names a folder to keep a picture of the help in.
    if (qEnvironmentVariableIsSet("KAVRO_SCREENSHOT_DIR"))
        QVERIFY(help->grab().save(qEnvironmentVariable("KAVRO_SCREENSHOT_DIR") + QStringLiteral("/help-%1.png").arg(page)));
}

KAVRO_TEST_MAIN(TestPageHelp)
#include "test_page_help.moc"
