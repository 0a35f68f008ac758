#pragma once

// What is paired: partners or items. A kind is described here once, and every
// piece of the core (store and undo, the service, the queue, the work queue,
// the export) takes it instead of naming tables of its own.

#include <QByteArray>
#include <QString>

namespace pairing {

struct PairKind {
    // The two systems' tables (side 3, side 4) and their columns.
    QByteArray Table3, Table4;
    QByteArray CodeColumn, NameColumn;
    // The pair table: one row names a thing of each side, with copies of its names.
    QByteArray PairTable;
    QByteArray Kod3, Nev3, Kod4, Nev4;
    // The journal beside the pair table (optional in the database; same
    // columns for the pair as the pair table).
    QByteArray Journal;
    // Advisory lock space: side 3 and 4 add their number; the work queue's
    // leases take +5 (schema/queue.sql).
    int LockSpace = 0;
    // Whether a stored pair's names are copied on the server from the side
    // tables (else they are the names as the operator's list showed them).
    bool NamesFromTables = false;
    // The "no counterpart" decisions: their table (keyed by the side-4 code
    // column), the function that records one, the merge's progress counts
    // and the set-up script that makes them (schema/decision.sql; the items'
    // are made from the partners' by schema/items.sql).
    QByteArray Decided, Decide, Progress;
    QString DecisionScript;
    // The work queue's functions: this name, then (), as_megujit, as_elenged,
    // t_masnal (schema/queue.sql; the items' are made by schema/items.sql),
    // and the set-up script that makes them.
    QByteArray Leases;
    QString LeaseScript;
    // The candidates' function and the set-up script that makes it
    // (schema/suggest.sql's for the partners, whose own call adds the tax
    // numbers; schema/item_ranking.sql's for the items).
    QByteArray Ranking;
    QString RankingScript;
    // The operator's own search among the side-3 things, scored as the
    // candidates are (the items' is made by the ranking's script; the
    // partners' search is in pairing/Suggestions).
    QByteArray Search;
    // The operator's word for one of them ("partner", "tétel"); both take the
    // same endings (-t, -ek, -e).
    QString Thing;

    bool operator==(const PairKind &o) const { return PairTable == o.PairTable; }
    bool operator!=(const PairKind &o) const { return !(*this == o); }

    static const PairKind &Partners();
    static const PairKind &Items();
};

inline const PairKind &PairKind::Partners()
{
    static const PairKind kind{"partner_3", "partner_4", "kod", "nev",
                               "partner_kodok", "partner_kod_3", "nev_3", "partner_kod_4", "nev_4",
                               "partner_kodok_naplo", 0x4B500000 /* "KP" */, false,
                               "public.partner_nincs_par", "public.kavro_nincs_par", "public.kavro_haladas",
                               QStringLiteral("decision.sql"),
                               "public.kavro_foglal", QStringLiteral("queue.sql"), "public.kavro_javaslatok",
                               QStringLiteral("suggest.sql"), QByteArray(), QStringLiteral("partner")};
    return kind;
}

inline const PairKind &PairKind::Items()
{
    static const PairKind kind{"tetel_3", "tetel_4", "kod", "lang_0000040e",
                               "tetel_kodok", "kod_3", "nev_3", "kod_4", "nev_4",
                               "tetel_kodok_naplo", 0x4B540000 /* "KT" */, true,
                               "public.tetel_nincs_par", "public.kavro_tetel_nincs_par",
                               "public.kavro_tetel_haladas", QStringLiteral("items.sql"),
                               "public.kavro_tetel_foglal", QStringLiteral("items.sql"), "public.kavro_tetel_javaslatok",
                               QStringLiteral("item_ranking.sql"), "public.kavro_tetel_kereses", QStringLiteral("tétel")};
    return kind;
}

// The statement with the kind's names in place of {pairs} (the pair table),
// {k3} {n3} {k4} {n4} (its columns), {t3} {t4} {kod} {nev} (the side tables
// and their columns), {journal}, {decided}, {decide}, {progress}, {leases},
// {ranking} and {search}.
inline QByteArray KindSql(const PairKind &kind, QByteArray text)
{
    return text.replace("{pairs}", kind.PairTable)
        .replace("{k3}", kind.Kod3)
        .replace("{n3}", kind.Nev3)
        .replace("{k4}", kind.Kod4)
        .replace("{n4}", kind.Nev4)
        .replace("{t3}", kind.Table3)
        .replace("{t4}", kind.Table4)
        .replace("{kod}", kind.CodeColumn)
        .replace("{nev}", kind.NameColumn)
        .replace("{journal}", kind.Journal)
        .replace("{decided}", kind.Decided)
        .replace("{decide}", kind.Decide)
        .replace("{progress}", kind.Progress)
        .replace("{leases}", kind.Leases)
        .replace("{ranking}", kind.Ranking)
        .replace("{search}", kind.Search);
}

} // namespace pairing
