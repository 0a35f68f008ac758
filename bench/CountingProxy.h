#pragma once

// A TCP proxy on loopback between the program and the PostgreSQL server that
// counts the client's round trips: every simple query ('Q') and every Sync
// ('S') of the extended protocol ends with the server's ReadyForQuery, so
// their sum is the number of times the client waits for the server.
// Optionally it holds every chunk it forwards for a fixed time in each
// direction, which turns the local server into a "remote" one.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CountingProxy {
public:
    struct Counts {
        std::uint64_t queries = 0;     // 'Q'
        std::uint64_t syncs = 0;       // 'S'
        std::uint64_t messages = 0;    // every typed client message
        std::uint64_t connections = 0; // accepted client connections
        std::uint64_t clientBytes = 0;
        std::uint64_t serverBytes = 0;
        std::uint64_t RoundTrips() const { return queries + syncs; }
    };

    // Listens on 127.0.0.1 (an ephemeral port when listenPort is 0) and forwards
    // to 127.0.0.1:targetPort. Throws std::runtime_error when it cannot listen.
    CountingProxy(int targetPort, int listenPort = 0);
    ~CountingProxy();
    CountingProxy(const CountingProxy &) = delete;
    CountingProxy &operator=(const CountingProxy &) = delete;

    int Port() const { return m_port; }

    // Delay of every forwarded chunk in each direction; applies to data read from
    // now on.
    void SetDelayMs(int ms) { m_delayMs.store(ms); }
    int DelayMs() const { return m_delayMs.load(); }

    Counts Snapshot() const;
    void Reset();

    // Type byte -> count of the client's typed messages since the last Reset.
    std::map<char, std::uint64_t> MessageTypes() const;

    // How long each transaction block of the clients lasted since the last Reset,
    // ms: from the server's answer to BEGIN (ReadyForQuery "in a transaction") to
    // its answer to COMMIT or ROLLBACK (ReadyForQuery "idle"), as both pass the
    // proxy. Every lock the transaction takes is held within that span.
    std::vector<double> TransactionMs() const;

private:
    struct Link;
    void AcceptLoop();
    void Serve(std::shared_ptr<Link> link);
    void Pump(std::shared_ptr<Link> link, bool fromClient);
    void CountClientBytes(Link &link, const unsigned char *data, std::size_t size);
    void ReadServerBytes(Link &link, const unsigned char *data, std::size_t size);

    int m_targetPort;
    int m_port = 0;
    int m_listenFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_delayMs{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex; // guards everything below
    Counts m_counts;
    std::map<char, std::uint64_t> m_types;
    std::vector<double> m_transactionMs;
    std::list<std::shared_ptr<Link>> m_links;
    std::list<std::thread> m_threads;
};
