#pragma once

// The merge's progress of one pair kind for the whole database, one line that
// the suggestions and review pages show above their lists (pairing/Progress).

#include "pairing/Progress.h"

#include <QLabel>

class TZConnection;

class MergeProgressLine : public QLabel {
    Q_OBJECT
public:
    explicit MergeProgressLine(QWidget *parent = nullptr);

    // Reads the counts again. A failure shows in the line: the store or
    // undo that came before it has gone through, and its own message stands.
    void Read(TZConnection &connection, const pairing::PairKind &kind = pairing::PairKind::Partners());
    const pairing::MergeProgress &Progress() const { return m_progress; }

private:
    pairing::MergeProgress m_progress;
};
