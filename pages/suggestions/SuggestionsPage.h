#pragma once

// The suggestions page: for each unpaired logistics partner the most similar
// unpaired billing partners, best first; the operator stores the right one by
// keyboard. Only the operator's explicit choice writes a pair.

#include "pairing/Export.h"
#include "pairing/PairingService.h"
#include "pairing/Suggestions.h"

#include <QPointer>
#include <QSet>
#include "widgets/PairingPage.h"

#include <functional>
#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class TZConnection;
class TZQuery;
class QueueModel;
class CandidateModel;
class SuggestionClaims;
class MergeProgressLine;

class SuggestionsPage : public PairingPage {
    Q_OBJECT
public:
    // service: the window's pairing service, through which every store and undo
    // goes and the other pages' pairings are heard.
    SuggestionsPage(TZConnection &connection, pairing::PairingService *service, QWidget *parent = nullptr);
    ~SuggestionsPage() override;

    // What the export writes and where; nothing when the operator cancels.
    struct ExportTarget {
        pairing::ExportKind Kind;
        QString Path;
    };
    // Asks with a file dialog; tests answer instead.
    static std::function<std::optional<ExportTarget>(QWidget *parent)> ChooseExportTarget;

    // The operator's actions; each is also a key (see the page's help line).
    void Refresh();                 // F5: the queue and the set-up read again
    void Store();                   // Enter: the picked candidate with the current partner
    void DecideNone();              // 0: the current partner has no billing counterpart
    void Skip();                    // Ctrl+Right: the next partner, nothing stored
    void Undo();                    // Ctrl+Z: the window's last pairing taken back
    void Search();                  // Enter in the search box
    void PickCandidate(int row);    // Up/Down, 1-9, a click
    void Export();

    // The window's service after a reconnect; a queue read from another server
    // is read again from this one.
    void SetService(pairing::PairingService *service);

    // Partners or items ("Partnerek / Tételek" at the top): the queue, the
    // candidates and the work queue are the kind's; what this window held of
    // the other kind goes back.
    void SetKind(const pairing::PairKind &kind);
    const pairing::PairKind &Kind() const { return *m_kind; }

    // The logistics partner being worked on; -1 when the queue is empty.
    int CurrentQueueRow() const;

    QTableView *QueueView() const { return m_queueView; }
    QTableView *CandidateView() const { return m_candidateView; }
    QueueModel *Queue() const { return m_queue; }
    CandidateModel *Candidates() const { return m_candidates; }

protected:
    void showEvent(QShowEvent *event) override;
    // The page left (another tab, the window closed): its partners go back to
    // the work queue.
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab goes round the page's controls (CycleFocus).
    bool focusNextPrevChild(bool next) override;

private:
    void ShowPartner(int row);
    // The operator chose the row in the queue (a click, the arrow keys): that
    // partner is shown, also when skipped before, or the status says why not.
    void OpenPartner(int row);
    // The queue's highlighted row is the partner shown (a mouse press selects
    // the row clicked after the page has shown another one).
    void SyncQueueSelection();
    // Says, over the empty candidate list, that nothing was found and what the
    // operator can do.
    void UpdateNoCandidates();
    // Stores a pair or a decision of the current partner and shows the next one.
    void StoreRequest(const pairing::PairRequest &request, const std::vector<pairing::ServerIdentity> &readFrom);
    // With the work queue: claims the partner at row, or the next one no other
    // window holds; its row, -1 when other windows hold every partner left.
    int ClaimFrom(int row);
    void ShownTaken(int kod);
    void LoadCandidates();
    void PartnersChanged(const pairing::PartnerChange &change) override;
    // Queue, candidates and progress after stores and undos; the other pages'
    // are followed when this page is shown.
    void Follow(const std::vector<pairing::PartnerChange> &changes);
    void FollowHeard();
    // The queue rows of these logistics partners as the table holds them now,
    // each in its place by name.
    void RereadPartners(const std::vector<int> &codes);
    void UpdateProgress();
    bool Items() const { return *m_kind == pairing::PairKind::Items(); }
    // The "no counterpart" decisions are set up (partners only, so far).
    bool Decisions() const;
    // The texts that name the kind.
    void WordForKind();
    void WireKeys(); // the page's keys and shortcuts
    void BackToCandidates(); // Esc after a search
    bool HandleKey(QObject *watched, class QKeyEvent *key);

    const pairing::PairKind *m_kind = &pairing::PairKind::Partners();
    // Where the queue and the candidates shown were read: a pair is stored only
    // on that server.
    pairing::ServerIdentity m_queueServer;
    pairing::ServerIdentity m_candidateServer;
    pairing::SuggestSetup m_setup;
    const pairing::TaxNumberColumns m_taxNumbers = pairing::TaxNumberColumnsSetting();
    bool m_loaded = false;
    int m_current = -1; // queue row whose candidates are shown
    pairing::SuggestSetup m_searchSetup;
    // What this window paired on the page in this session, by kind (its pair
    // table): each kind keeps its own count over a switch.
    std::map<QByteArray, std::vector<pairing::PairRow>> m_storedHere;
    std::vector<pairing::PairRow> &StoredHere(const pairing::PairKind &kind) { return m_storedHere[kind.PairTable]; }
    // An undone pair of this page leaves its kind's count.
    void Uncount(const pairing::PairKind &kind, const pairing::PairRow &pair);
    std::vector<pairing::PartnerChange> m_heard; // other pages' changes not yet followed
    SuggestionClaims *m_claims;
    bool m_othersHoldTheRest = false; // the last claim found nothing free

    QueueModel *m_queue;
    CandidateModel *m_candidates;
    QLabel *m_progress;
    MergeProgressLine *m_merge;
    QLabel *m_partnerTitle;
    QLabel *m_noCandidates;
    QLabel *m_queueTitle;
    QLabel *m_searchLabel;
    QLabel *m_help;
    QLabel *m_setupMissing;
    QLabel *m_queueMissing;
    QStackedWidget *m_candidateStack;
    QTableView *m_queueView;
    QTableView *m_candidateView;
    QSpinBox *m_limit;
    QLineEdit *m_search;
    QPushButton *m_store;
    QPushButton *m_skip;
    QPushButton *m_none;
    QPushButton *m_refresh;
    QPushButton *m_export;
};
