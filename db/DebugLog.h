#pragma once

#include <QString>

// Folder of the diagnostic log, ending with "/": <temp>/<program name>.TMP/.
// When the temporary directory does not exist, /tmp stands in for it. Computed
// anew for every line, and created (private to the user) when missing.
QString DebugLogDirectory();

// Appends "yyyy.MM.dd hh:mm:ss --- <askedBy>: TZQuery : <message>" to
// <folder>/<connection name>_debug.txt. Never raises: a line that cannot be
// written is lost.
void WriteDebugLine(const QString &connectionName, const QString &askedBy, const QString &message) noexcept;
