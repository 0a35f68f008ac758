#pragma once

// The statement pieces of the partner page's side lists.

#include "db/ZDataset.h"

#include <QString>

// The logistics partners without a complete pair, sorted by name; its line
// kNameFilterLine takes NameFilterLine("partner_4.nev") with the box's text as $1.
TStrings LogisticsListTemplate();
constexpr int kNameFilterLine = 10;

// Case-insensitive prefix match of column against $1; an empty $1 matches every name.
QString NameFilterLine(const char *column);
