// kavro-admin: the database owner's commands.
//   kavro-admin setup [-h HOST] [-p PORT] [-U USER] [-d DATABASE] [--scripts DIR] [--refresh]
// setup runs the set-up command, install.sql, part by part as psql would: the
// server check, every set-up script in order, the partners' and the items'
// bands filled when they need it (their steps printed as they come), and last
// the line of each feature (status.sql). The connection is libpq's like
// psql's: what is not given comes from PGHOST, PGPORT, PGUSER, the password
// file; the database is Kavrosoftix_egyesit_Data unless -d names another.
//   kavro-admin status [-h HOST] [-p PORT] [-U USER] [-d DATABASE]
// status prints how far the partner merge is (the counts decision.sql keeps),
// and the decisions per operator and per hour of today from the journal; then
// the same for the items (items.sql's counts and the items' journal).

#include "db/Exceptions.h"
#include "db/SqlScript.h"
#include "db/ZConnection.h"
#include "pairing/PairKind.h"
#include "tools/ToolOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <libpq-fe.h>

namespace {

// Exit codes, also listed in the usage text.
enum ExitCode { Ok = 0, NotReady = 1, Usage = 2, NoConnection = 3 };

const QString kProgram = QStringLiteral("kavro-admin");

using tools::Print;

QString UsageText()
{
    return QStringLiteral(
        "Használat: kavro-admin setup [-h GÉP] [-p PORT] [-U FELHASZNÁLÓ] [-d ADATBÁZIS] [--scripts MAPPA] [--refresh]\n"
        "\n"
        "setup: az adatbázis beállítása az adatbázis tulajdonosaként (install.sql): ellenőrzi a\n"
        "kiszolgálót, sorban lefuttatja a beállító parancsfájlokat (napló, javaslatok, munkasor,\n"
        "biztos párok), feltölti a partnerek és a tételek biztos párjainak listáját, ha kell\n"
        "(--refresh: mindenképp), és funkciónként egy sorban kiírja, mi kész és mi hiányzik.\n"
        "Újra futtatható.\n"
        "\n"
        "A kapcsolódás a psql-éhez hasonló: ami nincs megadva, azt a PGHOST, PGPORT, PGUSER és a\n"
        "jelszófájl adja; az adatbázis alapesetben Kavrosoftix_egyesit_Data. A parancsfájlok a\n"
        "program mellől valók (/usr/share/kavro-egyesit), --scripts más mappát ad meg.\n"
        "\n"
        "       kavro-admin status [-h GÉP] [-p PORT] [-U FELHASZNÁLÓ] [-d ADATBÁZIS]\n"
        "\n"
        "status: a partnerek, majd a tételek egyesítésének állása az egész adatbázisban (logisztikai\n"
        "partnerek és tételek, párosítva, nincs párja, hátravan, a mai döntések), a döntések\n"
        "munkatársanként és a mai nap óráiként a naplóból.\n"
        "\n"
        "Kilépési kódok: 0 minden kész, 1 egy parancsfájl hibát jelzett vagy valami nincs kész,\n"
        "2 hibás parancssor, 3 nem sikerült kapcsolódni az adatbázishoz.");
}

int WrongUsage(const QString &problem)
{
    tools::PrintWrongUsage(kProgram, problem, UsageText());
    return Usage;
}

// The server's notices and warnings as they come: the band refresh tells its
// steps this way, a script what it could not do.
void PrintNotice(void *, const PGresult *result)
{
    const char *severity = PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char *message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!message)
        return;
    const bool warning = severity && qstrcmp(severity, "WARNING") == 0;
    Print(stdout, (warning ? QStringLiteral("  figyelmeztetés: ") : QStringLiteral("  ")) + QString::fromUtf8(message));
}

struct Options {
    QString Host, User, Database = QStringLiteral("Kavrosoftix_egyesit_Data"), Scripts;
    int Port = 0;
    bool Refresh = false;
};

QString Count(const char *digits) { return QLocale(QLocale::Hungarian).toString(QByteArray(digits).toLongLong()); }

// The counter tables of one kind's merge (schema/decision.sql; schema/items.sql
// makes the items' from the partners').
struct MergeCounts {
    const pairing::PairKind &Kind;
    const char *Daily;     // decisions per day and operator
    QString Things;        // "Logisztikai partnerek"
    QString Prefix;        // before the headings of the decisions' lists
};

// One kind's counts, and its decisions per operator and per hour of today.
// False when the kind's set-up is missing (said on stderr).
bool PrintMerge(TZConnection &connection, const MergeCounts &merge)
{
    const pairing::PairKind &kind = merge.Kind;
    PGresultPtr setup =
        connection.Execute(pairing::KindSql(kind, "SELECT to_regprocedure('{progress}(text, text)') IS NOT NULL"));
    if (PQgetvalue(setup.get(), 0, 0)[0] != 't') {
        tools::PrintError(kProgram, QStringLiteral("a(z) %1ek egyesítésének állásához hiányzik a „nincs párja” "
                                                   "döntések beállítása (%2): futtassa le: kavro-admin setup")
                                        .arg(kind.Thing, kind.DecisionScript));
        return false;
    }
    PGresultPtr total = connection.Execute(
        pairing::KindSql(kind, "SELECT osszes, parositott, nincs_par, maradt, ma_mind FROM {progress}(NULL, NULL)"));
    auto at = [&](int column) { return PQgetvalue(total.get(), 0, column); };
    Print(stdout, QStringLiteral("%5: %1\n  párosítva: %2\n  nincs párja: %3\n  hátravan: %4")
                      .arg(Count(at(0)), Count(at(1)), Count(at(2)), Count(at(3)), merge.Things));
    if (QByteArray(at(0)).toLongLong() > 0 && QByteArray(at(3)).toLongLong() <= 0)
        Print(stdout, QStringLiteral("A %1ek egyesítése kész: minden logisztikai %1ről döntés született.")
                          .arg(kind.Thing));
    Print(stdout, QStringLiteral("%1a döntött mindenki együtt: %2")
                      .arg(merge.Prefix.isEmpty() ? QStringLiteral("M") : merge.Prefix + QStringLiteral(" m"),
                           Count(at(4))));

    // Decisions are pairings and "no counterpart", less the undos.
    PGresultPtr operators = connection.Execute(
        QByteArray("SELECT CASE WHEN felhasznalo = '' AND gep = '' THEN '(ismeretlen)' ELSE felhasznalo || '@' || gep "
                   "END, coalesce(sum(db) FILTER (WHERE nap = public.kavro_nap(now())), 0), sum(db) FROM ") +
        merge.Daily + " GROUP BY felhasznalo, gep ORDER BY 1");
    Print(stdout, QStringLiteral("\n%1öntések munkatársanként (ma / összesen):")
                      .arg(merge.Prefix.isEmpty() ? QStringLiteral("D") : merge.Prefix + QStringLiteral(" d")));
    for (int row = 0; row < PQntuples(operators.get()); ++row)
        Print(stdout, QStringLiteral("  %1: %2 / %3")
                          .arg(QString::fromUtf8(PQgetvalue(operators.get(), row, 0)),
                               Count(PQgetvalue(operators.get(), row, 1)), Count(PQgetvalue(operators.get(), row, 2))));
    PGresultPtr hours = connection.Execute(pairing::KindSql(
        kind, "SELECT to_char(date_trunc('hour', n.ido AT TIME ZONE 'Europe/Budapest'), 'HH24:00'), "
              "       coalesce(n.felhasznalo, '?') || '@' || coalesce(n.gep, '?'), "
              "       sum(public.kavro_dontes_suly(n.muvelet)) "
              "  FROM public.{journal} n "
              " WHERE n.ido >= (public.kavro_nap(now())::timestamp AT TIME ZONE 'Europe/Budapest') "
              " GROUP BY 1, 2 HAVING sum(public.kavro_dontes_suly(n.muvelet)) <> 0 ORDER BY 1, 2"));
    Print(stdout, QStringLiteral("\n%1öntések a mai nap óráiban (budapesti idő):")
                      .arg(merge.Prefix.isEmpty() ? QStringLiteral("D") : merge.Prefix + QStringLiteral(" d")));
    for (int row = 0; row < PQntuples(hours.get()); ++row)
        Print(stdout, QStringLiteral("  %1  %2: %3")
                          .arg(QString::fromUtf8(PQgetvalue(hours.get(), row, 0)),
                               QString::fromUtf8(PQgetvalue(hours.get(), row, 1)), Count(PQgetvalue(hours.get(), row, 2))));
    return true;
}

int Status(const Options &options)
{
    TZConnection connection;
    connection.HostName = options.Host;
    connection.Port = options.Port;
    connection.Database = options.Database;
    connection.User = options.User;
    connection.ClientCodepage = QStringLiteral("UTF8");
    if (!tools::Connect(connection, kProgram))
        return NoConnection;
    try {
        if (!PrintMerge(connection, {pairing::PairKind::Partners(), "public.kavro_napi_dontes",
                                     QStringLiteral("Logisztikai partnerek"), QString()}))
            return NotReady;
        Print(stdout, QString());
        if (!PrintMerge(connection, {pairing::PairKind::Items(), "public.kavro_tetel_napi_dontes",
                                     QStringLiteral("Logisztikai tételek"), QStringLiteral("Tételek:")}))
            return NotReady;
    } catch (const Exception &e) {
        tools::PrintError(kProgram, QStringLiteral("az állapot nem olvasható: %1").arg(e.Message()));
        return NotReady;
    }
    return Ok;
}

int Setup(const Options &options)
{
    const QString install = QDir(options.Scripts).filePath(QStringLiteral("install.sql"));
    if (!QFileInfo::exists(install)) {
        tools::PrintError(
            kProgram,
            QStringLiteral("a beállító parancsfájl nem található: %1 (más mappa: --scripts MAPPA)").arg(install));
        return Usage;
    }
    std::vector<TSqlScriptPart> parts;
    try {
        parts = ReadSqlScript(install);
    } catch (const Exception &e) {
        tools::PrintError(kProgram, e.Message());
        return NotReady;
    }

    TZConnection connection;
    connection.HostName = options.Host;
    connection.Port = options.Port;
    connection.Database = options.Database;
    connection.User = options.User; // empty: libpq's default, as psql's
    // The scripts are UTF-8 (the normalising names letters WIN1250 lacks), and
    // building the indexes of a large database takes minutes.
    connection.ClientCodepage = QStringLiteral("UTF8");
    connection.StatementTimeoutMs = 0;
    if (!tools::Connect(connection, kProgram))
        return NoConnection;
    PQsetNoticeReceiver(connection.Handle(), PrintNotice, nullptr);

    bool failed = false;
    try {
        if (options.Refresh)
            connection.ExecuteScript("SET kavro.biztos_frissites = 'mindig'");
        // Every part but the last, the summary, which runs also after a failure.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i].File != install)
                Print(stdout, QStringLiteral("» %1").arg(QFileInfo(parts[i].File).fileName()));
            connection.ExecuteScript(parts[i].Sql);
        }
    } catch (const Exception &e) {
        tools::PrintError(kProgram, QStringLiteral("a beállítás megszakadt: %1").arg(e.Message()));
        failed = true;
    }

    bool ready = !failed;
    try {
        PGresultPtr summary = connection.ExecuteScript(parts.back().Sql);
        Print(stdout, QString());
        for (int row = 0; row < PQntuples(summary.get()); ++row) {
            const bool done = QByteArray(PQgetvalue(summary.get(), row, 1)) == "kész";
            ready = ready && done;
            Print(stdout, QStringLiteral("%1: %2").arg(QString::fromUtf8(PQgetvalue(summary.get(), row, 0)),
                                                       QString::fromUtf8(PQgetvalue(summary.get(), row, 2))));
        }
    } catch (const Exception &e) {
        tools::PrintError(kProgram, QStringLiteral("az állapot nem olvasható: %1").arg(e.Message()));
        ready = false;
    }
    return ready ? Ok : NotReady;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return WrongUsage(QStringLiteral("hiányzik a parancs (setup vagy status)"));
    if (args[0] == QLatin1String("--help")) {
        Print(stdout, UsageText());
        return Ok;
    }
    const QString command = args.takeFirst();
    const bool status = command == QLatin1String("status");
    if (command != QLatin1String("setup") && !status)
        return WrongUsage(QStringLiteral("ismeretlen parancs: %1").arg(command));

    Options options;
    options.Scripts = QDir(app.applicationDirPath()).filePath(QStringLiteral("../share/kavro-egyesit"));
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool valued = arg == QLatin1String("-h") || arg == QLatin1String("-p") || arg == QLatin1String("-U") ||
                            arg == QLatin1String("-d") || arg == QLatin1String("--scripts");
        if (valued && i + 1 >= args.size())
            return WrongUsage(QStringLiteral("a(z) %1 kapcsoló után érték kell").arg(arg));
        if (arg == QLatin1String("--help")) {
            Print(stdout, UsageText());
            return Ok;
        } else if (status && (arg == QLatin1String("--refresh") || arg == QLatin1String("--scripts"))) {
            return WrongUsage(QStringLiteral("a(z) %1 kapcsoló csak a setup parancsé").arg(arg));
        } else if (arg == QLatin1String("--refresh")) {
            options.Refresh = true;
        } else if (arg == QLatin1String("-h")) {
            options.Host = args[++i];
        } else if (arg == QLatin1String("-p")) {
            bool number = false;
            options.Port = args[++i].toInt(&number);
            if (!number || options.Port <= 0 || options.Port > 65535)
                return WrongUsage(QStringLiteral("hibás port: %1").arg(args[i]));
        } else if (arg == QLatin1String("-U")) {
            options.User = args[++i];
        } else if (arg == QLatin1String("-d")) {
            options.Database = args[++i];
        } else if (arg == QLatin1String("--scripts")) {
            options.Scripts = args[++i];
        } else {
            return WrongUsage(QStringLiteral("ismeretlen kapcsoló: %1").arg(arg));
        }
    }
    return status ? Status(options) : Setup(options);
}
