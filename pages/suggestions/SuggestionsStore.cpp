// Storing, skipping and taking back on the suggestions page, and the queue rows
// read again after a change.

#include "pages/suggestions/SuggestionsPage.h"

#include "pages/partner/PartnerLists.h"
#include "pages/suggestions/PageParts.h"
#include "pages/suggestions/SuggestionModels.h"

#include <QStringList>

#include <algorithm>

using namespace suggestions;

namespace {

// Empty lines of the logistics list's statement that the queue fills.
constexpr int kQueueCompletePairLine = 5;
constexpr int kQueueCodesLine = kNameFilterLine + 1;

} // namespace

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
    Busy busy(*this);
    const pairing::Candidate candidate = m_candidates->At(picked);
    pairing::PairRequest request;
    request.Billing = {candidate.Kod, candidate.Nev};
    request.Logistics = m_queue->PartnerAt(m_current);
    request.From = pairing::Origin::Suggestion;
    request.Rank = m_candidates->FromSearch() ? 0 : picked + 1;
    request.Score = candidate.Score;
    request.RequireUnpaired = true;
    CheckServer(m_connection);
    pairing::StoredPair stored;
    try {
        stored = pairing::StorePair(m_connection, request);
    } catch (const pairing::EPairingRefused &) {
        // Another operator got there first: show the partner and its candidates
        // as the table holds them now, then say why nothing was stored.
        Dispatch([&] {
            const int row = m_current;
            RereadPartners({request.Logistics.Kod}, row);
            ShowPartner(m_current >= 0 ? m_current : std::min(row, m_queue->Count() - 1));
        });
        throw;
    }
    if (m_history)
        m_history->Add(stored);
    m_storedHere.push_back(stored.Inserted);
    ++m_pairedHere;
    m_skipped.remove(request.Logistics.Kod);
    const int row = m_current;
    m_current = -1;
    m_queue->Remove(request.Logistics.Kod);
    ShowPartner(std::min(row, m_queue->Count() - 1));
    Say((stored.ConfirmedAfterReconnect ? QStringLiteral("A kapcsolat a véglegesítés közben megszakadt; "
                                                         "újrakapcsolódás után ellenőrizve: a pár tárolva. ")
                                        : QString()) +
        QStringLiteral("Tárolva: %1 – %2 (Ctrl+Z: visszavonás).")
            .arg(Name(request.Logistics.Nev), Name(request.Billing.Nev)));
}

void SuggestionsPage::Skip()
{
    if (m_busy || m_current < 0)
        return;
    if (m_current + 1 >= m_queue->Count()) {
        Say(QStringLiteral("Ez az utolsó pár nélküli logisztikai partner."));
        return;
    }
    Busy busy(*this);
    m_skipped.insert(m_queue->PartnerAt(m_current).Kod);
    ShowPartner(m_current + 1);
    Say(QString());
}

void SuggestionsPage::Undo()
{
    if (m_busy)
        return;
    if (!m_history || m_history->IsEmpty()) {
        Say(QStringLiteral("Nincs visszavonható párosítás."));
        return;
    }
    Busy busy(*this);
    CheckServer(m_connection);
    const pairing::StoredPair undone = m_history->UndoLast(m_connection);
    const auto mine = std::find(m_storedHere.begin(), m_storedHere.end(), undone.Inserted);
    if (mine != m_storedHere.end()) {
        m_storedHere.erase(mine);
        --m_pairedHere;
    }
    // The partners this changed: the undone one is unpaired again, and a pair
    // that came back may have taken another one out of the queue.
    std::vector<int> codes{CodeOf(undone.Inserted.Kod4)};
    for (const pairing::PairRow &row : undone.Replaced)
        codes.push_back(CodeOf(row.Kod4));
    codes.erase(std::remove(codes.begin(), codes.end(), 0), codes.end());
    if (m_loaded) {
        RereadPartners(codes, std::max(m_current, 0));
        const int back = m_queue->Find(CodeOf(undone.Inserted.Kod4));
        ShowPartner(back >= 0 ? back : std::min(std::max(m_current, 0), m_queue->Count() - 1));
    }
    Say(QStringLiteral("Visszavonva: %1 – %2.").arg(Name(undone.Inserted.Nev4), Name(undone.Inserted.Nev3)));
}

void SuggestionsPage::QueueStatement(TZQuery &list, const std::vector<int> &codes)
{
    list.setObjectName(QStringLiteral("Javaslatok_logisztika"));
    list.SetConnection(&m_connection);
    // The logistics list with empty filters...
    list.SQL = LogisticsListTemplate();
    list.SQL[kNameFilterLine] = NameFilterLine("partner_4.nev");
    list.Params = {QByteArray("")};
    // ...without the partners it shows only for a half row left beside their
    // complete pair: a suggestion is stored only for a partner without one.
    list.SQL[kQueueCompletePairLine] = QStringLiteral(
        "    AND NOT EXISTS (SELECT 1 FROM partner_kodok AS pair WHERE pair.partner_kod_4 = partner_4.kod "
        "AND pair.partner_kod_3 <> 0)");
    if (codes.empty())
        return;
    QStringList array;
    for (int kod : codes)
        array << QString::number(kod);
    list.SQL[kQueueCodesLine] = QStringLiteral("    AND (partner_4.kod = ANY($2::integer[]))");
    list.Params.push_back(("{" + array.join(QLatin1Char(',')) + "}").toLatin1());
}

void SuggestionsPage::RereadPartners(const std::vector<int> &codes, int atRow)
{
    if (codes.empty())
        return;
    TZQuery list;
    QueueStatement(list, codes);
    list.Open();
    const int keep = m_current >= 0 ? m_queue->PartnerAt(m_current).Kod : 0;
    m_queue->Merge(atRow, list, codes);
    list.Close();
    m_current = keep ? m_queue->Find(keep) : -1;
    UpdateProgress();
}
