#pragma once

#include <QSize>

class QWidget;

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Keeps a control's distances to the anchored edges of its parent as the parent
// is resized. designParent is the parent's size the control's geometry was
// designed for; the control's current geometry is its design geometry.
void SetAnchors(QWidget *control, int anchors, QSize designParent);
