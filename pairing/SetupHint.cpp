#include "pairing/SetupHint.h"

namespace pairing {

QString SetupCommandHint(const QString &script)
{
    return QStringLiteral("Az adatbázis tulajdonosa futtassa le a beállító parancsot (ez a %1 beállító parancsfájlt "
                          "is lefuttatja), például: kavro-admin setup, vagy psql -d Kavrosoftix_egyesit_Data -f "
                          "/usr/share/kavro-egyesit/install.sql (a forrásban schema/install.sql)")
        .arg(script);
}

QString BandRefreshHint()
{
    return QStringLiteral("Az adatbázis tulajdonosa töltse fel, például: kavro-admin setup --refresh, vagy "
                          "psql -d Kavrosoftix_egyesit_Data -c 'CALL kavro_biztos_frissit()'");
}

} // namespace pairing
