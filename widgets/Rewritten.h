#pragma once

#include <QColor>
#include <QString>

// How every list marks a row with a value shown rewritten for the WIN1250
// session (see db/Win1250.h): its tint, and on the value a tooltip with the
// exact text.
QColor RewrittenRowColor();
QString RewrittenCellTip(const QString &exact);
