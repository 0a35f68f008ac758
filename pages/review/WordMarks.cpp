#include "pages/review/WordMarks.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

struct Folded {
    QString Stem;     // lower case, no accents, no punctuation
    bool Cut = false; // ended with a period: an abbreviation of what it begins
};

QVector<Folded> FoldAll(const QStringList &words)
{
    QVector<Folded> folded;
    for (const QString &word : words) {
        Folded f;
        for (const QChar c : word.normalized(QString::NormalizationForm_D).toLower())
            if (c.isLetterOrNumber())
                f.Stem += c;
        f.Cut = word.endsWith(QLatin1Char('.')) && !f.Stem.isEmpty();
        folded << f;
    }
    return folded;
}

bool Matches(const Folded &a, const Folded &b)
{
    if (a.Stem == b.Stem)
        return true;
    // "Ker." begins "Kereskedelmi"; a whole word such as "Ker" does not.
    return (a.Cut && b.Stem.startsWith(a.Stem)) || (b.Cut && a.Stem.startsWith(b.Stem));
}

// Whether the words from..from+n-1 of the name are spelt by their first letters
// in a short word of the other: "Betéti Társaság" and "Bt.", "egyéni
// vállalkozó" and "e.v.".
bool InitialsOf(const QVector<Folded> &words, int from, int n, const QString &shortWord)
{
    if (n < 2 || from + n > words.size() || shortWord.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (words[from + i].Stem.isEmpty() || words[from + i].Stem[0] != shortWord[i])
            return false;
    return true;
}

} // namespace

QVector<MarkedWord> MarkWords(const QString &name, const QString &other)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList mineText = name.split(space, Qt::SkipEmptyParts);
    const QVector<Folded> mine = FoldAll(mineText);
    const QVector<Folded> theirs = FoldAll(other.split(space, Qt::SkipEmptyParts));
    QVector<bool> found(mine.size(), false);
    for (int i = 0; i < mine.size(); ++i) {
        found[i] = found[i] || mine[i].Stem.isEmpty(); // a lone "-" or "&" is no difference
        for (int j = 0; j < theirs.size() && !found[i]; ++j)
            found[i] = Matches(mine[i], theirs[j]) || [&] {
                // A short word of this name that spells words of the other.
                for (int from = 0; from < theirs.size(); ++from)
                    if (InitialsOf(theirs, from, mine[i].Stem.size(), mine[i].Stem))
                        return true;
                return false;
            }();
        // Words of this name that a short word of the other spells.
        for (const Folded &their : theirs)
            for (int from = std::max(0, i - int(their.Stem.size()) + 1); from <= i && !found[i]; ++from)
                found[i] = InitialsOf(mine, from, their.Stem.size(), their.Stem);
    }
    QVector<MarkedWord> marked;
    for (int i = 0; i < mine.size(); ++i)
        marked.push_back({mineText[i], !found[i]});
    return marked;
}
