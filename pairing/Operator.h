#pragma once

// Who runs this program, as the journal and the work queue record it: bytes in
// the session's encoding (WIN1250), a character it lacks as '?'.

#include <QByteArray>
#include <QString>

namespace pairing {

QByteArray HostNameForSession();
QByteArray OperatingSystemUserForSession();

// Text for the session; a character the code page lacks becomes '?'.
QByteArray Win1250OrPlain(const QString &text);

} // namespace pairing
