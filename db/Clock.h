#pragma once

#include <QtGlobal>

// Time as the server check sees it. Tests install their own clock to make a ping
// look slow without waiting for it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 NowMs() = 0;
    virtual void SleepMs(int ms);
};

Clock &CurrentClock();
// nullptr restores the system clock. The caller keeps ownership.
void SetClock(Clock *clock);
