#include "pairing/Band.h"
#include "pairing/SetupHint.h"

#include "pairing/WorkQueue.h"

#include "db/Rows.h"
#include "db/Win1250.h"
#include "pairing/Operator.h"

#include <algorithm>

namespace pairing {

namespace {

// The version of schema/band.sql this code expects at least.
constexpr int kBandVersion = 2;

// The set-up command also fills the band.
const QString kRefreshHint = SetupCommandHint(QStringLiteral("band.sql"));

// Rows of (kod_4, nev_4, kod_3, nev_3, pont).
std::vector<SurePair> ReadPairs(const TRows &result)
{
    std::vector<SurePair> pairs;
    for (int i = 0; i < result.Count(); ++i) {
        SurePair pair;
        pair.Logistics = Partner{result.Int(i, 0), result.Value(i, 1)};
        pair.Billing = Partner{result.Int(i, 2), result.Value(i, 3)};
        pair.Score = result.Double(i, 4);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

} // namespace

BandSetup CheckBandSetup(TZConnection &connection)
{
    // Present and executable for this role: a script run before the role
    // existed granted nothing.
    const TRows result = connection.Execute(
        "SELECT to_regclass('public.kavro_biztos') IS NOT NULL"
        "   AND coalesce(has_table_privilege(to_regclass('public.kavro_biztos_nyitott'), 'SELECT'), false)"
        "   AND coalesce(has_function_privilege(to_regprocedure("
        "         'public.kavro_biztos_foglal(text, text, text, integer, integer, integer)'), 'EXECUTE'), false)"
        "   AND coalesce(has_function_privilege(to_regprocedure('public.kavro_biztos_verzio()'), 'EXECUTE'), false)");
    bool current = result.Bool(0, 0);
    if (current) {
        const TRows version = connection.Execute("SELECT public.kavro_biztos_verzio()");
        current = version.Int(0, 0) >= kBandVersion;
    }
    BandSetup setup;
    if (!current) {
        setup.Missing = QStringLiteral("A biztos párok listája hiányzik az adatbázisból, vagy régi változatú. %1")
                            .arg(kRefreshHint);
        return setup;
    }
    // The pages are claimed through the work queue's leases.
    const TRows taking =
        connection.Execute("SELECT to_regprocedure('public.kavro_foglalas_vesz(integer, text, text, text, integer)') "
                           "IS NOT NULL");
    if (!CheckWorkQueueSetup(connection).Ready || !taking.Bool(0, 0)) {
        setup.Missing = QStringLiteral("A biztos párok oldalait a munkasor foglalásai osztják szét a munkatársak "
                                       "között, ez pedig hiányzik az adatbázisból vagy régi változatú. %1")
                            .arg(SetupCommandHint(QStringLiteral("queue.sql")));
        return setup;
    }
    const TRows filled = connection.Execute("SELECT EXISTS (SELECT 1 FROM public.kavro_biztos)");
    if (!filled.Bool(0, 0)) {
        setup.Missing = QStringLiteral("A biztos párok listája üres: még nem töltötték fel, vagy a legutóbbi "
                                       "feltöltés nem talált biztos párt. %1")
                            .arg(BandRefreshHint());
        return setup;
    }
    setup.Ready = true;
    return setup;
}

std::vector<SurePair> SurePairs(TZConnection &connection, int limit, int afterLogisticsKod)
{
    // The band is read in windows of its own keys, by logistics code, and the
    // open-row checks run on a window only: over the whole band the planner
    // expects almost no row to pass the checks, so it would check all of
    // them before taking the first fifty (seconds at a million partners). A
    // window that leaves too few open rows (pairs stored since) is followed
    // by a larger one.
    std::vector<SurePair> pairs;
    if (limit <= 0)
        return pairs;
    int after = afterLogisticsKod;
    int window = std::max(2 * limit, 100);
    for (;;) {
        std::vector<SurePair> found = ReadPairs(connection.Execute(
            "SELECT v.partner_kod_4, v.nev_4, v.partner_kod_3, v.nev_3, v.pont"
            "  FROM (SELECT partner_kod_4 FROM public.kavro_biztos WHERE partner_kod_4 > $1::integer"
            "         ORDER BY partner_kod_4 LIMIT $3::integer) w"
            "  JOIN public.kavro_biztos_nyitott v ON v.partner_kod_4 = w.partner_kod_4"
            " ORDER BY v.partner_kod_4 LIMIT $2::integer",
            {QByteArray::number(after), QByteArray::number(limit - int(pairs.size())), QByteArray::number(window)}));
        for (SurePair &pair : found)
            pairs.push_back(std::move(pair));
        if (int(pairs.size()) >= limit)
            return pairs;
        const TRows end = connection.Execute(
            "SELECT count(*), max(partner_kod_4) FROM (SELECT partner_kod_4 FROM public.kavro_biztos"
            " WHERE partner_kod_4 > $1::integer ORDER BY partner_kod_4 LIMIT $2::integer) w",
            {QByteArray::number(after), QByteArray::number(window)});
        if (end.Int(0, 0) < window)
            return pairs; // the band read to its end
        after = end.Int(0, 1);
        window = std::min(window * 4, 1000000);
    }
}

int SurePairsRemaining(TZConnection &connection)
{
    return TRows(connection.Execute("SELECT count(*) FROM public.kavro_biztos_nyitott")).Int(0, 0);
}

std::vector<SurePair> ClaimSurePage(WorkQueue &queue, int afterLogisticsKod, int count)
{
    const QueueOwner &owner = queue.Owner();
    return ReadPairs(queue.CallClaim(
        "SELECT f_kod_4, f_nev_4, f_kod_3, f_nev_3, f_pont FROM public.kavro_biztos_foglal($1, $2, $3, $4::integer, "
        "$5::integer, $6::integer)",
        {owner.Token, owner.Host, owner.User, QByteArray::number(owner.Process),
         afterLogisticsKod ? TParamValue(QByteArray::number(afterLogisticsKod)) : std::nullopt,
         QByteArray::number(count)}));
}

std::vector<PairRequest> SurePairRequests(const std::vector<SurePair> &pairs)
{
    std::vector<PairRequest> requests;
    for (const SurePair &pair : pairs) {
        PairRequest request;
        request.Billing = pair.Billing;
        request.Logistics = pair.Logistics;
        request.From = Origin::Band;
        request.Rank = 1;
        request.Score = pair.Score;
        request.RequireUnpaired = true;
        requests.push_back(std::move(request));
    }
    return requests;
}

} // namespace pairing

namespace pairing {

namespace {

QByteArray Codes(const std::vector<int> &codes)
{
    QByteArray text = "{";
    for (size_t i = 0; i < codes.size(); ++i)
        text += (i ? "," : "") + QByteArray::number(codes[i]);
    return text + "}";
}

// One short READ COMMITTED transaction around body, rolled back on failure.
template <class Body> auto InShortTransaction(TZConnection &connection, Body &&body)
{
    connection.StartTransaction("READ COMMITTED");
    try {
        auto result = body();
        connection.Commit();
        return result;
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

bool Executable(TZConnection &connection, const char *signature)
{
    const TRows result = connection.Execute(
        "SELECT coalesce(has_function_privilege(to_regprocedure($1), 'EXECUTE'), false)", {QByteArray(signature)});
    return result.Bool(0, 0);
}

} // namespace

bool HasRejections(TZConnection &connection)
{
    return Executable(connection, "public.kavro_nem_par_rogzit(integer[], integer[], text, text)");
}

std::vector<RejectedPair> RejectPairs(TZConnection &connection, const std::vector<SurePair> &pairs)
{
    std::vector<RejectedPair> written;
    if (pairs.empty())
        return written;
    std::vector<int> billing, logistics;
    for (const SurePair &pair : pairs) {
        billing.push_back(pair.Billing.Kod);
        logistics.push_back(pair.Logistics.Kod);
    }
    const TRows result = InShortTransaction(connection, [&] {
        return connection.Execute("SELECT r_kod_3, r_kod_4 FROM public.kavro_nem_par_rogzit($1::integer[], "
                                  "$2::integer[], $3, $4)",
                                  {Codes(billing), Codes(logistics), HostNameForSession(),
                                   OperatingSystemUserForSession()});
    });
    for (int i = 0; i < result.Count(); ++i)
        written.push_back({result.Int(i, 0), result.Int(i, 1)});
    return written;
}

void TakeBackRejections(TZConnection &connection, const std::vector<RejectedPair> &pairs)
{
    if (pairs.empty())
        return;
    std::vector<int> billing, logistics;
    for (const RejectedPair &pair : pairs) {
        billing.push_back(pair.BillingKod);
        logistics.push_back(pair.LogisticsKod);
    }
    InShortTransaction(connection, [&] {
        return connection.Execute("SELECT public.kavro_nem_par_visszavon($1::integer[], $2::integer[], $3, $4)",
                                  {Codes(billing), Codes(logistics), HostNameForSession(),
                                   OperatingSystemUserForSession()});
    });
}

std::vector<Rejection> RejectionsOf(TZConnection &connection, int logisticsKod)
{
    std::vector<Rejection> found;
    const TRows exists = connection.Execute("SELECT coalesce(has_table_privilege(to_regclass('public.kavro_nem_par'), "
                                            "'SELECT'), false)");
    if (!exists.Bool(0, 0))
        return found;
    const TRows result = connection.Execute(
        "SELECT partner_kod_3, coalesce(felhasznalo, adatbazis_felhasznalo) || coalesce('@' || gep, '') "
        "FROM public.kavro_nem_par WHERE partner_kod_4 = $1::integer",
        {QByteArray::number(logisticsKod)});
    for (int i = 0; i < result.Count(); ++i)
        found.push_back({result.Int(i, 0), FromWin1250(result.Bytes(i, 1))});
    return found;
}

BandSetup CheckNoneBandSetup(TZConnection &connection)
{
    BandSetup setup = CheckBandSetup(connection);
    if (!setup.Ready && !setup.Missing.contains(QStringLiteral("üres")))
        return setup;
    if (!Executable(connection, "public.kavro_biztos_nincs_foglal(text, text, text, integer, integer, integer)")) {
        setup.Ready = false;
        setup.Missing = QStringLiteral("A biztosan pár nélküli partnerek listája hiányzik az adatbázisból, vagy "
                                       "régi változatú. %1")
                            .arg(kRefreshHint);
        return setup;
    }
    const TRows filled = connection.Execute("SELECT EXISTS (SELECT 1 FROM public.kavro_biztos_nincs)");
    if (!filled.Bool(0, 0)) {
        setup.Ready = false;
        setup.Missing = QStringLiteral("A biztosan pár nélküli partnerek listája üres: még nem töltötték fel, vagy a "
                                       "legutóbbi feltöltés nem talált ilyen partnert. Az adatbázis tulajdonosa "
                                       "töltse fel, például: psql -d Kavrosoftix_egyesit_Data -c 'CALL "
                                       "kavro_biztos_frissit()'");
        return setup;
    }
    setup.Ready = true;
    setup.Missing.clear();
    return setup;
}

std::vector<SurePair> ClaimNonePage(WorkQueue &queue, int afterLogisticsKod, int count)
{
    const QueueOwner &owner = queue.Owner();
    const TRows result = queue.Call(
        "SELECT f_kod_4, f_nev_4, f_pont FROM public.kavro_biztos_nincs_foglal($1, $2, $3, $4::integer, "
        "$5::integer, $6::integer)",
        {owner.Token, owner.Host, owner.User, QByteArray::number(owner.Process),
         QByteArray::number(afterLogisticsKod), QByteArray::number(count)});
    std::vector<SurePair> rows;
    for (int i = 0; i < result.Count(); ++i) {
        SurePair row;
        row.Logistics = Partner{result.Int(i, 0), result.Value(i, 1)};
        row.Score = result.Double(i, 2);
        rows.push_back(std::move(row));
    }
    return rows;
}

int NoneRemaining(TZConnection &connection)
{
    return TRows(connection.Execute("SELECT count(*) FROM public.kavro_biztos_nincs_nyitott")).Int(0, 0);
}

} // namespace pairing
