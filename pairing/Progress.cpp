#include "pairing/Progress.h"

#include "db/Rows.h"

#include "pairing/Operator.h"
#include "pairing/Pairing.h"

#include <QLocale>

namespace pairing {

namespace {

// The version of schema/decision.sql this code expects at least.
constexpr int kSetupVersion = 1;

QString Count(qint64 n) { return QLocale(QLocale::Hungarian).toString(n); }

} // namespace

MergeProgress ReadMergeProgress(TZConnection &connection)
{
    MergeProgress progress;
    const TRows setup = connection.Execute(
        "SELECT coalesce(bool_and(has_function_privilege(to_regprocedure(f), 'EXECUTE')), false) "
        "  FROM unnest(ARRAY['public.kavro_haladas(text, text)', 'public.kavro_dontes_verzio()']) AS f");
    if (!setup.Bool(0, 0)) {
        progress.Missing = QStringLiteral("Az egyesítés állásához és a „nincs párja” döntésekhez hiányzik az "
                                          "adatbázisból a döntések táblája. %1")
                               .arg(DecisionSetupMissing());
        return progress;
    }
    const TRows row = connection.Execute("SELECT osszes, parositott, nincs_par, maradt, ma_ez, ma_mind, "
                                         "public.kavro_dontes_verzio() FROM public.kavro_haladas($1, $2)",
                                         {HostNameForSession(), OperatingSystemUserForSession()});
    auto at = [&](int column) { return row.Int64(0, column); };
    if (at(6) < kSetupVersion) {
        progress.Missing = QStringLiteral("A döntések táblájának új változata kell. %1").arg(DecisionSetupMissing());
        return progress;
    }
    progress.Ready = true;
    progress.Total = at(0);
    progress.Paired = at(1);
    progress.NoCounterpart = at(2);
    progress.Left = at(3);
    progress.TodayMine = at(4);
    progress.TodayAll = at(5);
    return progress;
}

QString ProgressLine(const MergeProgress &p)
{
    if (!p.Ready)
        return QStringLiteral("Az egyesítés állása nem olvasható.");
    return QStringLiteral("Egyesítés: %1 logisztikai partner  ·  párosítva: %2  ·  nincs párja: %3  ·  hátravan: %4  "
                          "·  ma döntött: Ön %5, mindenki %6")
        .arg(Count(p.Total), Count(p.Paired), Count(p.NoCounterpart), Count(p.Left), Count(p.TodayMine),
             Count(p.TodayAll));
}

QString MergeCompleteText()
{
    return QStringLiteral("A partnerek egyesítése kész: minden logisztikai partnerről döntés született (párosítva "
                          "vagy „nincs párja”).");
}

} // namespace pairing
