#pragma once

// The keyboard focus on the suggestions and review pages: Tab goes round the
// page's own controls, and a list shows by its frame that it has the focus.

#include <QList>

class QWidget;

// Draws a frame in the highlight colour round the page's lists while they have
// the focus (a plain frame otherwise, of the same width).
void ShowFocusFrames(QWidget *page);

// For a page's focusNextPrevChild: moves the focus to the next (or previous)
// control of order that can take it, round from the last to the first; false
// when the focus is on none of them.
bool CycleFocus(const QList<QWidget *> &order, bool next);
