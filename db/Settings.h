#pragma once

#include <QString>

// The program's own settings file: <config location>/Kavrosoftix/egyesit.ini.
// It holds the remote server's host name and the export's last folder. The
// password is never kept here: libpq finds it in its password file (~/.pgpass,
// PGPASSFILE) or PGPASSWORD.
QString SettingsFilePath();

// [database] remote_host=, "tarnovik" when not set.
QString RemoteHostSetting();
// Where the remote server's name is set, in Hungarian, for a connect that
// could not reach it.
QString RemoteHostHint();

// [export] folder=: the folder of the last export chosen in the window; empty
// when none was.
QString ExportFolderSetting();
void SetExportFolderSetting(const QString &folder);
