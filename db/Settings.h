#pragma once

#include <QString>

// The program's own settings file: <config location>/Kavrosoftix/egyesit.ini.
// It holds the remote server's host name. The password is never kept here:
// libpq finds it in its password file (~/.pgpass, PGPASSFILE) or PGPASSWORD.
QString RemoteHostSetting();
