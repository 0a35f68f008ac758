#pragma once

#include <QString>

class TZQuery;

// Folder of the diagnostic log, ending with "/": <temp>/<program name>.TMP/.
// When the temporary directory does not exist, /tmp stands in for it. Computed
// anew for every line, and created (private to the user) when missing.
QString DebugLogDirectory();

// Appends "yyyy.MM.dd hh:mm:ss --- <query>: TZQuery : <message>" to
// <folder>/<connection name>_debug.txt. Never raises: a line that cannot be
// written is lost.
void WriteDebugLine(const TZQuery *query, const QString &message) noexcept;
