/*
 * Moves and stretches child widgets as their parent is resized, and narrows radio button and check
 * box captions that run out of room. SetAnchors gives each parent one AnchorKeeper, a child object
 * that also filters the parent's events and stores each control's rectangle as it stood at the
 * call. A resize computes the new geometry from that stored rectangle, not from the current one,
 * so clamping in a small parent leaves no trace once it grows again.
 */
#include "app/Anchors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

namespace {

class AnchorKeeper : public QObject {
public:
    explicit AnchorKeeper(QWidget *parent, QSize design) : QObject(parent), m_design(design) {}

    void Add(QWidget *control, int anchors)
    {
        m_items.push_back({control, anchors, control->geometry()});
        Apply(m_items.back(), static_cast<QWidget *>(parent())->size());
    }

    QSize Design() const { return m_design; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == parent()) {
            const QSize now = static_cast<QWidget *>(watched)->size();
            for (const Item &item : m_items)
                Apply(item, now);
        }
        return false;
    }

private:
    struct Item {
        QPointer<QWidget> control;
        int anchors;
        QRect design;
    };

    // Works on one axis, so Apply calls it twice. For a control at 344, 313 long, in a design
    // parent of 1005, farGap is 348. In a parent of 1105 both flags give length 413, the far flag
    // alone gives position 444, and otherwise nothing changes.
    static void Span(int anchors, int nearFlag, int farFlag, int pos, int len, int designParent, int parent,
                     int *outPos, int *outLen)
    {
        const int farGap = designParent - (pos + len);
        *outPos = pos;
        *outLen = len;
        // With both flags a parent of 600 would give the control above a length of -92, so the
        // length stops at 0.
        if ((anchors & nearFlag) && (anchors & farFlag))
            *outLen = std::max(0, parent - pos - farGap);
        else if (anchors & farFlag)
            *outPos = parent - farGap - len;
    }

    void Apply(const Item &item, QSize parent) const
    {
        // The QPointer turns null when its control is deleted; the entry stays in m_items and is
        // skipped.
        if (!item.control)
            return;
        int x, w, y, h;
        Span(item.anchors, akLeft, akRight, item.design.x(), item.design.width(), m_design.width(), parent.width(), &x,
             &w);
        Span(item.anchors, akTop, akBottom, item.design.y(), item.design.height(), m_design.height(),
             parent.height(), &y, &h);
        item.control->setGeometry(x, y, w, h);
    }

    QSize m_design;
    std::vector<Item> m_items;
};

} // namespace

void SetAnchors(QWidget *control, int anchors, QSize designParent)
{
    QWidget *parent = control->parentWidget();
    static const QString kName = QStringLiteral("AnchorKeeper");
    auto *keeper = static_cast<AnchorKeeper *>(parent->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly));
    if (!keeper) {
        // The first call for a parent fixes the design size. Later calls only add controls, so
        // they must pass the same size.
        keeper = new AnchorKeeper(parent, designParent);
        keeper->setObjectName(kName);
        parent->installEventFilter(keeper);
    }
    keeper->Add(control, anchors);
}

void FitCaptions(QWidget *parent)
{
    const QList<QAbstractButton *> buttons = parent->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    const QList<QWidget *> siblings = parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton *button : buttons) {
        // A push button's width is the design's; its caption has room to spare.
        if (button->text().isEmpty() || !(button->inherits("QRadioButton") || button->inherits("QCheckBox")))
            continue;
        const QRect at = button->geometry();
        int room = std::min(at.width(), parent->width() - at.x());
        // A neighbour counts only if it starts further right and overlaps in height. With buttons
        // at 16 and 103, a width of 113 leaves a room of 87.
        for (const QWidget *other : siblings)
            if (other != button && other->x() > at.x() && other->y() < at.bottom() && other->geometry().bottom() > at.y())
                room = std::min(room, other->x() - at.x());
        QFont font = button->font();
        for (const int stretch : {int(QFont::SemiCondensed), int(QFont::Condensed)}) {
            if (button->sizeHint().width() <= room)
                break;
            font.setStretch(stretch);
            button->setFont(font);
        }
        const int needs = button->sizeHint().width();
        button->resize(needs <= room ? room : needs, at.height());
    }
}
