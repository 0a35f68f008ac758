// The labelled item sets of kavro_suggest gen --items (bench/ItemSets.cpp).
#pragma once

#include <QString>

namespace itemsets {

struct Options {
    QString dir;
    int families = 400;   // product families, each a series of sizes
    double unpaired = 0.1; // share of items on one side only
    unsigned seed = 1;
};

// Writes dir/tetel_3.csv, dir/tetel_4.csv (kod;nev) and dir/pairs.csv
// (kod_3;kod_4); returns the number of true pairs.
int Generate(const Options &options);

} // namespace itemsets
