#include "pairing/Band.h"

#include "pairing/Paired.h"

#include <libpq-fe.h>

#include <algorithm>

namespace pairing {

namespace {

// The version of schema/band.sql this code expects at least.
constexpr int kBandVersion = 1;

// The band's rows still to offer: both partners unpaired, both names as the
// refresh scored them. band: the band's table, or a part of it.
QByteArray OpenRows(const QByteArray &band = "public.kavro_biztos")
{
    const QByteArray complete = CompletePair(QStringLiteral("k")).toLatin1();
    return " FROM " + band + " b"
           " JOIN partner_3 p3 ON p3.kod = b.partner_kod_3 AND p3.nev = b.nev_3"
           " JOIN partner_4 p4 ON p4.kod = b.partner_kod_4 AND p4.nev = b.nev_4"
           " WHERE NOT EXISTS (SELECT 1 FROM partner_kodok k WHERE k.partner_kod_3 = b.partner_kod_3 AND " +
           complete +
           ")"
           "   AND NOT EXISTS (SELECT 1 FROM partner_kodok k WHERE k.partner_kod_4 = b.partner_kod_4 AND " +
           complete + ")";
}

TParamValue Cell(const PGresultPtr &result, int row, int column)
{
    if (PQgetisnull(result.get(), row, column))
        return std::nullopt;
    return QByteArray(PQgetvalue(result.get(), row, column), PQgetlength(result.get(), row, column));
}

} // namespace

BandSetup CheckBandSetup(TZConnection &connection)
{
    PGresultPtr result = connection.Execute(
        "SELECT to_regclass('public.kavro_biztos') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_biztos_verzio()') IS NOT NULL");
    BandSetup setup;
    bool current = PQgetvalue(result.get(), 0, 0)[0] == 't';
    if (current) {
        PGresultPtr version = connection.Execute("SELECT public.kavro_biztos_verzio()");
        current = QByteArray(PQgetvalue(version.get(), 0, 0)).toInt() >= kBandVersion;
    }
    setup.Ready = current;
    if (!current)
        setup.Missing = QStringLiteral(
            "A biztos párok listája hiányzik az adatbázisból, vagy régi változatú. Az adatbázis tulajdonosa "
            "futtassa le a band.sql beállító parancsfájlt (a forrásban schema/band.sql, telepítve "
            "/usr/share/kavro-egyesit/band.sql), majd töltse fel a listát, például: "
            "psql -d Kavrosoftix_egyesit_Data -f band.sql, utána "
            "psql -d Kavrosoftix_egyesit_Data -c 'CALL kavro_biztos_frissit()'");
    return setup;
}

std::vector<SurePair> SurePairs(TZConnection &connection, int limit, int afterLogisticsKod)
{
    // The band is read in windows of its own rows, by logistics code, and the
    // checks run on a window only: over the whole band the planner expects
    // almost no row to pass the name checks (two columns joined at once), so
    // it checks all of them before taking the first fifty (seconds at a
    // million partners). A window that leaves too few open rows (pairs stored
    // since) is followed by a larger one.
    std::vector<SurePair> pairs;
    if (limit <= 0)
        return pairs;
    int after = afterLogisticsKod;
    int window = std::max(2 * limit, 100);
    for (;;) {
        PGresultPtr result = connection.Execute(
            "SELECT b.partner_kod_3, p3.nev, b.partner_kod_4, p4.nev, b.pont" +
                OpenRows("(SELECT * FROM public.kavro_biztos WHERE partner_kod_4 > $1::integer"
                         " ORDER BY partner_kod_4 LIMIT $3::integer)") +
                " ORDER BY b.partner_kod_4 LIMIT $2::integer",
            {QByteArray::number(after), QByteArray::number(limit - int(pairs.size())), QByteArray::number(window)});
        for (int i = 0; i < PQntuples(result.get()); ++i) {
            SurePair pair;
            pair.Billing = Partner{atoi(PQgetvalue(result.get(), i, 0)), Cell(result, i, 1)};
            pair.Logistics = Partner{atoi(PQgetvalue(result.get(), i, 2)), Cell(result, i, 3)};
            pair.Score = QByteArray(PQgetvalue(result.get(), i, 4)).toDouble();
            pairs.push_back(std::move(pair));
        }
        if (int(pairs.size()) >= limit)
            return pairs;
        PGresultPtr end = connection.Execute(
            "SELECT count(*), max(partner_kod_4) FROM (SELECT partner_kod_4 FROM public.kavro_biztos"
            " WHERE partner_kod_4 > $1::integer ORDER BY partner_kod_4 LIMIT $2::integer) w",
            {QByteArray::number(after), QByteArray::number(window)});
        if (atoi(PQgetvalue(end.get(), 0, 0)) < window)
            return pairs; // the band read to its end
        after = atoi(PQgetvalue(end.get(), 0, 1));
        window = std::min(window * 4, 1000000);
    }
}

int SurePairsRemaining(TZConnection &connection)
{
    PGresultPtr result = connection.Execute("SELECT count(*)" + OpenRows());
    return atoi(PQgetvalue(result.get(), 0, 0));
}

std::vector<PageRowOutcome> SurePages::StorePage(TZConnection &connection, const std::vector<SurePair> &pairs)
{
    std::vector<PageRowOutcome> outcome;
    std::vector<StoredPair> stored;
    // Whatever was stored before a failure is still one page to take back.
    auto keep = [&] {
        if (!stored.empty())
            m_pages.push_back(std::move(stored));
    };
    try {
        for (const SurePair &pair : pairs) {
            PairRequest request;
            request.Billing = pair.Billing;
            request.Logistics = pair.Logistics;
            request.From = Origin::Band;
            request.Rank = 1;
            request.Score = pair.Score;
            request.RequireUnpaired = true;
            PageRowOutcome row;
            try {
                stored.push_back(StorePair(connection, request));
                row.Stored = true;
            } catch (const EPairingRefused &e) {
                row.Refusal = e.Message();
            }
            outcome.push_back(row);
        }
    } catch (...) {
        keep();
        throw;
    }
    keep();
    return outcome;
}

PageUndo SurePages::UndoLastPage(TZConnection &connection)
{
    if (m_pages.empty())
        throw Exception(QStringLiteral("Nincs visszavonható oldal"));
    std::vector<StoredPair> &page = m_pages.back();
    PageUndo undo;
    while (!page.empty()) {
        try {
            UndoPair(connection, page.back());
            ++undo.Undone;
        } catch (const EPairingRefused &e) {
            undo.Refusals << e.Message();
        }
        page.pop_back();
    }
    m_pages.pop_back();
    return undo;
}

} // namespace pairing
