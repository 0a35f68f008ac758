/*
 * Stores pairings, decisions and rejections over one connection, keeps what was written as a
 * history, and takes back its newest entry on request. A store first checks that the session and
 * the lists behind the request belong to the server this service works with. The transaction
 * functions then write, the result becomes a history entry, and signals name the partners
 * concerned. The history and two remembered server identities are the state the methods share. An
 * entry is kept before its signals go out, so a slot already finds it there. The free functions at
 * the end turn results into change notices and Hungarian texts.
 */
#include "pairing/PairingService.h"

#include "db/Rows.h"
#include "db/Win1250.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

namespace pairing {

namespace {

// The test is for NULL, not for emptiness: a NULL name gets the placeholder text, while an empty
// one stays empty between the quotes.
QString Shown(const TParamValue &name) { return name ? ExactText(*name) : QStringLiteral("(név nélkül)"); }

// Combines the session's place (host, port, database) with the cluster's own system identifier.
// Without a connection the place keeps its defaults; without the right to call the function
// SystemId does, and the place alone has to tell servers apart. Another SQL error is passed on, so
// a broken session does not pass for an identity.
ServerIdentity ReadIdentity(TZConnection &connection)
{
    ServerIdentity server;
    if (connection.Connected()) {
        const TZConnection::SessionPlace place = connection.Place();
        // Host names ignore case, so two spellings of one host must give the same identity.
        server.Host = place.Host.toLower();
        server.Port = place.Port;
        server.Database = place.Database;
    }
    try {
        const TRows result = connection.Execute("SELECT system_identifier::text FROM pg_control_system()");
        server.SystemId = result.Bytes(0, 0);
    } catch (const EZSQLException &e) {
        // A database owner may take the function from the login role.
        if (e.SqlState() != "42501")
            throw;
    }
    return server;
}

// NULL and text that is no number both give 0, so callers can read 0 as "no code". Blanks around
// the digits are dropped: " 42 " gives 42.
int CodeOf(const TParamValue &kod) { return kod ? kod->trimmed().toInt() : 0; }

void AddCode(QList<int> &codes, const TParamValue &kod)
{
    const int code = CodeOf(kod);
    // A half row or a "no counterpart" row has no code on one side; its 0 must not reach the
    // listeners as if it were a partner.
    if (code != 0 && !codes.contains(code))
        codes << code;
}

} // namespace

QString ServerIdentity::Shown() const { return QStringLiteral("%1:%2/%3").arg(Host, Port, Database); }

PairingService::PairingService(TZConnection &connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("PairingService"));
}

// The service settles on the first known identity and keeps it, even when the connection later
// moves to another database. That lets RequireSessionOnServer notice the move. While the identity
// is unknown, each call tries again.
const ServerIdentity &PairingService::Server()
{
    if (!m_server.IsKnown())
        m_server = SessionServer();
    return m_server;
}

// The identity of the session as it is now, read once per session key. An empty key is not taken
// as a match, so the identity is then read again on each call.
const ServerIdentity &PairingService::SessionServer()
{
    const QByteArray key = m_connection.SessionKey();
    if (key.isEmpty() || key != m_sessionKey) {
        m_sessionServer = ReadIdentity(m_connection);
        // Set after the read: when ReadIdentity raises, the old key stays and the next call tries
        // again instead of trusting an identity that was not read.
        m_sessionKey = key;
    }
    return m_sessionServer;
}

// Compares the current session with the server the service settled on. On first use Server() takes
// over the session's own identity, so the two agree; a difference can show once the connection has
// moved. It also leaves m_server filled in for the callers that go on to use it directly.
void PairingService::RequireSessionOnServer()
{
    const ServerIdentity &session = SessionServer();
    if (session != Server())
        throw Exception(QStringLiteral("A kapcsolat időközben a(z) %1 adatbázishoz jött létre, ez az ablak viszont "
                                       "a(z) %2 adatbázis párjaival dolgozik, ezért semmi sem változott. Kérem, "
                                       "olvassa be újra a listákat")
                            .arg(session.Shown(), m_server.Shown()));
}

// Runs before anything is written. Each list the request was built from must come from this
// server, because the same code may mean another partner elsewhere; the first that differs raises.
// An empty readFrom leaves just the session check. The request serves only to name the partners in
// the message.
void PairingService::RequireStoreOnServer(const PairRequest &request, const std::vector<ServerIdentity> &readFrom)
{
    RequireSessionOnServer();
    for (const ServerIdentity &from : readFrom) {
        if (from == m_server)
            continue;
        if (request.NoCounterpart)
            throw Exception(QStringLiteral("„%1” partnert az oldal a(z) %2 adatbázisból olvasta, a kapcsolat viszont "
                                           "most a(z) %3 adatbázishoz tartozik, ezért semmi sem tárolódott. Kérem, "
                                           "olvassa be újra a listát")
                                .arg(Shown(request.Logistics.Nev),
                                     from.IsKnown() ? from.Shown() : QStringLiteral("(ismeretlen)"), m_server.Shown()));
        throw Exception(QStringLiteral("A(z) „%1” – „%2” párt az oldal a(z) %3 adatbázisból olvasta, a kapcsolat "
                                       "viszont most a(z) %4 adatbázishoz tartozik, ezért semmi sem tárolódott. "
                                       "Kérem, olvassa be újra a listát")
                            .arg(Shown(request.Logistics.Nev), Shown(request.Billing.Nev),
                                 from.IsKnown() ? from.Shown() : QStringLiteral("(ismeretlen)"), m_server.Shown()));
    }
}

bool PairingService::InHistory(const PairKind &kind, int kod3, int kod4) const
{
    for (const Entry &entry : m_history)
        for (const StoredPair &pair : entry.Pairs)
            if (*pair.Kind == kind && CodeOf(pair.Inserted.Kod3) == kod3 && CodeOf(pair.Inserted.Kod4) == kod4)
                return entry.Server == m_server;
    return false;
}

// Runs StorePair and rewords two failures for the operator; it touches neither history nor
// signals, which are left to Store and StorePage. ECommitOutcomeUnknown matches neither handler
// and reaches the caller with its pair.
StoredPair PairingService::StoreOne(const PairRequest &request)
{
    StoredPair stored;
    try {
        stored = StorePair(m_connection, request);
    } catch (const EPairingRefused &) {
        if (request.NoCounterpart)
            throw; // the refusal says who decided
        // When the other operator stored this very pair, nothing was lost.
        bool same = false;
        // This question is asked after the refused transaction, just to choose the wording. If it
        // fails too, same stays false and the original refusal is raised.
        try {
            const PairKind &kind = *request.Kind;
            const TRows found = m_connection.Execute("SELECT EXISTS (SELECT 1 FROM " + kind.PairTable + " WHERE " +
                                                         kind.Kod3 + " = $1::integer AND " + kind.Kod4 +
                                                         " = $2::integer)",
                                                     {QByteArray::number(request.Billing.Kod),
                                                      QByteArray::number(request.Logistics.Kod)});
            same = found.Bool(0, 0);
        } catch (const Exception &) {
            // The refusal itself is what the operator needs to hear.
        }
        // This window's own pair (also one whose COMMIT outcome was unknown)
        // is not another operator's.
        if (same && InHistory(*request.Kind, request.Billing.Kod, request.Logistics.Kod))
            throw EPairingRefused(QStringLiteral("Ezt a párt („%1” – „%2”) ez az ablak már tárolta: a pár megvan, "
                                                 "ez a párosítás semmit sem írt")
                                      .arg(Shown(request.Logistics.Nev), Shown(request.Billing.Nev)));
        if (same)
            throw EPairingRefused(QStringLiteral("Ezt a párt („%1” – „%2”) időközben egy másik munkatárs már "
                                                 "tárolta: a pár megvan, ez a párosítás semmit sem írt")
                                      .arg(Shown(request.Logistics.Nev), Shown(request.Billing.Nev)));
        // The inner handler has ended by now, so this raises the refusal from StorePair again, not
        // an error of the query above.
        throw;
    } catch (const EZSQLException &e) {
        // A database whose own code page lacks a letter of a name (the session
        // itself carries every one): the operator hears which pair and letter.
        if (e.SqlState() != kUntranslatable)
            throw;
        // Raised as a refusal because the fault lies in this pair's name, not in the session:
        // StorePage then goes on with its next row instead of stopping.
        throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” pár nem tárolható: %3")
                                  .arg(Shown(request.Logistics.Nev), Shown(request.Billing.Nev), e.Message()));
    }
    return stored;
}

// Stores one pair as a history entry of its own. A refusal or a plain failure leaves the history
// as it was and sends no signal. The 0 in the entry is a placeholder that Keep replaces with a
// mark.
StoredPair PairingService::Store(const PairRequest &request, const std::vector<ServerIdentity> &readFrom)
{
    RequireStoreOnServer(request, readFrom);
    StoredPair stored;
    try {
        stored = StoreOne(request);
    } catch (const ECommitOutcomeUnknown &e) {
        // Perhaps stored: the next Ctrl+Z is about this pair, and finds out.
        Keep({{e.Pair}, Server(), {}, 0});
        // The pair may be in the table, so the listeners are told just as for a stored one.
        Tell(ChangeOf(e.Pair, request.From, false));
        emit HistoryChanged();
        throw;
    }
    Keep({{stored}, Server(), {}, 0});
    Tell(ChangeOf(stored, request.From, false));
    emit HistoryChanged();
    return stored;
}

// Goes through Store, so a decision gets the same server check, history entry and signals as a
// pair. Billing keeps its default code 0.
StoredPair PairingService::DecideNone(const Partner &logistics, Origin from,
                                      const std::vector<ServerIdentity> &readFrom, const PairKind &kind)
{
    PairRequest request;
    request.Kind = &kind;
    request.Logistics = logistics;
    request.From = from;
    request.NoCounterpart = true;
    request.RequireUnpaired = true;
    return Store(request, readFrom);
}

// Stores the requests one by one, each in its own transaction, and returns an outcome for each in
// the same order. A refusal concerns its own row and the loop goes on; a failure or an unknown
// outcome ends it, and later rows keep their default outcome. With three requests, the second
// refused and the third failing, the page holds one pair, and the rejections are not written.
std::vector<PairingService::RowOutcome> PairingService::StorePage(const std::vector<PairRequest> &requests,
                                                                  const std::vector<ServerIdentity> &readFrom,
                                                                  const std::vector<SurePair> &rejected)
{
    std::vector<RowOutcome> outcome(requests.size());
    if (requests.empty() && rejected.empty())
        return outcome;
    // The whole page is checked once, with its first request giving the names for the message. A
    // page of rejections alone has no request, so one is made from its first rejection.
    RequireStoreOnServer(requests.empty() ? SurePairRequests({rejected.front()}).front() : requests.front(),
                         readFrom);
    Entry page{{}, Server(), {}, 0};
    std::vector<PartnerChange> changes;
    // Whatever was stored before a failure is still one entry to take back,
    // and the other pages hear of it.
    auto keep = [&] {
        // When nothing was written there is no entry and no signal; an empty entry would give the
        // next undo nothing to do.
        if (page.Pairs.empty() && page.Rejected.empty())
            return;
        Keep(std::move(page));
        for (const PartnerChange &change : changes)
            Tell(change);
        emit HistoryChanged();
    };
    try {
        for (size_t i = 0; i < requests.size(); ++i) {
            RowOutcome &row = outcome[i];
            try {
                page.Pairs.push_back(StoreOne(requests[i]));
                changes.push_back(ChangeOf(page.Pairs.back(), requests[i].From, false));
                row.Stored = true;
            } catch (const EPairingRefused &e) {
                row.Refusal = e.Message();
            } catch (const ECommitOutcomeUnknown &e) {
                // Kept with the page, since it may have been stored and the undo can find out.
                // Failure is set as well as Unknown, so the rejections below are skipped.
                page.Pairs.push_back(e.Pair);
                changes.push_back(ChangeOf(e.Pair, requests[i].From, false));
                row.Unknown = true;
                row.Failure = e.Message();
                break;
            } catch (const Exception &e) {
                // The session or the statement is gone; this pair's transaction
                // was rolled back, and the next would meet the same fault.
                row.Failure = e.Message();
                break;
            }
        }
        // Only a page stored to its end: after a failure the operator sees it again.
        if (std::none_of(outcome.begin(), outcome.end(), [](const RowOutcome &r) { return !r.Failure.isEmpty(); }))
            page.Rejected = RejectPairs(m_connection, rejected);
    } catch (...) {
        // Reached, for example, when writing the rejections fails: the pairs before it are already
        // committed and must stay undoable, though the caller gets the exception instead of the
        // outcomes.
        keep();
        throw;
    }
    keep();
    return outcome;
}

// Takes back the newest entry, a single pair or a whole page, each pair in its own transaction. A
// single pair that is refused raises; on a page the refusals are collected and the rest goes on.
// After a break the pairs not yet taken back stay in the entry, so calling again resumes there.
PairingService::Undone PairingService::UndoLast(Origin by)
{
    if (m_history.empty())
        throw Exception(QStringLiteral("Ebben az ablakban nincs visszavonható párosítás"));
    Entry &last = m_history.back();
    // An entry of rejections alone is handled first, because the message below names the newest
    // pair and back() needs one.
    if (last.Server != Server() && last.Pairs.empty())
        throw Exception(QStringLiteral("Az utolsó tárolt oldal a(z) %1 adatbázisban történt, ezért csak ott vonható "
                                       "vissza: válassza ki újra azt az adatbázist. Semmi sem változott")
                            .arg(last.Server.Shown()));
    if (last.Server != Server()) {
        const StoredPair &newest = last.Pairs.back();
        throw Exception(QStringLiteral("Az utolsó párosítás („%1” – „%2”) a(z) %3 adatbázisban történt, ezért csak "
                                       "ott vonható vissza: válassza ki újra azt az adatbázist. Semmi sem változott")
                            .arg(Shown(newest.Inserted.Nev4), Shown(newest.Inserted.Nev3), last.Server.Shown()));
    }
    RequireSessionOnServer();
    // Settled before the work starts, because the loop empties the entry: the last pair of a page
    // of three would otherwise look like a single pairing.
    const bool page = last.Pairs.size() > 1 || !last.Rejected.empty();
    Undone undone;
    // The page's rejections first: when that fails, the page stays whole.
    if (!last.Rejected.empty()) {
        TakeBackRejections(m_connection, last.Rejected);
        undone.Rejections = std::move(last.Rejected);
        // Emptied at once, so that an undo resumed after a break does not take the same rejections
        // back twice.
        last.Rejected.clear();
    }
    // Newest first; each pair leaves the entry once taken back or refused (a
    // refused one can never succeed later).
    auto done = [&] {
        // The entry goes once no pair is left in it. After that the reference last is no longer
        // valid, so the lines below use only undone.
        if (last.Pairs.empty())
            m_history.pop_back();
        for (const StoredPair &pair : undone.Pairs)
            Tell(ChangeOf(pair, by, true));
        emit HistoryChanged();
    };
    try {
        while (!last.Pairs.empty()) {
            // A copy, because the pair is removed from the entry at the end of the round.
            const StoredPair pair = last.Pairs.back();
            try {
                UndoPair(m_connection, pair);
                undone.Pairs.push_back(pair);
            } catch (const EPairingRefused &e) {
                if (!page) {
                    last.Pairs.pop_back();
                    throw;
                }
                undone.Refusals << e.Message();
            } catch (const Exception &e) {
                // A page that broke midway: what was taken back is told with it.
                if (undone.Pairs.empty() && undone.Refusals.isEmpty())
                    throw;
                undone.Failure = e.Message();
                // The pair that broke is still in the entry and counts: with five pairs, two taken
                // back and the third failing, Left is 3.
                undone.Left = int(last.Pairs.size());
                break;
            }
            last.Pairs.pop_back();
        }
    } catch (...) {
        done();
        throw;
    }
    done();
    return undone;
}

// Gives the entry its mark and makes it the newest, the one UndoLast works on. Marks start at 1,
// which leaves 0 free to mean "no mark" in Holds.
void PairingService::Keep(Entry entry)
{
    // One counter for the window's services: a mark never comes back.
    static std::atomic<quint64> marks{0};
    entry.Mark = ++marks;
    m_history.push_back(std::move(entry));
}

// True while the entry with this mark is still in the history, also when an undo has taken back
// part of it.
bool PairingService::Holds(quint64 mark) const
{
    return mark != 0 && std::any_of(m_history.begin(), m_history.end(), [&](const Entry &e) { return e.Mark == mark; });
}

// Describes the newest entry as if it had been taken back whole, so the offer to undo and the
// report afterwards use the same words.
QString PairingService::NewestText() const
{
    if (m_history.empty())
        return {};
    const Entry &newest = m_history.back();
    Undone whole;
    whole.Pairs = newest.Pairs;
    whole.Rejections = newest.Rejected;
    return UndoneText(whole);
}

// Hands the entries over with their marks and servers and leaves this history empty. The clear()
// is needed because a moved-from vector has no promised content.
std::vector<PairingService::Entry> PairingService::TakeHistory()
{
    std::vector<Entry> history = std::move(m_history);
    m_history.clear();
    emit HistoryChanged();
    return history;
}

// Replaces this service's own history rather than adding to it. The entries keep the server they
// were written on, so UndoLast still refuses one that belongs elsewhere.
void PairingService::AdoptHistory(std::vector<Entry> history)
{
    m_history = std::move(history);
    emit HistoryChanged();
}

// PairsChanged goes out for each kind, PartnersChanged just for partners, so a slot connected to
// both hears of a partner change twice.
void PairingService::Tell(const PartnerChange &change)
{
    if (*change.Kind == PairKind::Partners())
        emit PartnersChanged(change);
    emit PairsChanged(change);
}

// Gathers the codes of the written row and of the rows it replaced, because a replaced partner's
// state changes too. Storing 12 with 40 in place of 12 with 35 gives Billing 12 and Logistics 40,
// 35.
PartnerChange ChangeOf(const StoredPair &pair, Origin by, bool undone)
{
    PartnerChange change;
    change.Kind = pair.Kind;
    change.By = by;
    change.Undone = undone;
    change.Pair = pair.Inserted;
    change.NoCounterpart = pair.NoCounterpart;
    AddCode(change.Billing, pair.Inserted.Kod3);
    AddCode(change.Logistics, pair.Inserted.Kod4);
    for (const PairRow &row : pair.Replaced) {
        AddCode(change.Billing, row.Kod3);
        AddCode(change.Logistics, row.Kod4);
    }
    return change;
}

QString UndoneText(const PairingService::Undone &undone)
{
    // A page of the "no counterpart" band is told as decisions, not pairs.
    const bool decisions = std::all_of(undone.Pairs.begin(), undone.Pairs.end(),
                                       [](const StoredPair &p) { return p.NoCounterpart; }) &&
                           std::all_of(undone.Rejections.begin(), undone.Rejections.end(),
                                       [](const RejectedPair &r) { return r.BillingKod == 0; });
    const QString unit = decisions ? QStringLiteral("döntés") : QStringLiteral("pár");
    if (undone.Pairs.empty())
        return decisions ? QStringLiteral("a „Biztosan nincs párja” lista utolsó rögzített oldaláról visszaküldött %1 "
                                          "logisztikai %2")
                               .arg(int(undone.Rejections.size()))
                               .arg(undone.Rejections.empty() ? QStringLiteral("partner")
                                                              : undone.Rejections.front().Kind->Thing)
                         : QStringLiteral("a biztos párok utolsó tárolt oldalán elutasított %1 pár")
                               .arg(int(undone.Rejections.size()));
    // One pair or decision without rejections is named; anything more is told as a page with its
    // count. Names go in through one arg() call, which fills its places in a single pass, so a
    // "%1" inside a name is not taken for a place.
    QString text = undone.Pairs.size() == 1 && undone.Pairs[0].NoCounterpart && undone.Rejections.empty()
                       ? QStringLiteral("„%1”: nincs párja").arg(Shown(undone.Pairs[0].Inserted.Nev4))
                   : undone.Pairs.size() == 1 && undone.Rejections.empty()
                       ? QStringLiteral("„%1” – „%2”").arg(Shown(undone.Pairs[0].Inserted.Nev4),
                                                           Shown(undone.Pairs[0].Inserted.Nev3))
                   : decisions
                       ? QStringLiteral("a „Biztosan nincs párja” lista utolsó rögzített oldala, %1 döntés (nincs párja)")
                             .arg(int(undone.Pairs.size()))
                       : QStringLiteral("a biztos párok utolsó tárolt oldala, %1 pár").arg(int(undone.Pairs.size()));
    if (!undone.Refusals.isEmpty())
        text += QStringLiteral("; %1 %2 nem vonható vissza: %3")
                    .arg(undone.Refusals.size())
                    .arg(unit, undone.Refusals.join(QStringLiteral("; ")));
    if (!undone.Failure.isEmpty())
        text += QStringLiteral("; a többi %1 %2 visszavonása megszakadt, azok %3 maradtak (Ctrl+Z: újra "
                               "megpróbálja): %4")
                    .arg(undone.Left)
                    .arg(unit, decisions ? QStringLiteral("rögzítve") : QStringLiteral("tárolva"), undone.Failure);
    return text;
}

// Cuts one closing "nothing changed" phrase with the punctuation before it: "Hiba történt. Semmi
// sem változott." becomes "Hiba történt". The phrase must end the message, hence the trim; in the
// middle of a sentence it stays.
QString WithoutNothingChanged(const QString &message)
{
    QString reason = message.trimmed();
    static const QRegularExpression nothingChanged(
        QStringLiteral("[.;,]?\\s*(semmi sem változott|a megkezdett módosítások nem kerültek tárolásra|ez a "
                       "párosítás semmit sem írt)\\.?$"),
        QRegularExpression::CaseInsensitiveOption);
    reason.remove(nothingChanged);
    return reason;
}

// The names come from the row that was written, as the lists could not be read. The logistics name
// (Nev4) stands first, as in the other messages.
QString StoredButNotRead(const StoredPair &pair, const QString &readError)
{
    // A read that failed may say that nothing changed; here the pair did.
    const QString reason = WithoutNothingChanged(readError);
    if (pair.NoCounterpart)
        return QStringLiteral("A döntés rögzítve („%1”: nincs párja), de utána a listák olvasása nem sikerült, ezért "
                              "lehet, hogy még nem mutatják. Az ok: %2")
            .arg(Shown(pair.Inserted.Nev4), reason);
    return QStringLiteral("A pár tárolva („%1” – „%2”), de utána a listák olvasása nem sikerült, ezért lehet, hogy "
                          "még nem mutatják. Az ok: %3")
        .arg(Shown(pair.Inserted.Nev4), Shown(pair.Inserted.Nev3), reason);
}

} // namespace pairing
