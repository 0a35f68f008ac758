/*
 * Runs several threads against one database, each with a connection and a work queue of its own,
 * and gathers what goes wrong while they claim and store side by side. The threads wait for one
 * another, then loop: claim, enter the shown code in a shared map, store, take it out again. A
 * code found in the map at entry is a collision and becomes a problem line. While the windows
 * loop, one mutex guards the map and the problem list; refusals are counted in an atomic.
 */
#include "WindowsAtOnce.h"

#include "TestSupport.h"
#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/WorkQueue.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

WindowsOutcome ClaimAndStoreAtOnce(
    const QString &database, const pairing::PairKind &kind, int windows, int stores,
    const std::function<pairing::PairRequest(int billingKod, const pairing::Partner &shown)> &request,
    const std::function<void(TZConnection &)> &sessionReady)
{
    std::mutex mutex;
    std::map<int, int> shownBy; // what a window shows now -> that window
    WindowsOutcome outcome;
    std::atomic<int> refused{0}, ready{0};
    {
        // The inner block ends the life of these objects before the refusals are read.
        std::vector<std::unique_ptr<Meanwhile>> running;
        for (int w = 0; w < windows; ++w) {
            running.push_back(std::make_unique<Meanwhile>([&, w] {
                TZConnection connection;
                UseTestServer(connection, database);
                connection.Connect();
                if (sessionReady)
                    sessionReady(connection);
                pairing::WorkQueue queue(connection, pairing::QueueOwner::ThisProgram(), kind);
                // Connecting and building the queue come before this barrier, so their varying
                // time does not stagger the first claims.
                for (++ready; ready < windows;) // all start at once
                    std::this_thread::yield();
                int from = 0;
                for (int i = 0; i < stores; ++i) {
                    const std::vector<pairing::Partner> claimed = queue.Claim(from, 3);
                    if (claimed.empty())
                        throw Exception(QStringLiteral("nothing claimed"));
                    const pairing::Partner shown = claimed.front();
                    {
                        std::lock_guard lock(mutex);
                        const auto [at, added] = shownBy.emplace(shown.Kod, w);
                        if (!added)
                            outcome.Problems << QStringLiteral("%1 shown by windows %2 and %3")
                                                    .arg(shown.Kod).arg(at->second).arg(w);
                    }
                    // The numbers do not overlap: with 5 stores, window 0 uses 1 to 5 and window 1
                    // uses 6 to 10.
                    pairing::PairRequest stored = request(1 + w * stores + i, shown);
                    stored.Kind = &kind;
                    stored.From = pairing::Origin::Suggestion;
                    try {
                        pairing::StorePair(connection, stored);
                    } catch (const pairing::EPairingRefused &) {
                        ++refused;
                    }
                    {
                        std::lock_guard lock(mutex);
                        // Taken out after a refusal as well, so the entry spans just the showing
                        // and its store.
                        shownBy.erase(shown.Kod);
                    }
                    // With one claimed there is no next, and the search starts from 0 again.
                    from = claimed.size() > 1 ? claimed[1].Kod : 0;
                }
                queue.ReleaseAll();
            }));
        }
        QStringList failed; // apart from Problems: the other windows may still be at work
        for (auto &window : running)
            if (const QString error = window->Error(); !error.isEmpty())
                failed << error;
        outcome.Problems << failed;
    }
    outcome.Refused = refused.load();
    return outcome;
}

} // namespace testsupport
