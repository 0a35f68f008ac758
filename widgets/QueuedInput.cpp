/*
 * Drops a window's pending mouse and key input by running the event loop once under a temporary
 * application-wide filter. BusyScope does this as it ends, before it clears the page's flag.
 */
#include "widgets/QueuedInput.h"

#include "widgets/AppShell.h"

#include <QApplication>
#include <QEvent>
#include <QShortcut>
#include <QWidget>
#include <QWindow>

namespace {

class InputSwallower : public QObject {
public:
    explicit InputSwallower(QWidget *window) : m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
            // True ends delivery here; paints, timers and input for other windows still go
            // through.
            return Belongs(watched);
        default:
            return false;
        }
    }

private:
    bool Belongs(QObject *watched) const
    {
        if (watched->isWidgetType())
            return static_cast<QWidget *>(watched)->window() == m_window;
        // Input reaches the native window before any widget, so it must be caught there too.
        return watched->isWindowType() && watched == m_window->windowHandle();
    }

    QWidget *m_window;
};

} // namespace

void DiscardQueuedInput(QWidget *window)
{
    InputSwallower swallower(window->window());
    qApp->installEventFilter(&swallower);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&swallower);
}

BusyScope::BusyScope(QWidget *page, bool &busy) : m_page(page), m_busy(busy) { m_busy = true; }

BusyScope::~BusyScope()
{
    // Handlers run by this pass, such as timers, still find the flag set, because it is cleared
    // only afterwards.
    Dispatch([this] { DiscardQueuedInput(m_page->window()); });
    m_busy = false;
}

void AddPageKey(QWidget *page, const QKeySequence &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(keys, page);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // With page as the context, the connection ends when the page is destroyed.
    QObject::connect(shortcut, &QShortcut::activated, page, [action = std::move(action)] { Dispatch(action); });
}
