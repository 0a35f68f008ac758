/*
 * Makes a COMMIT last long enough to be interrupted, then interrupts it. SlowCommit must have put
 * its trigger on the table before the session under test inserts and commits; StrikeDuringCommit
 * waits until that session sleeps, then ends it or cuts its ProxiedLine.
 */
#include "CommitCut.h"

#include "CountingProxy.h"
#include "PgPass.h"
#include "TestSupport.h"

#include <QTest>
#include <QThread>
#include <QtGlobal>

#include <stdexcept>

namespace testsupport {

ProxiedLine::ProxiedLine()
    : m_serverPort(qEnvironmentVariableIntValue("PGPORT")), m_proxy(std::make_unique<CountingProxy>(m_serverPort))
{
    m_port = m_proxy->Port();
    AllowPasswordFor(m_serverPort, m_port);
}

// Defined here because the header only declares CountingProxy, and unique_ptr needs the whole type
// to delete it.
ProxiedLine::~ProxiedLine() = default;

void ProxiedLine::HoldAnswers(int ms) { m_proxy->SetDelayMs(ms); }

void ProxiedLine::Cut()
{
    // The old proxy must go first to free the port; assigning alone would build the new one while
    // the old still listened.
    m_proxy.reset();
    m_proxy = std::make_unique<CountingProxy>(m_serverPort, m_port);
}

SlowCommit::SlowCommit(const QString &database, const QString &table, double seconds)
    : m_database(database), m_table(table)
{
    // Fires at commit for each inserted row: two rows at 0.5 s hold the COMMIT for 1 s.
    AdminExec(database, QStringLiteral("CREATE OR REPLACE FUNCTION t_sleep_at_commit() RETURNS trigger "
                                       "LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(TG_ARGV[0]::float8); "
                                       "RETURN NULL; END $$;"
                                       "CREATE CONSTRAINT TRIGGER t_slow_commit AFTER INSERT ON %1 "
                                       "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
                                       "t_sleep_at_commit(%2)")
                            .arg(table, QString::number(seconds)));
}

SlowCommit::~SlowCommit()
{
    try {
        End();
    } catch (const std::exception &e) {
        qWarning("t_slow_commit stays on %s: %s", qPrintable(m_table), e.what());
    }
}

void SlowCommit::End()
{
    if (m_ended)
        return;
    // Set before the drop, so the destructor does not repeat one that failed.
    m_ended = true;
    AdminExec(m_database, QStringLiteral("DROP TRIGGER t_slow_commit ON %1").arg(m_table));
}

void StrikeDuringCommit(const QString &database, ProxiedLine &line, bool committed,
                        const std::function<bool()> &committedNow)
{
    if (!WaitForSleepingSession(database))
        throw std::runtime_error("COMMIT never reached its trigger");
    if (!committed) {
        TerminateSessions(database);
        return;
    }
    line.HoldAnswers(5000);
    // 200 rounds of 20 ms sleep 4 s, less than the 5 s hold, so with quick checks the answer is
    // still held at the cut.
    for (int i = 0; i < 200 && !committedNow(); ++i)
        QThread::msleep(20);
    line.Cut();
}

void AddStrikeRows()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("answer lost after the server committed") << true;
    QTest::newRow("backend ended during COMMIT") << false;
}

} // namespace testsupport
