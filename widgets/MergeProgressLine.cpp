/*
 * A label that rereads the merge counts on request and shows either them or the reason they are
 * unavailable.
 */
#include "widgets/MergeProgressLine.h"

#include "db/Exceptions.h"

MergeProgressLine::MergeProgressLine(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("MergeProgress"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void MergeProgressLine::Read(TZConnection &connection, const pairing::PairKind &kind)
{
    try {
        m_progress = pairing::ReadMergeProgress(connection, kind);
    } catch (const Exception &e) {
        // Without this reset, Progress() would go on returning the counts of an earlier successful
        // read.
        m_progress = {};
        setText(QStringLiteral("Az egyesítés állása most nem olvasható: %1").arg(e.Message()));
        return;
    }
    setText(m_progress.Ready ? pairing::ProgressLine(m_progress, kind) : m_progress.Missing);
}
