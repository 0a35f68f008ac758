#pragma once

// The suggestions page's share of the work queue (pairing::WorkQueue): the page
// claims the partner it is about to show, with the next one or two read ahead,
// renews the claim while it shows it, and gives everything back when it is
// left. Without the queue's set-up the page works as before and the sentence
// of Missing() says what to run.

#include "pairing/WorkQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class TZConnection;

class SuggestionClaims : public QObject {
    Q_OBJECT
public:
    explicit SuggestionClaims(TZConnection &connection, QObject *parent = nullptr);
    ~SuggestionClaims() override;

    // Reads the set-up again (the page's first reading and F5). A queue that
    // already exists is kept, with its skipped partners, while the connection
    // points at its server.
    void CheckSetup();
    // Partners or items: what this window held of the other kind goes back,
    // and the next CheckSetup starts the kind's own queue.
    void SetKind(const pairing::PairKind &kind);
    const pairing::PairKind &Kind() const { return *m_kind; }
    bool Active() const { return m_queue != nullptr; }
    const QString &Missing() const { return m_missing; }

    // Claims the partner kod, or the next one in the queue's order that no
    // other window holds, and reads one or two ahead; the first one returned is
    // to be shown. Empty: other windows hold every partner left.
    std::vector<pairing::Partner> Claim(int kod);
    // Hands the partner back for others; this window gets it again only when
    // nothing else is left.
    void Skip(int kod);
    // The operator opened a skipped partner again: it is offered here as any other.
    void Unskip(int kod);
    // Gives everything back (the page is left, the program quits). A failure
    // is not the operator's business here: the leases then run out on their own.
    void ReleaseAll() noexcept;
    // The queue belongs to another server now: its leases there run out on
    // their own, and the next CheckSetup starts a new queue.
    void Forget();

    // Partners other windows held at the last claim.
    qint64 HeldByOthers() const { return m_queue ? m_queue->LastHeldByOthers() : 0; }

signals:
    // A renewal found that the partner shown is no longer this window's (its
    // lease ran out while the window could not reach the server, and another
    // window took it).
    void ShownTaken(int kod);

private:
    void Renew();

    TZConnection &m_connection;
    const pairing::PairKind *m_kind = &pairing::PairKind::Partners();
    std::unique_ptr<pairing::WorkQueue> m_queue;
    QString m_missing;
    int m_shown = 0;
    QTimer m_renewal;
};
