#pragma once

// Several windows working through one kind's work queue at once, each on a
// session of its own, as the suggestions page does: claim the one to show and
// two more, store it, go on from the next.

#include "pairing/PairKind.h"
#include "pairing/Pairing.h"

#include <QString>
#include <QStringList>

#include <functional>

class TZConnection;

namespace testsupport {

struct WindowsOutcome {
    QStringList Problems; // one shown by two windows at once, a window's own failure
    int Refused = 0;      // stores refused (EPairingRefused)
};

// windows threads start at once on the database; each stores stores times the
// request made of (its nth billing code, 1 + window * stores + n; what it
// shows). sessionReady runs on each window's session before it starts (may
// throw: the window fails with its message).
WindowsOutcome ClaimAndStoreAtOnce(
    const QString &database, const pairing::PairKind &kind, int windows, int stores,
    const std::function<pairing::PairRequest(int billingKod, const pairing::Partner &shown)> &request,
    const std::function<void(TZConnection &)> &sessionReady = {});

} // namespace testsupport
