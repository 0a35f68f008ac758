#pragma once

// Ranked billing candidates for an unpaired logistics partner. The ranking runs
// in the server on normalised names (schema/suggest.sql); this is the one code
// path the suggestions page, the evaluation command and the benchmark use.

#include "db/ZConnection.h"
#include "pairing/PairKind.h"

#include <QString>

#include <optional>
#include <vector>

namespace pairing {

// Whether the database has what the ranking needs (extensions, the normalising
// function, the indexes). Missing is a Hungarian sentence for the operator that
// names the set-up script to run; empty when everything is there.
struct SuggestSetup {
    bool Ready = false;
    QString Missing;
};
SuggestSetup CheckSuggestSetup(TZConnection &connection);
// The same for a kind: the partners' above; the items' ranking function and
// its index (schema/item_ranking.sql).
SuggestSetup CheckSuggestSetup(TZConnection &connection, const PairKind &kind);

// How the legal forms of the two names compare.
enum class LegalFormMatch {
    Same,      // both name the same legal form
    Different, // both name one, and they differ
    OneMissing // one name (or both) carries none
};

struct Candidate {
    int Kod = 0;                // billing partner code
    TParamValue Nev;            // its name, client-encoding bytes
    double Score = 0;           // what the list is sorted by, 0..1
    double NameScore = 0;       // similarity of the names without legal form, 0..1
    LegalFormMatch LegalForm = LegalFormMatch::OneMissing;
    std::optional<bool> TaxNumberMatch; // set only when tax number columns are configured
    bool Tie = false;           // scores equal to a neighbour's: the ranking cannot tell them apart
    QString RejectedBy;         // rejected as this partner's pair on a page of the sure band: by whom
    int AlsoBestFor = 0;        // other unpaired logistics partners whose best candidate this is
                                // (counted for candidates of 50% or more: those it suits at least
                                // as well as this one, among ten whose name shares a key with its
                                // own: the same words, or one word apart)
    // Items only: how the quantities agree (2 the same, 1 one side lacks a
    // kind the other writes, 0 another size) and, for another size, the
    // candidate's quantities that differ ("6x25", "500 ml").
    std::optional<int> Quantities;
    QString OtherSize;
};

// Optional tax number columns (the first 8 digits must agree); empty: not used.
struct TaxNumberColumns {
    QString Billing;   // column of partner_3
    QString Logistics; // column of partner_4
};

// The tax number columns named in the program's settings file, section
// [suggestions], keys tax_number_billing and tax_number_logistics; empty (not
// used) unless both are set.
TaxNumberColumns TaxNumberColumnsSetting();

// The best unpaired billing partners for one logistics partner, best first; at
// most limit (1..10). Partners in a complete pair are never offered.
std::vector<Candidate> Candidates(TZConnection &connection, int logisticsKod, int limit = 5,
                                  const TaxNumberColumns &taxNumbers = {});
// The same for a kind: the partners' above (with the settings' tax number
// columns); for the items the item ranking's (Score = NameScore, its ties; no
// legal form; Quantities and OtherSize).
std::vector<Candidate> Candidates(TZConnection &connection, const PairKind &kind, int logisticsKod, int limit = 5);

// Billing partners with a word beginning with each typed word (normalised as
// the names are; a word shorter than three letters must be a whole word), for
// the operator's own search when no candidate fits; unpaired only, best match
// first. Empty text: none. Raises Exception with a Hungarian hint for the
// operator when no typed word has three letters or more: such a search could
// not use the word index and would read the whole table.
// With a logistics partner (againstKod), the hits are scored against its name
// by the candidates' own scoring (name, legal form, the tax numbers when
// taxNumbers are given; every field as Candidates fills it but AlsoBestFor),
// and come in that order: a name found both ways shows the same percentage.
// Without one, against the typed text.
std::vector<Candidate> SearchBilling(TZConnection &connection, const QString &text, int againstKod = 0,
                                     const TaxNumberColumns &taxNumbers = {}, int limit = 50);
// The same for a kind: the partners' above (with the settings' tax number
// columns); for the items the item search ({search}): billing items whose
// words begin with the typed words, whose quantities hold the typed ones in
// any spelling, or, for digits alone, of that code; unpaired, scored against
// logistics item againstKod as its candidates are (every field as Candidates
// fills it) and in their order. Items need againstKod: without one, none.
std::vector<Candidate> SearchBilling(TZConnection &connection, const PairKind &kind, const QString &text,
                                     int againstKod, int limit = 50);
// Whether the kind's search is set up: always for the partners (part of their
// ranking's set-up); for the items its function, else Missing says what to run.
SuggestSetup CheckSearchSetup(TZConnection &connection, const PairKind &kind);

} // namespace pairing
