#include "pairing/Suggestions.h"

#include "pairing/Band.h"
#include "pairing/SetupHint.h"

#include "db/Exceptions.h"
#include "db/Rows.h"
#include "db/Win1250.h"
#include "pairing/Paired.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace pairing {

namespace {

// The version of schema/suggest.sql this code expects at least (version 7 is
// faster and counts no competing claim by trade words alone; version 6 ranks
// the same).
constexpr int kSetupVersion = 6;

const QString kScriptHint = SetupCommandHint(QStringLiteral("suggest.sql"));

// A billing partner p3 is offered while no complete pair names it (a half row,
// the other code NULL or 0, does not count).
QByteArray BillingUnpaired()
{
    return "NOT EXISTS (SELECT 1 FROM partner_kodok k WHERE k.partner_kod_3 = p3.kod AND " +
           CompletePair(QStringLiteral("k")).toLatin1() + ")";
}

LegalFormMatch CompareForms(const TRows &result, int row, int billingColumn, int logisticsColumn)
{
    if (result.IsNull(row, billingColumn) || result.IsNull(row, logisticsColumn))
        return LegalFormMatch::OneMissing;
    return result.Bytes(row, billingColumn) == result.Bytes(row, logisticsColumn) ? LegalFormMatch::Same
                                                                                     : LegalFormMatch::Different;
}

// Scores equal to a neighbour's are ties; the list order among them means nothing.
void MarkTies(std::vector<Candidate> &candidates)
{
    for (size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].Score == candidates[i - 1].Score) {
            candidates[i].Tie = true;
            candidates[i - 1].Tie = true;
        }
    }
}

// The name of a configured column of the table as the server spells it, or
// raises: the setting is text from a file. The server function quotes it again.
QByteArray CheckedColumn(TZConnection &connection, const char *table, const QString &column,
                         const QString &sideName)
{
    const TRows result = connection.Execute(
        "SELECT a.attname FROM pg_attribute a "
        "WHERE a.attrelid = to_regclass($1) AND a.attname = $2 AND a.attnum > 0 AND NOT a.attisdropped",
        {QByteArray(table), ToWin1250(column)});
    if (result.Count() != 1)
        throw Exception(QStringLiteral("A beállításokban megadott adószám-oszlop („%1”) nem található a %2 "
                                       "partnereinek táblájában. Javítsa a beállítást, vagy hagyja üresen.")
                            .arg(column, sideName));
    return result.Bytes(0, 0);
}

// The configured tax number columns as bound values, checked; both NULL (not
// used) unless both are set.
struct TaxParams {
    bool Used = false;
    TParamValue Billing, Logistics;
};
TaxParams CheckedTaxParams(TZConnection &connection, const TaxNumberColumns &taxNumbers)
{
    TaxParams params;
    if (taxNumbers.Billing.isEmpty() || taxNumbers.Logistics.isEmpty())
        return params;
    params.Used = true;
    params.Billing = CheckedColumn(connection, "partner_3", taxNumbers.Billing, QStringLiteral("számlázó rendszer"));
    params.Logistics =
        CheckedColumn(connection, "partner_4", taxNumbers.Logistics, QStringLiteral("logisztikai rendszer"));
    return params;
}

// Rows of code, name, score, name score, the two legal forms, tax number
// agreement and the competing claims, as kavro_javaslatok returns them.
std::vector<Candidate> ReadCandidates(const TRows &result, bool useTax)
{
    std::vector<Candidate> candidates;
    const int rows = result.Count();
    candidates.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        Candidate c;
        c.Kod = result.Bytes(row, 0).toInt();
        c.Nev = result.Bytes(row, 1);
        c.Score = result.Bytes(row, 2).toDouble();
        c.NameScore = result.Bytes(row, 3).toDouble();
        c.LegalForm = CompareForms(result, row, 4, 5);
        if (useTax)
            c.TaxNumberMatch = !result.IsNull(row, 6) && result.Bytes(row, 6) == "t";
        c.AlsoBestFor = result.Bytes(row, 7).toInt();
        candidates.push_back(std::move(c));
    }
    return candidates;
}

// Rows of the item ranking's columns (kod, nev, pont, holtverseny, mennyiseg,
// mas_meret): the candidates and the search hits alike.
const char kItemColumns[] = "kod, nev, pont, holtverseny, mennyiseg, mas_meret";
std::vector<Candidate> ReadItemCandidates(const TRows &result)
{
    std::vector<Candidate> candidates;
    for (int row = 0; row < result.Count(); ++row) {
        Candidate c;
        c.Kod = result.Int(row, 0);
        c.Nev = result.Value(row, 1);
        c.Score = c.NameScore = result.Double(row, 2);
        c.Tie = result.Bool(row, 3);
        if (!result.IsNull(row, 4))
            c.Quantities = result.Int(row, 4);
        if (const TParamValue size = result.Value(row, 5))
            c.OtherSize = FromWin1250(*size);
        candidates.push_back(std::move(c));
    }
    return candidates;
}

// A candidate an operator rejected on a page of the kind's sure band says so, and who.
void MarkRejections(TZConnection &connection, int logisticsKod, std::vector<Candidate> &candidates,
                    const PairKind &kind = PairKind::Partners())
{
    if (candidates.empty())
        return;
    for (const Rejection &rejection : RejectionsOf(connection, logisticsKod, kind))
        for (Candidate &candidate : candidates)
            if (candidate.Kod == rejection.BillingKod)
                candidate.RejectedBy = rejection.By;
}

} // namespace

SuggestSetup CheckSuggestSetup(TZConnection &connection)
{
    const TRows result = connection.Execute(
        "SELECT (SELECT count(*) FROM pg_extension WHERE extname IN ('pg_trgm', 'unaccent')) = 2, "
        "       to_regprocedure('public.kavro_javaslat_verzio()') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_nev_mag(text)') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_nev_forma(text)') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_nev_pont(text, text, text, text)') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_javaslatok(integer, integer, integer, name, name)') IS NOT NULL "
        "   AND to_regprocedure('public.kavro_pontozas(integer, integer[], name, name)') IS NOT NULL, "
        "       (SELECT count(*) FROM pg_index i "
        "         WHERE i.indexrelid IN (to_regclass('partner_3_nev_mag_trgm_idx'), "
        "                                to_regclass('partner_3_nev_kulcs_idx'), "
        "                                to_regclass('partner_4_nev_kulcs_idx'), "
        "                                to_regclass('partner_3_nev_szo_idx')) "
        "           AND i.indisvalid) = 4, "
        // Every candidate's pair is looked up by either code: without an index
        // starting with each, every look-up reads the whole pair table.
        "       (SELECT count(DISTINCT a.attname) FROM pg_index i "
        "          JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
        "         WHERE i.indrelid = to_regclass('partner_kodok') AND i.indisvalid "
        "           AND a.attname IN ('partner_kod_3', 'partner_kod_4')) = 2");
    const bool extensions = result.Bytes(0, 0) == "t";
    const bool functions = result.Bytes(0, 1) == "t";
    const bool indexes = result.Bytes(0, 2) == "t";
    const bool pairIndexes = result.Bytes(0, 3) == "t";

    bool current = false;
    if (functions) {
        const TRows version = connection.Execute("SELECT public.kavro_javaslat_verzio()");
        current = version.Bytes(0, 0).toInt() >= kSetupVersion;
    }

    QStringList missing;
    if (!extensions)
        missing << QStringLiteral("a pg_trgm és az unaccent bővítmény");
    if (!functions)
        missing << QStringLiteral("a nevek egységesítő függvényei");
    else if (!current)
        missing << QStringLiteral("a nevek egységesítő függvényeinek új változata");
    if (!indexes)
        missing << QStringLiteral("a partnernevek keresőindexei");
    if (!pairIndexes)
        missing << QStringLiteral("a párosítások táblájának indexei");

    SuggestSetup setup;
    setup.Ready = missing.isEmpty();
    if (!setup.Ready)
        setup.Missing = QStringLiteral("A javaslatokhoz hiányzik az adatbázisból: %1. %2")
                            .arg(missing.join(QStringLiteral(", ")), kScriptHint);
    return setup;
}

SuggestSetup CheckSuggestSetup(TZConnection &connection, const PairKind &kind)
{
    if (kind == PairKind::Partners())
        return CheckSuggestSetup(connection);
    const TRows result = connection.Execute(
        KindSql(kind, "SELECT coalesce(has_function_privilege(to_regprocedure('{ranking}(integer, integer)'), "
                      "'EXECUTE'), false) AND EXISTS (SELECT 1 FROM pg_index i WHERE i.indexrelid = "
                      "to_regclass('{t3}_meret_kulcs_idx') AND i.indisvalid)"));
    SuggestSetup setup;
    setup.Ready = result.Bool(0, 0);
    if (!setup.Ready)
        setup.Missing = QStringLiteral("A %1ek javaslataihoz hiányzik az adatbázisból a nevek összevetése. %2")
                            .arg(kind.Thing, SetupCommandHint(kind.RankingScript));
    return setup;
}

TaxNumberColumns TaxNumberColumnsSetting()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kavrosoftix"),
                       QStringLiteral("egyesit"));
    TaxNumberColumns columns;
    columns.Billing = settings.value(QStringLiteral("suggestions/tax_number_billing")).toString().trimmed();
    columns.Logistics = settings.value(QStringLiteral("suggestions/tax_number_logistics")).toString().trimmed();
    if (columns.Billing.isEmpty() || columns.Logistics.isEmpty())
        return {};
    return columns;
}

std::vector<Candidate> Candidates(TZConnection &connection, int logisticsKod, int limit,
                                  const TaxNumberColumns &taxNumbers)
{
    limit = std::clamp(limit, 1, 10);
    const TaxParams tax = CheckedTaxParams(connection, taxNumbers);

    // One more than asked for: whether the last one shown ties with the next.
    // When the name keys find too few, the nearest cores a few times more than
    // that: the legal form reorders them.
    const int fetch = limit + 1;
    const int pool = std::max(20, 3 * fetch);
    const TRows result = connection.Execute(
        "SELECT j_kod, j_nev, j_pont, j_nevpont, j_forma, j_l_forma, j_ado, j_masnak"
        "  FROM public.kavro_javaslatok($1, $2, $3, $4, $5)",
        {QByteArray::number(logisticsKod), QByteArray::number(fetch), QByteArray::number(pool), tax.Billing,
         tax.Logistics});

    std::vector<Candidate> candidates = ReadCandidates(result, tax.Used);
    MarkTies(candidates);
    if (int(candidates.size()) > limit)
        candidates.resize(limit);
    MarkRejections(connection, logisticsKod, candidates);
    return candidates;
}

std::vector<Candidate> Candidates(TZConnection &connection, const PairKind &kind, int logisticsKod, int limit)
{
    if (kind == PairKind::Partners())
        return Candidates(connection, logisticsKod, limit, TaxNumberColumnsSetting());
    limit = std::clamp(limit, 1, 10);
    std::vector<Candidate> candidates = ReadItemCandidates(
        connection.Execute(KindSql(kind, QByteArray("SELECT ") + kItemColumns + " FROM {ranking}($1::integer, $2::integer)"),
                           {QByteArray::number(logisticsKod), QByteArray::number(limit)}));
    MarkRejections(connection, logisticsKod, candidates, kind);
    return candidates;
}

SuggestSetup CheckSearchSetup(TZConnection &connection, const PairKind &kind)
{
    SuggestSetup setup;
    if (kind.Search.isEmpty()) {
        setup.Ready = true;
        return setup;
    }
    const TRows result = connection.Execute(KindSql(
        kind, "SELECT coalesce(has_function_privilege(to_regprocedure('{search}(text, integer, integer)'), 'EXECUTE'), "
              "false)"));
    setup.Ready = result.Bool(0, 0);
    if (!setup.Ready)
        setup.Missing = QStringLiteral("A %1ek kézi kereséséhez hiányzik az adatbázisból a kereső függvény. %2")
                            .arg(kind.Thing, SetupCommandHint(kind.RankingScript));
    return setup;
}

std::vector<Candidate> SearchBilling(TZConnection &connection, const PairKind &kind, const QString &text,
                                     int againstKod, int limit)
{
    if (kind == PairKind::Partners())
        return SearchBilling(connection, text, againstKod, TaxNumberColumnsSetting(), limit);
    if (text.trimmed().isEmpty() || againstKod == 0)
        return {};
    // The text is a bound value: the function reads it as a name.
    std::vector<Candidate> found = ReadItemCandidates(connection.Execute(
        KindSql(kind, QByteArray("SELECT ") + kItemColumns + " FROM {search}($1::text, $2::integer, $3::integer)"),
        {ToWin1250(text), QByteArray::number(againstKod), QByteArray::number(std::clamp(limit, 1, 200))}));
    MarkRejections(connection, againstKod, found, kind);
    return found;
}

std::vector<Candidate> SearchBilling(TZConnection &connection, const QString &text, int againstKod,
                                     const TaxNumberColumns &taxNumbers, int limit)
{
    limit = std::clamp(limit, 1, 500);
    // The typed words, normalised as the names are (an abbreviation's period
    // dropped); each must begin a word of the core.
    const TRows words = connection.Execute(
        "SELECT w FROM unnest(string_to_array(replace(public.kavro_nev_mag($1), '.', ''), ' ')) AS w "
        "WHERE w NOT IN ('', 'es') LIMIT 8",
        {ToWin1250(text)});
    const int wordCount = words.Count();
    if (wordCount == 0)
        return {};

    // The word index (kavro_nev_szavak) holds every word as "x<word>". A word
    // of three letters or more is looked up as the beginning of words; a
    // shorter one only as a whole word: as a beginning it would stand for a
    // good part of the index, and without a longer word beside it even as a
    // whole word ("a", "kő") for too many names.
    QByteArray query;
    bool longWord = false;
    for (int i = 0; i < wordCount; ++i) {
        const QByteArray word = words.Bytes(i, 0);
        // The words hold letters and digits only: quoting is enough.
        query += (i ? " & 'x" : "'x") + word + (word.size() >= 3 ? "':*" : "'");
        longWord |= word.size() >= 3;
    }
    if (!longWord)
        throw Exception(QStringLiteral("A kereséshez írjon be legalább egy három- vagy többbetűs szót."));

    // At most 1000 names are read, ordered by a rough score (the folded names'
    // trigram similarity), the best ones scored on the core: a common
    // beginning cannot make the search read the whole table.
    TParamValues params{ToWin1250(text), QByteArray::number(limit), query};
    QByteArray sql =
        "WITH q AS (SELECT public.kavro_nev_mag($1) AS mag,"
        "                  public.unaccent('public.unaccent'::regdictionary, lower($1)) AS durva),"
        " hits AS (SELECT p3.kod, p3.nev FROM partner_3 p3"
        "           WHERE public.kavro_nev_szavak(p3.nev) @@ $3::tsquery AND p3.kod <> 0"
        "             AND " +
        BillingUnpaired() +
        "           LIMIT 1000),"
        " rough AS MATERIALIZED (SELECT h.kod, h.nev FROM hits h CROSS JOIN q"
        "            ORDER BY public.similarity(public.unaccent('public.unaccent'::regdictionary, lower(h.nev)),"
        "                                       q.durva) DESC, h.kod"
        "            LIMIT 2 * $2)";
    // Columns as kavro_javaslatok returns them (no competing claims counted).
    const TaxParams tax = againstKod ? CheckedTaxParams(connection, taxNumbers) : TaxParams();
    if (againstKod == 0) {
        sql += " SELECT s.kod, s.nev, s.nevpont, s.nevpont, NULL::text, NULL::text, NULL::boolean, 0"
               "   FROM (SELECT r.kod, r.nev, public.kavro_mag_pont(public.kavro_nev_mag(r.nev), q.mag) AS nevpont"
               "           FROM rough r CROSS JOIN q) s"
               "  ORDER BY s.nevpont DESC, s.nev, s.kod LIMIT $2";
    } else {
        // Scored as the candidates are, by the same function.
        params.insert(params.end(), {QByteArray::number(againstKod), tax.Billing, tax.Logistics});
        sql += " SELECT s.kod, s.nev, s.vegso, s.nevpont, s.forma, s.l_forma, s.ado, 0"
               "   FROM public.kavro_pontozas($4::integer, ARRAY(SELECT r.kod FROM rough r), $5::name, $6::name) s"
               "  ORDER BY s.vegso DESC, s.nevpont DESC, s.nev, s.kod LIMIT $2";
    }
    std::vector<Candidate> found = ReadCandidates(connection.Execute(sql, params), tax.Used);
    MarkTies(found);
    if (againstKod)
        MarkRejections(connection, againstKod, found);
    return found;
}

} // namespace pairing
