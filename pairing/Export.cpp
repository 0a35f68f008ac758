#include "pairing/Export.h"

#include "db/Exceptions.h"
#include "db/ZDataset.h"

#include <QFileInfo>
#include <QSaveFile>

#include <iterator>

namespace pairing {

namespace {

// How a column's server text becomes a field.
enum class Cell {
    Plain,   // ASCII from the server (numbers, times): as it is
    Text,    // hex of the value's UTF-8 bytes (see below)
    Decimal, // a number with a decimal comma, as Hungarian spreadsheets read it
    Action,  // the journal's action code in words
};

struct Column {
    const char *title;
    Cell cell;
};

// Text columns travel as hex of their UTF-8 form, independent of the session's
// WIN1250: a name holding a character that code page lacks is exported as it is
// instead of failing the whole export.
#define KAVRO_UTF8(expr) "encode(convert_to(" expr ", 'UTF8'), 'hex')"

const Column kPairColumns[] = {
    {"Számlázó kód", Cell::Plain},
    {"Számlázó név", Cell::Text},
    {"Logisztikai kód", Cell::Plain},
    {"Logisztikai név", Cell::Text},
};

const char kPairSql[] = "SELECT partner_kod_3::text, " KAVRO_UTF8("nev_3") ", partner_kod_4::text, " KAVRO_UTF8("nev_4")
                        " FROM partner_kodok"
                        " ORDER BY partner_kod_3 NULLS FIRST, partner_kod_4 NULLS FIRST, nev_3, nev_4";

const Column kJournalColumns[] = {
    {"Sorszám", Cell::Plain},
    {"Időpont", Cell::Plain},
    {"Adatbázis-felhasználó", Cell::Text},
    {"Gép", Cell::Text},
    {"Felhasználó", Cell::Text},
    {"Művelet", Cell::Action},
    {"Számlázó kód", Cell::Plain},
    {"Számlázó név", Cell::Text},
    {"Logisztikai kód", Cell::Plain},
    {"Logisztikai név", Cell::Text},
    {"Javaslat helyezése", Cell::Plain},
    {"Egyezés", Cell::Decimal},
    {"Lecserélt vagy visszaállított sorok", Cell::Text},
};

const char kJournalSql[] = "SELECT azonosito::text, to_char(ido, 'YYYY-MM-DD HH24:MI:SS'), "
                           KAVRO_UTF8("adatbazis_felhasznalo") ", " KAVRO_UTF8("gep") ", " KAVRO_UTF8("felhasznalo")
                           ", muvelet, partner_kod_3::text, " KAVRO_UTF8("nev_3") ", partner_kod_4::text, "
                           KAVRO_UTF8("nev_4") ", rang::text, round(egyezes::numeric, 4)::text, "
                           KAVRO_UTF8("csere::text")
                           " FROM partner_kodok_naplo ORDER BY azonosito";

#undef KAVRO_UTF8

QByteArray ActionWords(const QByteArray &code)
{
    if (code == "parositas")
        return QStringLiteral("párosítás").toUtf8();
    if (code == "javaslat")
        return QStringLiteral("párosítás javaslatból").toUtf8();
    if (code == "biztos")
        return QStringLiteral("párosítás a biztos párok közül").toUtf8();
    if (code == "visszavonas")
        return QStringLiteral("visszavonás").toUtf8();
    return code;
}

// A field as spreadsheet programs read it back: quoted when it holds the
// separator, a quote or a line break, quotes doubled. An empty text is written
// as "" so that it stays apart from NULL, which is an empty field.
void AppendField(QByteArray &out, const QByteArray &value)
{
    static const QByteArray special = QByteArrayLiteral(";\"\r\n");
    bool quote = value.isEmpty();
    for (char c : value)
        if (special.contains(c)) {
            quote = true;
            break;
        }
    if (!quote) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A text that spreadsheet programs would take for a formula (a partner named
// "=HYPERLINK(...)", a host name starting with "-") gets a leading apostrophe,
// so that it opens as the text it is. Numbers and times come from the server's
// own formatting and stay numbers.
QByteArray AsText(QByteArray text)
{
    static const QByteArray formulaStart = QByteArrayLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStart.contains(text.front()))
        text.prepend('\'');
    return text;
}

QByteArray FieldBytes(Cell cell, const QByteArray &server)
{
    switch (cell) {
    case Cell::Text:
        return AsText(QByteArray::fromHex(server));
    case Cell::Decimal: {
        QByteArray value = server;
        return value.replace('.', ',');
    }
    case Cell::Action:
        return ActionWords(server);
    case Cell::Plain:
        break;
    }
    return server;
}

bool JournalExists(TZConnection &connection)
{
    TZQuery query;
    query.setObjectName(QStringLiteral("ExportCsv"));
    query.SetConnection(&connection);
    query.SQL.Add(QStringLiteral("SELECT to_regclass('partner_kodok_naplo') IS NOT NULL"));
    query.Open();
    return query.RecordCount() == 1 && query.CellBytes(0, 0) == "t";
}

} // namespace

qint64 ExportCsv(TZConnection &connection, ExportKind kind, const QString &path)
{
    const bool journal = kind == ExportKind::Journal;
    if (journal && !JournalExists(connection))
        throw Exception(QStringLiteral("Az adatbázisban nincs napló, ezért nincs mit exportálni. A naplót az adatbázis "
                                       "tulajdonosa hozhatja létre a journal.sql beállító parancsfájllal (a kavro-egyesit "
                                       "csomag a /usr/share/kavro-egyesit/ mappába telepíti)."));

    const Column *columns = journal ? kJournalColumns : kPairColumns;
    const int columnCount = journal ? int(std::size(kJournalColumns)) : int(std::size(kPairColumns));

    // Read before the file is touched: a failed read leaves an earlier export as it was.
    TZQuery query;
    query.setObjectName(QStringLiteral("ExportCsv"));
    query.SetConnection(&connection);
    query.SQL.Add(QString::fromUtf8(journal ? kJournalSql : kPairSql));
    query.Open();

    // QSaveFile would write through a symbolic link to wherever it points.
    if (QFileInfo(path).isSymLink())
        throw Exception(QStringLiteral("A(z) „%1” szimbolikus hivatkozás, ezért az exportálás nem írja felül. "
                                       "Kérem, adjon meg egy másik fájlnevet").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("A(z) „%1” fájl nem írható: %2").arg(path, file.errorString()));
    auto write = [&](QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("A(z) „%1” fájl írása nem sikerült: %2").arg(path, file.errorString()));
        bytes.clear();
    };

    QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            out += ';';
        AppendField(out, QByteArray(columns[c].title));
    }
    out += "\r\n";
    const int rows = query.RecordCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                out += ';';
            if (!query.CellIsNull(r, c))
                AppendField(out, FieldBytes(columns[c].cell, query.CellBytes(r, c)));
        }
        out += "\r\n";
        if (out.size() >= (1 << 20))
            write(out);
    }
    write(out);
    // Until here the file at path is untouched; commit puts the new one in its place.
    if (!file.commit())
        throw Exception(QStringLiteral("A(z) „%1” fájl írása nem sikerült: %2").arg(path, file.errorString()));
    return rows;
}

} // namespace pairing
