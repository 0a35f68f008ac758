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

} // namespace testsupport
