/*
 * Relays loopback TCP connections to a target port, optionally delaying the data, while counting
 * PostgreSQL protocol traffic and timing transactions. The accept thread pairs each client with a
 * server connection in a Link and starts four threads for it: one reader and one writer per
 * direction. A reader counts what it received, then sends it on directly or queues it with a due
 * time for the writer. m_mutex guards the counters, the framing state and the lists of links and
 * threads, while each direction's own mutex guards its queue. Bytes are forwarded unchanged, so
 * parsing affects only the statistics.
 */
#include "CountingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Codes of the untyped messages a client may send before its startup packet.
constexpr std::uint32_t kSslRequest = 80877103;
constexpr std::uint32_t kGssEncRequest = 80877104;
constexpr std::uint32_t kCancelRequest = 80877102;

// Assembles the value byte by byte, so the result depends neither on the host's byte order nor on
// the alignment of p: 00 00 00 0D gives 13.
std::uint32_t BigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

bool WriteAll(int fd, const unsigned char *data, std::size_t size)
{
    // send may accept only part of the data, so the loop advances by what was taken. MSG_NOSIGNAL
    // makes a closed peer show up as a false return instead of a SIGPIPE that would end the
    // process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Turns off Nagle's algorithm so that small messages are not held back, which would add latency on
// top of the configured delay.
void NoDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// State of one proxied connection, shared by its four threads through shared_ptr. The descriptors
// are closed only when the last owner lets go, so no thread can use a number the system has
// already reused.
struct CountingProxy::Link {
    struct Chunk {
        Clock::time_point due;
        std::vector<unsigned char> data; // empty: end of stream
    };
    struct Direction {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<Chunk> queue;
        bool writing = false; // the writer holds a chunk it has taken off the queue
    };

    int clientFd = -1;
    int serverFd = -1;
    std::atomic<bool> stop{false};
    Direction toServer, toClient;

    // Message framing of the client's stream.
    bool typed = false;            // past the startup packet
    unsigned char header[8] = {};  // type + length (typed) or length + code (startup)
    int headerLength = 0;
    std::uint64_t skip = 0;        // body bytes of the current message still to come

    // Message framing of the server's stream, for its ReadyForQuery messages.
    int untypedReplies = 0;        // one-byte answers to SSL/GSS requests still to come
    unsigned char serverHeader[5] = {};
    int serverHeaderLength = 0;
    std::uint64_t serverSkip = 0;
    bool readyStatusNext = false;  // the next body byte is a ReadyForQuery's status
    char status = 'I';
    std::chrono::steady_clock::time_point transactionStart;

    ~Link()
    {
        if (clientFd >= 0)
            ::close(clientFd);
        if (serverFd >= 0)
            ::close(serverFd);
    }

    // Ends both directions at once: the socket shutdown wakes threads blocked in recv or send, the
    // notification wakes waiting writers.
    void Shutdown()
    {
        stop = true;
        ::shutdown(clientFd, SHUT_RDWR);
        ::shutdown(serverFd, SHUT_RDWR);
        for (Direction *d : {&toServer, &toClient}) {
            // Taking the mutex before notifying closes a gap: a writer that has just seen stop as
            // false would otherwise miss the wake-up before it starts waiting.
            std::lock_guard<std::mutex> lock(d->mutex);
            d->cv.notify_all();
        }
    }
};

CountingProxy::CountingProxy(int targetPort, int listenPort) : m_targetPort(targetPort)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("proxy: socket failed");
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(std::uint16_t(listenPort));
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 16) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("proxy: cannot listen on port " + std::to_string(listenPort) + ": " +
                                 std::strerror(errno));
    }
    // With listenPort 0 the system picks a free port, so the actual number has to be read back
    // from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

// The accept thread is joined first, so no link or thread can be added while the rest is torn
// down.
CountingProxy::~CountingProxy()
{
    m_stopping = true;
    m_acceptThread.join();
    ::close(m_listenFd);
    std::list<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &link : m_links)
            link->Shutdown();
        // The threads are joined outside the lock because readers take m_mutex to count; joining
        // while holding it could deadlock.
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();
}

CountingProxy::Counts CountingProxy::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

std::map<char, std::uint64_t> CountingProxy::MessageTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_types;
}

std::vector<double> CountingProxy::TransactionMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transactionMs;
}

// Clears results but not the framing state of open links, so parsing continues mid-message. A
// transaction already open at this point is still recorded when it ends, with its full duration.
void CountingProxy::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts = {};
    m_types.clear();
    m_transactionMs.clear();
}

void CountingProxy::AcceptLoop()
{
    while (!m_stopping) {
        pollfd pfd{m_listenFd, POLLIN, 0};
        // The 100 ms timeout bounds how long the loop takes to notice m_stopping when no client
        // connects.
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(std::uint16_t(m_targetPort));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            if (server >= 0)
                ::close(server);
            ::close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        auto link = std::make_shared<Link>();
        link->clientFd = client;
        link->serverFd = server;
        // Held through Serve, so the connection count, the link and its threads are registered as
        // one step.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_counts.connections;
        m_links.push_back(link);
        Serve(link);
    }
}

// Called with m_mutex held.
void CountingProxy::Serve(std::shared_ptr<Link> link)
{
    m_threads.emplace_back([this, link] { Pump(link, true); });
    m_threads.emplace_back([this, link] { Pump(link, false); });
    // One writer per direction delivers what the readers queued once it is due.
    for (bool toServer : {true, false}) {
        m_threads.emplace_back([link, toServer] {
            Link::Direction &d = toServer ? link->toServer : link->toClient;
            const int fd = toServer ? link->serverFd : link->clientFd;
            for (;;) {
                std::unique_lock<std::mutex> lock(d.mutex);
                d.cv.wait(lock, [&] { return !d.queue.empty() || link->stop; });
                if (link->stop)
                    return;
                const Clock::time_point due = d.queue.front().due;
                // Waiting releases the mutex, so the reader can keep appending. The front chunk
                // stays put because only this writer removes chunks. Delivery follows queue order
                // even if the delay is lowered: a chunk due at 10 ms behind one due at 50 ms goes
                // out after it.
                if (d.cv.wait_until(lock, due, [&] { return link->stop.load(); }))
                    return;
                Link::Chunk chunk = std::move(d.queue.front());
                d.queue.pop_front();
                // Tells the reader that a chunk is in flight although the queue may be empty, so
                // it does not write to the same socket and overtake it.
                d.writing = true;
                lock.unlock();
                const bool ok = !chunk.data.empty() && WriteAll(fd, chunk.data.data(), chunk.data.size());
                lock.lock();
                d.writing = false;
                d.cv.notify_all();
                // End of stream is passed on by closing only the sending side, so the opposite
                // direction can still deliver its remaining data.
                if (chunk.data.empty()) {
                    ::shutdown(fd, SHUT_WR);
                    return;
                }
                if (!ok) {
                    lock.unlock();
                    link->Shutdown();
                    return;
                }
            }
        });
    }
}

// Walks the client's stream message by message, alternating between collecting a header and
// skipping a body, and resumes where the previous call stopped.
void CountingProxy::CountClientBytes(Link &link, const unsigned char *data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts.clientBytes += size;
    while (size > 0) {
        if (link.skip > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(link.skip, size));
            link.skip -= n;
            data += n;
            size -= n;
            continue;
        }
        const int need = link.typed ? 5 : 8;
        while (link.headerLength < need && size > 0) {
            link.header[link.headerLength++] = *data++;
            --size;
        }
        // The data ran out inside a header; the bytes collected so far stay in the link for the
        // next call.
        if (link.headerLength < need)
            return;
        link.headerLength = 0;
        if (link.typed) {
            const char type = char(link.header[0]);
            const std::uint32_t length = BigEndian32(link.header + 1);
            // The length field counts itself but not the type byte: a 'Q' message with length 13
            // has 9 body bytes to skip. Lengths below 4 are treated as an empty body to avoid
            // unsigned wrap-around.
            link.skip = length >= 4 ? length - 4 : 0;
            ++m_counts.messages;
            ++m_types[type];
            if (type == 'Q')
                ++m_counts.queries;
            else if (type == 'S')
                ++m_counts.syncs;
        } else {
            // Here the length covers both header fields, so a request of length 8 leaves nothing
            // to skip.
            const std::uint32_t length = BigEndian32(link.header);
            const std::uint32_t code = BigEndian32(link.header + 4);
            link.skip = length >= 8 ? length - 8 : 0;
            // After a startup packet proper come typed messages; an SSL or GSS
            // request is followed by another untyped packet.
            if (code != kSslRequest && code != kGssEncRequest && code != kCancelRequest)
                link.typed = true;
            else if (code != kCancelRequest)
                ++link.untypedReplies;
        }
    }
}

// Tracks server messages and derives transaction times from the status in ReadyForQuery. A sample
// runs from the report that leaves 'I' to the one that returns to it, so a statement going from
// 'I' to 'I' adds none, and a change between two other states keeps the start time.
void CountingProxy::ReadServerBytes(Link &link, const unsigned char *data, std::size_t size)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts.serverBytes += size;
    while (size > 0) {
        // The answer to an SSL or GSS request is a single byte without a length, so it must be
        // taken out before normal framing, and only at a message boundary.
        if (link.untypedReplies > 0 && link.serverHeaderLength == 0 && link.serverSkip == 0) {
            --link.untypedReplies;
            ++data;
            --size;
            continue;
        }
        if (link.serverSkip > 0) {
            // The status is the first body byte and must be read before the skip below consumes
            // it.
            if (link.readyStatusNext) {
                link.readyStatusNext = false;
                const char status = char(*data);
                if (link.status == 'I' && status != 'I')
                    link.transactionStart = now;
                else if (link.status != 'I' && status == 'I')
                    m_transactionMs.push_back(
                        std::chrono::duration<double, std::milli>(now - link.transactionStart).count());
                link.status = status;
            }
            const std::size_t n = std::size_t(std::min<std::uint64_t>(link.serverSkip, size));
            link.serverSkip -= n;
            data += n;
            size -= n;
            continue;
        }
        while (link.serverHeaderLength < 5 && size > 0) {
            link.serverHeader[link.serverHeaderLength++] = *data++;
            --size;
        }
        if (link.serverHeaderLength < 5)
            return;
        link.serverHeaderLength = 0;
        const std::uint32_t length = BigEndian32(link.serverHeader + 1);
        link.serverSkip = length >= 4 ? length - 4 : 0;
        // A ReadyForQuery of length 5 leaves one body byte, the status. Requiring a body keeps the
        // flag from carrying over to the next message.
        link.readyStatusNext = link.serverHeader[0] == 'Z' && link.serverSkip > 0;
    }
}

void CountingProxy::Pump(std::shared_ptr<Link> link, bool fromClient)
{
    const int in = fromClient ? link->clientFd : link->serverFd;
    const int out = fromClient ? link->serverFd : link->clientFd;
    Link::Direction &d = fromClient ? link->toServer : link->toClient;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::recv(in, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        const Clock::time_point now = Clock::now();
        // A read error is treated like end of stream. The empty chunk goes behind any queued data,
        // so that data is still delivered first.
        if (n <= 0) {
            std::lock_guard<std::mutex> lock(d.mutex);
            d.queue.push_back({now, {}});
            d.cv.notify_all();
            return;
        }
        // Counting comes before forwarding: an SSL or GSS request must be registered in
        // untypedReplies before the server can see it and answer.
        if (fromClient)
            CountClientBytes(*link, buffer.data(), std::size_t(n));
        else
            ReadServerBytes(*link, buffer.data(), std::size_t(n));
        const int delay = m_delayMs.load();
        std::unique_lock<std::mutex> lock(d.mutex);
        // The check stays valid after unlocking because this thread is the only one that queues
        // for this direction. With a delay of 0, data still joins the queue while earlier chunks
        // are pending, which keeps the byte order.
        if (delay == 0 && d.queue.empty() && !d.writing) {
            // Nothing is waiting ahead of this chunk: pass it straight on.
            lock.unlock();
            if (!WriteAll(out, buffer.data(), std::size_t(n))) {
                link->Shutdown();
                return;
            }
            continue;
        }
        d.queue.push_back({now + std::chrono::milliseconds(delay),
                           std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
        d.cv.notify_all();
    }
}
