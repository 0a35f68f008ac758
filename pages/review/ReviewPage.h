#pragma once

// The review page of the sure band: fifty sure pairs a page, each ticked; the
// operator unticks what looks wrong and stores the rest with one key. Pages are
// claimed through the work queue's leases, so two windows never review the same
// pairs, and stored through the window's pairing service, so the whole page is
// one step of the window's undo.

#include "pairing/Band.h"
#include "pairing/PairingService.h"

#include <QPointer>
#include <QTimer>
#include "widgets/PairingPage.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class TZConnection;
class ReviewModel;
class MergeProgressLine;

namespace pairing {
class WorkQueue;
}

class ReviewPage : public PairingPage {
    Q_OBJECT
public:
    // service: the window's pairing service, through which every store and undo
    // goes and the other pages' pairings are heard.
    // Which band the page reviews: sure pairs, or logistics partners sure to
    // have no counterpart (a ticked row stored is "Nincs párja", an unticked
    // one goes back to the suggestions queue).
    enum class Band { SurePairs, NoCounterpart };
    ReviewPage(TZConnection &connection, pairing::PairingService *service, QWidget *parent = nullptr,
               Band band = Band::SurePairs);
    ~ReviewPage() override;

    // The operator's actions; each is also a key (see the page's help line).
    void Refresh();          // F5: the set-up, the count and the page read again
    void Store();            // Enter: the ticked pairs of the page
    void SkipPage();         // Ctrl+Right: the next page, nothing stored
    void Undo();             // Ctrl+Z: the window's last store taken back (a page as a whole)
    void ToggleRow(int row); // Space, a click on the row's box

    // The window's service after a reconnect; a page read from another server
    // is claimed again from this one.
    void SetService(pairing::PairingService *service);

    // Partners or items ("Partnerek / Tételek"): the band, its claims and the
    // page's words are the kind's; what this window held of the other kind
    // goes back. The "no counterpart" band is the partners' only.
    void SetKind(const pairing::PairKind &kind);
    const pairing::PairKind &Kind() const { return *m_kind; }

    QTableView *View() const { return m_view; }
    ReviewModel *Model() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;
    // The page left (another tab, the window closed): its pairs go back to the
    // work queue.
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab goes round the page's controls (CycleFocus).
    bool focusNextPrevChild(bool next) override;

private:
    // Claims and shows the page that follows the logistics code after (0: the
    // band's start); ticks taken away on the page before stay taken away.
    // back: the page claimed again on the operator's return (its leases were
    // given back while it was out of sight); a pair the operator had not seen
    // on it comes unticked and marked, and the status says what changed.
    void ClaimPage(int after, bool back = false);
    // Why no page is shown: others hold the rest, or nothing is left.
    QString NothingToShow() const;
    void ReleaseAll() noexcept;
    void Renew();
    void PartnersChanged(const pairing::PartnerChange &change) override;
    // The open pairs counted once the page is drawn: at a million partners per
    // side the count takes seconds, the page a few milliseconds. Until then the
    // progress line says it is counting.
    void CountLater();
    void UpdateProgress();
    // Under the table: why the current row was not stored, when it was not.
    void ShowRowReason();
    void ShowMissing(const QString &text);
    void WireKeys();
    bool HandleKey(QKeyEvent *key);

    bool NoCounterpart() const { return m_band == Band::NoCounterpart; }
    bool Items() const { return *m_kind == pairing::PairKind::Items(); }
    // The texts and columns that name the kind.
    void WordForKind();
    pairing::BandSetup CheckSetup();
    int Remaining();
    // "biztos pár" or the band's other name, for the page's sentences.
    QString RowWord() const;

    Band m_band;
    const pairing::PairKind *m_kind = &pairing::PairKind::Partners();
    std::unique_ptr<pairing::WorkQueue> m_queue;
    pairing::ServerIdentity m_pageServer; // where the page shown was claimed
    bool m_loaded = false;
    bool m_countStale = false;
    int m_pageAfter = 0; // the code the page shown was claimed after
    int m_lastKod = 0;   // the page's last logistics code: the next page starts after it
    int m_remaining = -1;
    int m_storedHere = 0;
    // (billing, logistics) of the rows on screen when the operator last saw
    // the page: what Enter may store without a tick of the operator's own.
    std::set<std::pair<int, int>> m_read;
    std::set<std::pair<int, int>> m_storedPairs; // (billing, logistics) stored from this page, for undos
    std::vector<int> m_storedPageAfter;          // where each page stored here was claimed, newest last
    QTimer *m_renewal; // "Renewal"

    ReviewModel *m_model;
    QLabel *m_progress;
    MergeProgressLine *m_merge;
    QLabel *m_rowReason;
    QLabel *m_missing;
    QStackedWidget *m_stack;
    QTableView *m_view;
    QPushButton *m_store;
    QPushButton *m_skip;
    QPushButton *m_refresh;
};
