#pragma once

// What "paired" means beyond the specified pages' own statements: a partner
// (an item) has a complete pair when a row of the pair table names it together
// with one of the other side, both codes set and not 0. A half row (the other
// code NULL or 0) does not count. schema/suggest.sql's kavro_teljes_par() is
// the same rule for the server's own functions; a test keeps the two in step.

#include "pairing/PairKind.h"

#include <QString>

namespace pairing {

// The condition, as SQL, on the kind's pair row under the given alias: true
// exactly for a complete pair (never NULL).
inline QString CompletePair(const PairKind &kind, const QString &alias)
{
    return QStringLiteral("coalesce(%1.%2 <> 0 AND %1.%3 <> 0, false)")
        .arg(alias, QString::fromLatin1(kind.Kod3), QString::fromLatin1(kind.Kod4));
}

inline QString CompletePair(const QString &alias) { return CompletePair(PairKind::Partners(), alias); }

} // namespace pairing
