/*
 * Builds the Hungarian sentences that tell the database owner which command to run; nothing is
 * executed here.
 */
#include "pairing/SetupHint.h"

namespace pairing {

QString SetupCommandHint(const QString &script)
{
    return QStringLiteral("Az adatbázis tulajdonosa futtassa le a beállító parancsot (ez a %1 beállító parancsfájlt "
                          "is lefuttatja), például: kavro-admin setup, vagy psql -d Kavrosoftix_egyesit_Data -f "
                          "/usr/share/kavro-egyesit/install.sql (a forrásban schema/install.sql)")
        .arg(script);
}

QString BandRefreshHint(const QString &procedure)
{
    // The procedure's name is passed without parentheses, as the text adds them:
    // kavro_biztos_frissit becomes CALL kavro_biztos_frissit().
    return QStringLiteral("Az adatbázis tulajdonosa töltse fel, például: kavro-admin setup --refresh, vagy "
                          "psql -d Kavrosoftix_egyesit_Data -c 'CALL %1()'")
        .arg(procedure);
}

} // namespace pairing
