#pragma once

// What the store benchmarks share (SuggestStoreBench: the suggestions page in
// the window; ItemStoreBench: the core for each pair kind): their arguments,
// the pair request a suggestion's Enter makes, one timed store, quantiles.

#include "pairing/Pairing.h"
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

} // namespace storebench
