#pragma once

// The suggestions page's queue: logistics partners a suggestion can still be
// stored for, and that nobody decided to have no counterpart.

#include "pairing/PairKind.h"

#include <vector>

class TZQuery;

namespace pairing {

// Sets the list's statement: the logistics partners (items) of the kind (code
// not 0; a row without a name too, last) without a complete pair, each once, by name; with codes,
// only those. Its columns are kod and nev. decisions: the decisions' table is
// set up (schema/decision.sql), and those decided to have no counterpart are
// left out. The list still needs its connection.
void UnpairedLogistics(TZQuery &list, bool decisions, const std::vector<int> &codes = {},
                       const PairKind &kind = PairKind::Partners());

} // namespace pairing
