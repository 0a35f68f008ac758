// The item page and the reload cycle, through the real window on the test
// server: what the first tick fills, the item filters, what a change of view
// mode or data location does, and how a failing cycle ends.

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/Win1250.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>

#include <memory>

using namespace testsupport;

namespace {

// init() rebuilds this database and loads kData before each test function and each data row, so a
// test may change its rows freely.
const QString kDb = QStringLiteral("kavro_items_reload");
// An upper limit in milliseconds, not a delay: the QTRY macros go on as soon as their condition
// holds.
constexpr int kWait = 15000;

// The tests compare exact codes and counts against these rows, so a new or changed row shifts
// expected results in several tests. Names come in near pairs to separate the filter rules: 1 and
// 2 differ in the first letter's case, 9 and 10 in whether the middle character is a real
// underscore. The partner rows with code 0 must not show up in the partner lists.
const char *const kData = R"SQL(
INSERT INTO tetel_3 (kod, lang_0000040e) VALUES
    (1, 'Alma'), (2, 'alma piros'), (3, 'Körte'), (4, '50% akció'), (5, 'Árpa'),
    (6, 'Alma párosítva'), (7, 'Banán'), (8, 'O''Reilly tea'), (9, 'A_b'), (10, 'Axb');
INSERT INTO tetel_4 (kod, lang_0000040e) VALUES
    (60, 'Alma négy'), (61, 'alma kicsi'), (62, 'Alma nagy'), (63, 'Cseresznye');
-- 6 is paired with 60; 7 is named twice without a pair.
INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4) VALUES
    (6, 'Alma párosítva', 60, 'Alma négy'), (7, 'Banán', NULL, NULL), (7, 'Banán', NULL, NULL);
INSERT INTO partner_3 (kod, nev) VALUES (0, 'nincs'), (1, 'Kovács Kft'), (2, 'Szabó Bt');
INSERT INTO partner_4 (kod, nev) VALUES (0, 'nincs'), (11, 'Szabó Bt.'), (12, 'Kovács és társa');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (1, 'Kovács Kft', NULL, NULL), (2, 'Szabó Bt', 11, 'Szabó Bt.');
)SQL";

// The form's timer is already running when the constructor returns, but it cannot tick before the
// event loop runs. That leaves the caller time to change the host, the connection or a check box
// before the first connect.
std::unique_ptr<TForm1> NewForm()
{
    auto form = std::make_unique<TForm1>();
    // The remote location is checked at start; here it is the test server too.
    form->RemoteHostName = QStringLiteral("localhost");
    UseTestServer(*form->ZConnection1, kDb);
    return form;
}

// The order here is not the order in which a cycle opens the lists; failingCycleStopsAtItsStep()
// keeps its own list for that. The queries belong to the form, so the pointers must not outlive
// it.
QList<TZQuery *> Lists(TForm1 &form)
{
    return {form.ZQuery_tetel_3,  form.ZQuery_tetel_4,   form.ZQuery_tetel_kodok,
            form.ZQuery_partner, form.ZQuery_partner_3, form.ZQuery_partner_4};
}

// Serves as the sign that a cycle has got through: the item pair list opens last, so one failing
// step keeps this false.
bool AllOpen(TForm1 &form)
{
    for (TZQuery *query : Lists(form))
        if (!query->Active())
            return false;
    return true;
}

// The values of one column of a list, in list order.
QStringList Column(TZQuery *query, const QString &name)
{
    QStringList values;
    const int column = query->FieldIndex(name);
    // A null cell gets a visible marker, so that a comparison can tell it from an empty text.
    for (int row = 0; row < query->RecordCount(); ++row)
        values << (query->CellIsNull(row, column) ? QStringLiteral("<null>")
                                                  : FromWin1250(query->CellBytes(row, column)));
    return values;
}

// Compares codes as numbers, since text order would put "10" before "2". Equal codes, such as the
// two 7s, are the same text, so their order among themselves does not matter.
QStringList Sorted(QStringList values)
{
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return values;
}

// Runs on the form's own connection, so the answer describes the session the form is using at that
// moment. The statement must return at least one row; only its first cell is read.
QString SessionValue(TForm1 &form, const QByteArray &sql)
{
    PGresultPtr result = form.ZConnection1->Execute(sql);
    return QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
}

// PostgreSQL serves each session with its own process, so an unchanged number means the same
// session and a different one means the form has reconnected.
QString BackendPid(TForm1 &form) { return SessionValue(form, "SELECT pg_backend_pid()"); }

// A radio button reacts only on its indicator and label, and the centre of a wide widget can lie
// outside both. The click therefore goes near the left edge, at half height.
void Click(QRadioButton *button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2)); }

// Counts the timer's ticks, each one a reload cycle; it sees a tick after the
// cycle has run.
struct TickCounter {
    // Qt calls slots in the order they were connected. Connecting after the form was built puts
    // this one behind the form's own handler, so a count of 1 means the cycle is finished, not
    // just begun. The lambda holds this object's address, so the counter must stay in place while
    // the timer can tick.
    explicit TickCounter(TForm1 &form) { QObject::connect(form.Timer1, &QTimer::timeout, form.Timer1, [this] { ++ticks; }); }
    int ticks = 0;
};

// The test server also answers on a second loopback address, standing in for
// the remote data location, for as long as this lives. libpq finds the
// password for that address in a copy of the password file.
class SecondAddress {
public:
    // locationChangeUsesTheNewHostAtTheNextCycle() compares the server's address with this value
    // written out, so both must change together.
    static constexpr const char *kHost = "127.0.0.2";

    // The password file copy is complete before the variable points to it, and the server is
    // touched last. An exception while reading or writing the file thus leaves the environment and
    // the running server as they were.
    SecondAddress() : m_savedPassFile(qgetenv("PGPASSFILE"))
    {
        QFile in(QFile::decodeName(m_savedPassFile));
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read PGPASSFILE");
        QByteArray lines = in.readAll();
        const QByteArray first = lines.left(lines.indexOf('\n'));
        lines += "\n" + QByteArray(kHost) + first.mid(first.indexOf(':')) + "\n";
        QFile out(m_dir.filePath(QStringLiteral("pgpass")));
        if (!out.open(QIODevice::WriteOnly) || out.write(lines) != lines.size())
            throw std::runtime_error("cannot write the password file copy");
        // Closing writes out buffered data, so libpq later finds the whole file.
        out.close();
        // On Unix libpq ignores a password file that group or others can access.
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(out.fileName()));

        // PostgreSQL reads listen_addresses only at start, so a reload of its settings would not
        // be enough.
        StopServer();
        try {
            StartServer(QStringLiteral("-c listen_addresses=localhost,") + QLatin1String(kHost));
        } catch (...) {
            // The destructor does not run for an object whose constructor threw, so the old state
            // has to be put back here.
            Restore();
            throw;
        }
    }
    ~SecondAddress() { Restore(); }

private:
    // Called from the destructor, so no exception may leave it. Stopping and starting are guarded
    // separately: a failed stop must not keep the start from being tried, because later tests need
    // the server.
    void Restore() noexcept
    {
        qputenv("PGPASSFILE", m_savedPassFile);
        try {
            StopServer();
        } catch (...) {
        }
        try {
            StartServer();
        } catch (...) {
            qWarning("the test server did not start again");
        }
    }

    // Deletes the password file copy with the object. Members are destroyed after the destructor's
    // body, so PGPASSFILE already names the old file by then.
    QTemporaryDir m_dir;
    QByteArray m_savedPassFile;
};

// Asks through an admin connection to another database, so the form's own session is not needed
// for the answer. A server process can outlast its client's disconnect for a moment, hence the
// polling for up to ten seconds. The sleep does not run the event loop, so no form timer can tick
// meanwhile.
bool SessionGone(const QString &pid)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (AdminValue(QStringLiteral("postgres"),
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(pid)) == "0")
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class TestItemsReload : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        FreshDatabase(kDb);
        AdminExec(kDb, QString::fromUtf8(kData));
    }

    void firstTickFillsEveryList()
    {
        Boxes boxes;
        auto form = NewForm();
        // Attached before the first tick, so it also sees the first opening; a count of 1 then
        // means opened once and not read again.
        QSignalSpy reset(form->ZQuery_tetel_kodok, &TZQuery::Reset);

        // Until the message loop runs nothing is connected and the boxes read their names.
        QVERIFY(!form->ZConnection1->Connected());
        for (TZQuery *query : Lists(*form))
            QVERIFY(!query->Active());
        QCOMPARE(form->Timer1->interval(), 500);
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("Edit_partner_3"));
        QCOMPARE(form->Edit_partner_4->text(), QStringLiteral("Edit_partner_4"));

        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        // The timer stops after its tick; a cycle is a single event and not a periodic refresh.
        QVERIFY(!form->Timer1->isActive());
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(" / ")));
        QCOMPARE(form->Edit_partner_3->text(), QString());
        QCOMPARE(form->Edit_partner_4->text(), QString());

        // The item lists are filtered by their boxes' initial texts, which no item starts with.
        QCOMPARE(form->Edit_tetel_3->text(), QStringLiteral("Edit_tetel_3"));
        QCOMPARE(form->Edit_tetel_4->text(), QStringLiteral("Edit_tetel_4"));
        // Open but empty: the initial box text is used as a filter like any other, so Active() and
        // RecordCount() have to be checked separately.
        QCOMPARE(form->ZQuery_tetel_3->RecordCount(), 0);
        QCOMPARE(form->ZQuery_tetel_4->RecordCount(), 0);
        // The item pair list opens with the cycle and shows the pairs.
        QCOMPARE(reset.count(), 1);
        // The two rows for 7 have a null kod_4 and are left out, which leaves only the pair 6 and
        // 60.
        QCOMPARE(Column(form->ZQuery_tetel_kodok, "kod_3"), QStringList{"6"});
        QCOMPARE(Column(form->ZQuery_tetel_kodok, "nev_4"), QStringList{"Alma négy"});

        // Partner 2 is paired with 11, so neither appears in the single lists, and the rows with
        // code 0 are left out too. That leaves 1 on one side and 12 on the other, and one pair for
        // the third label.
        QCOMPARE(Column(form->ZQuery_partner_3, "nev"), QStringList{"Kovács Kft"});
        QCOMPARE(Column(form->ZQuery_partner_4, "nev"), QStringList{"Kovács és társa"});
        QCOMPARE(form->Label_t3->text(), QStringLiteral("1"));
        QCOMPARE(form->Label_t4->text(), QStringLiteral("1"));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("1"));

        // Emptying a box and pressing Enter fills that list only.
        form->Edit_tetel_3->clear();
        QTest::keyClick(form->Edit_tetel_3, Qt::Key_Return);
        // Ten table rows less the paired 6 make nine, and 7 comes twice through its two
        // tetel_kodok rows, which makes ten again.
        QCOMPARE(form->ZQuery_tetel_3->RecordCount(), 10);
        QCOMPARE(form->ZQuery_tetel_4->RecordCount(), 0);
        QVERIFY(boxes.errors.isEmpty());
    }

    // Pins the SQL templates line by line, because the filter is written to a fixed line number: a
    // line added or removed above it would send the filter to the wrong place.
    void itemTemplatesAndGridTitles()
    {
        auto form = NewForm();
        // Keeps the templates untouched until the test runs the cycle itself further down.
        form->Timer1->stop();
        const TStrings &t3 = form->ZQuery_tetel_3->SQL;
        const TStrings &t4 = form->ZQuery_tetel_4->SQL;
        const TStrings &tk = form->ZQuery_tetel_kodok->SQL;
        // Eleven lines make index 10, the filter line, the last one here; the other template has
        // one more line, which stays empty.
        QCOMPARE(t3.Count(), 11);
        QCOMPARE(t4.Count(), 12);
        QCOMPARE(tk.Count(), 3);
        for (int side : {3, 4}) {
            const TStrings &t = side == 3 ? t3 : t4;
            const QString table = QStringLiteral("tetel_%1").arg(side);
            QCOMPARE(t[0], QStringLiteral("SELECT %1.kod, %1.lang_0000040e").arg(table));
            QCOMPARE(t[1], QStringLiteral("   FROM %1").arg(table));
            QCOMPARE(t[2], QStringLiteral("   LEFT JOIN tetel_kodok ON %1.kod = tetel_kodok.kod_%2").arg(table).arg(side));
            // The same condition serves both sides. An item without a match in the left join gets
            // a null kod_4, so 61 stays and 60 goes. Item 7 matches two rows whose kod_4 is null,
            // so it stays twice.
            QCOMPARE(t[3], QStringLiteral("WHERE (tetel_kodok.kod_4 is null)  "));
            for (int line = 4; line < t.Count(); ++line)
                QCOMPARE(t[line], QString());
        }
        QCOMPARE(tk[0], QStringLiteral("SELECT kod_3, nev_3, kod_4, nev_4 "));
        QCOMPARE(tk[1], QStringLiteral("   FROM tetel_kodok"));
        QCOMPARE(tk[2], QStringLiteral("   WHERE (not(kod_4 is null))"));

        // The filter goes into line 10 and its text travels as a bound value.
        form->Edit_tetel_3->setText(QStringLiteral("Al'ma"));
        form->Edit_tetel_4->setText(QStringLiteral("Körte"));
        Dispatch([&] { form->Timer1Timer(); });
        QVERIFY(AllOpen(*form));
        QVERIFY(!t3[10].isEmpty());
        QVERIFY(!t4[10].isEmpty());
        // With the text kept out of the SQL, an apostrophe needs no quoting and cannot end a
        // literal.
        QVERIFY(!t3.Text().contains(QStringLiteral("Al'ma")));
        // Exactly one value is bound, in Windows-1250 bytes, and it is the box's text with no
        // wildcard added.
        QCOMPARE(form->ZQuery_tetel_3->Params, TParamValues{ToWin1250(QStringLiteral("Al'ma"))});
        QCOMPARE(form->ZQuery_tetel_4->Params, TParamValues{ToWin1250(QStringLiteral("Körte"))});
        QCOMPARE(t4[11], QString());

        // Every result column, in result order, titled with its name.
        const QList<QPair<TDBGrid *, QStringList>> grids = {
            {form->DBGrid_tetel_3, {"kod", "lang_0000040e"}},
            {form->DBGrid_tetel_4, {"kod", "lang_0000040e"}},
            {form->DBGrid_tetel_kodok, {"kod_3", "nev_3", "kod_4", "nev_4"}},
        };
        for (const auto &[grid, titles] : grids) {
            QStringList shown;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                shown << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            QCOMPARE(shown, titles);
        }
    }

    // Expected codes are in numeric order, as Sorted() returns them. The rows together describe a
    // case-sensitive match from the start of the name, in which typed percent signs and
    // underscores act as wildcards.
    void itemFilter_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("kods");
        // 6 is paired; 7 is named by two rows without a pair and is listed for each.
        QTest::newRow("3: empty box, unpaired items") << 3 << "" << QStringList{"1", "2", "3", "4", "5", "7", "7", "8", "9", "10"};
        QTest::newRow("3: capital first letter") << 3 << "Alma" << QStringList{"1"};
        QTest::newRow("3: small first letter") << 3 << "alma" << QStringList{"2"};
        // Items 1, 2 and 6 all contain "ma", but 6 is paired and so left out.
        QTest::newRow("3: percent searches inside") << 3 << "%ma" << QStringList{"1", "2"};
        QTest::newRow("3: underscore is any letter") << 3 << "A_b" << QStringList{"9", "10"};
        QTest::newRow("3: apostrophe") << 3 << "O'R" << QStringList{"8"};
        QTest::newRow("3: accented capital") << 3 << "Ár" << QStringList{"5"};
        QTest::newRow("3: accented small") << 3 << "ár" << QStringList{};
        // The typed percent sign is a wildcard here as well: it matches the rest of the name after
        // "50", its own percent sign included.
        QTest::newRow("3: percent sign typed in") << 3 << "50%" << QStringList{"4"};
        QTest::newRow("4: empty box, unpaired items") << 4 << "" << QStringList{"61", "62", "63"};
        QTest::newRow("4: capital first letter") << 4 << "Alma" << QStringList{"62"};
        QTest::newRow("4: small first letter") << 4 << "alma" << QStringList{"61"};
    }
    void itemFilter()
    {
        QFETCH(int, side);
        QFETCH(QString, filter);
        QFETCH(QStringList, kods);
        Boxes boxes;
        auto form = NewForm();
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);

        QLineEdit *box = side == 3 ? form->Edit_tetel_3 : form->Edit_tetel_4;
        TZQuery *list = side == 3 ? form->ZQuery_tetel_3 : form->ZQuery_tetel_4;
        TZQuery *other = side == 3 ? form->ZQuery_tetel_4 : form->ZQuery_tetel_3;
        box->setText(filter);
        // Enter reads the list at once, without the timer, so the results can be compared on the
        // next lines.
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(" / ")));
        QCOMPARE(Sorted(Column(list, "kod")), kods);
        // The other box still holds its initial text, so any row here would mean that the wrong
        // filter was used.
        QCOMPARE(other->RecordCount(), 0);
        QCOMPARE(box->text(), filter);
    }

    void checkedButtonStartsNothing()
    {
        auto form = NewForm();
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        TickCounter counter(*form);
        const QString pid = BackendPid(*form);
        Click(form->RadioButton_csak_parnelkuliek);
        Click(form->RadioButton_data_tarnovik);
        QVERIFY(!form->Timer1->isActive());
        // More than two timer periods of 500 ms, so a cycle started by mistake would have ticked
        // by now.
        QTest::qWait(1200);
        QCOMPARE(counter.ticks, 0);
        QCOMPARE(BackendPid(*form), pid);
    }

    void viewModeChangeReloadsEverything()
    {
        Boxes boxes;
        auto form = NewForm();
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        TickCounter counter(*form);
        const QString pid = BackendPid(*form);
        QList<std::shared_ptr<QSignalSpy>> resets;
        // A QSignalSpy cannot be copied, so the list holds shared pointers to them.
        for (TZQuery *query : Lists(*form))
            resets << std::make_shared<QSignalSpy>(query, &TZQuery::Reset);
        // Texts that differ from the initial ones show which boxes a cycle empties: both partner
        // boxes, but not the item box.
        form->Edit_partner_3->setText(QStringLiteral("Kov"));
        form->Edit_partner_4->setText(QStringLiteral("Sza"));
        form->Edit_tetel_3->setText(QStringLiteral("Al"));

        // Several clicks within one period lead to one cycle, which reads the last choice.
        Click(form->RadioButton_mindentetel);
        Click(form->RadioButton_csak_paroztatott);
        Click(form->RadioButton_mindentetel);
        QVERIFY(form->Timer1->isActive());
        QCOMPARE(BackendPid(*form), pid); // nothing before the tick
        QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 1, kWait);
        QTest::qWait(1200);
        QCOMPARE(counter.ticks, 1);
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(" / ")));

        // Each cycle drops the connection and opens a new one, even when only the view mode has
        // changed.
        QVERIFY(BackendPid(*form) != pid);
        QVERIFY(AllOpen(*form));
        for (const auto &spy : resets)
            QCOMPARE(spy->count(), 2); // closed, then opened again
        QCOMPARE(form->Edit_partner_3->text(), QString());
        QCOMPARE(form->Edit_partner_4->text(), QString());
        QCOMPARE(form->Edit_tetel_3->text(), QStringLiteral("Al"));
        QCOMPARE(form->Edit_tetel_4->text(), QStringLiteral("Edit_tetel_4"));
        // The item list was read again with the box's text; the pair list in the new mode.
        QCOMPARE(Sorted(Column(form->ZQuery_tetel_3, "kod")), QStringList{"1"});
        // In this mode the list also shows partner 1, whose row has no counterpart, so the pair
        // label goes from 1 to 2.
        QCOMPARE(Column(form->ZQuery_partner, "partner_kod_3"), QStringList({"1", "2"}));
        QCOMPARE(form->Label_t3_t4->text(), QStringLiteral("2"));
    }

    void automaticFilteringAtCycleEnd_data()
    {
        QTest::addColumn<bool>("logisticsEmpty");
        QTest::newRow("logistics list has rows") << false;
        QTest::newRow("logistics list empty") << true;
    }
    // With the check box set, the cycle ends by taking a name from the partner_4 list as the
    // filter for partner_3. The only name there is "Kovács és társa"; it finds partner 3 although
    // that one is written in capitals, but not 1 or 4. With partner_4 empty there is no name to
    // take, so the box stays empty and the unpaired 1, 3 and 4 are listed.
    void automaticFilteringAtCycleEnd()
    {
        QFETCH(bool, logisticsEmpty);
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_3 (kod, nev) VALUES (3, 'KOVÁCS ÉS TÁRSA Zrt'), (4, 'Kovács')"));
        if (logisticsEmpty)
            AdminExec(kDb, QStringLiteral("DELETE FROM partner_4 WHERE kod <> 0"));
        Boxes boxes;
        auto form = NewForm();
        // Set before the event loop runs, so the first cycle already sees it.
        form->CheckBox_aut->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(" / ")));
        if (logisticsEmpty) {
            QCOMPARE(form->Edit_partner_3->text(), QString());
            QCOMPARE(Sorted(Column(form->ZQuery_partner_3, "kod")), QStringList({"1", "3", "4"}));
            QCOMPARE(form->Label_t3->text(), QStringLiteral("3"));
        } else {
            QCOMPARE(form->Edit_partner_3->text(), QStringLiteral("Kovács és társa"));
            QCOMPARE(Column(form->ZQuery_partner_3, "kod"), QStringList{"3"});
            QCOMPARE(form->Label_t3->text(), QStringLiteral("1"));
        }
    }

    void locationChangeUsesTheNewHostAtTheNextCycle()
    {
        // Declared before the form and so destroyed after it: the server restarts only once the
        // form is gone.
        SecondAddress second;
        Boxes boxes;
        auto form = NewForm();
        form->RemoteHostName = QLatin1String(SecondAddress::kHost);
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        QCOMPARE(SessionValue(*form, "SELECT host(inet_server_addr())"), QStringLiteral("127.0.0.2"));
        const QString oldPid = BackendPid(*form);

        TickCounter counter(*form);
        bool oldSessionGoneFirst = false;
        int connects = 0;
        // The form's own handler is kept and called from the replacement, since the connection
        // still needs it to pick the host.
        auto chooseHost = form->ZConnection1->BeforeConnect;
        form->ZConnection1->BeforeConnect = [&](TZConnection &connection) {
            ++connects;
            // Checked inside the handler, before the new connection exists, to prove that the old
            // session ends first and does not overlap the new one.
            oldSessionGoneFirst = SessionGone(oldPid);
            chooseHost(connection);
        };

        Click(form->RadioButton_data_local);
        // Nothing changes before the next connect.
        QCOMPARE(SessionValue(*form, "SELECT host(inet_server_addr())"), QStringLiteral("127.0.0.2"));
        QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 1, kWait);
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join(" / ")));
        QCOMPARE(connects, 1);
        QVERIFY(oldSessionGoneFirst);
        QCOMPARE(form->ZConnection1->HostName, QStringLiteral("localhost"));
        // HostName is only a setting; PQhost() tells which host the live connection was really
        // opened with.
        QCOMPARE(QString::fromUtf8(PQhost(form->ZConnection1->Handle())), QStringLiteral("localhost"));
        QCOMPARE(SessionValue(*form, "SELECT host(inet_server_addr())"), QStringLiteral("127.0.0.1"));
        QVERIFY(AllOpen(*form));
    }

    void failingCycleStopsAtItsStep_data()
    {
        QTest::addColumn<QString>("revoke"); // empty: the connect fails
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("opened"); // lists of the cycle open afterwards, in cycle order
        // The quotes belong to the name: PostgreSQL folds unquoted names to lower case and would
        // not find this role.
        const QString role = QStringLiteral("\"Kavrosoftix_egyesit_User\"");
        // The error is recognised by the address, which libpq puts into its message. No list is
        // open afterwards, as the old ones were closed before the connect.
        QTest::newRow("connect fails") << "" << "127.0.0.3" << 0;
        // The two item lists open before the partner pair list fails as the third step, hence 2.
        QTest::newRow("pair list fails") << "REVOKE SELECT ON partner_kodok FROM " + role
                                         << "permission denied for table partner_kodok" << 2;
        // The item lists still read the codes; only the item pair list, last
        // in the cycle, fails, and the partner page is filled all the same.
        QTest::newRow("item pair list fails")
            << "REVOKE SELECT ON tetel_kodok FROM " + role + "; GRANT SELECT (kod_3, kod_4) ON tetel_kodok TO " + role
            << "permission denied for table tetel_kodok" << 5;
    }
    void failingCycleStopsAtItsStep()
    {
        QFETCH(QString, revoke);
        QFETCH(QString, error);
        QFETCH(int, opened);
        Boxes boxes;
        auto form = NewForm();
        QTRY_VERIFY_WITH_TIMEOUT(AllOpen(*form), kWait);
        QVERIFY(boxes.errors.isEmpty());
        TickCounter counter(*form);
        const QString labels = form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text();

        if (revoke.isEmpty()) {
            // Nothing listens there: the connect is refused at once.
            form->RemoteHostName = QStringLiteral("127.0.0.3");
            // The second button is already selected, and clicking it alone would start nothing.
            // Going away and back counts as a change, and both clicks fall within one timer
            // period, so there is still only one tick.
            Click(form->RadioButton_data_local);
            Click(form->RadioButton_data_tarnovik);
        } else {
            AdminExec(kDb, revoke);
            Click(form->RadioButton_mindentetel);
        }
        QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 1, kWait);
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY2(boxes.errors.first().contains(error), qPrintable(boxes.errors.first()));

        // The lists after the failing step stay closed; the labels of lists not
        // read again keep their counts.
        const QList<TZQuery *> cycle = {form->ZQuery_tetel_3,   form->ZQuery_tetel_4,   form->ZQuery_partner,
                                        form->ZQuery_partner_3, form->ZQuery_partner_4, form->ZQuery_tetel_kodok};
        // The lists open in this order, so the first ones up to the failing step are open and the
        // rest closed.
        for (int i = 0; i < cycle.size(); ++i)
            QVERIFY2(cycle[i]->Active() == (i < opened), qPrintable(cycle[i]->objectName()));
        // The labels belong to the partner lists, which start at the third step; a cycle that
        // fails by then has not touched them.
        if (opened < 3)
            QCOMPARE(form->Label_t3->text() + form->Label_t4->text() + form->Label_t3_t4->text(), labels);
        else
            QCOMPARE(form->Label_t3_t4->text(), QString::number(form->ZQuery_partner->RecordCount()));

        // Nothing retries by itself.
        QVERIFY(!form->Timer1->isActive());
        QTest::qWait(1200);
        QCOMPARE(counter.ticks, 1);
        QCOMPARE(boxes.errors.size(), 1);

        // The next change of selection starts a cycle that works again.
        AdminExec(kDb, QStringLiteral("GRANT SELECT ON partner_kodok, tetel_kodok TO \"Kavrosoftix_egyesit_User\""));
        // This is a change of selection in every data row, as the remote location was selected
        // until now. After the refused connect it also leads back to a host that answers.
        Click(form->RadioButton_data_local);
        QTRY_COMPARE_WITH_TIMEOUT(counter.ticks, 2, kWait);
        // Still the one error from before, so the second cycle ran without a new message.
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY(AllOpen(*form));
    }
};

KAVRO_TEST_MAIN(TestItemsReload)
#include "test_items_reload.moc"
