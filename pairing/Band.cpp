#include "pairing/Band.h"
#include "pairing/SetupHint.h"

#include "pairing/WorkQueue.h"

#include "db/Rows.h"
#include "db/Win1250.h"
#include "pairing/Operator.h"

#include <algorithm>
#include <set>
#include <utility>

namespace pairing {

namespace {

// The set-up command also fills the band.
const QString kRefreshHint = SetupCommandHint(QStringLiteral("band.sql"));
// The items' band is filled by its own procedure (item_ranking.sql), also by
// the set-up command's refresh.
const QString kItemRefresh = QStringLiteral("kavro_tetel_biztos_frissit");

// Rows of (kod_4, nev_4, kod_3, nev_3, pont).
std::vector<SurePair> ReadPairs(const TRows &result, const PairKind &kind)
{
    std::vector<SurePair> pairs;
    for (int i = 0; i < result.Count(); ++i) {
        SurePair pair;
        pair.Logistics = Partner{result.Int(i, 0), result.Value(i, 1)};
        pair.Billing = Partner{result.Int(i, 2), result.Value(i, 3)};
        pair.Score = result.Double(i, 4);
        pair.Kind = &kind;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

bool Items(const PairKind &kind) { return kind == PairKind::Items(); }

QByteArray Codes(const std::vector<int> &codes)
{
    QByteArray text = "{";
    for (size_t i = 0; i < codes.size(); ++i)
        text += (i ? "," : "") + QByteArray::number(codes[i]);
    return text + "}";
}

// The server's name of a piece of the kind's band: the partners' as band.sql
// names it (kavro_biztos_nyitott), the items' as item_ranking.sql makes it
// from that one (kavro_tetel_biztos_nyitott).
QByteArray BandName(const PairKind &kind, const char *name)
{
    return (Items(kind) ? "public.kavro_tetel_" : "public.kavro_") + QByteArray(name);
}

// The version of the kind's band this code expects at least: band.sql's
// (kavro_biztos_verzio), item_ranking.sql's (kavro_tetel_biztos_verzio).
int BandVersionNeeded(const PairKind &kind) { return Items(kind) ? 1 : 2; }

// The band's statement with its names put in: {band} (the band's table),
// {open} (its open rows), {claim} (the claim of a page), {version} (the
// function that tells the band's version) and the kind's names of KindSql.
QByteArray BandSql(const PairKind &kind, const QByteArray &text)
{
    return KindSql(kind, text)
        .replace("{band}", BandName(kind, "biztos"))
        .replace("{open}", BandName(kind, "biztos_nyitott"))
        .replace("{claim}", BandName(kind, "biztos_foglal"))
        .replace("{version}", BandName(kind, "biztos_verzio"));
}

// What to run when the items' band is missing or empty.
BandSetup ItemBandMissing(bool empty)
{
    BandSetup setup;
    setup.Missing = empty ? QStringLiteral("A tételek biztos párjainak listája üres: még nem töltötték fel, vagy a "
                                           "legutóbbi feltöltés nem talált biztos párt. %1")
                                .arg(BandRefreshHint(kItemRefresh))
                          : QStringLiteral("A tételek biztos párjainak listája hiányzik az adatbázisból, vagy régi "
                                           "változatú. %1; utána töltse fel: psql -d Kavrosoftix_egyesit_Data -c "
                                           "'CALL kavro_tetel_biztos_frissit()'")
                                .arg(SetupCommandHint(PairKind::Items().RankingScript));
    return setup;
}

} // namespace

BandSetup CheckBandSetup(TZConnection &connection, const PairKind &kind)
{
    // Present and executable for this role: a script run before the role
    // existed granted nothing.
    const TRows result = connection.Execute(
        BandSql(kind, "SELECT to_regclass('{band}') IS NOT NULL"
                      "   AND coalesce(has_table_privilege(to_regclass('{open}'), 'SELECT'), false)"
                      "   AND coalesce(has_function_privilege(to_regprocedure("
                      "         '{claim}(text, text, text, integer, integer, integer)'), 'EXECUTE'), false)"
                      "   AND coalesce(has_function_privilege(to_regprocedure('{version}()'), 'EXECUTE'), false)"));
    bool current = result.Bool(0, 0);
    if (current) {
        const TRows version = connection.Execute(BandSql(kind, "SELECT {version}()"));
        current = version.Int(0, 0) >= BandVersionNeeded(kind);
    }
    if (!current && Items(kind))
        return ItemBandMissing(false);
    BandSetup setup;
    if (!current) {
        setup.Missing = QStringLiteral("A biztos párok listája hiányzik az adatbázisból, vagy régi változatú. %1")
                            .arg(kRefreshHint);
        return setup;
    }
    // The pages are claimed through the work queue's leases.
    const TRows taking = connection.Execute(
        "SELECT to_regprocedure($1) IS NOT NULL",
        {kind.Leases + "as_vesz(integer, text, text, text, integer)"});
    if (!CheckWorkQueueSetup(connection, kind).Ready || !taking.Bool(0, 0)) {
        setup.Missing = QStringLiteral("A biztos párok oldalait a munkasor foglalásai osztják szét a munkatársak "
                                       "között, ez pedig hiányzik az adatbázisból vagy régi változatú. %1")
                            .arg(SetupCommandHint(kind.LeaseScript));
        return setup;
    }
    const TRows filled = connection.Execute(BandSql(kind, "SELECT EXISTS (SELECT 1 FROM {band})"));
    if (!filled.Bool(0, 0)) {
        if (Items(kind))
            return ItemBandMissing(true);
        setup.Missing = QStringLiteral("A biztos párok listája üres: még nem töltötték fel, vagy a legutóbbi "
                                       "feltöltés nem talált biztos párt. %1")
                            .arg(BandRefreshHint());
        return setup;
    }
    setup.Ready = true;
    return setup;
}

std::vector<SurePair> SurePairs(TZConnection &connection, int limit, int afterLogisticsKod, const PairKind &kind)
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
        std::vector<SurePair> found = ReadPairs(
            connection.Execute(BandSql(kind, "SELECT v.{k4}, v.nev_4, v.{k3}, v.nev_3, v.pont"
                                             "  FROM (SELECT {k4} FROM {band} WHERE {k4} > $1::integer"
                                             "         ORDER BY {k4} LIMIT $3::integer) w"
                                             "  JOIN {open} v ON v.{k4} = w.{k4}"
                                             " ORDER BY v.{k4} LIMIT $2::integer"),
                               {QByteArray::number(after), QByteArray::number(limit - int(pairs.size())),
                                QByteArray::number(window)}),
            kind);
        for (SurePair &pair : found)
            pairs.push_back(std::move(pair));
        if (int(pairs.size()) >= limit)
            return pairs;
        const TRows end = connection.Execute(
            BandSql(kind, "SELECT count(*), max({k4}) FROM (SELECT {k4} FROM {band}"
                          " WHERE {k4} > $1::integer ORDER BY {k4} LIMIT $2::integer) w"),
            {QByteArray::number(after), QByteArray::number(window)});
        if (end.Int(0, 0) < window)
            return pairs; // the band read to its end
        after = end.Int(0, 1);
        window = std::min(window * 4, 1000000);
    }
}

int SurePairsRemaining(TZConnection &connection, const PairKind &kind)
{
    return TRows(connection.Execute(BandSql(kind, "SELECT count(*) FROM {open}"))).Int(0, 0);
}

std::vector<SurePair> ClaimSurePage(WorkQueue &queue, int afterLogisticsKod, int count)
{
    const QueueOwner &owner = queue.Owner();
    const PairKind &kind = queue.Kind();
    return ReadPairs(queue.CallClaim("SELECT f_kod_4, f_nev_4, f_kod_3, f_nev_3, f_pont FROM " +
                                         BandName(kind, "biztos_foglal") +
                                         "($1, $2, $3, $4::integer, $5::integer, $6::integer)",
                                     {owner.Token, owner.Host, owner.User, QByteArray::number(owner.Process),
                                      afterLogisticsKod ? TParamValue(QByteArray::number(afterLogisticsKod))
                                                        : std::nullopt,
                                      QByteArray::number(count)}),
                     kind);
}

std::vector<QString> SureQuantities(TZConnection &connection, const std::vector<SurePair> &pairs)
{
    std::vector<int> codes;
    for (const SurePair &pair : pairs)
        codes.push_back(pair.Logistics.Kod);
    // kavro_tetel_mas_meret words the quantities that differ from those
    // given: against their units alone, that is all of them.
    const TRows result = connection.Execute(
        "SELECT coalesce(public.kavro_tetel_mas_meret(ARRAY(SELECT split_part(y, ':', 1) || ':' FROM unnest(q.m) AS y), "
        "q.m), '')"
        "  FROM unnest($1::integer[]) WITH ORDINALITY AS u(kod, i)"
        "  LEFT JOIN public.tetel_4 t ON t.kod = u.kod"
        "  CROSS JOIN LATERAL (SELECT public.kavro_tetel_mennyisegek(coalesce(t.lang_0000040e, '')) AS m) q"
        " ORDER BY u.i",
        {Codes(codes)});
    std::vector<QString> quantities;
    for (int i = 0; i < result.Count(); ++i)
        quantities.push_back(FromWin1250(result.Bytes(i, 0)));
    return quantities;
}

void MarkSameTaxpayer(TZConnection &connection, std::vector<SurePair> &pairs)
{
    std::vector<int> codes;
    for (const SurePair &pair : pairs)
        if (!Items(*pair.Kind))
            codes.push_back(pair.Logistics.Kod);
    if (codes.empty())
        return;
    // The row as JSON: a band set up before the column had none, and reads false.
    const TRows result = connection.Execute("SELECT b.partner_kod_4, b.partner_kod_3 FROM public.kavro_biztos b"
                                            " WHERE b.partner_kod_4 = ANY ($1::integer[])"
                                            "   AND coalesce((to_jsonb(b) ->> 'adoszam')::boolean, false)",
                                            {Codes(codes)});
    std::set<std::pair<int, int>> marked;
    for (int i = 0; i < result.Count(); ++i)
        marked.insert({result.Int(i, 0), result.Int(i, 1)});
    for (SurePair &pair : pairs)
        pair.SameTaxpayer = !Items(*pair.Kind) && marked.count({pair.Logistics.Kod, pair.Billing.Kod}) > 0;
}

std::vector<PairRequest> SurePairRequests(const std::vector<SurePair> &pairs)
{
    std::vector<PairRequest> requests;
    for (const SurePair &pair : pairs) {
        PairRequest request;
        request.Kind = pair.Kind;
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

bool Executable(TZConnection &connection, const QByteArray &signature)
{
    const TRows result = connection.Execute(
        "SELECT coalesce(has_function_privilege(to_regprocedure($1), 'EXECUTE'), false)", {signature});
    return result.Bool(0, 0);
}

} // namespace

bool HasRejections(TZConnection &connection, const PairKind &kind)
{
    return Executable(connection, BandName(kind, "nem_par_rogzit(integer[], integer[], text, text)"));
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
    const PairKind &kind = *pairs.front().Kind;
    const TRows result = InShortTransaction(connection, [&] {
        return connection.Execute("SELECT r_kod_3, r_kod_4 FROM " + BandName(kind, "nem_par_rogzit") +
                                      "($1::integer[], $2::integer[], $3, $4)",
                                  {Codes(billing), Codes(logistics), HostNameForSession(),
                                   OperatingSystemUserForSession()});
    });
    for (int i = 0; i < result.Count(); ++i)
        written.push_back({result.Int(i, 0), result.Int(i, 1), &kind});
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
        return connection.Execute("SELECT " + BandName(*pairs.front().Kind, "nem_par_visszavon") +
                                      "($1::integer[], $2::integer[], $3, $4)",
                                  {Codes(billing), Codes(logistics), HostNameForSession(),
                                   OperatingSystemUserForSession()});
    });
}

std::vector<Rejection> RejectionsOf(TZConnection &connection, int logisticsKod, const PairKind &kind)
{
    std::vector<Rejection> found;
    const TRows exists = connection.Execute("SELECT coalesce(has_table_privilege(to_regclass($1), 'SELECT'), false)",
                                            {BandName(kind, "nem_par")});
    if (!exists.Bool(0, 0))
        return found;
    const TRows result = connection.Execute(
        BandSql(kind, "SELECT {k3}, coalesce(felhasznalo, adatbazis_felhasznalo) || coalesce('@' || gep, '') "
                      "FROM " + BandName(kind, "nem_par") + " WHERE {k4} = $1::integer"),
        {QByteArray::number(logisticsKod)});
    for (int i = 0; i < result.Count(); ++i)
        found.push_back({result.Int(i, 0), FromWin1250(result.Bytes(i, 1))});
    return found;
}

BandSetup CheckNoneBandSetup(TZConnection &connection, const PairKind &kind)
{
    BandSetup setup = CheckBandSetup(connection, kind);
    if (!setup.Ready && !setup.Missing.contains(QStringLiteral("üres")))
        return setup;
    if (!Executable(connection, BandName(kind, "biztos_nincs_foglal(text, text, text, integer, integer, integer)"))) {
        setup.Ready = false;
        setup.Missing = Items(kind)
                            ? QStringLiteral("A biztosan pár nélküli tételek listája hiányzik az adatbázisból, vagy "
                                             "régi változatú. %1; utána töltse fel: psql -d Kavrosoftix_egyesit_Data "
                                             "-c 'CALL kavro_tetel_biztos_frissit()'")
                                  .arg(SetupCommandHint(PairKind::Items().RankingScript))
                            : QStringLiteral("A biztosan pár nélküli partnerek listája hiányzik az adatbázisból, vagy "
                                             "régi változatú. %1")
                                  .arg(kRefreshHint);
        return setup;
    }
    const TRows filled = connection.Execute("SELECT EXISTS (SELECT 1 FROM " + BandName(kind, "biztos_nincs") + ")");
    if (!filled.Bool(0, 0)) {
        setup.Ready = false;
        setup.Missing =
            Items(kind)
                ? QStringLiteral("A biztosan pár nélküli tételek listája üres: még nem töltötték fel, vagy a "
                                 "legutóbbi feltöltés nem talált ilyen tételt. %1")
                      .arg(BandRefreshHint(kItemRefresh))
                : QStringLiteral("A biztosan pár nélküli partnerek listája üres: még nem töltötték fel, vagy a "
                                 "legutóbbi feltöltés nem talált ilyen partnert. A lista az adószámokból "
                                 "készül: amíg a tulajdonos nem nevezi meg a partner_3 és a partner_4 "
                                 "adószám-oszlopát (kavro.adoszam_3, kavro.adoszam_4, lásd docs/band.md), "
                                 "üres marad. %1")
                      .arg(BandRefreshHint());
        return setup;
    }
    setup.Ready = true;
    setup.Missing.clear();
    return setup;
}

std::vector<SurePair> ClaimNonePage(WorkQueue &queue, int afterLogisticsKod, int count)
{
    const QueueOwner &owner = queue.Owner();
    const PairKind &kind = queue.Kind();
    const TRows result = queue.Call(
        "SELECT f_kod_4, f_nev_4, f_pont FROM " + BandName(kind, "biztos_nincs_foglal") +
            "($1, $2, $3, $4::integer, $5::integer, $6::integer)",
        {owner.Token, owner.Host, owner.User, QByteArray::number(owner.Process),
         QByteArray::number(afterLogisticsKod), QByteArray::number(count)});
    std::vector<SurePair> rows;
    for (int i = 0; i < result.Count(); ++i) {
        SurePair row;
        row.Kind = &kind;
        row.Logistics = Partner{result.Int(i, 0), result.Value(i, 1)};
        row.Score = result.Double(i, 2);
        rows.push_back(std::move(row));
    }
    return rows;
}

int NoneRemaining(TZConnection &connection, const PairKind &kind)
{
    return TRows(connection.Execute("SELECT count(*) FROM " + BandName(kind, "biztos_nincs_nyitott"))).Int(0, 0);
}

} // namespace pairing
