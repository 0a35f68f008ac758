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
        if (word == QLatin1String("&"))
            f.Stem = QStringLiteral("es"); // "Kiss & Társa" is "Kiss és Társa"
        folded << f;
    }
    return folded;
}

// Whether an abbreviation contracts the word: its first and last letters,
// and letters of the word in order between ("Tsa." for "Társa").
bool Contracts(const QString &cut, const QString &word)
{
    if (cut.size() < 3 || cut.size() >= word.size() || cut.front() != word.front() || cut.back() != word.back())
        return false;
    int at = 1;
    for (int i = 1; i < cut.size() - 1; ++i) {
        at = word.indexOf(cut[i], at);
        if (at < 0 || at >= word.size() - 1)
            return false;
        ++at;
    }
    return true;
}

bool Matches(const Folded &a, const Folded &b)
{
    if (a.Stem == b.Stem)
        return true;
    // "Ker." begins "Kereskedelmi"; a whole word such as "Ker" does not.
    return (a.Cut && (b.Stem.startsWith(a.Stem) || Contracts(a.Stem, b.Stem))) ||
           (b.Cut && (a.Stem.startsWith(b.Stem) || Contracts(b.Stem, a.Stem)));
}

// Whether the words from..from+n-1 of the name are spelt by their first letters
// in a short word of the other: "Betéti Társaság" and "Bt.", "egyéni
// vállalkozó" and "e.v.".
bool InitialsOf(const QVector<Folded> &words, int from, int n, const QString &shortWord)
{
    if (n < 2 || from < 0 || from + n > words.size() || shortWord.size() != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (words[from + i].Stem.isEmpty() || words[from + i].Stem[0] != shortWord[i])
            return false;
    return true;
}

// Whether the short word is spelt by words from..from+n-1, each giving a part
// that begins with its first letter and goes on with letters of it in order,
// or nothing: a legal form written out, whose abbreviation takes a letter of
// a word part too ("Részvénytársaság" gives "rt") and passes a word by
// ("Zártkörűen Működő Részvénytársaság" is "Zrt.", "Közkereseti Társaság"
// is "Kkt."). The first and the last word give a part.
bool PartsSpell(const QVector<Folded> &words, int from, int n, QStringView shortWord, bool first = true)
{
    if (n == 0)
        return shortWord.isEmpty();
    const QString &word = words[from].Stem;
    // This word gives nothing: only between the first and the last.
    if (!first && n > 1 && PartsSpell(words, from + 1, n - 1, shortWord, false))
        return true;
    if (shortWord.isEmpty() || word.isEmpty() || word[0] != shortWord[0])
        return false;
    // This word gives the first k letters.
    for (int k = 1, at = 1; k <= shortWord.size(); ++k) {
        if (k > 1) {
            at = word.indexOf(shortWord[k - 1], at);
            if (at < 0)
                return false;
            ++at;
        }
        if (PartsSpell(words, from + 1, n - 1, shortWord.mid(k), false) && (n > 1 || k == shortWord.size()))
            return true;
    }
    return false;
}

// Whether a short word spells words from..from+n-1 of a name: by their first
// letters, or, at the name's end where legal forms stand, as a legal form's
// abbreviation (PartsSpell).
bool SpeltBy(const QVector<Folded> &words, int from, int n, const QString &shortWord)
{
    if (from < 0 || n < 2 || from + n > words.size())
        return false;
    if (InitialsOf(words, from, n, shortWord))
        return true;
    return from + n == words.size() && shortWord.size() <= 5 && n <= shortWord.size() + 1 &&
           PartsSpell(words, from, n, shortWord);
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
                    for (int n = 2; n <= mine[i].Stem.size() + 1; ++n)
                        if (SpeltBy(theirs, from, n, mine[i].Stem))
                            return true;
                return false;
            }();
        // Words of this name that a short word of the other spells.
        for (const Folded &their : theirs)
            for (int n = 2; n <= their.Stem.size() + 1 && !found[i]; ++n)
                for (int from = std::max(0, i - n + 1); from <= i && !found[i]; ++from)
                    found[i] = SpeltBy(mine, from, n, their.Stem);
    }
    QVector<MarkedWord> marked;
    for (int i = 0; i < mine.size(); ++i)
        marked.push_back({mineText[i], !found[i]});
    return marked;
}
