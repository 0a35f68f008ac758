#include "pairing/Export.h"

#include "db/Exceptions.h"
#include "db/ZDataset.h"
#include "pairing/SetupHint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pairing {

namespace {

// What a column holds, and so how each form writes it.
enum class Cell {
    Integer, // a code, an id, a rank: the server's digits
    Text,    // a name or other text (see TextSql)
    Decimal, // a similarity: the server's digits with a decimal point
    Time,    // YYYY-MM-DD HH:MM:SS in the session's time zone
    Action,  // the journal's action code, written in words
};

struct Column {
    const char *title;
    Cell cell;
    QByteArray value; // SQL of the value, from the table's columns
    // A column that a later set-up script added: NULL where the table lacks it.
    bool optional = false;
};

struct Table {
    QByteArray name;
    const char *sheet; // the workbook's sheet name
    std::vector<Column> columns;
    QByteArray orderBy; // names the table's columns, never the text output columns
};

// Every column of both exports of a kind, in file order. A new column goes
// here and nowhere else.
Table PairsTable(const PairKind &kind)
{
    return {kind.PairTable,
            "Párosítások",
            {
                {"Számlázó kód", Cell::Integer, kind.Kod3},
                {"Számlázó név", Cell::Text, kind.Nev3},
                {"Logisztikai kód", Cell::Integer, kind.Kod4},
                {"Logisztikai név", Cell::Text, kind.Nev4},
            },
            KindSql(kind, "{pairs}.{k3} NULLS FIRST, {pairs}.{k4} NULLS FIRST, {pairs}.{n3}, {pairs}.{n4}")};
}

Table JournalTable(const PairKind &kind)
{
    return {kind.Journal,
            "Napló",
            {
                {"Sorszám", Cell::Integer, "azonosito"},
                {"Időpont", Cell::Time, "to_char(ido, 'YYYY-MM-DD HH24:MI:SS')"},
                {"Adatbázis-felhasználó", Cell::Text, "adatbazis_felhasznalo"},
                {"Gép", Cell::Text, "gep"},
                {"Felhasználó", Cell::Text, "felhasznalo"},
                {"Művelet", Cell::Action, "muvelet"},
                {"Számlázó kód", Cell::Integer, kind.Kod3},
                {"Számlázó név", Cell::Text, kind.Nev3},
                {"Logisztikai kód", Cell::Integer, kind.Kod4},
                {"Logisztikai név", Cell::Text, kind.Nev4},
                {"Javaslat helyezése", Cell::Integer, "rang"},
                {"Egyezés", Cell::Decimal, "round(egyezes::numeric, 4)"},
                {"Lecserélt vagy visszaállított sorok", Cell::Text, "csere"},
                // Who held the logistics partner in the work queue (journal.sql adds it).
                {"Foglaló", Cell::Text, "foglalo", true},
            },
            kind.Journal + ".azonosito"};
}

Table DecisionsTable(const PairKind &kind)
{
    const QByteArray table = kind.Decided.mid(kind.Decided.indexOf('.') + 1);
    return {table,
            "Nincs párja",
            {
                {"Logisztikai kód", Cell::Integer, kind.Kod4},
                {"Logisztikai név", Cell::Text, kind.Nev4},
                {"Időpont", Cell::Time, "to_char(ido, 'YYYY-MM-DD HH24:MI:SS')"},
                {"Adatbázis-felhasználó", Cell::Text, "adatbazis_felhasznalo"},
                {"Gép", Cell::Text, "gep"},
                {"Felhasználó", Cell::Text, "felhasznalo"},
            },
            table + "." + kind.Kod4};
}

// Texts travel as hex of their UTF-8 form, independent of the session's
// WIN1250: a name holding a character that code page lacks is exported as it
// is instead of failing the whole export. TextSql asks for a value in that
// form and NameText reads it back; both forms write exactly what NameText gives.
QByteArray TextSql(const QByteArray &value) { return "encode(convert_to((" + value + ")::text, 'UTF8'), 'hex')"; }

QByteArray NameText(const QByteArray &server) { return QByteArray::fromHex(server); }

QByteArray ActionWords(const QByteArray &code)
{
    static const std::pair<const char *, const char *> kWords[] = {
        {"parositas", "párosítás"},
        {"javaslat", "párosítás javaslatból"},
        {"biztos", "párosítás a biztos párok közül"},
        {"visszavonas", "visszavonás"},
        {"nincs_par", "nincs párja"},
        {"biztos_nincs_par", "nincs párja, a biztos listából"},
        {"nincs_par_vissza", "nincs párja, egy párosítás visszavonásával visszaállítva"},
        {"nincs_par_vege", "nincs párja döntés vége (párosították)"},
        {"elutasitas", "elutasítás a biztos párok közül"},
        {"elutasitas_vissza", "elutasítás visszavonva"},
    };
    for (const auto &[word, text] : kWords)
        if (code == word)
            return QByteArray(text);
    return code;
}

// The table's columns, empty when the table is missing.
QSet<QByteArray> PresentColumns(TZConnection &connection, const Table &table)
{
    TZQuery query;
    query.setObjectName(QStringLiteral("Export"));
    query.SetConnection(&connection);
    query.SQL.Add(QStringLiteral("SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = to_regclass('%1') "
                                 "AND attnum > 0 AND NOT attisdropped")
                      .arg(QLatin1String(table.name)));
    query.Open();
    QSet<QByteArray> present;
    for (int r = 0; r < query.RecordCount(); ++r)
        present.insert(query.CellBytes(r, 0));
    return present;
}

QString SelectSql(const Table &table, const QSet<QByteArray> &present)
{
    QByteArray sql = "SELECT ";
    bool first = true;
    for (const Column &column : table.columns) {
        if (!first)
            sql += ", ";
        first = false;
        QByteArray value = column.value;
        if (column.optional && !present.contains(value))
            value = "NULL";
        if (column.cell == Cell::Text || column.cell == Cell::Action)
            sql += column.cell == Cell::Text ? TextSql(value) : value;
        else
            sql += "(" + value + ")::text";
    }
    sql += " FROM " + table.name + " ORDER BY " + table.orderBy;
    return QString::fromUtf8(sql);
}

// Why a file could not be opened or written, in the operator's words.
QString FileProblem(const QFileDevice &file, const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (info.isDir())
        return QStringLiteral("ezen a néven egy mappa van");
    if (!folder.exists())
        return QStringLiteral("a(z) „%1” mappa nem létezik").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir())
        return QStringLiteral("a(z) „%1” nem mappa").arg(QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isWritable())
        return QStringLiteral("nincs írási jog a(z) „%1” mappához").arg(QDir::toNativeSeparators(folder.filePath()));
    if (info.exists() && !info.isWritable())
        return QStringLiteral("a fájl írásvédett");
    switch (file.error()) {
    case QFileDevice::ResourceError:
        return QStringLiteral("elfogyott a hely a lemezen, vagy a rendszer más erőforrása");
    case QFileDevice::PermissionsError:
        return QStringLiteral("nincs hozzá jogosultság");
    case QFileDevice::WriteError:
        return QStringLiteral("az írás félbeszakadt (megtelt a lemez, vagy elérhetetlenné vált)");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
    case QFileDevice::RemoveError:
        return QStringLiteral("az új fájl nem kerülhetett a régi helyére");
    case QFileDevice::OpenError:
        return QStringLiteral("nem nyitható meg írásra");
    case QFileDevice::FatalError:
    case QFileDevice::AbortError:
    case QFileDevice::TimeOutError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::ReadError:
    case QFileDevice::PositionError:
    case QFileDevice::ResizeError:
    case QFileDevice::NoError:
        break;
    }
    return QStringLiteral("ismeretlen ok (hibakód: %1)").arg(int(file.error()));
}

[[noreturn]] void CannotWrite(const QFileDevice &file, const QString &path)
{
    throw Exception(QStringLiteral("A(z) „%1” fájl nem írható: %2")
                        .arg(QDir::toNativeSeparators(path), FileProblem(file, path)));
}

// ---- CSV ------------------------------------------------------------------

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

QByteArray CsvField(Cell cell, const QByteArray &server)
{
    switch (cell) {
    case Cell::Text:
        return AsText(NameText(server));
    case Cell::Decimal: {
        QByteArray value = server;
        return value.replace('.', ',');
    }
    case Cell::Action:
        return ActionWords(server);
    case Cell::Integer:
    case Cell::Time:
        break;
    }
    return server;
}

void WriteCsv(const TZQuery &query, const Table &table, QSaveFile &file, const QString &path)
{
    auto write = [&](QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            CannotWrite(file, path);
        bytes.clear();
    };
    const int columnCount = int(table.columns.size());
    QByteArray out = QByteArrayLiteral("\xEF\xBB\xBF");
    for (int c = 0; c < columnCount; ++c) {
        if (c > 0)
            out += ';';
        AppendField(out, QByteArray(table.columns[size_t(c)].title));
    }
    out += "\r\n";
    const int rows = query.RecordCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0)
                out += ';';
            if (!query.CellIsNull(r, c))
                AppendField(out, CsvField(table.columns[size_t(c)].cell, query.CellBytes(r, c)));
        }
        out += "\r\n";
        if (out.size() >= (1 << 20))
            write(out);
    }
    write(out);
}

// ---- xlsx -----------------------------------------------------------------

// The most data rows a sheet holds beside its header row.
constexpr int kSheetRows = LXW_ROW_MAX - 1;
// A cell holds at most this many characters.
constexpr int kCellChars = 32767;

struct CloseWorkbook {
    void operator()(lxw_workbook *book) const { workbook_close(book); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, CloseWorkbook>;

int Utf8Length(const QByteArray &text)
{
    return int(std::count_if(text.begin(), text.end(), [](char c) { return (uchar(c) & 0xC0) != 0x80; }));
}

// A workbook's text stands for a character by "_xHHHH_" (libxlsxwriter writes
// control characters so); a name that holds such a sequence itself has its
// "_" written as "_x005F_", so that it reads back as it is.
QByteArray CellText(const QByteArray &text)
{
    if (!text.contains("_x"))
        return text;
    static const QRegularExpression escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    return QString::fromUtf8(text).replace(escape, QStringLiteral("_x005F_\\1")).toUtf8();
}

std::optional<lxw_datetime> DateTime(const QByteArray &server)
{
    lxw_datetime t{};
    if (std::sscanf(server.constData(), "%4d-%2d-%2d %2d:%2d:%lf", &t.year, &t.month, &t.day, &t.hour, &t.min,
                    &t.sec) != 6 ||
        t.year < 1900 || t.year > 9999)
        return std::nullopt;
    return t;
}

QString WorkbookProblem(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("elfogyott a memória");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("az ideiglenes mappa (%1) nem írható, vagy megtelt")
            .arg(QDir::toNativeSeparators(QDir::tempPath()));
    default:
        break;
    }
    return QStringLiteral("a táblázatfájl összeállítása nem sikerült (libxlsxwriter hibakód: %1)").arg(int(error));
}

// Builds the workbook in work and returns its file name there.
QString BuildWorkbook(const TZQuery &query, const Table &table, const QTemporaryDir &work)
{
    const QString bookPath = work.filePath(QStringLiteral("export.xlsx"));
    const QByteArray bookName = QFile::encodeName(bookPath);
    QByteArray tmpdir = QFile::encodeName(work.path());
    lxw_workbook_options options{};
    // Rows go straight to a temporary file: a million pairs need no more memory than ten.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    WorkbookPtr book(workbook_new_opt(bookName.constData(), &options));
    if (!book)
        throw Exception(QStringLiteral("Az xlsx fájl nem hozható létre: elfogyott a memória"));
    lxw_worksheet *sheet = workbook_add_worksheet(book.get(), table.sheet);
    lxw_format *header = workbook_add_format(book.get());
    format_set_bold(header);
    lxw_format *time = workbook_add_format(book.get());
    format_set_num_format(time, "yyyy-mm-dd hh:mm:ss");
    lxw_format *decimal = workbook_add_format(book.get());
    format_set_num_format(decimal, "0.0000");

    const int columnCount = int(table.columns.size());
    const int rows = query.RecordCount();
    auto check = [&](lxw_error error, int row, int column) {
        if (error == LXW_NO_ERROR)
            return;
        const QString where = QStringLiteral("a(z) %1. sor „%2” mezője")
                                  .arg(row)
                                  .arg(QString::fromUtf8(table.columns[size_t(column)].title));
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw Exception(QStringLiteral("Az xlsx fájl nem írható meg, mert %1 hosszabb %2 karakternél, amennyit egy "
                                           "táblázatcella befogad. Ezt a táblát CSV fájlba lehet exportálni")
                                .arg(where)
                                .arg(kCellChars));
        throw Exception(QStringLiteral("Az xlsx fájl nem írható meg (%1): %2").arg(where, WorkbookProblem(error)));
    };

    // Widths in characters: the longest value, at least the title and its filter button.
    std::vector<int> widths(static_cast<size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        const QByteArray title = table.columns[size_t(c)].title;
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), title.constData(), header), 0, c);
        widths[size_t(c)] = Utf8Length(title) + 3;
    }
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (int c = 0; c < columnCount; ++c) {
            if (query.CellIsNull(r, c))
                continue;
            const lxw_col_t col = lxw_col_t(c);
            const QByteArray server = query.CellBytes(r, c);
            QByteArray text;
            lxw_error error = LXW_NO_ERROR;
            switch (table.columns[size_t(c)].cell) {
            case Cell::Integer:
                error = worksheet_write_number(sheet, row, col, server.toDouble(), nullptr);
                text = server;
                break;
            case Cell::Decimal:
                error = worksheet_write_number(sheet, row, col, server.toDouble(), decimal);
                text = server;
                break;
            case Cell::Time:
                if (std::optional<lxw_datetime> t = DateTime(server))
                    error = worksheet_write_datetime(sheet, row, col, &*t, time);
                else
                    error = worksheet_write_string(sheet, row, col, server.constData(), nullptr);
                text = server;
                break;
            case Cell::Text:
                text = NameText(server);
                error = worksheet_write_string(sheet, row, col, CellText(text).constData(), nullptr);
                break;
            case Cell::Action:
                text = ActionWords(server);
                error = worksheet_write_string(sheet, row, col, text.constData(), nullptr);
                break;
            }
            check(error, r + 1, c);
            widths[size_t(c)] = std::max(widths[size_t(c)], Utf8Length(text) + 1);
        }
    }
    for (int c = 0; c < columnCount; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)], 60), nullptr);
    worksheet_freeze_panes(sheet, 1, 0);
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(columnCount - 1));

    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
        throw Exception(QStringLiteral("Az xlsx fájl nem írható meg: %1").arg(WorkbookProblem(closed)));
    return bookPath;
}

void CopyInto(const QString &from, QSaveFile &file, const QString &path)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Az xlsx fájl nem írható meg: %1").arg(WorkbookProblem(LXW_ERROR_READING_TMPFILE)));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw Exception(
                QStringLiteral("Az xlsx fájl nem írható meg: %1").arg(WorkbookProblem(LXW_ERROR_READING_TMPFILE)));
        if (file.write(chunk) != chunk.size())
            CannotWrite(file, path);
    }
}

} // namespace

ExportFormat FormatForPath(const QString &path)
{
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? ExportFormat::Xlsx : ExportFormat::Csv;
}

qint64 ExportTable(TZConnection &connection, ExportKind kind, const QString &path, const PairKind &pairKind)
{
    const Table table = kind == ExportKind::Journal     ? JournalTable(pairKind)
                        : kind == ExportKind::Decisions ? DecisionsTable(pairKind)
                                                        : PairsTable(pairKind);
    const QSet<QByteArray> present = PresentColumns(connection, table);
    if (kind == ExportKind::Journal && present.isEmpty())
        throw Exception(QStringLiteral("Az adatbázisban nincs napló, ezért nincs mit exportálni. %1.")
                            .arg(SetupCommandHint(QStringLiteral("journal.sql"))));
    if (kind == ExportKind::Decisions && present.isEmpty())
        throw Exception(QStringLiteral("Az adatbázisban nincs a „nincs párja” döntések táblája, ezért nincs mit "
                                       "exportálni. %1.")
                            .arg(SetupCommandHint(pairKind.DecisionScript)));

    // Read before the file is touched: a failed read leaves an earlier export as it was.
    TZQuery query;
    query.setObjectName(QStringLiteral("Export"));
    query.SetConnection(&connection);
    query.SQL.Add(SelectSql(table, present));
    query.Open();
    const int rows = query.RecordCount();
    const ExportFormat format = FormatForPath(path);
    if (format == ExportFormat::Xlsx && rows > kSheetRows)
        throw Exception(QStringLiteral("A tábla %1 sora több, mint amennyit egy xlsx munkalap befogad (%2 sor a fejléc "
                                       "mellett). Ezt a táblát CSV fájlba lehet exportálni")
                            .arg(rows)
                            .arg(kSheetRows));

    // The workbook is built aside first: whatever fails there leaves path alone.
    std::unique_ptr<QTemporaryDir> work;
    QString book;
    if (format == ExportFormat::Xlsx) {
        work = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("kavro-export-XXXXXX")));
        if (!work->isValid())
            throw Exception(QStringLiteral("Az xlsx fájl nem írható meg: %1").arg(WorkbookProblem(LXW_ERROR_CREATING_TMPFILE)));
        book = BuildWorkbook(query, table, *work);
    }

    // QSaveFile would write through a symbolic link to wherever it points.
    if (QFileInfo(path).isSymLink())
        throw Exception(QStringLiteral("A(z) „%1” szimbolikus hivatkozás, ezért az exportálás nem írja felül. "
                                       "Kérem, adjon meg egy másik fájlnevet")
                            .arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        CannotWrite(file, path);
    if (format == ExportFormat::Xlsx)
        CopyInto(book, file, path);
    else
        WriteCsv(query, table, file, path);
    // Until here the file at path is untouched; commit puts the new one in its place.
    if (!file.commit())
        CannotWrite(file, path);
    return rows;
}

} // namespace pairing
