#pragma once

#include <functional>

class QKeySequence;
class QWidget;

// Input that reached a window while one of its handlers kept it busy waits in
// the event queue and is delivered once the handler returns: a second click on
// "párosítás" would then pair whatever rows the reopened lists put first.
// Delivers what is waiting now, with the mouse and key input meant for the
// window dropped. Call at the end of a handler whose repetition does harm.
void DiscardQueuedInput(QWidget *window);

// A page's handler that talks to the server holds one of these: the page takes
// no input while busy is set, and what was typed meanwhile is dropped when it
// ends, also after a failure, so that an Enter pressed twice acts once.
class BusyScope {
public:
    BusyScope(QWidget *page, bool &busy);
    ~BusyScope();
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QWidget *m_page;
    bool &m_busy;
};

// A key of a page (active while the focus is within it) that runs action as an
// event handler: what escapes it goes to the error box. Within a text box of
// the page, keys such as Ctrl+Z keep their meaning there.
void AddPageKey(QWidget *page, const QKeySequence &keys, std::function<void()> action);
