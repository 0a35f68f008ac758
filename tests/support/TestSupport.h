#pragma once

// Shared fixtures for the tests: the throwaway server started by scripts/test.sh
// (PGPORT, PGPASSFILE, KAVRO_PGDIR, KAVRO_PGSOCK), fresh databases cloned from
// its template, server faults, and answers for the modal boxes.

#include "widgets/AppShell.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class TDBGrid;
class TForm1;
class TZConnection;
class TZQuery;

namespace testsupport {

// Runs SQL as the superuser on the given database (no parameters, many statements).
void AdminExec(const QString &database, const QString &sql);
// Rows of a query as "a|b|c" strings (NULL as "<null>").
QStringList AdminRows(const QString &database, const QString &sql);
QString AdminValue(const QString &database, const QString &sql);

// Runs a set-up script of schema/ (e.g. "queue.sql") as its owner would,
// psql's own commands left out.
void LoadSetupScript(const QString &database, const QString &script);

// Drops and recreates the database from the empty schema template.
void FreshDatabase(const QString &name);

// Points a connection at the test server (host localhost, given database).
void UseTestServer(TZConnection &connection, const QString &database);

// Terminates every session of the program's role on the database.
void TerminateSessions(const QString &database);

// Server faults. Each waits until the server is really down/up.
void StopServer();
// serverOptions: extra postgres options for this start only (pg_ctl -o), e.g.
// "-c listen_addresses=..."; the next plain start goes back to the configuration.
void StartServer(const QString &serverOptions = QString());
void PauseServer();  // SIGSTOP to the postmaster and all its children
void ResumeServer(); // SIGCONT

// Waits (up to 15 s) until a session of the program on the database sits in
// pg_sleep, e.g. in a trigger that makes a step slow; false when none did.
bool WaitForSleepingSession(const QString &database);
// The same until a session on the database waits for a lock (of a partner, a row).
bool WaitForLockWait(const QString &database);

// Whether the superuser gets an answer from the server right now.
bool ServerAnswers();
// The server is running and not stopped again when this returns: resumes it,
// and starts it when it still does not answer.
void EnsureServerRuns() noexcept;

// Stops the server; it is running again when the scope ends, however it ends.
struct ServerStopped {
    ServerStopped() { StopServer(); }
    ~ServerStopped() { EnsureServerRuns(); }
};

// Stalls the server's processes for the scope.
struct ServerPaused {
    ServerPaused() { PauseServer(); }
    ~ServerPaused() { ResumeServer(); }
};

// Runs a step on another thread while the test's thread is busy; joined when
// it goes out of scope. An exception of the step is kept as its message.
class Meanwhile {
public:
    explicit Meanwhile(std::function<void()> step);
    ~Meanwhile();
    void Join();
    QString Error(); // joins first; empty when the step went through

private:
    std::string m_error;
    std::thread m_thread;
};

// Clicks a row of a grid as the operator would, scrolled into view first.
void SelectRow(TDBGrid *grid, int row);

// The codes of an open list (integers of the given column), in list order;
// empty when the list is closed.
QList<int> Codes(TZQuery *query, const QString &column = QStringLiteral("kod"));
// The same, sorted.
QList<int> SortedCodes(TZQuery *query, const QString &column = QStringLiteral("kod"));
// The row of a list whose kod is the given code, -1 when none is.
int RowOf(TZQuery *query, int kod);

// partner_kodok of a database, one "kod_3|nev_3|kod_4|nev_4" per row, sorted.
QStringList PairTable(const QString &database);
// The given tables of a database as one checksum ("<md5> <md5> ...", one per
// table, each over its rows in text order), read in one statement.
QString TablesChecksum(const QString &database, const QStringList &tables);

// A temporary directory that TMPDIR names while it lives, so that a test's
// diagnostic log lands where the test can read it.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    QString Path() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedTmpDir;
    bool m_hadTmpDir;
};

// The diagnostic log of a connection (DebugLogDirectory() + name + "_debug.txt")
// as "<query>: <message>" entries; a line out of format comes back as
// "MALFORMED <line>". Empty when there is no file.
QStringList DebugLogEntries(const QString &connectionName = QStringLiteral("ZConnection1"));

// The texts the server check writes to the diagnostic log in a reconnect cycle;
// kGaveUp is also the message of the error it raises when it gives up.
inline const QString kStart = QStringLiteral("Reconnect cycle starting now.");
inline const QString kUnsuccessful = QStringLiteral("* reconnect: Unsuccessful");
inline const QString kGaveUp = QStringLiteral("PingServer error!");
inline const QString kSuccess = QStringLiteral("The reconnection process was successful.");

// Adds one line "<key> <count>" to the file named by KAVRO_RELIABILITY_LOG (when
// set); scripts/reliability.sh sums them into the reliability summary. Keys in
// use: fault_injected, fault_survived, bad_input, rows_lost.
void RecordFigure(const char *key, int count = 1);

// Collects what would have gone to the error box; answers "Delete record?".
class Boxes {
public:
    Boxes();
    ~Boxes();
    QStringList errors;
    QStringList questions;
    bool answer = true;
    // Runs while "Delete record?" is open, before the answer: the real box runs
    // an event loop of its own, in which timers fire and input arrives.
    std::function<void()> whileAsking;
    QString TakeError(); // the only error so far, or fails the test
};

// Outside a Boxes, an error box or a question would wait offscreen for a click
// that never comes and hold the test until ctest's limit: the test program
// stops at once instead, saying what the box said. Set by KAVRO_TEST_MAIN, and
// again when a Boxes ends.
void StopAtUnansweredBoxes();

// A window offscreen on the database (the local data location, the reload
// timer off), shown and exposed; null when it never was. A port other than 0
// is the server's (a ProxiedLine's, say).
std::unique_ptr<TForm1> OpenLocalWindow(const QString &database, int port = 0);
// Such a window showing the suggestions page, once its queue shows a partner;
// null when it never did.
std::unique_ptr<TForm1> OpenSuggestionsWindow(const QString &database, int port = 0);
// The code of the logistics partner the suggestions page shows; 0 when none.
int ShownPartner(const TForm1 &form);

} // namespace testsupport

// main() with the program's application object, so that escaping errors are
// routed the way the program routes them. Offscreen, unless
// KAVRO_WINDOW_MANAGER_TEST is set (scripts/window-manager-test.sh: a real X
// server and window manager, for what only they do, such as minimising).
#define KAVRO_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        if (!qEnvironmentVariableIsSet("KAVRO_WINDOW_MANAGER_TEST"))                                                    \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        TApplication app(argc, argv);                                                                                  \
        testsupport::StopAtUnansweredBoxes();                                                                          \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
