/*
 * Extends the password file in memory, writes it to one copy per process and points the
 * environment there. A later call thus reads that copy, so added lines accumulate; g_copy holds
 * its path for rewriting and removal.
 */
#include "PgPass.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <stdexcept>

namespace {

QString g_copy;

void RemoveCopy()
{
    if (!g_copy.isEmpty())
        QFile::remove(g_copy);
}

} // namespace

void AllowPasswordFor(int serverPort, int proxyPort)
{
    QByteArray path = qgetenv("PGPASSFILE");
    if (path.isEmpty())
        path = qgetenv("HOME") + "/.pgpass";
    QFile in(QFile::decodeName(path));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the password file " + path.toStdString());
    QByteArray out;
    // Read whole before the truncation below, as a later call reads and writes the same file.
    const QList<QByteArray> lines = in.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        out += line + '\n';
        // hostname:port:database:username:password, with ':' and '\' escaped by '\'.
        qsizetype portStart = -1, portEnd = -1, field = 0;
        for (qsizetype i = 0; i < line.size() && portEnd < 0; ++i) {
            // Skips the escaped character, so "\:" in the host name does not end the field.
            if (line[i] == '\\') {
                ++i;
            } else if (line[i] == ':') {
                ++field;
                if (field == 1)
                    portStart = i + 1;
                else if (field == 2)
                    portEnd = i;
            }
        }
        // With ports 5432 and 6000, "localhost:5432:db:u:p" has portStart 10 and portEnd 14 and
        // adds "localhost:6000:db:u:p". A "*" port needs no second line.
        if (portEnd > portStart && line.mid(portStart, portEnd - portStart) == QByteArray::number(serverPort))
            out += line.left(portStart) + QByteArray::number(proxyPort) + line.mid(portEnd) + '\n';
    }
    const bool first = g_copy.isEmpty();
    if (first)
        g_copy = QStringLiteral("/tmp/kavro-pgpass.%1").arg(QCoreApplication::applicationPid());
    QFile copy(g_copy);
    // Permissions are narrowed before any password is written.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || copy.write(out) != out.size())
        throw std::runtime_error("cannot write " + g_copy.toStdString());
    copy.close();
    qputenv("PGPASSFILE", QFile::encodeName(g_copy));
    // Registered after g_copy's construction, so it runs before g_copy is destroyed.
    if (first)
        std::atexit(RemoveCopy);
}
