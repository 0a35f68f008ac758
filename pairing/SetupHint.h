#pragma once

#include <QString>

namespace pairing {

// What a page says when its part of the database's set-up is missing: the
// database owner's one set-up command (kavro-admin setup, or install.sql with
// psql), which runs the part's script, named so that the owner knows which.
QString SetupCommandHint(const QString &script);

// The owner's command that fills the sure band anew: the set-up command's
// refresh, or the call of the band's procedure (kavro_biztos_frissit, the
// items' kavro_tetel_biztos_frissit).
QString BandRefreshHint(const QString &procedure = QStringLiteral("kavro_biztos_frissit"));

} // namespace pairing
