#pragma once

// The suggestions page's queue: logistics partners a suggestion can still be
// stored for.

#include <vector>

class TZQuery;

namespace pairing {

// Sets the list's statement: the logistics partners (code not 0, with a name)
// without a complete pair, each once, by name; with codes, only those partners.
// The list still needs its connection.
void UnpairedLogistics(TZQuery &list, const std::vector<int> &codes = {});

} // namespace pairing
