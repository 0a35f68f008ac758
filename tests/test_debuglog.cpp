// The diagnostic log: where its folder and file are, the line format, appending,
// and that a log that cannot (or must not) be written never disturbs the caller.

#include "support/TestSupport.h"

#include "db/DebugLog.h"
#include "db/ZConnection.h"
#include "db/ZDataset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Checks the diagnostic log from outside, by writing lines through a query and reading the files
// directly. Each test, and each data row, starts with a new temporary directory, a named
// connection and a query attached to it. The connection's object name selects the file and the
// query's object name marks the line. Several tests first put an obstacle where the folder or file
// belongs, then check that the call returns and that nothing else was changed. Only the last test
// needs a database server, to show that opening a query does not depend on the log.
const QString kDb = QStringLiteral("kavro_test_debuglog");
const QString kFolderName = QStringLiteral("test_debuglog.TMP");
// The connection's object name followed by _debug.txt, so init must give the connection the name
// ZConnection1.
const QString kFileName = QStringLiteral("ZConnection1_debug.txt");

// A file that cannot be opened reads as empty, just like an empty file, and so does a directory.
// Checks that must tell these apart look at the path itself as well.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns only from this helper: the failure is recorded, but the calling test goes on.
// The file is closed on return, so the content is on disk for the next step.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Ways of spoiling the log before a line is written.
enum class Spoil { None, ReadOnlyFile, DirectoryAsFile, FileAsFolder };

} // namespace

// Lets the test data tables hold this enum. It has to stand at global scope and ahead of the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Spoil)

class TestDebugLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstLineCreatesFolderAndFile();
    void linesAreAppended();
    void temporaryPathForms_data();
    void temporaryPathForms();
    void unwritableLogIsSilent_data();
    void unwritableLogIsSilent();
    void unsafeLocationsAreRefused_data();
    void unsafeLocationsAreRefused();
    void serverCheckIgnoresTheLog_data();
    void serverCheckIgnoresTheLog();

private:
    // The expected paths are put together here and not taken from the code under test, so a wrong
    // DebugLogDirectory cannot confirm itself.
    QString Folder() const { return m_tmp->Path() + QLatin1Char('/') + kFolderName; }
    QString LogFile() const { return Folder() + QLatin1Char('/') + kFileName; }
    void SpoilLog(Spoil how);

    // The order counts: members are destroyed in reverse, so the query goes before the connection
    // it points to, and the directory goes last.
    std::unique_ptr<ScopedTempDir> m_tmp;
    std::unique_ptr<TZConnection> m_conn;
    std::unique_ptr<TZQuery> m_query;
};

// Qt Test runs this before every test function and again for every data row, so no row sees the
// files of an earlier one.
void TestDebugLog::init()
{
    m_tmp = std::make_unique<ScopedTempDir>();
    m_conn = std::make_unique<TZConnection>();
    m_conn->setObjectName(QStringLiteral("ZConnection1"));
    m_query = std::make_unique<TZQuery>();
    m_query->setObjectName(QStringLiteral("ZQuery_partner_3"));
    m_query->SetConnection(m_conn.get());
}

// The query is released while its connection still exists, and the directory is removed once
// neither object is left to write into it.
void TestDebugLog::cleanup()
{
    m_query.reset();
    m_conn.reset();
    m_tmp.reset();
}

// Has to run while the temporary directory has no log folder yet: with a folder already in place,
// FileAsFolder could not create its file there.
void TestDebugLog::SpoilLog(Spoil how)
{
    switch (how) {
    case Spoil::None:
        break;
    case Spoil::ReadOnlyFile:
        QVERIFY(QDir().mkpath(Folder()));
        WriteFile(LogFile(), "earlier\r\n");
        // The content goes in first, since the file could not be opened for writing once the
        // permission is gone.
        QVERIFY(QFile::setPermissions(LogFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    case Spoil::DirectoryAsFile:
        // Creates the log folder and, inside it, a directory bearing the log file's name.
        QVERIFY(QDir().mkpath(LogFile()));
        break;
    case Spoil::FileAsFolder:
        WriteFile(Folder(), "not a folder");
        break;
    }
}

void TestDebugLog::firstLineCreatesFolderAndFile()
{
    QVERIFY(!QFileInfo::exists(Folder()));
    // Asking for the directory is enough to create it, while the file appears only with the first
    // line, as the checks around this call show.
    QCOMPARE(DebugLogDirectory(), Folder() + QLatin1Char('/'));
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a directory would fail the next check.
    QCOMPARE(lstat(QFile::encodeName(Folder()).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // The temporary directory is shared: the folder is the user's alone.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QVERIFY(!QFileInfo::exists(LogFile()));

    // The stamp in the file has whole seconds. A line written at 12:00:00.900 reads 12:00:00 and
    // would seem older than a start time taken at 12:00:00.800, so the window is widened by a
    // second on both sides.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    WriteDebugLine(m_query.get(), QStringLiteral("Reconnect cycle starting now."));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QByteArray content = ReadAll(LogFile());
    QVERIFY2(content.endsWith(" --- ZQuery_partner_3: TZQuery : Reconnect cycle starting now.\r\n"),
             content.constData());
    QCOMPARE(content.count('\n'), 1);
    // The date takes 10 characters, the space 1 and the time 8, which makes 19; the separator
    // checked below fills the next 5.
    const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(content.left(19)),
                                                  QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    QVERIFY2(stamp.isValid() && stamp >= before && stamp <= after, content.constData());
    QCOMPARE(content.mid(19, 5), QByteArray(" --- "));
}

void TestDebugLog::linesAreAppended()
{
    // A file left by an earlier run is continued, never truncated.
    QVERIFY(QDir().mkpath(Folder()));
    // Follows the real line format, because DebugLogEntries has to parse it together with the
    // lines added below.
    WriteFile(LogFile(), "2001.02.03 04:05:06 --- ZQuery_partner: TZQuery : PingServer error!\r\n");

    WriteDebugLine(m_query.get(), QStringLiteral("Reconnect cycle starting now."));
    // A second query on the same connection shares its file and is told apart only by its own
    // object name.
    TZQuery statement;
    statement.setObjectName(QStringLiteral("ExecSQLSQL"));
    statement.SetConnection(m_conn.get());
    WriteDebugLine(&statement, QStringLiteral("* reconnect: Unsuccessful"));

    // Another connection writes a file of its own in the same folder.
    TZConnection other;
    other.setObjectName(QStringLiteral("ZConnection2"));
    TZQuery otherQuery;
    otherQuery.setObjectName(QStringLiteral("ZQuery_tetel_3"));
    otherQuery.SetConnection(&other);
    WriteDebugLine(&otherQuery, QStringLiteral("The reconnection process was successful."));

    // Entries come in the order written, without time stamp and class name: the prepared line is
    // reduced to "ZQuery_partner: PingServer error!". With no argument the helper reads the file
    // of ZConnection1.
    QCOMPARE(DebugLogEntries(), QStringList({"ZQuery_partner: PingServer error!",
                                             "ZQuery_partner_3: Reconnect cycle starting now.",
                                             "ExecSQLSQL: * reconnect: Unsuccessful"}));
    QCOMPARE(DebugLogEntries(QStringLiteral("ZConnection2")),
             QStringList{"ZQuery_tetel_3: The reconnection process was successful."});
    // Hidden and system entries are listed too, so a stray helper file in the folder would fail
    // the comparison.
    QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({"ZConnection1_debug.txt", "ZConnection2_debug.txt"}));
}

void TestDebugLog::temporaryPathForms_data()
{
    QTest::addColumn<QString>("suffix");  // appended to the test's own temporary directory
    QTest::addColumn<bool>("exists");
    QTest::newRow("no trailing separator") << "" << true;
    QTest::newRow("trailing separator") << "/" << true;
    QTest::newRow("doubled separators") << "//" << true;
    QTest::newRow("missing directory") << "/nincs" << false;
}

void TestDebugLog::temporaryPathForms()
{
    QFETCH(QString, suffix);
    QFETCH(bool, exists);
    qputenv("TMPDIR", QFile::encodeName(m_tmp->Path() + suffix));

    // However many separators TMPDIR ends with, the result has just one before the folder name. A
    // TMPDIR that does not exist makes the log fall back to /tmp.
    const QString expected = exists ? Folder() + QLatin1Char('/') : QStringLiteral("/tmp/") + kFolderName + QLatin1Char('/');
    QCOMPARE(DebugLogDirectory(), expected);
    QVERIFY(QFileInfo(expected).isDir());
    if (exists) {
        WriteDebugLine(m_query.get(), QStringLiteral("PingServer error!"));
        QVERIFY(QFileInfo(LogFile()).isFile());
    } else {
        // The missing directory must not be created on the way.
        QVERIFY(!QFileInfo::exists(m_tmp->Path() + suffix));
        QDir().rmdir(expected); // only when this test left it empty
    }
}

void TestDebugLog::unwritableLogIsSilent_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::newRow("read-only file") << Spoil::ReadOnlyFile;
    QTest::newRow("directory in place of the file") << Spoil::DirectoryAsFile;
    QTest::newRow("file in place of the folder") << Spoil::FileAsFolder;
}

void TestDebugLog::unwritableLogIsSilent()
{
    QFETCH(Spoil, spoil);
    SpoilLog(spoil);
    // Only one of the two holds content in any row: the folder path when a file stands in its
    // place, the log path when the file is read-only. With a directory as the file both are empty,
    // so that case checks the directory instead.
    const QByteArray folderBefore = ReadAll(Folder());
    const QByteArray fileBefore = ReadAll(LogFile());

    // Returning normally is part of the test, since an exception escaping from here would fail it.
    WriteDebugLine(m_query.get(), QStringLiteral("PingServer error!"));

    switch (spoil) {
    case Spoil::ReadOnlyFile:
        // The superuser may write it anyway; what is there is never lost.
        QVERIFY(ReadAll(LogFile()).startsWith(fileBefore));
        if (geteuid() != 0)
            QCOMPARE(ReadAll(LogFile()), fileBefore);
        break;
    case Spoil::DirectoryAsFile:
        QVERIFY(QFileInfo(LogFile()).isDir());
        QVERIFY(QDir(LogFile()).isEmpty());
        break;
    case Spoil::FileAsFolder:
        QVERIFY(QFileInfo(Folder()).isFile());
        QCOMPARE(ReadAll(Folder()), folderBefore);
        break;
    case Spoil::None:
        break;
    }
}

void TestDebugLog::unsafeLocationsAreRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder is a link") << "folder link";
    QTest::newRow("folder of another user") << "foreign folder";
    QTest::newRow("file is a link") << "file link";
    QTest::newRow("file is a dangling link") << "dangling link";
}

void TestDebugLog::unsafeLocationsAreRefused()
{
    QFETCH(QString, how);
    const QString elsewhere = m_tmp->Path() + QStringLiteral("/elsewhere");
    const QString target = m_tmp->Path() + QStringLiteral("/target.txt");
    QVERIFY(QDir().mkpath(elsewhere));

    if (how == QLatin1String("folder link")) {
        QVERIFY(QFile::link(elsewhere, Folder()));
    } else if (how == QLatin1String("foreign folder")) {
        if (geteuid() != 0)
            QSKIP("handing a folder to another user needs the superuser");
        QVERIFY(QDir().mkpath(Folder()));
        // The superuser can write into a folder whoever owns it, so file permissions do not keep
        // the line out here; only a check of the owner does.
        QCOMPARE(chown(QFile::encodeName(Folder()).constData(), 65534, 65534), 0);
    } else {
        QVERIFY(QDir().mkpath(Folder()));
        if (how == QLatin1String("file link"))
            WriteFile(target, "not the log\n");
        // For the dangling link the target was never created. Opening the log through the link
        // would create that file, which is what the check at the end looks for.
        QVERIFY(QFile::link(target, LogFile()));
    }

    WriteDebugLine(m_query.get(), QStringLiteral("Reconnect cycle starting now."));

    // Nothing is written through the link or into the foreign folder; the line is lost.
    QVERIFY(QDir(elsewhere).isEmpty());
    if (how == QLatin1String("foreign folder"))
        QVERIFY(!QFileInfo::exists(LogFile()));
    if (how == QLatin1String("file link"))
        QCOMPARE(ReadAll(target), QByteArray("not the log\n"));
    if (how == QLatin1String("dangling link"))
        QVERIFY(!QFileInfo::exists(target));
    // Applies to the three link cases and picks the path by the first word: "folder link" looks at
    // the folder, "file link" and "dangling link" at the file. The link itself must survive and
    // not be replaced by a real folder or file.
    if (how.endsWith(QLatin1String("link")))
        QVERIFY(QFileInfo(how.startsWith(QLatin1String("folder")) ? Folder() : LogFile()).isSymLink());
}

void TestDebugLog::serverCheckIgnoresTheLog_data()
{
    QTest::addColumn<Spoil>("spoil");
    QTest::newRow("writable") << Spoil::None;
    QTest::newRow("read-only file") << Spoil::ReadOnlyFile;
    QTest::newRow("directory in place of the file") << Spoil::DirectoryAsFile;
    QTest::newRow("file in place of the folder") << Spoil::FileAsFolder;
}

void TestDebugLog::serverCheckIgnoresTheLog()
{
    QFETCH(Spoil, spoil);
    // init runs again for each row, so the flag is static to build the database only once. The
    // other tests never need it.
    static bool created = false;
    if (!created) {
        FreshDatabase(kDb);
        created = true;
    }
    UseTestServer(*m_conn, kDb);
    // count(*) gives one row even for an empty table, so the 0 expected below is a value read from
    // the server.
    m_query->SQL.Add(QStringLiteral("SELECT count(*) AS n FROM partner_3"));
    // The obstacle must be in place before Open, which is when the reconnect cycle writes its
    // lines.
    SpoilLog(spoil);

    // The connection was never opened: the check runs its reconnect cycle, logging
    // as it goes, and the open goes on whatever became of the lines.
    m_query->Open();
    QVERIFY(m_query->Active());
    QVERIFY(m_conn->Connected());
    QCOMPARE(m_query->FieldByName(QStringLiteral("n")).AsInteger(), 0);
    // The two entries frame the cycle, one from its start and one from its success. Their text is
    // compared only where the log could be written.
    if (spoil == Spoil::None)
        QCOMPARE(DebugLogEntries(), QStringList({"ZQuery_partner_3: Reconnect cycle starting now.",
                                                 "ZQuery_partner_3: The reconnection process was successful."}));
}

KAVRO_TEST_MAIN(TestDebugLog)
#include "test_debuglog.moc"
