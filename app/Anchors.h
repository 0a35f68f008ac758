#pragma once

#include <QSize>

class QWidget;

enum TAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// Keeps a control's distances to the anchored edges of its parent as the parent
// is resized. designParent is the parent's size the control's geometry was
// designed for; the control's current geometry is its design geometry.
void SetAnchors(QWidget *control, int anchors, QSize designParent);

// The design values were made for an 8-point face narrower than most
// platforms give. Each check box and radio button among parent's children
// whose caption does not fit the room it has (its design width, up to the
// next control on its right in the same row, within the parent) is drawn in
// a narrower stretch of the same face, as far as that helps, and then trimmed
// to the room, so that no two controls overlap; when even the narrowest
// stretch does not fit, the control keeps the width its caption needs. Call
// it once the parent's controls are placed, before any is anchored.
void FitCaptions(QWidget *parent);
