#pragma once

// A kind's pair table and journal, and the "no counterpart" decisions, as a
// file for spreadsheet programs, in one of
// two forms:
// - CSV for Hungarian spreadsheet programs: UTF-8 with a byte order mark, ';'
//   between fields, CR LF line ends, a header line, fields quoted where needed
//   with quotes doubled; a text that would open as a formula gets a leading
//   apostrophe.
// - xlsx (Office Open XML workbook): every text in a text cell exactly as it is
//   stored, codes and numbers as numbers, times as date-times, the header row
//   frozen and filtered.

#include "db/ZConnection.h"
#include "pairing/PairKind.h"

#include <QString>

namespace pairing {

enum class ExportKind { Pairs, Journal, Decisions };
enum class ExportFormat { Csv, Xlsx };

// The form a file name asks for: ".xlsx" (in any case) a workbook, any other
// name CSV.
ExportFormat FormatForPath(const QString &path);

// Writes the whole table to path in the form its name asks for (replaced only
// once everything was written) and returns the number of data rows. Raises
// Exception with a Hungarian message; the journal's and the decisions' export
// says which set-up script creates the table when it is missing.
qint64 ExportTable(TZConnection &connection, ExportKind kind, const QString &path,
                   const PairKind &pairKind = PairKind::Partners());

} // namespace pairing
