#include "pairing/Queue.h"

#include "db/ZDataset.h"
#include "pairing/Paired.h"

#include <QStringList>

namespace pairing {

void UnpairedLogistics(TZQuery &list, bool decisions, const std::vector<int> &codes)
{
    // The partner page's logistics list with empty filters shows the same
    // partners, and also those decided to have no counterpart (their row's
    // billing code is 0) and those that have a half row beside their complete
    // pair, for which nothing could be stored from here.
    list.SQL = {
        QStringLiteral("SELECT partner_4.kod, partner_4.nev FROM partner_4"),
        QStringLiteral("WHERE partner_4.kod <> 0 AND partner_4.nev IS NOT NULL"),
        QStringLiteral("    AND NOT EXISTS (SELECT 1 FROM partner_kodok AS pair WHERE pair.partner_kod_4 = partner_4.kod "
                       "AND %1)")
            .arg(CompletePair(QStringLiteral("pair"))),
        decisions ? QStringLiteral("    AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par AS decided "
                                   "WHERE decided.partner_kod_4 = partner_4.kod)")
                  : QString(),
        {},
        QStringLiteral("ORDER BY partner_4.nev, partner_4.kod"),
    };
    list.Params.clear();
    if (codes.empty())
        return;
    QStringList array;
    for (int kod : codes)
        array << QString::number(kod);
    list.SQL[4] = QStringLiteral("    AND partner_4.kod = ANY ($1::integer[])");
    list.Params.push_back(("{" + array.join(QLatin1Char(',')) + "}").toLatin1());
}

} // namespace pairing
