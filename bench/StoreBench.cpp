/*
 * Turns command-line options into benchmark settings, builds pair requests and times calls to the
 * pairing core in milliseconds. A caller reads the arguments first, builds a request from a
 * partner and its best candidate, times its store, and reduces the collected times with the
 * quantile function. The functions share no state; the connection and the pair kind come from the
 * caller.
 */
#include "StoreBench.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace storebench {

double Quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cut rounds to the nearest index: for 30 values and q = 0.95, 27.55 +
    // 0.5 gives index 28, the 29th smallest. The vector must not be empty, since size() - 1 would
    // wrap.
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

std::optional<Args> ReadArgs(const QStringList &arguments, const char *usage)
{
    Args args;
    for (int i = 1; i < arguments.size(); ++i) {
        // Handled before the check for a following value, because this flag takes none and may
        // stand last.
        if (arguments[i] == QLatin1String("--none")) {
            args.None = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            break;
        if (arguments[i] == QLatin1String("--db"))
            args.Db = arguments[++i];
        else if (arguments[i] == QLatin1String("--port"))
            args.Port = arguments[++i].toInt();
        else if (arguments[i] == QLatin1String("--reps"))
            args.Reps = arguments[++i].toInt();
        else
            ++i;
    }
    // toInt() yields 0 for text that is not a number, so a mistyped port or repetition count is
    // also rejected here.
    if (args.Db.isEmpty() || args.Port <= 0 || args.Reps < 1) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    return args;
}

pairing::PairRequest SuggestionRequest(const pairing::PairKind &kind, const pairing::Partner &logistics,
                                       const pairing::Candidate &best)
{
    pairing::PairRequest request;
    // The request keeps the address only, so the kind must outlive it.
    request.Kind = &kind;
    request.Billing = {best.Kod, best.Nev};
    request.Logistics = logistics;
    request.From = pairing::Origin::Suggestion;
    request.Rank = 1;
    request.Score = best.Score;
    request.RequireUnpaired = true;
    return request;
}

std::optional<double> TimedStore(TZConnection &connection, const pairing::PairRequest &request)
{
    QElapsedTimer clock;
    clock.start();
    try {
        pairing::StorePair(connection, request);
    } catch (const pairing::EPairingRefused &) {
        // A refusal yields no time, which keeps it out of the caller's quantiles; other exceptions
        // pass through.
        return std::nullopt;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

std::vector<double> TimedProgressReads(TZConnection &connection, const pairing::PairKind &kind, int reps,
                                       pairing::MergeProgress &last)
{
    std::vector<double> times;
    QElapsedTimer clock;
    // Runs reps + 1 times: with reps = 30 there are 31 reads and 30 times, as read 0 is not
    // recorded.
    for (int i = 0; i <= reps; ++i) {
        clock.start();
        last = pairing::ReadMergeProgress(connection, kind);
        if (i > 0)
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

} // namespace storebench
