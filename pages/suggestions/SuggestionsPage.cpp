// The suggestions page: its layout, the queue and the candidates it reads. The
// keys, the store-and-advance flow and the export have files of their own.

#include "pages/suggestions/SuggestionsPage.h"

#include "pages/suggestions/PageParts.h"
#include "pages/suggestions/SuggestionClaims.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pairing/Queue.h"
#include "pairing/WorkQueue.h"
#include "widgets/PageFocus.h"
#include "widgets/MergeProgressLine.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace suggestions;

namespace {

// Settings shared by both lists. The constructor changes some of them afterwards: the queue
// stretches its first column instead of the last, and the candidates wrap their text.
QTableView *MakeList(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab has to leave the list instead of walking its cells, so that focusNextPrevChild of the
    // page can choose the next widget.
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

} // namespace

// Builds the widgets first, then the layouts, and connects the signals that act on the page near
// the end, so that setting the initial values starts no reading. The queue itself is not read
// here: showEvent does that when the page is first shown.
SuggestionsPage::SuggestionsPage(TZConnection &connection, pairing::PairingService *service, QWidget *parent)
    : PairingPage(connection, parent)
{
    m_queue = new QueueModel(this);
    m_candidates = new CandidateModel(this);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // A row of its own under the buttons: at the default width it stays on one
    // line, no phrase of it split.
    m_progress->setWordWrap(true);
    m_merge = new MergeProgressLine(this);
    auto *limitLabel = new QLabel(QStringLiteral("Jelöltek száma:"), this);
    m_limit = new QSpinBox(this);
    m_limit->setObjectName(QStringLiteral("CandidateLimit"));
    m_limit->setRange(1, 10);
    // Set before valueChanged is connected, so the starting value loads nothing.
    m_limit->setValue(5);
    limitLabel->setBuddy(m_limit);
    m_refresh = new QPushButton(QStringLiteral("Újraolvasás (F5)"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_export = new QPushButton(QStringLiteral("Exportálás…"), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));

    m_queueMissing = new QLabel(this);
    m_queueMissing->setObjectName(QStringLiteral("QueueMissing"));
    m_queueMissing->setWordWrap(true);
    m_queueMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_queueMissing->hide();
    m_claims = new SuggestionClaims(connection, this);
    connect(m_claims, &SuggestionClaims::ShownTaken, this, &SuggestionsPage::ShownTaken);

    MakeKindChoice();

    auto *top = new QHBoxLayout;
    top->addWidget(m_partnersChoice);
    top->addWidget(m_itemsChoice);
    top->addStretch(1);
    top->addWidget(limitLabel);
    top->addWidget(m_limit);
    top->addSpacing(12);
    top->addWidget(m_refresh);
    top->addWidget(m_export);

    m_queueTitle = new QLabel(this);
    m_queueTitle->setObjectName(QStringLiteral("QueueTitle"));
    m_queueView = MakeList(this, "QueueView", m_queue);
    m_queueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_queueView->setSelectionMode(QAbstractItemView::SingleSelection);
    // MakeList stretches the last column; here the first one takes the free width and the second
    // keeps its 70 pixels.
    m_queueView->horizontalHeader()->setStretchLastSection(false);
    m_queueView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_queueView->setColumnWidth(1, 70);
    auto *left = new QVBoxLayout;
    left->addWidget(m_queueTitle);
    left->addWidget(m_queueView, 1);

    m_partnerTitle = new QLabel(this);
    m_partnerTitle->setObjectName(QStringLiteral("PartnerTitle"));
    m_partnerTitle->setTextFormat(Qt::PlainText);
    m_noCandidates = new QLabel(this);
    m_noCandidates->setObjectName(QStringLiteral("NoCandidates"));
    m_noCandidates->setTextFormat(Qt::PlainText);
    m_noCandidates->setWordWrap(true);
    m_noCandidates->setFrameStyle(QFrame::StyledPanel);
    m_noCandidates->setMargin(6);
    m_noCandidates->hide();
    m_candidateView = MakeList(this, "CandidateView", m_candidates);
    // The operator's pick is drawn by the model; the view's own selection would
    // show a row as chosen that nobody chose.
    m_candidateView->setSelectionMode(QAbstractItemView::NoSelection);
    m_candidateView->setColumnWidth(CandidateModel::ColKey, 24);
    m_candidateView->setColumnWidth(CandidateModel::ColName, 230);
    m_candidateView->setColumnWidth(CandidateModel::ColKod, 56);
    m_candidateView->setColumnWidth(CandidateModel::ColScore, 60);
    // At most ten rows: long names and reasons wrap instead of being cut.
    m_candidateView->setWordWrap(true);
    connect(m_candidates, &QAbstractItemModel::modelReset, m_candidateView, &QTableView::resizeRowsToContents);
    // The "no suggestion" label hangs on the model's reset, so the code that fills or clears the
    // candidates need not update it. What UpdateNoCandidates reads (m_setup, m_current, the state
    // of m_none) must therefore be set before the candidates change.
    connect(m_candidates, &QAbstractItemModel::modelReset, this, &SuggestionsPage::UpdateNoCandidates);
    m_setupMissing = new QLabel(this);
    m_setupMissing->setObjectName(QStringLiteral("SetupMissing"));
    m_setupMissing->setWordWrap(true);
    m_setupMissing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_setupMissing->setMargin(12);
    m_setupMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shows either the candidates or the text on what the setup lacks; Refresh chooses between
    // them.
    m_candidateStack = new QStackedWidget(this);
    m_candidateStack->addWidget(m_candidateView);
    m_candidateStack->addWidget(m_setupMissing);

    m_searchLabel = new QLabel(this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("névrészlet, majd Enter (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    m_searchLabel->setBuddy(m_search);
    m_store = new QPushButton(QStringLiteral("Párosítás (Enter)"), this);
    m_store->setObjectName(QStringLiteral("StoreButton"));
    m_store->setAutoDefault(false);
    m_skip = new QPushButton(QStringLiteral("Kihagyás (Ctrl+→)"), this);
    m_skip->setObjectName(QStringLiteral("SkipButton"));
    m_skip->setAutoDefault(false);
    m_none = new QPushButton(QStringLiteral("Nincs párja (0)"), this);
    m_none->setObjectName(QStringLiteral("NoCounterpartButton"));
    m_none->setAutoDefault(false);
    // The search box has a row of its own: beside three buttons it was cut
    // below the width of its own hint at the window's default size.
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchLabel);
    searchRow->addWidget(m_search, 1);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_store);
    buttonRow->addWidget(m_none);
    buttonRow->addWidget(m_skip);

    auto *right = new QVBoxLayout;
    right->addWidget(m_partnerTitle);
    right->addWidget(m_noCandidates);
    right->addWidget(m_candidateStack, 1);
    right->addLayout(searchRow);
    right->addLayout(buttonRow);

    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 32);
    lists->addLayout(right, 68);

    m_help = new QLabel(this);
    m_help->setObjectName(QStringLiteral("KeyHelp"));
    m_help->setWordWrap(true);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    page->addLayout(top);
    page->addWidget(m_progress);
    page->addWidget(m_merge);
    page->addWidget(m_queueMissing);
    page->addLayout(lists, 1);
    page->addWidget(m_help);
    page->addWidget(m_status);

    ShowFocusFrames(this);

    connect(m_queueView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                // ShowPartner sets m_current before it moves the view's current row, so its own
                // move arrives here with equal numbers and is ignored. Without that test each
                // programmatic move would open the partner a second time. An invalid index comes
                // when the selection is cleared.
                if (!m_busy && now.isValid() && now.row() != m_current)
                    Dispatch([&] { OpenPartner(now.row()); });
            });
    connect(m_candidateView, &QTableView::clicked, this, [this](const QModelIndex &at) { PickCandidate(at.row()); });
    // The row is picked before Store runs, so that the double click stores the row under the mouse
    // and not an earlier pick.
    connect(m_candidateView, &QTableView::doubleClicked, this, [this](const QModelIndex &at) {
        PickCandidate(at.row());
        Dispatch([this] { Store(); });
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { Dispatch([this] { Search(); }); });
    // The limit applies to the candidates; while search hits are shown a new value leaves them in
    // place and counts from the next LoadCandidates.
    connect(m_limit, &QSpinBox::valueChanged, this, [this] {
        if (m_loaded && !m_candidates->FromSearch())
            Dispatch([this] { LoadCandidates(); });
    });
    // After a button the keys work on the candidates again (also after an error box).
    auto button = [this](QPushButton *b, void (SuggestionsPage::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            Dispatch([&] { (this->*action)(); });
            m_candidateView->setFocus(Qt::OtherFocusReason);
        });
    };
    button(m_store, &SuggestionsPage::Store);
    button(m_skip, &SuggestionsPage::Skip);
    button(m_none, &SuggestionsPage::DecideNone);
    button(m_refresh, &SuggestionsPage::Refresh);
    button(m_export, &SuggestionsPage::Export);

    // One connection serves both directions: true means the items were chosen, false that the
    // choice left them. When SetKind itself checks the button, this slot calls it again and it
    // returns at once, the kind being equal already.
    connect(m_itemsChoice, &QRadioButton::toggled, this, [this](bool items) {
        Dispatch([&] { SetKind(items ? pairing::PairKind::Items() : pairing::PairKind::Partners()); });
    });

    WireKeys();
    WordForKind();
    SetService(service);
    UpdateProgress();
}

SuggestionsPage::~SuggestionsPage() = default;

// Puts the page back to its unread state for the other kind: no current partner, no skip marks,
// empty lists. A visible page reads the new queue at once; a hidden one is read by showEvent,
// which finds m_loaded false.
void SuggestionsPage::SetKind(const pairing::PairKind &kind)
{
    if (kind == *m_kind)
        return;
    // The other kind's leases go back now, not when they run out.
    m_claims->SetKind(kind);
    // Must be set before the button is checked: the toggled signal leads back into SetKind, and
    // the comparison at its top ends that second call.
    m_kind = &kind;
    (Items() ? m_itemsChoice : m_partnersChoice)->setChecked(true);
    m_loaded = false;
    // Dropped before the lists are emptied. Clearing the candidates resets their model, and
    // UpdateNoCandidates would otherwise take the old row for an open partner without suggestions.
    m_current = -1;
    m_heard.clear();
    m_queue->ClearSkipped();
    m_queue->Clear();
    m_candidates->Clear();
    m_partnerTitle->clear();
    Say(QString());
    WordForKind();
    UpdateProgress();
    if (isVisible())
        Refresh();
}

// Holds what the last m_merge->Read found, so Refresh has to make that read before it asks here.
bool SuggestionsPage::Decisions() const { return m_merge->Progress().Ready; }

// Sets the texts that name the kind. The plural is formed in the templates by "ek" after the word:
// "partner" gives "partnerek", "tétel" gives "tételek". Thing must therefore be a word that takes
// this ending.
void SuggestionsPage::WordForKind()
{
    const QString &thing = m_kind->Thing;
    m_queue->SetThing(thing);
    m_candidates->SetThing(thing);
    m_queueTitle->setText(QStringLiteral("Pár nélküli logisztikai %1ek").arg(thing));
    m_searchLabel->setText(QStringLiteral("Keresés a számlázó %1ek között:").arg(thing));
    m_search->setPlaceholderText(Items() ? QStringLiteral("megnevezés, mennyiség vagy kód, majd Enter (Ctrl+F)")
                                         : QStringLiteral("névrészlet, majd Enter (Ctrl+F)"));
    m_search->setToolTip(m_searchSetup.Missing);
    const QStringList keys{QStringLiteral("↑/↓ vagy 1–9: jelölt választása"), QStringLiteral("Enter: párosítás"),
                     QStringLiteral("0: nincs párja"), QStringLiteral("Ctrl+→: kihagyás"),
                     QStringLiteral("Ctrl+F: keresés kézzel"), QStringLiteral("Ctrl+Z: az utolsó párosítás visszavonása"),
                     QStringLiteral("F5: újraolvasás"), QStringLiteral("Alt+P / Alt+T: partnerek / tételek")};
    m_help->setText(KeyHelpText(keys));
}

// Takes over a service, at construction or later. The lists are dropped only if a queue has been
// read, the service is bound and its server differs from the one the queue came from; binding to
// the same server again keeps the operator's place.
void SuggestionsPage::SetService(pairing::PairingService *service)
{
    HookUp(service);
    if (!m_loaded || !service->IsBound() || m_queueServer == service->Server())
        return;
    // The queue belongs to the server it was read from, and so do its leases.
    m_claims->Forget();
    m_loaded = false;
    m_current = -1;
    m_queue->ClearSkipped();
    m_heard.clear();
    m_queue->Clear();
    m_candidates->Clear();
    m_partnerTitle->clear();
    Say(QString());
    UpdateProgress();
    if (isVisible())
        QTimer::singleShot(0, this, [this] {
            // Asked again because the call runs later from the event loop: by then the page may
            // have been hidden, or the queue read by another way.
            if (!m_loaded && isVisible())
                Dispatch([this] { Refresh(); });
        });
}

// An unread queue gets a full Refresh. One that is already read gets just a new ShowPartner, and
// that only with claims active. Both are deferred, and both check the page's state again when they
// run.
void SuggestionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_heard.empty())
        FollowHeard();
    // Read when the operator first opens the page, after it has been drawn.
    if (!m_loaded)
        QTimer::singleShot(0, this, [this] {
            if (!m_loaded && isVisible())
                Dispatch([this] { Refresh(); });
        });
    // Back on the page: the partners given back on leaving are claimed again.
    else if (m_claims->Active() && m_heard.empty())
        QTimer::singleShot(0, this, [this] {
            // With no current partner the claim starts at row 0; on an empty queue ShowPartner
            // turns that 0 into -1. ShowPartner also clears the search box and loads the
            // candidates anew, so hits and a pick made before leaving are gone.
            if (isVisible() && !m_busy)
                Dispatch([this] { ShowPartner(std::max(m_current, 0)); });
        });
}

// m_current stays as it is, so that showEvent can ask for the same partner first. Another operator
// may have it by then, and the page moves on to the one the claim gives.
void SuggestionsPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_claims->ReleaseAll();
}

int SuggestionsPage::CurrentQueueRow() const { return m_current; }

bool SuggestionsPage::focusNextPrevChild(bool next)
{
    // The kind choice where it stands, at the top left: its chosen button (the
    // arrow keys move between the two).
    QWidget *kind = Items() ? m_itemsChoice : m_partnersChoice;
    // Tab follows this list rather than the order in which the widgets were created. When
    // CycleFocus does not handle the step, Qt's own order applies.
    return CycleFocus({m_queueView, m_candidateView, m_search, m_store, m_skip, m_none, kind, m_limit, m_refresh,
                       m_export},
                      next) ||
           QWidget::focusNextPrevChild(next);
}

// Reads everything again: merge state, queue, setup checks and the candidates of the open partner.
// The order matters, since the query needs the merge state, and ShowPartner at the end needs the
// setups and the enabled buttons.
void SuggestionsPage::Refresh()
{
    if (m_busy)
        return;
    Busy busy(*this);
    // The partner is remembered by code, because row numbers mean nothing after Load. 0 stands for
    // no open partner.
    const int keep = m_current >= 0 ? m_queue->PartnerAt(m_current).Kod : 0;
    TZQuery list;
    list.setObjectName(QStringLiteral("Javaslatok_logisztika"));
    list.SetConnection(&m_connection);
    CheckServer(m_connection); // the session is there for what follows
    // Before the query: UnpairedLogistics is given Decisions(), which answers from this read.
    m_merge->Read(m_connection, *m_kind);
    pairing::UnpairedLogistics(list, Decisions(), {}, *m_kind);
    list.Open();
    m_current = -1;
    m_queue->Load(list);
    list.Close();
    // SetService compares this with a new service's server to tell whether the rows still hold.
    m_queueServer = m_service->SessionServer();
    m_loaded = true;
    // Must come before ShowPartner, as LoadCandidates reads nothing while m_setup is not ready.
    m_setup = pairing::CheckSuggestSetup(m_connection, *m_kind);
    m_searchSetup = pairing::CheckSearchSetup(m_connection, *m_kind);
    m_claims->CheckSetup();
    m_queueMissing->setText(m_claims->Missing());
    m_queueMissing->setVisible(!m_claims->Missing().isEmpty());

    m_setupMissing->setText(m_setup.Missing);
    m_candidateStack->setCurrentWidget(m_setup.Ready ? static_cast<QWidget *>(m_candidateView) : m_setupMissing);
    for (QWidget *w : std::initializer_list<QWidget *>{m_search, m_store, m_limit})
        w->setEnabled(m_setup.Ready);
    // Narrows what the loop has just set: the search needs its own setup as well, so candidates
    // can be offered and stored while the search box stays off.
    m_search->setEnabled(m_setup.Ready && m_searchSetup.Ready);
    m_search->setToolTip(m_searchSetup.Missing);
    // Set before ShowPartner, because UpdateNoCandidates looks at this button to decide whether
    // its text mentions the 0 key.
    m_none->setEnabled(Decisions());
    const int row = m_queue->Find(keep);
    // The partner open before stays open if it is still listed. If it has gone, row 0 is shown,
    // and with an empty queue -1, which gives the closing text.
    ShowPartner(row >= 0 ? row : (m_queue->Count() > 0 ? 0 : -1));
    m_candidateView->setFocus(Qt::OtherFocusReason);
}

// Every change of the open partner ends here. The row is a wish: with claims active, the partner
// opened is the one ClaimFrom returns, which may be further on, or none. Callers that need a
// certain partner have to compare its code afterwards, as OpenPartner does.
void SuggestionsPage::ShowPartner(int row)
{
    // A row past the end means none: row 7 of a queue of 7 gives -1. A negative row passes the
    // test and stays negative.
    m_current = row < m_queue->Count() ? row : -1;
    m_othersHoldTheRest = false;
    if (m_current >= 0 && m_claims->Active()) {
        // The queue has rows here, so -1 means that no claim was to be had, not that the work is
        // finished; the title tells the two apart.
        m_current = ClaimFrom(m_current);
        m_othersHoldTheRest = m_current < 0;
    }
    m_search->clear();
    if (m_current < 0) {
        m_queueView->setCurrentIndex({});
        // The first case that fits wins: nothing read yet, the rest held by others, the whole
        // merge complete, and last an empty queue without a complete merge.
        m_partnerTitle->setText(!m_loaded ? QString()
                                : m_othersHoldTheRest
                                    ? QStringLiteral("A többi pár nélküli logisztikai %1t most más munkatársak "
                                                     "dolgozzák fel. F5: újra.").arg(m_kind->Thing)
                                : m_merge->Progress().Complete() ? pairing::MergeCompleteText(*m_kind)
                                    : QStringLiteral("Nincs több pár nélküli logisztikai %1.").arg(m_kind->Thing));
    } else {
        const QModelIndex at = m_queue->index(m_current, 0);
        m_queueView->setCurrentIndex(at);
        m_queueView->scrollTo(at);
        const pairing::Partner partner = m_queue->PartnerAt(m_current);
        m_partnerTitle->setText(
            QStringLiteral("Számlázó jelöltek ehhez: %1 (kód %2)").arg(Name(partner.Nev)).arg(partner.Kod));
    }
    // Also called without a partner: it then empties the list, which hides the "no suggestion"
    // label too.
    LoadCandidates();
    UpdateProgress();
}

// Opens the row the operator chose in the queue, and explains it when another partner, or none,
// had to be shown instead.
void SuggestionsPage::OpenPartner(int row)
{
    // A copy taken first, because the claim in ShowPartner may reread partners and shift the rows;
    // after it, row may point to someone else.
    const pairing::Partner wanted = m_queue->PartnerAt(row);
    // Opened again: no longer skipped, here or in the work queue.
    m_queue->MarkSkipped(wanted.Kod, false);
    m_claims->Unskip(wanted.Kod);
    // After the view's own handling of the press or the key.
    QTimer::singleShot(0, this, &SuggestionsPage::SyncQueueSelection);
    ShowPartner(row);
    // Compared by code and not by row, for the same reason.
    if (m_current >= 0 && m_queue->PartnerAt(m_current).Kod == wanted.Kod) {
        Say(QString());
        return;
    }
    const QString name = Name(wanted.Nev);
    if (m_queue->Find(wanted.Kod) >= 0)
        RereadPartners({wanted.Kod}); // still unpaired: another window holds it
    // Find is asked again after the reread, which may have changed the list: a partner still there
    // is reported as held by a colleague, one no longer there as paired. Both arguments go in with
    // one arg call, so a "%2" within a name is not taken for a placeholder.
    Say(m_queue->Find(wanted.Kod) >= 0
            ? QStringLiteral("„%1” most egy másik munkatársnál van, ezért nem nyitható meg%2.")
                  .arg(name, m_current >= 0 ? QStringLiteral("; ez a következő szabad %1").arg(m_kind->Thing) : QString())
            : QStringLiteral("„%1” időközben párt kapott, ezért kikerült a listából%2.")
                  .arg(name, m_current >= 0 ? QStringLiteral("; ez a következő %1").arg(m_kind->Thing) : QString()));
}

// Brings the view back to m_current after a click or key. If row 3 was clicked but the claim gave
// row 5, the view's own handling can leave row 3 selected; this call, coming later from the event
// loop, moves it to 5.
void SuggestionsPage::SyncQueueSelection()
{
    QItemSelectionModel *selection = m_queueView->selectionModel();
    if (m_current < 0) {
        selection->clear();
        return;
    }
    const QModelIndex at = m_queue->index(m_current, 0);
    // Both are tested, since the current index can be right while its row is not selected. Setting
    // it starts no new opening: the row equals m_current.
    if (selection->currentIndex().row() != m_current || !selection->isRowSelected(m_current))
        m_queueView->setCurrentIndex(at);
}

// Shown only when an empty list is a real result: the setup is ready, a partner is open and the
// rows are not search hits. An empty search is reported in the status line by Search instead.
void SuggestionsPage::UpdateNoCandidates()
{
    const bool none = m_setup.Ready && m_current >= 0 && !m_candidates->FromSearch() && m_candidates->Count() == 0;
    const QString decide = m_none->isEnabled() ? QStringLiteral("  ·  0 vagy „Nincs párja (0)”: rögzíti, hogy a "
                                                                "számlázó oldalon nincs párja.")
                                               : QString();
    if (none && Items())
        m_noCandidates->setText(
            QStringLiteral("Nincs javaslat: egyik pár nélküli számlázó tétel neve sem hasonlít erre a névre. "
                           "Ctrl+→: kihagyás, a tétel később újra sorra kerül.") +
            decide);
    else if (none)
        m_noCandidates->setText(
            QStringLiteral("Nincs javaslat: egyik pár nélküli számlázó partner neve sem hasonlít erre a névre. "
                           "Ctrl+F: keresés kézzel a számlázó partnerek között (névrészlet, majd Enter)  ·  "
                           "Ctrl+→: kihagyás, a partner később újra sorra kerül.") +
            decide);
    m_noCandidates->setVisible(none);
}

// Asks for the partner at row, which must be a valid row, and returns the row of the one actually
// given, or -1 if there was none.
int SuggestionsPage::ClaimFrom(int row)
{
    CheckServer(m_connection);
    const std::vector<pairing::Partner> claimed = m_claims->Claim(m_queue->PartnerAt(row).Kod);
    if (claimed.empty())
        return -1;
    // The first claimed partner is the one to open. The loop looks at no more than 64 rows, so
    // from row 100 it reaches row 163, or stops at the end of the queue; a partner elsewhere is
    // left to Find.
    const int kod = claimed.front().Kod;
    // Mostly the row itself or one a little further down.
    for (int at = row; at < std::min(row + 64, m_queue->Count()); ++at)
        if (m_queue->PartnerAt(at).Kod == kod)
            return at;
    if (m_queue->Find(kod) < 0) // unpaired since the queue was read
        RereadPartners({kod});
    // Looked up afresh, because the reread can change row numbers. Still -1 if the partner has no
    // row even now.
    return m_queue->Find(kod);
}

// Reacts when the claim on the open partner is lost. A signal for another code, or one that
// arrives while the page is busy, changes nothing.
void SuggestionsPage::ShownTaken(int kod)
{
    if (m_busy || m_current < 0 || m_queue->PartnerAt(m_current).Kod != kod)
        return;
    // Kept before ShowPartner moves on, since the message is about the partner that was lost.
    const QString name = Name(m_queue->PartnerAt(m_current).Nev);
    Dispatch([&] {
        const bool stored = pairing::PairedLogistics(m_connection, {kod}, *m_kind).count(kod) > 0;
        // The claim starts from the same row and moves on to a partner that can be had. The
        // message follows, once the next one is on the screen.
        ShowPartner(m_current);
        Say(stored ? QStringLiteral("„%1” párját időközben egy másik munkatárs tárolta, egy másik oldalon vagy "
                                    "ablakban; ez a következő %2.")
                         .arg(name, m_kind->Thing)
                   : QStringLiteral("„%1” foglalása lejárt, amíg a kiszolgáló nem volt elérhető, és időközben egy "
                                    "másik munkatárs kapta meg; ez a következő %2.")
                         .arg(name, m_kind->Thing));
    });
}

// Replaces the list with the candidates of the open partner, at most as many as the limit box
// says. Without a ready setup or an open partner the list is emptied, so candidates of an earlier
// partner cannot stay under a new title.
void SuggestionsPage::LoadCandidates()
{
    if (!m_setup.Ready || m_current < 0) {
        m_candidates->Clear();
        return;
    }
    CheckServer(m_connection);
    const int kod = m_queue->PartnerAt(m_current).Kod;
    m_candidates->SetCandidates(Items() ? pairing::Candidates(m_connection, *m_kind, kod, m_limit->value())
                                        : pairing::Candidates(m_connection, kod, m_limit->value(), m_taxNumbers),
                                false);
    // Records which server these candidates came from; Search does the same for its hits.
    m_candidateServer = m_service->SessionServer();
}

// Puts hits in the place of the candidates, in the same model, so picking and storing work on them
// unchanged. The search flag keeps a change of the limit from replacing them and lets Esc lead
// back.
void SuggestionsPage::Search()
{
    if (m_busy || !m_setup.Ready)
        return;
    if (!m_searchSetup.Ready) {
        Say(m_searchSetup.Missing);
        return;
    }
    const QString text = m_search->text().trimmed();
    // Enter on an empty box, or on blanks alone, brings the candidates back.
    if (text.isEmpty()) {
        LoadCandidates();
        return;
    }
    // Item hits are measured against an open item, so one is required. Partners can be searched
    // without an open one; the code passed is then 0.
    if (Items() && m_current < 0) {
        Say(QStringLiteral("Nincs megnyitott logisztikai tétel, amelyhez a találatokat mérni lehetne."));
        return;
    }
    CheckServer(m_connection);
    // Scored against the partner's (item's) name, as its candidates are.
    const int against = m_current >= 0 ? m_queue->PartnerAt(m_current).Kod : 0;
    m_candidates->SetCandidates(Items() ? pairing::SearchBilling(m_connection, *m_kind, text, against)
                                        : pairing::SearchBilling(m_connection, text, against, m_taxNumbers),
                                true);
    m_candidateServer = m_service->SessionServer();
    Say(m_candidates->Count() == 0
            ? (Items() ? QStringLiteral("Nincs pár nélküli számlázó tétel ilyen megnevezéssel, mennyiséggel vagy kóddal.")
                       : QStringLiteral("Nincs pár nélküli számlázó partner ilyen névvel."))
            : QStringLiteral("%1 találat. ↑/↓ vagy 1–9: választás, Enter: párosítás, Esc: vissza a javaslatokhoz.")
                  .arg(m_candidates->Count()));
    // Moves the keys from the box to the hits, where digits pick and Enter stores instead of
    // searching again.
    m_candidateView->setFocus(Qt::OtherFocusReason);
}

// Keys and clicks both pick here. A row outside the list is ignored, so 9 with five candidates
// (row 8) leaves the earlier pick and the status line alone.
void SuggestionsPage::PickCandidate(int row)
{
    if (m_busy || row < 0 || row >= m_candidates->Count())
        return;
    // This makes the choice; the current index set below just moves the view's cursor and scrolls
    // the row into sight.
    m_candidates->Pick(row);
    const QModelIndex at = m_candidates->index(row, CandidateModel::ColName);
    m_candidateView->setCurrentIndex(at);
    m_candidateView->scrollTo(at);
    Say(QStringLiteral("Kiválasztva: %1 (kód %2). Enter: párosítás.")
            .arg(Name(m_candidates->At(row).Nev))
            .arg(m_candidates->At(row).Kod));
}

// Has to be called after changes to the queue, the skip marks or the stored pairs; no model signal
// does it.
void SuggestionsPage::UpdateProgress()
{
    // The first arg call fills %1 in both places together with %2; the two that follow take the
    // lowest number left, %3 and then %4. An unread queue shows a dash, as 0 would say that
    // nothing is left to pair.
    QString text = QStringLiteral("Pár nélküli logisztikai %1: %2   ·   párosítva ebben a munkamenetben: %3\u00A0%1   ·   "
                                  "kihagyva: %4")
                       .arg(m_kind->Thing, m_loaded ? Count(m_queue->Count()) : QStringLiteral("–"))
                       .arg(Count(int(StoredHere(*m_kind).size())))
                       .arg(Count(m_queue->SkippedCount()));
    if (m_loaded && m_claims->Active())
        text += QStringLiteral("   ·   más munkatársaknál: %1").arg(Count(int(m_claims->HeldByOthers())));
    m_progress->setText(text);
}
