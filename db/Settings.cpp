#include "db/Settings.h"

#include <QSettings>

QString RemoteHostSetting()
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kavrosoftix"),
                       QStringLiteral("egyesit"));
    return settings.value(QStringLiteral("database/remote_host"), QStringLiteral("tarnovik")).toString();
}
