#include "pages/suggestions/SuggestionClaims.h"

#include "db/Exceptions.h"
#include "db/ZConnection.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The partner shown and two read ahead: after a store the next one is already
// this window's.
constexpr int kClaimed = 3;

} // namespace

SuggestionClaims::SuggestionClaims(TZConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    m_renewal.setInterval(pairing::WorkQueue::kRenewIntervalMs);
    connect(&m_renewal, &QTimer::timeout, this, &SuggestionClaims::Renew);
    // Closing the program gives the partners back, not only their expiry.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SuggestionClaims::ReleaseAll);
}

// No statement here: the connection may already be gone. The page gives the
// partners back when it is hidden, and the program when it quits.
SuggestionClaims::~SuggestionClaims() = default;

void SuggestionClaims::CheckSetup()
{
    const pairing::WorkQueueSetup setup = pairing::CheckWorkQueueSetup(m_connection, *m_kind);
    m_missing = setup.Missing;
    // A queue of the server the window used before is left to run out there.
    if (!setup.Ready)
        m_queue.reset();
    else if (!m_queue || !m_queue->IsOnServerOf(m_connection))
        m_queue = std::make_unique<pairing::WorkQueue>(m_connection, pairing::QueueOwner::ThisProgram(), *m_kind);
}

std::vector<pairing::Partner> SuggestionClaims::Claim(int kod)
{
    if (!m_queue)
        return {};
    std::vector<pairing::Partner> claimed = m_queue->Claim(kod, kClaimed);
    m_shown = claimed.empty() ? 0 : claimed.front().Kod;
    if (m_shown)
        m_renewal.start();
    else
        m_renewal.stop();
    return claimed;
}

void SuggestionClaims::Skip(int kod)
{
    if (m_queue)
        m_queue->Skip(kod);
}

void SuggestionClaims::Unskip(int kod)
{
    if (m_queue)
        m_queue->Unskip(kod);
}

void SuggestionClaims::ReleaseAll() noexcept
{
    m_renewal.stop();
    m_shown = 0;
    if (!m_queue || !m_connection.Connected() || m_connection.InTransaction())
        return;
    try {
        m_queue->ReleaseAll();
    } catch (const Exception &) {
    }
}

void SuggestionClaims::SetKind(const pairing::PairKind &kind)
{
    if (kind == *m_kind)
        return;
    ReleaseAll();
    Forget();
    m_kind = &kind;
}

void SuggestionClaims::Forget()
{
    m_renewal.stop();
    m_shown = 0;
    m_queue.reset();
}

void SuggestionClaims::Renew()
{
    // A timer may fire inside a modal box while the page works: the next tick
    // will do.
    if (!m_queue || !m_shown || m_connection.InTransaction())
        return;
    std::vector<int> held;
    try {
        held = m_queue->Renew();
    } catch (const Exception &) {
        return; // the server is out of reach; the lease lasts a while longer
    }
    if (std::find(held.begin(), held.end(), m_shown) == held.end())
        emit ShownTaken(m_shown);
}
