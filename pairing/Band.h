#pragma once

// The sure band (schema/band.sql): pairs whose best candidate leaves no doubt,
// read a page at a time and stored a page at a time. Every pair is stored and
// taken back through StorePair / UndoPair, one transaction each, so a pair
// another operator took meanwhile is refused for its row alone.

#include "pairing/Pairing.h"

#include <QString>

#include <vector>

namespace pairing {

// Whether the database has the band (band.sql run, and filled at least once).
// Missing is a Hungarian sentence for the operator naming what to run; empty
// when the band can be read.
struct BandSetup {
    bool Ready = false;
    QString Missing;
};
BandSetup CheckBandSetup(TZConnection &connection);

struct SurePair {
    Partner Billing;   // side 3
    Partner Logistics; // side 4
    double Score = 0;  // the pair's score, 0..1
};

// Up to limit sure pairs, by logistics code, starting after the code given
// (0: from the start). Pairs whose partners have a complete pair by now, or
// whose names changed since the refresh, are left out.
std::vector<SurePair> SurePairs(TZConnection &connection, int limit = 50, int afterLogisticsKod = 0);

// How many sure pairs are still unpaired, as SurePairs reads them.
int SurePairsRemaining(TZConnection &connection);

// What storing one pair of a page did.
struct PageRowOutcome {
    bool Stored = false;
    QString Refusal; // not stored: why, in Hungarian (another operator paired one of them)
};

// What taking a page back did.
struct PageUndo {
    int Undone = 0;
    QStringList Refusals; // pairs that could not be taken back, and why
};

// The pages one operator stored, newest last.
class SurePages {
public:
    // Stores each pair while both partners are still unpaired; a pair that
    // is not is refused on its row and the rest are stored. The outcome has
    // one entry per pair, in order. A failure other than a refusal (a lost
    // session) is raised; the pairs stored before it still make the last
    // page, for UndoLastPage.
    std::vector<PageRowOutcome> StorePage(TZConnection &connection, const std::vector<SurePair> &pairs);

    bool IsEmpty() const { return m_pages.empty(); }

    // Takes every pair of the newest page back, newest first. A pair that
    // cannot be taken back any more (EPairingRefused) is reported and
    // skipped; any other failure is raised and the pairs not yet taken back
    // stay the last page.
    PageUndo UndoLastPage(TZConnection &connection);

private:
    std::vector<std::vector<StoredPair>> m_pages;
};

} // namespace pairing
