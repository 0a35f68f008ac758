// README.md, CHANGELOG.md and docs/*.md as a reader follows them, offline:
// every relative link and image names a file that exists (and a heading of it,
// for a link with #), README links every topic page of docs/, and every
// picture in docs/ is shown on some page (a picture of a page that changed is
// replaced, not left beside the new one).

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString kRoot = QStringLiteral(KAVRO_SOURCE_DIR);

QString Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text without its fenced code blocks: a link in an example is no link.
QString WithoutCode(const QString &text)
{
    QStringList kept;
    bool inFence = false;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            inFence = !inFence;
            continue;
        }
        if (!inFence)
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

// A heading's anchor as the usual Markdown renderers make it: lower case,
// letters, digits, '-' and '_' kept, blanks as '-', everything else dropped.
QString Anchor(const QString &heading)
{
    QString anchor;
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

QSet<QString> Anchors(const QString &path)
{
    QSet<QString> anchors;
    static const QRegularExpression heading(QStringLiteral("^#{1,6} +(.*?) *$"), QRegularExpression::MultilineOption);
    for (auto it = heading.globalMatch(WithoutCode(Read(path))); it.hasNext();)
        anchors << Anchor(it.next().captured(1).remove(QLatin1Char('`')));
    return anchors;
}

QStringList Pages()
{
    QStringList pages{kRoot + QStringLiteral("/README.md"), kRoot + QStringLiteral("/CHANGELOG.md")};
    for (const QFileInfo &info : QDir(kRoot + QStringLiteral("/docs")).entryInfoList({QStringLiteral("*.md")}))
        pages << info.filePath();
    return pages;
}

// The targets of a page's links and images: "[text](target)", "![alt](target)".
QStringList Targets(const QString &path)
{
    QStringList targets;
    static const QRegularExpression link(QStringLiteral("\\]\\(([^)\\s]+)(?:\\s+\"[^\"]*\")?\\)"));
    for (auto it = link.globalMatch(WithoutCode(Read(path))); it.hasNext();)
        targets << it.next().captured(1);
    return targets;
}

} // namespace

class TestDocs : public QObject {
    Q_OBJECT
private slots:
    void relativeLinksAndImagesExist();
    void readmeLinksEveryTopic();
    void everyPictureIsShown();
};

void TestDocs::relativeLinksAndImagesExist()
{
    QStringList broken;
    int checked = 0;
    for (const QString &page : Pages()) {
        QVERIFY2(QFile::exists(page), qPrintable(page));
        const QDir dir = QFileInfo(page).dir();
        for (const QString &target : Targets(page)) {
            if (target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:")))
                continue;
            ++checked;
            const QString file = target.section(QLatin1Char('#'), 0, 0);
            const QString anchor = target.section(QLatin1Char('#'), 1);
            const QString resolved = file.isEmpty() ? page : dir.filePath(file);
            const QString where = QDir(kRoot).relativeFilePath(page) + QStringLiteral(": ") + target;
            if (!QFileInfo::exists(resolved))
                broken << where + QStringLiteral(" (no such file)");
            else if (!anchor.isEmpty() && !Anchors(resolved).contains(anchor))
                broken << where + QStringLiteral(" (no such heading)");
        }
    }
    QVERIFY2(checked > 0, "no relative link found: the pattern no longer matches the pages");
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
}

void TestDocs::readmeLinksEveryTopic()
{
    const QStringList targets = Targets(kRoot + QStringLiteral("/README.md"));
    QStringList missing;
    for (const QFileInfo &info : QDir(kRoot + QStringLiteral("/docs")).entryInfoList({QStringLiteral("*.md")}))
        if (!targets.contains(QStringLiteral("docs/") + info.fileName()))
            missing << info.fileName();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not linked from README.md: ") + missing.join(QLatin1String(", "))));
}

void TestDocs::everyPictureIsShown()
{
    QSet<QString> shown;
    for (const QString &page : Pages())
        for (const QString &target : Targets(page))
            shown << QFileInfo(QFileInfo(page).dir().filePath(target)).canonicalFilePath();
    QStringList unused;
    for (const QFileInfo &info : QDir(kRoot + QStringLiteral("/docs")).entryInfoList({QStringLiteral("*.png")}))
        if (!shown.contains(info.canonicalFilePath()))
            unused << info.fileName();
    QVERIFY2(unused.isEmpty(), qPrintable(QStringLiteral("shown on no page: ") + unused.join(QLatin1String(", "))));
}

KAVRO_TEST_MAIN(TestDocs)
#include "test_docs.moc"
