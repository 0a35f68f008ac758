// Storing, skipping and taking back on the suggestions page, and following the
// pairings and undos of the window's other pages.

#include "pages/suggestions/SuggestionsPage.h"

#include "pages/suggestions/PageParts.h"
#include "pages/suggestions/SuggestionClaims.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pairing/Queue.h"
#include "widgets/MergeProgressLine.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

using namespace suggestions;

void SuggestionsPage::Store()
{
    if (m_busy)
        return;
    const int picked = m_candidates->Picked();
    if (m_current < 0 || picked < 0) {
        Say(QStringLiteral("Nincs kiválasztott jelölt, semmi sem tárolódott. Válasszon a ↑/↓ vagy 1–9 billentyűvel "
                           "vagy kattintással, utána Enter."));
        return;
    }
    const pairing::Candidate candidate = m_candidates->At(picked);
    pairing::PairRequest request;
    request.Kind = m_kind;
    request.Billing = {candidate.Kod, candidate.Nev};
    request.Logistics = m_queue->PartnerAt(m_current);
    request.From = pairing::Origin::Suggestion;
    request.Rank = m_candidates->FromSearch() ? 0 : picked + 1;
    request.Score = candidate.Score;
    request.RequireUnpaired = true;
    StoreRequest(request, {m_queueServer, m_candidateServer});
}

void SuggestionsPage::DecideNone()
{
    if (m_busy)
        return;
    if (m_current < 0) {
        Say(QStringLiteral("Nincs kiválasztott logisztikai %1, semmi sem változott.").arg(m_kind->Thing));
        return;
    }
    pairing::PairRequest request;
    request.Kind = m_kind;
    request.Logistics = m_queue->PartnerAt(m_current);
    request.From = pairing::Origin::Suggestion;
    request.NoCounterpart = true;
    request.RequireUnpaired = true;
    StoreRequest(request, {m_queueServer});
}

void SuggestionsPage::StoreRequest(const pairing::PairRequest &request,
                                   const std::vector<pairing::ServerIdentity> &readFrom)
{
    Busy busy(*this);
    const bool none = request.NoCounterpart;
    CheckServer(m_connection);
    pairing::StoredPair stored;
    {
        // The window's thread waits on the server meanwhile; what is on screen
        // now stays there until the store ends.
        Say(none ? QStringLiteral("Rögzítés folyamatban: „%1” – nincs párja…").arg(Name(request.Logistics.Nev))
                 : QStringLiteral("Tárolás folyamatban: „%1” – „%2”…")
                       .arg(Name(request.Logistics.Nev), Name(request.Billing.Nev)));
        m_status->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            stored = m_service->Store(request, readFrom);
        } catch (const pairing::EPairingRefused &) {
            // Another operator got there first: show the partner and its candidates
            // as the table holds them now, then say why nothing was stored.
            Say(QStringLiteral("Semmi sem tárolódott; a lista a párok mostani állapotát mutatja."));
            Dispatch([&] {
                const int row = m_current;
                m_merge->Read(m_connection, *m_kind); // another operator's pair or decision counts too
                RereadPartners({request.Logistics.Kod});
                ShowPartner(m_current >= 0 ? m_current : std::min(row, m_queue->Count() - 1));
            });
            throw;
        } catch (const Exception &) {
            // The error box tells what happened (after a broken COMMIT it may not be known);
            // the counts show what the database holds now, whatever became of the store.
            Say(QString());
            m_merge->Read(m_connection, *m_kind);
            throw;
        }
    }
    if (!none) {
        StoredHere(*m_kind).push_back(stored.Inserted);
    }
    m_queue->MarkSkipped(request.Logistics.Kod, false);
    const int row = m_current;
    m_current = -1;
    m_queue->Remove(request.Logistics.Kod);
    UpdateProgress();
    // Said before the next partner is read: a failure there does not unsay it.
    const QString said =
        (stored.ConfirmedAfterReconnect ? QStringLiteral("A kapcsolat a véglegesítés közben megszakadt; "
                                                         "újrakapcsolódás után ellenőrizve: %1 tárolva. ")
                                              .arg(none ? QStringLiteral("a döntés") : QStringLiteral("a pár"))
                                        : QString()) +
        (none ? QStringLiteral("Rögzítve: „%1” – nincs párja").arg(Name(request.Logistics.Nev))
              : QStringLiteral("Tárolva: „%1” – „%2”").arg(Name(request.Logistics.Nev), Name(request.Billing.Nev)));
    const QString promise = QStringLiteral(" (Ctrl+Z: visszavonás).");
    SayUndoable(said, promise);
    try {
        m_merge->Read(m_connection, *m_kind);
        ShowPartner(std::min(row, m_queue->Count() - 1));
    } catch (const Exception &e) {
        throw Exception(pairing::StoredButNotRead(stored, e.Message()));
    }
    SayUndoable(said, promise);
}

void SuggestionsPage::Skip()
{
    if (m_busy || m_current < 0)
        return;
    if (m_current + 1 >= m_queue->Count()) {
        Say(QStringLiteral("Ez az utolsó pár nélküli logisztikai %1.").arg(m_kind->Thing));
        return;
    }
    Busy busy(*this);
    const pairing::Partner skipped = m_queue->PartnerAt(m_current);
    m_queue->MarkSkipped(skipped.Kod, true);
    // Handed back for the other windows.
    m_claims->Skip(skipped.Kod);
    ShowPartner(m_current + 1);
    Say(QStringLiteral("Kihagyva: „%1” (kód %2), semmi sem tárolódott. A listában jelölve marad; kattintással "
                       "újra megnyitható.")
            .arg(Name(skipped.Nev))
            .arg(skipped.Kod));
}

void SuggestionsPage::Undo()
{
    if (!UndoReady(QStringLiteral("Nincs visszavonható párosítás.")))
        return;
    Busy busy(*this);
    CheckServer(m_connection);
    const pairing::PairingService::Undone undone = m_service->UndoLast(pairing::Origin::Suggestion);
    // A page of the sure band goes back as a whole.
    std::vector<pairing::PartnerChange> changes;
    for (const pairing::StoredPair &pair : undone.Pairs) {
        Uncount(*pair.Kind, pair.Inserted);
        if (*pair.Kind == *m_kind) // the other kind's queue is read when it is chosen
            changes.push_back(pairing::ChangeOf(pair, pairing::Origin::Suggestion, true));
    }
    std::reverse(changes.begin(), changes.end()); // the oldest last: its partner is shown
    const QString what = pairing::UndoneText(undone);
    Say(QStringLiteral("Visszavonva: %1.").arg(what));
    if (!changes.empty()) {
        try {
            Follow(changes);
        } catch (const Exception &e) {
            throw Exception(QStringLiteral("A párosítás visszavonva (%1), de a lista olvasása utána nem sikerült: %2")
                                .arg(what, e.Message()));
        }
    }
    // A page of the sure band that broke midway: the operator hears it in a box.
    if (!undone.Failure.isEmpty())
        throw Exception(QStringLiteral("A visszavonás megszakadt. Visszavonva: %1.").arg(what));
}

void SuggestionsPage::Uncount(const pairing::PairKind &kind, const pairing::PairRow &pair)
{
    std::vector<pairing::PairRow> &stored = StoredHere(kind);
    const auto mine = std::find(stored.begin(), stored.end(), pair);
    if (mine != stored.end())
        stored.erase(mine);
}

void SuggestionsPage::PartnersChanged(const pairing::PartnerChange &change)
{
    if (change.By != pairing::Origin::Suggestion && change.Undone)
        Uncount(*change.Kind, change.Pair); // this page's pair, taken back on another
    if (change.By == pairing::Origin::Suggestion || *change.Kind != *m_kind)
        return; // this page's own store and undo follow on themselves; the other kind is read when chosen
    m_heard.push_back(change);
    if (isVisible())
        FollowHeard();
}

void SuggestionsPage::FollowHeard()
{
    // After the other page's handler has said what it did: a failure here is a
    // message of its own.
    QMetaObject::invokeMethod(this, [this] {
        std::vector<pairing::PartnerChange> heard;
        heard.swap(m_heard);
        if (!heard.empty())
            Dispatch([&] { Follow(heard); });
    }, Qt::QueuedConnection);
}

void SuggestionsPage::Follow(const std::vector<pairing::PartnerChange> &changes)
{
    std::vector<int> codes;
    for (const pairing::PartnerChange &change : changes)
        codes.insert(codes.end(), change.Logistics.begin(), change.Logistics.end());
    m_merge->Read(m_connection, *m_kind);
    if (!m_loaded) {
        UpdateProgress();
        return;
    }
    // The partners this changed: an undone one is unpaired again, a pair that
    // came back may have taken another one out of the queue. The candidates are
    // read again: a billing partner may have become free or been taken.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    const int row = std::max(m_current, 0);
    RereadPartners(codes);
    int show = m_current;
    const pairing::PartnerChange &last = changes.back();
    if (last.Undone && last.By == pairing::Origin::Suggestion)
        show = m_queue->Find(CodeOf(last.Pair.Kod4)); // the partner taken back is worked on again
    ShowPartner(show >= 0 ? show : std::min(row, m_queue->Count() - 1));
}

void SuggestionsPage::RereadPartners(const std::vector<int> &codes)
{
    if (codes.empty())
        return;
    TZQuery list;
    list.setObjectName(QStringLiteral("Javaslatok_logisztika"));
    list.SetConnection(&m_connection);
    pairing::UnpairedLogistics(list, Decisions(), codes, *m_kind);
    list.Open();
    const int keep = m_current >= 0 ? m_queue->PartnerAt(m_current).Kod : 0;
    m_queue->Merge(list, codes);
    list.Close();
    m_current = keep ? m_queue->Find(keep) : -1;
    UpdateProgress();
}
