/*
 * Two stateless helpers return a fixed pale amber and a Hungarian tooltip built around the name
 * passed in.
 */
#include "widgets/Rewritten.h"

QColor RewrittenRowColor() { return QColor(255, 236, 179); }

QString RewrittenCellTip(const QString &exact)
{
    // With a single arg() call, a "%1" inside the name itself is shown as written.
    return QStringLiteral("Pontos név: %1\nA név olyan betűt tartalmaz, amelyet a WIN1250 kódlap nem ismer, ezért a "
                          "lista átírva mutatja (õ, û → ő, ű; más betű → ?). Az adatbázisba és az exportba a pontos név "
                          "kerül.")
        .arg(exact);
}
