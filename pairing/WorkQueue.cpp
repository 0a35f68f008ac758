/*
 * Leases unpaired records to one window at a time through the database's lease functions, and
 * remembers which codes this queue holds and which it passes by. Each queue method builds its SQL
 * from the kind and runs it in InTransaction, which refuses a connection pointed elsewhere and
 * either commits or rolls back. What the server returns decides: a claim or a renewal replaces the
 * held set with the rows it got, and that set is what the next Renew sends. PairedLogistics stands
 * apart and reads the pair table directly.
 */
#include "pairing/WorkQueue.h"
#include "pairing/SetupHint.h"

#include "db/Exceptions.h"
#include "db/Rows.h"
#include "pairing/Operator.h"
#include "pairing/Paired.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUuid>

namespace pairing {

namespace {

// The version of schema/queue.sql this code expects at least.
constexpr int kSetupVersion = 3;

// The server's identity is compared as text, so a second name for the same host counts as another
// server.
QString ServerOf(const TZConnection &connection)
{
    return QStringLiteral("%1:%2/%3").arg(connection.HostName).arg(connection.Port).arg(connection.Database);
}

// Writes a PostgreSQL array literal: codes 3 and 7 become "{3,7}", and no codes become "{}", an
// empty array and not NULL.
QByteArray IntArrayParam(const std::vector<int> &codes)
{
    QStringList texts;
    for (int kod : codes)
        texts << QString::number(kod);
    return "{" + texts.join(QLatin1Char(',')).toLatin1() + "}";
}

} // namespace

WorkQueueSetup CheckWorkQueueSetup(TZConnection &connection, const PairKind &kind)
{
    // Present and executable for this role: a script run without the role
    // existing yet granted nothing.
    const TRows result = connection.Execute(KindSql(
        kind, "SELECT coalesce(bool_and(has_function_privilege(to_regprocedure(f), 'EXECUTE')), false) "
              "  FROM unnest(ARRAY['public.kavro_munka_verzio()', "
              "                    '{leases}(text, text, text, integer, integer, integer, integer[])', "
              "                    '{leases}as_megujit(text, integer[])', "
              "                    '{leases}as_elenged(text, integer[])', "
              "                    '{leases}t_masnal(text)']) AS f"));
    bool ready = result.Bool(0, 0);
    bool current = false;
    if (ready) {
        const TRows version = connection.Execute("SELECT public.kavro_munka_verzio()");
        // Newer versions pass too: with 2 installed the check fails and the operator is asked for
        // the new script, while 3 or 4 is accepted.
        current = version.Int(0, 0) >= kSetupVersion;
    }
    WorkQueueSetup setup;
    setup.Ready = ready && current;
    if (!ready)
        setup.Missing = QStringLiteral("A munkasorhoz (hogy minden munkatárs más %2t kapjon) hiányzik az "
                                       "adatbázisból a %2ek foglalása; most több munkatárs ugyanazt a "
                                       "%2t is kaphatja. %1")
                            .arg(SetupCommandHint(kind.LeaseScript), kind.Thing);
    else if (!current)
        setup.Missing = QStringLiteral("A munkasorhoz a %2ek foglalásának új változata kell. %1")
                            .arg(SetupCommandHint(kind.LeaseScript), kind.Thing);
    return setup;
}

QueueOwner QueueOwner::ThisProgram()
{
    QueueOwner owner;
    owner.Host = HostNameForSession();
    owner.User = OperatingSystemUserForSession();
    owner.Process = QCoreApplication::applicationPid();
    owner.Token = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    return owner;
}

// Connection and kind are kept by reference and must outlive the queue; the server's identity is
// copied now, so a later change of the connection shows.
WorkQueue::WorkQueue(TZConnection &connection, QueueOwner owner, const PairKind &kind)
    : m_connection(connection), m_owner(std::move(owner)), m_kind(kind), m_server(ServerOf(connection))
{
}

bool WorkQueue::IsOnServerOf(const TZConnection &connection) const { return ServerOf(connection) == m_server; }

void WorkQueue::InTransaction(const std::function<void()> &body)
{
    // Checked before the transaction starts, so a refusal has nothing to roll back.
    if (!IsOnServerOf(m_connection))
        throw Exception(QStringLiteral("A %2ek foglalása egy másik adatbázis-kiszolgálóhoz tartozik (%1); "
                                       "semmi sem változott")
                            .arg(m_server, m_kind.Thing));
    // Stated, so that each statement of the functions sees what other windows
    // committed before it, whatever default_transaction_isolation is.
    m_connection.StartTransaction("READ COMMITTED");
    try {
        body();
        // Inside the try, so that a failed commit is rolled back and reaches the caller like a
        // failed body.
        m_connection.Commit();
    } catch (...) {
        m_connection.Rollback();
        throw;
    }
}

PGresultPtr WorkQueue::Call(const QByteArray &sql, const TParamValues &params)
{
    PGresultPtr result;
    // The result leaves this method only after the commit; rows of a rolled back transaction are
    // never handed out.
    InTransaction([&] { result = m_connection.Execute(sql, params); });
    return result;
}

std::vector<Partner> WorkQueue::Claim(int from, int count)
{
    PGresultPtr result, others;
    InTransaction([&] {
        // A from of 0 goes as NULL. The skipped codes live only in this object, so each claim
        // sends the whole set.
        result = m_connection.Execute(
            KindSql(m_kind, "SELECT f_kod, f_nev FROM {leases}($1, $2, $3, $4::integer, $5::integer, $6::integer, "
                            "$7::integer[])"),
            {m_owner.Token, m_owner.Host, m_owner.User, QByteArray::number(m_owner.Process),
             from ? TParamValue(QByteArray::number(from)) : std::nullopt, QByteArray::number(count),
             IntArrayParam(std::vector<int>(m_skipped.begin(), m_skipped.end()))});
        others = m_connection.Execute(KindSql(m_kind, "SELECT {leases}t_masnal($1)"), {m_owner.Token});
    });
    // Members change only after the commit: when the transaction raises, the held set and the
    // count stay as they were.
    m_heldByOthers = TRows(others).Int64(0, 0);
    Held(result);
    const TRows rows(result);
    // Built from the rows and not from m_held, because the set sorts by code and would lose the
    // queue's order, in which the first is the one to show.
    std::vector<Partner> claimed;
    for (int row = 0; row < rows.Count(); ++row)
        claimed.push_back(Partner{rows.Int(row, 0), rows.Value(row, 1)});
    return claimed;
}

PGresultPtr WorkQueue::CallClaim(const QByteArray &sql, const TParamValues &params)
{
    PGresultPtr result = Call(sql, params);
    Held(result);
    return result;
}

void WorkQueue::Held(const PGresultPtr &claimed)
{
    // Replaces, never adds: a queue holding 5, 8 and 9 that gets rows 9 and 10 holds just those
    // two, and 5 and 8 are no longer renewed.
    m_held.clear();
    const TRows rows(claimed);
    for (int row = 0; row < rows.Count(); ++row)
        m_held.insert(rows.Int(row, 0));
}

void WorkQueue::Skip(int kod)
{
    // Released first: if that raises, the code is not marked as skipped, though it has already
    // left the held set.
    Release({kod});
    m_skipped.insert(kod);
}

void WorkQueue::Release(const std::vector<int> &codes)
{
    // An empty list opens no transaction, and so does not raise even when the connection points
    // elsewhere.
    if (codes.empty())
        return;
    // Not renewed from now on, even if this call fails.
    for (int kod : codes)
        m_held.erase(kod);
    Call(KindSql(m_kind, "SELECT {leases}as_elenged($1, $2::integer[])"), {m_owner.Token, IntArrayParam(codes)});
}

void WorkQueue::ReleaseAll()
{
    m_held.clear();
    // Sends NULL and not the codes of m_held, which is already cleared and could lack a lease
    // whose earlier release failed.
    Call(KindSql(m_kind, "SELECT {leases}as_elenged($1, NULL)"), {m_owner.Token});
}

std::vector<int> WorkQueue::Renew()
{
    // With 4, 7 and 9 held and rows 4 and 9 returned, 7 is lost: it leaves m_held and is missing
    // from the result, which the caller can compare with what it shows.
    PGresultPtr result = Call(KindSql(m_kind, "SELECT k FROM {leases}as_megujit($1, $2::integer[]) AS k ORDER BY k"),
                              {m_owner.Token, IntArrayParam(std::vector<int>(m_held.begin(), m_held.end()))});
    Held(result);
    return std::vector<int>(m_held.begin(), m_held.end());
}

std::set<int> PairedLogistics(TZConnection &connection, const std::vector<int> &codes, const PairKind &kind)
{
    std::set<int> paired;
    if (codes.empty())
        return paired;
    // CompletePair writes its condition for the alias it is given, so that alias must stay the k
    // of this query.
    const TRows result = connection.Execute(
        KindSql(kind, "SELECT DISTINCT k.{k4} FROM {pairs} k WHERE k.{k4} = ANY ($1::integer[]) AND ") +
            CompletePair(kind, QStringLiteral("k")).toUtf8(),
        {IntArrayParam(codes)});
    for (int row = 0; row < result.Count(); ++row)
        paired.insert(result.Int(row, 0));
    return paired;
}

qint64 WorkQueue::HeldByOthers()
{
    // Asks anew in a transaction of its own; LastHeldByOthers keeps the last claim's count.
    return TRows(Call(KindSql(m_kind, "SELECT {leases}t_masnal($1)"), {m_owner.Token})).Int64(0, 0);
}

} // namespace pairing
