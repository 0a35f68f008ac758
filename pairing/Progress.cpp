/*
 * Reads one pair kind's merge counts as a single row and words them in Hungarian.
 * ReadMergeProgress first asks whether the needed functions can be called, then calls them; either
 * failed check returns early with Missing filled and Ready false, for which ProgressLine has one
 * fixed sentence instead of counts.
 */
#include "pairing/Progress.h"

#include "db/Rows.h"

#include "pairing/Operator.h"
#include "pairing/Pairing.h"

#include <QLocale>

namespace pairing {

namespace {

// The version of the decisions' set-up this code expects at least.
constexpr int kSetupVersion = 1;

QString Count(qint64 n) { return QLocale(QLocale::Hungarian).toString(n); }

} // namespace

MergeProgress ReadMergeProgress(TZConnection &connection, const PairKind &kind)
{
    MergeProgress progress;
    // to_regprocedure gives NULL for an absent function, and coalesce turns that into false, so a
    // missing function or privilege becomes a message. This must run first: the next statement
    // names the functions directly and would raise an error.
    const TRows setup = connection.Execute(
        KindSql(kind, "SELECT bool_and(coalesce(has_function_privilege(to_regprocedure(f), 'EXECUTE'), false)) "
                      "  FROM unnest(ARRAY['{progress}(text, text)', 'public.kavro_dontes_verzio()']) AS f"));
    if (!setup.Bool(0, 0)) {
        progress.Missing = QStringLiteral("Az egyesítés állásához és a „nincs párja” döntésekhez hiányzik az "
                                          "adatbázisból a döntések táblája. %1")
                               .arg(DecisionSetupMissing(kind));
        return progress;
    }
    const TRows row = connection.Execute(KindSql(kind, "SELECT osszes, parositott, nincs_par, maradt, ma_ez, ma_mind, "
                                                       "public.kavro_dontes_verzio() FROM {progress}($1, $2)"),
                                         {HostNameForSession(), OperatingSystemUserForSession()});
    auto at = [&](int column) { return row.Int64(0, column); };
    // The version is the row's last column; checked before the counts are copied, so an outdated
    // set-up leaves them at 0.
    if (at(6) < kSetupVersion) {
        progress.Missing =
            QStringLiteral("A döntések táblájának új változata kell. %1").arg(DecisionSetupMissing(kind));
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

QString ProgressLine(const MergeProgress &p, const PairKind &kind)
{
    if (!p.Ready)
        return QStringLiteral("Az egyesítés állása nem olvasható.");
    // The seven texts are filled in one pass, by number: %7, the kind's word, stands second in the
    // line but comes last here.
    return QStringLiteral("Egyesítés: %1 logisztikai %7  ·  párosítva: %2  ·  nincs párja: %3  ·  hátravan: %4  "
                          "·  ma döntött: Ön %5, mindenki %6")
        .arg(Count(p.Total), Count(p.Paired), Count(p.NoCounterpart), Count(p.Left), Count(p.TodayMine),
             Count(p.TodayAll), kind.Thing);
}

QString MergeCompleteText(const PairKind &kind)
{
    return QStringLiteral("A %1ek egyesítése kész: minden logisztikai %1ről döntés született (párosítva "
                          "vagy „nincs párja”).")
        .arg(kind.Thing);
}

} // namespace pairing
