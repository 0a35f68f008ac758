#pragma once
// What the decision tests read and build for either pair kind: the requests
// of a logistics thing by its code (names read from its side tables), the
// decisions, the journal and the progress counts kept and recounted.

#include "db/ZConnection.h"
#include "pairing/PairKind.h"
#include "pairing/Pairing.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// The logistics thing kod as the lists show it (its name in WIN1250).
pairing::Partner LogisticsOf(const QString &database, const pairing::PairKind &kind, int kod);
// A pair of kod3 and kod4: from the suggestions (only while both are open)
// when requireUnpaired, else from the partner page.
pairing::PairRequest PairRequestOf(const QString &database, const pairing::PairKind &kind, int kod3, int kod4,
                                   bool requireUnpaired);
// The "no counterpart" decision of kod4 from the suggestions.
pairing::PairRequest NoneRequestOf(const QString &database, const pairing::PairKind &kind, int kod4);

// The decisions, "kod_4|nev_4" by code.
QStringList DecisionRows(const QString &database, const pairing::PairKind &kind);
// The journal in order, "action|kod_3 or -|kod_4|rows replaced or -".
QStringList JournalRows(const QString &database, const pairing::PairKind &kind);
// The pair table, the decisions and the journal together.
QString DecisionTablesChecksum(const QString &database, const pairing::PairKind &kind);
// The progress counts "all/paired/decided" as the set-up keeps them, and as
// counting the tables gives them.
QString KeptCounts(const QString &database, const pairing::PairKind &kind);
QString RecountedCounts(const QString &database, const pairing::PairKind &kind);

// A connection to the test server's database (through port when given).
std::unique_ptr<TZConnection> ConnectTo(const QString &database, int port = 0);

// The role's default isolation in the database set (empty: the server's),
// or back to the server's.
void SetRoleIsolation(const QString &database, const QString &isolation);
void ResetRoleIsolation(const QString &database);

// Two windows store at the same moment: theirs first, its insert into the
// pair table held back half a second (the fixture's t_sleep trigger
// function), mine meanwhile; both connect through port when given.
struct TwoWindows {
    QString isolation; // what their session started with
    QString error;     // what went wrong in their window or in waiting for it
    QString refusal;   // what mine was refused with; empty when stored
};
// Logistics thing 12 decided, then paired with billing thing 2 (the
// decision's fixture: 12 has two half rows, 3 things of which 1 is paired):
// a suggestion is refused with refusal, the partner page's pair ends the
// decision, journaled; its undo brings the decision (decidedRow) back, and
// that decision is still the window's to take back. QTest checks: the caller
// looks at QTest::currentTestFailed().
void LaterPairingEndsTheDecision(const QString &database, const pairing::PairKind &kind, const QString &refusal,
                                 const QString &decidedRow);

TwoWindows StoreInTwoWindowsAtOnce(const QString &database, const pairing::PairKind &kind,
                                   const pairing::PairRequest &theirs, const pairing::PairRequest &mine, int port = 0);

} // namespace testsupport
