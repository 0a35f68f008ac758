// Item store + next through the pairing core, without a window: storing the
// item the items' work queue shows with its best candidate, then claiming the
// next item and reading its candidates. The partners' same three steps run in
// the same process on the same server as the reference. Prints medians and
// the 95th percentiles, and the ratio items / partners; then the progress
// line's read for both kinds.
//
//   kavro_bench_items --db NAME --port PORT [--reps N]

#include "StoreBench.h"
#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/Pairing.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

using storebench::Quantile;

struct Figures {
    std::vector<double> store, next;
};

// The next item (or partner) with candidates from where the queue is, and its candidates.
std::vector<pairing::Candidate> NextWithCandidates(TZConnection &connection, const pairing::PairKind &kind,
                                                   pairing::WorkQueue &queue, std::vector<pairing::Partner> &claimed)
{
    std::vector<pairing::Candidate> candidates;
    while (!claimed.empty() && (candidates = pairing::Candidates(connection, kind, claimed.front().Kod, 5)).empty())
        claimed = queue.Claim(claimed.size() > 1 ? claimed[1].Kod : 0, 3);
    return candidates;
}

// reps stores of the kind, each followed by the next claim and its candidates.
Figures Run(TZConnection &connection, const pairing::PairKind &kind, int reps)
{
    pairing::WorkQueue queue(connection, pairing::QueueOwner::ThisProgram(), kind);
    Figures figures;
    std::vector<pairing::Partner> claimed = queue.Claim(0, 3);
    std::vector<pairing::Candidate> candidates = NextWithCandidates(connection, kind, queue, claimed);
    QElapsedTimer clock;
    for (int i = 0; i <= reps && !claimed.empty();) {
        const std::optional<double> storeMs =
            storebench::TimedStore(connection, storebench::SuggestionRequest(kind, claimed.front(), candidates.front()));
        clock.start();
        claimed = queue.Claim(claimed.size() > 1 ? claimed[1].Kod : 0, 3);
        candidates = claimed.empty() ? std::vector<pairing::Candidate>{}
                                     : pairing::Candidates(connection, kind, claimed.front().Kod, 5);
        const double nextMs = double(clock.nsecsElapsed()) / 1e6;
        if (candidates.empty())
            candidates = NextWithCandidates(connection, kind, queue, claimed);
        if (storeMs && i++ > 0) { // the first one warms up
            figures.store.push_back(*storeMs);
            figures.next.push_back(nextMs);
        }
    }
    queue.ReleaseAll();
    return figures;
}

std::vector<double> Together(const Figures &f)
{
    std::vector<double> both;
    for (size_t i = 0; i < f.store.size(); ++i)
        both.push_back(f.store[i] + f.next[i]);
    return both;
}

void Print(const char *what, const Figures &f)
{
    const std::vector<double> both = Together(f);
    std::printf("%s: store median %.1f ms (p95 %.1f), next one's claim + candidates median %.1f ms (p95 %.1f), "
                "together median %.1f ms (p95 %.1f), %zu pairs\n",
                what, Quantile(f.store, 0.5), Quantile(f.store, 0.95), Quantile(f.next, 0.5), Quantile(f.next, 0.95),
                Quantile(both, 0.5), Quantile(both, 0.95), both.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<storebench::Args> args =
        storebench::ReadArgs(app.arguments(), "kavro_bench_items --db NAME --port PORT [--reps N]");
    if (!args)
        return 2;
    try {
        TZConnection connection;
        connection.HostName = QStringLiteral("localhost");
        connection.Database = args->Db;
        connection.Port = args->Port;
        connection.Connect();
        const Figures items = Run(connection, pairing::PairKind::Items(), args->Reps);
        const Figures partners = Run(connection, pairing::PairKind::Partners(), args->Reps);
        if (items.store.empty() || partners.store.empty()) {
            std::fprintf(stderr, "kavro_bench_items: nothing measured\n");
            return 1;
        }
        Print("items", items);
        Print("partners (reference)", partners);
        std::printf("items / partners, store + next (medians): %.2f\n", Quantile(Together(items), 0.5) / Quantile(Together(partners), 0.5));
        for (const auto &[what, kind] : {std::pair{"items", &pairing::PairKind::Items()},
                                         std::pair{"partners (reference)", &pairing::PairKind::Partners()}}) {
            pairing::MergeProgress progress;
            const std::vector<double> reads = storebench::TimedProgressReads(connection, *kind, args->Reps, progress);
            std::printf("%s: progress counts (pairing::ReadMergeProgress) median %.2f ms, p95 %.2f ms; %lld logistics, "
                        "%lld paired, %lld without counterpart, %lld left\n",
                        what, Quantile(reads, 0.5), Quantile(reads, 0.95), static_cast<long long>(progress.Total),
                        static_cast<long long>(progress.Paired), static_cast<long long>(progress.NoCounterpart),
                        static_cast<long long>(progress.Left));
        }
    } catch (const Exception &e) {
        std::fprintf(stderr, "kavro_bench_items: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
