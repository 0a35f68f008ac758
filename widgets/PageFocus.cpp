/*
 * Styles a page's tables by focus and moves the focus round a given list of controls.
 */
#include "widgets/PageFocus.h"

#include <QApplication>
#include <QWidget>

void ShowFocusFrames(QWidget *page)
{
    // Border plus padding is 2px either way, so the contents do not shift.
    page->setStyleSheet(QStringLiteral("QTableView { border: 1px solid palette(mid); padding: 1px; }"
                                       "QTableView:focus { border: 2px solid palette(highlight); padding: 0px; }"));
}

bool CycleFocus(const QList<QWidget *> &order, bool next)
{
    const QWidget *now = QApplication::focusWidget();
    int at = -1;
    for (int i = 0; i < order.size() && at < 0; ++i)
        if (order[i] == now || (now && order[i]->isAncestorOf(now)))
            at = i;
    if (at < 0)
        return false;
    for (int step = 1; step < order.size(); ++step) {
        // Going back from 0 among 4 controls, step 1 gives (0 + 3) % 4 = 3, never a negative
        // index.
        QWidget *w = order[(at + (next ? step : order.size() - step)) % order.size()];
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() & Qt::TabFocus) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}
