// Several operators pairing partners on one server at once (run it through
// scripts/operators.sh). The parent starts one process per operator; each opens
// the real window offscreen against the local server, waits for its reload
// cycle, and then clicks "párosítás" a fixed number of times on partners picked
// at random from the first rows of both lists, the rows every operator sees
// first. Afterwards the parent checks the pair table (see OperatorsCheck.h) and
// prints the figures.
//
// With --suggestions each operator works on the suggestions page instead: it
// stores the best candidate of the partner shown (1, Enter) as fast as it can,
// or skips a partner without candidates. --kill-one-after K kills operator 0
// (SIGKILL) once it has stored K pairs; with the work queue set up, the run
// then waits until that window's leases have run out and checks that another
// window is given the partners it held.
//
// With --items each operator pairs items instead, through the items' work
// queue (schema/items.sql) and the pairing core, without a window: it claims
// the next items, stores the one shown with its billing namesake while both
// are unpaired, and goes on.
//
//   kavro_operators --database DB [--operators N] [--pairings M] [--seed S] [--pool W] [--timeout SECONDS]
//                   [--suggestions [--kill-one-after K] | --items]

#include "OperatorsCheck.h"

#include "app/Unit1.h"
#include "db/ZConnection.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "db/Exceptions.h"
#include "pairing/Paired.h"
#include "pairing/Pairing.h"
#include "pairing/WorkQueue.h"
#include "support/TestSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QThread>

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
    bool suggestions = false;  // on the suggestions page instead of the partner page
    int killAfter = 0;         // operator 0 is killed after this many stored pairs; 0: never
    bool items = false;        // items through their work queue, no window
    const pairing::PairKind &Kind() const { return items ? pairing::PairKind::Items() : pairing::PairKind::Partners(); }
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
    const QCommandLineOption suggestions(QStringLiteral("suggestions"),
                                         QStringLiteral("Store the best candidate on the suggestions page."));
    const QCommandLineOption killAfter(QStringLiteral("kill-one-after"),
                                       QStringLiteral("Kill operator 0 after k stored pairs (with --suggestions)."),
                                       QStringLiteral("k"), QStringLiteral("0"));
    const QCommandLineOption items(QStringLiteral("items"),
                                   QStringLiteral("Pair items through their work queue, without a window."));
    parser.addOptions({database, operators, pairings, seed, pool, timeout, child, suggestions, killAfter, items});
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
    o.suggestions = parser.isSet(suggestions);
    o.killAfter = number(killAfter, 0);
    o.items = parser.isSet(items);
    return o;
}

// ---- one operator ------------------------------------------------------------

// Tells the parent this operator is ready and waits for everyone's start.
void ReadyThenWaitForGo(const Options &o)
{
    std::printf("READY\n");
    std::fflush(stdout);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || in.readLine().trimmed() != "GO")
        Fail(QStringLiteral("operator %1: no start signal").arg(o.child));
}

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
    ReadyThenWaitForGo(o);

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

// The same protocol on the suggestions page: one line per Enter on the best
// candidate; "R" instead of "P" marks a refusal because another operator had
// paired one of the two partners meanwhile.
int SuggestionsOperator(const Options &o)
{
    testsupport::Boxes boxes;
    TForm1 form;
    form.Timer1->stop();
    form.ZConnection1->Database = o.database;
    form.RadioButton_data_local->setChecked(true);
    form.Timer1->stop();
    form.show();
    SuggestionsPage *page = form.Javaslatok;
    form.PageControl1->setCurrentWidget(page);
    if (!QTest::qWaitFor([&] { return !boxes.errors.isEmpty() || page->Queue()->Count() > 0; }, 120000) ||
        !boxes.errors.isEmpty())
        Fail(QStringLiteral("operator %1: the queue did not open: %2").arg(o.child).arg(boxes.errors.join(" / ")));
    ReadyThenWaitForGo(o);

    QTableView *view = page->CandidateView();
    view->setFocus();
    int skips = 0;
    for (int seq = 0; seq < o.pairings;) {
        if (page->CurrentQueueRow() < 0) {
            std::fprintf(stderr, "operator %d: the queue ran empty after %d pairs\n", o.child, seq);
            break;
        }
        if (page->Candidates()->Count() == 0) {
            if (++skips > 1000)
                Fail(QStringLiteral("operator %1: no candidates for 1000 partners").arg(o.child));
            QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
            continue;
        }
        const int kod4 = page->Queue()->PartnerAt(page->CurrentQueueRow()).Kod;
        const int kod3 = page->Candidates()->At(0).Kod;
        const qsizetype errorsBefore = boxes.errors.size();
        const qint64 start = NowNs();
        QTest::keyClick(view, Qt::Key_1);
        QTest::keyClick(view, Qt::Key_Return);
        const qint64 end = NowNs();
        const bool stored = boxes.errors.size() == errorsBefore;
        const bool refused = !stored && boxes.errors.last().contains(QStringLiteral("időközben párt kapott"));
        if (!stored && !refused)
            std::fprintf(stderr, "operator %d, pairing %d (%d-%d): %s\n", o.child, seq, kod3, kod4,
                         qPrintable(boxes.errors.last()));
        std::printf("%s %d %d %d %d %lld %lld\n", refused ? "R" : "P", seq, kod3, kod4, int(stored),
                    static_cast<long long>(start), static_cast<long long>(end));
        std::fflush(stdout);
        ++seq;
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

// The same protocol for items: the one shown by the items' work queue stored
// with its billing namesake (code 100000 less), both still unpaired.
int ItemsOperator(const Options &o)
{
    TZConnection connection;
    testsupport::UseTestServer(connection, o.database);
    connection.Connect();
    pairing::WorkQueue queue(connection, pairing::QueueOwner::ThisProgram(), pairing::PairKind::Items());
    ReadyThenWaitForGo(o);
    int from = 0;
    for (int seq = 0; seq < o.pairings; ++seq) {
        const std::vector<pairing::Partner> claimed = queue.Claim(from, 3);
        if (claimed.empty()) {
            std::fprintf(stderr, "operator %d: the queue ran empty after %d pairs\n", o.child, seq);
            break;
        }
        pairing::PairRequest request;
        request.Kind = &pairing::PairKind::Items();
        request.Logistics = claimed.front();
        request.Billing = {claimed.front().Kod - 100000, std::nullopt};
        request.From = pairing::Origin::Suggestion;
        request.RequireUnpaired = true;
        bool stored = false, refused = false;
        const qint64 start = NowNs();
        try {
            pairing::StorePair(connection, request);
            stored = true;
        } catch (const pairing::EPairingRefused &) {
            refused = true;
        } catch (const Exception &e) {
            std::fprintf(stderr, "operator %d, pairing %d: %s\n", o.child, seq, qPrintable(e.Message()));
        }
        const qint64 end = NowNs();
        std::printf("%s %d %d %d %d %lld %lld\n", refused ? "R" : "P", seq, request.Billing.Kod,
                    request.Logistics.Kod, int(stored), static_cast<long long>(start), static_cast<long long>(end));
        std::fflush(stdout);
        from = claimed.size() > 1 ? claimed[1].Kod : 0;
    }
    queue.ReleaseAll();
    std::printf("DONE\n");
    std::fflush(stdout);
    return 0;
}

// ---- the run and the check -----------------------------------------------------

std::vector<CodePair> CompletePairs(const QString &db, const pairing::PairKind &kind)
{
    std::vector<CodePair> pairs;
    const QStringList rows = testsupport::AdminRows(
        db, QString::fromLatin1(pairing::KindSql(kind, "SELECT {k3}, {k4} FROM {pairs} k WHERE ")) +
                pairing::CompletePair(kind, QStringLiteral("k")));
    for (const QString &row : rows)
        pairs.push_back({row.section(QLatin1Char('|'), 0, 0).toInt(), row.section(QLatin1Char('|'), 1, 1).toInt()});
    return pairs;
}

bool HasJournal(const QString &db, const pairing::PairKind &kind)
{
    return testsupport::AdminValue(
               db, QString::fromLatin1(pairing::KindSql(kind, "SELECT to_regclass('{journal}') IS NOT NULL"))) ==
           QStringLiteral("t");
}

qint64 LastJournalId(const QString &db, const pairing::PairKind &kind)
{
    return testsupport::AdminValue(
               db, QString::fromLatin1(pairing::KindSql(kind, "SELECT coalesce(max(azonosito), 0) FROM {journal}")))
        .toLongLong();
}

// The pairings (not the undos) journaled after the given id.
std::vector<JournalEntry> JournalSince(const QString &db, const pairing::PairKind &kind, qint64 after)
{
    std::vector<JournalEntry> entries;
    const QStringList rows = testsupport::AdminRows(
        db, QString::fromLatin1(pairing::KindSql(kind, "SELECT azonosito, {k3}, {k4} FROM {journal} "
                                                       "WHERE muvelet <> 'visszavonas' ORDER BY azonosito")));
    for (const QString &row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        if (cells[0].toLongLong() > after)
            entries.push_back({cells[0].toLongLong(), {cells[1].toInt(), cells[2].toInt()}});
    }
    return entries;
}

// After operator 0 was killed: the partners its window held stay held until
// their leases run out, and then another window is given each of them (none is
// lost to the queue). True when there is no work queue to check.
bool KilledWindowsPartnersComeBack(const Options &o, qint64 pid, const QDeadlineTimer &deadline)
{
    if (testsupport::AdminValue(o.database, QStringLiteral("SELECT to_regclass('partner_foglalas') IS NOT NULL")) !=
        QStringLiteral("t")) {
        std::printf("killed window:     no work queue set up, nothing held to check\n");
        return true;
    }
    QList<int> held;
    for (const QString &kod : testsupport::AdminRows(
             o.database, QStringLiteral("SELECT partner_kod_4 FROM partner_foglalas WHERE folyamat = %1 "
                                        "ORDER BY partner_kod_4").arg(pid)))
        held << kod.toInt();
    const QString last = testsupport::AdminValue(
        o.database, QStringLiteral("SELECT coalesce(ceil(extract(epoch FROM max(lejar) - now())), 0) "
                                   "FROM partner_foglalas WHERE folyamat = %1").arg(pid));
    std::printf("killed window:     held %lld partners, its leases run out in %s s\n",
                static_cast<long long>(held.size()), qPrintable(last));
    TZConnection connection;
    testsupport::UseTestServer(connection, o.database);
    connection.Connect();
    pairing::WorkQueue queue(connection);
    // Before they run out, no other window is given them...
    int givenEarly = 0;
    for (int kod : held) {
        const std::vector<pairing::Partner> claimed = queue.Claim(kod, 1);
        givenEarly += !claimed.empty() && claimed.front().Kod == kod;
    }
    // ...afterwards each of them.
    while (testsupport::AdminValue(o.database, QStringLiteral("SELECT count(*) FROM partner_foglalas "
                                                              "WHERE folyamat = %1 AND lejar > now()").arg(pid)) !=
               QStringLiteral("0") &&
           !deadline.hasExpired())
        QThread::msleep(500);
    int back = 0;
    for (int kod : held) {
        const std::vector<pairing::Partner> claimed = queue.Claim(kod, 1);
        back += !claimed.empty() && claimed.front().Kod == kod;
    }
    queue.ReleaseAll();
    std::printf("killed window:     %d of its partners given to another window before their leases ran out, "
                "%d of %lld afterwards\n",
                givenEarly, back, static_cast<long long>(held.size()));
    return givenEarly == 0 && back == held.size();
}

int Run(const Options &o)
{
    const bool journalTable = HasJournal(o.database, o.Kind());
    const qint64 journalStart = journalTable ? LastJournalId(o.database, o.Kind()) : 0;

    // The operators' output is read as it comes (the event loop below), so
    // that none of them waits on a full pipe while another is being watched.
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<QByteArray> outputs(o.operators);
    for (int i = 0; i < o.operators; ++i) {
        auto &child = children.emplace_back(std::make_unique<QProcess>());
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(child.get(), &QProcess::readyReadStandardOutput, child.get(),
                         [&, i] { outputs[i] += children[i]->readAllStandardOutput(); });
        QStringList arguments{QStringLiteral("--database"), o.database, QStringLiteral("--pairings"),
                              QString::number(o.pairings), QStringLiteral("--seed"), QString::number(o.seed),
                              QStringLiteral("--pool"), QString::number(o.pool), QStringLiteral("--child"),
                              QString::number(i)};
        if (o.suggestions)
            arguments << QStringLiteral("--suggestions");
        if (o.items)
            arguments << QStringLiteral("--items");
        child->start(QCoreApplication::applicationFilePath(), arguments);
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
    // Operator 0 dies in the middle of its work, when asked to.
    qint64 killedPid = 0;
    auto storedBy = [&](int i) {
        int stored = 0;
        for (const QByteArray &line : outputs[i].split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            stored += f.size() == 7 && f[0] == "P" && f[4] == "1";
        }
        return stored;
    };
    if (o.killAfter > 0) {
        if (!waitFor([&] { return storedBy(0) >= o.killAfter || !running(children[0]); }) || !running(children[0]))
            stopAll(QStringLiteral("operator 0 did not store %1 pairs").arg(o.killAfter));
        killedPid = children[0]->processId();
        children[0]->kill();
        children[0]->waitForFinished(5000);
    }
    if (!waitFor([&] { return std::none_of(children.begin(), children.end(), running); }))
        stopAll(QStringLiteral("the operators did not finish within %1 s").arg(o.timeoutSeconds));
    for (int i = 0; i < o.operators; ++i) {
        outputs[i] += children[i]->readAllStandardOutput();
        if (i == 0 && killedPid)
            continue;
        if (children[i]->exitStatus() != QProcess::NormalExit || children[i]->exitCode() != 0 ||
            !outputs[i].endsWith("DONE\n"))
            Fail(QStringLiteral("operator %1 failed").arg(i));
    }

    std::vector<Click> clicks;
    qint64 lastEnd = go;
    int refusedAsTaken = 0;
    for (int i = 0; i < o.operators; ++i)
        for (const QByteArray &line : outputs[i].split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 7 || (f[0] != "P" && f[0] != "R"))
                continue;
            refusedAsTaken += f[0] == "R";
            clicks.push_back(
                {i, f[1].toInt(), {f[2].toInt(), f[3].toInt()}, f[4] == "1", f[5].toLongLong(), f[6].toLongLong()});
            lastEnd = qMax(lastEnd, clicks.back().EndNs);
        }

    // The journal orders the pairings when the program writes it; otherwise
    // the clicks' own order and times have to do.
    std::optional<std::vector<JournalEntry>> journal;
    QString order;
    if (journalTable) {
        journal = JournalSince(o.database, o.Kind(), journalStart);
        order = QStringLiteral("journal (%1, %2 pairings)").arg(QString::fromLatin1(o.Kind().Journal)).arg(journal->size());
        if (journal->empty()) {
            journal.reset();
            order = QStringLiteral("click times (the journal table got no rows from this run)");
        }
    } else {
        order = QStringLiteral("click times (no journal table)");
    }
    const std::vector<CodePair> pairs = CompletePairs(o.database, o.Kind());
    const Verdict verdict = Check(clicks, pairs, journal);

    const double seconds = double(lastEnd - go) / 1e9;
    const int shown = 20;
    for (int i = 0; i < verdict.Details.size() && i < shown; ++i)
        std::printf("  %s\n", qPrintable(verdict.Details[i]));
    if (verdict.Details.size() > shown)
        std::printf("  ... and %lld more\n", static_cast<long long>(verdict.Details.size() - shown));
    std::printf("operators:         %d\n", o.operators);
    if (o.items)
        std::printf("pairings each:     %d (items: the one the items' work queue shows, with its namesake)\n",
                    o.pairings);
    else if (o.suggestions)
        std::printf("pairings each:     %d (suggestions page: the best candidate of the partner shown)\n", o.pairings);
    else
        std::printf("pairings each:     %d (seed %u, picked from the first %d rows of each list)\n", o.pairings,
                    o.seed, o.pool);
    std::printf("stored:            %d\n", verdict.Stored);
    std::printf("refused/failed:    %d\n", verdict.Failed);
    std::printf("in the table:      %zu complete pairs\n", pairs.size());
    const char *thing = o.items ? "item" : "partner";
    std::printf("duplicates:        %d (%s codes in two or more complete pairs)\n", verdict.Duplicates, thing);
    std::printf("lost:              %d (reported stored, not in the table, not replaced by a later pairing)\n",
                verdict.Lost);
    std::printf("order from:        %s\n", qPrintable(order));
    std::printf("pairs per second:  %.1f (%d stored in %.1f s)\n", seconds > 0 ? verdict.Stored / seconds : 0.0,
                verdict.Stored, seconds);
    if (!killedPid && clicks.size() < size_t(o.operators) * size_t(o.pairings))
        std::printf("note: %zu clicks of %d planned (a list ran empty or closed)\n", clicks.size(),
                    o.operators * o.pairings);
    if (journal && int(journal->size()) != verdict.Stored)
        std::printf("note: the journal holds %zu pairings, the operators saw %d stored\n", journal->size(),
                    verdict.Stored);
    if (o.suggestions || o.items)
        std::printf("refused, taken:    %d (another operator had paired the %s meanwhile)\n", refusedAsTaken,
                    thing);
    const bool leftBehindBack = !killedPid || KilledWindowsPartnersComeBack(o, killedPid, deadline);
    return verdict.Duplicates == 0 && verdict.Lost == 0 && leftBehindBack ? 0 : 1;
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
    const Options options = ParseArgs(app.arguments());
    return options.items ? ItemsOperator(options) : options.suggestions ? SuggestionsOperator(options) : Operator(options);
}
