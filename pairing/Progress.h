#pragma once

// How far the partner merge is, for the whole database: the counts that
// schema/decision.sql keeps as the rows change (nothing here counts a big
// table), and today's decisions from its journal trigger. No widgets here.

#include "db/ZConnection.h"

#include <QString>

namespace pairing {

struct MergeProgress {
    bool Ready = false; // decision.sql is set up; else Missing says what to run
    QString Missing;
    qint64 Total = 0;         // logistics partners (code not 0)
    qint64 Paired = 0;        // of them with a complete pair
    qint64 NoCounterpart = 0; // of them decided to have no billing counterpart
    qint64 Left = 0;          // neither
    qint64 TodayMine = 0;     // decisions today by this program's operator (host and user), less undos
    qint64 TodayAll = 0;      // by everyone
    bool Complete() const { return Ready && Total > 0 && Left <= 0; }
};

// Two short statements, each on its own (no transaction needed: one reads the
// counter rows once).
MergeProgress ReadMergeProgress(TZConnection &connection);

// The progress line both pages show.
QString ProgressLine(const MergeProgress &progress);

// What the suggestions page says when nothing is left to decide.
QString MergeCompleteText();

} // namespace pairing
