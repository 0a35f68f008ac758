// Input the window must take without harm: any text typed into the filter
// boxes, names and codes at the edges of what the tables hold, text the
// session's code page cannot carry, NULL names, and grid values a column cannot
// take. Each ends in a correct list or a clear error; no table changes on its
// own, and typed text reaches the server only as a bound value.

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/Win1250.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_bad_input");

// The same names on both partner sides and among the items of side 3; the
// codes are the same in the three tables.
const char *const kData = R"SQL(
TRUNCATE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;
CREATE TEMP TABLE names (kod integer, nev text);
INSERT INTO names VALUES
    (1, 'O''Brien Kft'), (2, '100% Bio Bt'), (3, 'A_B Zrt'), (4, 'AxB Zrt'), (5, 'C:\temp Kft'),
    (6, '"Idézett" Kft'), (7, 'alfa kft'), (8, 'Alfa Kft'), (9, 'Őz Bt'), (10, '€uró Kft'), (11, 'C:%');
INSERT INTO partner_3 SELECT kod, nev FROM names;
INSERT INTO partner_4 SELECT kod, nev FROM names;
INSERT INTO tetel_3 SELECT kod, nev FROM names;
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES (1, 'Szilva');
)SQL";

using Kods = QList<int>;
// In ascending order, as the sorted codes of a list are compared with it.
const Kods kAll{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// All six tables as one checksum.
QString Tables()
{
    // Taken before and after an action; equal values show that the action left the contents of the
    // tables alone.
    return TablesChecksum(kDb, {QStringLiteral("partner_3"), QStringLiteral("partner_4"), QStringLiteral("partner_kodok"),
                                QStringLiteral("tetel_3"), QStringLiteral("tetel_4"), QStringLiteral("tetel_kodok")});
}

// The server's log (scripts/pgcluster.sh sends it to $KAVRO_PGDIR/log/
// postgresql.log; this database logs every statement), read as entries of the
// program's sessions on this database: "LOG:  execute <unnamed>: SELECT ...",
// "DETAIL:  parameters: $1 = '...'". A value's line breaks continue on lines
// that start with a tab.
class ServerLog {
public:
    ServerLog() : m_path(qEnvironmentVariable("KAVRO_PGDIR") + QStringLiteral("/log/postgresql.log")) {}
    // Remembers the present size of the log, so that Entries reads just what is written after this
    // call. Without a mark it reads from the start.
    void Mark() { m_mark = QFileInfo(m_path).size(); }
    // Reads from the mark to the end and puts the log's lines together into entries. A line with
    // the log's prefix starts a new entry; one that starts with a tab continues the last.
    QStringList Entries() const
    {
        QFile file(m_path);
        // A log that cannot be read gives an empty list, like one in which nothing happened.
        // initTestCase therefore insists on finding statements before other cases rely on finding
        // none.
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_mark))
            return {};
        // The captured word is user@database. It may be empty, so lines of server processes
        // without a session still count as starts and end the entry before them.
        static const QRegularExpression start(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+ \\S+ \\[\\d+\\] (\\S*) "));
        const QString ours = QStringLiteral("Kavrosoftix_egyesit_User@") + kDb;
        QStringList entries;
        // Kept from line to line: a continuation has no prefix of its own and belongs to whichever
        // session wrote the line before it.
        bool inOurs = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const QRegularExpressionMatch match = start.match(line);
            if (match.hasMatch()) {
                // Other databases and the administrator's own sessions on this one write to the
                // same log; they are left out by this comparison.
                inOurs = match.captured(1) == ours;
                if (inOurs)
                    entries << line.mid(match.capturedLength());
            } else if (inOurs && line.startsWith(QLatin1Char('\t'))) {
                // mid(1) takes off the tab the server put in, so the value comes back as it was
                // sent, line breaks included.
                entries.last() += QLatin1Char('\n') + line.mid(1);
            }
        }
        return entries;
    }
    // The statement texts, without their parameters.
    QStringList Statements() const
    {
        QStringList statements;
        // Both forms count: "execute" for a prepared statement with bound values, "statement" for
        // plain text such as BEGIN or COMMIT.
        for (const QString &entry : Entries())
            if (entry.startsWith(QLatin1String("LOG:  execute ")) || entry.startsWith(QLatin1String("LOG:  statement: ")))
                statements << entry;
        return statements;
    }
    // The bound values as the log writes them, one string for each statement that had any. The 21
    // characters taken off are the length of "DETAIL:  parameters: ", so what is left starts at
    // "$1 = ".
    QStringList Parameters() const
    {
        QStringList parameters;
        for (const QString &entry : Entries())
            if (entry.startsWith(QLatin1String("DETAIL:  parameters: ")))
                parameters << entry.mid(21);
        return parameters;
    }

private:
    QString m_path;
    qint64 m_mark = 0;
};

// Builds the log's form of a single text value, with apostrophes doubled: O' becomes $1 = 'O'''.
// It fits statements with exactly one parameter.
QString Quoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("$1 = '") + quoted + QLatin1Char('\'');
}

// The filter box a case types into. EditOf gives its edit field and ListsOf the lists it reopens.
enum class Box { Partner3, Partner4, Item3 };

// Grid columns of the pair list and of the item list.
enum { kNev3, kNev4, kKod3, kKod4 };
enum { kItemKod, kItemNev };

} // namespace

// Needed so that a Box can be a column of the test data; it has to stand outside the unnamed
// namespace and before the first use.
Q_DECLARE_METATYPE(Box)

class TestBadInput : public QObject {
    Q_OBJECT

    std::unique_ptr<Boxes> boxes;
    std::unique_ptr<TForm1> form;
    ServerLog serverLog;
    // Recorded once in initTestCase and compared in typedFilter, where other text must send the
    // very same statements.
    QMap<Box, QStringList> templateStatements; // what an empty filter sends

    QString Errors() const { return boxes->errors.join(QStringLiteral(" / ")); }

    // Replaces the form by a fresh one on the test database, with its lists loaded. Tests that
    // alter the tables or a query's handlers call it to get back to a known state.
    void NewForm()
    {
        // Destroyed before the new one is made; assigning alone would build the second form while
        // the first still lived.
        form.reset();
        form = std::make_unique<TForm1>();
        form->RemoteHostName = QStringLiteral("localhost");
        UseTestServer(*form->ZConnection1, kDb);
        // The timer's work is done by hand below instead, at a known moment, and its errors can be
        // checked right after.
        form->Timer1->stop();
        form->Edit_tetel_3->clear();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Dispatch([this] { form->Timer1Timer(); });
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    }

    // Item3 leaves the switch and takes the return below it, so every path returns a field and a
    // new enumerator would still get the compiler's warning.
    QLineEdit *EditOf(Box box) const
    {
        switch (box) {
        case Box::Partner3:
            return form->Edit_partner_3;
        case Box::Partner4:
            return form->Edit_partner_4;
        case Box::Item3:
            break;
        }
        return form->Edit_tetel_3;
    }
    // The lists the box's Enter reopens.
    QList<TZQuery *> ListsOf(Box box) const
    {
        // The logistics box filters both partner lists. Its own list comes first, which
        // typedFilter relies on when it looks for the closed list after an error.
        switch (box) {
        case Box::Partner3:
            return {form->ZQuery_partner_3};
        case Box::Partner4:
            return {form->ZQuery_partner_4, form->ZQuery_partner_3};
        case Box::Item3:
            break;
        }
        return {form->ZQuery_tetel_3};
    }

    // setText puts the whole text in at once, so control characters and NUL need no key of their
    // own; the Return key then starts the filter as a user would.
    void Type(Box box, const QString &text)
    {
        QLineEdit *edit = EditOf(box);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Turning it off sets NOT NULL again, which PostgreSQL refuses while a row still has a missing
    // name; the rows must be gone first.
    void WithNullableNames(bool on)
    {
        AdminExec(kDb, QStringLiteral("ALTER TABLE partner_3 ALTER nev %1 NOT NULL; ALTER TABLE partner_4 ALTER nev %1 NOT NULL")
                           .arg(on ? QStringLiteral("DROP") : QStringLiteral("SET")));
    }

    // Lets the side list show partners without a name too: the name filter
    // (a LIKE) never lists them, but a pairing must handle one that is shown.
    void ListNamelessPartners(TZQuery *query, const char *column)
    {
        // Keeps the handler that is there and calls it first, since it writes the filter line that
        // is changed afterwards. The change relies on that line being at index 10 of the SQL.
        auto filter = query->BeforeOpen;
        const QString nameless = QLatin1String(column) + QStringLiteral(" IS NULL");
        query->BeforeOpen = [filter, nameless](TZQuery &q) {
            filter(q);
            // "    AND <filter>" becomes "    AND (<column> IS NULL OR <filter>)".
            const QString condition = q.SQL[10].trimmed();
            // mid(4) takes off "AND " before the condition goes into the brackets. A line that
            // starts otherwise is left as it is.
            if (condition.startsWith(QLatin1String("AND ")))
                q.SQL[10] = QStringLiteral("    AND (%1 OR %2)").arg(nameless, condition.mid(4));
        };
    }

    // Makes the row with this code current through the grid. False means that the code is not
    // listed or that the query did not follow the grid.
    bool Select(TDBGrid *grid, TZQuery *query, int kod)
    {
        const int row = RowOf(query, kod);
        if (row < 0)
            return false;
        grid->setCurrentIndex(grid->model()->index(row, 0));
        return query->RecNo() == row;
    }

private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        // Every statement of this database's sessions goes to the server log.
        AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(kDb));
        AdminExec(kDb, QString::fromUtf8(kData));
        boxes = std::make_unique<Boxes>();
        // Must come after the ALTER DATABASE: such a setting takes effect in sessions opened
        // later, and this form opens the one that is to be logged.
        NewForm();
        // An empty text in each box gives the pattern for typedFilter: the statements sent, and
        // one empty value per list, so two for the logistics box and one for the others.
        for (Box box : {Box::Partner3, Box::Partner4, Box::Item3}) {
            serverLog.Mark();
            Type(box, QString());
            templateStatements[box] = serverLog.Statements();
            QVERIFY(!templateStatements[box].isEmpty());
            QCOMPARE(serverLog.Parameters(), QStringList(ListsOf(box).size(), Quoted(QString())));
        }
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
    }

    void init()
    {
        // Runs before each data row. An error left by one row would otherwise be counted in the
        // next, where the number of errors is checked.
        boxes->errors.clear();
        // Each case starts from empty boxes (the reload leaves the item box alone).
        form->Edit_tetel_3->clear();
        form->Edit_partner_3->clear();
        form->Edit_partner_4->clear();
    }

    void cleanupTestCase()
    {
        form.reset();
        boxes.reset();
    }

    // ---- Typed filters ---------------------------------------------------------

    void typedFilter_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<QString>("text");
        // The item box is compared with items and both partner boxes with partners, because the
        // two kinds of list treat upper and lower case differently.
        QTest::addColumn<Kods>("partners"); // case-insensitive prefix
        QTest::addColumn<Kods>("items");    // case-sensitive prefix
        QTest::addColumn<QString>("error"); // empty: the list filters

        struct Case {
            const char *name;
            QString text;
            Kods partners;
            Kods items;
            QString error;
        };
        // The filter gets a % appended. "%bio" thus becomes "%bio%" and finds "100% Bio Bt" (2)
        // among the partners, but nothing among the items, where "bio" is not "Bio". "a_b" finds 3
        // and 4 as partners, since the underscore also stands for the x of "AxB".
        const QList<Case> cases{
            {"apostrophe", QStringLiteral("O'"), {1}, {1}, {}},
            {"apostrophe, other case", QStringLiteral("o'b"), {1}, {}, {}},
            {"apostrophe alone", QStringLiteral("'"), {}, {}, {}},
            {"two apostrophes", QStringLiteral("''"), {}, {}, {}},
            {"double quote", QStringLiteral("\""), {6}, {6}, {}},
            {"quoted name", QStringLiteral("\"Idézett\""), {6}, {6}, {}},
            {"percent inside", QStringLiteral("100%"), {2}, {2}, {}},
            {"percent first", QStringLiteral("%bio"), {2}, {}, {}},
            {"percent alone", QStringLiteral("%"), kAll, kAll, {}},
            {"underscore is any letter", QStringLiteral("a_b"), {3, 4}, {}, {}},
            {"underscore, same case", QStringLiteral("A_B"), {3, 4}, {3, 4}, {}},
            // A backslash is LIKE's escape: \_ is an underscore, \\ a backslash,
            // and a last backslash escapes the appended %, leaving an exact match.
            {"escaped underscore", QStringLiteral("A\\_B"), {3}, {3}, {}},
            {"escaped backslash", QStringLiteral("C:\\\\"), {5}, {5}, {}},
            {"backslash last", QStringLiteral("C:\\"), {11}, {11}, {}},
            {"statement", QStringLiteral("'; DROP TABLE partner_kodok; --"), {}, {}, {}},
            {"condition", QStringLiteral("x') OR true OR ('"), {}, {}, {}},
            {"concatenation", QStringLiteral("%'||(SELECT pg_sleep(5))||'"), {}, {}, {}},
            {"placeholder", QStringLiteral("$1"), {}, {}, {}},
            {"dollar quote", QStringLiteral("$$; DELETE FROM partner_3; $$"), {}, {}, {}},
            {"lower case", QStringLiteral("alfa"), {7, 8}, {7}, {}},
            {"upper case", QStringLiteral("Alfa"), {7, 8}, {8}, {}},
            {"ő folds to Ő", QStringLiteral("őz"), {9}, {}, {}},
            {"euro sign", QStringLiteral("€"), {10}, {10}, {}},
            {"10000 letters", QString(10000, QLatin1Char('A')), {}, {}, {}},
            {"10000 percent signs", QString(10000, QLatin1Char('%')), kAll, kAll, {}},
            {"10000 apostrophes", QString(10000, QLatin1Char('\'')), {}, {}, {}},
            {"tab", QStringLiteral("Alfa\tKft"), {}, {}, {}},
            {"line breaks", QStringLiteral("Alfa\r\nKft"), {}, {}, {}},
            {"control characters", QStringLiteral("\x01\x02\x1b[31m\x7f"), {}, {}, {}},
            {"NUL", QStringLiteral("Alfa") + QChar(0) + QStringLiteral("Kft"), {}, {}, QStringLiteral("NUL")},
            // A letter WIN1250 lacks travels as it is (in UTF-8) and finds only itself.
            {"Cyrillic", QStringLiteral("Жук"), {}, {}, {}},
            {"emoji", QStringLiteral("Alfa 😀"), {}, {}, {}},
            {"Chinese", QStringLiteral("公司"), {}, {}, {}},
            {"lone surrogate", QStringLiteral("Alfa") + QChar(0xD800), {}, {}, QStringLiteral("fél) karakter")},
        };
        // Each case becomes three rows, one per box, with the same expectations in them; the test
        // picks the list that applies.
        for (const Case &c : cases) {
            QTest::addRow("billing box, %s", c.name) << Box::Partner3 << c.text << c.partners << c.items << c.error;
            QTest::addRow("logistics box, %s", c.name) << Box::Partner4 << c.text << c.partners << c.items << c.error;
            QTest::addRow("item box, %s", c.name) << Box::Item3 << c.text << c.partners << c.items << c.error;
        }
    }
    void typedFilter()
    {
        QFETCH(Box, box);
        QFETCH(QString, text);
        QFETCH(Kods, partners);
        QFETCH(Kods, items);
        QFETCH(QString, error);
        RecordFigure("bad_input");
        // Every list open with something in it, so that a failure shows.
        Type(box, QString());
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        const QList<TZQuery *> lists = ListsOf(box);
        // The state before typing, for both outcomes: the tables must not change, and after an
        // error the counts must not either.
        const QString tables = Tables();
        const QString counts = form->Label_t3->text() + QLatin1Char('/') + form->Label_t4->text();

        // Marked after the empty filter, so that its statements are not counted with those of the
        // text under test.
        serverLog.Mark();
        Type(box, text);
        QCOMPARE(EditOf(box)->text(), text); // the box holds the text as given

        if (error.isEmpty()) {
            QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
            for (TZQuery *list : lists) {
                QVERIFY(list->Active());
                QCOMPARE(SortedCodes(list), box == Box::Item3 ? items : partners);
            }
            // Both partner boxes reopen the billing list, so its count follows in either case; the
            // item box does not touch it.
            if (box != Box::Item3)
                QCOMPARE(form->Label_t3->text(), QString::number(partners.size()));
            // Sent as the same statement as an empty filter, the text as its value;
            // text WIN1250 lacks in a transaction of its own that speaks UTF-8.
            QStringList sent = serverLog.Statements();
            // Picks out the lines that open and close the UTF-8 transactions. They are then
            // removed one by one, which leaves the queries themselves for the comparison.
            const QStringList utf8 =
                sent.filter(QRegularExpression(QStringLiteral("BEGIN; SET LOCAL client_encoding|: COMMIT$")));
            for (const QString &line : utf8)
                sent.removeOne(line);
            // Equal to the statements of an empty filter, so no part of the typed text got into
            // the SQL, whatever quotes or comment signs it held.
            QCOMPARE(sent, templateStatements[box]);
            // Two lines, BEGIN and COMMIT, for each list when the text does not survive the
            // conversion to WIN1250: "Жук" gives 2 in the billing box and 4 in the logistics box.
            // Text that fits gives 0.
            QCOMPARE(utf8.size(), IsRewritten(ToWin1250(text)) ? 2 * int(lists.size()) : 0);
            QCOMPARE(serverLog.Parameters(), QStringList(lists.size(), Quoted(text)));
        } else {
            // One error, also for the logistics box with its two lists: the user must not have to
            // close a second message for the same text.
            QCOMPARE(boxes->errors.size(), 1);
            QVERIFY2(boxes->errors.first().contains(error), qPrintable(Errors()));
            // Nothing was sent; the list stays closed and its count stays.
            QCOMPARE(serverLog.Statements(), QStringList());
            QVERIFY(!lists.first()->Active());
            QCOMPARE(form->Label_t3->text() + QLatin1Char('/') + form->Label_t4->text(), counts);
        }
        QCOMPARE(Tables(), tables);
    }

    // A logistics name, whatever it holds, travels back as the filter value of a
    // double click and finds itself (LIKE's escape aside).
    void doubleClickWithAnyName_data()
    {
        QTest::addColumn<int>("kod");
        QTest::addColumn<Kods>("listed");
        QTest::newRow("apostrophe") << 1 << Kods{1};
        QTest::newRow("percent sign") << 2 << Kods{2};
        QTest::newRow("underscore") << 3 << Kods{3, 4}; // "A_B Zrt" also matches "AxB Zrt"
        QTest::newRow("double quotes") << 6 << Kods{6};
        QTest::newRow("euro sign") << 10 << Kods{10};
        // "C:\temp Kft" as a LIKE pattern means "C:temp Kft...": not itself.
        QTest::newRow("backslash") << 5 << Kods{};
    }
    void doubleClickWithAnyName()
    {
        QFETCH(int, kod);
        QFETCH(Kods, listed);
        RecordFigure("bad_input");
        // Empties the filter so that the row to be clicked is listed, whatever the data row before
        // it left.
        Type(Box::Partner4, QString());
        const int row = RowOf(form->ZQuery_partner_4, kod);
        QVERIFY(row >= 0);
        // The cell holds WIN1250 bytes; they are converted here to compare the name with the text
        // of the edit fields.
        const QString name = FromWin1250(form->ZQuery_partner_4->CellBytes(row, form->ZQuery_partner_4->FieldIndex("nev")));
        const QString tables = Tables();
        serverLog.Mark();

        const QModelIndex index = form->DBGrid3->model()->index(row, 0);
        // A row outside the visible part has no place in the viewport to click on, so it is
        // scrolled in first.
        form->DBGrid3->scrollTo(index);
        QTest::mouseDClick(form->DBGrid3->viewport(), Qt::LeftButton, {}, form->DBGrid3->visualRect(index).center());

        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(form->Edit_partner_4->text(), name);
        QCOMPARE(form->Edit_partner_3->text(), name);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), listed);
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), listed);
        // Two lists are reopened, each with the name as it stands: special characters are neither
        // escaped nor cut on the way.
        QCOMPARE(serverLog.Parameters(), QStringList(2, Quoted(name)));
        QCOMPARE(Tables(), tables);
    }

    // ---- Data the window reads -------------------------------------------------

    // UTF-8 text with no WIN1250 form: the reload lists every row, that one
    // shown rewritten, and a filter finds it by its exact name or leaves it out.
    void nameWithoutWin1250Form_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("list");
        // An int and not a Box, because -1 has to be possible for the pair list.
        QTest::addColumn<int>("box"); // -1: the list has no filter
        QTest::addColumn<QString>("name");
        // What the grid shows. Each Cyrillic letter becomes one question mark, and so does the
        // emoji, although it takes two units in a QString. The õ of "Szõlõ" turns into ő, so a
        // rewritten name need not contain a question mark.
        QTest::addColumn<QString>("shown");
        QTest::newRow("billing partner") << "INSERT INTO partner_3 VALUES (50, 'Alfa Жук')" << "ZQuery_partner_3"
                                         << int(Box::Partner3) << "Alfa Жук" << "Alfa ???";
        QTest::newRow("logistics partner") << "INSERT INTO partner_4 VALUES (50, 'Alfa 😀')" << "ZQuery_partner_4"
                                           << int(Box::Partner4) << "Alfa 😀" << "Alfa ?";
        QTest::newRow("pair row") << "INSERT INTO partner_kodok VALUES (50, '公司', NULL, NULL)" << "ZQuery_partner"
                                  << -1 << "公司" << "??";
        QTest::newRow("item") << "INSERT INTO tetel_3 VALUES (50, 'Alfa Szõlõ')" << "ZQuery_tetel_3" << int(Box::Item3)
                              << "Alfa Szõlõ" << "Alfa Szőlő";
    }
    void nameWithoutWin1250Form()
    {
        QFETCH(QString, insert);
        QFETCH(QString, list);
        QFETCH(int, box);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        RecordFigure("bad_input");
        AdminExec(kDb, insert);
        // A failed check returns from the test at once, so the clean-up sits in a destructor.
        // Exceptions are caught there, as one leaving a destructor would end the program.
        struct Restore {
            TestBadInput *test;
            ~Restore()
            {
                try {
                    AdminExec(kDb, QString::fromUtf8(kData));
                } catch (const std::exception &e) {
                    qWarning("could not restore the fixture: %s", e.what());
                }
                // Cleared first, because NewForm checks that there are no errors and would blame
                // the new form for old ones.
                test->boxes->errors.clear();
                test->NewForm();
            }
        } restore{this};
        const QString tables = Tables();

        // Loads again on the existing form, now with the odd row in the tables; no error may come
        // of it.
        Dispatch([this] { form->Timer1Timer(); });
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        TZQuery *query = form->findChild<TZQuery *>(list);
        // Besides the list under test the logistics list must be open too, so the odd row did not
        // stop the reload.
        QVERIFY(query && query->Active() && form->ZQuery_partner_4->Active());
        const QString codeColumn = list == QLatin1String("ZQuery_partner") ? QStringLiteral("partner_kod_3")
                                                                          : QStringLiteral("kod");
        // Where RowOf does not find 50, the position comes from the code column chosen above,
        // which for the pair list is partner_kod_3.
        const int row = RowOf(query, 50) >= 0 ? RowOf(query, 50) : Codes(query, codeColumn).indexOf(50);
        QVERIFY(row >= 0);
        const QByteArray cell = query->CellBytes(row, 1);
        QVERIFY(IsRewritten(cell));
        QCOMPARE(FromWin1250(cell), shown);
        // The same cell read in two ways: the form on show has lost letters, while ExactText gives
        // back the name as the table holds it.
        QCOMPARE(ExactText(cell), name);

        if (box >= 0) {
            // "Ax" fits "AxB Zrt" (4) and not the new row, which must be left out without an
            // error. The full name then has to find row 50 and no other.
            Type(Box(box), QStringLiteral("Ax"));
            QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
            QCOMPARE(SortedCodes(query), Kods{4});
            Type(Box(box), name);
            QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
            QCOMPARE(SortedCodes(query), Kods{50});
        }
        QCOMPARE(Tables(), tables);
    }

    void nullNames()
    {
        RecordFigure("bad_input", 3);
        // The columns must allow NULL before the rows below can go in.
        WithNullableNames(true);
        struct Restore {
            TestBadInput *test;
            ~Restore()
            {
                try {
                    // The order matters: loading the fixture empties the tables of nameless rows,
                    // and only then can NOT NULL be set again.
                    AdminExec(kDb, QString::fromUtf8(kData));
                    test->WithNullableNames(false);
                } catch (const std::exception &e) {
                    qWarning("could not restore the fixture: %s", e.what());
                }
                // The handlers wrapped in this test belong to the old form's queries; a new form
                // is rid of them.
                test->NewForm();
            }
        } restore{this};
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (20, NULL); INSERT INTO partner_4 VALUES (20, NULL);"
                                      "INSERT INTO tetel_3 VALUES (20, NULL);"
                                      "INSERT INTO partner_kodok VALUES (21, NULL, NULL, NULL)"));
        NewForm();
        Type(Box::Item3, QString());
        // The name filter never holds for a missing name: not even an empty box
        // lists it.
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), kAll);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), kAll);
        QCOMPARE(SortedCodes(form->ZQuery_tetel_3), kAll);
        // The pair list has no name filter, so its nameless row is listed.
        QCOMPARE(form->ZQuery_partner->RecordCount(), 1);

        // Lists that show them anyway: a double click on a nameless logistics
        // partner filters by an empty name, and a nameless billing partner pairs
        // with its name missing, not empty.
        ListNamelessPartners(form->ZQuery_partner_3, "partner_3.nev");
        ListNamelessPartners(form->ZQuery_partner_4, "partner_4.nev");
        // Reopens both partner lists, which is when the two wrapped handlers take effect.
        Type(Box::Partner4, QString());
        const Kods withNameless{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20};
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), withNameless);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), withNameless);
        const QModelIndex nameless = form->DBGrid3->model()->index(RowOf(form->ZQuery_partner_4, 20), 0);
        form->DBGrid3->scrollTo(nameless);
        QTest::mouseDClick(form->DBGrid3->viewport(), Qt::LeftButton, {}, form->DBGrid3->visualRect(nameless).center());
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(form->Edit_partner_4->text(), QString());
        // The empty name became an empty filter, so the list holds all eleven and the nameless 20
        // again.
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), withNameless);

        QVERIFY(Select(form->DBGrid3, form->ZQuery_partner_4, 8));
        QVERIFY(Select(form->DBGrid2, form->ZQuery_partner_3, 20));
        form->Button1->click();
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // "<null>" is how AdminRows writes a missing value; an empty string stored as the name
        // would give "20||8|Alfa Kft".
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok "
                                               "WHERE partner_kod_3 = 20")),
                 QStringList{"20|<null>|8|Alfa Kft"});
        // Once paired, the partner has to leave the list of those still to be paired.
        QVERIFY(!SortedCodes(form->ZQuery_partner_3).contains(20));
    }

    // Codes at the ends of the integer range (0 is never listed) and names as
    // long as their columns allow, through the lists and a pairing.
    void extremeCodesAndNames_data()
    {
        QTest::addColumn<int>("kod3");
        QTest::addColumn<int>("kod4");
        QTest::newRow("smallest and largest code") << INT_MIN << INT_MAX;
        QTest::newRow("negative codes") << -7 << -8;
        QTest::newRow("longest names") << 30 << 30;
    }
    void extremeCodesAndNames()
    {
        QFETCH(int, kod3);
        QFETCH(int, kod4);
        RecordFigure("bad_input");
        const QString long3(120, QChar(0x150)); // Ő
        const QString long4(120, QChar(0x170)); // Ű
        // 499 letters and the mark at the end make 500, one less than the text gridRejectsValue
        // expects to be refused. The "!" would be missing if the name were cut.
        const QString longPair = QString(499, QChar(0x151)) + QLatin1Char('!');
        // No new form here: each row of this test builds its own, and gridRejectsValue reopens the
        // list it works on.
        struct Restore {
            ~Restore()
            {
                try {
                    AdminExec(kDb, QString::fromUtf8(kData));
                } catch (const std::exception &e) {
                    qWarning("could not restore the fixture: %s", e.what());
                }
            }
        } restore;
        // Each arg call fills the lowest marker still left, so the calls must follow the order %1
        // to %5. The rows with code 0 are there to be missing from the lists below.
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 VALUES (0, 'Nulla'), (%1, 'Legkisebb'), (-7, 'Negatív'), (30, '%2');"
                                      "INSERT INTO partner_4 VALUES (0, 'Nulla'), (%3, 'Legnagyobb'), (-8, 'Negatív'), (30, '%4');"
                                      "INSERT INTO partner_kodok VALUES (31, '%5', NULL, NULL)")
                           .arg(INT_MIN)
                           .arg(long3)
                           .arg(INT_MAX)
                           .arg(long4, longPair));
        NewForm();
        // Code 0 is left out on purpose. After sorting, the billing codes run INT_MIN, -7, 1 to
        // 11, 30.
        Kods billing = kAll + Kods{INT_MIN, -7, 30};
        Kods logistics = kAll + Kods{INT_MAX, -8, 30};
        std::sort(billing.begin(), billing.end());
        std::sort(logistics.begin(), logistics.end());
        QCOMPARE(SortedCodes(form->ZQuery_partner_3), billing);
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), logistics);
        QCOMPARE(FromWin1250(form->ZQuery_partner->CellBytes(0, form->ZQuery_partner->FieldIndex("nev_3"))), longPair);

        QVERIFY(Select(form->DBGrid2, form->ZQuery_partner_3, kod3));
        QVERIFY(Select(form->DBGrid3, form->ZQuery_partner_4, kod4));
        // Read before the click, while both rows are still current; afterwards they are gone from
        // the lists.
        const QString nev3 = form->ZQuery_partner_3->FieldByName(QStringLiteral("nev")).AsString();
        const QString nev4 = form->ZQuery_partner_4->FieldByName(QStringLiteral("nev")).AsString();
        form->Button1->click();
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        QCOMPARE(AdminRows(kDb, QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok "
                                               "WHERE partner_kod_3 = %1")
                                    .arg(kod3)),
                 QStringList{QStringLiteral("%1|%2|%3|%4").arg(kod3).arg(nev3).arg(kod4).arg(nev4)});
        QVERIFY(!SortedCodes(form->ZQuery_partner_3).contains(kod3));
        QVERIFY(!SortedCodes(form->ZQuery_partner_4).contains(kod4));
        // In the other two rows the names are compared just with what the lists showed; here they
        // must also be the full 120 letters.
        if (kod3 == 30) {
            QCOMPARE(nev3, long3);
            QCOMPARE(nev4, long4);
        }

        // The longest name as a filter finds itself.
        Type(Box::Partner4, long4);
        QVERIFY2(boxes->errors.isEmpty(), qPrintable(Errors()));
        // Partner 30 is found while it is unpaired. In the row that paired 30 with 30 it has left
        // the list, so nothing is found.
        QCOMPARE(SortedCodes(form->ZQuery_partner_4), kod4 == 30 ? Kods{} : Kods{30});
    }

    // ---- Grid values a column cannot take ---------------------------------------

    void gridRejectsValue_data()
    {
        QTest::addColumn<QString>("grid");
        // columns and values run side by side: values[i] goes into columns[i]. The error column
        // holds a part of the server's message.
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("error");
        const QString tooLong(501, QChar(0x151));
        QTest::newRow("item code: a word") << "DBGrid_tetel_3" << QList<int>{kItemKod, kItemNev} << QStringList{"egy", "Új"}
                                           << "invalid input syntax for type integer";
        QTest::newRow("item code: a fraction") << "DBGrid_tetel_3" << QList<int>{kItemKod} << QStringList{"1,5"}
                                               << "invalid input syntax for type integer";
        QTest::newRow("item code: past the integer range")
            << "DBGrid_tetel_3" << QList<int>{kItemKod} << QStringList{"99999999999"} << "out of range";
        // Code 1 is in the fixture, so the key is already in use.
        QTest::newRow("item code: taken") << "DBGrid_tetel_3" << QList<int>{kItemKod} << QStringList{"1"} << "duplicate key";
        QTest::newRow("item code: missing") << "DBGrid_tetel_3" << QList<int>{kItemNev} << QStringList{"Új"}
                                            << "null value in column \"kod\"";
        QTest::newRow("item name: too long") << "DBGrid_tetel_3" << QList<int>{kItemKod, kItemNev}
                                             << QStringList{"99", tooLong} << "value too long";
        // 2147483648 is one more than the largest integer, 2147483647.
        QTest::newRow("pair code: past the integer range")
            << "DBGrid1" << QList<int>{kKod3} << QStringList{"2147483648"} << "out of range";
        QTest::newRow("pair code: hexadecimal") << "DBGrid1" << QList<int>{kKod4} << QStringList{"0x10"}
                                                << "invalid input syntax for type integer";
        QTest::newRow("pair name: too long") << "DBGrid1" << QList<int>{kKod3, kNev3} << QStringList{"3", tooLong}
                                             << "value too long";
    }
    // Fills a new row with values the table refuses and checks that one clear error comes, and
    // that after Escape the grid and the tables are as they were before.
    void gridRejectsValue()
    {
        QFETCH(QString, grid);
        QFETCH(QList<int>, columns);
        QFETCH(QStringList, values);
        QFETCH(QString, error);
        RecordFigure("bad_input");
        TDBGrid *view = form->findChild<TDBGrid *>(grid);
        QVERIFY(view);
        TZQuery *query = view->DataSource()->DataSet();
        // The grid's page has to be in front, or the grid could not take the focus and the keys
        // sent to it.
        form->PageControl1->setCurrentWidget(view->parentWidget());
        // Opened again so that the row count taken next belongs to the present contents of the
        // table, not to those an earlier test left on show.
        Dispatch([query] {
            query->Close();
            query->Open();
        });
        const int rows = view->model()->rowCount();
        const QString tables = Tables();
        view->setFocus();

        QTest::keyClick(view, Qt::Key_Insert);
        QCOMPARE(query->State(), TDataSetState::Insert);
        // The new row is the current one, so RecNo gives its index. The values go in through the
        // model, without opening an editor for each cell.
        for (int i = 0; i < columns.size(); ++i)
            view->model()->setData(view->model()->index(query->RecNo(), columns[i]), values[i], Qt::EditRole);
        // Return tries to store the row, which the server refuses; Escape then gives the new row
        // up.
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Escape);

        // Exactly one, so neither setting the values nor the Escape may report anything of its
        // own.
        QCOMPARE(boxes->errors.size(), 1);
        QVERIFY2(boxes->errors.first().contains(error), qPrintable(Errors()));
        QCOMPARE(query->State(), TDataSetState::Browse);
        QCOMPARE(view->model()->rowCount(), rows);
        QCOMPARE(Tables(), tables);
    }
};

KAVRO_TEST_MAIN(TestBadInput)
#include "test_bad_input.moc"
