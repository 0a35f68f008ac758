/*
 * Reads the host and account names for the session; a text that cannot be encoded as WIN1250 is
 * redone as plain ASCII with '?' elsewhere.
 */
#include "pairing/Operator.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace pairing {

QByteArray Win1250OrPlain(const QString &text)
{
    try {
        return ToWin1250(text);
    } catch (const EEncodingError &) {
        QByteArray plain;
        for (QChar c : text)
            plain += c.unicode() < 0x80 ? char(c.unicode()) : '?';
        return plain;
    }
}

QByteArray HostNameForSession() { return Win1250OrPlain(QSysInfo::machineHostName()); }

QByteArray OperatingSystemUserForSession()
{
    // The account name is in the system's local encoding, not the session's.
    if (const passwd *entry = getpwuid(geteuid()))
        return Win1250OrPlain(QString::fromLocal8Bit(entry->pw_name));
    // Reached when the effective user id has no account entry; an unset USER gives empty bytes.
    return Win1250OrPlain(qEnvironmentVariable("USER"));
}

} // namespace pairing
