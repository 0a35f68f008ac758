#include "pairing/Queue.h"

#include "db/ZDataset.h"
#include "pairing/Paired.h"

#include <QStringList>

namespace pairing {

void UnpairedLogistics(TZQuery &list, bool decisions, const std::vector<int> &codes, const PairKind &kind)
{
    auto sql = [&](const char *text) { return QString::fromLatin1(KindSql(kind, text)); };
    // The partner page's logistics list with empty filters shows the same
    // partners, and also those decided to have no counterpart (their row's
    // billing code is 0) and those that have a half row beside their complete
    // pair, for which nothing could be stored from here.
    list.SQL = {
        // The list's columns are kod and nev whatever the kind names them.
        sql(kind.NameColumn == "nev" ? "SELECT {t4}.{kod}, {t4}.{nev} FROM {t4}"
                                     : "SELECT {t4}.{kod} AS kod, {t4}.{nev} AS nev FROM {t4}"),
        sql("WHERE {t4}.{kod} <> 0"),
        sql("    AND NOT EXISTS (SELECT 1 FROM {pairs} AS pair WHERE pair.{k4} = {t4}.{kod} AND %1)")
            .arg(CompletePair(kind, QStringLiteral("pair"))),
        decisions ? sql("    AND NOT EXISTS (SELECT 1 FROM {decided} AS decided "
                        "WHERE decided.{k4} = {t4}.{kod})")
                  : QString(),
        {},
        sql("ORDER BY {t4}.{nev}, {t4}.{kod}"),
    };
    list.Params.clear();
    if (codes.empty())
        return;
    QStringList array;
    for (int kod : codes)
        array << QString::number(kod);
    list.SQL[4] = sql("    AND {t4}.{kod} = ANY ($1::integer[])");
    list.Params.push_back(("{" + array.join(QLatin1Char(',')) + "}").toLatin1());
}

} // namespace pairing
