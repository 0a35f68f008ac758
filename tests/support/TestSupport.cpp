/*
 * Fixtures reach the PostgreSQL server by a libpq connection of their own, apart from the
 * program's database classes: each SQL helper ends in Run, which opens a connection for that one
 * call and throws std::runtime_error on failure. Stopping and starting go through pg_ctl, while
 * pausing and resuming signal the postmaster and its children found under /proc. The window
 * helpers open the real form on a test database and return null when it does not reach the wanted
 * state. Boxes and StopAtUnansweredBoxes set the same two handlers, so whichever ran last decides
 * what happens to an error or a question.
 */
#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"

#include "db/DebugLog.h"
#include "db/SqlScript.h"
#include "db/ZConnection.h"
#include "db/ZDataset.h"
#include "widgets/DBGrid.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// An empty value counts as unset, since qgetenv gives an empty array for both; qFatal ends the
// program, so callers need no check.
QByteArray Env(const char *name)
{
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the tests through scripts/test.sh", name);
    return value;
}

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;

Conn Admin(const QString &database)
{
    const QByteArray conninfo = "host=" + Env("KAVRO_PGSOCK") + " port=" + Env("PGPORT") +
                                " user=postgres client_encoding=UTF8 dbname=" + database.toUtf8();
    // PQconnectdb hands back an object even when connecting fails, and that object holds the
    // message; owning it before the status check frees it on the throwing path too.
    Conn conn(PQconnectdb(conninfo.constData()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("admin connect: ") + PQerrorMessage(conn.get()));
    return conn;
}

// A PGresult does not depend on its connection, so it may outlive conn, which closes on return.
// PQexec takes several statements at once but gives back the result of the last one only, so rows
// of earlier statements are lost.
std::shared_ptr<PGresult> Run(const QString &database, const QString &sql)
{
    Conn conn = Admin(database);
    std::shared_ptr<PGresult> result(PQexec(conn.get(), sql.toUtf8().constData()), PQclear);
    // A fixture's DDL can meet a session of the window that is still letting
    // go of its locks; the server then breaks the deadlock by failing the
    // fixture's statements, all of them (one implicit transaction), and they
    // may simply be run again.
    for (int retry = 0; retry < 5 && PQresultStatus(result.get()) == PGRES_FATAL_ERROR; ++retry) {
        const char *state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        // 40P01 is PostgreSQL's code for a detected deadlock. Any other failure, or one without a
        // code such as a lost connection, leaves the loop at once and is thrown below. With five
        // retries a statement runs at most six times.
        if (!state || std::strcmp(state, "40P01") != 0)
            break;
        QThread::msleep(100);
        result.reset(PQexec(conn.get(), sql.toUtf8().constData()), PQclear);
    }
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("admin sql: ") + PQresultErrorMessage(result.get()) + " in " +
                                 sql.toStdString());
    return result;
}

QString DataDir() { return QString::fromLocal8Bit(Env("KAVRO_PGDIR")) + QStringLiteral("/data"); }

void PgCtl(const QStringList &args)
{
    QStringList command;
    // pg_ctl refuses to run as root, so root hands the command to the postgres user; any other
    // user runs it directly and must own the data directory.
    if (geteuid() == 0)
        command << QStringLiteral("runuser") << QStringLiteral("-u") << QStringLiteral("postgres") << QStringLiteral("--");
    command << QStringLiteral("/usr/lib/postgresql/15/bin/pg_ctl") << QStringLiteral("-D") << DataDir() << args;
    QProcess process;
    // A directory the postgres user can enter, wherever the tests were started from.
    process.setWorkingDirectory(QStringLiteral("/tmp"));
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw std::runtime_error("pg_ctl failed: " + process.readAllStandardError().toStdString() +
                                 process.readAllStandardOutput().toStdString());
}

// The postmaster's pid is the first line of postmaster.pid, and its direct children are found by
// their parent pid in /proc. Throws when there is no pid file, as after a clean stop.
QList<pid_t> ServerProcesses()
{
    QFile pidFile(DataDir() + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no postmaster.pid");
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    QList<pid_t> pids{postmaster};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open; it is then simply passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The line reads "pid (name) state parent ...", and the name may itself hold spaces or
        // parentheses, so the split starts after the last ')'. From "71 (postgres) S 60 1" this
        // leaves "S 60 1", so fields[1] is the parent, 60.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == postmaster)
            pids << pid_t(pid);
    }
    return pids;
}

} // namespace

void AdminExec(const QString &database, const QString &sql) { Run(database, sql); }

QStringList AdminRows(const QString &database, const QString &sql)
{
    auto result = Run(database, sql);
    QStringList rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        QStringList cells;
        for (int c = 0; c < PQnfields(result.get()); ++c)
            cells << (PQgetisnull(result.get(), r, c) ? QStringLiteral("<null>")
                                                      : QString::fromUtf8(PQgetvalue(result.get(), r, c)));
        // A '|' inside a value is not escaped, so such a cell cannot be told from two.
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Gives the whole first row, so several columns come back joined by '|'. No row gives a null
// string, while an SQL NULL gives "<null>".
QString AdminValue(const QString &database, const QString &sql)
{
    const QStringList rows = AdminRows(database, sql);
    return rows.isEmpty() ? QString() : rows.first();
}

void LoadSetupScript(const QString &database, const QString &script)
{
    AdminExec(database, QString::fromUtf8(ReadSqlScriptWhole(QStringLiteral(KAVRO_SCHEMA_DIR "/") + script)));
}

void FreshDatabase(const QString &name)
{
    // Two calls, because PostgreSQL refuses DROP DATABASE and CREATE DATABASE inside a transaction
    // block, and several statements in one PQexec form one. FORCE ends sessions still open on the
    // old database, which would otherwise block the drop.
    AdminExec(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    AdminExec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE kavro_template").arg(name));
}

void UseTestServer(TZConnection &connection, const QString &database)
{
    connection.HostName = QStringLiteral("localhost");
    connection.Port = 0;
    connection.Database = database;
}

void TerminateSessions(const QString &database)
{
    // Sessions are matched by database, whatever their role. pg_terminate_backend only sends the
    // signal, so a session may still be ending when this returns.
    AdminExec(QStringLiteral("postgres"),
              QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' "
                             "AND pid <> pg_backend_pid()")
                  .arg(database));
}

namespace {

// Waits (up to 15 s) until a session on the database meets the condition on pg_stat_activity.
bool WaitForSession(const QString &database, const char *condition)
{
    // 750 rounds of 20 ms make the 15 s; the time of the queries comes on top. The condition goes
    // into the SQL as it is, and a server that does not accept the connection makes this throw
    // rather than return false.
    for (int i = 0; i < 750; ++i) {
        if (AdminValue(QStringLiteral("postgres"),
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND %2")
                           .arg(database, QLatin1String(condition))) != QLatin1String("0"))
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

bool WaitForSleepingSession(const QString &database) { return WaitForSession(database, "wait_event = 'PgSleep'"); }

// The type 'Lock' covers waits for table, row and advisory locks, but not the server's short
// internal ones, which are reported as 'LWLock'.
bool WaitForLockWait(const QString &database) { return WaitForSession(database, "wait_event_type = 'Lock'"); }

// Fast mode disconnects the clients and rolls back their transactions instead of waiting for them
// to leave.
void StopServer() { PgCtl({QStringLiteral("-w"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")}); }

void StartServer(const QString &serverOptions)
{
    QStringList args{QStringLiteral("-w"), QStringLiteral("-l"),
                     QString::fromLocal8Bit(Env("KAVRO_PGDIR")) + QStringLiteral("/log/postgresql.log")};
    if (!serverOptions.isEmpty())
        args << QStringLiteral("-o") << serverOptions;
    PgCtl(args << QStringLiteral("start"));
}

// Stopped processes keep their sockets open, so clients see a server that is silent, not a refused
// or broken connection.
void PauseServer()
{
    for (pid_t pid : ServerProcesses())
        kill(pid, SIGSTOP);
}

void ResumeServer()
{
    for (pid_t pid : ServerProcesses())
        kill(pid, SIGCONT);
}

// The connection string sets no timeout, so on a paused server this can block instead of returning
// false; resume first.
bool ServerAnswers()
{
    try {
        AdminValue(QStringLiteral("postgres"), QStringLiteral("SELECT 1"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void EnsureServerRuns() noexcept
{
    try {
        // Must come before ServerAnswers, which could hang on a paused server. SIGCONT does
        // nothing to processes already running, so it is sent without asking.
        ResumeServer();
    } catch (const std::exception &) {
        // Not running at all.
    }
    if (ServerAnswers())
        return;
    // Destructors such as ServerStopped's call this, so a failed start becomes a warning; an
    // exception leaving a noexcept function would end the program.
    try {
        StartServer();
    } catch (const std::exception &e) {
        qWarning("could not start the server again: %s", e.what());
    }
}

// The thread starts in the initializer list and may write m_error at once, which works because
// m_error is declared, and so constructed, before m_thread. Only std::exception is caught;
// anything else thrown by the step would end the program.
Meanwhile::Meanwhile(std::function<void()> step)
    : m_thread([this, step = std::move(step)] {
          try {
              step();
          } catch (const std::exception &e) {
              m_error = e.what();
          }
      })
{
}

Meanwhile::~Meanwhile() { Join(); }

void Meanwhile::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString Meanwhile::Error()
{
    // Joining first also makes reading m_error free of a race with the thread that writes it.
    Join();
    return QString::fromStdString(m_error);
}

void SelectRow(TDBGrid *grid, int row)
{
    const QModelIndex index = grid->model()->index(row, 0);
    // visualRect gives viewport coordinates, so for a row scrolled out of view the click would
    // miss the viewport.
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

QList<int> Codes(TZQuery *query, const QString &column)
{
    QList<int> codes;
    if (!query->Active())
        return codes;
    const int index = query->FieldIndex(column);
    // A cell whose text is not a number comes back as 0.
    for (int row = 0; row < query->RecordCount(); ++row)
        codes << query->CellBytes(row, index).toInt();
    return codes;
}

QList<int> SortedCodes(TZQuery *query, const QString &column)
{
    QList<int> codes = Codes(query, column);
    std::sort(codes.begin(), codes.end());
    return codes;
}

int RowOf(TZQuery *query, int kod) { return int(Codes(query).indexOf(kod)); }

QStringList PairTable(const QString &database)
{
    QStringList rows =
        AdminRows(database, QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok"));
    // Sorted here rather than in SQL, so the order does not depend on the database's collation.
    rows.sort();
    return rows;
}

QString TablesChecksum(const QString &database, const QStringList &tables)
{
    QStringList parts;
    // string_agg over an empty table gives NULL, and one NULL would turn the whole concatenation
    // into NULL; coalesce makes it the checksum of an empty text instead. Table names go in
    // unquoted.
    for (const QString &table : tables)
        parts << QStringLiteral("(SELECT md5(coalesce(string_agg(t::text, ',' ORDER BY t::text), '')) FROM %1 t)")
                     .arg(table);
    return AdminValue(database, QStringLiteral("SELECT ") + parts.join(QStringLiteral(" || ' ' || ")));
}

ScopedTempDir::ScopedTempDir()
    : m_savedTmpDir(qgetenv("TMPDIR")), m_hadTmpDir(qEnvironmentVariableIsSet("TMPDIR"))
{
    // Created while TMPDIR still has its old value, and TMPDIR is changed only once the directory
    // is valid, so a throw here leaves the environment as it was.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        throw std::runtime_error("no temporary directory");
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
}

ScopedTempDir::~ScopedTempDir()
{
    // qgetenv cannot tell an empty TMPDIR from a missing one, hence the separate flag. Nested
    // scopes must end in reverse order, or an outer one's value is put back too early.
    if (m_hadTmpDir)
        qputenv("TMPDIR", m_savedTmpDir);
    else
        qunsetenv("TMPDIR");
}

QString ScopedTempDir::Path() const { return m_dir->path(); }

QStringList DebugLogEntries(const QString &connectionName)
{
    QFile file(DebugLogDirectory() + connectionName + QStringLiteral("_debug.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression line(
        QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d --- ([^:]*): TZQuery : (.*)$"));
    QStringList entries;
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray &bytes : raw) {
        if (bytes.isEmpty())
            continue;
        const QString text = QString::fromLocal8Bit(bytes);
        const QRegularExpressionMatch match = line.match(text.chopped(text.endsWith(QLatin1Char('\r')) ? 1 : 0));
        // Entries must end in "\r\n": the file is opened without text translation, so the '\r' is
        // still there to check, and a last line cut short counts as malformed. A well-formed "...
        // --- Q1: TZQuery : opened" comes back as "Q1: opened".
        if (!text.endsWith(QLatin1Char('\r')) || !match.hasMatch())
            entries << QStringLiteral("MALFORMED ") + text;
        else
            entries << match.captured(1) + QStringLiteral(": ") + match.captured(2);
    }
    return entries;
}

void RecordFigure(const char *key, int count)
{
    const QString path = qEnvironmentVariable("KAVRO_RELIABILITY_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    // Appending keeps the lines of earlier tests; a file that cannot be opened is passed over
    // without failing the test.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(key) + ' ' + QByteArray::number(count) + '\n');
}

// The handlers hold this object's address, so they must be replaced before it goes. With two alive
// at once the later one collects everything, and when either ends the stopping handlers are set,
// not the other's.
Boxes::Boxes()
{
    SetErrorBoxHandler([this](const QString &text) { errors << text; });
    SetConfirmHandler([this](const QString &question) {
        questions << question;
        if (whileAsking)
            whileAsking();
        // Read after whileAsking has run, so that step may still change the answer.
        return answer;
    });
}

Boxes::~Boxes() { StopAtUnansweredBoxes(); }

void StopAtUnansweredBoxes()
{
    SetErrorBoxHandler([](const QString &text) { qFatal("an error box that no test answers: %s", qPrintable(text)); });
    // The return type is spelled out because the body returns nothing; qFatal does not come back.
    SetConfirmHandler([](const QString &question) -> bool {
        qFatal("a question that no test answers: %s", qPrintable(question));
    });
}

QString Boxes::TakeError()
{
    if (errors.size() != 1) {
        // qFail marks the test as failed but does not leave the test function, so the caller goes
        // on with an empty text. The errors stay in the list in that case; on success the one is
        // taken out, ready for the next.
        QTest::qFail(qPrintable(QStringLiteral("expected one error, got: ") + errors.join(QStringLiteral(" / "))),
                     __FILE__, __LINE__);
        return {};
    }
    return errors.takeFirst();
}

std::unique_ptr<TForm1> OpenLocalWindow(const QString &database, int port)
{
    auto form = std::make_unique<TForm1>();
    form->Timer1->stop();
    // The connection is pointed at the test server before the radio button is checked, so whatever
    // that sets off already meets the test database. The timer is stopped again afterwards in case
    // the change started it.
    UseTestServer(*form->ZConnection1, database);
    if (port)
        form->ZConnection1->Port = port;
    form->RadioButton_data_local->setChecked(true);
    form->Timer1->stop();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return nullptr;
    return form;
}

std::unique_ptr<TForm1> OpenSuggestionsWindow(const QString &database, int port)
{
    auto form = OpenLocalWindow(database, port);
    if (!form)
        return nullptr;
    form->PageControl1->setCurrentWidget(form->Javaslatok);
    // Waits up to qWaitFor's default of five seconds while events are processed; on failure the
    // window is destroyed with form.
    if (!QTest::qWaitFor([&] { return form->Javaslatok->CurrentQueueRow() >= 0; }))
        return nullptr;
    form->Javaslatok->CandidateView()->setFocus();
    return form;
}

int ShownPartner(const TForm1 &form)
{
    const int row = form.Javaslatok->CurrentQueueRow();
    return row < 0 ? 0 : form.Javaslatok->Queue()->PartnerAt(row).Kod;
}

} // namespace testsupport
