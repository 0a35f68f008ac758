// The review page of the sure band: its layout, the claims of its pages, the
// store of the ticked pairs, skipping, taking a page back, and following the
// window's other pages.

#include "pages/review/ReviewPage.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pages/review/ReviewModel.h"
#include "pairing/WorkQueue.h"
#include "widgets/AppShell.h"
#include "widgets/PageFocus.h"
#include "widgets/MergeProgressLine.h"
#include "widgets/QueuedInput.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Count(int n) { return QLocale(QLocale::Hungarian).toString(n); }

// A name in a message: its exact text, also where the list shows it rewritten.
QString Name(const TParamValue &nev) { return nev ? ExactText(*nev) : QStringLiteral("(név nélkül)"); }

// "A hiba oka. Semmi sem változott" reads on a row as its reason alone.
QString RowReason(QString message)
{
    message = message.trimmed();
    for (const QString &tail :
         {QStringLiteral(". Semmi sem változott"), QStringLiteral(", ez a párosítás semmit sem írt")})
        if (message.endsWith(tail))
            message.chop(tail.size());
    return message;
}

} // namespace

ReviewPage::ReviewPage(TZConnection &connection, pairing::PairingService *service, QWidget *parent, Band band)
    : PairingPage(connection, parent), m_band(band)
{
    m_model = new ReviewModel(this);
    if (NoCounterpart())
        m_model->SetScoreTitle(QStringLiteral("Legjobb jelölt"));

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setWordWrap(true);
    m_merge = new MergeProgressLine(this);
    m_refresh = new QPushButton(QStringLiteral("Újraolvasás (F5)"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_refresh->setAutoDefault(false);
    m_store = new QPushButton(QStringLiteral("Bejelöltek tárolása (Enter)"), this);
    m_store->setObjectName(QStringLiteral("StoreButton"));
    m_store->setAutoDefault(false);
    m_skip = new QPushButton(QStringLiteral("Oldal kihagyása (Ctrl+→)"), this);
    m_skip->setObjectName(QStringLiteral("SkipButton"));
    m_skip->setAutoDefault(false);
    MakeKindChoice();
    auto *top = new QHBoxLayout;
    top->addWidget(m_partnersChoice);
    top->addWidget(m_itemsChoice);
    top->addSpacing(12);
    top->addWidget(m_progress, 1);
    top->addWidget(m_refresh);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ReviewView"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setTabKeyNavigation(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView *header = m_view->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(ReviewModel::ColTick, QHeaderView::Fixed);
    header->setSectionResizeMode(ReviewModel::ColLogistics, QHeaderView::Stretch);
    // A "no counterpart" row's billing side only says so: the name takes the room.
    header->setSectionResizeMode(ReviewModel::ColBilling,
                                 NoCounterpart() ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    header->setSectionResizeMode(ReviewModel::ColScore, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ReviewModel::ColReason, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ReviewModel::ColState, QHeaderView::Interactive);
    m_view->setColumnWidth(ReviewModel::ColTick, 28);
    // Wide enough for what an unticked row says Enter will do with it; a
    // refusal's reason is readable in full under the table.
    m_view->setColumnWidth(ReviewModel::ColState,
                           m_view->fontMetrics().horizontalAdvance(ReviewModel::UntickedState(NoCounterpart())) + 16);
    auto *names = new NameDelegate(m_model, this);
    m_view->setItemDelegateForColumn(ReviewModel::ColLogistics, names);
    m_view->setItemDelegateForColumn(ReviewModel::ColBilling, names);

    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("SetupMissing"));
    m_missing->setWordWrap(true);
    m_missing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_missing->setMargin(12);
    m_missing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_missing);

    QStringList keys{QStringLiteral("Szóköz vagy kattintás a négyzetre: be- vagy kijelölés"),
                     QStringLiteral("Enter: a bejelöltek tárolása"), QStringLiteral("Ctrl+→: oldal kihagyása"),
                     QStringLiteral("Ctrl+Z: az utolsó tárolt oldal visszavonása")};
    keys << QStringLiteral("Alt+P / Alt+T: partnerek / tételek");
    auto *help = new QLabel(KeyHelpText(keys), this);
    help->setObjectName(QStringLiteral("KeyHelp"));
    help->setWordWrap(true);

    m_rowReason = new QLabel(this);
    m_rowReason->setObjectName(QStringLiteral("RowReason"));
    m_rowReason->setTextFormat(Qt::PlainText);
    m_rowReason->setWordWrap(true);
    m_rowReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_rowReason->hide();

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_store);
    bottom->addWidget(m_skip);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    page->addLayout(top);
    page->addWidget(m_merge);
    page->addWidget(m_stack, 1);
    page->addWidget(m_rowReason);
    page->addWidget(help);
    page->addLayout(bottom);
    ShowFocusFrames(this);

    // After a button the keys work on the pairs again (also after an error box).
    auto button = [this](QPushButton *b, void (ReviewPage::*action)()) {
        connect(b, &QPushButton::clicked, this, [this, action] {
            Dispatch([&] { (this->*action)(); });
            m_view->setFocus(Qt::OtherFocusReason);
        });
    };
    button(m_store, &ReviewPage::Store);
    button(m_skip, &ReviewPage::SkipPage);
    button(m_refresh, &ReviewPage::Refresh);

    m_renewal = new QTimer(this);
    m_renewal->setObjectName(QStringLiteral("Renewal"));
    m_renewal->setInterval(pairing::WorkQueue::kRenewIntervalMs);
    connect(m_renewal, &QTimer::timeout, this, [this] { Renew(); });
    // Closing the program gives the pairs back, not only their expiry.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ReviewPage::ReleaseAll);

    // A tick changed by key or by a click on its box.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ReviewPage::UpdateProgress);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReviewPage::UpdateProgress);
    // The reason a row was not stored, readable in full beside the table.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ReviewPage::ShowRowReason);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReviewPage::ShowRowReason);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ReviewPage::ShowRowReason);

    connect(m_itemsChoice, &QRadioButton::toggled, this, [this](bool items) {
        Dispatch([&] { SetKind(items ? pairing::PairKind::Items() : pairing::PairKind::Partners()); });
    });

    WireKeys();
    WordForKind();
    SetService(service);
    UpdateProgress();
}

// No statement here: the connection may already be gone. The page gives its
// pairs back when it is hidden, and the program when it quits.
ReviewPage::~ReviewPage() = default;

void ReviewPage::SetService(pairing::PairingService *service)
{
    HookUp(service);
    if (!m_loaded || !service->IsBound() || m_pageServer == service->Server())
        return;
    // The page and its leases belong to the server they were claimed on; there
    // the leases run out on their own.
    m_renewal->stop();
    m_queue.reset();
    m_loaded = false;
    m_remaining = -1;
    m_pageAfter = m_lastKod = 0;
    m_model->Clear();
    Say(QString());
    UpdateProgress();
    if (isVisible())
        QTimer::singleShot(0, this, [this] {
            if (!m_loaded && isVisible())
                Dispatch([this] { Refresh(); });
        });
}

void ReviewPage::SetKind(const pairing::PairKind &kind)
{
    if (kind == *m_kind || m_busy) {
        (Items() ? m_itemsChoice : m_partnersChoice)->setChecked(true); // the choice shows what the page serves
        return;
    }
    // The other kind's pairs go back now, not when their leases run out.
    ReleaseAll();
    m_queue.reset();
    m_kind = &kind;
    (Items() ? m_itemsChoice : m_partnersChoice)->setChecked(true);
    m_loaded = false;
    m_countStale = false;
    m_remaining = -1;
    m_pageAfter = m_lastKod = 0;
    m_storedHere = 0;
    m_read.clear();
    m_storedPairs.clear();
    m_storedPageAfter.clear();
    m_model->Clear();
    Say(QString());
    WordForKind();
    UpdateProgress();
    if (isVisible())
        Refresh();
}

void ReviewPage::WordForKind()
{
    m_model->SetThing(m_kind->Thing);
    // The quantities two names agree on: a "no counterpart" row has one name only.
    m_view->setColumnHidden(ReviewModel::ColReason, !Items() || NoCounterpart());
}

void ReviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read when the operator first opens the page, after it has been drawn;
    // back on the page, the pairs given back on leaving are claimed again.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible() || m_busy)
            return;
        // Not read yet, or the set-up was missing: perhaps it is there now.
        if (!m_loaded || !m_queue)
            Dispatch([this] { Refresh(); });
        else
            Dispatch([this] {
                Busy busy(*this);
                m_connection.PingServerAndReconnect(QStringLiteral("Biztos párok"));
                ClaimPage(m_pageAfter, true);
                if (m_countStale)
                    CountLater();
            });
    });
}

void ReviewPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    ReleaseAll();
}

void ReviewPage::ReleaseAll() noexcept
{
    m_renewal->stop();
    if (!m_queue || !m_connection.Connected() || m_connection.InTransaction())
        return;
    try {
        m_queue->ReleaseAll();
    } catch (const Exception &) {
        // Not the operator's business here: the leases run out on their own.
    }
}

void ReviewPage::Refresh()
{
    if (m_busy)
        return;
    Busy busy(*this);
    m_connection.PingServerAndReconnect(QStringLiteral("Biztos párok"));
    const pairing::BandSetup setup = CheckSetup();
    m_loaded = true;
    m_pageServer = m_service->SessionServer();
    if (!setup.Ready) {
        ReleaseAll();
        m_queue.reset();
        m_remaining = -1;
        m_model->Clear();
        ShowMissing(setup.Missing);
        m_merge->Read(m_connection, *m_kind);
        UpdateProgress();
        return;
    }
    m_stack->setCurrentWidget(m_view);
    for (QWidget *w : std::initializer_list<QWidget *>{m_store, m_skip})
        w->setEnabled(true);
    if (!m_queue || !m_queue->IsOnServerOf(m_connection) || m_queue->Kind() != *m_kind)
        m_queue = std::make_unique<pairing::WorkQueue>(m_connection, pairing::QueueOwner::ThisProgram(), *m_kind);
    ClaimPage(m_pageAfter);
    m_view->setFocus(Qt::OtherFocusReason);
    if (m_model->Count() > 0) // an empty page has been counted with it
        CountLater();
}

void ReviewPage::CountLater()
{
    m_countStale = true;
    UpdateProgress();
    QTimer::singleShot(0, this, [this] {
        if (!m_countStale || !m_queue)
            return;
        // Timers also run while the page's own handler ends (the input queued
        // meanwhile is being dropped): then once that is over.
        if (m_busy || m_connection.InTransaction()) {
            CountLater();
            return;
        }
        Dispatch([this] {
            const QString nothing = NothingToShow();
            m_remaining = Remaining();
            m_countStale = false;
            UpdateProgress();
            // What the status says of an empty page follows the new count.
            if (m_model->Count() == 0)
                ReplaceEnd(nothing, NothingToShow());
        });
    });
}

void ReviewPage::ClaimPage(int after, bool back)
{
    // Ticks the operator took away stay away (the model keeps them).
    std::set<std::pair<int, int>> openBefore;
    for (int row = 0; row < m_model->Count(); ++row) {
        const ReviewModel::Row &shown = m_model->At(row);
        if (shown.Now == ReviewModel::State::Open)
            openBefore.insert({shown.Pair.Billing.Kod, shown.Pair.Logistics.Kod});
    }
    std::vector<pairing::SurePair> page = NoCounterpart() ? pairing::ClaimNonePage(*m_queue, after)
                                                          : pairing::ClaimSurePage(*m_queue, after);
    m_pageServer = m_service->SessionServer();
    if (!Items() && !NoCounterpart())
        pairing::MarkSameTaxpayer(m_connection, page);
    // A window new to the band starts where the server says new windows start
    // (0); from then on the page has a place of its own.
    m_pageAfter = after == 0 && !page.empty() ? page.front().Logistics.Kod - 1 : after;
    m_lastKod = page.empty() ? after : page.back().Logistics.Kod;
    const std::vector<QString> quantities =
        Items() && !NoCounterpart() && !page.empty() ? pairing::SureQuantities(m_connection, page)
                                                     : std::vector<QString>();
    m_model->SetPage(std::move(page), quantities);
    int added = 0;
    std::set<std::pair<int, int>> now;
    for (int row = 0; row < m_model->Count(); ++row) {
        const std::pair<int, int> key{m_model->At(row).Pair.Billing.Kod, m_model->At(row).Pair.Logistics.Kod};
        now.insert(key);
        if (back && !m_read.count(key)) {
            m_model->MarkUnread(row);
            ++added;
        }
    }
    int gone = 0;
    for (const std::pair<int, int> &key : openBefore)
        gone += !now.count(key);
    m_read = std::move(now);
    if (m_model->Count() > 0) {
        m_renewal->start();
        m_view->setCurrentIndex(m_model->index(0, ReviewModel::ColTick));
        m_view->scrollToTop();
    } else {
        m_renewal->stop();
        // Whether others hold the rest or nothing is left, told by a count of
        // this moment (rare enough to count at once): a count from before
        // would say others hold pairs they have stored meanwhile.
        m_remaining = Remaining();
        m_countStale = false;
        Say(NothingToShow());
    }
    if (back && (added > 0 || (gone > 0 && m_model->Count() > 0))) {
        QStringList changes;
        if (gone > 0)
            changes << QStringLiteral("%1 párját közben más munkatárs kapta meg vagy tárolta").arg(Count(gone));
        if (added > 0)
            changes << QStringLiteral("%1 új pár került rá bejelöletlenül (az Állapot oszlopban „új”): nézze át, "
                                      "Szóköz jelöli be")
                           .arg(Count(added));
        Say(QStringLiteral("Amíg az oldal nem látszott, %1.").arg(changes.join(QStringLiteral(", és "))));
    }
    m_merge->Read(m_connection, *m_kind);
    UpdateProgress();
}

QString ReviewPage::NothingToShow() const
{
    return m_remaining > 0 ? QStringLiteral("A többi %1t most más munkatársak nézik át. F5: újra.").arg(RowWord())
                           : QStringLiteral("Nincs több átnézendő %1.").arg(RowWord());
}

void ReviewPage::ToggleRow(int row)
{
    if (m_busy)
        return;
    m_model->Toggle(row);
}

void ReviewPage::Store()
{
    if (m_busy || !m_queue)
        return;
    const std::vector<int> rows = m_model->TickedOpen();
    // What the operator unticked is "not this pair", recorded with the page.
    const std::vector<int> rejectedRows = m_model->RejectedOpen();
    if (rows.empty() && rejectedRows.empty()) {
        Say(QStringLiteral("Nincs bejelölt pár ezen az oldalon, semmi sem tárolódott. Ctrl+→: a következő oldal."));
        return;
    }
    Busy busy(*this);
    std::vector<pairing::SurePair> pairs, rejected;
    for (int row : rows)
        pairs.push_back(m_model->At(row).Pair);
    for (int row : rejectedRows)
        rejected.push_back(m_model->At(row).Pair);
    m_connection.PingServerAndReconnect(QStringLiteral("Biztos párok"));
    std::vector<pairing::PairingService::RowOutcome> outcome;
    {
        Say(NoCounterpart() ? QStringLiteral("Rögzítés folyamatban: %1 döntés (nincs párja)…").arg(Count(int(pairs.size())))
                            : QStringLiteral("Tárolás folyamatban: %1 pár…").arg(Count(int(pairs.size()))));
        m_status->repaint();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            if (NoCounterpart()) {
                // Unticked: rejected as the band's offer (never offered on
                // this page again), back to the suggestions queue.
                std::vector<pairing::PairRequest> decisions = pairing::SurePairRequests(pairs);
                for (pairing::PairRequest &decision : decisions)
                    decision.NoCounterpart = true;
                outcome = m_service->StorePage(decisions, {m_pageServer}, rejected);
            } else {
                outcome = m_service->StorePage(pairing::SurePairRequests(pairs), {m_pageServer}, rejected);
            }
        } catch (const Exception &) {
            // Raised before any pair was tried: nothing was stored.
            Say(QString());
            throw;
        }
    }
    int stored = 0, refused = 0, open = 0;
    const pairing::PairingService::RowOutcome *stop = nullptr;
    const pairing::SurePair *stopPair = nullptr;
    for (size_t i = 0; i < outcome.size(); ++i) {
        const pairing::SurePair &pair = pairs[i];
        const pairing::PairingService::RowOutcome &row = outcome[i];
        if (row.Stored) {
            ++stored;
            m_storedPairs.insert({pair.Billing.Kod, pair.Logistics.Kod});
            m_model->SetState(rows[i], ReviewModel::State::Stored);
        } else if (!row.Refusal.isEmpty()) {
            ++refused;
            m_model->SetState(rows[i], ReviewModel::State::Refused, RowReason(row.Refusal));
        } else if (row.Unknown) {
            m_model->SetState(rows[i], ReviewModel::State::Unknown, row.Failure);
        } else {
            ++open; // not stored: stays open and ticked for the next Enter
        }
        if (!row.Failure.isEmpty()) {
            stop = &row;
            stopPair = &pair;
        }
    }
    m_storedHere += stored;
    if (!stop)
        for (size_t i = 0; i < rejected.size(); ++i)
            m_model->SetState(rejectedRows[i], ReviewModel::State::Rejected);
    if (stored > 0 || (!stop && !rejected.empty()))
        m_storedPageAfter.push_back(m_pageAfter);
    const QString rejectedSaid =
        stop || rejected.empty() ? QString()
        : NoCounterpart()
            ? QStringLiteral(" Visszaküldve a javaslatok közé (ez a lista többé nem kínálja): %1 %2.")
                  .arg(Count(int(rejected.size())), m_kind->Thing)
            : QStringLiteral(" Elutasítva (nem ez a pár, a lista többé nem kínálja): %1 pár.")
                  .arg(Count(int(rejected.size())));
    // What a stored row is on this page: a pair, or a decision that it has none.
    const QString storedSaid = NoCounterpart() ? QStringLiteral("Rögzítve: %1 döntés (nincs párja)").arg(Count(stored))
                                               : QStringLiteral("Tárolva: %1 pár").arg(Count(stored));
    const QString unit = NoCounterpart() ? QStringLiteral("döntés") : QStringLiteral("pár");
    const QString notStored = NoCounterpart() ? QStringLiteral("nem rögzült") : QStringLiteral("nem tárolódott");
    // A refused pair is no longer open either: another operator paired it.
    if (m_remaining >= 0)
        m_remaining = std::max(0, m_remaining - stored - refused - (stop ? 0 : int(rejected.size())));
    if (stop) {
        // The page stays as it is now: the stored rows marked, the rest open;
        // the merge's counts take in what was stored.
        m_merge->Read(m_connection, *m_kind);
        UpdateProgress();
        const QString what = QStringLiteral("„%1” – „%2”").arg(Name(stopPair->Logistics.Nev), Name(stopPair->Billing.Nev));
        const QString said =
            stop->Unknown
                ? QStringLiteral("%1; %2 nem tudni, %3-e; %4 %5 %6.")
                      .arg(storedSaid, what, NoCounterpart() ? QStringLiteral("rögzült") : QStringLiteral("tárolódott"),
                           Count(open), unit, notStored)
                : QStringLiteral("%1; %2 %3 %4, mert a %5 megszakadt.")
                      .arg(storedSaid, Count(open), unit, notStored,
                           NoCounterpart() ? QStringLiteral("rögzítés") : QStringLiteral("tárolás"));
        Say(said);
        QString box = stop->Unknown
                          ? QStringLiteral("A %7 megszakadt. %1. A(z) %2 %3: %4. A többi %5 %3 %6.")
                                .arg(storedSaid, what, unit, pairing::WithoutNothingChanged(stop->Failure), Count(open),
                                     notStored, NoCounterpart() ? QStringLiteral("rögzítés") : QStringLiteral("tárolás"))
                          : QStringLiteral("A %1 a(z) %2 %3 megszakadt: %4. %5, a többi %6 %7 %8.")
                                .arg(NoCounterpart() ? QStringLiteral("rögzítés") : QStringLiteral("tárolás"), what,
                                     NoCounterpart() ? QStringLiteral("döntésnél") : QStringLiteral("párnál"),
                                     pairing::WithoutNothingChanged(stop->Failure), storedSaid, Count(open), unit,
                                     notStored);
        if (refused > 0)
            box += NoCounterpart() ? QStringLiteral(" %1 %2t közben párosították vagy döntöttek róla.").arg(Count(refused), m_kind->Thing)
                                   : QStringLiteral(" %1 pár közben mást kapott.").arg(Count(refused));
        box += NoCounterpart() ? QStringLiteral(" Az Állapot oszlop soronként mutatja, mi történt; Enter: a nyitva maradt "
                                                "bejelöltek rögzítése, Ctrl+Z: az oldal rögzített döntéseinek visszavonása.")
                               : QStringLiteral(" Az Állapot oszlop soronként mutatja, mi történt; Enter: a nyitva maradt "
                                                "bejelöltek tárolása, Ctrl+Z: az oldal tárolt párjainak visszavonása.");
        throw Exception(box);
    }
    if (refused == 0) {
        ClaimPage(m_lastKod);
        SayUndoable(storedSaid + QLatin1Char('.') + rejectedSaid, QStringLiteral(" Ctrl+Z: az oldal visszavonása."),
                    m_model->Count() == 0 ? QLatin1Char(' ') + NothingToShow() : QString());
        return;
    }
    // The refused rows stay in sight with their reasons until the operator
    // moves on; the first of them is the current row, its reason under the table.
    for (size_t i = 0; i < outcome.size(); ++i)
        if (!outcome[i].Stored) {
            m_view->setCurrentIndex(m_model->index(rows[i], ReviewModel::ColTick));
            m_view->scrollTo(m_view->currentIndex());
            break;
        }
    m_merge->Read(m_connection, *m_kind); // the other operators' pairs count too
    UpdateProgress();
    SayUndoable(NoCounterpart()
                    ? QStringLiteral("%1; %2 döntés nem rögzült, mert közben más párosította vagy döntött róla (lásd "
                                     "az Állapot oszlopot).%3 Ctrl+→: a következő oldal.")
                          .arg(storedSaid, Count(refused), rejectedSaid)
                    : QStringLiteral("%1; %2 pár nem tárolódott, mert közben más párosította (lásd az Állapot "
                                     "oszlopot).%3 Ctrl+→: a következő oldal.")
                          .arg(storedSaid, Count(refused), rejectedSaid),
                QStringLiteral(" Ctrl+Z: az oldal visszavonása."));
}

void ReviewPage::SkipPage()
{
    if (m_busy || !m_queue)
        return;
    Busy busy(*this);
    m_connection.PingServerAndReconnect(QStringLiteral("Biztos párok"));
    const bool wasEmpty = m_model->Count() == 0;
    m_model->Clear(); // the ticks of a page left are not carried on
    ClaimPage(m_lastKod);
    if (!wasEmpty && m_model->Count() > 0)
        Say(QStringLiteral("Az előző oldal kihagyva, semmi sem tárolódott; a párjai visszakerültek a közös "
                           "munkába."));
}

void ReviewPage::Undo()
{
    if (!UndoReady(QStringLiteral("Nincs visszavonható tárolás.")))
        return;
    Busy busy(*this);
    m_connection.PingServerAndReconnect(QStringLiteral("Biztos párok"));
    const pairing::PairingService::Undone undone = m_service->UndoLast(pairing::Origin::Band);
    const pairing::PairKind &undoneKind = !undone.Pairs.empty()        ? *undone.Pairs.front().Kind
                                          : !undone.Rejections.empty() ? *undone.Rejections.front().Kind
                                                                       : *m_kind;
    if (undoneKind != *m_kind) {
        // The window's last store was of the other kind: nothing on this page changed.
        const QString said = QStringLiteral("Visszavonva: %1.").arg(pairing::UndoneText(undone));
        Say(said);
        if (!undone.Failure.isEmpty())
            throw Exception(QStringLiteral("A visszavonás megszakadt. %1").arg(said));
        return;
    }
    bool mine = !undone.Rejections.empty(); // a page stored here
    for (const pairing::StoredPair &pair : undone.Pairs) {
        const std::pair<int, int> key{pair.Inserted.Kod3 ? pair.Inserted.Kod3->toInt() : 0,
                                      pair.Inserted.Kod4 ? pair.Inserted.Kod4->toInt() : 0};
        if (m_storedPairs.erase(key)) {
            --m_storedHere;
            mine = true;
        }
        // Still on screen (the page whose store broke): open again.
        const int row = m_model->Find(key.second);
        if (row >= 0 && m_model->At(row).Pair.Billing.Kod == key.first &&
            (m_model->At(row).Now == ReviewModel::State::Stored || m_model->At(row).Now == ReviewModel::State::Unknown))
            m_model->SetState(row, ReviewModel::State::Open);
    }
    // The pairs taken back are open again.
    if (m_remaining >= 0)
        m_remaining += int(undone.Pairs.size() + undone.Rejections.size());
    const QString said = QStringLiteral("Visszavonva: %1.").arg(pairing::UndoneText(undone));
    Say(said);
    if (!undone.Failure.isEmpty()) {
        // The rest of the page is still stored, and still the newest entry:
        // the page stays as it is, the merge's counts take in what went back.
        m_merge->Read(m_connection, *m_kind);
        UpdateProgress();
        throw Exception(QStringLiteral("A visszavonás megszakadt. %1").arg(said));
    }
    int after = m_pageAfter;
    if (mine && !m_storedPageAfter.empty()) {
        after = m_storedPageAfter.back();
        m_storedPageAfter.pop_back();
    }
    if (!m_queue) {
        UpdateProgress();
        return;
    }
    try {
        // The page taken back is shown again, as it was claimed.
        if (mine)
            m_model->Clear();
        ClaimPage(after);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("A visszavonás megtörtént, de az oldal olvasása utána nem sikerült: %1")
                            .arg(e.Message()));
    }
    Say(said);
}

void ReviewPage::Renew()
{
    // A timer may fire inside a modal box while the page works: the next tick
    // will do.
    if (!m_queue || m_busy || m_connection.InTransaction() || m_model->OpenCount() == 0)
        return;
    std::vector<int> held;
    try {
        held = m_queue->Renew();
    } catch (const Exception &) {
        return; // the server is out of reach; the leases last a while longer
    }
    const std::set<int> still(held.begin(), held.end());
    std::vector<int> lost;
    for (int row = 0; row < m_model->Count(); ++row)
        if (m_model->At(row).Now == ReviewModel::State::Open && !still.count(m_model->At(row).Pair.Logistics.Kod))
            lost.push_back(row);
    if (lost.empty())
        return;
    std::vector<int> codes;
    for (int row : lost)
        codes.push_back(m_model->At(row).Pair.Logistics.Kod);
    std::set<int> stored;
    try {
        stored = pairing::PairedLogistics(m_connection, codes, *m_kind);
    } catch (const Exception &) {
        // Which of the two it was is only the wording.
    }
    for (int row : lost)
        m_model->SetState(row, ReviewModel::State::Taken,
                          stored.count(m_model->At(row).Pair.Logistics.Kod)
                              ? QStringLiteral("a logisztikai %1t időközben egy másik munkatárs párosította, "
                                               "egy másik oldalon vagy ablakban")
                                    .arg(m_kind->Thing)
                              : QStringLiteral("a foglalás lejárt, amíg a kiszolgáló nem volt elérhető, és a párt "
                                               "időközben egy másik munkatárs kapta meg"));
    UpdateProgress();
}

void ReviewPage::PartnersChanged(const pairing::PartnerChange &change)
{
    if (change.By == pairing::Origin::Band || *change.Kind != *m_kind)
        return; // the page's own store and undo follow on themselves; the other kind is not on the page
    m_countStale = true;
    if (change.Undone) {
        const std::pair<int, int> key{change.Pair.Kod3 ? change.Pair.Kod3->toInt() : 0,
                                      change.Pair.Kod4 ? change.Pair.Kod4->toInt() : 0};
        if (m_storedPairs.erase(key))
            --m_storedHere;
        UpdateProgress();
        return;
    }
    // Paired on another page of this window: that row can no longer be stored.
    for (int row = 0; row < m_model->Count(); ++row) {
        const pairing::SurePair &pair = m_model->At(row).Pair;
        if (m_model->At(row).Now == ReviewModel::State::Open &&
            (change.Billing.contains(pair.Billing.Kod) || change.Logistics.contains(pair.Logistics.Kod)))
            m_model->SetState(row, ReviewModel::State::Refused,
                              change.NoCounterpart
                                  ? QStringLiteral("közben ebben az ablakban, egy másik oldalon rögzítették, hogy "
                                                   "nincs párja")
                                  : QStringLiteral("közben ebben az ablakban, egy másik oldalon párosították"));
    }
    UpdateProgress();
}

void ReviewPage::UpdateProgress()
{
    const int ticked = int(m_model->TickedOpen().size());
    QStringList parts{
        QStringLiteral("Hátralévő %1: %2")
            .arg(RowWord(), m_countStale ? QStringLiteral("számolás…")
                            : m_remaining >= 0 ? Count(m_remaining)
                                               : QStringLiteral("–")),
        QStringLiteral("tárolva ebben a munkamenetben: %1").arg(Count(m_storedHere)),
        QStringLiteral("ezen az oldalon: %1 %2, ebből bejelölve: %3")
            .arg(Count(m_model->OpenCount()), NoCounterpart() ? m_kind->Thing : QStringLiteral("pár"), Count(ticked))};
    // Beside the kind choice the line may need a second row: it breaks
    // between its parts, never inside one.
    for (QString &part : parts)
        part.replace(QLatin1Char(' '), QChar::Nbsp);
    m_progress->setText(parts.join(QStringLiteral("\u00A0\u00A0\u00A0·   ")));
}

pairing::BandSetup ReviewPage::CheckSetup()
{
    return NoCounterpart() ? pairing::CheckNoneBandSetup(m_connection, *m_kind)
                           : pairing::CheckBandSetup(m_connection, *m_kind);
}

int ReviewPage::Remaining()
{
    return NoCounterpart() ? pairing::NoneRemaining(m_connection, *m_kind)
                           : pairing::SurePairsRemaining(m_connection, *m_kind);
}

QString ReviewPage::RowWord() const
{
    return NoCounterpart() ? QStringLiteral("biztosan pár nélküli ") + m_kind->Thing : QStringLiteral("biztos pár");
}

void ReviewPage::ShowRowReason()
{
    const int row = m_view->currentIndex().row();
    const bool refused = row >= 0 && row < m_model->Count() && !m_model->At(row).Reason.isEmpty();
    if (refused) {
        const ReviewModel::Row &at = m_model->At(row);
        m_rowReason->setText(QStringLiteral("%1. sor (%2): %3")
                                 .arg(row + 1)
                                 .arg(m_model->index(row, ReviewModel::ColLogistics).data().toString(),
                                      at.Now == ReviewModel::State::Refused
                                          ? m_model->index(row, ReviewModel::ColState).data().toString()
                                          : at.Reason));
    }
    m_rowReason->setVisible(refused);
}

void ReviewPage::ShowMissing(const QString &text)
{
    m_missing->setText(text);
    m_stack->setCurrentWidget(m_missing);
    for (QWidget *w : std::initializer_list<QWidget *>{m_store, m_skip})
        w->setEnabled(false);
    Say(QString());
}

void ReviewPage::WireKeys()
{
    m_view->installEventFilter(this);
    AddPageKey(this, QKeySequence::Undo, [this] { Undo(); });
    AddPageKey(this, QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { SkipPage(); });
    AddPageKey(this, QKeySequence(Qt::Key_F5), [this] { Refresh(); });
}

bool ReviewPage::focusNextPrevChild(bool next)
{
    return CycleFocus({m_view, m_store, m_skip, m_refresh}, next) || QWidget::focusNextPrevChild(next);
}

bool ReviewPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress)
        return HandleKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool ReviewPage::HandleKey(QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Space:
        ToggleRow(m_view->currentIndex().row());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Dispatch([this] { Store(); });
        return true;
    default:
        return false;
    }
}
