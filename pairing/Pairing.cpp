#include "pairing/Pairing.h"

#include "pairing/Paired.h"

#include "db/Clock.h"
#include "db/Rows.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pairing/Operator.h"
#include "pairing/SetupHint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace pairing {

namespace {

// Advisory lock keys: one space per kind and side, the code as the second key.
// Every transaction takes its keys in ascending (side, code) order, so pairings
// and undos that share a partner queue up instead of deadlocking.
struct LockKey {
    int Side;
    int Code;
    bool operator<(const LockKey &o) const { return Side != o.Side ? Side < o.Side : Code < o.Code; }
    bool operator==(const LockKey &o) const { return Side == o.Side && Code == o.Code; }
};

QByteArray IntArray(const std::vector<int> &values)
{
    QByteArray text = "{";
    for (size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + QByteArray::number(values[i]);
    return text + "}";
}

std::optional<int> Code(const TParamValue &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int code = value->trimmed().toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

// A code that names a partner: not NULL and not 0.
bool NamesPartner(const TParamValue &value)
{
    const std::optional<int> code = Code(value);
    return code && *code != 0;
}

PairRow RowAt(const TRows &rows, int row)
{
    return PairRow{rows.Value(row, 0), rows.Value(row, 1), rows.Value(row, 2), rows.Value(row, 3)};
}

QString Shown(const TParamValue &name) { return name ? ExactText(*name) : QStringLiteral("(név nélkül)"); }

// What the transaction knows after its locks.
struct Locked {
    QByteArray Xid;    // the transaction's id, to ask the server later how it ended
    bool Journal = false;
    bool Decisions = false; // the "no counterpart" decisions are set up (schema/decision.sql)
};

// Locks the codes and learns the transaction's id and whether the journal
// table exists, in one round trip. The rows are read by the next statement,
// whose snapshot is taken after the locks were granted.
Locked Lock(TZConnection &connection, const PairKind &kind, std::vector<LockKey> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<int> sides, codes;
    for (const LockKey &key : keys) {
        sides.push_back(kind.LockSpace + key.Side);
        codes.push_back(key.Code);
    }
    const TRows result = connection.Execute(
        KindSql(kind, "SELECT pg_current_xact_id()::text, to_regclass('{journal}') IS NOT NULL, "
                      "(SELECT count(pg_advisory_xact_lock(s, k)) FROM "
                      "(SELECT s, k FROM unnest($1::integer[], $2::integer[]) AS u(s, k) ORDER BY s, k) AS o), "
                      "coalesce(has_function_privilege(to_regprocedure('{decide}(integer, text, text, text, xid8)'), "
                      "'EXECUTE'), false)"),
        {IntArray(sides), IntArray(codes)});
    return Locked{result.Bytes(0, 0), result.Bool(0, 1), result.Bool(0, 3)};
}

QByteArray RowsJson(const PairKind &kind, const std::vector<PairRow> &rows)
{
    QJsonArray array;
    auto code = [](const TParamValue &v) { return Code(v) ? QJsonValue(*Code(v)) : QJsonValue(QJsonValue::Null); };
    auto name = [](const TParamValue &v) { return v ? QJsonValue(ExactText(*v)) : QJsonValue(QJsonValue::Null); };
    for (const PairRow &row : rows)
        array.append(QJsonObject{{QString::fromLatin1(kind.Kod3), code(row.Kod3)},
                                 {QString::fromLatin1(kind.Nev3), name(row.Nev3)},
                                 {QString::fromLatin1(kind.Kod4), code(row.Kod4)},
                                 {QString::fromLatin1(kind.Nev4), name(row.Nev4)}});
    return ToWin1250(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Who held the logistics partner in the work queue is the server's to write
// (schema/queue.sql's triggers), not the program's.
void WriteJournal(TZConnection &connection, const PairKind &kind, const char *action, const PairRow &pair, const PairRequest *request,
                  const std::vector<PairRow> &rows)
{
    TParamValue rank, score;
    if (request && request->From != Origin::PartnerPage) {
        rank = QByteArray::number(request->Rank);
        score = QByteArray::number(request->Score, 'g', 6);
    }
    connection.Execute(KindSql(kind, "INSERT INTO {journal} (gep, felhasznalo, muvelet, {k3}, {n3}, "
                                     "{k4}, {n4}, rang, egyezes, csere) "
                                     "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10::jsonb)"),
                       {HostNameForSession(), OperatingSystemUserForSession(), QByteArray(action), pair.Kod3,
                        pair.Nev3, pair.Kod4, pair.Nev4, rank, score, RowsJson(kind, rows)});
}

// The journal's action word for a pairing from each page.
const char *JournalAction(Origin from)
{
    switch (from) {
    case Origin::Suggestion:
        return "javaslat";
    case Origin::Band:
        return "biztos";
    case Origin::PartnerPage:
        break;
    }
    return "parositas";
}

const QString kLostDuringCommit =
    QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt. Újrakapcsolódás után ellenőrizve: ");

// The server could not tell how a COMMIT whose answer was lost ended; what
// follows "…megszakadt, és " in the operator's message.
class OutcomeNotLearnt : public Exception {
public:
    using Exception::Exception;
};

// Sends COMMIT. When the session breaks on the way, the outcome is unknown to
// this side: after a reconnect the server is asked how the transaction ended.
// Returns false when it committed only as far as that check could tell (the
// caller says so); raises when it did not commit, and OutcomeNotLearnt when
// the server could not be asked or had not finished.
// row: the pair row the transaction inserted (rowStays) or removed; only asked
// about when the server no longer remembers the transaction.
// How to tell, without the transaction's status, whether it committed: a
// condition on the pair table's rows ($2 on) that holds exactly when it did.
struct Trace {
    QByteArray Condition;
    TParamValues Params;
    bool Stays = true; // the condition holds after a commit (else after none)
};

Trace RowTrace(const PairKind &kind, const PairRow &row, bool rowStays)
{
    return {KindSql(kind, "EXISTS (SELECT 1 FROM {pairs} WHERE {k3} = $2::integer AND {n3} IS NOT DISTINCT FROM $3 "
                          "AND {k4} = $4::integer AND {n4} IS NOT DISTINCT FROM $5)"),
            {row.Kod3, row.Nev3, row.Kod4, row.Nev4}, rowStays};
}

// A decision leaves its row in the decisions' table; its undo takes it away.
Trace DecisionTrace(const PairKind &kind, const PairRow &row, const QByteArray &decidedBy, bool stays)
{
    return {KindSql(kind, "EXISTS (SELECT 1 FROM {decided} WHERE {k4} = $2::integer AND irta = $3::xid8)"),
            {row.Kod4, decidedBy}, stays};
}

bool CommitOrFindOut(TZConnection &connection, const Locked &locked, const Trace &trace, const QString &notStored)
{
    try {
        connection.Commit();
        return true;
    } catch (const EZSQLException &e) {
        // A server that answered has told the truth: nothing was stored. One that
        // is ending the session (57P..) may have done so after the commit.
        const bool lost = !connection.SessionOk() ||
                          e.SqlState().startsWith("08") || e.SqlState().startsWith("57P");
        if (!lost)
            throw;
    }
    try {
        connection.PingServerAndReconnect(QStringLiteral("StorePair"));
    } catch (const Exception &) {
        throw OutcomeNotLearnt(QStringLiteral("a kiszolgáló utána nem volt elérhető"));
    }
    // A backend that has not yet noticed the broken session may still be at
    // work; it is given a few seconds to finish.
    for (int attempt = 0;; ++attempt) {
        TParamValues params{locked.Xid};
        params.insert(params.end(), trace.Params.begin(), trace.Params.end());
        const TRows result = connection.Execute("SELECT pg_xact_status($1::xid8), " + trace.Condition, params);
        QByteArray status = result.Bytes(0, 0);
        if (status.isEmpty()) // too old to be known: the row itself tells
            status = result.Bool(0, 1) == trace.Stays ? "committed" : "aborted";
        if (status == "committed")
            return false;
        if (status == "aborted")
            throw Exception(kLostDuringCommit + notStored);
        if (attempt >= 50)
            throw OutcomeNotLearnt(QStringLiteral("a kiszolgáló utána sem fejezte be a műveletet"));
        CurrentClock().SleepMs(200);
    }
}

// Runs body inside one transaction; rolls back and raises on failure. The
// partner locks need READ COMMITTED: each statement after the lock then reads
// what the transaction that held it committed. Under REPEATABLE READ or
// SERIALIZABLE (a role's or server's default) the snapshot would be older than
// the lock, and two pairings of one partner could both store.
template <class Body> auto InTransaction(TZConnection &connection, Body &&body)
{
    connection.StartTransaction("READ COMMITTED");
    try {
        return body();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

// The partner's "no counterpart" decision: who made it, in the operator's
// words, and its transaction; both empty when there is none.
struct Decided {
    QString By;
    QByteArray Xid;
};
Decided DecisionOf(TZConnection &connection, const PairKind &kind, int kod4)
{
    const TRows decided = connection.Execute(
        KindSql(kind, "SELECT coalesce(felhasznalo, adatbazis_felhasznalo) || '@' || coalesce(gep, '?') || ', ' || "
                      "to_char(ido, 'YYYY-MM-DD HH24:MI'), irta::text FROM {decided} "
                      "WHERE {k4} = $1::integer"),
        {QByteArray::number(kod4)});
    if (!decided.Count())
        return {};
    return {ExactText(decided.Bytes(0, 0)), decided.Bytes(0, 1)};
}

const char *DecisionAction(Origin from) { return from == Origin::Band ? "biztos_nincs_par" : "nincs_par"; }

StoredPair StoreDecision(TZConnection &connection, const PairRequest &request)
{
    const int kod4 = request.Logistics.Kod;
    const PairKind &kind = *request.Kind;
    StoredPair stored;
    stored.Kind = request.Kind;
    stored.NoCounterpart = true;
    stored.Inserted = PairRow{QByteArray("0"), std::nullopt, QByteArray::number(kod4), request.Logistics.Nev};
    Locked locked;
    InTransaction(connection, [&] {
        locked = Lock(connection, kind, {{4, kod4}});
        if (!locked.Decisions)
            throw Exception(QStringLiteral("A „nincs párja” döntéshez hiányzik az adatbázisból a döntések táblája, "
                                           "ezért semmi sem változott. %1")
                                .arg(DecisionSetupMissing(kind)));
        const TRows rows = connection.Execute(
            KindSql(kind, "SELECT {k3}, {n3}, {k4}, {n4}, ") + CompletePair(kind, QStringLiteral("k")).toUtf8() +
                KindSql(kind, " FROM {pairs} k WHERE {k4} = $1::integer ORDER BY ctid FOR UPDATE"),
            {QByteArray::number(kod4)});
        for (int i = 0; i < rows.Count(); ++i) {
            stored.Replaced.push_back(RowAt(rows, i));
            if (rows.Bool(i, 4))
                throw EPairingRefused(QStringLiteral("„%1” időközben párt kapott („%2”), valószínűleg egy másik "
                                                     "munkatárs párosította, ezért nem rögzíthető, hogy nincs párja. "
                                                     "Semmi sem változott")
                                          .arg(Shown(request.Logistics.Nev), Shown(stored.Replaced.back().Nev3)));
        }
        const QString by = DecisionOf(connection, kind, kod4).By;
        if (!by.isEmpty())
            throw EPairingRefused(QStringLiteral("„%1” %3ről időközben egy másik munkatárs már rögzítette, hogy "
                                                 "nincs párja (%2). Semmi sem változott")
                                      .arg(Shown(request.Logistics.Nev), by, kind.Thing));
        PGresultPtr removed;
        try {
            removed = connection.Execute(KindSql(kind, "SELECT {decide}($1::integer, $2, $3, $4)"),
                                         {QByteArray::number(kod4), QByteArray(DecisionAction(request.From)),
                                          HostNameForSession(), OperatingSystemUserForSession()});
        } catch (const EZSQLException &e) {
            // The function's own checks: the partner is gone from the list.
            if (e.SqlState() == "KV001")
                throw EPairingRefused(QStringLiteral("„%1” már nem szerepel a logisztikai %2ek között, vagy "
                                                     "időközben párt kapott, ezért nem rögzíthető, hogy nincs párja. "
                                                     "Semmi sem változott")
                                          .arg(Shown(request.Logistics.Nev), kind.Thing));
            throw;
        }
        // A row written between the read and the function (a grid edit elsewhere)
        // would go without a trace in the undo.
        if (TRows(removed).Int(0, 0) != int(stored.Replaced.size()))
            throw Exception(QStringLiteral("A párok táblája a döntés közben megváltozott, ezért semmi sem "
                                           "változott. Kérem, ismételje meg"));
    });
    stored.WrittenBy = locked.Xid;
    try {
        stored.ConfirmedAfterReconnect =
            !CommitOrFindOut(connection, locked, DecisionTrace(kind, stored.Inserted, locked.Xid, true),
                             QStringLiteral("A döntés nem tárolódott."));
    } catch (const OutcomeNotLearnt &e) {
        stored.OutcomeUnknown = true;
        throw ECommitOutcomeUnknown(
            QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt, és %1, ezért nem tudható, hogy "
                           "a(z) „%2” „nincs párja” döntése tárolódott-e. Ellenőrzés: olvassa be újra a listákat. A "
                           "döntés az ablak visszavonási sorában maradt: ha tárolódott, a Ctrl+Z visszavonja, ha nem, "
                           "a Ctrl+Z ezt mondja meg, és semmit sem ír")
                .arg(e.Message(), Shown(request.Logistics.Nev)),
            stored);
    }
    return stored;
}

} // namespace

QString DecisionSetupMissing(const PairKind &kind) { return SetupCommandHint(kind.DecisionScript); }

StoredPair StorePair(TZConnection &connection, const PairRequest &request)
{
    if (request.NoCounterpart)
        return StoreDecision(connection, request);
    const int kod3 = request.Billing.Kod;
    const int kod4 = request.Logistics.Kod;
    const PairKind &kind = *request.Kind;
    StoredPair stored;
    stored.Kind = request.Kind;
    stored.Inserted = PairRow{QByteArray::number(kod3), request.Billing.Nev, QByteArray::number(kod4),
                              request.Logistics.Nev};

    Locked locked;
    InTransaction(connection, [&] {
        locked = Lock(connection, kind, {{3, kod3}, {4, kod4}});

        // Under the locks: the rows the deletes are about to remove, kept for the
        // undo and the journal, and held until the end of the transaction.
        const TRows rows = connection.Execute(
            KindSql(kind, "SELECT {k3}, {n3}, {k4}, {n4}, ") + CompletePair(kind, QStringLiteral("k")).toUtf8() +
                KindSql(kind, " FROM {pairs} k WHERE {k3} = $1::integer OR {k4} = $2::integer "
                              "ORDER BY ctid FOR UPDATE"),
            {QByteArray::number(kod3), QByteArray::number(kod4)});
        for (int i = 0; i < rows.Count(); ++i)
            stored.Replaced.push_back(RowAt(rows, i));
        // The pair ends the logistics partner's decision (decision.sql's
        // trigger, with its journal row); the undo brings it back.
        const Decided decided = locked.Decisions ? DecisionOf(connection, kind, kod4) : Decided{};
        stored.EndedDecision = decided.Xid;
        // From a page of open partners, a partner decided meanwhile is as
        // taken as one paired meanwhile.
        if (request.RequireUnpaired && !decided.Xid.isEmpty())
            throw EPairingRefused(QStringLiteral("„%1” %3ről időközben egy másik munkatárs rögzítette, hogy "
                                                 "nincs párja (%2). Semmi sem változott")
                                      .arg(Shown(request.Logistics.Nev), decided.By, kind.Thing));

        if (request.RequireUnpaired) {
            for (int i = 0; i < rows.Count(); ++i) {
                if (!rows.Bool(i, 4))
                    continue;
                const PairRow &row = stored.Replaced[size_t(i)];
                const bool billing = Code(row.Kod3) == kod3;
                throw EPairingRefused(
                    QStringLiteral("„%1” időközben párt kapott („%2”), valószínűleg egy másik munkatárs "
                                   "párosította. Semmi sem változott")
                        .arg(Shown(billing ? request.Billing.Nev : request.Logistics.Nev),
                             Shown(billing ? row.Nev4 : row.Nev3)));
            }
        }

        int deleted = 0;
        for (const QByteArray &statement :
             {KindSql(kind, "DELETE FROM {pairs} WHERE {k3} = ") + QByteArray::number(kod3),
              KindSql(kind, "DELETE FROM {pairs} WHERE {k4} = ") + QByteArray::number(kod4)})
            deleted += TRows(connection.Execute(statement)).Affected();
        // A row written between the read and the deletes (a grid edit elsewhere)
        // would go without a trace in the undo and the journal.
        if (deleted != int(stored.Replaced.size()))
            throw Exception(QStringLiteral("A párok táblája a párosítás közben megváltozott, ezért semmi sem "
                                           "változott. Kérem, ismételje meg a párosítást"));

        if (kind.NamesFromTables) {
            // Both names as the side tables hold them now; the row is the pair
            // only while both are still there.
            const TRows inserted = connection.Execute(
                KindSql(kind, "INSERT INTO {pairs} ({k3}, {n3}, {k4}, {n4}) "
                              "SELECT a.{kod}, a.{nev}, b.{kod}, b.{nev} FROM {t3} a CROSS JOIN {t4} b "
                              "WHERE a.{kod} = $1::integer AND b.{kod} = $2::integer RETURNING {n3}, {n4}"),
                {stored.Inserted.Kod3, stored.Inserted.Kod4});
            if (inserted.Count() != 1)
                throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” pár nem tárolható: a két %3 egyike "
                                                     "időközben kikerült a rendszere %3ei közül. Semmi sem "
                                                     "változott")
                                          .arg(Shown(request.Logistics.Nev), Shown(request.Billing.Nev), kind.Thing));
            stored.Inserted.Nev3 = inserted.Value(0, 0);
            stored.Inserted.Nev4 = inserted.Value(0, 1);
        } else {
            connection.Execute(KindSql(kind, "INSERT INTO {pairs} ({k3}, {n3}, {k4}, {n4}) "
                                             "VALUES ($1::integer, $2, $3::integer, $4)"),
                               {stored.Inserted.Kod3, stored.Inserted.Nev3, stored.Inserted.Kod4,
                                stored.Inserted.Nev4});
        }

        // The partner has left the work queue: the insert's trigger gave its
        // lease back, and the journal's names who held it.
        if (locked.Journal)
            WriteJournal(connection, kind, JournalAction(request.From), stored.Inserted, &request, stored.Replaced);
    });
    stored.WrittenBy = locked.Xid;
    try {
        stored.ConfirmedAfterReconnect =
            !CommitOrFindOut(connection, locked, RowTrace(kind, stored.Inserted, true),
                             QStringLiteral("A pár nem tárolódott."));
    } catch (const OutcomeNotLearnt &e) {
        stored.OutcomeUnknown = true;
        throw ECommitOutcomeUnknown(
            QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt, és %1, ezért nem tudható, "
                           "hogy a(z) „%2” – „%3” pár tárolódott-e. Ellenőrzés: olvassa be újra a listákat, vagy "
                           "nézze meg a párok táblájában, van-e %4 számlázó és %5 logisztikai kódú sor. A párosítás "
                           "az ablak visszavonási sorában maradt: ha tárolódott, a Ctrl+Z visszavonja, ha nem, a "
                           "Ctrl+Z ezt mondja meg, és semmit sem ír")
                .arg(e.Message(), Shown(request.Logistics.Nev), Shown(request.Billing.Nev))
                .arg(kod3)
                .arg(kod4),
            stored);
    }
    return stored;
}

void UndoPair(TZConnection &connection, const StoredPair &pair)
{
    const PairKind &kind = *pair.Kind;
    const PairRow &row = pair.Inserted;
    std::vector<LockKey> keys;
    std::vector<int> codes3, codes4;
    auto add = [&](const PairRow &r) {
        if (NamesPartner(r.Kod3))
            keys.push_back({3, *Code(r.Kod3)});
        if (NamesPartner(r.Kod4))
            keys.push_back({4, *Code(r.Kod4)});
    };
    add(row);
    for (const PairRow &r : pair.Replaced) {
        add(r);
        if (NamesPartner(r.Kod3))
            codes3.push_back(*Code(r.Kod3));
        if (NamesPartner(r.Kod4))
            codes4.push_back(*Code(r.Kod4));
    }

    Locked locked;
    InTransaction(connection, [&] {
        locked = Lock(connection, kind, keys);
        // Only the row this pairing wrote: its xmin is the storing transaction.
        // xmin holds the low 32 bits of that id; the same bits name another
        // transaction only 2^32 ids later, which the last condition rules out.
        // A decision goes by the decision row's own transaction (an undo of a
        // pairing that ended it brings it back with the same), and its row of
        // the pair table is the partner's row with the billing code 0 (its names
        // are the server's copies).
        const TParamValues values{row.Kod3, row.Nev3, row.Kod4, row.Nev4, pair.WrittenBy};
        const TRows removed =
            pair.NoCounterpart
                ? connection.Execute(KindSql(kind, "DELETE FROM {pairs} WHERE ctid = (SELECT ctid FROM {pairs} "
                                                   "WHERE {k3} = 0 AND {k4} = $1::integer AND EXISTS (SELECT 1 "
                                                   "FROM {decided} d WHERE d.{k4} = $1::integer AND d.irta "
                                                   "= $2::xid8) LIMIT 1 FOR UPDATE)"),
                                     {row.Kod4, pair.WrittenBy})
                : connection.Execute(
                      KindSql(kind, "DELETE FROM {pairs} WHERE ctid = (SELECT ctid FROM {pairs} WHERE "
                                    "{k3} = $1::integer AND {n3} IS NOT DISTINCT FROM $2 AND {k4} "
                                    "= $3::integer AND {n4} IS NOT DISTINCT FROM $4 AND xmin = $5::xid8::xid "
                                    "AND pg_current_xact_id()::text::numeric - $5::xid8::text::numeric < 4294967296 "
                                    "LIMIT 1 FOR UPDATE)"),
                      values);
        if (removed.Affected() != 1 && pair.NoCounterpart) {
            const TRows status = connection.Execute("SELECT pg_xact_status($1::xid8)", {pair.WrittenBy});
            if (status.Bytes(0, 0) == "aborted")
                throw EPairingRefused(QStringLiteral("„%1” „nincs párja” döntésének tárolása végül nem történt meg "
                                                     "(a kiszolgáló elvetette), ezért nincs mit visszavonni. Semmi "
                                                     "sem változott")
                                          .arg(Shown(row.Nev4)));
            throw EPairingRefused(QStringLiteral("„%1” „nincs párja” döntésének sorát időközben módosították vagy "
                                                 "törölték (egy másik munkatárs, egy párosítás vagy a párok listájának "
                                                 "szerkesztése), ezért a döntés nem vonható vissza. Semmi sem "
                                                 "változott")
                                      .arg(Shown(row.Nev4)));
        }
        if (removed.Affected() != 1) {
            // The locks above waited for the storing transaction, had it still
            // been at work: its status is final here.
            const TRows same = connection.Execute(
                KindSql(kind, "SELECT EXISTS (SELECT 1 FROM {pairs} WHERE {k3} = $1::integer AND {n3} IS NOT "
                              "DISTINCT FROM $2 AND {k4} = $3::integer AND {n4} IS NOT DISTINCT FROM $4), "
                              "pg_xact_status($5::xid8)"),
                values);
            if (same.Bytes(0, 1) == "aborted")
                throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” pár tárolása végül nem történt meg (a "
                                                     "kiszolgáló elvetette), ezért nincs mit visszavonni. Semmi "
                                                     "sem változott")
                                          .arg(Shown(row.Nev4), Shown(row.Nev3)));
            if (same.Bool(0, 0))
                throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” párt időközben egy másik párosítás "
                                                     "újra tárolta (egy másik munkatárs vagy ablak), ezért a pár már "
                                                     "nem ehhez a párosításhoz tartozik, és nem vonható vissza. Semmi "
                                                     "sem változott")
                                          .arg(Shown(row.Nev3), Shown(row.Nev4)));
            throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” párt időközben módosították vagy törölték "
                                                 "(egy másik munkatárs vagy a párok listájának szerkesztése), ezért "
                                                 "nem vonható vissza. Semmi sem változott")
                                      .arg(Shown(row.Nev3), Shown(row.Nev4)));
        }

        // A partner (an item) of a row to be restored that has been paired anew meanwhile
        // would end up in two pairs.
        if (!pair.Replaced.empty()) {
            const TRows taken = connection.Execute(
                KindSql(kind, "SELECT {k3}, {n3}, {k4}, {n4} FROM {pairs} "
                              "WHERE {k3} = ANY ($1::integer[]) OR {k4} = ANY ($2::integer[]) LIMIT 1"),
                {IntArray(codes3), IntArray(codes4)});
            if (taken.Count() > 0) {
                const PairRow other = RowAt(taken, 0);
                throw EPairingRefused(QStringLiteral("A párosítás nem vonható vissza: a visszaállítandó párok egyik "
                                                     "%3e időközben új párba került („%1” – „%2”). Semmi sem "
                                                     "változott")
                                          .arg(Shown(other.Nev3), Shown(other.Nev4), kind.Thing));
            }
            QByteArray values;
            TParamValues params;
            for (const PairRow &r : pair.Replaced) {
                const int n = int(params.size());
                values += (values.isEmpty() ? "($" : ", ($") + QByteArray::number(n + 1) + "::integer, $" +
                          QByteArray::number(n + 2) + "::varchar, $" + QByteArray::number(n + 3) + "::integer, $" +
                          QByteArray::number(n + 4) + "::varchar)";
                params.insert(params.end(), {r.Kod3, r.Nev3, r.Kod4, r.Nev4});
            }
            connection.Execute(KindSql(kind, "INSERT INTO {pairs} ({k3}, {n3}, {k4}, {n4}) VALUES ") + values,
                               params);
        }
        if (pair.NoCounterpart) {
            const TRows taken = connection.Execute(
                KindSql(kind, "SELECT {decide}_visszavon($1::integer, $2::xid8, $3, $4, $5::jsonb)"),
                {row.Kod4, pair.WrittenBy, HostNameForSession(), OperatingSystemUserForSession(),
                 RowsJson(kind, pair.Replaced)});
            if (!taken.Bool(0, 0))
                throw EPairingRefused(QStringLiteral("„%1” „nincs párja” döntését időközben már visszavonták, ezért "
                                                     "semmi sem változott")
                                          .arg(Shown(row.Nev4)));
            return;
        }
        if (locked.Journal)
            WriteJournal(connection, kind, "visszavonas", row, nullptr, pair.Replaced);
        // The decision this pairing ended comes back with its row.
        const bool decisionRowBack = std::any_of(pair.Replaced.begin(), pair.Replaced.end(), [&](const PairRow &r) {
            return Code(r.Kod3) == 0 && Code(r.Kod4) == Code(row.Kod4);
        });
        if (!pair.EndedDecision.isEmpty() && decisionRowBack && locked.Decisions)
            connection.Execute(KindSql(kind, "SELECT {decide}($1::integer, 'nincs_par_vissza', $2, $3, $4::xid8)"),
                               {row.Kod4, HostNameForSession(), OperatingSystemUserForSession(),
                                pair.EndedDecision});
    });
    try {
        CommitOrFindOut(connection, locked,
                        pair.NoCounterpart ? DecisionTrace(kind, row, pair.WrittenBy, false)
                                           : RowTrace(kind, row, false),
                        QStringLiteral("A visszavonás nem tárolódott."));
    } catch (const OutcomeNotLearnt &e) {
        throw Exception(pair.NoCounterpart
                            ? QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt, és %1, ezért "
                                             "nem tudható, hogy „%2” „nincs párja” döntésének visszavonása "
                                             "megtörtént-e. Kérem, olvassa be újra a listákat")
                                  .arg(e.Message(), Shown(row.Nev4))
                            : QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt, és %1, ezért "
                                             "nem tudható, hogy a(z) „%2” – „%3” pár visszavonása megtörtént-e. "
                                             "Kérem, olvassa be újra a listákat: ha a pár még megvan, a Ctrl+Z újra "
                                             "megpróbálja")
                                  .arg(e.Message(), Shown(row.Nev4), Shown(row.Nev3)));
    }
}

} // namespace pairing
