#include "pages/review/WordMarks.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct Folded {
    QString Stem;        // lower case, no accents, no punctuation
    bool Cut = false;    // ended with a period: an abbreviation of what it begins
};

Folded Fold(const QString &word)
{
    Folded folded;
    QString stem;
    for (const QChar c : word.normalized(QString::NormalizationForm_D).toLower())
        if (c.isLetterOrNumber())
            stem += c;
    folded.Stem = stem;
    folded.Cut = word.endsWith(QLatin1Char('.')) && stem.size() >= 1;
    return folded;
}

bool Matches(const Folded &a, const Folded &b)
{
    if (a.Stem == b.Stem)
        return true;
    // "Ker." begins "Kereskedelmi"; legal forms such as "Kft." are whole words.
    return (a.Cut && b.Stem.startsWith(a.Stem)) || (b.Cut && a.Stem.startsWith(b.Stem));
}

} // namespace

QVector<MarkedWord> MarkWords(const QString &name, const QString &other)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QVector<Folded> theirs;
    for (const QString &word : other.split(space, Qt::SkipEmptyParts))
        theirs << Fold(word);
    QVector<MarkedWord> marked;
    for (const QString &word : name.split(space, Qt::SkipEmptyParts)) {
        const Folded mine = Fold(word);
        bool found = mine.Stem.isEmpty(); // a lone "-" or "&" is not a difference
        for (const Folded &their : theirs)
            found = found || Matches(mine, their);
        marked.push_back({word, !found});
    }
    return marked;
}
