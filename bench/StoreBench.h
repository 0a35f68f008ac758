#pragma once

// What the store benchmarks share (SuggestStoreBench: the suggestions page in
// the window; ItemStoreBench: the core for each pair kind): their arguments,
// the pair request a suggestion's Enter makes, one timed store, quantiles.

#include "pairing/Pairing.h"
#include "pairing/Progress.h"
#include "pairing/Suggestions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TZConnection;

namespace storebench {

// The q-quantile (0..1) of the values, the nearest one.
double Quantile(std::vector<double> values, double q);

struct Args {
    QString Db;
    int Port = 0;
    int Reps = 30;
    bool None = false; // --none
};
// --db NAME --port PORT [--reps N] [--none]; other arguments are passed by.
// Empty, with the usage line on stderr, when the database or the port is
// missing or the repetitions are fewer than one.
std::optional<Args> ReadArgs(const QStringList &arguments, const char *usage);

// The request a suggestion's Enter on its best candidate makes: stored only
// while both sides are unpaired.
pairing::PairRequest SuggestionRequest(const pairing::PairKind &kind, const pairing::Partner &logistics,
                                       const pairing::Candidate &best);

// Stores the request and returns how long it took, in ms; empty when it was
// refused (its candidate went to one stored before).
std::optional<double> TimedStore(TZConnection &connection, const pairing::PairRequest &request);

// The merge's progress line of the kind read reps times, as the suggestions
// page reads it after every store (one read before them warms up): each
// read's ms; last is what the last one read.
std::vector<double> TimedProgressReads(TZConnection &connection, const pairing::PairKind &kind, int reps,
                                       pairing::MergeProgress &last);

} // namespace storebench
