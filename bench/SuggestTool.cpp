// kavro_suggest: the quality and the speed of the candidate ranking, through the
// very function the suggestions page calls (pairing::Candidates).
//
//   kavro_suggest gen DIR [--pairs 2000] [--partners 5000] [--stored 0] [--seed 1] [--own-names] [--tax]
//       writes a labelled set: DIR/partner_3.csv, DIR/partner_4.csv (kod;nev),
//       DIR/pairs.csv (kod_3;kod_4, the true pairs not yet stored) and
//       DIR/stored.csv (kod_3;kod_4, --stored of the true pairs, already paired
//       in partner_kodok), UTF-8 with a header line. With --partners 1000000
//       --pairs 600000 --stored 598000 it is the 1M-per-side benchmark set.
//       --tax: a third column adoszam, the firm's tax number as each system
//       keeps it (TaxNumbers below); the names are the same as without it.
//   kavro_suggest gen DIR --items [--families 400] [--seed 1]
//       a labelled item set instead (bench/ItemSets.cpp): DIR/tetel_3.csv,
//       DIR/tetel_4.csv (kod;nev), DIR/pairs.csv (kod_3;kod_4)
//   kavro_suggest eval --db NAME --pairs FILE [--sample N] [--misses] [--no-baseline]
//       precision@1, recall@5, mrr, median_ms of pairing::Candidates, then the
//       same for the baseline (trigram similarity of lower-cased, accent-folded
//       names, no legal-form handling), each line prefixed "baseline "; and of
//       the misses, tied_beyond_list: the true partner scores as the first one
//       (more namesakes score the same than the 5 shown), above_not_scored:
//       it scores higher but the look-ups did not find it; then precision@1
//       and recall@5 counting a true partner that ties with the first, or with
//       the fifth, as shown (precision@1_tie_aware, recall@5_tie_aware)
//   kavro_suggest eval --items --db NAME --pairs FILE [--sample N] [--misses] [--no-baseline]
//       the same for items (kavro_tetel_javaslatok), strictly in the list's
//       order, with ties_at_1 and near_twin_above (a near-twin of the true
//       item listed above it); the baseline beside it
//   kavro_suggest time --db NAME [--reps 200] [--seed 1] [--slowest N] [--items]
//       top-5 for random unpaired logistics partners: median, p95, p99, max in ms;
//       --slowest N: the codes of the N slowest calls and their times;
//       --items: the item ranking (kavro_tetel_javaslatok) on logistics items
//   kavro_suggest refresh --db NAME
//       fills the sure band anew (CALL kavro_biztos_frissit() of schema/band.sql)
//       as the database owner, printing each step as it finishes, then
//       refresh_s and band_rows. The owner's session comes from libpq's own
//       defaults (PGHOST, PGPORT, PGUSER, ~/.pgpass); only the database is given.
//   kavro_suggest band --db NAME [--pages 5] [--screenshot FILE] [--page-only]
//       the review page of the sure band itself (pages/review, offscreen), as
//       the program's role: the first page claimed and drawn, --pages pages
//       skipped (the next page claimed and drawn), the count of what remains,
//       --pages pages stored with Enter (store, next page claimed and drawn),
//       taken back with Ctrl+Z; then the one-at-a-time path for as many pairs
//       (the top 5 of pairing::Candidates, then StorePair). Prints the times
//       in ms; everything stored is taken back at the end. Needs queue.sql.
//       --screenshot: the first page drawn into a PNG file (scripts/band-page.sh).
//       --page-only: without the one-at-a-time comparison (it needs the
//       ranking of suggest.sql; the page does not).
//
//   kavro_suggest search --db NAME TEXT...
//       the manual search (Ctrl+F) for each text: time and number found
//
// The connection is the program's (client encoding WIN1250) on localhost;
// PGPORT and PGPASSFILE come from the environment (scripts/suggest-eval.sh,
// scripts/suggest-bench.sh).

#include "ItemSets.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pages/review/ReviewModel.h"
#include "pages/review/ReviewPage.h"
#include "pairing/Band.h"
#include "pairing/PairingService.h"
#include "pairing/Suggestions.h"
#include "widgets/AppShell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTableView>
#include <QSet>
#include <QTextStream>

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

QString Option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const int at = args.indexOf(name);
    if (at < 0)
        return fallback;
    if (at + 1 >= args.size())
        Fail(QStringLiteral("missing value after %1").arg(name));
    return args[at + 1];
}

int IntOption(const QStringList &args, const QString &name, int fallback)
{
    bool ok = false;
    const int value = Option(args, name, QString::number(fallback)).toInt(&ok);
    if (!ok || value < 0)
        Fail(QStringLiteral("bad value of %1").arg(name));
    return value;
}

// ---- the labelled set -------------------------------------------------------

// A firm as both systems know it; the two spell it in their own ways.
struct Firm {
    enum Kind { PlaceTrade, Fancy, FancyTrade, Partners, Person, SurnameTrade, PlaceFancyTrade };
    Kind kind = PlaceTrade;
    QString place, fancy, surname, given;
    int trade = -1;
    int form = 0;
    // The word a register makes a later firm add to a name already taken
    // ("Budai Fuvarozó Plusz Kft."); empty for most.
    QString extra;
    // What tells two firms apart: only the parts their kind of name shows.
    QString Key() const { return kind == Person ? Words() : Words() + QStringLiteral("|%1").arg(form); }
    // The same without the legal form: what the name says in words.
    QString Words() const { return extra.isEmpty() ? Base() : Base() + QLatin1Char('|') + extra; }
    QString Base() const
    {
        switch (kind) {
        case PlaceTrade: return QStringLiteral("pt|%1|%2").arg(place).arg(trade);
        case Fancy: return QStringLiteral("f|%1").arg(fancy);
        case FancyTrade: return QStringLiteral("ft|%1|%2").arg(fancy).arg(trade);
        case Partners: return QStringLiteral("p|%1").arg(surname);
        case Person: return QStringLiteral("e|%1|%2").arg(surname, given);
        case SurnameTrade: return QStringLiteral("st|%1|%2").arg(surname).arg(trade);
        case PlaceFancyTrade: return QStringLiteral("pft|%1|%2|%3").arg(place, fancy).arg(trade);
        }
        return {};
    }
};

struct Trade {
    const char *full;
    const char *shortForm; // empty: not abbreviated
};

const Trade kTrades[] = {
    {"Kereskedelmi", "Ker."}, {"Szolgáltató", "Szolg."}, {"Kereskedelmi és Szolgáltató", "Ker. és Szolg."},
    {"Termelő és Kereskedelmi", "Term. és Ker."}, {"Fuvarozó", "Fuv."}, {"Építőipari", "Építőip."},
    {"Mezőgazdasági", "Mezőgazd."}, {"Ipari és Kereskedelmi", "Ip. és Ker."}, {"Gépgyártó", ""},
    {"Sütőipari", ""}, {"Üveggyártó", ""}, {"Bútorgyártó", ""}, {"Hűtőtechnikai", ""}, {"Élelmiszer", ""},
    {"Nyomdaipari", ""}, {"Vegyipari", ""}, {"Textilipari", ""}, {"Számítástechnikai", ""},
    {"Villamossági", ""}, {"Kertépítő", ""}, {"Húsipari", ""}, {"Kávépörkölő", ""}, {"Tejfeldolgozó", ""},
    {"Festékgyártó", ""}, {"Fémmegmunkáló", ""}, {"Épületgépész", ""}, {"Őrző-Védő", ""},
    {"Forgalmazó", "Forg."}, {"Nemzetközi Szállítmányozó", "Nemzetk. Szállítmányozó"},
    {"Ingatlanforgalmazó", ""}, {"Autójavító", ""}, {"Gumiszerviz", ""}, {"Vendéglátó", ""}, {"Utazási", ""},
    {"Könyvelő", ""}, {"Tanácsadó", ""}, {"Fogászati", ""}, {"Optikai", ""}, {"Szolgáltató és Kereskedelmi", "Szolg. és Ker."},
    {"Műszaki Szolgáltató", "Műszaki Szolg."}};
constexpr int kTradeCount = int(sizeof(kTrades) / sizeof(kTrades[0]));

const QStringList kPlaces = {
    "Budai", "Pesti", "Győri", "Pécsi", "Szegedi", "Debreceni", "Miskolci", "Egri", "Soproni", "Kőszegi",
    "Tihanyi", "Zalai", "Ózdi", "Ürömi", "Őrségi", "Újpesti", "Érdi", "Ócsai", "Fűzfői", "Hévízi",
    "Gödöllői", "Siófoki", "Várpalotai", "Nyírbátori", "Békéscsabai", "Kiskőrösi", "Szekszárdi",
    "Kecskeméti", "Veszprémi", "Tatabányai", "Zalaegerszegi", "Szombathelyi", "Nagykanizsai",
    "Dunaújvárosi", "Hatvani", "Jászberényi", "Ceglédi", "Bajai", "Mohácsi", "Szentendrei", "Váci",
    "Esztergomi", "Salgótarjáni", "Balatoni", "Mátrai", "Bükki", "Tiszai", "Dunai", "Alföldi",
    "Dunántúli", "Kisalföldi", "Hajdúsági", "Nyírségi", "Körösi", "Somogyi", "Tolnai", "Baranyai",
    "Hevesi", "Nógrádi", "Csongrádi"};
const QStringList kSurnames = {
    "Kovács", "Szabó", "Tóth", "Nagy", "Horváth", "Kiss", "Varga", "Molnár", "Németh", "Farkas",
    "Balogh", "Papp", "Takács", "Juhász", "Lakatos", "Mészáros", "Oláh", "Simon", "Rácz", "Fekete",
    "Szűcs", "Bíró", "Fülöp", "Vörös", "Ökrös", "Győrffy", "Kő", "Pintér", "Sipos", "Szilágyi",
    "Fehér", "Halász", "Kozma", "Gulyás", "Hegedűs", "Fodor", "Bogdán", "Székely", "Magyar", "Vincze",
    "Bakos", "Orosz", "Kelemen", "Deák", "Antal", "Sós", "Lengyel", "Bencze", "Szőke", "Szénási",
    "O'Brien", "Kardos", "Bodnár", "Vass", "Szalai", "Katona", "Major", "Hajdu", "Borbély", "Csonka"};
const QStringList kGiven = {"János", "István", "László", "József", "Zoltán", "Sándor", "Gábor", "Ferenc",
                            "Attila", "Péter", "Éva", "Erzsébet", "Katalin", "Ildikó", "Zsuzsanna", "Ágnes",
                            "Tünde", "Győző", "Ödön", "Örs", "Béla", "Csaba", "Tibor", "Imre"};
const QStringList kSyllables = {"Agro", "Duna", "Tisza", "Pannon", "Hungaro", "Inter", "Euro", "Bio", "Tech",
                                "Trans", "Mega", "Multi", "Kontakt", "Hold", "Komplex", "Invest", "Plast",
                                "Metál", "Elektro", "Info", "Med", "Print", "Log", "Sped", "Fa", "Vill", "Tej",
                                "Hús", "Kő", "Fém", "Víz", "Gáz", "Hő", "Lux", "Nova", "Vita", "Flóra", "Ker",
                                "Épszer", "Gépker", "Autó", "Rét", "Mező", "Erdő", "Kert", "Szív", "Fény"};
const QStringList kTowns = {"Budapest", "Szeged", "Debrecen", "Győr", "Pécs", "Miskolc", "Kecskemét", "Eger",
                            "Sopron", "Nyíregyháza", "Veszprém", "Szolnok", "Érd", "Tatabánya", "Kaposvár", "Zalaegerszeg"};
const QStringList kFancyTails = {"", "", "", "", " 2000", " Plusz", " Hungária", " Team", " Pro", " '96"};

// Legal forms: short, written out, and how likely a firm is to have it.
struct Form {
    const char *shortForm;
    const char *longForm;
    int weight;
};
const Form kForms[] = {{"Kft.", "Korlátolt Felelősségű Társaság", 50}, {"Bt.", "Betéti Társaság", 22},
                       {"Zrt.", "Zártkörűen Működő Részvénytársaság", 9}, {"Nyrt.", "Nyilvánosan Működő Részvénytársaság", 1},
                       {"Kkt.", "Közkereseti Társaság", 5}, {"Rt.", "Részvénytársaság", 2},
                       {"Kht.", "Közhasznú Társaság", 2}, {"e.v.", "egyéni vállalkozó", 0}};
constexpr int kPersonForm = 7;

class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    const QString &Pick(const QStringList &list) { return list[Pick(int(list.size()))]; }

    int PickForm()
    {
        int total = 0;
        for (const Form &f : kForms)
            total += f.weight;
        int r = Pick(total);
        for (int i = 0; i < int(std::size(kForms)); ++i) {
            r -= kForms[i].weight;
            if (r < 0)
                return i;
        }
        return 0;
    }

    QString FancyName()
    {
        QString name = Pick(kSyllables) + Pick(kSyllables).toLower();
        if (Chance(0.3))
            name += Pick(kSyllables).toLower();
        return name + Pick(kFancyTails);
    }

    Firm RandomFirm()
    {
        Firm f;
        const int r = Pick(100);
        f.kind = r < 27 ? Firm::PlaceTrade
                 : r < 45 ? Firm::Fancy
                 : r < 62 ? Firm::FancyTrade
                 : r < 68 ? Firm::Partners
                 : r < 80 ? Firm::Person
                 : r < 90 ? Firm::SurnameTrade
                          : Firm::PlaceFancyTrade;
        f.place = Pick(kPlaces);
        f.fancy = FancyName();
        f.surname = Pick(kSurnames);
        f.given = Pick(kGiven);
        f.trade = Pick(kTradeCount);
        f.form = f.kind == Firm::Person ? kPersonForm : f.kind == Firm::Partners ? (Chance(0.7) ? 1 : 4) : PickForm();
        return f;
    }

    // The n-th try at a name the register does not have yet: a made-up word
    // of the firm's own, longer after a few tries ("Budai Fuvarozó Agroflóra
    // Kft." beside "Budai Fuvarozó Kft.").
    void Distinguish(Firm &f, int n)
    {
        f.extra = Pick(kSyllables) + Pick(kSyllables).toLower();
        if (n >= 3)
            f.extra += Pick(kSyllables).toLower();
    }

    // A firm that a careless eye takes for the given one: another legal form,
    // another trade, another first name, or one syllable apart.
    Firm Namesake(const Firm &of)
    {
        Firm f = of;
        const int r = Pick(4);
        if (r == 0 || of.kind == Firm::Fancy) {
            if (of.kind == Firm::Person || Chance(0.3))
                f.fancy = FancyName();
            else
                do
                    f.form = PickForm();
                while (f.form == of.form);
        } else if (r == 1 && of.kind == Firm::Person) {
            do
                f.given = Pick(kGiven);
            while (f.given == of.given);
        } else if (r == 1 || r == 2) {
            do
                f.trade = Pick(kTradeCount);
            while (f.trade == of.trade);
        } else {
            if (of.kind == Firm::Person)
                f.given = Pick(kGiven);
            else
                do
                    f.form = PickForm();
                while (f.form == of.form);
        }
        if (of.kind == Firm::PlaceTrade && Chance(0.3))
            f.place = Pick(kPlaces);
        return f;
    }

    // How one system spells a firm. noisy: the system with the sloppier data.
    QString Spell(const Firm &f, bool noisy)
    {
        const double n = noisy ? 1.0 : 0.4;
        const Trade &t = kTrades[f.trade];
        QString trade = QString::fromUtf8(t.full);
        if (*t.shortForm && Chance(0.35 * n + 0.1))
            trade = QString::fromUtf8(t.shortForm);

        QStringList words;
        switch (f.kind) {
        case Firm::PlaceTrade: words << f.place << trade; break;
        case Firm::Fancy: words << f.fancy; break;
        case Firm::FancyTrade: words << f.fancy << trade; break;
        case Firm::Partners: words << f.surname << QStringLiteral("és Társa"); break;
        case Firm::Person:
            if (Chance(0.1 * n))
                words << f.given << f.surname; // the order the other system keeps
            else
                words << f.surname << f.given;
            break;
        case Firm::SurnameTrade: words << f.surname << trade; break;
        case Firm::PlaceFancyTrade: words << f.place << f.fancy << trade; break;
        }
        if (!f.extra.isEmpty())
            words << f.extra;
        QString core = words.join(QLatin1Char(' '));
        if (f.kind == Firm::Partners && Chance(0.3 * n))
            core.replace(QStringLiteral("és Társa"), Chance(0.5) ? QStringLiteral("és Tsa.") : QStringLiteral("& Tsa"));
        else if (Chance(0.3 * n))
            core.replace(QStringLiteral(" és "), QStringLiteral(" & "));
        if (f.kind == Firm::PlaceFancyTrade && Chance(0.15 * n)) {
            // "Kőszegi Agrotrans Kft." / "Agrotrans Kőszegi Kft."
            core = f.fancy + QLatin1Char(' ') + f.place + QLatin1Char(' ') + trade;
            if (!f.extra.isEmpty())
                core += QLatin1Char(' ') + f.extra;
        }

        // What a second system's clerks do to a name: shorten a long word with a
        // period, run two words together or split one, add the town, slip.
        if (Chance(0.08 * n))
            core = Abbreviated(core);
        if (Chance(0.04 * n))
            core = Joined(core);
        else if (Chance(0.03 * n))
            core = Split(core);
        if (noisy && Chance(0.06)) {
            const QString &town = Pick(kTowns);
            const int how = Pick(3);
            core += how == 0 ? QLatin1Char(' ') + town
                    : how == 1 ? QStringLiteral(" - ") + town
                               : QStringLiteral(" (") + town + QLatin1Char(')');
        }
        if (Chance(0.15 * n))
            core = Typo(core);
        if (noisy && Chance(0.03))
            core = Typo(core);

        const Form &form = kForms[f.form];
        QString legal = QString::fromUtf8(form.shortForm);
        const int style = Pick(100);
        if (noisy && style < 4)
            legal.clear(); // the other system left it out
        else if (style < 4 + int(12 * n)) {
            legal = QString::fromUtf8(form.longForm);
            if (noisy && Chance(0.25))
                legal = Typo(legal); // "Korlátolt Felelöségű Társaság"
        }
        else if (style < 30)
            legal.remove(QLatin1Char('.'));
        else if (style < 34 && legal.size() <= 4)
            legal = legal.toUpper().remove(QLatin1Char('.')).split(QString()).join(QLatin1Char('.')).mid(1);
        if (!legal.isEmpty() && Chance(0.15 * n))
            legal = legal.toUpper();
        if (!legal.isEmpty() && noisy && Chance(0.015))
            legal += Chance(0.5) ? QStringLiteral(" f.a.") : QStringLiteral(" v.a.");
        QString name = legal.isEmpty() ? core : core + QLatin1Char(' ') + legal;

        if (Chance(0.12 * n))
            name = name.toUpper();
        if (Chance(0.15 * n))
            name = Unaccented(name);
        else if (noisy && Chance(0.12))
            name = Latin1RoundTrip(name);
        else if (noisy && Chance(0.03))
            name = LostLetters(name);
        return name;
    }

    // One slip of the hand in a word of four letters or more.
    QString Typo(QString name)
    {
        QList<int> starts;
        for (int i = 0; i < name.size(); ++i)
            if ((i == 0 || name[i - 1] == QLatin1Char(' ')) && name.indexOf(QLatin1Char(' '), i) - i >= 4)
                starts << i;
        if (starts.isEmpty())
            return name;
        const int at = starts[Pick(int(starts.size()))] + 1 + Pick(2);
        switch (Pick(4)) {
        case 0: name.remove(at, 1); break;
        case 1: std::swap(name[at], name[at + 1]); break;
        case 2: name.insert(at, name[at]); break;
        default: name[at] = QLatin1Char("aeiolnrst"[Pick(9)]); break;
        }
        return name;
    }

    // A word of seven letters or more cut short with a period: "Számítástechn."
    QString Abbreviated(const QString &core)
    {
        QStringList words = core.split(QLatin1Char(' '));
        QList<int> longOnes;
        // Not the first word: that is what tells the firm apart, and clerks
        // shorten the trade words after it.
        for (int i = 1; i < words.size(); ++i)
            if (words[i].size() >= 7 && words[i].at(0).isLetter() && !words[i].endsWith(QLatin1Char('.')))
                longOnes << i;
        if (longOnes.isEmpty())
            return core;
        QString &w = words[longOnes[Pick(int(longOnes.size()))]];
        w = w.left(3 + Pick(int(w.size()) - 5)) + QLatin1Char('.');
        return words.join(QLatin1Char(' '));
    }
    // Two neighbouring words written as one: "Budai Gépker" / "BudaiGépker".
    QString Joined(const QString &core)
    {
        QStringList words = core.split(QLatin1Char(' '));
        if (words.size() < 2)
            return core;
        const int at = Pick(int(words.size()) - 1);
        if (words[at + 1].at(0).isLetter() && Chance(0.5))
            words[at + 1] = words[at + 1].at(0).toLower() + words[at + 1].mid(1);
        words[at] += words[at + 1];
        words.removeAt(at + 1);
        return words.join(QLatin1Char(' '));
    }
    // One word of eight letters or more split in two: "Tej feldolgozó".
    QString Split(const QString &core)
    {
        QStringList words = core.split(QLatin1Char(' '));
        QList<int> longOnes;
        for (int i = 0; i < words.size(); ++i)
            if (words[i].size() >= 8)
                longOnes << i;
        if (longOnes.isEmpty())
            return core;
        const int i = longOnes[Pick(int(longOnes.size()))];
        const int at = 3 + Pick(int(words[i].size()) - 5);
        words.insert(i + 1, words[i].mid(at));
        words[i].truncate(at);
        return words.join(QLatin1Char(' '));
    }

    static QString Unaccented(QString name)
    {
        const QString from = QStringLiteral("áéíóöőúüűÁÉÍÓÖŐÚÜŰ");
        const QString to = QStringLiteral("aeiooouuuAEIOOOUUU");
        for (int i = 0; i < from.size(); ++i)
            name.replace(from[i], to[i]);
        return name;
    }
    // ő and ű through a Latin-1 system: õ and û.
    static QString Latin1RoundTrip(QString name)
    {
        return name.replace(QStringLiteral("ő"), QStringLiteral("õ"))
            .replace(QStringLiteral("ű"), QStringLiteral("û"))
            .replace(QStringLiteral("Ő"), QStringLiteral("Õ"))
            .replace(QStringLiteral("Ű"), QStringLiteral("Û"));
    }
    // ő and ű that a code page could not hold: '?'.
    static QString LostLetters(QString name)
    {
        for (const char *letter : {"ő", "ű", "Ő", "Ű"})
            name.replace(QString::fromUtf8(letter), QStringLiteral("?"));
        return name;
    }

private:
    std::mt19937 m_rng;
};

// Tax numbers as two systems keep them: 8 digits of the taxpayer (the 8th a
// check digit), the VAT code and the county (12345676-2-41). The billing
// system's clerks type them in more carefully than the logistics system's.
// Drawn from a generator of their own, so that a set with tax numbers has the
// very names of the same set without them.
class TaxNumbers {
public:
    explicit TaxNumbers(unsigned seed) : m_rng(seed * 7919u + 17u) {}

    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

    // A new taxpayer's first 8 digits, the 8th the check digit of the seven.
    QString Taxpayer()
    {
        static const int weights[] = {9, 7, 3, 1, 9, 7, 3};
        QString digits;
        int sum = 0;
        for (int w : weights) {
            const int d = digits.isEmpty() ? 1 + Pick(9) : Pick(10);
            digits += QChar(u'0' + d);
            sum += w * d;
        }
        return digits + QChar(u'0' + (10 - sum % 10) % 10);
    }
    // The VAT code and county of a registration.
    QString Suffix()
    {
        static const char *counties[] = {"02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13",
                                         "14", "15", "16", "17", "18", "19", "20", "22", "41", "42", "43", "44"};
        const int vat = Chance(0.8) ? 2 : Chance(0.5) ? 1 : 3;
        return QString::number(vat) + QString::fromLatin1(counties[Pick(int(std::size(counties)))]);
    }
    // How one system holds a firm's number (taxpayer + suffix). noisy: the
    // logistics system. Empty when it has none.
    QString Spell(const QString &taxpayer, const QString &suffix, bool noisy)
    {
        if (Chance(noisy ? 0.12 : 0.05))
            return {};
        QString digits = taxpayer + (noisy && Chance(0.05) ? Suffix() : suffix); // an old registration
        if (Chance(noisy ? 0.015 : 0.005)) {
            // One digit mistyped, or two neighbours swapped.
            const int at = Pick(int(digits.size()) - 1);
            if (Chance(0.5))
                digits[at] = QChar(u'0' + (digits[at].digitValue() + 1 + Pick(9)) % 10);
            else
                std::swap(digits[at], digits[at + 1]);
        }
        const int style = Pick(100);
        if (style < (noisy ? 45 : 75))
            return digits.left(8) + QLatin1Char('-') + digits.mid(8, 1) + QLatin1Char('-') + digits.mid(9);
        if (style < 90)
            return digits;
        return digits.left(8) + QLatin1Char(' ') + digits.mid(8, 1) + QLatin1Char(' ') + digits.mid(9);
    }

private:
    std::mt19937 m_rng;
};

void WriteCsv(const QString &path, const QString &header, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(QStringLiteral("cannot write %1").arg(path));
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << header << '\n';
    for (const QString &line : lines)
        out << line << '\n';
}

int Generate(const QStringList &args)
{
    if (args.size() < 3)
        Fail(QStringLiteral("gen needs a directory"));
    const QString dir = args[2];
    if (args.contains(QStringLiteral("--items"))) {
        itemsets::Options o;
        o.dir = dir;
        o.families = IntOption(args, QStringLiteral("--families"), o.families);
        o.seed = unsigned(IntOption(args, QStringLiteral("--seed"), 1));
        const int truePairs = itemsets::Generate(o);
        std::printf("%d true item pairs in %s\n", truePairs, qPrintable(dir));
        return 0;
    }
    const int pairs = IntOption(args, QStringLiteral("--pairs"), 2000);
    const int partners = IntOption(args, QStringLiteral("--partners"), 5000);
    const int stored = IntOption(args, QStringLiteral("--stored"), 0);
    if (pairs > partners)
        Fail(QStringLiteral("--pairs must not exceed --partners"));
    if (stored > pairs)
        Fail(QStringLiteral("--stored must not exceed --pairs"));
    Generator gen(unsigned(IntOption(args, QStringLiteral("--seed"), 1)));
    QDir().mkpath(dir);

    // The labelled firms (true pairs not stored yet) stand for one firm each:
    // no other firm has their name. The rest may repeat each other, as a
    // million real names do. --own-names: no other firm has a labelled firm's
    // words either, with whatever legal form, but for the namesakes made as
    // such (a firm register keeps names apart by more than the form).
    const int labelled = pairs - stored;
    const bool ownNames = args.contains(QStringLiteral("--own-names"));
    // Up to 20,000 a side every name is drawn again until no firm has it. On
    // larger lists the words run out: there, as a company register demands,
    // a firm whose name and legal form are taken adds a word to its name,
    // while sole traders' names ("Kovács János e.v.") may repeat.
    const bool register_ = partners > 20000;
    QSet<QString> taken, ownWords;
    // mayShare: whether the firm made may have a labelled firm's words (a
    // namesake of that very firm).
    auto fresh = [&](auto make, bool unique, const std::function<bool(const Firm &)> &mayShare = {}) {
        for (;;) {
            Firm f = make();
            const bool registered = register_ && f.kind != Firm::Person;
            for (int n = 0; registered && taken.contains(f.Key()); ++n)
                gen.Distinguish(f, n);
            if (taken.contains(f.Key()))
                continue;
            if (ownWords.contains(f.Words()) && !(mayShare && mayShare(f)))
                continue;
            if (unique || registered)
                taken.insert(f.Key());
            return f;
        }
    };
    std::vector<Firm> shared, billingOnly, logisticsOnly;
    for (int i = 0; i < pairs; ++i) {
        shared.push_back(fresh([&] { return gen.RandomFirm(); }, i < labelled || partners <= 20000));
        if (ownNames && i < labelled)
            ownWords.insert(shared.back().Words());
    }
    // A third of the rest are namesakes of a shared firm, the others strangers.
    auto others = [&](std::vector<Firm> &side) {
        while (int(side.size()) < partners - pairs) {
            if (gen.Chance(0.35)) {
                const Firm *of = nullptr;
                side.push_back(fresh([&] { return gen.Namesake(*(of = &shared[gen.Pick(pairs)])); },
                                     partners <= 20000, [&](const Firm &f) { return f.Words() == of->Words(); }));
            } else {
                side.push_back(fresh([&] { return gen.RandomFirm(); }, partners <= 20000));
            }
        }
    };
    others(billingOnly);
    others(logisticsOnly);

    // Codes shuffled, so that neither order nor code gives a pair away.
    auto codes = [&](int count, int base) {
        std::vector<int> c(count);
        for (int i = 0; i < count; ++i)
            c[i] = base + i;
        std::shuffle(c.begin(), c.end(), std::mt19937(unsigned(base)));
        return c;
    };
    const std::vector<int> codes3 = codes(partners, 100001), codes4 = codes(partners, 500001);

    // --tax: each firm its own taxpayer, but a firm of the other systems may
    // be a branch or successor of a shared firm, with its number (a shared
    // taxpayer, another registration).
    const bool withTax = args.contains(QStringLiteral("--tax"));
    TaxNumbers tax(unsigned(IntOption(args, QStringLiteral("--seed"), 1)));
    struct Registration {
        QString taxpayer, suffix;
    };
    std::vector<Registration> sharedTax(pairs);
    for (Registration &r : sharedTax)
        r = {tax.Taxpayer(), tax.Suffix()};
    auto ownTax = [&] {
        if (tax.Chance(0.03)) {
            const Registration &of = sharedTax[tax.Pick(pairs)];
            return Registration{of.taxpayer, tax.Suffix()};
        }
        return Registration{tax.Taxpayer(), tax.Suffix()};
    };
    auto row = [&](int code, const QString &name, const Registration &r, bool noisy) {
        QString line = QStringLiteral("%1;%2").arg(code).arg(name);
        if (withTax)
            line += QLatin1Char(';') + tax.Spell(r.taxpayer, r.suffix, noisy);
        return line;
    };

    QStringList rows3, rows4, truth, done;
    for (int i = 0; i < pairs; ++i) {
        rows3 << row(codes3[i], gen.Spell(shared[i], false), sharedTax[i], false);
        rows4 << row(codes4[i], gen.Spell(shared[i], true), sharedTax[i], true);
        (i < labelled ? truth : done) << QStringLiteral("%1;%2").arg(codes3[i]).arg(codes4[i]);
    }
    for (int i = 0; i < int(billingOnly.size()); ++i)
        rows3 << row(codes3[pairs + i], gen.Spell(billingOnly[i], false), ownTax(), false);
    for (int i = 0; i < int(logisticsOnly.size()); ++i)
        rows4 << row(codes4[pairs + i], gen.Spell(logisticsOnly[i], true), ownTax(), true);
    rows3.sort();
    rows4.sort();
    const QString header = withTax ? QStringLiteral("kod;nev;adoszam") : QStringLiteral("kod;nev");
    WriteCsv(dir + QStringLiteral("/partner_3.csv"), header, rows3);
    WriteCsv(dir + QStringLiteral("/partner_4.csv"), header, rows4);
    WriteCsv(dir + QStringLiteral("/pairs.csv"), QStringLiteral("kod_3;kod_4"), truth);
    WriteCsv(dir + QStringLiteral("/stored.csv"), QStringLiteral("kod_3;kod_4"), done);
    std::printf("%d billing, %d logistics partners, %d true pairs (%d stored) in %s\n", int(rows3.size()),
                int(rows4.size()), pairs, stored, qPrintable(dir));
    return 0;
}

// ---- measuring ---------------------------------------------------------------

TZConnection &Connect(const QString &db)
{
    static TZConnection connection;
    connection.HostName = QStringLiteral("localhost");
    connection.Database = db;
    connection.StatementTimeoutMs = 0;
    connection.Connect();
    return connection;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size())) - 1));
    return values[at];
}

// A ranked list as the operator sees it: codes with their scores, best first.
struct Ranked {
    std::vector<std::pair<int, double>> entries;
};

struct Quality {
    int total = 0, atOne = 0, inFive = 0, tiedAtOne = 0;
    double reciprocal = 0;
    std::vector<double> ms;

    // Places share a rank when their scores are equal: a true partner tied
    // with the first is shown as a tie, not as a miss.
    void Add(const Ranked &list, int truth, double elapsedMs)
    {
        ++total;
        ms.push_back(elapsedMs);
        for (size_t i = 0; i < list.entries.size(); ++i) {
            if (list.entries[i].first != truth)
                continue;
            int rank = 1;
            for (const auto &other : list.entries)
                if (other.second > list.entries[i].second)
                    ++rank;
            reciprocal += 1.0 / rank;
            inFive += i < 5;
            if (rank == 1) {
                ++atOne;
                bool tied = false;
                for (const auto &other : list.entries)
                    tied |= other.first != truth && other.second == list.entries[i].second;
                tiedAtOne += tied;
            }
            return;
        }
    }

    void Print(const char *prefix) const
    {
        const double n = std::max(total, 1);
        std::printf("%sprecision@1 %.3f\n", prefix, atOne / n);
        std::printf("%srecall@5 %.3f\n", prefix, inFive / n);
        std::printf("%smrr %.3f\n", prefix, reciprocal / n);
        std::printf("%smedian_ms %.1f\n", prefix, Median(ms));
        std::printf("%sties_at_1 %d\n", prefix, tiedAtOne);
        std::printf("%smisses_at_1 %d\n", prefix, total - atOne);
    }
};

std::vector<std::pair<int, int>> ReadPairs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(path));
    std::vector<std::pair<int, int>> pairs;
    file.readLine(); // header
    while (!file.atEnd()) {
        const QList<QByteArray> cells = file.readLine().trimmed().split(';');
        if (cells.size() != 2)
            continue;
        pairs.emplace_back(cells[0].toInt(), cells[1].toInt());
    }
    return pairs;
}

QString Name(TZConnection &connection, const char *table, int kod)
{
    // The logistics side of a set may hold the Latin-1 spellings õ and û, which
    // WIN1250 cannot carry; shown here as the letters they stand for.
    PGresultPtr r = connection.Execute(QByteArray("SELECT translate(nev, chr(245) || chr(251) || chr(213) || chr(219), "
                                                  "chr(337) || chr(369) || chr(336) || chr(368)) FROM ") + table +
                                           " WHERE kod = $1",
                                       {QByteArray::number(kod)});
    return PQntuples(r.get()) ? FromWin1250(PQgetvalue(r.get(), 0, 0)) : QString();
}

// The true pairs of --pairs; with --sample N, N of them at random (always
// the same N for one file).
std::vector<std::pair<int, int>> SampledPairs(const QStringList &args)
{
    auto pairs = ReadPairs(Option(args, QStringLiteral("--pairs")));
    const int sample = IntOption(args, QStringLiteral("--sample"), 0);
    if (sample > 0 && sample < int(pairs.size())) {
        std::shuffle(pairs.begin(), pairs.end(), std::mt19937(1));
        pairs.resize(sample);
    }
    return pairs;
}

int Evaluate(const QStringList &args)
{
    TZConnection &connection = Connect(Option(args, QStringLiteral("--db")));
    const auto pairs = SampledPairs(args);
    const bool misses = args.contains(QStringLiteral("--misses"));
    if (pairs.empty())
        Fail(QStringLiteral("no pairs"));

    Quality ours, baseline;
    int tiedBeyondList = 0, aboveNotScored = 0, tiedWithFifth = 0;
    QElapsedTimer timer;
    for (const auto &[kod3, kod4] : pairs) {
        timer.start();
        const auto candidates = pairing::Candidates(connection, kod4, 5);
        const double ms = timer.nsecsElapsed() / 1e6;
        Ranked list;
        for (const auto &c : candidates)
            list.entries.emplace_back(c.Kod, c.Score);
        const int before = ours.atOne;
        const int inFiveBefore = ours.inFive;
        ours.Add(list, kod3, ms);
        // A miss, by the true partner's own score against the first one's:
        // tied with it (more namesakes score the same than the list shows),
        // above it (never scored: the look-ups did not find it) or below it.
        const char *kind = "";
        if (ours.atOne == before && !list.entries.empty()) {
            PGresultPtr r = connection.Execute(
                "SELECT public.kavro_nev_szopont(public.kavro_nev_mag(p3.nev), public.kavro_nev_forma(p3.nev),"
                "                                public.kavro_nev_mag(p4.nev), public.kavro_nev_forma(p4.nev))"
                "  FROM partner_3 p3, partner_4 p4 WHERE p3.kod = $1 AND p4.kod = $2",
                {QByteArray::number(kod3), QByteArray::number(kod4)});
            const double own = PQntuples(r.get()) ? atof(PQgetvalue(r.get(), 0, 0)) : 0;
            const double first = list.entries.front().second;
            if (std::abs(own - first) < 1e-6) {
                ++tiedBeyondList;
                kind = " (tied with the first, beyond the list)";
            } else if (own > first) {
                ++aboveNotScored;
                kind = " (above the first, not scored)";
            }
            if (ours.inFive == inFiveBefore && list.entries.size() >= 5 &&
                std::abs(own - list.entries[4].second) < 1e-6)
                ++tiedWithFifth;
        }
        if (misses && ours.atOne == before) {
            std::printf("miss%s: %s -> want %s, got", kind,
                        qPrintable(Name(connection, "partner_4", kod4)), qPrintable(Name(connection, "partner_3", kod3)));
            for (const auto &c : candidates)
                std::printf(" [%s %.3f%s]", qPrintable(FromWin1250(*c.Nev)), c.Score, c.Tie ? " tie" : "");
            std::printf("\n");
        }
    }

    ours.Print("");
    std::printf("tied_beyond_list %d\nabove_not_scored %d\n", tiedBeyondList, aboveNotScored);
    // As the page shows them: a true partner that ties with the first is at
    // place 1, one that ties with the fifth among the five.
    std::printf("precision@1_tie_aware %.4f\nrecall@5_tie_aware %.4f\n",
                double(ours.atOne + tiedBeyondList) / ours.total, double(ours.inFive + tiedWithFifth) / ours.total);
    std::fflush(stdout);
    if (args.contains(QStringLiteral("--no-baseline")))
        return 0;

    // The baseline: the plain names lower-cased and accent-folded, nothing else.
    connection.Execute("CREATE TEMP TABLE alap_3 AS SELECT kod, lower(public.unaccent(nev)) AS nev FROM partner_3 "
                       "WHERE kod <> 0");
    connection.Execute("CREATE INDEX ON alap_3 USING gist (nev public.gist_trgm_ops)");
    connection.Execute("ANALYZE alap_3");
    for (const auto &[kod3, kod4] : pairs) {
        timer.start();
        PGresultPtr r = connection.Execute(
            "SELECT b.kod, public.similarity(b.nev, q.nev) FROM"
            " (SELECT lower(public.unaccent(nev)) AS nev FROM partner_4 WHERE kod = $1) q"
            " CROSS JOIN LATERAL (SELECT kod, nev FROM alap_3 ORDER BY nev OPERATOR(public.<->) q.nev LIMIT 5) b"
            " ORDER BY 2 DESC, 1",
            {QByteArray::number(kod4)});
        const double ms = timer.nsecsElapsed() / 1e6;
        Ranked list;
        for (int row = 0; row < PQntuples(r.get()); ++row)
            list.entries.emplace_back(atoi(PQgetvalue(r.get(), row, 0)), atof(PQgetvalue(r.get(), row, 1)));
        baseline.Add(list, kod3, ms);
    }
    baseline.Print("baseline ");
    return 0;
}

// The item ranking (kavro_tetel_javaslatok of schema/item_ranking.sql) on a
// labelled item set, judged strictly in the order the list gives: a true
// item that shares its place with another counts where the list puts it
// (ties_at_1 says how often the first place was shared). near_twin_above:
// the cases where a near-twin of the true item (its words, another
// quantity) is listed above it. The baseline the same on the trigram
// similarity of the lower-cased, accent-folded names.
int EvaluateItems(const QStringList &args)
{
    TZConnection &connection = Connect(Option(args, QStringLiteral("--db")));
    const auto pairs = SampledPairs(args);
    if (pairs.empty())
        Fail(QStringLiteral("no pairs"));
    const bool misses = args.contains(QStringLiteral("--misses"));
    // Whether billing item $1 is a near-twin of billing item $2.
    const char *twin =
        "SELECT public.kavro_mag_szopont(public.kavro_tetel_szavak(a.lang_0000040e),"
        "                                public.kavro_tetel_szavak(b.lang_0000040e)) >= 0.9"
        "   AND public.kavro_tetel_mennyisegek(a.lang_0000040e) <> public.kavro_tetel_mennyisegek(b.lang_0000040e)"
        "  FROM tetel_3 a, tetel_3 b WHERE a.kod = $1 AND b.kod = $2";
    auto judge = [&](const char *prefix, const QByteArray &query) {
        Quality q;
        int twinsAbove = 0, tiesAtOne = 0;
        QElapsedTimer timer;
        for (const auto &[kod3, kod4] : pairs) {
            timer.start();
            PGresultPtr r = connection.Execute(query, {QByteArray::number(kod4)});
            const double ms = timer.nsecsElapsed() / 1e6;
            Ranked list;
            int at = -1;
            for (int row = 0; row < PQntuples(r.get()); ++row) {
                const int kod = atoi(PQgetvalue(r.get(), row, 0));
                list.entries.emplace_back(kod, 10.0 - row); // strictly the list's order
                if (kod == kod3)
                    at = row;
            }
            q.Add(list, kod3, ms);
            if (at == 0 && PQntuples(r.get()) > 0 && QByteArray(PQgetvalue(r.get(), 0, 2)) == "true")
                ++tiesAtOne;
            const int above = at < 0 ? std::min(1, PQntuples(r.get())) : at;
            bool twinAbove = false;
            for (int row = 0; row < above && !twinAbove; ++row) {
                PGresultPtr t = connection.Execute(twin, {PQgetvalue(r.get(), row, 0), QByteArray::number(kod3)});
                twinAbove = PQntuples(t.get()) && QByteArray(PQgetvalue(t.get(), 0, 0)) == "t";
            }
            twinsAbove += twinAbove;
            if (misses && at != 0 && !*prefix) {
                PGresultPtr n = connection.Execute(
                    "SELECT (SELECT lang_0000040e FROM tetel_4 WHERE kod = $1), "
                    "(SELECT lang_0000040e FROM tetel_3 WHERE kod = $2)",
                    {QByteArray::number(kod4), QByteArray::number(kod3)});
                std::printf("miss%s: %s -> want %s, got", twinAbove ? " (near-twin above)" : "",
                            qPrintable(FromWin1250(PQgetvalue(n.get(), 0, 0))),
                            qPrintable(FromWin1250(PQgetvalue(n.get(), 0, 1))));
                for (int row = 0; row < PQntuples(r.get()); ++row)
                    std::printf(" [%s %s]", qPrintable(FromWin1250(PQgetvalue(r.get(), row, 1))),
                                PQgetvalue(r.get(), row, 3));
                std::printf("\n");
            }
        }
        q.tiedAtOne = 0; // ties are told by the list itself below
        const double n = std::max(q.total, 1);
        std::printf("%sprecision@1 %.4f\n%srecall@5 %.4f\n%smrr %.4f\n%smedian_ms %.1f\n%sties_at_1 %d\n"
                    "%smisses_at_1 %d\n%snear_twin_above %d\n",
                    prefix, q.atOne / n, prefix, q.inFive / n, prefix, q.reciprocal / n, prefix, Median(q.ms), prefix,
                    tiesAtOne, prefix, q.total - q.atOne, prefix, twinsAbove);
        std::fflush(stdout);
    };
    judge("", "SELECT kod, nev, holtverseny::text, mennyiseg || ' ' || pont FROM public.kavro_tetel_javaslatok($1, 5)");
    if (args.contains(QStringLiteral("--no-baseline")))
        return 0;
    connection.Execute("CREATE TEMP TABLE alap_t3 AS SELECT kod, lower(public.unaccent(lang_0000040e)) AS nev "
                       "FROM tetel_3 WHERE lang_0000040e IS NOT NULL");
    connection.Execute("CREATE INDEX ON alap_t3 USING gist (nev public.gist_trgm_ops)");
    connection.Execute("ANALYZE alap_t3");
    judge("baseline ",
          "SELECT b.kod, b.nev, (count(*) OVER (PARTITION BY b.s) > 1)::text, b.s::text FROM"
          " (SELECT lower(public.unaccent(lang_0000040e)) AS nev FROM tetel_4 WHERE kod = $1) q"
          " CROSS JOIN LATERAL (SELECT kod, nev, public.similarity(nev, q.nev) AS s FROM alap_t3"
          "                     ORDER BY nev OPERATOR(public.<->) q.nev LIMIT 5) b"
          " ORDER BY b.s DESC, b.kod");
    return 0;
}

int Time(const QStringList &args)
{
    TZConnection &connection = Connect(Option(args, QStringLiteral("--db")));
    const int reps = std::max(1, IntOption(args, QStringLiteral("--reps"), 200));
    std::mt19937 rng(unsigned(IntOption(args, QStringLiteral("--seed"), 1)));

    // Random unpaired logistics partners, the queue the page works through;
    // --items: random logistics items, for the item ranking
    // (kavro_tetel_javaslatok).
    const bool items = args.contains(QStringLiteral("--items"));
    PGresultPtr r = connection.Execute(items ? "SELECT max(kod) FROM tetel_4" : "SELECT max(kod) FROM partner_4");
    const int maxKod = atoi(PQgetvalue(r.get(), 0, 0));
    std::vector<int> queue;
    while (int(queue.size()) < reps + 3) {
        const int kod = std::uniform_int_distribution<int>(1, std::max(1, maxKod))(rng);
        PGresultPtr u = connection.Execute(
            items ? "SELECT 1 FROM tetel_4 t WHERE t.kod = $1 AND NOT EXISTS (SELECT 1 FROM tetel_kodok k "
                    "WHERE k.kod_4 = t.kod AND coalesce(k.kod_3, 0) <> 0)"
                  : "SELECT 1 FROM partner_4 p4 WHERE p4.kod = $1 AND NOT EXISTS (SELECT 1 FROM partner_kodok k "
                    "WHERE k.partner_kod_4 = p4.kod AND k.partner_kod_3 <> 0)",
            {QByteArray::number(kod)});
        if (PQntuples(u.get()))
            queue.push_back(kod);
    }
    std::vector<std::pair<double, int>> calls; // ms, logistics code
    QElapsedTimer timer;
    for (size_t i = 0; i < queue.size(); ++i) {
        timer.start();
        if (items)
            connection.Execute("SELECT * FROM public.kavro_tetel_javaslatok($1, 5)", {QByteArray::number(queue[i])});
        else
            pairing::Candidates(connection, queue[i], 5);
        if (i >= 3) // the first few warm the caches
            calls.emplace_back(timer.nsecsElapsed() / 1e6, queue[i]);
    }
    // --slowest N: the codes of the N slowest calls, for a closer look.
    std::sort(calls.begin(), calls.end(), std::greater<>());
    const int show = std::min(int(calls.size()), IntOption(args, QStringLiteral("--slowest"), 0));
    for (int i = 0; i < show; ++i)
        std::printf("slow %d %.1f\n", calls[i].second, calls[i].first);
    std::vector<double> ms;
    for (const auto &call : calls)
        ms.push_back(call.first);
    int over50 = 0;
    for (double m : ms)
        over50 += m > 50;
    std::printf("calls %d\nmedian_ms %.1f\np95_ms %.1f\np99_ms %.1f\nmax_ms %.1f\nover_50ms %d\n", int(ms.size()),
                Median(ms), Percentile(ms, 0.95), Percentile(ms, 0.99), Percentile(ms, 1.0), over50);
    return 0;
}

// The review page itself (pages/review), offscreen, on the tool's session: a
// page claimed and drawn, as the operator sees it after Ctrl+Right, then pages
// stored with Enter (the store, the next page claimed and drawn), then taken
// back with Ctrl+Z. Beside it the count of what remains, and the same amount
// of pairs stored one at a time as the suggestions page does.
int Band(const QStringList &args)
{
    TZConnection &connection = Connect(Option(args, QStringLiteral("--db")));
    const int pageCount = std::max(1, IntOption(args, QStringLiteral("--pages"), 5));
    QStringList errors;
    SetErrorBoxHandler([&errors](const QString &text) { errors << text; });
    pairing::PairingService service(connection);
    ReviewPage page(connection, &service);
    page.resize(1005, 451); // the window's page
    page.show(); // its first reading is queued; it runs below, timed
    auto drawn = [&] {
        page.grab(); // draws the page now, as the screen would
        if (!errors.isEmpty())
            Fail(errors.join(QLatin1Char('\n')));
    };
    std::vector<double> firstMs, showMs, countMs, storeMs, undoMs, oneByOneMs;
    QElapsedTimer timer;
    timer.start();
    page.Refresh(); // set-up, count, first page claimed
    drawn();
    firstMs.push_back(timer.nsecsElapsed() / 1e6);
    if (page.Model()->Count() == 0)
        Fail(QStringLiteral("no sure pair to claim: run CALL kavro_biztos_frissit() first"));
    // The first page as the operator sees it, the fourth pair unticked.
    const QString picture = Option(args, QStringLiteral("--screenshot"), QString());
    if (!picture.isEmpty()) {
        page.View()->setFocus();
        page.ToggleRow(3);
        page.View()->setCurrentIndex(page.Model()->index(3, ReviewModel::ColTick));
        if (!page.grab().save(picture))
            Fail(QStringLiteral("cannot write %1").arg(picture));
        page.ToggleRow(3);
    }
    for (int i = 0; i < pageCount; ++i) {
        timer.start();
        page.SkipPage();
        drawn();
        showMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        pairing::SurePairsRemaining(connection);
        countMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    int stored = 0;
    for (int i = 0; i < pageCount && page.Model()->Count() > 0; ++i) {
        stored += int(page.Model()->TickedOpen().size());
        timer.start();
        page.Store();
        drawn();
        storeMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    while (service.CanUndo()) {
        timer.start();
        page.Undo();
        drawn();
        undoMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The same amount of work one partner at a time, as the suggestions page
    // does it: its candidates, then the store of the best one (--page-only:
    // not, e.g. on a database without the ranking's indexes).
    std::vector<pairing::StoredPair> single;
    const bool pageOnly = args.contains(QStringLiteral("--page-only"));
    for (int i = 0; i < pageCount && !pageOnly; ++i) {
        const std::vector<pairing::SurePair> pairs = pairing::SurePairs(connection, pairing::kSurePageSize);
        timer.start();
        for (const pairing::SurePair &pair : pairs) {
            const std::vector<pairing::Candidate> candidates = pairing::Candidates(connection, pair.Logistics.Kod, 5);
            pairing::PairRequest request;
            request.Billing = pair.Billing;
            request.Logistics = pair.Logistics;
            request.From = pairing::Origin::Suggestion;
            request.Rank = 1;
            request.Score = candidates.empty() ? 0 : candidates.front().Score;
            request.RequireUnpaired = true;
            single.push_back(pairing::StorePair(connection, request));
        }
        oneByOneMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    for (auto it = single.rbegin(); it != single.rend(); ++it)
        pairing::UndoPair(connection, *it);
    page.hide(); // gives the leases back
    std::printf("pages %d\nfirst_page_shown_ms %.1f\nshow_page_median_ms %.1f\nshow_page_p95_ms %.1f\n"
                "show_page_max_ms %.1f\ncount_remaining_median_ms %.1f\nstore_and_next_median_ms %.1f\n"
                "store_and_next_max_ms %.1f\nstored %d\nundo_page_median_ms %.1f\none_by_one_50_median_ms %.1f\n",
                pageCount, firstMs[0], Median(showMs), Percentile(showMs, 0.95), Percentile(showMs, 1.0),
                Median(countMs), Median(storeMs), Percentile(storeMs, 1.0), stored, Median(undoMs),
                pageOnly ? 0.0 : Median(oneByOneMs));
    return 0;
}

// The server's progress notices, as they come.
void PrintNotice(void *, const char *message) { std::fprintf(stderr, "%s", message); }

int Refresh(const QStringList &args)
{
    const QByteArray db = Option(args, QStringLiteral("--db")).toUtf8();
    const char *keys[] = {"dbname", "application_name", nullptr};
    const char *values[] = {db.constData(), "kavro_suggest refresh", nullptr};
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdbParams(keys, values, 1), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        Fail(QStringLiteral("cannot connect: %1").arg(QString::fromLocal8Bit(PQerrorMessage(conn.get()))));
    PQsetNoticeProcessor(conn.get(), PrintNotice, nullptr);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), "CALL public.kavro_biztos_frissit()"),
                                                         &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        Fail(QString::fromLocal8Bit(PQerrorMessage(conn.get())).trimmed());
    const double seconds = double(timer.elapsed()) / 1000;
    result.reset(PQexec(conn.get(), "SELECT count(*) FROM public.kavro_biztos"));
    std::printf("refresh_s %.1f\nband_rows %s\n", seconds,
                PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PQgetvalue(result.get(), 0, 0) : "?");
    return 0;
}

// The manual search (pairing::SearchBilling) for each text after the options:
// the time of the call and how many it found, or the hint it raised.
int Search(const QStringList &args)
{
    TZConnection &connection = Connect(Option(args, QStringLiteral("--db")));
    QElapsedTimer timer;
    for (int i = 4; i < args.size(); ++i) {
        timer.start();
        try {
            const auto found = pairing::SearchBilling(connection, args[i]);
            std::printf("%-24s %7.1f ms  %d found\n", qPrintable(args[i]), timer.nsecsElapsed() / 1e6,
                        int(found.size()));
        } catch (const Exception &e) {
            std::printf("%-24s %7.1f ms  %s\n", qPrintable(args[i]), timer.nsecsElapsed() / 1e6,
                        qPrintable(e.Message()));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The band mode draws the review page (offscreen unless told otherwise);
    // the others need no display.
    const bool band = argc > 1 && QByteArray(argv[1]) == "band";
    if (band && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        band ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    try {
        const QString mode = args.value(1);
        if (mode == QLatin1String("gen"))
            return Generate(args);
        if (mode == QLatin1String("eval"))
            return args.contains(QStringLiteral("--items")) ? EvaluateItems(args) : Evaluate(args);
        if (mode == QLatin1String("time"))
            return Time(args);
        if (mode == QLatin1String("refresh"))
            return Refresh(args);
        if (mode == QLatin1String("band"))
            return Band(args);
        if (mode == QLatin1String("search"))
            return Search(args);
        std::fprintf(stderr, "usage: kavro_suggest gen DIR | eval --db NAME --pairs FILE | time --db NAME"
                             " | search --db NAME TEXT... | refresh --db NAME | band --db NAME\n");
        return 2;
    } catch (const Exception &e) {
        std::fprintf(stderr, "kavro_suggest: %s\n", qPrintable(e.Message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavro_suggest: %s\n", e.what());
    }
    return 1;
}
