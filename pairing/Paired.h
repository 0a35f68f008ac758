#pragma once

// What "paired" means beyond the partner page's own statements: a partner has a
// complete pair when a row of partner_kodok names it together with a partner of
// the other side, both codes set and not 0. A half row (the other code NULL or
// 0) does not count. schema/suggest.sql's kavro_teljes_par() is the same rule
// for the server's own functions; a test keeps the two in step.

#include <QString>

namespace pairing {

// The condition, as SQL, on the partner_kodok row under the given alias: true
// exactly for a complete pair (never NULL).
inline QString CompletePair(const QString &alias)
{
    return QStringLiteral("coalesce(%1.partner_kod_3 <> 0 AND %1.partner_kod_4 <> 0, false)").arg(alias);
}

} // namespace pairing
