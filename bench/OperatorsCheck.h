#pragma once

// What several operators pairing at once must leave behind: no partner in two
// complete pairs, and every pairing an operator saw stored either still in the
// pair table or replaced by a later pairing of one of its partners.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace operators {

struct CodePair {
    int Kod3 = 0; // billing side
    int Kod4 = 0; // logistics side
};

// One click on "párosítás" by one operator.
struct Click {
    int Operator = 0;
    int Seq = 0; // the operator's own count: its clicks come one after the other
    CodePair Pair;
    bool Stored = false; // no error box
    qint64 StartNs = 0;  // wall clock around the click; the operators share one machine
    qint64 EndNs = 0;
};

// A pairing as the journal holds it. Two pairings that share a partner are
// serialised by their locks, so the later one takes the larger id.
struct JournalEntry {
    qint64 Id = 0;
    CodePair Pair;
};

struct Verdict {
    int Stored = 0;
    int Failed = 0;
    int Duplicates = 0;  // partner codes in two or more complete pairs
    int Lost = 0;        // stored clicks neither in the table nor replaced by a later pairing
    QStringList Details; // one line for each duplicate and each lost click
};

// completePairs: the pair table's rows with both codes non-zero. journal: this
// run's pairings; without it the clicks order themselves: an operator's own in
// sequence, two operators' by their times, where clicks that overlap may have
// been stored in either order.
Verdict Check(const std::vector<Click> &clicks, const std::vector<CodePair> &completePairs,
              const std::optional<std::vector<JournalEntry>> &journal);

} // namespace operators
