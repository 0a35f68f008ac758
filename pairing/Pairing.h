#pragma once

// The pair table's rules: storing a pair and taking it back, in one transaction
// each. Pages reach them through PairingService. No widgets here; every failure
// is raised.

#include "db/Exceptions.h"
#include "db/ZConnection.h"
#include "pairing/PairKind.h"

#include <vector>

namespace pairing {

// A partner (an item) as a list showed it: its code, and its name exactly as
// the session delivered it (client-encoding bytes, or NULL).
struct Partner {
    int Kod = 0;
    TParamValue Nev;
};

// One row of the pair table, all four columns with their NULL-ness.
struct PairRow {
    TParamValue Kod3, Nev3, Kod4, Nev4;
    bool operator==(const PairRow &other) const
    {
        return Kod3 == other.Kod3 && Nev3 == other.Nev3 && Kod4 == other.Kod4 && Nev4 == other.Nev4;
    }
};

// Where a pairing came from; written to the journal.
enum class Origin { PartnerPage, Suggestion, Band };

struct PairRequest {
    const PairKind *Kind = &PairKind::Partners();
    Partner Billing;   // side 3
    Partner Logistics; // side 4
    Origin From = Origin::PartnerPage;
    int Rank = 0;      // from a suggestion or the sure band: the candidate's place, 1 = best
    double Score = 0;  // from a suggestion or the sure band: its similarity, 0..1
    // Store only while neither partner has a complete pair: when another operator
    // paired one of them meanwhile, nothing is written and EPairingRefused says so.
    // Off, an earlier pair of either partner is replaced (the partner page's rule).
    bool RequireUnpaired = false;
    // Not a pair: the decision that Logistics has no billing counterpart
    // ("Nincs párja"; Billing is not used). Stored only while the partner has
    // neither a complete pair nor such a decision, whatever RequireUnpaired
    // says. Needs schema/decision.sql.
    bool NoCounterpart = false;
};

// What one stored pairing did; what taking it back needs.
struct StoredPair {
    const PairKind *Kind = &PairKind::Partners();
    PairRow Inserted;
    std::vector<PairRow> Replaced; // the rows its deletes removed
    // The session broke during COMMIT and the server, asked after the reconnect,
    // said the pair was stored: the operator should hear that it was.
    bool ConfirmedAfterReconnect = false;
    // The storing transaction's id (xid8, as text). Inserted is the row whose
    // xmin is this transaction: an identical row stored later by another
    // pairing is theirs, and an undo leaves it alone.
    QByteArray WrittenBy;
    // The answer to COMMIT was lost and the server could not tell how the
    // transaction ended (out of reach, or still at work): the pair may be
    // stored. It stays in the window's history; an undo takes it back only
    // where it did commit (the row's xmin is WrittenBy).
    bool OutcomeUnknown = false;
    // A "no counterpart" decision: Inserted is the row (0, placeholder, code,
    // name) it wrote, with the logistics name as the request had it and no
    // billing name; Replaced the partner's half rows it removed.
    bool NoCounterpart = false;
    // A pairing that ended the logistics partner's "no counterpart" decision:
    // the transaction that made the decision (its identity); the undo brings
    // it back when it restores the decision's row. Empty: none ended.
    QByteArray EndedDecision;
};

// A pairing or an undo that the table's current state forbids; nothing was written.
class EPairingRefused : public Exception {
public:
    using Exception::Exception;
};

// A pairing whose COMMIT was sent but whose outcome could not be learnt; the
// message tells the operator how to check. Pair is what it wrote if it did.
class ECommitOutcomeUnknown : public Exception {
public:
    ECommitOutcomeUnknown(const QString &message, StoredPair pair) : Exception(message), Pair(std::move(pair)) {}
    StoredPair Pair;
};

// One READ COMMITTED transaction, whatever the server's default: both codes
// locked (a second pairing of either waits for this one), the earlier pair rows
// of both partners (items) deleted, the new row inserted, a journal row where
// the journal table exists. Items' names are copied from their tables on the
// server; an item that is no longer there is refused. It reads no list: the
// locks last only as long as the writes. Raises on failure; the pair table is
// then as it was. A session lost
// during COMMIT is looked at again after the reconnect: stored means returned,
// not stored means raised, not known raises ECommitOutcomeUnknown.
// No server check runs inside the transaction (a lost session cannot be rescued
// there); the caller runs one before, as Button1Click does.
// A request with NoCounterpart records the decision instead, the same way: the
// logistics partner's lock, its half rows replaced by the decision's row, the
// decision and its journal row written by the set-up's function
// (kavro_nincs_par), the lease given back.
StoredPair StorePair(TZConnection &connection, const PairRequest &request);

// Takes a pairing back in one transaction: the row the pairing wrote goes, the
// replaced rows come back exactly. When that row is no longer there as it was
// stored (another operator, a grid edit, or another pairing of the same two
// partners that replaced it with an identical row), nothing is written and
// EPairingRefused says why in Hungarian; also when the pairing never committed
// (a pairing whose outcome was unknown).
// A decision is taken back the same way: its row goes (while the decision is
// still the one it made), the half rows come back, the decision row goes and
// is journaled.
void UndoPair(TZConnection &connection, const StoredPair &pair);

// What the operator is told when the kind's decisions' set-up is missing
// (schema/decision.sql, for the items schema/items.sql).
QString DecisionSetupMissing(const PairKind &kind);

} // namespace pairing
