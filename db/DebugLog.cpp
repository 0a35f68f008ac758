#include "db/DebugLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ProgramFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
}

// The temp directory is shared by every user: the folder must be ours and a real
// directory, never something another user put there for us to write through.
bool FolderIsPrivate(const QByteArray &path)
{
    // With its trailing "/" the path would resolve through a link to whatever it
    // names; the entry itself is what must be checked.
    QByteArray entry = path;
    while (entry.size() > 1 && entry.endsWith('/'))
        entry.chop(1);
    struct stat st {};
    if (lstat(entry.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

QString DebugLogDirectory()
{
    QString temp = QDir::tempPath();
    if (!temp.endsWith(QLatin1Char('/')))
        temp += QLatin1Char('/');
    if (temp.size() <= 1 || !QFileInfo(temp).isDir())
        temp = QStringLiteral("/tmp/");

    const QString folder = temp + QFileInfo(ProgramFileName()).completeBaseName() + QStringLiteral(".TMP/");
    const QByteArray native = QFile::encodeName(folder);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        // A failure shows only when the file is opened.
    }
    return folder;
}

void WriteDebugLine(const QString &connectionName, const QString &askedBy, const QString &message) noexcept
{
    try {
        const QString folder = DebugLogDirectory();
        const QByteArray folderPath = QFile::encodeName(folder);
        if (!FolderIsPrivate(folderPath))
            return;
        const QByteArray file = folderPath + QFile::encodeName(connectionName + QStringLiteral("_debug.txt"));

        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")) +
                             QStringLiteral(" --- ") + askedBy + QStringLiteral(": TZQuery : ") + message +
                             QStringLiteral("\r\n");
        const QByteArray bytes = line.toLocal8Bit();

        // Append; when that fails (no file yet), create it. Never through a link.
        int fd = open(file.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT)
            fd = open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const char *p = bytes.constData();
            qsizetype left = bytes.size();
            while (left > 0) {
                const ssize_t n = write(fd, p, size_t(left));
                if (n <= 0)
                    break;
                p += n;
                left -= n;
            }
        }
        close(fd);
    } catch (...) {
        // Logging never disturbs the caller.
    }
}
