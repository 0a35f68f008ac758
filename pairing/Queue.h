#pragma once

// The suggestions page's queue: logistics partners a suggestion can still be
// stored for, and that nobody decided to have no counterpart.

#include <vector>

class TZQuery;

namespace pairing {

// Sets the list's statement: the logistics partners (code not 0, with a name)
// without a complete pair, each once, by name; with codes, only those partners.
// decisions: the decisions' table is set up (schema/decision.sql), and the
// partners decided to have no counterpart are left out. The list still needs
// its connection.
void UnpairedLogistics(TZQuery &list, bool decisions, const std::vector<int> &codes = {});

} // namespace pairing
