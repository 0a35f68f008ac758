/*
 * Runs statements without a result on a temporary query, with a ping and possible reconnect before
 * the execution. The shorter forms all end in ExecSQLLines.
 */
#include "app/Unit1.h"

#include <memory>

bool TForm1::ExecSQLText(const QString &text) { return ExecSQLTextOn(text, ZConnection1); }

bool TForm1::ExecSQLTextOn(const QString &text, TZConnection *connection)
{
    return ExecSQLLines(QStringList{text}, connection);
}

bool TForm1::ExecSQLLines(const QStringList &lines, TZConnection *connection)
{
    // Released on every path, also when the statement fails.
    std::unique_ptr<TZQuery> query(new TZQuery(this));
    query->SetConnection(connection);
    query->setObjectName(QStringLiteral("ExecSQLSQL"));
    for (const QString &line : lines)
        query->SQL.Add(line);
    // Declared after query, so it is destroyed first and Cancel still finds a live object.
    struct CancelOnExit {
        TZQuery *query;
        ~CancelOnExit() { query->Cancel(); }
    } cancel{query.get()};
    query->PingServerAndReconnect();
    query->ExecSQL();
    return true;
}
