// The window as the operator first sees it, the title and error box rules, the
// anchors, and the radio buttons that arm the reload.

#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "db/Exceptions.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace testsupport;

// Checks TForm1 and two free functions, ApplicationTitle and ErrorBoxText, without needing a
// database server that answers. The _data slots feed their rows to the slot of the same name
// through QFETCH, and the slots share no fields. Each slot that needs a window builds its own
// TForm1 and stops Timer1 at once, so a reload cycle runs only where the test calls Timer1Timer
// itself. QSettings::setPath is the one thing that outlives a slot: it holds for the whole
// process, so a slot that depends on the settings file sets the path again before building its
// form.
class TestShell : public QObject {
    Q_OBJECT

private slots:
    void titleRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // The first letter stays as it is in the path, here a small e; it is not raised to a
        // capital.
        QTest::newRow("plain") << "/usr/bin/egyesit" << "egyesit";
        // The directory goes, the name is cut at its dot, and the letters after the first turn
        // small: PROJECT1.EXE gives PROJECT1, then Project1.
        QTest::newRow("windows name") << "C:/KAVRO/PROJECT1.EXE" << "Project1";
        QTest::newRow("cut at first dot") << "/opt/Merge.Tool.bin" << "Merge";
        QTest::newRow("no directory") << "ABC" << "Abc";
    }
    void titleRule()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    // A full stop is added only when the message ends in a letter or digit; text ending in other
    // punctuation is shown unchanged.
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "relation does not exist" << "relation does not exist.";
        QTest::newRow("exclamation") << "PingServer error!" << "PingServer error!";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("digit") << "code 42" << "code 42.";
        QTest::newRow("closing parenthesis") << "(x)" << "(x)";
        QTest::newRow("accented letter") << "Nincs kapcsolat az adatbázissal" << "Nincs kapcsolat az adatbázissal.";
        // There is no last character to look at here, so the text must stay empty and not become a
        // lone full stop.
        QTest::newRow("empty") << "" << "";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    // An exception must not leave a slot called by Qt's event delivery, so the handler body runs
    // inside Dispatch, which turns the throw into an error box. The second click shows that the
    // button still works after the first failure. The expected text ends in a full stop that the
    // thrown message lacks, as the error box rule demands.
    void escapingErrorGoesToTheBoxAndTheProgramGoesOn()
    {
        Boxes boxes;
        QPushButton button;
        connect(&button, &QPushButton::clicked, [] { Dispatch([] { throw Exception(QStringLiteral("Hiba")); }); });
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.TakeError(), QStringLiteral("Hiba."));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(boxes.TakeError(), QStringLiteral("Hiba."));
    }

    void componentsAndInitialState()
    {
        TForm1 form;
        // A timer fires only when events are processed, so stopping it right after construction
        // leaves no gap in which the cycle could start.
        form.Timer1->stop();
        QCOMPARE(form.windowTitle(), QStringLiteral("KAVRO adatbázis egyesítés előkészítés"));
        QCOMPARE(form.size(), QSize(1013, 517));
        QCOMPARE(form.pos(), QPoint(0, 0));
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet2);
        QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("TabSheet1"));
        QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("PARTNER egyesítés"));

        const QList<QPair<QString, QString>> texts = {
            {"Edit_partner_3", "Edit_partner_3"}, {"Edit_partner_4", "Edit_partner_4"},
            {"Edit_tetel_3", "Edit_tetel_3"},     {"Edit_tetel_4", "Edit_tetel_4"},
            {"Label_t3", "Label_t3"},             {"Label_t4", "Label_t4"},
            {"Label_t3_t4", "Label_t3_t4"},       {"Label1", "számlázó"},
            {"Label2", "logisztika"},             {"Button1", "párosítás"},
            {"CheckBox_aut", "automatikus szűrés"}, {"RadioButton_data_local", "localhost"},
            {"RadioButton_data_tarnovik", "tarnovik"}, {"RadioButton_mindentetel", "minden tétel"},
            {"RadioButton_csak_parnelkuliek", "csak pár nélküliek"}, {"RadioButton_csak_paroztatott", "pároztatott"},
        };
        // Edits, labels, buttons, check boxes and radio buttons have no common text() method, so
        // the caption is read as the Qt property "text". A widget without that property gives an
        // invalid value, which reads as an empty string and fails the comparison.
        for (const auto &[name, text] : texts) {
            QWidget *widget = form.findChild<QWidget *>(name);
            QVERIFY2(widget, qPrintable(name));
            const QVariant shown = widget->property("text");
            QCOMPARE(shown.toString(), text);
        }
        // The blanks at both ends belong to the titles.
        QCOMPARE(form.GroupBox1->title(), QStringLiteral(" adatok használatának helye "));
        QCOMPARE(form.GroupBox2->title(), QStringLiteral(" összerendezett tételek táblája "));

        // The three initial choices.
        QVERIFY(form.RadioButton_data_tarnovik->isChecked());
        QVERIFY(!form.RadioButton_data_local->isChecked());
        QVERIFY(form.RadioButton_csak_parnelkuliek->isChecked());
        QVERIFY(!form.CheckBox_aut->isChecked());
        QVERIFY(!form.ZConnection1->Connected());

        // The lookup goes by object name and as plain QObject, because the list mixes widgets with
        // connections, queries, data sources and a timer.
        for (const char *name : {"ZConnection1", "ZQuery_tetel_3", "ZQuery_tetel_4", "ZQuery_tetel_kodok",
                                 "ZQuery_partner", "ZQuery_partner_3", "ZQuery_partner_4", "DataSource_tetel_3",
                                 "DataSource_tetel_4", "DataSource_tetel_kodok", "DataSource_partner",
                                 "DataSource_partner_3", "DataSource_partner_4", "Timer1", "Panel1", "Panel2",
                                 "PageControl1", "TabSheet1", "TabSheet2", "DBGrid_tetel_3", "DBGrid_tetel_4",
                                 "DBGrid_tetel_kodok", "DBGrid1", "DBGrid2", "DBGrid3", "SpeedButton1"})
            QVERIFY2(form.findChild<QObject *>(QLatin1String(name)), name);

        QVERIFY(form.DBGrid2->ReadOnlyRowSelect());
        QVERIFY(form.DBGrid3->ReadOnlyRowSelect());
        QVERIFY(!form.DBGrid1->ReadOnlyRowSelect());
        QVERIFY(!form.SpeedButton1->icon().isNull());
        QCOMPARE(form.Timer1->interval(), 500);
        for (TZQuery *query : {form.ZQuery_tetel_3, form.ZQuery_partner_3}) {
            QVERIFY(query->PingServerBeforeOpen);
            QCOMPARE(query->PingServerTimeout(), 30);
            QVERIFY(!query->Active());
        }
    }

    void anchorsFollowTheWindow()
    {
        TForm1 form;
        form.Timer1->stop();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Positions are taken in the form's coordinates, so widgets nested in panels or pages
        // compare directly and the window's place on the screen does not matter.
        auto geometryOf = [&](QWidget *w) { return w->mapTo(&form, QPoint(0, 0)); };
        // Fixed refers to the change of width only; Button1 is in this list and still moves down
        // when the window grows taller.
        QWidget *fixed[] = {form.DBGrid2, form.Edit_partner_3, form.Button1, form.CheckBox_aut, form.Panel2,
                            form.GroupBox1, form.DBGrid_tetel_3, form.Edit_tetel_4};
        // These keep their distance from the right edge: a widget at x = 600 must be at x = 700
        // once the window is 100 wider.
        QWidget *right[] = {form.DBGrid3, form.Label2, form.Edit_partner_4, form.SpeedButton1};
        QMap<QWidget *, QPoint> before;
        for (QWidget *w : fixed)
            before[w] = geometryOf(w);
        for (QWidget *w : right)
            before[w] = geometryOf(w);
        const QSize pairListBefore = form.DBGrid1->size();
        const QSize grid2Before = form.DBGrid2->size();
        const QSize grid3Before = form.DBGrid3->size();
        const QPoint buttonBefore = geometryOf(form.Button1);

        form.resize(form.width() + 100, form.height());
        for (QWidget *w : fixed)
            QCOMPARE(geometryOf(w), before[w]);
        for (QWidget *w : right)
            QCOMPARE(geometryOf(w), before[w] + QPoint(100, 0));
        // The pair list is held at both sides, so it takes up the whole 100 as width.
        QCOMPARE(form.DBGrid1->width(), pairListBefore.width() + 100);

        // The width stays at its enlarged value, so the 60 added here accounts for every height
        // difference below.
        form.resize(form.width(), form.height() + 60);
        QCOMPARE(form.DBGrid2->height(), grid2Before.height() + 60);
        QCOMPARE(form.DBGrid3->height(), grid3Before.height() + 60);
        QCOMPARE(form.DBGrid1->height(), pairListBefore.height() + 60);
        QCOMPARE(geometryOf(form.Button1), buttonBefore + QPoint(0, 60));
        // The stored position dates from before both resizes, so neither of them may have moved
        // this field.
        QCOMPARE(geometryOf(form.Edit_tetel_4), before[form.Edit_tetel_4]);
    }

    void radioButtonsArmTheCycleOnlyOnAChange()
    {
        TForm1 form;
        form.Timer1->stop();
        QVERIFY(!form.Timer1->isActive());
        // Clicking the button that is already checked starts nothing.
        QTest::mouseClick(form.RadioButton_data_tarnovik, Qt::LeftButton);
        QVERIFY(!form.Timer1->isActive());
        // A real change arms the timer; a second change leaves the countdown running.
        QTest::mouseClick(form.RadioButton_data_local, Qt::LeftButton);
        QVERIFY(form.RadioButton_data_local->isChecked());
        QVERIFY(!form.RadioButton_data_tarnovik->isChecked());
        QVERIFY(form.Timer1->isActive());
        // The wait has to stay below the 500 ms interval, or the timer would fire during it. After
        // 300 ms about 200 remain; a timer restarted by the next click would show nearly 500 and
        // fail the comparison.
        QTest::qWait(300);
        const int remaining = form.Timer1->remainingTime();
        QTest::mouseClick(form.RadioButton_mindentetel, Qt::LeftButton);
        QVERIFY(form.Timer1->remainingTime() <= remaining);
        QVERIFY(!form.RadioButton_csak_parnelkuliek->isChecked());
    }

    // The remote location's host comes from the settings file; a value left
    // empty counts as no value, so "tarnovik" never means the local socket.
    void remoteHostSetting_data()
    {
        QTest::addColumn<QByteArray>("file"); // null: no settings file
        QTest::addColumn<QString>("host");
        QTest::newRow("no settings file") << QByteArray() << "tarnovik";
        QTest::newRow("no remote_host line") << QByteArray("[database]\n") << "tarnovik";
        QTest::newRow("remote_host= with nothing after it") << QByteArray("[database]\nremote_host=\n") << "tarnovik";
        // The quotes matter: QSettings strips blanks around an unquoted value, so only the quoted
        // form delivers a value made of blanks.
        QTest::newRow("only blanks") << QByteArray("[database]\nremote_host=\"  \"\n") << "tarnovik";
        QTest::newRow("a host name") << QByteArray("[database]\nremote_host=db.example.internal\n")
                                     << "db.example.internal";
    }
    void remoteHostSetting()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, host);
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // A null array means no file at all, which is a different case from a file without the
        // key.
        if (!file.isNull()) {
            QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Kavrosoftix")));
            // The file object lives only in this block, so it is flushed and closed before the
            // form reads the settings.
            QFile ini(config.filePath(QStringLiteral("Kavrosoftix/egyesit.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(file);
        }
        // This has to come before the form is built, since setPath does not affect QSettings
        // objects that already exist.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());

        TForm1 form;
        form.Timer1->stop();
        QVERIFY(form.RadioButton_data_tarnovik->isChecked());
        // Calling the handler directly fills in the host without opening a connection.
        form.ZConnection1BeforeConnect(*form.ZConnection1);
        QCOMPARE(form.ZConnection1->HostName, host);
    }

    // The first start without a settings file tries "tarnovik"; the one error
    // box says, in Hungarian, where that name is set.
    void firstStartSaysWhereTheHostIsSet()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        Boxes boxes;
        TForm1 form;
        form.Timer1->stop();
        QCOMPARE(form.RemoteHostName, QStringLiteral("tarnovik"));
        Dispatch([&] { form.Timer1Timer(); });
        const QString error = boxes.TakeError();
        // The part before the marker is the program's own wording, and the details after it may be
        // in English. If the marker is missing, indexOf gives -1 and left(-1) returns the whole
        // text, so the checks below then cover all of it.
        const QString hungarian = error.left(error.indexOf(QStringLiteral("Részletek: ")));
        for (const QString &part : {QStringLiteral("Nem sikerült kapcsolódni az adatbázishoz (tarnovik): "),
                                    config.filePath(QStringLiteral("Kavrosoftix/egyesit.ini")),
                                    QStringLiteral("[database] szakaszában a remote_host= kulcs"),
                                    QStringLiteral("ez a fájl még nem létezik")})
            QVERIFY2(hungarian.contains(part), qPrintable(error));
        QVERIFY2(!hungarian.contains(QStringLiteral("could not")), qPrintable(error));

        // The local location's failures name no settings.
        form.RadioButton_data_local->setChecked(true);
        form.ZConnection1->Port = 1; // nothing listens there
        Dispatch([&] { form.Timer1Timer(); });
        const QString local = boxes.TakeError();
        // The whole beginning up to the details is compared, so a hint about the settings file
        // could not slip in between.
        QVERIFY2(local.startsWith(QStringLiteral("Nem sikerült kapcsolódni az adatbázishoz (localhost): a(z) "
                                                 "„localhost” gépen nem fogad kapcsolatot adatbázis-kiszolgáló "
                                                 "(port: 1). Részletek: ")),
                 qPrintable(local));
    }

    void hostFollowsTheDataLocation()
    {
        TForm1 form;
        form.Timer1->stop();
        // Setting the field directly makes the test independent of any settings file.
        form.RemoteHostName = QStringLiteral("remote.example");
        form.ZConnection1BeforeConnect(*form.ZConnection1);
        QCOMPARE(form.ZConnection1->HostName, QStringLiteral("remote.example"));
        form.RadioButton_data_local->setChecked(true);
        form.ZConnection1BeforeConnect(*form.ZConnection1);
        QCOMPARE(form.ZConnection1->HostName, QStringLiteral("localhost"));
        // With neither checked the host stays as it was.
        form.RadioButton_data_local->setAutoExclusive(false);
        // A checked radio button refuses to be unchecked while it is auto-exclusive, so that
        // property is switched off first to reach the state with neither checked.
        form.RadioButton_data_local->setChecked(false);
        form.ZConnection1->HostName = QStringLiteral("kept");
        form.ZConnection1BeforeConnect(*form.ZConnection1);
        QCOMPARE(form.ZConnection1->HostName, QStringLiteral("kept"));
    }
};

// The moc output is included after this line because a class with Q_OBJECT is defined in this
// source file and not in a header.
KAVRO_TEST_MAIN(TestShell)
#include "test_shell.moc"
