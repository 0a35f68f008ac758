/*
 * Lets one set of tests run for different kinds of pairs, by taking table and column names from
 * the kind. Some helpers build pairing requests from rows already in the database, others turn the
 * decision, journal and progress data into short texts that tests compare. The last two functions
 * are whole scenarios made of these: a decision ended by a later pairing, and two windows storing
 * at once.
 */
#include "support/KindRows.h"

#include "support/TestSupport.h"

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "pairing/Pairing.h"
#include "pairing/PairingService.h"

#include <libpq-fe.h>

namespace testsupport {

namespace {

// Fills the names in braces only; a %1 stays in the text for the caller's arg(), as SideThing uses
// it.
QString Sql(const pairing::PairKind &kind, const char *text)
{
    return QString::fromUtf8(pairing::KindSql(kind, QByteArray(text)));
}

pairing::Partner SideThing(const QString &database, const pairing::PairKind &kind, const char *table, int kod)
{
    const QString sql = Sql(kind, "SELECT {nev} FROM %1 WHERE {kod} = %2").arg(QString::fromLatin1(table)).arg(kod);
    // The name is converted back to Windows-1250 bytes, the form in which a Partner carries it,
    // since AdminValue returns a QString.
    return {kod, ToWin1250(AdminValue(database, sql))};
}

} // namespace

pairing::Partner LogisticsOf(const QString &database, const pairing::PairKind &kind, int kod)
{
    return SideThing(database, kind, kind.Table4.constData(), kod);
}

pairing::PairRequest PairRequestOf(const QString &database, const pairing::PairKind &kind, int kod3, int kod4,
                                   bool requireUnpaired)
{
    pairing::PairRequest request;
    // The request keeps a pointer, so the kind must outlive it.
    request.Kind = &kind;
    request.Billing = SideThing(database, kind, kind.Table3.constData(), kod3);
    request.Logistics = LogisticsOf(database, kind, kod4);
    // The flag sets the origin too: true makes a suggestion, which is refused for a record already
    // decided, false a partner page's request, which ends the decision.
    request.From = requireUnpaired ? pairing::Origin::Suggestion : pairing::Origin::PartnerPage;
    request.RequireUnpaired = requireUnpaired;
    return request;
}

// Billing stays at its default, as there is no counterpart to name; the journal then shows 0 for
// its code.
pairing::PairRequest NoneRequestOf(const QString &database, const pairing::PairKind &kind, int kod4)
{
    pairing::PairRequest request;
    request.Kind = &kind;
    request.Logistics = LogisticsOf(database, kind, kod4);
    request.From = pairing::Origin::Suggestion;
    request.NoCounterpart = true;
    request.RequireUnpaired = true;
    return request;
}

QStringList DecisionRows(const QString &database, const pairing::PairKind &kind)
{
    // Sorted as text, so code 12 comes before code 2.
    return AdminRows(database, Sql(kind, "SELECT {k4} || '|' || {n4} FROM {decided} ORDER BY 1"));
}

QStringList JournalRows(const QString &database, const pairing::PairKind &kind)
{
    // One NULL would make the whole joined text NULL, hence the '-' in its place. The last number
    // is the length of the csere array, and the rows come in the order of azonosito.
    return AdminRows(database, Sql(kind, "SELECT muvelet || '|' || coalesce({k3}::text, '-') || '|' || {k4} || '|' "
                                         "|| coalesce(jsonb_array_length(csere)::text, '-') FROM {journal} "
                                         "ORDER BY azonosito"));
}

QString DecisionTablesChecksum(const QString &database, const pairing::PairKind &kind)
{
    // Covers the three tables together, so one comparison shows whether a call changed pairs,
    // decisions or journal.
    return TablesChecksum(database, {QString::fromLatin1(kind.PairTable), QString::fromLatin1(kind.Decided),
                                     QString::fromLatin1(kind.Journal)});
}

QString KeptCounts(const QString &database, const pairing::PairKind &kind)
{
    // Reads total/paired/decided: "3/1/1" is three records, one paired and one decided to have no
    // pair.
    return AdminValue(database, Sql(kind, "SELECT osszes || '/' || parositott || '/' || nincs_par FROM {progress}('', '')"));
}

QString RecountedCounts(const QString &database, const pairing::PairKind &kind)
{
    // Counts from the tables in KeptCounts' layout, so that the two texts can be compared. Code 0
    // is left out, and EXISTS counts a record with several complete pairs once.
    return AdminValue(database, Sql(kind,
        "SELECT (SELECT count(*) FROM {t4} WHERE {kod} <> 0) || '/' || "
        "(SELECT count(*) FROM {t4} p WHERE {kod} <> 0 AND EXISTS (SELECT 1 FROM {pairs} k "
        " WHERE k.{k4} = p.{kod} AND kavro_teljes_par(k.{k3}, k.{k4}))) || '/' || "
        "(SELECT count(*) FROM {t4} p JOIN {decided} d ON d.{k4} = p.{kod} WHERE p.{kod} <> 0)"));
}

std::unique_ptr<TZConnection> ConnectTo(const QString &database, int port)
{
    auto connection = std::make_unique<TZConnection>();
    UseTestServer(*connection, database);
    // Port 0 keeps the test server's own; another one, such as a proxy's, must be set before
    // Connect.
    if (port)
        connection->Port = port;
    connection->Connect();
    return connection;
}

void SetRoleIsolation(const QString &database, const QString &isolation)
{
    // An empty isolation leaves the role alone. The setting reaches only sessions opened
    // afterwards, so it has to come before ConnectTo.
    if (!isolation.isEmpty())
        AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" IN DATABASE %1 "
                                                             "SET default_transaction_isolation = '%2'")
                                                  .arg(database, isolation));
}

void ResetRoleIsolation(const QString &database)
{
    AdminExec(QStringLiteral("postgres"), QStringLiteral("ALTER ROLE \"Kavrosoftix_egyesit_User\" IN DATABASE %1 "
                                                         "RESET default_transaction_isolation")
                                              .arg(database));
}

// Expects three logistics records with one paired, 12 free, and an empty journal, since counts and
// journal rows are compared whole. A failed check returns from this function only; the calling
// test goes on unless it looks.
void LaterPairingEndsTheDecision(const QString &database, const pairing::PairKind &kind, const QString &refusal,
                                 const QString &decidedRow)
{
    auto connection = ConnectTo(database);
    pairing::PairingService service(*connection);
    const QString pairs = QString::fromLatin1(kind.PairTable);
    service.DecideNone(LogisticsOf(database, kind, 12), pairing::Origin::Suggestion, {service.Server()}, kind);
    const QString decided = TablesChecksum(database, {pairs});

    try {
        service.Store(PairRequestOf(database, kind, 2, 12, true), {service.Server()});
        QFAIL("a suggestion stored the decided one");
    } catch (const pairing::EPairingRefused &e) {
        QVERIFY2(e.Message().contains(refusal), qPrintable(e.Message()));
    }
    // The refused store must have left the pair table just as the decision did.
    QCOMPARE(TablesChecksum(database, {pairs}), decided);

    // The same two codes again, now from the partner page: this time the decision gives way and
    // the pair is stored.
    const pairing::StoredPair paired = service.Store(PairRequestOf(database, kind, 2, 12, false), {service.Server()});
    QVERIFY(!paired.EndedDecision.isEmpty());
    QCOMPARE(DecisionRows(database, kind), QStringList());
    QCOMPARE(JournalRows(database, kind),
             QStringList({"nincs_par|0|12|2", "nincs_par_vege|2|12|-", "parositas|2|12|1"}));
    QCOMPARE(KeptCounts(database, kind), QStringLiteral("3/2/0"));

    service.UndoLast(pairing::Origin::PartnerPage);
    QCOMPARE(TablesChecksum(database, {pairs}), decided);
    QCOMPARE(DecisionRows(database, kind), QStringList{decidedRow});
    // The undo adds rows and removes none, so the first three are skipped and only its own two
    // compared.
    QCOMPARE(JournalRows(database, kind).mid(3), QStringList({"visszavonas|2|12|1", "nincs_par_vissza|0|12|0"}));
    QCOMPARE(KeptCounts(database, kind), QStringLiteral("3/1/1"));
    // The decision was made as a suggestion, so it is undone under that origin, apart from the
    // pairing above.
    service.UndoLast(pairing::Origin::Suggestion);
    QCOMPARE(DecisionRows(database, kind), QStringList());
    QCOMPARE(KeptCounts(database, kind), RecountedCounts(database, kind));
}

TwoWindows StoreInTwoWindowsAtOnce(const QString &database, const pairing::PairKind &kind,
                                   const pairing::PairRequest &theirs, const pairing::PairRequest &mine, int port)
{
    // Needs t_sleep in the database and leaves its trigger on the table. The insert sleeps 0.5 s
    // inside its transaction, which keeps the first store open while the second starts.
    AdminExec(database, Sql(kind, "CREATE TRIGGER t_slow_insert BEFORE INSERT ON {pairs} "
                                  "FOR EACH STATEMENT EXECUTE FUNCTION t_sleep(0.5)"));
    auto myWindow = ConnectTo(database, port);
    auto theirWindow = ConnectTo(database, port);
    TwoWindows outcome;
    // Read from a session opened here, so it tells the isolation that really applied.
    outcome.isolation =
        QString::fromLatin1(PQgetvalue(theirWindow->Execute("SHOW default_transaction_isolation").get(), 0, 0));
    {
        // Their store must be seen asleep before mine starts, or chance would decide which comes
        // first. The block ends this object before the connection it uses is closed.
        Meanwhile first([&] { pairing::StorePair(*theirWindow, theirs); });
        if (!WaitForSleepingSession(database)) {
            outcome.error = QStringLiteral("their window never held its transaction");
            return outcome;
        }
        // Only a refusal counts as an outcome here; any other exception goes on to the caller.
        try {
            pairing::StorePair(*myWindow, mine);
        } catch (const pairing::EPairingRefused &e) {
            outcome.refusal = e.Message();
        }
        if (outcome.error.isEmpty())
            outcome.error = first.Error();
    }
    return outcome;
}

} // namespace testsupport
