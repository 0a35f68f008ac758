#include "db/Settings.h"

#include <QSettings>

QString RemoteHostSetting()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kavrosoftix"),
                       QStringLiteral("egyesit"));
    // A value left empty counts as none: libpq would take an empty host for the
    // local socket while the window says "tarnovik".
    const QString host = settings.value(QStringLiteral("database/remote_host")).toString().trimmed();
    return host.isEmpty() ? QStringLiteral("tarnovik") : host;
}
