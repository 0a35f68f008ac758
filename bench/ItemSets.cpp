// Labelled item sets: a wholesaler's product families in size series, as the
// billing system names them and as the logistics system spells them again.
//
// Each family is a product (its words, a variant word or two, a brand at
// times) sold in a series of sizes, so most items have near-twins on both
// sides: the same words, another quantity. Some items are on one side only.
// The logistics side writes the names the way a second system does: upper
// case, accents lost or mangled (õ/û of a Latin-1 round trip, '?'), long
// words cut short with a period, units together or apart and in other case,
// the decimal point for the comma, a quantity in another unit (1000 ml for
// 1 l), words in another order, a typo, an article number added, the
// brand left out.

#include "ItemSets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace itemsets {
namespace {

// What a quantity measures; each kind has the units it may be written in,
// with their size in the kind's base unit.
enum class Kind { Size, Volume, Weight, Length, Percent, Power, Voltage, Kelvin, Pieces, Paper, Sheets, Charge };

// The factor is how many base units one of this unit holds, so a value is written by dividing by
// it: 1500 ml over 1000 gives 1.5 l. Names are UTF-8 literals and are converted on use.
struct Unit {
    const char *name;
    double factor;
};

// The order inside each list matters. Speller::Quantity takes the first entry as the base unit,
// which must have factor 1, and the second as the larger unit it changes to from 1000 on. Later
// entries turn up only when the logistics side converts.
std::vector<Unit> UnitsOf(Kind kind)
{
    switch (kind) {
    case Kind::Volume: return {{"ml", 1}, {"l", 1000}, {"dl", 100}, {"cl", 10}};
    case Kind::Weight: return {{"g", 1}, {"kg", 1000}, {"dkg", 10}};
    case Kind::Length: return {{"mm", 1}, {"m", 1000}, {"cm", 10}};
    case Kind::Percent: return {{"%", 1}};
    case Kind::Power: return {{"W", 1}};
    case Kind::Voltage: return {{"V", 1}};
    case Kind::Kelvin: return {{"K", 1}};
    case Kind::Pieces: return {{"db", 1}};
    case Kind::Paper: return {{"g/m2", 1}};
    case Kind::Sheets: return {{"lap", 1}};
    case Kind::Charge: return {{"Ah", 1}};
    // A size has no unit list because Speller::Quantity writes it and returns before asking for
    // one. Its later units.front() needs a list that is not empty.
    case Kind::Size: return {};
    }
    return {};
}

// One size axis of a family: the values in the base unit (a size: "6x20").
struct Axis {
    // The kind decides which list is filled: sizes for Kind::Size, values for the rest. Generate
    // reads only the list that belongs to the kind, as the other one is empty.
    Kind kind;
    std::vector<double> values;
    std::vector<const char *> sizes; // Kind::Size only
    // The M is kept out of the size text so that the logistics side can lose it. Sizes typed with
    // their own M, such as "M6" of the nuts, always keep it.
    bool threadPrefix = false;        // "M6x20"
    const char *sizeUnit = "";        // "mm" after a size, or none
};

// Both helpers fill Axis by position, so a field added or moved in the struct has to be followed
// here.
Axis Values(Kind kind, std::vector<double> values) { return Axis{kind, std::move(values), {}, false, ""}; }
Axis Sizes(std::vector<const char *> sizes, bool thread = false, const char *unit = "")
{
    return Axis{Kind::Size, {}, std::move(sizes), thread, unit};
}

// A draw of a family takes all its words, one entry from each variant group and every combination
// of its axes. The number of items therefore grows with the product of the axis lengths.
struct FamilyDef {
    std::vector<const char *> words;
    std::vector<std::vector<const char *>> variants; // one word of each group
    std::vector<Axis> axes;
    bool branded = false;
};

const char *const kBrands[] = {"Tungsram", "Würth", "Henkel", "Bonafarm", "Fiskars", "Bosch", "Makita",
                               "Mizo", "Zewa", "Tesa", "Dunakeszi", "Zalakerámia", "Masterplast", "Knauf",
                               "Pölöskei", "Szentkirályi", "Ültetvény", "Győri", "Fővárosi", "Gránit"};

// Values are in base units (ml, g, mm), whatever the customer would read: 50000 on the cable's
// length axis comes out as 50 m. Generate draws families by index, so adding, removing or moving
// one changes the output of every seed.
std::vector<FamilyDef> Families()
{
    std::vector<FamilyDef> f;
    // An entry may hold several words; Generate splits "süllyesztett fejű" at the space, and each
    // half can then be shortened or moved by itself.
    f.push_back({{"Csavar", "metrikus"}, {{"hatlapfejű", "süllyesztett fejű", "hengeresfejű", "kereszthornyos"},
                                          {"horganyzott", "rozsdamentes", "fekete"}},
                 {Sizes({"3x10", "4x12", "5x16", "6x20", "6x25", "6x30", "8x20", "8x25", "8x40", "10x30",
                                    "10x50", "12x60"}, true),
                  Values(Kind::Pieces, {50, 100, 200})}});
    f.push_back({{"Anya", "hatlapú"}, {{"horganyzott", "rozsdamentes"}},
                 {Sizes({"M4", "M5", "M6", "M8", "M10", "M12"}), Values(Kind::Pieces, {100, 200})}});
    f.push_back({{"Alátét", "lapos"}, {{"horganyzott", "rozsdamentes"}},
                 {Values(Kind::Length, {4.3, 5.3, 6.4, 8.4, 10.5, 13}), Values(Kind::Pieces, {100, 500})}});
    f.push_back({{"Ásványvíz"}, {{"szénsavas", "szénsavmentes", "enyhén szénsavas"}},
                 {Values(Kind::Volume, {330, 500, 750, 1000, 1500, 2000})}, true});
    f.push_back({{"Tej", "UHT"}, {{"zsíros", "félzsíros", "sovány"}},
                 {Values(Kind::Percent, {1.5, 2.8, 3.5}), Values(Kind::Volume, {500, 1000})}, true});
    f.push_back({{"LED", "izzó", "E27"}, {{"meleg fehér", "hideg fehér", "természetes fehér"}},
                 {Values(Kind::Power, {5, 7, 9, 12, 15}), Values(Kind::Kelvin, {2700, 4000, 6500})}, true});
    f.push_back({{"Fénymásolópapír", "A4"}, {{"fehér", "színes"}},
                 {Values(Kind::Paper, {70, 80, 90, 100}), Values(Kind::Sheets, {250, 500})}, true});
    f.push_back({{"Falfesték", "beltéri"}, {{"fehér", "bézs", "szürke", "pasztellzöld"}},
                 {Values(Kind::Volume, {1000, 2500, 5000, 10000, 15000})}, true});
    f.push_back({{"Kristálycukor"}, {{"finomított"}}, {Values(Kind::Weight, {500, 1000, 2000, 5000})}, true});
    f.push_back({{"Őrölt", "kávé"}, {{"pörkölt", "koffeinmentes"}}, {Values(Kind::Weight, {100, 250, 500, 1000})}, true});
    f.push_back({{"Napraforgó", "étolaj"}, {{"finomított"}}, {Values(Kind::Volume, {500, 1000, 2000, 5000})}, true});
    f.push_back({{"Mosogatószer"}, {{"citromos", "almás", "balzsamos"}}, {Values(Kind::Volume, {450, 500, 1000, 5000})}, true});
    f.push_back({{"Hosszabbító", "földelt"}, {{"3 aljzatos", "5 aljzatos"}}, {Values(Kind::Length, {1500, 3000, 5000})}, true});
    // An axis with a single value adds its quantity to every item without adding items: one
    // voltage times three pack sizes makes three combinations.
    f.push_back({{"Elem", "alkáli"}, {{"AA ceruza", "AAA mikro"}}, {Values(Kind::Voltage, {1.5}), Values(Kind::Pieces, {2, 4, 8})}, true});
    f.push_back({{"Akkumulátor", "indító"}, {{"savas", "zselés"}}, {Values(Kind::Voltage, {12}), Values(Kind::Charge, {45, 60, 74, 100})}, true});
    f.push_back({{"Csempe", "fali"}, {{"fehér", "krém", "szürke"}, {"fényes", "matt"}},
                 {Sizes({"200x250", "250x330", "300x600"}, false, "mm")}, true});
    f.push_back({{"Gipszkarton", "lap"}, {{"normál", "impregnált", "tűzgátló"}},
                 {Sizes({"1200x2000x12,5", "1200x2600x12,5", "1200x2000x15"}, false, "mm")}, true});
    f.push_back({{"Szalvéta"}, {{"egyrétegű", "háromrétegű"}, {"fehér", "piros", "sárga"}},
                 {Sizes({"33x33", "40x40"}, false, "cm"), Values(Kind::Pieces, {50, 100})}, true});
    f.push_back({{"Fúrószár", "HSS"}, {{"fémhez", "kőhöz", "fához"}},
                 {Values(Kind::Length, {2, 3, 4, 5, 6, 8, 10, 12})}, true});
    f.push_back({{"Csőbilincs", "gumibetétes"}, {{"horganyzott"}},
                 {Values(Kind::Length, {15, 20, 25, 32, 40, 50})}});
    f.push_back({{"Fűrészlap", "körfűrészhez"}, {{"keményfém", "finom"}},
                 {Values(Kind::Length, {160, 190, 210, 250})}, true});
    f.push_back({{"Hőszigetelő", "lemez", "EPS"}, {{"homlokzati", "lépésálló"}},
                 {Values(Kind::Length, {20, 50, 80, 100, 150})}, true});
    f.push_back({{"Ecet"}, {{"háztartási", "almaecet"}}, {Values(Kind::Percent, {10, 20}), Values(Kind::Volume, {1000})}, true});
    f.push_back({{"Tisztítószer", "fertőtlenítő"}, {{"hypo", "klóros", "illatosított"}},
                 {Values(Kind::Volume, {750, 1000, 5000})}, true});
    f.push_back({{"Kábel", "réz"}, {{"sodrott", "tömör"}},
                 {Sizes({"3x1,5", "3x2,5", "5x2,5", "2x0,75"}, false, "mm2"), Values(Kind::Length, {50000, 100000})}});
    f.push_back({{"Borítékok", "öntapadós"}, {{"LC/5", "LA/4", "TC/4"}}, {Values(Kind::Pieces, {50, 250, 1000})}});
    f.push_back({{"Szemeteszsák", "erős"}, {{"fekete", "kék"}},
                 {Values(Kind::Volume, {35000, 60000, 120000}), Values(Kind::Pieces, {10, 20})}, true});
    // The inch mark is a double quote, which is why names from this family need the quoting done
    // in Field.
    f.push_back({{"Öntözőcső", "erősített"}, {{"zöld", "sárga"}},
                 {Sizes({"1/2\"", "3/4\""}), Values(Kind::Length, {25000, 50000})}, true});
    return f;
}

struct Quantity {
    Kind kind;
    double value;     // in the base unit
    QString size;     // Kind::Size
    bool thread = false;
    QString sizeUnit;
};

struct Item {
    QStringList words;
    QString brand; // empty: none
    QList<Quantity> quantities;
    // Identity for the duplicate check in Generate. An M6 nut in a pack of 100 gives "Anya hatlapú
    // horganyzott||0:0:M6,8:100:", the kinds being written as their enum numbers. Thread prefix
    // and size unit are left out, since the family already fixes them.
    QString Key() const
    {
        QStringList q;
        for (const Quantity &x : quantities)
            q << QStringLiteral("%1:%2:%3").arg(int(x.kind)).arg(x.value).arg(x.size);
        return words.join(QLatin1Char(' ')) + QLatin1Char('|') + brand + QLatin1Char('|') + q.join(QLatin1Char(','));
    }
};

// Every random decision about items and spelling draws from this one engine, so a seed repeats its
// output only while the draws keep their number and order. An extra Chance or Pick, or a reordered
// && condition, changes everything generated after it.
class Speller {
public:
    explicit Speller(unsigned seed) : m_rng(seed) {}
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    // Gives 0 to n - 1. n must be at least 1, as the distribution needs a range that is not empty;
    // callers check sizes first for that reason.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    std::mt19937 &Rng() { return m_rng; }

    // A number as a Hungarian writes it (decimal comma), or with a point.
    static QString Number(double v, bool point)
    {
        // Three decimals are written, then trailing zeros and a bare point are cut: 2.5 goes
        // "2.500", "2.5", "2,5". The loop ends once the point is gone, so 1000 keeps its own
        // zeros.
        QString s = QString::number(v, 'f', 3);
        while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
            s.chop(1);
        return point ? s : s.replace(QLatin1Char('.'), QLatin1Char(','));
    }

    // Writes one quantity for the billing side, or for the logistics side when second is true.
    // Sizes are only restyled as text; all other kinds are divided into a chosen unit.
    QString Quantity(const itemsets::Quantity &q, bool second)
    {
        const bool point = second && Chance(0.4);
        const QString gap = second ? (Chance(0.5) ? QString() : QStringLiteral(" ")) : QStringLiteral(" ");
        if (q.kind == Kind::Size) {
            QString s = q.size;
            if (point)
                s.replace(QLatin1Char(','), QLatin1Char('.'));
            if (second) {
                const int how = Pick(4);
                const QString sep = how == 0 ? QStringLiteral("x") : how == 1 ? QStringLiteral("X")
                                  : how == 2 ? QStringLiteral(" x ") : QStringLiteral("*");
                // This has to come before the M and the unit are added, so that only the
                // separators between dimensions change. With " x " the size "6x20" becomes "6 x
                // 20"; a size without an x, like "M8", stays as it is.
                s.replace(QLatin1Char('x'), sep);
            }
            // Billing always writes the prefix of a threaded size; logistics drops it in about one
            // case of five.
            if (q.thread && (!second || Chance(0.8)))
                s = QStringLiteral("M") + s;
            if (!q.sizeUnit.isEmpty())
                s += (second ? gap : QStringLiteral(" ")) + q.sizeUnit;
            return s;
        }
        const std::vector<Unit> units = UnitsOf(q.kind);
        // The billing side: the base unit, the larger one (l, kg, m) from
        // 1000 on, and 0,5 l rather than 500 ml now and then.
        auto fits = [&](const Unit &u) {
            // A unit fits when the number is at least 0.1, below 100000 and exact to three
            // decimals, which is all that Number prints. 330 ml fits as 0.33 l, but 4.3 mm does
            // not fit as 0.0043 m, and 120000 ml is too large to stay in ml.
            const double v = q.value / u.factor;
            return v >= 0.1 && std::abs(v * 1000 - std::round(v * 1000)) < 1e-6 && v < 100000;
        };
        std::vector<Unit> ok;
        for (const Unit &u : units)
            if (fits(u))
                ok.push_back(u);
        // The base unit is the starting point even if it does not fit. For 120000 ml the next step
        // moves on to 120 l.
        Unit u = units.front();
        if (units.size() > 1 && q.value >= 1000 && fits(units[1]))
            u = units[1];
        // This applies to both sides, and each draws for itself, so one may say 500 ml and the
        // other 0,5 l. It does not ask fits: the smallest volume in Families is 330 ml, which
        // still reads well as 0,33 l.
        if (q.kind == Kind::Volume && q.value < 1000 && Chance(0.3))
            u = units[1];
        // The other side converts now and then (1000 ml for 1 l).
        if (second && ok.size() > 1 && Chance(0.15))
            u = ok[size_t(Pick(int(ok.size())))];
        // The conversion above picks among all fitting units, including the one already chosen.
        // 1000 ml can thus come out as 1000 ml, 1 l, 10 dl or 100 cl.
        QString unit = QString::fromUtf8(u.name);
        if (second && q.kind == Kind::Pieces && Chance(0.2))
            unit = QStringLiteral("drb");
        return Number(q.value / u.factor, point) + gap + unit;
    }

    // A long word cut short with a period: "horg.", "szénsav.".
    QString Abbreviate(const QString &w)
    {
        // Keeps at least three letters and, from six letters up, cuts at least three: a word of 6
        // keeps 3, a word of 11 keeps 3 to 8. The max keeps the argument of Pick at 1 or more for
        // shorter words.
        const int keep = 3 + Pick(std::max(1, int(w.size()) - 5));
        return w.left(keep) + QLatin1Char('.');
    }

    QString Typo(const QString &w)
    {
        // Short words are left whole, as one wrong letter would change too much of them; it also
        // keeps the range for the position below from running empty.
        if (w.size() < 5)
            return w;
        // The position runs from the second letter to the last but one, so both neighbours exist.
        // For "fehér" at position 2 the three cases give "feér", "fehhér" and "fheér". Swapping
        // two equal letters leaves the word unchanged.
        const int at = 1 + Pick(int(w.size()) - 2);
        switch (Pick(3)) {
        case 0: return w.left(at) + w.mid(at + 1);                                    // a letter missing
        case 1: return w.left(at) + w[at] + w.mid(at);                                // doubled
        default: return w.left(at - 1) + w[at] + w[at - 1] + w.mid(at + 1);           // two swapped
        }
    }

    // Three shapes: six digits, a capital with four digits such as K-4711, or five digits in
    // brackets. The number is drawn anew at each call, so it never links the two spellings of an
    // item.
    QString ArticleNumber()
    {
        switch (Pick(3)) {
        case 0: return QString::number(100000 + Pick(900000));
        case 1: return QStringLiteral("%1-%2").arg(QChar(u'A' + Pick(26))).arg(1000 + Pick(9000));
        default: return QStringLiteral("(%1)").arg(10000 + Pick(90000));
        }
    }

    std::mt19937 m_rng;
};

// Mode 0 returns the text unchanged. Modes 2 and 3 touch only ő and ű, the two Hungarian vowels
// that Latin-1 lacks; the other accents survive them.
QString Accents(QString s, int mode)
{
    // The two strings are matched by index, so they must keep the same length and order.
    static const QString from = QStringLiteral("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");
    static const QString plain = QStringLiteral("aeiooouuuAEIOOOUUU");
    if (mode == 1) { // lost
        for (int i = 0; i < from.size(); ++i)
            s.replace(from[i], plain[i]);
    } else if (mode == 2) { // a Latin-1 round trip: õ û for ő ű
        s.replace(u'ő', u'õ').replace(u'ű', u'û').replace(u'Ő', u'Õ').replace(u'Ű', u'Û');
    } else if (mode == 3) { // a code page that could not hold them
        s.replace(u'ő', u'?').replace(u'ű', u'?').replace(u'Ő', u'?').replace(u'Ű', u'?');
    }
    return s;
}

// A field as CSV writes it: quoted when it holds a quote (an inch) or ';'.
QString Field(QString s)
{
    if (!s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char(';')))
        return s;
    // Inner quotes are doubled, as CSV readers expect: a name ending in 1/2" is written with
    // 1/2""" at its end, the last quote closing the field.
    return QLatin1Char('"') + s.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void WriteCsv(const QString &path, const QString &header, const QStringList &lines)
{
    QFile file(path);
    // Opened without the Text flag, so lines end in a bare \n on every platform. An existing file
    // is replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << header << '\n';
    for (const QString &line : lines)
        out << line << '\n';
}

} // namespace

// Works in three phases: draw families and expand them into distinct items, spell each item for
// one side or both under separate codes, then write the files. Throws std::runtime_error when a
// file cannot be opened.
int Generate(const Options &options)
{
    Speller sp(options.seed);
    const std::vector<FamilyDef> defs = Families();
    std::vector<Item> items;
    // The same family, variants and brand can be drawn more than once. Without this set an item
    // could stand under two codes on one side, while pairs.csv names only one of them as the
    // match.
    QSet<QString> seen;
    for (int f = 0; f < options.families; ++f) {
        const FamilyDef &def = defs[size_t(sp.Pick(int(defs.size())))];
        QStringList words;
        for (const char *w : def.words)
            words << QString::fromUtf8(w);
        for (const auto &group : def.variants)
            words << QString::fromUtf8(group[size_t(sp.Pick(int(group.size())))]).split(QLatin1Char(' '));
        // Drawn once for each family draw, so the whole series of sizes shares the brand, or has
        // none.
        QString brand;
        if (def.branded && sp.Chance(0.6))
            brand = QString::fromUtf8(kBrands[sp.Pick(int(std::size(kBrands)))]);
        // Every combination of the axes' values, most of them kept.
        std::vector<QList<Quantity>> combos{{}};
        // Each pass extends every combination so far by every value of the axis. The list starts
        // with one empty combination, without which the product would stay empty. The screws give
        // 12 sizes times 3 packs, 36 in all.
        for (const Axis &axis : def.axes) {
            std::vector<QList<Quantity>> next;
            const size_t n = axis.kind == Kind::Size ? axis.sizes.size() : axis.values.size();
            for (const auto &c : combos)
                for (size_t i = 0; i < n; ++i) {
                    Quantity q{axis.kind, axis.kind == Kind::Size ? 0 : axis.values[i],
                               axis.kind == Kind::Size ? QString::fromUtf8(axis.sizes[i]) : QString(),
                               axis.threadPrefix, QString::fromUtf8(axis.sizeUnit)};
                    next.push_back(c);
                    next.back() << q;
                }
            combos = std::move(next);
        }
        for (const auto &c : combos) {
            // Leaves gaps in the series, so that a size cannot be counted on to exist. A
            // combination dropped here may still come in with a later draw of the same family.
            if (!sp.Chance(0.8))
                continue;
            Item item{words, brand, c};
            if (seen.contains(item.Key()))
                continue;
            seen.insert(item.Key());
            items.push_back(item);
        }
    }
    // Breaks up the series, so that near-twins do not follow each other in pairs.csv, which is
    // written in this order.
    std::shuffle(items.begin(), items.end(), sp.Rng());

    // Where the quantities go: after the product words, or after the first.
    auto spell = [&](const Item &item, bool second) {
        // A copy, so the spelling for one side leaves the item intact for the other. The brand
        // joins the words before the distortions and can be shortened, misspelt or moved like any
        // of them.
        QStringList words = item.words;
        // The logistics side leaves the brand out now and then.
        if (!item.brand.isEmpty() && !(second && sp.Chance(0.03)))
            words << item.brand;
        if (second) {
            if (sp.Chance(0.05) && words.size() >= 2) { // two words run together
                // Stops one short of the last word, so that a following word exists to be joined:
                // "izzó" and "E27" become "izzóe27".
                const int at = sp.Pick(int(words.size()) - 1);
                words[at] += words[at + 1].toLower();
                words.removeAt(at + 1);
            }
            // Joined words with a digit, like "izzóe27", are spared, since cutting could remove
            // the digits that tell the product apart.
            for (QString &w : words)
                if (w.size() >= 6 && !w.contains(QRegularExpression(QStringLiteral("[0-9]"))) && sp.Chance(0.25))
                    w = sp.Abbreviate(w);
            if (sp.Chance(0.08)) {
                const int at = sp.Pick(int(words.size()));
                // Words already cut short are skipped, so a word is not both abbreviated and
                // misspelt.
                if (!words[at].endsWith(QLatin1Char('.')))
                    words[at] = sp.Typo(words[at]);
            }
            // The size test is needed even though every family has two or more words: running two
            // together may have left just one, and Pick would get 0.
            if (sp.Chance(0.2) && words.size() >= 2) // another order
                std::swap(words[0], words[1 + sp.Pick(int(words.size()) - 1)]);
        } else if (sp.Chance(0.1)) {
            // Billing names are abbreviated too, but more rarely: one name in ten, and there only
            // words of eight letters or more, each with an even chance.
            for (QString &w : words)
                if (w.size() >= 8 && sp.Chance(0.5))
                    w = sp.Abbreviate(w);
        }
        QStringList quantities;
        for (const Quantity &q : item.quantities)
            quantities << sp.Quantity(q, second);
        if (second && quantities.size() > 1 && sp.Chance(0.2))
            std::reverse(quantities.begin(), quantities.end());
        QStringList all = words;
        // The conditional covers the whole && expression: position 1, after the first word, for a
        // fifth of the logistics names, otherwise the end. Inserting at + i keeps the quantities
        // in the order chosen above.
        const int at = second && sp.Chance(0.2) ? 1 : int(all.size());
        for (int i = 0; i < quantities.size(); ++i)
            all.insert(at + i, quantities[i]);
        if (sp.Chance(second ? 0.2 : 0.1)) {
            if (sp.Chance(0.5))
                all.prepend(sp.ArticleNumber());
            else
                all << sp.ArticleNumber();
        }
        QString name = all.join(QLatin1Char(' '));
        if (second) {
            const double r = sp.Chance(0.5) ? 0 : 1;
            // The nested draws leave 30% of the names alone, strip the accents of 35%, and give
            // 24.5% the õ/û form and 10.5% the question marks.
            name = Accents(name, sp.Chance(0.3) ? 0 : sp.Chance(0.5) ? 1 : sp.Chance(0.7) ? 2 : 3);
            // Half the names go to upper case, units included, so kg turns into KG. Of the other
            // half 15% go to lower case and the rest keep their mixed case.
            if (r == 0)
                name = name.toUpper();
            else if (sp.Chance(0.15))
                name = name.toLower();
        }
        return name;
    };

    // Codes shuffled, so that neither order nor code gives a pair away.
    auto codes = [&](int count, int base) {
        std::vector<int> c(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            c[size_t(i)] = base + i;
        // A separate engine seeded with the base, so the codes depend only on the count and the
        // base and take no draws from the speller.
        std::shuffle(c.begin(), c.end(), std::mt19937(unsigned(base)));
        return c;
    };
    const int n = int(items.size());
    // Neither range contains 0, which the loop below uses for "not on this side".
    const std::vector<int> codes3 = codes(n, 300001), codes4 = codes(n, 700001);
    QStringList rows3, rows4, truth;
    int k3 = 0, k4 = 0;
    for (const Item &item : items) {
        // With the default of 0.1, about 5% of the items exist in billing only, 5% in logistics
        // only and 90% in both.
        const bool only = sp.Chance(options.unpaired);
        const bool onlyBilling = only && sp.Chance(0.5);
        const bool onlyLogistics = only && !onlyBilling;
        int c3 = 0, c4 = 0;
        // The code counter moves only when a row is written, so each side uses its own codes
        // without a link between the two positions.
        if (!onlyLogistics)
            rows3 << QStringLiteral("%1;%2").arg(c3 = codes3[size_t(k3++)]).arg(Field(spell(item, false)));
        if (!onlyBilling)
            rows4 << QStringLiteral("%1;%2").arg(c4 = codes4[size_t(k4++)]).arg(Field(spell(item, true)));
        if (c3 && c4)
            truth << QStringLiteral("%1;%2").arg(c3).arg(c4);
    }
    // Each row begins with its six-digit code, so sorting as text is sorting by code, and the
    // order of generation is lost from both files.
    rows3.sort();
    rows4.sort();
    // Creates missing parent directories as well. The result is not looked at here; if the
    // directory is missing afterwards, the first WriteCsv throws.
    QDir().mkpath(options.dir);
    WriteCsv(options.dir + QStringLiteral("/tetel_3.csv"), QStringLiteral("kod;nev"), rows3);
    WriteCsv(options.dir + QStringLiteral("/tetel_4.csv"), QStringLiteral("kod;nev"), rows4);
    WriteCsv(options.dir + QStringLiteral("/pairs.csv"), QStringLiteral("kod_3;kod_4"), truth);
    return int(truth.size());
}

} // namespace itemsets
