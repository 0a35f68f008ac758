// The item page: the unpaired items of both systems, each list narrowed by a
// case-sensitive name prefix, and the item pair list between them.

#include "app/Unit1.h"
#include "db/Win1250.h"

namespace {

QString ItemFilterLine(const char *column)
{
    // The WHERE line above this one is already open, so the filter starts with AND. The text is
    // bound as $1 and only the column name is put in by arg; the % before the quote is no place
    // marker and stays. With "Al" in the box the pattern is Al%, with an empty box %, which
    // matches every name that is not null.
    return QStringLiteral("    AND (%1 LIKE ($1::text || '%'))").arg(QLatin1String(column));
}

} // namespace

void TForm1::SetupItemQueries()
{
    ZQuery_tetel_3->SQL = {
        QStringLiteral("SELECT tetel_3.kod, tetel_3.lang_0000040e"),
        QStringLiteral("   FROM tetel_3"),
        QStringLiteral("   LEFT JOIN tetel_kodok ON tetel_3.kod = tetel_kodok.kod_3"),
        QStringLiteral("WHERE (tetel_kodok.kod_4 is null)  "),
        {}, {}, {}, {}, {}, {}, {},
    };
    // The join finds no row for an unpaired item, and its kod_4 is then null.
    ZQuery_tetel_4->SQL = {
        QStringLiteral("SELECT tetel_4.kod, tetel_4.lang_0000040e"),
        QStringLiteral("   FROM tetel_4"),
        QStringLiteral("   LEFT JOIN tetel_kodok ON tetel_4.kod = tetel_kodok.kod_4"),
        QStringLiteral("WHERE (tetel_kodok.kod_4 is null)  "),
        {}, {}, {}, {}, {}, {}, {}, {},
    };
    ZQuery_tetel_kodok->SQL = {
        QStringLiteral("SELECT kod_3, nev_3, kod_4, nev_4 "),
        QStringLiteral("   FROM tetel_kodok"),
        QStringLiteral("   WHERE (not(kod_4 is null))"),
    };
}

void TForm1::ZQuery_tetel_3BeforeOpen(TZQuery &DataSet)
{
    // ToWin1250 runs before SetSlotLine is entered, so refused text leaves the statement and its
    // value as they were.
    DataSet.SetSlotLine(10, ItemFilterLine("tetel_3.lang_0000040e"), {ToWin1250(Edit_tetel_3->text())});
}

void TForm1::ZQuery_tetel_4BeforeOpen(TZQuery &DataSet)
{
    DataSet.SetSlotLine(10, ItemFilterLine("tetel_4.lang_0000040e"), {ToWin1250(Edit_tetel_4->text())});
}

void TForm1::Edit_tetel_3KeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(13))
        return;
    // Closed first, so that Open runs the before-open handler with the box's present text.
    ZQuery_tetel_3->Close();
    ZQuery_tetel_3->Open();
}

void TForm1::Edit_tetel_4KeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(13))
        return;
    ZQuery_tetel_4->Close();
    ZQuery_tetel_4->Open();
}
