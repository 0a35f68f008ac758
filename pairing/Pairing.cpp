#include "pairing/Pairing.h"

#include "pairing/Paired.h"

#include "db/Clock.h"
#include "db/Win1250.h"
#include "db/ZDataset.h"
#include "pairing/Operator.h"
#include "pairing/SetupHint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <libpq-fe.h>

#include <algorithm>

namespace pairing {

namespace {

// Advisory lock keys: one space per side, the partner code as the second key.
// Every transaction takes its keys in ascending (side, code) order, so pairings
// and undos that share a partner queue up instead of deadlocking.
constexpr int kLockSpace = 0x4B500000; // "KP"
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

TParamValue Cell(pg_result *result, int row, int column)
{
    if (PQgetisnull(result, row, column))
        return std::nullopt;
    return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

PairRow RowAt(pg_result *result, int row)
{
    return PairRow{Cell(result, row, 0), Cell(result, row, 1), Cell(result, row, 2), Cell(result, row, 3)};
}

QString Shown(const TParamValue &name) { return name ? ExactText(*name) : QStringLiteral("(név nélkül)"); }

// What the transaction knows after its locks.
struct Locked {
    QByteArray Xid;    // the transaction's id, to ask the server later how it ended
    bool Journal = false;
    bool Decisions = false; // the "no counterpart" decisions are set up (schema/decision.sql)
};

// Locks the partners and learns the transaction's id and whether the journal
// table exists, in one round trip. The rows are read by the next statement,
// whose snapshot is taken after the locks were granted.
Locked Lock(TZConnection &connection, std::vector<LockKey> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<int> sides, codes;
    for (const LockKey &key : keys) {
        sides.push_back(kLockSpace + key.Side);
        codes.push_back(key.Code);
    }
    PGresultPtr result = connection.Execute(
        "SELECT pg_current_xact_id()::text, to_regclass('partner_kodok_naplo') IS NOT NULL, "
        "(SELECT count(pg_advisory_xact_lock(s, k)) FROM "
        "(SELECT s, k FROM unnest($1::integer[], $2::integer[]) AS u(s, k) ORDER BY s, k) AS o), "
        "coalesce(has_function_privilege(to_regprocedure('public.kavro_nincs_par(integer, text, text, text, xid8)'), "
        "'EXECUTE'), false)",
        {IntArray(sides), IntArray(codes)});
    auto yes = [&](int column) { return PQgetvalue(result.get(), 0, column)[0] == 't'; };
    return Locked{PQgetvalue(result.get(), 0, 0), yes(1), yes(3)};
}

QByteArray RowsJson(const std::vector<PairRow> &rows)
{
    QJsonArray array;
    auto code = [](const TParamValue &v) { return Code(v) ? QJsonValue(*Code(v)) : QJsonValue(QJsonValue::Null); };
    auto name = [](const TParamValue &v) { return v ? QJsonValue(ExactText(*v)) : QJsonValue(QJsonValue::Null); };
    for (const PairRow &row : rows)
        array.append(QJsonObject{{QStringLiteral("partner_kod_3"), code(row.Kod3)},
                                 {QStringLiteral("nev_3"), name(row.Nev3)},
                                 {QStringLiteral("partner_kod_4"), code(row.Kod4)},
                                 {QStringLiteral("nev_4"), name(row.Nev4)}});
    return ToWin1250(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

// Who held the logistics partner in the work queue is the server's to write
// (schema/queue.sql's triggers), not the program's.
void WriteJournal(TZConnection &connection, const char *action, const PairRow &pair, const PairRequest *request,
                  const std::vector<PairRow> &rows)
{
    TParamValue rank, score;
    if (request && request->From != Origin::PartnerPage) {
        rank = QByteArray::number(request->Rank);
        score = QByteArray::number(request->Score, 'g', 6);
    }
    connection.Execute("INSERT INTO partner_kodok_naplo (gep, felhasznalo, muvelet, partner_kod_3, nev_3, "
                       "partner_kod_4, nev_4, rang, egyezes, csere) "
                       "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10::jsonb)",
                       {HostNameForSession(), OperatingSystemUserForSession(), QByteArray(action), pair.Kod3,
                        pair.Nev3, pair.Kod4, pair.Nev4, rank, score, RowsJson(rows)});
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
// condition on partner_kodok's rows ($2 on) that holds exactly when it did.
struct Trace {
    QByteArray Condition;
    TParamValues Params;
    bool Stays = true; // the condition holds after a commit (else after none)
};

Trace RowTrace(const PairRow &row, bool rowStays)
{
    return {"EXISTS (SELECT 1 FROM partner_kodok WHERE partner_kod_3 = $2::integer AND nev_3 IS NOT DISTINCT FROM $3 "
            "AND partner_kod_4 = $4::integer AND nev_4 IS NOT DISTINCT FROM $5)",
            {row.Kod3, row.Nev3, row.Kod4, row.Nev4}, rowStays};
}

// A decision leaves its row in partner_nincs_par; its undo takes it away.
Trace DecisionTrace(const PairRow &row, bool stays)
{
    return {"EXISTS (SELECT 1 FROM public.partner_nincs_par WHERE partner_kod_4 = $2::integer)", {row.Kod4}, stays};
}

bool CommitOrFindOut(TZConnection &connection, const Locked &locked, const Trace &trace, const QString &notStored)
{
    try {
        connection.Commit();
        return true;
    } catch (const EZSQLException &e) {
        // A server that answered has told the truth: nothing was stored. One that
        // is ending the session (57P..) may have done so after the commit.
        const bool lost = !connection.Connected() || PQstatus(connection.Handle()) != CONNECTION_OK ||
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
        PGresultPtr result =
            connection.Execute("SELECT pg_xact_status($1::xid8), " + trace.Condition, params);
        QByteArray status = PQgetvalue(result.get(), 0, 0);
        if (status.isEmpty()) // too old to be known: the row itself tells
            status = (PQgetvalue(result.get(), 0, 1)[0] == 't') == trace.Stays ? "committed" : "aborted";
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

const QString kDecisionScriptHint = SetupCommandHint(QStringLiteral("decision.sql"));

// The partner's "no counterpart" decision: who made it, in the operator's
// words, and its transaction; both empty when there is none.
struct Decided {
    QString By;
    QByteArray Xid;
};
Decided DecisionOf(TZConnection &connection, int kod4)
{
    PGresultPtr decided = connection.Execute(
        "SELECT coalesce(felhasznalo, adatbazis_felhasznalo) || '@' || coalesce(gep, '?') || ', ' || "
        "to_char(ido, 'YYYY-MM-DD HH24:MI'), irta::text FROM public.partner_nincs_par "
        "WHERE partner_kod_4 = $1::integer",
        {QByteArray::number(kod4)});
    if (!PQntuples(decided.get()))
        return {};
    return {ExactText(PQgetvalue(decided.get(), 0, 0)), PQgetvalue(decided.get(), 0, 1)};
}

const char *DecisionAction(Origin from) { return from == Origin::Band ? "biztos_nincs_par" : "nincs_par"; }

StoredPair StoreDecision(TZConnection &connection, const PairRequest &request)
{
    const int kod4 = request.Logistics.Kod;
    StoredPair stored;
    stored.NoCounterpart = true;
    stored.Inserted = PairRow{QByteArray("0"), std::nullopt, QByteArray::number(kod4), request.Logistics.Nev};
    Locked locked;
    InTransaction(connection, [&] {
        locked = Lock(connection, {{4, kod4}});
        if (!locked.Decisions)
            throw Exception(QStringLiteral("A „nincs párja” döntéshez hiányzik az adatbázisból a döntések táblája, "
                                           "ezért semmi sem változott. %1")
                                .arg(kDecisionScriptHint));
        PGresultPtr rows = connection.Execute(
            "SELECT partner_kod_3, nev_3, partner_kod_4, nev_4, " + CompletePair(QStringLiteral("k")).toUtf8() +
                " FROM partner_kodok k WHERE partner_kod_4 = $1::integer ORDER BY ctid FOR UPDATE",
            {QByteArray::number(kod4)});
        for (int i = 0; i < PQntuples(rows.get()); ++i) {
            stored.Replaced.push_back(RowAt(rows.get(), i));
            if (PQgetvalue(rows.get(), i, 4)[0] == 't')
                throw EPairingRefused(QStringLiteral("„%1” időközben párt kapott („%2”), valószínűleg egy másik "
                                                     "munkatárs párosította, ezért nem rögzíthető, hogy nincs párja. "
                                                     "Semmi sem változott")
                                          .arg(Shown(request.Logistics.Nev), Shown(stored.Replaced.back().Nev3)));
        }
        const QString by = DecisionOf(connection, kod4).By;
        if (!by.isEmpty())
            throw EPairingRefused(QStringLiteral("„%1” partnerről időközben egy másik munkatárs már rögzítette, hogy "
                                                 "nincs párja (%2). Semmi sem változott")
                                      .arg(Shown(request.Logistics.Nev), by));
        PGresultPtr removed;
        try {
            removed = connection.Execute("SELECT public.kavro_nincs_par($1::integer, $2, $3, $4)",
                                         {QByteArray::number(kod4), QByteArray(DecisionAction(request.From)),
                                          HostNameForSession(), OperatingSystemUserForSession()});
        } catch (const EZSQLException &e) {
            // The function's own checks: the partner is gone from the list.
            if (e.SqlState() == "KV001")
                throw EPairingRefused(QStringLiteral("„%1” már nem szerepel a logisztikai partnerek között, vagy "
                                                     "időközben párt kapott, ezért nem rögzíthető, hogy nincs párja. "
                                                     "Semmi sem változott")
                                          .arg(Shown(request.Logistics.Nev)));
            throw;
        }
        // A row written between the read and the function (a grid edit elsewhere)
        // would go without a trace in the undo.
        if (atoi(PQgetvalue(removed.get(), 0, 0)) != int(stored.Replaced.size()))
            throw Exception(QStringLiteral("A párok táblája a döntés közben megváltozott, ezért semmi sem "
                                           "változott. Kérem, ismételje meg"));
    });
    stored.WrittenBy = locked.Xid;
    try {
        stored.ConfirmedAfterReconnect = !CommitOrFindOut(connection, locked, DecisionTrace(stored.Inserted, true),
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

QString DecisionSetupMissing() { return kDecisionScriptHint; }

StoredPair StorePair(TZConnection &connection, const PairRequest &request)
{
    if (request.NoCounterpart)
        return StoreDecision(connection, request);
    const int kod3 = request.Billing.Kod;
    const int kod4 = request.Logistics.Kod;
    StoredPair stored;
    stored.Inserted = PairRow{QByteArray::number(kod3), request.Billing.Nev, QByteArray::number(kod4),
                              request.Logistics.Nev};

    Locked locked;
    InTransaction(connection, [&] {
        locked = Lock(connection, {{3, kod3}, {4, kod4}});

        // Under the locks: the rows the deletes are about to remove, kept for the
        // undo and the journal, and held until the end of the transaction.
        PGresultPtr rows = connection.Execute(
            "SELECT partner_kod_3, nev_3, partner_kod_4, nev_4, " + CompletePair(QStringLiteral("k")).toUtf8() +
                " FROM partner_kodok k WHERE partner_kod_3 = $1::integer OR partner_kod_4 = $2::integer "
                "ORDER BY ctid FOR UPDATE",
            {QByteArray::number(kod3), QByteArray::number(kod4)});
        for (int i = 0; i < PQntuples(rows.get()); ++i)
            stored.Replaced.push_back(RowAt(rows.get(), i));
        // The pair ends the logistics partner's decision (decision.sql's
        // trigger, with its journal row); the undo brings it back.
        const Decided decided = locked.Decisions ? DecisionOf(connection, kod4) : Decided{};
        stored.EndedDecision = decided.Xid;
        // From a page of open partners, a partner decided meanwhile is as
        // taken as one paired meanwhile.
        if (request.RequireUnpaired && !decided.Xid.isEmpty())
            throw EPairingRefused(QStringLiteral("„%1” partnerről időközben egy másik munkatárs rögzítette, hogy "
                                                 "nincs párja (%2). Semmi sem változott")
                                      .arg(Shown(request.Logistics.Nev), decided.By));

        if (request.RequireUnpaired) {
            for (int i = 0; i < PQntuples(rows.get()); ++i) {
                if (PQgetvalue(rows.get(), i, 4)[0] != 't')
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
        for (const QString &statement :
             {QStringLiteral("DELETE FROM partner_kodok WHERE partner_kod_3 = ") + QString::number(kod3),
              QStringLiteral("DELETE FROM partner_kodok WHERE partner_kod_4 = ") + QString::number(kod4)})
            deleted += atoi(PQcmdTuples(connection.Execute(ToWin1250(statement)).get()));
        // A row written between the read and the deletes (a grid edit elsewhere)
        // would go without a trace in the undo and the journal.
        if (deleted != int(stored.Replaced.size()))
            throw Exception(QStringLiteral("A párok táblája a párosítás közben megváltozott, ezért semmi sem "
                                           "változott. Kérem, ismételje meg a párosítást"));

        connection.Execute("INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) "
                           "VALUES ($1::integer, $2, $3::integer, $4)",
                           {stored.Inserted.Kod3, stored.Inserted.Nev3, stored.Inserted.Kod4, stored.Inserted.Nev4});

        // The partner has left the work queue: the insert's trigger gave its
        // lease back, and the journal's names who held it.
        if (locked.Journal)
            WriteJournal(connection, JournalAction(request.From), stored.Inserted, &request, stored.Replaced);
    });
    stored.WrittenBy = locked.Xid;
    try {
        stored.ConfirmedAfterReconnect =
            !CommitOrFindOut(connection, locked, RowTrace(stored.Inserted, true),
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
        locked = Lock(connection, keys);
        // Only the row this pairing wrote: its xmin is the storing transaction.
        // xmin holds the low 32 bits of that id; the same bits name another
        // transaction only 2^32 ids later, which the last condition rules out.
        // A decision goes by the decision row's own transaction (an undo of a
        // pairing that ended it brings it back with the same), and its row of
        // partner_kodok is the partner's row with the billing code 0 (its names
        // are the server's copies).
        const TParamValues values{row.Kod3, row.Nev3, row.Kod4, row.Nev4, pair.WrittenBy};
        PGresultPtr removed =
            pair.NoCounterpart
                ? connection.Execute("DELETE FROM partner_kodok WHERE ctid = (SELECT ctid FROM partner_kodok "
                                     "WHERE partner_kod_3 = 0 AND partner_kod_4 = $1::integer AND EXISTS (SELECT 1 "
                                     "FROM public.partner_nincs_par d WHERE d.partner_kod_4 = $1::integer AND d.irta "
                                     "= $2::xid8) LIMIT 1 FOR UPDATE)",
                                     {row.Kod4, pair.WrittenBy})
                : connection.Execute("DELETE FROM partner_kodok WHERE ctid = (SELECT ctid FROM partner_kodok WHERE "
                                     "partner_kod_3 = $1::integer AND nev_3 IS NOT DISTINCT FROM $2 AND partner_kod_4 "
                                     "= $3::integer AND nev_4 IS NOT DISTINCT FROM $4 AND xmin = $5::xid8::xid "
                                     "AND pg_current_xact_id()::text::numeric - $5::xid8::text::numeric < 4294967296 "
                                     "LIMIT 1 FOR UPDATE)",
                                     values);
        if (qstrcmp(PQcmdTuples(removed.get()), "1") != 0 && pair.NoCounterpart) {
            PGresultPtr status = connection.Execute("SELECT pg_xact_status($1::xid8)", {pair.WrittenBy});
            if (qstrcmp(PQgetvalue(status.get(), 0, 0), "aborted") == 0)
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
        if (qstrcmp(PQcmdTuples(removed.get()), "1") != 0) {
            // The locks above waited for the storing transaction, had it still
            // been at work: its status is final here.
            PGresultPtr same = connection.Execute(
                "SELECT EXISTS (SELECT 1 FROM partner_kodok WHERE partner_kod_3 = $1::integer AND nev_3 IS NOT "
                "DISTINCT FROM $2 AND partner_kod_4 = $3::integer AND nev_4 IS NOT DISTINCT FROM $4), "
                "pg_xact_status($5::xid8)",
                values);
            if (qstrcmp(PQgetvalue(same.get(), 0, 1), "aborted") == 0)
                throw EPairingRefused(QStringLiteral("A(z) „%1” – „%2” pár tárolása végül nem történt meg (a "
                                                     "kiszolgáló elvetette), ezért nincs mit visszavonni. Semmi "
                                                     "sem változott")
                                          .arg(Shown(row.Nev4), Shown(row.Nev3)));
            if (PQgetvalue(same.get(), 0, 0)[0] == 't')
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

        // A partner of a row to be restored that has been paired anew meanwhile
        // would end up in two pairs.
        if (!pair.Replaced.empty()) {
            PGresultPtr taken = connection.Execute(
                "SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok "
                "WHERE partner_kod_3 = ANY ($1::integer[]) OR partner_kod_4 = ANY ($2::integer[]) LIMIT 1",
                {IntArray(codes3), IntArray(codes4)});
            if (PQntuples(taken.get()) > 0) {
                const PairRow other = RowAt(taken.get(), 0);
                throw EPairingRefused(QStringLiteral("A párosítás nem vonható vissza: a visszaállítandó párok egyik "
                                                     "partnere időközben új párba került („%1” – „%2”). Semmi sem "
                                                     "változott")
                                          .arg(Shown(other.Nev3), Shown(other.Nev4)));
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
            connection.Execute("INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES " +
                                   values,
                               params);
        }
        if (pair.NoCounterpart) {
            PGresultPtr taken = connection.Execute(
                "SELECT public.kavro_nincs_par_visszavon($1::integer, $2::xid8, $3, $4, $5::jsonb)",
                {row.Kod4, pair.WrittenBy, HostNameForSession(), OperatingSystemUserForSession(),
                 RowsJson(pair.Replaced)});
            if (PQgetvalue(taken.get(), 0, 0)[0] != 't')
                throw EPairingRefused(QStringLiteral("„%1” „nincs párja” döntését időközben már visszavonták, ezért "
                                                     "semmi sem változott")
                                          .arg(Shown(row.Nev4)));
            return;
        }
        if (locked.Journal)
            WriteJournal(connection, "visszavonas", row, nullptr, pair.Replaced);
        // The decision this pairing ended comes back with its row.
        const bool decisionRowBack = std::any_of(pair.Replaced.begin(), pair.Replaced.end(), [&](const PairRow &r) {
            return Code(r.Kod3) == 0 && Code(r.Kod4) == Code(row.Kod4);
        });
        if (!pair.EndedDecision.isEmpty() && decisionRowBack && locked.Decisions)
            connection.Execute("SELECT public.kavro_nincs_par($1::integer, 'nincs_par_vissza', $2, $3, $4::xid8)",
                               {row.Kod4, HostNameForSession(), OperatingSystemUserForSession(),
                                pair.EndedDecision});
    });
    try {
        CommitOrFindOut(connection, locked, pair.NoCounterpart ? DecisionTrace(row, false) : RowTrace(row, false),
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
