// Changing data through the grids of the real window, with the keys an operator
// uses: Ctrl+Delete with its question, typing into cells, new rows, Escape,
// and writes that cannot be done.

#include "support/TestSupport.h"

#include "app/Unit1.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>

#include <csignal>
#include <memory>

using namespace testsupport;

namespace {

// The window's connection and the admin queries both use this database, so what a grid stored is
// checked through a separate session and not through the window's own view of it.
const QString kDb = QStringLiteral("kavro_grid_edit");
// Milliseconds, as an upper bound only: the polls that take it return as soon as their condition
// holds. It has to stay well above the 2 s statement limit and the 5 s lock used in
// writeThatTimesOut.
constexpr int kWait = 15000;

// Pair list in the start-up view ("csak pár nélküliek"): the two identical Alfa
// rows, then Epszilon. Billing list: Alfa twice (once per pair row), Béta.
// Logistics list: Epszilon, Zéta. Item list of side 3: Alma, Citrom.
const char *const kData = R"SQL(
INSERT INTO partner_3 (kod, nev) VALUES (1, 'Alfa'), (2, 'Béta'), (3, 'Gamma');
INSERT INTO partner_4 (kod, nev) VALUES (11, 'Delta'), (12, 'Epszilon'), (13, 'Zéta');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (1, 'Alfa', NULL, NULL), (1, 'Alfa', NULL, NULL), (NULL, NULL, 12, 'Epszilon'), (3, 'Gamma', 11, 'Delta');
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES (1, 'Alma'), (2, 'Körte'), (3, 'Citrom');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (61, 'Szilva');
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES (1, 'Alma', NULL, NULL), (2, 'Körte', 62, 'Körte négy');
)SQL";

// Pair grid columns.
enum { kNev3, kNev4, kKod3, kKod4 };

QStringList Rows(const QString &sql) { return AdminRows(kDb, sql); }

// Sorting by all four columns makes two readings comparable whatever order the server returns the
// rows in after an update. Duplicates stay visible: the two Alfa rows give two equal strings, so
// losing one of them shows.
QStringList PairRows()
{
    return Rows(QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok ORDER BY 1, 2, 3, 4"));
}

// Reads the display role, which can differ from the stored text:
// letterOutsideWin1250IsStoredAsTyped sees "Alfa ?" here and the exact name only through
// Qt::EditRole.
QString Cell(TDBGrid *grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

// Looks at the first column only and returns the first match, so "Alfa" in DBGrid1 gives row 0
// although row 1 holds the same. Callers must check for -1 before using the result as a row.
int RowOf(TDBGrid *grid, const QString &text)
{
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        if (Cell(grid, row, 0) == text)
            return row;
    return -1;
}

// The lowest pid among the test database's sessions that pg_stat_activity
// shows meeting the condition; 0 when there is none.
int SessionPid(const QString &condition)
{
    // Asked from the postgres database so that the asking session, whose datname differs, cannot
    // match its own query. min(pid) over no rows is NULL, which coalesce turns into 0. The
    // condition is appended after AND, so one containing OR would need its own parentheses.
    return AdminValue(QStringLiteral("postgres"),
                      QStringLiteral("SELECT coalesce(min(pid), 0) FROM pg_stat_activity WHERE datname = '%1' AND %2")
                          .arg(kDb, condition))
        .toInt();
}

QStringList GridColumn(TDBGrid *grid, int column)
{
    QStringList values;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        values << Cell(grid, row, column);
    return values;
}

} // namespace

// Each test gets a newly filled database and a new window from init(). It then moves to a cell
// with Select(), sends keys directly or through Type(), and compares three things: the table read
// by an admin session, the rows the grid shows, and the questions and errors collected in boxes.
// Row numbers written in the tests rest on the lists init() has checked, so a change to kData has
// to be followed through all of them.
class TestGridEdit : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    std::unique_ptr<Boxes> boxes;

    TDBGrid *Grid(const QString &name) { return form->findChild<TDBGrid *>(name); }

    // Puts the grid's page in front, gives it the focus and selects a cell.
    void Select(TDBGrid *grid, int row, int column = 0)
    {
        // The page has to be in front before setFocus(), because a widget on a hidden page does
        // not get the keyboard focus. parentWidget() must be the page itself, so this works only
        // for grids placed directly on a page. Setting the current index also moves the dataset's
        // cursor, and some tests call Select() just to leave an edited row.
        form->PageControl1->setCurrentWidget(grid->parentWidget());
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, column));
    }

    // F2 on the current cell, the old text replaced by typing, then the key that
    // ends the cell; the delegate closes the editor from the event loop.
    bool Type(TDBGrid *grid, const QString &text, Qt::Key end = Qt::Key_Return)
    {
        // Returns false when F2 opened no editor, which sideListsDoNotEdit expects. True means
        // only that the text was typed and the end key sent; whether the value was accepted shows
        // in boxes and in the table.
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        // The focused widget may be a line edit elsewhere in the window, such as a filter field,
        // when the grid refuses to edit. The ancestor check keeps the text from being typed there
        // and taken for a cell edit.
        if (!editor || !grid->isAncestorOf(editor))
            return false;
        // The first typed letter replaces the selection. With an empty text nothing would be
        // typed, and the old content would stay in the cell.
        editor->selectAll();
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(editor, c.toLatin1());
            else // a letter no key of the test keyboard has
                QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The key goes to the editor and not to the grid, as it would for an operator still
        // typing. Down and Up therefore test leaving the row straight out of an open cell.
        QTest::keyClick(editor, end);
        QCoreApplication::processEvents();
        return true;
    }

    QString Errors() const { return boxes->errors.join(QStringLiteral(" / ")); }

private slots:
    void init()
    {
        // The tables must be filled before the window makes its first read, further down.
        FreshDatabase(kDb);
        AdminExec(kDb, QString::fromUtf8(kData));
        // Made before the window, so that it is already in place for whatever the window reports
        // from its construction on.
        boxes = std::make_unique<Boxes>();
        form = std::make_unique<TForm1>();
        // Stopped so that the load cannot run before the connection points at the test server;
        // Timer1Timer() is called by hand once everything is set.
        form->Timer1->stop();
        form->RemoteHostName = QStringLiteral("localhost");
        UseTestServer(*form->ZConnection1, kDb);
        form->Edit_tetel_3->clear();
        form->Edit_tetel_4->clear();
        form->show();
        form->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and Type() would find no
        // editor.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        Dispatch([this] { form->Timer1Timer(); });
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // Fixes the row numbers the tests use: 0 and 1 are the identical Alfa rows, 2 is Epszilon,
        // whose nev_3 is empty. The complete pair Gamma/Delta is in the table but not in this
        // view, so the list has 3 rows where partner_kodok has 4.
        QCOMPARE(GridColumn(form->DBGrid1, kNev3), QStringList({"Alfa", "Alfa", ""}));
        QCOMPARE(GridColumn(form->DBGrid2, 0), QStringList({"Alfa", "Alfa", "Béta"}));
        QCOMPARE(GridColumn(form->DBGrid3, 0), QStringList({"Epszilon", "Zéta"}));
    }

    void cleanup()
    {
        // The window goes first, while boxes still exists for anything it reports on closing. Left
        // to the members' own destruction, the order would be the reverse, as boxes is declared
        // last.
        form.reset();
        boxes.reset();
    }

    void ctrlDeleteAsksThenWritesAtOnce_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("rowText"); // in the grid's first column
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("tableSql");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("afterOk");
        QTest::addColumn<QString>("label");

        const QString partner3 = QStringLiteral("SELECT kod FROM partner_3 ORDER BY kod");
        const QString partner4 = QStringLiteral("SELECT kod FROM partner_4 ORDER BY kod");
        // A count, since the two Alfa rows cannot be told apart: deleting one must take it from 2
        // to 1, and a delete matching by values alone would give 0.
        const QString pairs = QStringLiteral("SELECT count(*) FROM partner_kodok WHERE nev_3 = 'Alfa'");
        const QString items = QStringLiteral("SELECT kod FROM tetel_3 ORDER BY kod");
        // The joined side lists delete the partner itself, not its pair rows.
        for (bool ok : {true, false}) {
            const char *answer = ok ? "OK" : "Cancel";
            QTest::addRow("billing list, %s", answer) << "DBGrid2" << "Béta" << ok << partner3
                                                      << QStringList{"1", "2", "3"} << QStringList{"1", "3"} << "Label_t3";
            QTest::addRow("pair list, %s", answer) << "DBGrid1" << "Alfa" << ok << pairs << QStringList{"2"}
                                                   << QStringList{"1"} << "Label_t3_t4";
        }
        QTest::newRow("logistics list, OK") << "DBGrid3" << "Zéta" << true << partner4 << QStringList{"11", "12", "13"}
                                            << QStringList{"11", "12"} << "Label_t4";
        // The first column of this grid is the code, so "1" finds Alma. The table has three items
        // while the list shows two, because Körte is already paired; the empty label name skips
        // the label check.
        QTest::newRow("item list, OK") << "DBGrid_tetel_3" << "1" << true << items << QStringList{"1", "2", "3"}
                                       << QStringList{"2", "3"} << "";
    }
    void ctrlDeleteAsksThenWritesAtOnce()
    {
        QFETCH(QString, grid);
        QFETCH(QString, rowText);
        QFETCH(bool, ok);
        QFETCH(QString, tableSql);
        QFETCH(QStringList, before);
        QFETCH(QStringList, afterOk);
        QFETCH(QString, label);

        TDBGrid *view = Grid(grid);
        QVERIFY(view);
        // Both are read before the key is sent, as the reference for what the delete may change.
        const int rows = view->model()->rowCount();
        const QStringList pairRows = PairRows();
        QCOMPARE(Rows(tableSql), before);
        const int row = RowOf(view, rowText);
        QVERIFY(row >= 0);
        Select(view, row);
        // Has to be set before the key, because the question is asked and answered inside
        // keyClick().
        boxes->answer = ok;
        QTest::keyClick(view, Qt::Key_Delete, Qt::ControlModifier);

        QCOMPARE(boxes->questions, QStringList{"Delete record?"});
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(Rows(tableSql), ok ? afterOk : before);
        QCOMPARE(view->model()->rowCount(), ok ? rows - 1 : rows);
        // Deleting in DBGrid1 removes a pair row, so only there may partner_kodok change. For
        // Béta, Zéta and the item the pair rows have to stay as they were.
        if (grid != QLatin1String("DBGrid1"))
            QCOMPARE(PairRows(), pairRows);
        // The label shows the number of rows listed, so after OK on the pair list it goes from 3
        // to 2, and after Cancel it stays at 3.
        if (!label.isEmpty())
            QCOMPARE(form->findChild<QLabel *>(label)->text(), QString::number(view->model()->rowCount()));
    }

    void pairListEditWritesOneOfTwoIdenticalRows_data()
    {
        QTest::addColumn<int>("leaveKey");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("down to the next row") << int(Qt::Key_Down);
    }
    void pairListEditWritesOneOfTwoIdenticalRows()
    {
        QFETCH(int, leaveKey);
        TDBGrid *grid = form->DBGrid1;
        // Row 1 is the second of two rows equal in all four columns. An update that looked for the
        // old values alone would change both and give two "Alfa Kft"; exactly one may change, and
        // the grid must show it in row 1, where it was typed.
        Select(grid, 1, kNev3);
        QVERIFY(Type(grid, QStringLiteral("Alfa Kft"), Qt::Key(leaveKey)));
        QTRY_COMPARE_WITH_TIMEOUT(Rows("SELECT nev_3 FROM partner_kodok WHERE partner_kod_3 = 1 ORDER BY 1"),
                                  QStringList({"Alfa", "Alfa Kft"}), kWait);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(GridColumn(grid, kNev3), QStringList({"Alfa", "Alfa Kft", ""}));
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);

        // The other row is still found by what the list read.
        Select(grid, 0, kNev3);
        QVERIFY(Type(grid, QStringLiteral("Alfa Bt")));
        QTRY_COMPARE_WITH_TIMEOUT(Rows("SELECT nev_3 FROM partner_kodok WHERE partner_kod_3 = 1 ORDER BY 1"),
                                  QStringList({"Alfa Bt", "Alfa Kft"}), kWait);
        // Still the 4 rows of the fixture: neither edit was written as an extra row or removed
        // one.
        QCOMPARE(Rows("SELECT count(*) FROM partner_kodok"), QStringList{"4"});
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    }

    void newRowIsWritten_data()
    {
        QTest::addColumn<bool>("insertKey");
        QTest::newRow("Insert key") << true;
        QTest::newRow("down past the last row") << false;
    }
    void newRowIsWritten()
    {
        QFETCH(bool, insertKey);
        TDBGrid *grid = form->DBGrid_tetel_3;
        QCOMPARE(grid->model()->rowCount(), 2);
        // Insert opens the new row in the place of the current one, so from row 0 it is at index
        // 0. Down opens one only from the last row, here row 1, and puts it behind, at index 2.
        Select(grid, insertKey ? 0 : 1);
        QTest::keyClick(grid, insertKey ? Qt::Key_Insert : Qt::Key_Down);
        const int at = insertKey ? 0 : 2;
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->currentIndex().row(), at);
        QCOMPARE(form->ZQuery_tetel_3->State(), TDataSetState::Insert);

        // Tab goes on to the next cell of the same row; Enter writes the row.
        QVERIFY(Type(grid, QStringLiteral("7"), Qt::Key_Tab));
        QCOMPARE(grid->currentIndex(), grid->model()->index(at, 1));
        // Leaving a cell with Tab keeps the value in the grid only. The table still has its 3
        // items until Enter writes the whole row, so the code and the name arrive together.
        QCOMPARE(Rows("SELECT count(*) FROM tetel_3"), QStringList{"3"});
        QVERIFY(Type(grid, QStringLiteral("Barack")));
        QTRY_COMPARE_WITH_TIMEOUT(Rows("SELECT kod, lang_0000040e FROM tetel_3 ORDER BY kod"),
                                  QStringList({"1|Alma", "2|Körte", "3|Citrom", "7|Barack"}), kWait);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // The written row stays at the index where it was opened, even at 0 with code 7 above code
        // 1.
        QCOMPARE(Cell(grid, at, 0), QStringLiteral("7"));
        QCOMPARE(Cell(grid, at, 1), QStringLiteral("Barack"));
        QCOMPARE(form->ZQuery_tetel_3->State(), TDataSetState::Browse);
    }

    void untouchedNewRowIsDropped_data()
    {
        QTest::addColumn<bool>("focusLeaves");
        QTest::newRow("focus leaves the grid") << true;
        QTest::newRow("cursor goes to another row") << false;
    }
    void untouchedNewRowIsDropped()
    {
        QFETCH(bool, focusLeaves);
        TDBGrid *grid = form->DBGrid1;
        const QStringList before = PairRows();
        Select(grid, 1);
        QTest::keyClick(grid, Qt::Key_Insert);
        // The unwritten row counts at once, in the grid and in the label: 3 + 1 = 4.
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("4"));

        if (focusLeaves) {
            form->Edit_partner_3->setFocus();
            // The loss of focus is polled for because the row may be dropped only once the event
            // loop runs; the move with Up below is expected to drop it at once.
            QTRY_COMPARE(grid->model()->rowCount(), 3);
        } else {
            QTest::keyClick(grid, Qt::Key_Up);
            QCOMPARE(grid->model()->rowCount(), 3);
            // The new row stood at index 1, so Up leads to row 0, and dropping a row below it
            // leaves that index unchanged.
            QCOMPARE(grid->currentIndex().row(), 0);
        }
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);
        QCOMPARE(GridColumn(grid, kNev3), QStringList({"Alfa", "Alfa", ""}));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("3"));
        QCOMPARE(PairRows(), before);
    }

    void escapeAbandonsTheRow_data()
    {
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<bool>("cellCommitted");
        QTest::newRow("typing in a cell") << false << false;
        QTest::newRow("a cell already left with Tab") << false << true;
        QTest::newRow("new row") << true << true;
    }
    void escapeAbandonsTheRow()
    {
        QFETCH(bool, newRow);
        QFETCH(bool, cellCommitted);
        TDBGrid *grid = form->DBGrid1;
        const QStringList before = PairRows();
        // With Insert the new row takes index 2 and Epszilon moves to 3, so the checks on row 2
        // below serve the edited row and the new one alike.
        Select(grid, 2, kNev3);
        if (newRow)
            QTest::keyClick(grid, Qt::Key_Insert);
        if (cellCommitted) {
            // Tab leaves Omega in nev_3 and goes on to nev_4, where Psi is then typed. A single
            // Escape has to undo both, which is why the two columns are compared afterwards.
            QVERIFY(Type(grid, QStringLiteral("Omega"), Qt::Key_Tab));
            QCOMPARE(Cell(grid, 2, kNev3), QStringLiteral("Omega"));
        }
        QVERIFY(Type(grid, QStringLiteral("Psi"), Qt::Key_Escape));

        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);
        QCOMPARE(GridColumn(grid, kNev3), QStringList({"Alfa", "Alfa", ""}));
        QCOMPARE(GridColumn(grid, kNev4), QStringList({"", "", "Epszilon"}));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("3"));
        // Leaving the row afterwards writes nothing either.
        Select(grid, 0);
        QCOMPARE(PairRows(), before);
    }

    void rowChangedByAnotherSession_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("leaveKey");
        QTest::newRow("edit, Enter") << true << int(Qt::Key_Return);
        QTest::newRow("edit, up to another row") << true << int(Qt::Key_Up);
        QTest::newRow("delete") << false << 0;
    }
    void rowChangedByAnotherSession()
    {
        QFETCH(bool, edit);
        QFETCH(int, leaveKey);
        TDBGrid *grid = form->DBGrid1;
        // The list has read "Epszilon" by now, and the update below changes the row behind its
        // back. What the grid remembers no longer matches the table, and the write has to notice
        // that.
        Select(grid, 2, kNev4);
        AdminExec(kDb, QStringLiteral("UPDATE partner_kodok SET nev_4 = 'Epszilon Bt' WHERE partner_kod_4 = 12"));
        // Taken after the other session's update, so it contains "Epszilon Bt". Comparing with it
        // later proves that the edit or delete did not overwrite that value.
        const QStringList before = PairRows();
        if (edit) {
            QVERIFY(Type(grid, QStringLiteral("Epszilon Zrt"), Qt::Key(leaveKey)));
            QTRY_VERIFY_WITH_TIMEOUT(!boxes->errors.isEmpty(), kWait);
        } else {
            // The answer is not set here, so this case relies on boxes->answer starting out as OK;
            // with Cancel no delete would be tried and no error would come.
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        }
        // Exactly one message, also when the row was left with Up: the failed write must not be
        // tried and reported again as the cursor moves.
        QCOMPARE(boxes->errors.size(), 1);
        // The two Hungarian phrases say that someone else changed or deleted the row, and that
        // nothing was changed.
        QVERIFY2(boxes->errors.first().contains(QStringLiteral("más módosította vagy törölte")) &&
                     boxes->errors.first().contains(QStringLiteral("semmi sem változott")),
                 qPrintable(Errors()));
        QCOMPARE(PairRows(), before);
        // The list was read again: it shows what the other session stored.
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);
        QCOMPARE(GridColumn(grid, kNev4), QStringList({"", "", "Epszilon Bt"}));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("3"));
    }

    void valueTheColumnCannotTake_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The expected texts are PostgreSQL's own, so these cases need a server that reports its
        // errors in English.
        QTest::newRow("text in a number column") << int(kKod3) << "egy" << "invalid input syntax for type integer";
        // 501 letters, one more than the column takes.
        QTest::newRow("name longer than its column") << int(kNev3) << QString(501, QLatin1Char('x'))
                                                     << "value too long for type character varying(500)";
    }
    void valueTheColumnCannotTake()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, error);
        TDBGrid *grid = form->DBGrid1;
        const QStringList before = PairRows();
        // The value the cell has to return to after the refusal: "1" for the code, "Alfa" for the
        // name.
        const QString shown = Cell(grid, 0, column);
        Select(grid, 0, column);
        QVERIFY(Type(grid, text));
        QTRY_VERIFY_WITH_TIMEOUT(!boxes->errors.isEmpty(), kWait);
        Select(grid, 1); // leaving the row writes nothing more
        QCOMPARE(boxes->errors.size(), 1);
        QVERIFY2(boxes->errors.first().contains(error), qPrintable(Errors()));
        QCOMPARE(PairRows(), before);
        QCOMPARE(Cell(grid, 0, column), shown);
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);
    }

    // A letter WIN1250 lacks is stored as typed; the row shows it rewritten and
    // marked, and a later edit of the row finds it by its exact name.
    void letterOutsideWin1250IsStoredAsTyped()
    {
        TDBGrid *grid = form->DBGrid1;
        Select(grid, 0, kNev3);
        QVERIFY(Type(grid, QStringLiteral("Alfa 漢")));
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // The pattern needs a blank after Alfa, so the other row, plain "Alfa", does not match and
        // one result is expected.
        QCOMPARE(Rows(QStringLiteral("SELECT nev_3 FROM partner_kodok WHERE nev_3 LIKE 'Alfa %'")),
                 QStringList{QStringLiteral("Alfa 漢")});
        QCOMPARE(Cell(grid, 0, kNev3), QStringLiteral("Alfa ?"));
        QCOMPARE(grid->model()->index(0, kNev3).data(Qt::EditRole).toString(), QStringLiteral("Alfa 漢"));
        // The letter is in nev_3, yet the background is checked on nev_4: the mark covers other
        // cells of the row too. Row 1, with nothing rewritten, must have none.
        QVERIFY(grid->model()->index(0, kNev4).data(Qt::BackgroundRole).isValid());
        QVERIFY(!grid->model()->index(1, kNev4).data(Qt::BackgroundRole).isValid());

        // Editing another column of the same row makes the write look the row up again. Searching
        // for the displayed "Alfa ?" would find nothing, so this passes only if the exact name was
        // kept.
        Select(grid, 0, kNev4);
        QVERIFY(Type(grid, QStringLiteral("Gamma")));
        Select(grid, 1);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(Rows(QStringLiteral("SELECT nev_3 || '/' || nev_4 FROM partner_kodok WHERE nev_3 LIKE 'Alfa %'")),
                 QStringList{QStringLiteral("Alfa 漢/Gamma")});
    }

    void writeAfterLostSession()
    {
        TDBGrid *grid = form->DBGrid1;
        Select(grid, 2, kNev4);
        // The window's server session ends while the cursor is already on the row, so the loss
        // comes to light only with the write. The value must still be stored, and the operator
        // gets no message.
        TerminateSessions(kDb);
        QVERIFY(Type(grid, QStringLiteral("Epszilon Zrt")));
        QTRY_COMPARE_WITH_TIMEOUT(Rows("SELECT nev_4 FROM partner_kodok WHERE partner_kod_4 = 12"),
                                  QStringList{"Epszilon Zrt"}, kWait);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // The list written through keeps its rows across the new session.
        QVERIFY(form->ZQuery_partner->Active());
        QCOMPARE(GridColumn(grid, kNev4), QStringList({"", "", "Epszilon Zrt"}));
    }

    // "Delete record?" runs an event loop of its own, in which a reload armed
    // just before (a radio button) can reopen the list with the cursor on its
    // first row. OK deletes the row that was asked about, or nothing when the
    // reloaded list no longer has it.
    void deleteRemovesTheRowAskedAbout_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<bool>("stillListed");
        QTest::newRow("same list read again") << "RadioButton_data_local" << true;
        QTest::newRow("pair view changed, row not listed") << "RadioButton_csak_paroztatott" << false;
    }
    void deleteRemovesTheRowAskedAbout()
    {
        QFETCH(QString, radio);
        QFETCH(bool, stillListed);
        TDBGrid *grid = form->DBGrid1;
        Select(grid, 2, kNev4);
        QCOMPARE(Cell(grid, 2, kNev4), QStringLiteral("Epszilon"));
        const QStringList before = PairRows();
        bool reloaded = false;
        // Runs while the question is open. qWaitFor() processes events, which lets Timer1 fire and
        // reload the list; the timer being inactive again is the sign that it did.
        boxes->whileAsking = [&] {
            reloaded = QTest::qWaitFor([&] { return !form->Timer1->isActive(); }, kWait);
        };
        form->findChild<QRadioButton *>(radio)->click();
        // Proves that the click armed the reload and that it is still pending when the delete key
        // comes.
        QVERIFY(form->Timer1->isActive());
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);

        // Also fails when the question was never asked, because then nothing sets the flag.
        QVERIFY(reloaded);
        QCOMPARE(boxes->questions, QStringList{"Delete record?"});
        if (stillListed) {
            QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
            QStringList after = before;
            // The text AdminRows gives for the Epszilon row, with NULL written as <null>. The size
            // check below makes sure that exactly one row was taken out of the expectation. A
            // delete following the reloaded cursor would remove an Alfa row instead.
            after.removeAll(QStringLiteral("<null>|<null>|12|Epszilon"));
            QCOMPARE(after.size(), before.size() - 1);
            QCOMPARE(PairRows(), after);
            QVERIFY(!GridColumn(grid, kNev4).contains(QStringLiteral("Epszilon")));
        } else {
            const QString error = boxes->TakeError();
            QVERIFY2(error.contains(QStringLiteral("nincs a listában")) && error.contains(QStringLiteral("semmi")),
                     qPrintable(error));
            QCOMPARE(PairRows(), before);
            // This view lists complete pairs only, so Gamma is its single row. It would be the one
            // lost if the delete took whatever row the cursor is on.
            QCOMPARE(GridColumn(grid, kNev3), QStringList{"Gamma"});
        }
    }

    // Ctrl+click or Ctrl+Space on the selected row must not take the highlight
    // away from the row the list is on.
    void currentRowStaysSelected_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("click");
        for (const char *grid : {"DBGrid2", "DBGrid3"}) {
            QTest::addRow("%s, Ctrl+click", grid) << grid << true;
            QTest::addRow("%s, Ctrl+Space", grid) << grid << false;
        }
        QTest::newRow("DBGrid1, Ctrl+click") << "DBGrid1" << true;
    }
    void currentRowStaysSelected()
    {
        QFETCH(QString, grid);
        QFETCH(bool, click);
        TDBGrid *view = Grid(grid);
        Select(view, 1);
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        // In a Qt view Ctrl with a click or with Space normally toggles the selection, which would
        // leave a current row without highlight.
        if (click)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(view->currentIndex()).center());
        else
            QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);

        // RecNo counts from 0 here, so 1 is the row chosen by Select().
        QCOMPARE(view->DataSource()->DataSet()->RecNo(), 1);
        QCOMPARE(view->currentIndex().row(), 1);
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        // Grids that select whole rows must have every cell of the row highlighted, not just the
        // current one.
        if (view->ReadOnlyRowSelect())
            QVERIFY(view->selectionModel()->isRowSelected(1, {}));
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    }

    // A delete moves the current row like any other move: automatic filtering
    // follows the logistics partner the list is now on.
    void deleteInLogisticsListMovesAutomaticFilter()
    {
        form->CheckBox_aut->setChecked(true);
        Select(form->DBGrid3, 1);
        QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("Zéta"));
        // Created after Select(), which itself moves the filter to Zéta, so it counts only the
        // reads that follow the delete.
        QSignalSpy billingReads(form->ZQuery_partner_3, &TZQuery::Reset);
        QTest::keyClick(form->DBGrid3, Qt::Key_Delete, Qt::ControlModifier);

        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(GridColumn(form->DBGrid3, 0), QStringList{"Epszilon"});
        // Zéta was the last row, so the cursor falls back to row 0, Epszilon, and the filter text
        // and the billing list have to follow.
        QCOMPARE(form->ZQuery_partner_4->RecNo(), 0);
        QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("Epszilon"));
        QVERIFY(billingReads.count() >= 1);
        QVERIFY(form->ZQuery_partner_3->Active());
    }

    // A write that reaches its bound is cancelled on the server. When the
    // server answers the cancel, nothing changed and the grid says so; when it
    // does not, nobody knows whether the row was stored: the window says that
    // and reads the list again. Either way the grid ends up showing what the
    // table holds once the abandoned statement has ended.
    void writeThatTimesOut_data()
    {
        QTest::addColumn<bool>("cancelAnswered");
        QTest::newRow("row locked by another session") << true;
        QTest::newRow("server process of the session stalled") << false;
    }
    void writeThatTimesOut()
    {
        QFETCH(bool, cancelAnswered);
        // The write gives up after 2 s, while the other session holds its row lock for about 5 s,
        // so the lock cannot be released in time.
        form->ZConnection1->StatementTimeoutMs = 2000;
        TDBGrid *grid = form->DBGrid1;
        Select(grid, 2, kNev4);
        const QStringList before = PairRows();

        std::unique_ptr<Meanwhile> stall;
        int stalledPid = 0;
        // Continues a stopped server process also when a failing check returns early. Being
        // declared after stall, it is destroyed before it, so the process runs again by the time
        // the background work is torn down. The test for 0 matters because kill() with pid 0 would
        // signal the test's own process group.
        struct Resume {
            int *pid;
            ~Resume()
            {
                if (*pid)
                    kill(*pid, SIGCONT);
            }
        } resume{&stalledPid};
        if (cancelAnswered) {
            stall = std::make_unique<Meanwhile>([] {
                AdminExec(kDb, QStringLiteral("BEGIN; SELECT 1 FROM partner_kodok WHERE partner_kod_4 = 12 FOR UPDATE;"
                                              "SELECT pg_sleep(5); COMMIT"));
            });
            // The sleep comes after SELECT ... FOR UPDATE in the same batch, so a session seen
            // sleeping already holds the row lock.
            QVERIFY(QTest::qWaitFor([] { return SessionPid(QStringLiteral("wait_event = 'PgSleep'")) != 0; }, kWait));
        } else {
            // The statement sleeps a moment in a trigger; its server process is
            // stopped right then, so neither its answer nor the cancel's comes.
            AdminExec(kDb, QStringLiteral("CREATE FUNCTION t_slow() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN PERFORM pg_sleep(1); RETURN NEW; END $$;"
                                          "CREATE TRIGGER t_slow BEFORE UPDATE ON partner_kodok "
                                          "FOR EACH ROW EXECUTE FUNCTION t_slow()"));
            // Has to run alongside the write, because Type() below is busy waiting for the server.
            // The trigger's sleep gives it 1 s to find the session and stop it. SIGSTOP reaches
            // the process only if the server runs on this machine and the test may signal it;
            // stalledPid is set only when that worked.
            stall = std::make_unique<Meanwhile>([&stalledPid] {
                int pid = 0;
                if (QTest::qWaitFor([&pid] { return (pid = SessionPid(QStringLiteral("wait_event = 'PgSleep'"))) != 0; },
                                    kWait) &&
                    kill(pid, SIGSTOP) == 0)
                    stalledPid = pid;
            });
        }
        QVERIFY(Type(grid, QStringLiteral("Epszilon Zrt")));
        QCOMPARE(stall->Error(), QString());
        // Without a stopped process the write would simply have succeeded, and the checks below
        // would be about another case.
        if (!cancelAnswered)
            QVERIFY(stalledPid);

        const QString error = boxes->TakeError();
        QVERIFY2(error.contains(QStringLiteral("nem válaszolt")), qPrintable(error));
        if (cancelAnswered) {
            // The cancel was answered, so the outcome is known: the message says that nothing
            // changed, and the connection stays usable.
            QVERIFY2(error.contains(QStringLiteral("semmi sem változott")), qPrintable(error));
            QVERIFY(form->ZConnection1->Connected());
        } else {
            // The outcome is unknown here: the message has to say so and speak of reading again,
            // and it is not asked to claim that nothing changed.
            QVERIFY2(error.contains(QStringLiteral("nem tudni")) && error.contains(QStringLiteral("újra")),
                     qPrintable(error));
        }
        // The list shows what the table holds now.
        QVERIFY(form->ZQuery_partner->Active());
        QCOMPARE(form->ZQuery_partner->State(), TDataSetState::Browse);
        QCOMPARE(GridColumn(grid, kNev4), QStringList({"", "", "Epszilon"}));

        // Once the abandoned statement has ended, the table still holds what
        // the grid shows.
        if (stalledPid) {
            kill(stalledPid, SIGCONT);
            // Set back to 0 so that Resume does not signal this pid a second time, when it might
            // belong to another process.
            stalledPid = 0;
        }
        stall.reset();
        // The table may be compared only when no statement of the window's user is running any
        // more; read earlier, it would miss an abandoned update that still commits afterwards.
        QVERIFY(QTest::qWaitFor(
            [] { return SessionPid(QStringLiteral("usename = 'Kavrosoftix_egyesit_User' AND state <> 'idle'")) == 0; },
            kWait));
        QCOMPARE(PairRows(), before);
    }

    void sideListsDoNotEdit()
    {
        for (TDBGrid *grid : {form->DBGrid2, form->DBGrid3}) {
            const int rows = grid->model()->rowCount();
            Select(grid, 0);
            // Type() returning false shows that F2 opened no editor in these lists.
            QVERIFY(!Type(grid, QStringLiteral("x")));
            QTest::keyClick(grid, Qt::Key_Insert);
            // DBGrid3 has 2 rows, so the second Down is pressed on its last row, the move that
            // opens a new row in DBGrid_tetel_3. Here the row count and the Browse state must not
            // change.
            QTest::keyClick(grid, Qt::Key_Down);
            QTest::keyClick(grid, Qt::Key_Down);
            QCOMPARE(grid->model()->rowCount(), rows);
            QCOMPARE(grid->DataSource()->DataSet()->State(), TDataSetState::Browse);
        }
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    }
};

KAVRO_TEST_MAIN(TestGridEdit)
#include "test_grid_edit.moc"
