#pragma once

// The pair table's rules: storing a pair and taking it back, in one transaction
// each. Pages reach them through PairingService. No widgets here; every failure
// is raised.

#include "db/Exceptions.h"
#include "db/ZConnection.h"

#include <functional>
#include <vector>

namespace pairing {

// A partner as a list showed it: its code, and its name exactly as the session
// delivered it (client-encoding bytes, or NULL).
struct Partner {
    int Kod = 0;
    TParamValue Nev;
};

// One row of partner_kodok, all four columns with their NULL-ness.
struct PairRow {
    TParamValue Kod3, Nev3, Kod4, Nev4;
    bool operator==(const PairRow &other) const
    {
        return Kod3 == other.Kod3 && Nev3 == other.Nev3 && Kod4 == other.Kod4 && Nev4 == other.Nev4;
    }
};

// Where a pairing came from; written to the journal.
enum class Origin { PartnerPage, Suggestion };

struct PairRequest {
    Partner Billing;   // side 3
    Partner Logistics; // side 4
    Origin From = Origin::PartnerPage;
    int Rank = 0;      // from a suggestion: the chosen candidate's place, 1 = best
    double Score = 0;  // from a suggestion: its similarity, 0..1
    // Store only while neither partner has a complete pair: when another operator
    // paired one of them meanwhile, nothing is written and EPairingRefused says so.
    // Off, an earlier pair of either partner is replaced (the partner page's rule).
    bool RequireUnpaired = false;
};

// What one stored pairing did; what taking it back needs.
struct StoredPair {
    PairRow Inserted;
    std::vector<PairRow> Replaced; // the rows its deletes removed
    // The session broke during COMMIT and the server, asked after the reconnect,
    // said the pair was stored: the operator should hear that it was.
    bool ConfirmedAfterReconnect = false;
};

// A pairing or an undo that the table's current state forbids; nothing was written.
class EPairingRefused : public Exception {
public:
    using Exception::Exception;
};

// Writes the new pair row inside the open transaction. The partner page posts it
// through its pair list, so that the list shows the row where it was inserted;
// empty: a plain INSERT of the four values.
using InsertStep = std::function<void()>;

// One transaction: both partner codes locked (a second pairing of either waits
// for this one), the earlier pair rows of both partners deleted, the new row
// inserted, a journal row where the journal table exists. Raises on failure;
// partner_kodok is then as it was. A session lost during COMMIT is looked at
// again after the reconnect: stored means returned, not stored means raised.
// No server check runs inside the transaction (a lost session cannot be rescued
// there); the caller runs one before, as Button1Click does.
StoredPair StorePair(TZConnection &connection, const PairRequest &request, const InsertStep &insert = {});

// Takes a pairing back in one transaction: the inserted row goes, the replaced
// rows come back exactly. When the inserted row is no longer there as it was
// stored (another operator, a grid edit), nothing is written and
// EPairingRefused says why in Hungarian.
void UndoPair(TZConnection &connection, const StoredPair &pair);

} // namespace pairing
