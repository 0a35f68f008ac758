// The counting proxy on its own, for looking at the program by hand:
//
//   kavro_pgproxy LISTEN_PORT SERVER_PORT [DELAY_MS]
//
// then start the program with PGPORT=LISTEN_PORT. Prints the round trips
// (client 'Q' + 'S') whenever they change; Ctrl+C ends it.

#include "CountingProxy.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LISTEN_PORT SERVER_PORT [DELAY_MS]\n", argv[0]);
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        CountingProxy proxy(std::atoi(argv[2]), std::atoi(argv[1]));
        if (argc > 3)
            proxy.SetDelayMs(std::atoi(argv[3]));
        std::printf("listening on 127.0.0.1:%d -> 127.0.0.1:%s, delay %d ms each way\n", proxy.Port(), argv[2],
                    proxy.DelayMs());
        std::fflush(stdout);
        std::uint64_t shown = ~std::uint64_t(0);
        while (!g_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const CountingProxy::Counts c = proxy.Snapshot();
            if (c.RoundTrips() != shown) {
                shown = c.RoundTrips();
                std::printf("round trips %llu (Q %llu, S %llu), connections %llu, bytes %llu up / %llu down\n",
                            (unsigned long long)c.RoundTrips(), (unsigned long long)c.queries,
                            (unsigned long long)c.syncs, (unsigned long long)c.connections,
                            (unsigned long long)c.clientBytes, (unsigned long long)c.serverBytes);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavro_pgproxy: %s\n", e.what());
        return 1;
    }
    return 0;
}
