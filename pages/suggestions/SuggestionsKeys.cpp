// The suggestions page's keyboard: the page works without a mouse.

#include "pages/suggestions/SuggestionsPage.h"

#include "pages/suggestions/PageParts.h"
#include "pages/suggestions/SuggestionModels.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

#include <algorithm>

// Runs at the end of the constructor, since it needs the two lists and the search box to exist.
// Plain keys come through the event filter, which sees them before the widget does; combinations
// and F5 are page-wide shortcuts.
void SuggestionsPage::WireKeys()
{
    m_queueView->installEventFilter(this);
    m_candidateView->installEventFilter(this);
    m_search->installEventFilter(this);

    // Within a text box Ctrl+Z, Ctrl+→ keep their meaning there: the box takes
    // them before a shortcut of the page sees them.
    AddPageKey(this, QKeySequence::Undo, [this] { Undo(); });
    AddPageKey(this, QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { Skip(); });
    AddPageKey(this, QKeySequence(Qt::Key_F5), [this] { Refresh(); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
}

bool SuggestionsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress)
        return HandleKey(watched, static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is used up and the watched widget must not see it, false to let it
// through. The search box is handled first and leaves early, so digits and Enter typed there stay
// text and do not pick or store.
bool SuggestionsPage::HandleKey(QObject *watched, QKeyEvent *key)
{
    // Keys of the numeric pad carry a modifier of their own; with it masked out, the pad's digits
    // and Enter work like the main ones.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_search) {
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            BackToCandidates();
            return true;
        }
        // A pick made earlier is kept; with none (-1) the first row is taken.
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
    case Qt::Key_Escape:
        // After a search: back to the candidates.
        if (!m_candidates->FromSearch())
            return false;
        BackToCandidates();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Dispatch([this] { Store(); });
        return true;
    case Qt::Key_0:
        Dispatch([this] { DecideNone(); });
        return true;
    case Qt::Key_1: case Qt::Key_2: case Qt::Key_3: case Qt::Key_4: case Qt::Key_5:
    case Qt::Key_6: case Qt::Key_7: case Qt::Key_8: case Qt::Key_9:
        // The digit keys have consecutive codes, so 3 gives row 2. A digit past the end of the
        // list is ignored by PickCandidate.
        PickCandidate(key->key() - Qt::Key_1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // In the queue the view moves its own current row, and the currentRowChanged connection
        // then opens that partner.
        if (watched != m_candidateView)
            return false;
        if (m_candidates->Count() > 0) {
            const int picked = m_candidates->Picked();
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // The ends hold: with five rows and row 4 picked, Down gives clamp(5, 0, 4) = 4. With
            // nothing picked either arrow takes row 0.
            PickCandidate(picked < 0 ? 0 : std::clamp(picked + step, 0, m_candidates->Count() - 1));
        }
        return true;
    default:
        return false;
    }
}

// LoadCandidates also resets the model's search flag, so a second Esc in the list finds nothing to
// leave and is passed on.
void SuggestionsPage::BackToCandidates()
{
    m_search->clear();
    Say(QString()); // the hits' line no longer holds
    Dispatch([this] { LoadCandidates(); });
    m_candidateView->setFocus(Qt::OtherFocusReason);
}
