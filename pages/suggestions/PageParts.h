#pragma once

// What the files of the suggestions page share: small helpers and the guard that
// keeps the page busy while the server works. Only the page's own files include it.

#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "widgets/AppShell.h"
#include "widgets/QueuedInput.h"

#include <QLocale>

namespace suggestions {

inline QString Count(int n) { return QLocale(QLocale::Hungarian).toString(n); }

// A name in a message: its exact text, also where the lists show it rewritten;
// a row without a name (NULL or blank) says so.
inline QString Name(const TParamValue &nev)
{
    const QString text = nev ? ExactText(*nev) : QString();
    return text.trimmed().isEmpty() ? QStringLiteral("(név nélkül)") : text;
}

// A code of a pair row; 0 for NULL.
inline int CodeOf(const TParamValue &kod) { return kod ? kod->toInt() : 0; }

// The server check every statement of the program runs first: a lost session
// is reconnected within its bound before the page reads or writes.
inline void CheckServer(TZConnection &connection) { connection.PingServerAndReconnect(QStringLiteral("Javaslatok")); }

} // namespace suggestions
