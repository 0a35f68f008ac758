#include "db/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

const QString kDefaultHost = QStringLiteral("tarnovik");

// Made anew each time: the settings' location can change under a test, and
// every QSettings object of one file sees what another one set.
std::unique_ptr<QSettings> Settings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kavrosoftix"),
                                       QStringLiteral("egyesit"));
}

QString HostValue() { return Settings()->value(QStringLiteral("database/remote_host")).toString().trimmed(); }

} // namespace

QString SettingsFilePath() { return Settings()->fileName(); }

QString RemoteHostSetting()
{
    // A value left empty counts as none: libpq would take an empty host for the
    // local socket while the window says "tarnovik".
    const QString host = HostValue();
    return host.isEmpty() ? kDefaultHost : host;
}

QString RemoteHostHint()
{
    const QString path = QDir::toNativeSeparators(SettingsFilePath());
    QString hint = QStringLiteral("A „tarnovik” adathely kiszolgálójának nevét a(z) „%1” beállítási fájl [database] "
                                  "szakaszában a remote_host= kulcs adja meg")
                       .arg(path);
    if (HostValue().isEmpty())
        hint += QFileInfo::exists(SettingsFilePath())
                    ? QStringLiteral("; a fájlban ez nincs megadva, ezért a program a „%1” nevet próbálta").arg(kDefaultHost)
                    : QStringLiteral("; ez a fájl még nem létezik, ezért a program a „%1” nevet próbálta").arg(kDefaultHost);
    return hint + QLatin1Char('.');
}

QString ExportFolderSetting() { return Settings()->value(QStringLiteral("export/folder")).toString(); }

void SetExportFolderSetting(const QString &folder)
{
    const std::unique_ptr<QSettings> settings = Settings();
    settings->setValue(QStringLiteral("export/folder"), folder);
    settings->sync();
}
