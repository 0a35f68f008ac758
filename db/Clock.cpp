/*
 * Keeps one process-wide clock that callers reach through CurrentClock(): a monotonic one,
 * untouched by changes of the system time, until SetClock() installs another.
 */
#include "db/Clock.h"

#include <chrono>
#include <thread>

namespace {

class SteadyClock : public Clock {
public:
    qint64 NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

SteadyClock g_steady;
Clock *g_clock = &g_steady;

} // namespace

void Clock::SleepMs(int ms)
{
    // Zero or negative waits return at once.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock &CurrentClock() { return *g_clock; }

void SetClock(Clock *clock) { g_clock = clock ? clock : &g_steady; }
