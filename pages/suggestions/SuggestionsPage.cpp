#include "pages/suggestions/SuggestionsPage.h"

#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pages/partner/PartnerLists.h"
#include "pages/suggestions/SuggestionModels.h"
#include "widgets/AppShell.h"
#include "widgets/QueuedInput.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QString Count(int n) { return QLocale(QLocale::Hungarian).toString(n); }

QString Name(const TParamValue &nev) { return nev ? FromWin1250(*nev) : QString(); }

// A code of a pair row; 0 for NULL.
int CodeOf(const TParamValue &kod) { return kod ? kod->toInt() : 0; }

// The server check every statement of the program runs first: a lost session
// is reconnected within its bound before the page reads or writes.
void CheckServer(TZConnection &connection)
{
    TZQuery check;
    check.setObjectName(QStringLiteral("Javaslatok"));
    check.SetConnection(&connection);
    check.PingServerAndReconnect();
}

QTableView *MakeList(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

std::optional<SuggestionsPage::ExportTarget> AskExportTarget(QWidget *parent)
{
    const QString pairs = QStringLiteral("Párosítások táblája, CSV (*.csv)");
    const QString journal = QStringLiteral("Párosítási napló, CSV (*.csv)");
    QFileDialog dialog(parent, QStringLiteral("Exportálás CSV fájlba"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({pairs, journal});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QStringLiteral("parositasok.csv"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.selectFile(filter == journal ? QStringLiteral("parositasi_naplo.csv") : QStringLiteral("parositasok.csv"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SuggestionsPage::ExportTarget{
        dialog.selectedNameFilter() == journal ? pairing::ExportKind::Journal : pairing::ExportKind::Pairs,
        dialog.selectedFiles().constFirst()};
}

// Empty lines of the logistics list's statement that the queue fills.
constexpr int kQueueCompletePairLine = 5;
constexpr int kQueueCodesLine = kNameFilterLine + 1;

} // namespace

std::function<std::optional<SuggestionsPage::ExportTarget>(QWidget *)> SuggestionsPage::ChooseExportTarget =
    AskExportTarget;

// While the server works the window takes no input, and what the operator typed
// meanwhile is queued; it is dropped when the work ends, also after a failure,
// so that an Enter pressed twice stores one pair, not a second one with the
// next partner.
class SuggestionsPage::Busy {
public:
    explicit Busy(SuggestionsPage &page) : m_page(page) { m_page.m_busy = true; }
    ~Busy()
    {
        Dispatch([this] { DiscardQueuedInput(m_page.window()); });
        m_page.m_busy = false;
    }

private:
    SuggestionsPage &m_page;
};

SuggestionsPage::SuggestionsPage(TZConnection &connection, pairing::PairHistory *history, QWidget *parent)
    : QWidget(parent), m_connection(connection), m_history(history)
{
    m_queue = new QueueModel(this);
    m_candidates = new CandidateModel(this);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    auto *limitLabel = new QLabel(QStringLiteral("Jelöltek száma:"), this);
    m_limit = new QSpinBox(this);
    m_limit->setObjectName(QStringLiteral("CandidateLimit"));
    m_limit->setRange(1, 10);
    m_limit->setValue(5);
    limitLabel->setBuddy(m_limit);
    m_refresh = new QPushButton(QStringLiteral("Újraolvasás (F5)"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_export = new QPushButton(QStringLiteral("Exportálás…"), this);
    m_export->setObjectName(QStringLiteral("ExportButton"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_progress, 1);
    top->addWidget(limitLabel);
    top->addWidget(m_limit);
    top->addSpacing(12);
    top->addWidget(m_refresh);
    top->addWidget(m_export);

    auto *queueTitle = new QLabel(QStringLiteral("Pár nélküli logisztikai partnerek"), this);
    m_queueView = MakeList(this, "QueueView", m_queue);
    m_queueView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_queueView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_queueView->horizontalHeader()->setStretchLastSection(false);
    m_queueView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_queueView->setColumnWidth(1, 70);
    auto *left = new QVBoxLayout;
    left->addWidget(queueTitle);
    left->addWidget(m_queueView, 1);

    m_partnerTitle = new QLabel(this);
    m_partnerTitle->setObjectName(QStringLiteral("PartnerTitle"));
    m_partnerTitle->setTextFormat(Qt::PlainText);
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
    m_setupMissing = new QLabel(this);
    m_setupMissing->setObjectName(QStringLiteral("SetupMissing"));
    m_setupMissing->setWordWrap(true);
    m_setupMissing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_setupMissing->setMargin(12);
    m_setupMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_candidateStack = new QStackedWidget(this);
    m_candidateStack->addWidget(m_candidateView);
    m_candidateStack->addWidget(m_setupMissing);

    auto *searchLabel = new QLabel(QStringLiteral("Keresés a számlázó partnerek között:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchEdit"));
    m_search->setPlaceholderText(QStringLiteral("névrészlet, majd Enter (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    searchLabel->setBuddy(m_search);
    m_store = new QPushButton(QStringLiteral("Párosítás (Enter)"), this);
    m_store->setObjectName(QStringLiteral("StoreButton"));
    m_store->setAutoDefault(false);
    m_skip = new QPushButton(QStringLiteral("Kihagyás (Ctrl+→)"), this);
    m_skip->setObjectName(QStringLiteral("SkipButton"));
    m_skip->setAutoDefault(false);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_store);
    searchRow->addWidget(m_skip);

    auto *right = new QVBoxLayout;
    right->addWidget(m_partnerTitle);
    right->addWidget(m_candidateStack, 1);
    right->addLayout(searchRow);

    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 32);
    lists->addLayout(right, 68);

    auto *help = new QLabel(QStringLiteral("↑/↓ vagy 1–9: jelölt választása  ·  Enter: párosítás  ·  Ctrl+→: kihagyás  ·  "
                                           "Ctrl+F: keresés kézzel  ·  Ctrl+Z: az utolsó párosítás visszavonása  ·  "
                                           "F5: újraolvasás"),
                            this);
    help->setObjectName(QStringLiteral("KeyHelp"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 8);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->setSpacing(4);
    page->addLayout(top);
    page->addLayout(lists, 1);
    page->addWidget(help);
    page->addWidget(m_status);

    setTabOrder(m_queueView, m_candidateView);
    setTabOrder(m_candidateView, m_search);

    m_queueView->installEventFilter(this);
    m_candidateView->installEventFilter(this);
    m_search->installEventFilter(this);

    connect(m_queueView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                if (!m_busy && now.isValid() && now.row() != m_current)
                    Dispatch([&] { ShowPartner(now.row()); });
            });
    connect(m_candidateView, &QTableView::clicked, this, [this](const QModelIndex &at) { PickCandidate(at.row()); });
    connect(m_candidateView, &QTableView::doubleClicked, this, [this](const QModelIndex &at) {
        PickCandidate(at.row());
        Dispatch([this] { Store(); });
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { Dispatch([this] { Search(); }); });
    connect(m_limit, &QSpinBox::valueChanged, this, [this] {
        if (m_loaded && !m_candidates->FromSearch())
            Dispatch([this] { LoadCandidates(); });
    });
    connect(m_store, &QPushButton::clicked, this, [this] { Dispatch([this] { Store(); }); });
    connect(m_skip, &QPushButton::clicked, this, [this] { Dispatch([this] { Skip(); }); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { Dispatch([this] { Refresh(); }); });
    connect(m_export, &QPushButton::clicked, this, [this] { Dispatch([this] { Export(); }); });

    // Within a text box Ctrl+Z, Ctrl+→ keep their meaning there: the box takes
    // them before a shortcut of the page sees them.
    auto shortcut = [this](const QKeySequence &keys, void (SuggestionsPage::*action)()) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, action] { Dispatch([&] { (this->*action)(); }); });
    };
    shortcut(QKeySequence::Undo, &SuggestionsPage::Undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), &SuggestionsPage::Skip);
    shortcut(QKeySequence(Qt::Key_F5), &SuggestionsPage::Refresh);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    UpdateProgress();
}

SuggestionsPage::~SuggestionsPage() = default;

void SuggestionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read when the operator first opens the page, after it has been drawn.
    if (!m_loaded)
        QTimer::singleShot(0, this, [this] {
            if (!m_loaded && isVisible())
                Dispatch([this] { Refresh(); });
        });
}

int SuggestionsPage::CurrentQueueRow() const { return m_current; }

void SuggestionsPage::Refresh()
{
    if (m_busy)
        return;
    Busy busy(*this);
    const int keep = m_current >= 0 ? m_queue->PartnerAt(m_current).Kod : 0;
    TZQuery list;
    QueueStatement(list, {});
    list.Open(); // with the server check: the session is there for what follows
    m_current = -1;
    m_queue->Load(list);
    list.Close();
    m_loaded = true;
    m_setup = pairing::CheckSuggestSetup(m_connection);

    m_setupMissing->setText(m_setup.Missing);
    m_candidateStack->setCurrentWidget(m_setup.Ready ? static_cast<QWidget *>(m_candidateView) : m_setupMissing);
    for (QWidget *w : std::initializer_list<QWidget *>{m_search, m_store, m_limit})
        w->setEnabled(m_setup.Ready);
    const int row = m_queue->Find(keep);
    ShowPartner(row >= 0 ? row : (m_queue->Count() > 0 ? 0 : -1));
    m_candidateView->setFocus(Qt::OtherFocusReason);
}

void SuggestionsPage::ShowPartner(int row)
{
    m_current = row < m_queue->Count() ? row : -1;
    m_search->clear();
    if (m_current < 0) {
        m_queueView->setCurrentIndex({});
        m_partnerTitle->setText(m_loaded ? QStringLiteral("Nincs több pár nélküli logisztikai partner.") : QString());
    } else {
        const QModelIndex at = m_queue->index(m_current, 0);
        m_queueView->setCurrentIndex(at);
        m_queueView->scrollTo(at);
        const pairing::Partner partner = m_queue->PartnerAt(m_current);
        m_partnerTitle->setText(
            QStringLiteral("Számlázó jelöltek ehhez: %1 (kód %2)").arg(Name(partner.Nev)).arg(partner.Kod));
    }
    LoadCandidates();
    UpdateProgress();
}

void SuggestionsPage::LoadCandidates()
{
    if (!m_setup.Ready || m_current < 0) {
        m_candidates->Clear();
        return;
    }
    CheckServer(m_connection);
    m_candidates->SetCandidates(
        pairing::Candidates(m_connection, m_queue->PartnerAt(m_current).Kod, m_limit->value(), m_taxNumbers),
        false);
}

void SuggestionsPage::Search()
{
    if (m_busy || !m_setup.Ready)
        return;
    const QString text = m_search->text().trimmed();
    if (text.isEmpty()) {
        LoadCandidates();
        return;
    }
    CheckServer(m_connection);
    m_candidates->SetCandidates(pairing::SearchBilling(m_connection, text), true);
    Say(m_candidates->Count() == 0
            ? QStringLiteral("Nincs pár nélküli számlázó partner ilyen névvel.")
            : QStringLiteral("%1 találat. ↑/↓ vagy 1–9: választás, Enter: párosítás, Esc a keresőmezőben: vissza a "
                             "javaslatokhoz.")
                  .arg(m_candidates->Count()));
    m_candidateView->setFocus(Qt::OtherFocusReason);
}

void SuggestionsPage::PickCandidate(int row)
{
    if (m_busy || row < 0 || row >= m_candidates->Count())
        return;
    m_candidates->Pick(row);
    const QModelIndex at = m_candidates->index(row, CandidateModel::ColName);
    m_candidateView->setCurrentIndex(at);
    m_candidateView->scrollTo(at);
    Say(QStringLiteral("Kiválasztva: %1 (kód %2). Enter: párosítás.")
            .arg(Name(m_candidates->At(row).Nev))
            .arg(m_candidates->At(row).Kod));
}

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

void SuggestionsPage::Export()
{
    if (m_busy)
        return;
    const std::optional<ExportTarget> target = ChooseExportTarget(this);
    if (!target)
        return;
    Busy busy(*this);
    CheckServer(m_connection);
    const qint64 rows = pairing::ExportCsv(m_connection, target->Kind, target->Path);
    Say(QStringLiteral("%1 sor exportálva ide: %2")
            .arg(Count(int(rows)), QDir::toNativeSeparators(target->Path)));
}

void SuggestionsPage::UpdateProgress()
{
    m_progress->setText(QStringLiteral("Pár nélküli logisztikai partner: %1   ·   párosítva ebben a munkamenetben: %2   ·   "
                                       "kihagyva: %3")
                            .arg(m_loaded ? Count(m_queue->Count()) : QStringLiteral("–"))
                            .arg(Count(m_pairedHere))
                            .arg(Count(int(m_skipped.size()))));
}

void SuggestionsPage::Say(const QString &text) { m_status->setText(text); }

bool SuggestionsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return HandleKey(watched, static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool SuggestionsPage::HandleKey(QObject *watched, QKeyEvent *key)
{
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_search) {
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            m_search->clear();
            Dispatch([this] { LoadCandidates(); });
            m_candidateView->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Down && mods == Qt::NoModifier && m_candidates->Count() > 0) {
            m_candidateView->setFocus(Qt::OtherFocusReason);
            PickCandidate(std::max(m_candidates->Picked(), 0));
            return true;
        }
        return false;
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Dispatch([this] { Store(); });
        return true;
    case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5:
    case Qt::Key_6: case Qt::Key_7: case Qt::Key_8: case Qt::Key_9:
        PickCandidate(key->key() - Qt::Key_1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (watched != m_candidateView)
            return false;
        if (m_candidates->Count() > 0) {
            const int picked = m_candidates->Picked();
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            PickCandidate(picked < 0 ? 0 : std::clamp(picked + step, 0, m_candidates->Count() - 1));
        }
        return true;
    default:
        return false;
    }
}
