#pragma once

// How far the merge of one pair kind is, for the whole database: the counts
// that the set-up scripts keep as the rows change (schema/decision.sql for the
// partners, schema/items.sql for the items; nothing here counts a big table),
// and today's decisions from the kind's journal trigger. No widgets here.

#include "db/ZConnection.h"

#include "pairing/PairKind.h"

#include <QString>

namespace pairing {

struct MergeProgress {
    bool Ready = false; // the kind's decisions are set up; else Missing says what to run
    QString Missing;
    qint64 Total = 0;         // logistics partners or items (code not 0)
    qint64 Paired = 0;        // of them with a complete pair
    qint64 NoCounterpart = 0; // of them decided to have no billing counterpart
    qint64 Left = 0;          // neither
    qint64 TodayMine = 0;     // decisions today by this program's operator (host and user), less undos
    qint64 TodayAll = 0;      // by everyone
    bool Complete() const { return Ready && Total > 0 && Left <= 0; }
};

// Two short statements, each on its own (no transaction needed: one reads the
// counter rows once).
MergeProgress ReadMergeProgress(TZConnection &connection, const PairKind &kind = PairKind::Partners());

// The progress line the pages show.
QString ProgressLine(const MergeProgress &progress, const PairKind &kind = PairKind::Partners());

// What the suggestions page says when nothing is left to decide.
QString MergeCompleteText(const PairKind &kind = PairKind::Partners());

} // namespace pairing
