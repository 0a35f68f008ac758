#pragma once

// Shared fixtures for the tests: the throwaway server started by scripts/test.sh
// (PGPORT, PGPASSFILE, KAVRO_PGDIR, KAVRO_PGSOCK), fresh databases cloned from
// its template, server faults, and answers for the modal boxes.

#include "app/AppShell.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TZConnection;

namespace testsupport {

// Runs SQL as the superuser on the given database (no parameters, many statements).
void AdminExec(const QString &database, const QString &sql);
// Rows of a query as "a|b|c" strings (NULL as "<null>").
QStringList AdminRows(const QString &database, const QString &sql);
QString AdminValue(const QString &database, const QString &sql);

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
    QString TakeError(); // the only error so far, or fails the test
};

} // namespace testsupport

// main() with the program's application object, so that escaping errors are
// routed the way the program routes them.
#define KAVRO_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                                       \
        TApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
