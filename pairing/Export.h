#pragma once

// The pair table and the journal as CSV for Hungarian spreadsheet programs:
// UTF-8 with a byte order mark, ';' between fields, CR LF line ends, a header
// line, fields quoted where needed with quotes doubled.

#include "db/ZConnection.h"

#include <QString>

namespace pairing {

enum class ExportKind { Pairs, Journal };

// Writes the whole table to path (replaced only once everything was written) and
// returns the number of data rows. Raises Exception with a Hungarian message;
// the journal's export says which set-up script creates it when it is missing.
qint64 ExportCsv(TZConnection &connection, ExportKind kind, const QString &path);

} // namespace pairing
