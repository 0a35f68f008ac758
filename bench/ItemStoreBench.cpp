// Item store + next through the pairing core, without a window: storing the
// item the items' work queue shows with its best candidate, then claiming the
// next item and reading its candidates. The partners' same three steps run in
// the same process on the same server as the reference. Prints medians and
// the 95th percentiles, and the ratio items / partners.
//
//   kavro_bench_items --db NAME --port PORT [--reps N]

#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/Pairing.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

struct Figures {
    std::vector<double> store, next;
};

// reps stores of the kind, each followed by the next claim and its candidates.
Figures Run(TZConnection &connection, const pairing::PairKind &kind, int reps)
{
    pairing::WorkQueue queue(connection, pairing::QueueOwner::ThisProgram(), kind);
    Figures figures;
    std::vector<pairing::Partner> claimed = queue.Claim(0, 3);
    std::vector<pairing::Candidate> candidates;
    while (!claimed.empty() && (candidates = pairing::Candidates(connection, kind, claimed.front().Kod, 5)).empty())
        claimed = queue.Claim(claimed.size() > 1 ? claimed[1].Kod : 0, 3);
    QElapsedTimer clock;
    for (int i = 0; i <= reps && !claimed.empty();) {
        pairing::PairRequest request;
        request.Kind = &kind;
        request.Logistics = claimed.front();
        request.Billing = {candidates.front().Kod, candidates.front().Nev};
        request.From = pairing::Origin::Suggestion;
        request.RequireUnpaired = true;
        clock.start();
        bool stored = true;
        try {
            pairing::StorePair(connection, request);
        } catch (const pairing::EPairingRefused &) {
            stored = false; // its candidate went to an item stored before
        }
        const double storeMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        claimed = queue.Claim(claimed.size() > 1 ? claimed[1].Kod : 0, 3);
        candidates = claimed.empty() ? std::vector<pairing::Candidate>{}
                                     : pairing::Candidates(connection, kind, claimed.front().Kod, 5);
        const double nextMs = double(clock.nsecsElapsed()) / 1e6;
        while (!claimed.empty() && candidates.empty()) {
            claimed = queue.Claim(claimed.size() > 1 ? claimed[1].Kod : 0, 3);
            candidates = claimed.empty() ? std::vector<pairing::Candidate>{}
                                         : pairing::Candidates(connection, kind, claimed.front().Kod, 5);
        }
        if (stored && i++ > 0) { // the first one warms up
            figures.store.push_back(storeMs);
            figures.next.push_back(nextMs);
        }
    }
    queue.ReleaseAll();
    return figures;
}

void Print(const char *what, const Figures &f)
{
    std::vector<double> both;
    for (size_t i = 0; i < f.store.size(); ++i)
        both.push_back(f.store[i] + f.next[i]);
    std::printf("%s: store median %.1f ms (p95 %.1f), next one's claim + candidates median %.1f ms (p95 %.1f), "
                "together median %.1f ms (p95 %.1f), %zu pairs\n",
                what, Quantile(f.store, 0.5), Quantile(f.store, 0.95), Quantile(f.next, 0.5), Quantile(f.next, 0.95),
                Quantile(both, 0.5), Quantile(both, 0.95), both.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString db;
    int port = 0, reps = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--db"))
            db = args[i + 1];
        else if (args[i] == QLatin1String("--port"))
            port = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--reps"))
            reps = args[i + 1].toInt();
    }
    if (db.isEmpty() || port <= 0 || reps < 1) {
        std::fprintf(stderr, "usage: kavro_bench_items --db NAME --port PORT [--reps N]\n");
        return 2;
    }
    try {
        TZConnection connection;
        connection.HostName = QStringLiteral("localhost");
        connection.Database = db;
        connection.Port = port;
        connection.Connect();
        const Figures items = Run(connection, pairing::PairKind::Items(), reps);
        const Figures partners = Run(connection, pairing::PairKind::Partners(), reps);
        if (items.store.empty() || partners.store.empty()) {
            std::fprintf(stderr, "kavro_bench_items: nothing measured\n");
            return 1;
        }
        Print("items", items);
        Print("partners (reference)", partners);
        auto together = [](const Figures &f) {
            std::vector<double> both;
            for (size_t i = 0; i < f.store.size(); ++i)
                both.push_back(f.store[i] + f.next[i]);
            return Quantile(both, 0.5);
        };
        std::printf("items / partners, store + next (medians): %.2f\n", together(items) / together(partners));
    } catch (const Exception &e) {
        std::fprintf(stderr, "kavro_bench_items: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
