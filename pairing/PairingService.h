#pragma once

// The one way every page stores a pair, takes one back and hears what changed.
// A service is bound to one server; the window makes a new one when the data
// location changes, and the new one takes the window's pairing history over.

#include "pairing/Band.h"
#include "pairing/Pairing.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QString>

#include <vector>

namespace pairing {

// The server a list was read from and a pair is written to.
struct ServerIdentity {
    QString Host;
    QString Port;
    QString Database;
    // system_identifier of pg_control_system(): tells apart two servers behind
    // the same name (a rebuilt cluster, another machine). Empty when the login
    // role may not read it; host, port and database then stand for the server.
    QByteArray SystemId;

    bool IsKnown() const { return !Database.isEmpty(); }
    bool operator==(const ServerIdentity &o) const
    {
        return Host == o.Host && Port == o.Port && Database == o.Database && SystemId == o.SystemId;
    }
    bool operator!=(const ServerIdentity &o) const { return !(*this == o); }
    // In the operator's words: "host:port/database".
    QString Shown() const;
};

// Which partners (items) a store or an undo changed, and which page did it.
struct PartnerChange {
    const PairKind *Kind = &PairKind::Partners();
    QList<int> Billing;   // side 3
    QList<int> Logistics; // side 4
    Origin By = Origin::PartnerPage;
    bool Undone = false;  // an undo (else a store)
    PairRow Pair;         // the pair stored or taken back
    bool NoCounterpart = false; // Pair is a "no counterpart" decision of its logistics partner
};
PartnerChange ChangeOf(const StoredPair &pair, Origin by, bool undone);

// A failure's message without its closing words that nothing changed (or was
// stored): told about one pair of a page, or after something did change, they
// would read as if nothing had.
QString WithoutNothingChanged(const QString &message);

// The message when a pair was stored but what the page reads after it failed:
// it must not read as if nothing had been stored.
QString StoredButNotRead(const StoredPair &pair, const QString &readError);

class PairingService : public QObject {
    Q_OBJECT
public:
    // Bound to the server of the connection's first session it sees (the window
    // makes it before any session exists).
    explicit PairingService(TZConnection &connection, QObject *parent = nullptr);

    // This service's server; binds it to the session's now when still unbound.
    const ServerIdentity &Server();
    bool IsBound() const { return m_server.IsKnown(); }
    // The server of the connection's session now; read again only after the
    // session changed.
    const ServerIdentity &SessionServer();

    // Stores the pair when the session is still on this service's server and
    // every list the partners were read from came from it too; otherwise, and
    // when the table forbids it, nothing is written and an Exception says why.
    // A pairing whose COMMIT outcome could not be learnt is raised
    // (ECommitOutcomeUnknown) and kept in the history all the same.
    StoredPair Store(const PairRequest &request, const std::vector<ServerIdentity> &readFrom);
    // Records that the logistics partner has no billing counterpart ("Nincs
    // párja"), as Store stores a pair: one entry of the history, taken back by
    // UndoLast among the pairings, listeners told (NoCounterpart). Refused
    // (EPairingRefused, nothing written) when another operator paired or
    // decided the partner meanwhile. A page of such decisions is StorePage
    // with requests whose NoCounterpart is set. Items are decided the same way.
    StoredPair DecideNone(const Partner &logistics, Origin from, const std::vector<ServerIdentity> &readFrom,
                          const PairKind &kind = PairKind::Partners());

    // What became of one pair of a page. A row after the one that stopped the
    // page was not tried: none of its fields is set.
    struct RowOutcome {
        bool Stored = false;
        QString Refusal; // not stored: why, in Hungarian (another operator paired one of them)
        // The failure that stopped the page on this row, in Hungarian; the row
        // was not stored, unless Unknown.
        QString Failure;
        bool Unknown = false; // the answer to its COMMIT was lost: perhaps stored, kept in the history
        bool Tried() const { return Stored || !Refusal.isEmpty() || !Failure.isEmpty(); }
    };
    // Stores a page of pairs, each in a transaction of its own as Store does
    // (the server checked once, before the first), while both partners are
    // still unpaired: a pair another operator took meanwhile is refused on its
    // row and the rest are stored. One outcome per request, in order. A failure
    // other than a refusal (a lost session, a statement timeout) stops the
    // page on its row and is reported there; the rows after it are not tried.
    // The pairs stored (and one whose outcome is unknown) make one entry of the
    // history, taken back as a whole. Raised only when nothing was tried.
    // rejected: the page's pairs the operator unticked, recorded as "not this
    // pair" after the stores (RejectPairs); they belong to the same entry and
    // are taken back with it.
    std::vector<RowOutcome> StorePage(const std::vector<PairRequest> &requests,
                                      const std::vector<ServerIdentity> &readFrom,
                                      const std::vector<SurePair> &rejected = {});

    bool CanUndo() const { return !m_history.empty(); }
    // The newest entry's mark, 0 with none: a page that promised Ctrl+Z takes
    // its store back keeps the mark, and the promise holds while it is newest.
    quint64 NewestMark() const { return m_history.empty() ? 0 : m_history.back().Mark; }
    bool Holds(quint64 mark) const;
    // What Ctrl+Z takes back now, in the words UndoneText uses once it has;
    // empty with nothing to take back.
    QString NewestText() const;
    // What an undo took back: one pair, or every pair of a page, newest first.
    struct Undone {
        std::vector<StoredPair> Pairs;
        std::vector<RejectedPair> Rejections; // of a page: its rejections, taken back
        QStringList Refusals; // pairs of a page that could not be taken back any more, and why
        // The failure that stopped a page's undo after some of it was taken
        // back; the pairs not taken back stay the newest entry (Left of them).
        QString Failure;
        int Left = 0;
    };
    // Takes the window's newest entry back: a pairing, or a whole page. One
    // stored on another server is refused, naming that server, and stays to be
    // taken back there. A single pairing that cannot be taken back any more is
    // raised (EPairingRefused); of a page, such pairs are reported in Refusals
    // and the rest taken back. Any other failure is raised when nothing was
    // taken back yet, else reported in Failure; the pairs not yet taken back
    // stay the newest entry.
    Undone UndoLast(Origin by);

    // The window's pairings, handed from one service to the next: one entry per
    // store, all the pairs of a page in one.
    struct Entry {
        std::vector<StoredPair> Pairs;
        ServerIdentity Server;
        std::vector<RejectedPair> Rejected; // of a page of the sure band: its rejections
        quint64 Mark = 0; // unique in the window, kept from one service to the next
    };
    std::vector<Entry> TakeHistory();
    void AdoptHistory(std::vector<Entry> history);

signals:
    // After every store and undo of partners that went through.
    void PartnersChanged(const pairing::PartnerChange &change);
    // After every store and undo that went through, of either kind.
    void PairsChanged(const pairing::PartnerChange &change);
    // After the history changed in any way: an entry added or taken back (also
    // a pair that could not be taken back any more), or handed over.
    void HistoryChanged();

private:
    void RequireSessionOnServer();
    // The checks before a store: the session and every list on this server.
    void RequireStoreOnServer(const PairRequest &request, const std::vector<ServerIdentity> &readFrom);
    // One pair in its transaction. A refusal says whether another operator
    // or this window stored this very pair.
    StoredPair StoreOne(const PairRequest &request);
    // Whether a pair of the window's history wrote this row.
    bool InHistory(const PairKind &kind, int kod3, int kod4) const;
    // Tells the listeners of the change's kind.
    void Tell(const PartnerChange &change);
    // The entry becomes the newest, with a mark of its own.
    void Keep(Entry entry);

    TZConnection &m_connection;
    ServerIdentity m_server;
    ServerIdentity m_sessionServer;
    QByteArray m_sessionKey;
    std::vector<Entry> m_history;
};

// Points held at service and the service's PartnersChanged at the listener's
// slot, letting go of the service held before. False when it already was.
template <class Listener>
bool Listen(QPointer<PairingService> &held, PairingService *service, Listener *listener,
            void (Listener::*slot)(const PartnerChange &))
{
    if (held == service)
        return false;
    if (held)
        QObject::disconnect(held, nullptr, listener, nullptr);
    held = service;
    QObject::connect(service, &PairingService::PartnersChanged, listener, slot);
    return true;
}

// What an undo took back, for the status line: the pair, or a page of the sure
// band with its count, the pairs of it that could not be taken back, and the
// failure that stopped it with how many are left.
QString UndoneText(const PairingService::Undone &undone);

} // namespace pairing
