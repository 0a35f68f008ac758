// Several operators pairing partners on one server at once (run it through
// scripts/operators.sh). The parent starts one process per operator; each opens
// the real window offscreen against the local server, waits for its reload
// cycle, and then clicks "párosítás" a fixed number of times on partners picked
// at random from the first rows of both lists, the rows every operator sees
// first. Afterwards the parent checks the pair table (see OperatorsCheck.h) and
// prints the figures.
//
//   kavro_operators --database DB [--operators N] [--pairings M] [--seed S] [--pool W] [--timeout SECONDS]

#include "OperatorsCheck.h"

#include "app/Unit1.h"
#include "support/TestSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace operators;

namespace {

struct Options {
    QString database;
    int operators = 8;
    int pairings = 500;
    quint32 seed = 1;
    int pool = 8;
    int timeoutSeconds = 1200; // the whole run, start-up included
    int child = -1;            // the operator this process plays; -1: the parent
};

qint64 NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "kavro_operators: %s\n", qPrintable(message));
    std::exit(2);
}

Options ParseArgs(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Several operators pairing partners on one server at once."));
    parser.addHelpOption();
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database on localhost."),
                                      QStringLiteral("name"));
    const QCommandLineOption operators(QStringLiteral("operators"), QStringLiteral("Operators (processes)."),
                                       QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption pairings(QStringLiteral("pairings"), QStringLiteral("Clicks of each operator."),
                                      QStringLiteral("m"), QStringLiteral("500"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the random picks."),
                                  QStringLiteral("s"), QStringLiteral("1"));
    const QCommandLineOption pool(QStringLiteral("pool"),
                                  QStringLiteral("Partners are picked from the first w rows of each list."),
                                  QStringLiteral("w"), QStringLiteral("8"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Bound of the whole run."),
                                     QStringLiteral("seconds"), QStringLiteral("1200"));
    const QCommandLineOption child(QStringLiteral("child"), QStringLiteral("Internal: play operator i."),
                                   QStringLiteral("i"));
    parser.addOptions({database, operators, pairings, seed, pool, timeout, child});
    parser.process(arguments);

    auto number = [&](const QCommandLineOption &option, int least) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < least)
            Fail(QStringLiteral("--%1 must be a whole number of at least %2").arg(option.names().first()).arg(least));
        return value;
    };
    Options o;
    o.database = parser.value(database);
    if (o.database.isEmpty())
        Fail(QStringLiteral("--database is required"));
    o.operators = number(operators, 1);
    o.pairings = number(pairings, 1);
    o.seed = quint32(number(seed, 0));
    o.pool = number(pool, 1);
    o.timeoutSeconds = number(timeout, 1);
    if (parser.isSet(child))
        o.child = number(child, 0);
    return o;
}

// ---- one operator ------------------------------------------------------------

// Protocol on stdout: "READY" once the lists are filled, then (after "GO" on
// stdin) one line "P seq kod3 kod4 stored startNs endNs" per click, then "DONE".
int Operator(const Options &o)
{
    testsupport::Boxes boxes; // the error box records instead of blocking
    TForm1 form;
    form.Timer1->stop();
    form.ZConnection1->Database = o.database;
    form.RadioButton_data_local->setChecked(true); // arms the reload cycle
    form.show();
    const bool filled = QTest::qWaitFor(
        [&] { return !boxes.errors.isEmpty() || (!form.Timer1->isActive() && form.ZQuery_partner_4->Active()); },
        60000);
    if (!filled || !boxes.errors.isEmpty())
        Fail(QStringLiteral("operator %1: the lists did not open: %2").arg(o.child).arg(boxes.errors.join(" / ")));
    std::printf("READY\n");
    std::fflush(stdout);

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().trimmed() != "GO")
        Fail(QStringLiteral("operator %1: no start signal").arg(o.child));

    const quint32 seeds[] = {o.seed, quint32(o.child)};
    QRandomGenerator random(seeds, 2);
    for (int seq = 0; seq < o.pairings; ++seq) {
        TZQuery *billing = form.ZQuery_partner_3;
        TZQuery *logistics = form.ZQuery_partner_4;
        if (!billing->Active() || !logistics->Active() || billing->IsEmpty() || logistics->IsEmpty()) {
            std::fprintf(stderr, "operator %d: a list is closed or empty after %d clicks\n", o.child, seq);
            break;
        }
        const int row3 = int(random.bounded(quint32(qMin(o.pool, billing->RecordCount()))));
        const int row4 = int(random.bounded(quint32(qMin(o.pool, logistics->RecordCount()))));
        testsupport::SelectRow(form.DBGrid2, row3);
        testsupport::SelectRow(form.DBGrid3, row4);
        if (billing->RecNo() != row3 || logistics->RecNo() != row4)
            Fail(QStringLiteral("operator %1: could not select rows %2 and %3").arg(o.child).arg(row3).arg(row4));
        const int kod3 = billing->FieldByName(QStringLiteral("kod")).AsInteger();
        const int kod4 = logistics->FieldByName(QStringLiteral("kod")).AsInteger();

        const qsizetype errorsBefore = boxes.errors.size();
        const qint64 start = NowNs();
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const qint64 end = NowNs();
        const bool stored = boxes.errors.size() == errorsBefore;
        if (!stored)
            std::fprintf(stderr, "operator %d, pairing %d (%d-%d): %s\n", o.child, seq, kod3, kod4,
                         qPrintable(boxes.errors.last()));
        std::printf("P %d %d %d %d %lld %lld\n", seq, kod3, kod4, int(stored), static_cast<long long>(start),
                    static_cast<long long>(end));
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

// ---- the run and the check -----------------------------------------------------

std::vector<CodePair> CompletePairs(const QString &db)
{
    std::vector<CodePair> pairs;
    const QStringList rows =
        testsupport::AdminRows(db, QStringLiteral("SELECT partner_kod_3, partner_kod_4 FROM partner_kodok "
                                                  "WHERE partner_kod_3 <> 0 AND partner_kod_4 <> 0"));
    for (const QString &row : rows)
        pairs.push_back({row.section(QLatin1Char('|'), 0, 0).toInt(), row.section(QLatin1Char('|'), 1, 1).toInt()});
    return pairs;
}

bool HasJournal(const QString &db)
{
    return testsupport::AdminValue(db, QStringLiteral("SELECT to_regclass('partner_kodok_naplo') IS NOT NULL")) ==
           QStringLiteral("t");
}

qint64 LastJournalId(const QString &db)
{
    return testsupport::AdminValue(db, QStringLiteral("SELECT coalesce(max(azonosito), 0) FROM partner_kodok_naplo"))
        .toLongLong();
}

// The pairings (not the undos) journaled after the given id.
std::vector<JournalEntry> JournalSince(const QString &db, qint64 after)
{
    std::vector<JournalEntry> entries;
    const QStringList rows = testsupport::AdminRows(
        db, QStringLiteral("SELECT azonosito, partner_kod_3, partner_kod_4 FROM partner_kodok_naplo "
                           "WHERE muvelet <> 'visszavonas' ORDER BY azonosito"));
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        if (cells[0].toLongLong() > after)
            entries.push_back({cells[0].toLongLong(), {cells[1].toInt(), cells[2].toInt()}});
    }
    return entries;
}

int Run(const Options &o)
{
    const bool journalTable = HasJournal(o.database);
    const qint64 journalStart = journalTable ? LastJournalId(o.database) : 0;

    // The operators' output is read as it comes (the event loop below), so
    // that none of them waits on a full pipe while another is being watched.
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<QByteArray> outputs(o.operators);
    for (int i = 0; i < o.operators; ++i) {
        auto &child = children.emplace_back(std::make_unique<QProcess>());
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(child.get(), &QProcess::readyReadStandardOutput, child.get(),
                         [&, i] { outputs[i] += children[i]->readAllStandardOutput(); });
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--database"), o.database, QStringLiteral("--pairings"),
                      QString::number(o.pairings), QStringLiteral("--seed"), QString::number(o.seed),
                      QStringLiteral("--pool"), QString::number(o.pool), QStringLiteral("--child"),
                      QString::number(i)});
    }
    const QDeadlineTimer deadline(std::chrono::seconds(o.timeoutSeconds));
    auto waitFor = [&](auto done) { return QTest::qWaitFor(done, int(qMax<qint64>(deadline.remainingTime(), 1))); };
    auto stopAll = [&](const QString &why) {
        for (auto &child : children) {
            child->kill();
            child->waitForFinished(5000);
        }
        Fail(why);
    };
    auto running = [](const auto &child) { return child->state() != QProcess::NotRunning; };
    auto allReady = [&] {
        return std::all_of(outputs.begin(), outputs.end(),
                           [](const QByteArray &out) { return out.startsWith("READY\n"); });
    };
    if (!waitFor([&] { return allReady() || !std::all_of(children.begin(), children.end(), running); }) || !allReady())
        stopAll(QStringLiteral("not every operator got ready"));

    const qint64 go = NowNs();
    for (auto &child : children)
        child->write("GO\n");
    if (!waitFor([&] { return std::none_of(children.begin(), children.end(), running); }))
        stopAll(QStringLiteral("the operators did not finish within %1 s").arg(o.timeoutSeconds));
    for (int i = 0; i < o.operators; ++i) {
        outputs[i] += children[i]->readAllStandardOutput();
        if (children[i]->exitStatus() != QProcess::NormalExit || children[i]->exitCode() != 0 ||
            !outputs[i].endsWith("DONE\n"))
            Fail(QStringLiteral("operator %1 failed").arg(i));
    }

    std::vector<Click> clicks;
    qint64 lastEnd = go;
    for (int i = 0; i < o.operators; ++i)
        for (const QByteArray &line : outputs[i].split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 7 || f[0] != "P")
                continue;
            clicks.push_back(
                {i, f[1].toInt(), {f[2].toInt(), f[3].toInt()}, f[4] == "1", f[5].toLongLong(), f[6].toLongLong()});
            lastEnd = qMax(lastEnd, clicks.back().EndNs);
        }

    // The journal orders the pairings when the program writes it; otherwise
    // the clicks' own order and times have to do.
    std::optional<std::vector<JournalEntry>> journal;
    QString order;
    if (journalTable) {
        journal = JournalSince(o.database, journalStart);
        order = QStringLiteral("journal (partner_kodok_naplo, %1 pairings)").arg(journal->size());
        if (journal->empty()) {
            journal.reset();
            order = QStringLiteral("click times (the journal table got no rows from this run)");
        }
    } else {
        order = QStringLiteral("click times (no journal table)");
    }
    const std::vector<CodePair> pairs = CompletePairs(o.database);
    const Verdict verdict = Check(clicks, pairs, journal);

    const double seconds = double(lastEnd - go) / 1e9;
    const int shown = 20;
    for (int i = 0; i < verdict.Details.size() && i < shown; ++i)
        std::printf("  %s\n", qPrintable(verdict.Details[i]));
    if (verdict.Details.size() > shown)
        std::printf("  ... and %lld more\n", static_cast<long long>(verdict.Details.size() - shown));
    std::printf("operators:         %d\n", o.operators);
    std::printf("pairings each:     %d (seed %u, picked from the first %d rows of each list)\n", o.pairings, o.seed,
                o.pool);
    std::printf("stored:            %d\n", verdict.Stored);
    std::printf("refused/failed:    %d\n", verdict.Failed);
    std::printf("in the table:      %zu complete pairs\n", pairs.size());
    std::printf("duplicates:        %d (partner codes in two or more complete pairs)\n", verdict.Duplicates);
    std::printf("lost:              %d (reported stored, not in the table, not replaced by a later pairing)\n",
                verdict.Lost);
    std::printf("order from:        %s\n", qPrintable(order));
    std::printf("pairs per second:  %.1f (%d stored in %.1f s)\n", seconds > 0 ? verdict.Stored / seconds : 0.0,
                verdict.Stored, seconds);
    if (clicks.size() < size_t(o.operators) * size_t(o.pairings))
        std::printf("note: %zu clicks of %d planned (a list ran empty or closed)\n", clicks.size(),
                    o.operators * o.pairings);
    if (journal && int(journal->size()) != verdict.Stored)
        std::printf("note: the journal holds %zu pairings, the operators saw %d stored\n", journal->size(),
                    verdict.Stored);
    return verdict.Duplicates == 0 && verdict.Lost == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    bool child = false;
    for (int i = 1; i < argc; ++i)
        child = child || QByteArray(argv[i]) == "--child";
    if (!child) {
        QCoreApplication app(argc, argv);
        try {
            return Run(ParseArgs(app.arguments()));
        } catch (const std::exception &e) {
            Fail(QString::fromLocal8Bit(e.what()));
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    return Operator(ParseArgs(app.arguments()));
}
