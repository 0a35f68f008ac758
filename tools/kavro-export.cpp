// kavro-export: the pair table, the journal or the "no counterpart" decisions
// (the partners', or with --items the items') as an xlsx workbook or a CSV
// file, for scripts.
// Connects as the program does: the same role and database, libpq's defaults
// (PGPORT, the password file, PGPASSWORD, ...), and the remote server named in
// the program's settings file unless --localhost is given.

#include "db/Exceptions.h"
#include "db/Settings.h"
#include "db/ZConnection.h"
#include "pairing/Export.h"
#include "tools/ToolOutput.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Exit codes, also listed in the usage text.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2, NoConnection = 3 };

const QString kProgram = QStringLiteral("kavro-export");

QString UsageText()
{
    return QStringLiteral(
        "Használat: kavro-export [--localhost] [--items] pairs|journal|decisions FÁJL\n"
        "\n"
        "A párok táblája (pairs), a párosítások naplója (journal) vagy a „nincs párja”\n"
        "döntések (decisions) fájlba; a partnereké, --items esetén a tételeké.\n"
        "Ha a FÁJL neve .xlsx végű, Excel-munkafüzet lesz: a nevek szöveges cellákban\n"
        "pontosan úgy, ahogy az adatbázisban állnak, a kódok és számok számként, az\n"
        "időpontok dátumként. Más név esetén CSV: UTF-8 kódolás bájtsorrend-jellel,\n"
        "pontosvesszővel elválasztott mezők, ahogy a magyar táblázatkezelők közvetlenül\n"
        "megnyitják. A FÁJL csak a sikeres exportálás végén cserélődik le.\n"
        "\n"
        "Kapcsolódás a programéval azonos módon: a beállítási fájlban megadott\n"
        "távoli kiszolgálóhoz, --localhost esetén a helyi géphez; a jelszót a libpq\n"
        "jelszófájlja vagy a PGPASSWORD adja, a portot a PGPORT.\n"
        "\n"
        "Kilépési kódok: 0 siker, 1 az exportálás nem sikerült, 2 hibás parancssor,\n"
        "3 nem sikerült kapcsolódni az adatbázishoz.");
}

// Returns the exit code so that main can report the problem and leave in a single return
// statement.
int WrongUsage(const QString &problem)
{
    tools::PrintWrongUsage(kProgram, problem, UsageText());
    return Usage;
}

} // namespace

// The whole command line is checked before the connection is made, so a wrong one ends with 2
// without touching the database.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool localhost = false;
    // A pointer, since --items has to switch it to the other kind and a reference could not be
    // reseated.
    const pairing::PairKind *pairKind = &pairing::PairKind::Partners();
    QStringList rest;
    const QStringList args = app.arguments().mid(1);
    // Options may stand before, between or after the two arguments. They are handled in order:
    // "--help --foo" prints the usage and returns 0, "--foo --help" stops at --foo with 2. A lone
    // "-" counts as an argument; a file name that starts with a dash needs a path before it, such
    // as "./-x.csv".
    for (const QString &arg : args) {
        if (arg == QLatin1String("--localhost"))
            localhost = true;
        else if (arg == QLatin1String("--items"))
            pairKind = &pairing::PairKind::Items();
        else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            tools::Print(stdout, UsageText());
            return Ok;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
            return WrongUsage(QStringLiteral("ismeretlen kapcsoló: %1").arg(arg));
        else
            rest << arg;
    }
    // rest[0] and rest[1] are read below without further checks, which relies on this test.
    if (rest.size() != 2)
        return WrongUsage(QStringLiteral("két argumentum kell: mit (pairs, journal vagy decisions) és a fájl neve"));
    // Left without a value here: each branch below either sets it or returns.
    pairing::ExportKind kind;
    if (rest[0] == QLatin1String("pairs"))
        kind = pairing::ExportKind::Pairs;
    else if (rest[0] == QLatin1String("journal"))
        kind = pairing::ExportKind::Journal;
    else if (rest[0] == QLatin1String("decisions"))
        kind = pairing::ExportKind::Decisions;
    else
        return WrongUsage(QStringLiteral("ismeretlen tábla: %1 (pairs, journal vagy decisions lehet)").arg(rest[0]));

    TZConnection connection;
    connection.setObjectName(QStringLiteral("ZConnection1"));
    connection.HostName = localhost ? QStringLiteral("localhost") : RemoteHostSetting();
    // The hint is about the remote host, so it is set only when that one is used, and before
    // Connect, where a failure would be reported.
    if (!localhost)
        connection.HostHint = [] { return RemoteHostHint() + QStringLiteral(" A helyi gépet a --localhost választja."); };
    // Connect has already printed the reason; 3 lets a script tell this from a failed export,
    // which gives 1.
    if (!tools::Connect(connection, kProgram))
        return NoConnection;
    try {
        const qint64 rows = pairing::ExportTable(connection, kind, rest[1], *pairKind);
        // The file name goes in last, so a percent sign in it is not taken for a place to fill: 12
        // rows into "a%1.csv" first give "12 sor kiírva: %2", then the name replaces %2 unchanged.
        tools::Print(stdout, QStringLiteral("%1 sor kiírva: %2").arg(rows).arg(rest[1]));
    } catch (const Exception &e) {
        tools::PrintError(kProgram, e.Message());
        return Failed;
    }
    return Ok;
}
