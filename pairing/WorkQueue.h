#pragma once

// The work queue of the suggestions page (schema/queue.sql): a window holds a
// lease on the logistics partner it shows and on the next one or two it has
// read ahead, and no other window is offered them. A lease runs out on its own
// (kLeaseSeconds) unless renewed, so a window that crashed or lost its network
// leaves nothing behind for good. Every call is one short READ COMMITTED
// transaction; nothing is held between calls. No widgets here.

#include "db/ZConnection.h"
#include "pairing/Pairing.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <set>
#include <vector>

namespace pairing {

// Whether the database has the queue's table and functions. Missing is a
// Hungarian sentence for the operator that names the set-up script to run;
// empty when everything is there.
struct WorkQueueSetup {
    bool Ready = false;
    QString Missing;
};
WorkQueueSetup CheckWorkQueueSetup(TZConnection &connection, const PairKind &kind = PairKind::Partners());

// Who holds a lease: this program (host, operating-system user, process) and
// a random token of one queue. The token is what the server goes by; each
// queue object of a program has its own.
struct QueueOwner {
    QByteArray Host; // session encoding
    QByteArray User; // session encoding
    qint64 Process = 0;
    QByteArray Token;
    static QueueOwner ThisProgram(); // a new token each time
};

class WorkQueue {
public:
    // kavro_foglalas_ideje() of schema/queue.sql; a lease not renewed for this
    // long is free for anyone.
    static constexpr int kLeaseSeconds = 180;
    // How often a window renews what it holds: two renewals may fail (a short
    // network outage) before a lease runs out.
    static constexpr int kRenewIntervalMs = 60 * 1000;

    // Bound to the server the connection points at now: once the connection is
    // pointed elsewhere, every call raises (the leases are the old server's).
    explicit WorkQueue(TZConnection &connection, QueueOwner owner = QueueOwner::ThisProgram(),
                       const PairKind &kind = PairKind::Partners());
    const PairKind &Kind() const { return m_kind; }

    const QueueOwner &Owner() const { return m_owner; }
    // Whether the connection still points at this queue's server.
    bool IsOnServerOf(const TZConnection &connection) const;

    // Claims up to count (1..100) logistics partners without a complete pair,
    // in the queue's order (by name, then code): from the partner with code
    // from on (itself included; 0 or an unknown code: from the start), then from
    // the start up to it. Partners another window holds are passed by, and so
    // are those skipped here, unless nothing else is left. The first one
    // returned is the one to show. What this queue held before and did not get
    // again is given back. Never waits for another window. Also reads, in the
    // same transaction, how many partners other windows hold (LastHeldByOthers).
    std::vector<Partner> Claim(int from, int count);
    qint64 LastHeldByOthers() const { return m_heldByOthers; }
    // Gives the partner back for others, and does not offer it here again
    // unless nothing else is left.
    void Skip(int kod);
    // Offers a skipped partner here again as any other.
    void Unskip(int kod) { m_skipped.erase(kod); }
    // Gives these partners back (they stay offered here).
    void Release(const std::vector<int> &codes);
    void ReleaseAll();
    // Renews the leases of what the last claim got and has not been given
    // back since; any other lease of this queue goes (one a claim could not
    // give back at once). Returns the partners it still holds (one whose
    // lease ran out and was taken by another window, or that was stored, is
    // not among them).
    std::vector<int> Renew();
    // Partners without a complete pair that other windows hold right now.
    qint64 HeldByOthers();

    // The partners skipped here in this session.
    const std::set<int> &Skipped() const { return m_skipped; }

    // Runs one statement in a READ COMMITTED transaction of its own on this
    // queue's server (the sure band's claims use it too).
    PGresultPtr Call(const QByteArray &sql, const TParamValues &params);
    // The same for a claim of another kind (the sure band's): the first
    // column of its rows is the logistics codes this queue holds from now on;
    // it gave back the rest.
    PGresultPtr CallClaim(const QByteArray &sql, const TParamValues &params);

private:
    void Held(const PGresultPtr &claimed);

    // Runs body in one READ COMMITTED transaction on this queue's server.
    void InTransaction(const std::function<void()> &body);

    TZConnection &m_connection;
    QueueOwner m_owner;
    const PairKind &m_kind;
    QString m_server; // host, port and database the queue belongs to
    std::set<int> m_skipped;
    std::set<int> m_held; // what Renew renews
    qint64 m_heldByOthers = 0;
};

// Which of these logistics partners have a complete pair now (a lease that
// went because someone stored the partner).
std::set<int> PairedLogistics(TZConnection &connection, const std::vector<int> &codes,
                              const PairKind &kind = PairKind::Partners());

} // namespace pairing
