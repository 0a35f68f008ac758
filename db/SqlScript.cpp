/*
 * Expands a psql script by recursing into each \ir line and dropping other lines that start with a
 * backslash. ReadSqlScript splits only at the top file's includes, taking each one whole from
 * ReadSqlScriptWhole.
 */
#include "db/SqlScript.h"

#include "db/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QList<QByteArray> Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("A(z) „%1” beállító parancsfájl nem olvasható: %2").arg(path, file.errorString()));
    return file.readAll().split('\n');
}

QString Included(const QString &path, const QByteArray &line)
{
    // In "a/b.sql", the line "\ir c.sql" gives "a/c.sql"; trimming also removes a trailing '\r'.
    return QFileInfo(path).dir().filePath(QString::fromUtf8(line.mid(4).trimmed()));
}

} // namespace

QByteArray ReadSqlScriptWhole(const QString &path)
{
    QByteArray sql;
    for (const QByteArray &line : Lines(path)) {
        if (line.startsWith("\\ir "))
            sql += ReadSqlScriptWhole(Included(path, line));
        else if (!line.startsWith('\\'))
            sql += line + '\n';
    }
    return sql;
}

std::vector<TSqlScriptPart> ReadSqlScript(const QString &path)
{
    std::vector<TSqlScriptPart> parts;
    QByteArray own;
    auto keepOwn = [&] {
        if (!own.trimmed().isEmpty())
            parts.push_back({path, own});
        own.clear();
    };
    for (const QByteArray &line : Lines(path)) {
        if (line.startsWith("\\ir ")) {
            // Text gathered so far must precede the include, or the parts lose their order.
            keepOwn();
            const QString file = Included(path, line);
            parts.push_back({file, ReadSqlScriptWhole(file)});
        } else if (!line.startsWith('\\')) {
            own += line + '\n';
        }
    }
    // Text after the last include is still unsaved here.
    keepOwn();
    return parts;
}
