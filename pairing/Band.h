#pragma once

// The sure band of a pair kind (the partners': schema/band.sql; the items':
// schema/item_ranking.sql): pairs whose best candidate leaves no doubt,
// claimed a page at a time through the kind's work queue and stored a page at
// a time through the pairing service (PairingService::StorePage), so that a
// pair another operator took meanwhile is refused for its row alone.

#include "pairing/Pairing.h"

#include <QString>

#include <vector>

namespace pairing {

class WorkQueue;

// Whether the database has the kind's band: its set-up script run (of the
// current version), the kind's work queue for the leases of the pages, and the
// band filled. Missing is a Hungarian sentence for the operator naming what
// to run; empty when the band can be read.
struct BandSetup {
    bool Ready = false;
    QString Missing;
};
BandSetup CheckBandSetup(TZConnection &connection, const PairKind &kind = PairKind::Partners());

struct SurePair {
    Partner Billing;   // side 3
    Partner Logistics; // side 4
    double Score = 0;  // the pair's score, 0..1
    // Sure by the partners' tax numbers (one taxpayer), not by their names
    // alone: MarkSameTaxpayer.
    bool SameTaxpayer = false;
    const PairKind *Kind = &PairKind::Partners();
};

// A page a window reviews.
constexpr int kSurePageSize = 50;

// Up to limit open sure pairs, by logistics code, starting after the code
// given (0: from the start), without claiming them. Open: both partners
// without a complete pair, both names as the refresh scored them
// (kavro_biztos_nyitott); as the claims, it passes by names the session's
// code page cannot carry.
std::vector<SurePair> SurePairs(TZConnection &connection, int limit = kSurePageSize, int afterLogisticsKod = 0,
                                const PairKind &kind = PairKind::Partners());

// How many sure pairs are still open.
int SurePairsRemaining(TZConnection &connection, const PairKind &kind = PairKind::Partners());

// Claims up to count open sure pairs for the queue's holder, by logistics
// code after afterLogisticsKod (0: a window new to the band, from where the
// server last found the first open pair), then from the start. Rows
// another window holds, and rows with a name the session's code page cannot
// carry, are passed by; the queue's other leases are given back. The leases
// are renewed and released through the queue (Renew, ReleaseAll). One short
// transaction; never waits for another window. The pairs are of the queue's
// kind.
std::vector<SurePair> ClaimSurePage(WorkQueue &queue, int afterLogisticsKod, int count = kSurePageSize);

// The items' quantities that a page of their band agrees on, one per pair
// as an operator reads them ("500 ml, 6x25"), read from each logistics item's
// name; empty for a name without quantities (the band holds only pairs whose
// quantities agree exactly).
std::vector<QString> SureQuantities(TZConnection &connection, const std::vector<SurePair> &pairs);

// Marks the partners' pairs that the refresh made from their tax numbers
// (schema/band/04-tax-pairs.sql: one taxpayer, however far apart the names
// are); on a band set up before that rule none is marked.
void MarkSameTaxpayer(TZConnection &connection, std::vector<SurePair> &pairs);

// The requests that store these pairs as the band's (journal action word
// "biztos" with the score), each only while both are unpaired; of the pairs'
// kind.
std::vector<PairRequest> SurePairRequests(const std::vector<SurePair> &pairs);

// A sure pair the operator unticked on a stored page: "not this pair". The
// band never offers it again; the suggestions page marks the candidate.
struct RejectedPair {
    int BillingKod = 0;
    int LogisticsKod = 0;
    const PairKind *Kind = &PairKind::Partners();
    bool operator==(const RejectedPair &o) const
    {
        return BillingKod == o.BillingKod && LogisticsKod == o.LogisticsKod && *Kind == *o.Kind;
    }
};

// Whether the set-up has the kind's rejected pairs (band.sql of version 4 for
// the partners, item_ranking.sql for the items).
bool HasRejections(TZConnection &connection, const PairKind &kind = PairKind::Partners());

// Records the pairs (of one kind) as rejected, journaled, in one short READ
// COMMITTED transaction; returns those this call wrote (a pair rejected
// before stays the earlier rejection's).
std::vector<RejectedPair> RejectPairs(TZConnection &connection, const std::vector<SurePair> &pairs);

// Takes rejections back (their page taken back; of one kind), journaled, in
// one transaction.
void TakeBackRejections(TZConnection &connection, const std::vector<RejectedPair> &pairs);

// Who rejected the pairs of a logistics partner: billing code -> "user@host".
struct Rejection {
    int BillingKod = 0;
    QString By;
};
std::vector<Rejection> RejectionsOf(TZConnection &connection, int logisticsKod,
                                    const PairKind &kind = PairKind::Partners());

// The sure "no counterpart" band (kavro_biztos_nincs): logistics partners whose
// best candidates are all far from them. A row's Billing is empty (code 0);
// Score is the best candidate's score.
BandSetup CheckNoneBandSetup(TZConnection &connection, const PairKind &kind = PairKind::Partners());
std::vector<SurePair> ClaimNonePage(WorkQueue &queue, int afterLogisticsKod, int count = kSurePageSize);
int NoneRemaining(TZConnection &connection, const PairKind &kind = PairKind::Partners());

} // namespace pairing
