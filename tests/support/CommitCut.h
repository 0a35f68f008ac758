#pragma once

// Cutting a session's line while the server runs its COMMIT: a line to the
// test server through the counting proxy (bench/CountingProxy), a COMMIT kept
// waiting by a deferred trigger that sleeps, and the strike that either ends
// the backend or loses the server's answer.

#include <QString>

#include <functional>
#include <memory>

class CountingProxy;

namespace testsupport {

// A line to the test server (PGPORT) through the counting proxy; the password
// file allows its port for this process.
class ProxiedLine {
public:
    ProxiedLine();
    ~ProxiedLine();
    ProxiedLine(const ProxiedLine &) = delete;
    ProxiedLine &operator=(const ProxiedLine &) = delete;

    int Port() const { return m_port; }
    // Holds every chunk forwarded from now on for the given time, both ways.
    void HoldAnswers(int ms);
    // Drops every session through the line and listens again on the same port,
    // so that a reconnect finds the server.
    void Cut();

private:
    int m_serverPort;
    int m_port;
    std::unique_ptr<CountingProxy> m_proxy;
};

// While it lives (or until End), a COMMIT after an insert into the table waits
// the given seconds in a deferred trigger, t_slow_commit.
class SlowCommit {
public:
    SlowCommit(const QString &database, const QString &table, double seconds);
    ~SlowCommit();
    SlowCommit(const SlowCommit &) = delete;
    SlowCommit &operator=(const SlowCommit &) = delete;
    void End(); // drops the trigger now; once only

private:
    QString m_database;
    QString m_table;
    bool m_ended = false;
};

// Strikes once a COMMIT waits in SlowCommit's trigger, for a Meanwhile: with
// committed false it ends the backend, so that the server never commits; with
// committed true it holds the server's answers until committedNow() sees the
// commit (up to 4 s), then cuts the line, so that only the answer is lost.
// Throws when no COMMIT reached the trigger.
void StrikeDuringCommit(const QString &database, ProxiedLine &line, bool committed,
                        const std::function<bool()> &committedNow);
// The strike's two cases as rows of a data function (column "committed").
void AddStrikeRows();

} // namespace testsupport
