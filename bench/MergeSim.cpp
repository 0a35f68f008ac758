// kavro_merge_sim: the whole partner merge of a labelled set, carried out
// through the program's own code paths as an operator who knows the truth
// would (scripts/merge-sim.sh loads the set and runs it):
//
//   kavro_merge_sim --db NAME --pairs FILE [--tax-columns BILLING,LOGISTICS]
//   kavro_merge_sim --db NAME --none-pages N   (a page of 50 decisions stored, timed)
//
// 1. the sure pages (pairing::ClaimSurePage, PairingService::StorePage): the
//    wrong pairs unticked, so rejected with the page;
// 2. the "no counterpart" pages (ClaimNonePage, StorePage of decisions): a
//    partner that has a counterpart unticked;
// 3. the suggestions page for the rest, one partner at a time in the work
//    queue's order, each claim from the row of the partner just decided, as
//    the page claims (WorkQueue::Claim, pairing::Candidates): the true candidate
//    picked when shown, else the true name searched (SearchBilling, Ctrl+F) and
//    picked, else "Nincs párja" (DecideNone). A true partner the search does
//    not find either is paired on the partner page (search_missed). With
//    --tax-columns the candidates and the search weigh the tax numbers, as the
//    page does when the owner has named the columns in its settings.
//
// Prints partners, decided, wrong_pairs, wrong_none, bulk_rows,
// single_decisions, searches, search_missed, program_wait_s,
// page_store_ms_median (a page of 50 stored, its next page claimed) and
// operator_hours_per_100k (0.6 s a row of a bulk page, 3 s a single
// decision, 12 s a search, plus the program's wait). A failure says why on
// stderr ("kavro_merge_sim: …") and exits 1; partners left undecided are
// named there too, beside the figures.

#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "db/ZConnection.h"
#include "pairing/Band.h"
#include "pairing/PairingService.h"
#include "pairing/Suggestions.h"
#include "pairing/WorkQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

QString Option(const QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        throw std::runtime_error(("missing " + name).toStdString());
    return args[i + 1];
}

// logistics code -> its true billing code
QHash<int, int> ReadTruth(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    QHash<int, int> truth;
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> cells = file.readLine().trimmed().split(';');
        if (cells.size() == 2)
            truth.insert(cells[1].toInt(), cells[0].toInt());
    }
    return truth;
}

qint64 Number(TZConnection &connection, const QByteArray &sql)
{
    PGresultPtr result = connection.Execute(sql);
    return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
}

struct Figures {
    qint64 BulkRows = 0, Singles = 0, Searches = 0, SearchMissed = 0;
    double WaitMs = 0;
    std::vector<double> PageMs;
};

// Times the program's own work.
template <class Body> auto Timed(Figures &figures, Body &&body)
{
    QElapsedTimer timer;
    timer.start();
    struct Add {
        Figures &F;
        QElapsedTimer &T;
        ~Add() { F.WaitMs += double(T.nsecsElapsed()) / 1e6; }
    } add{figures, timer};
    return body();
}

// Pages of a band, each stored with the rows the truth confirms ticked.
template <class Claim, class Split>
void ReviewBand(pairing::PairingService &service, pairing::WorkQueue &queue, Figures &figures, Claim claim,
                Split split)
{
    int after = 0;
    std::vector<pairing::SurePair> page = Timed(figures, [&] { return claim(after); });
    while (!page.empty()) {
        figures.BulkRows += qint64(page.size());
        std::vector<pairing::PairRequest> ticked;
        std::vector<pairing::SurePair> unticked;
        split(page, ticked, unticked);
        after = page.back().Logistics.Kod;
        QElapsedTimer timer;
        timer.start();
        Timed(figures, [&] { return service.StorePage(ticked, {service.Server()}, unticked); });
        page = Timed(figures, [&] { return claim(after); });
        figures.PageMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    queue.ReleaseAll();
}

// --none-pages N: N pages of the "no counterpart" band claimed and stored
// whole as decisions (claim, store, next claim timed per page), then taken
// back; prints the median and the slowest page.
int NonePages(TZConnection &connection, int pages)
{
    pairing::PairingService service(connection);
    service.Server();
    pairing::WorkQueue queue(connection);
    std::vector<double> ms;
    int after = 0;
    std::vector<pairing::SurePair> page = pairing::ClaimNonePage(queue, after);
    for (int i = 0; i < pages && !page.empty(); ++i) {
        QElapsedTimer timer;
        timer.start();
        std::vector<pairing::PairRequest> decisions = pairing::SurePairRequests(page);
        for (pairing::PairRequest &decision : decisions)
            decision.NoCounterpart = true;
        service.StorePage(decisions, {service.Server()});
        after = page.back().Logistics.Kod;
        page = pairing::ClaimNonePage(queue, after);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    queue.ReleaseAll();
    while (service.CanUndo())
        service.UndoLast(pairing::Origin::Band);
    std::sort(ms.begin(), ms.end());
    std::printf("none_pages %d\nnone_page_store_ms_median %.1f\nnone_page_store_ms_max %.1f\n", int(ms.size()),
                ms.empty() ? 0 : ms[ms.size() / 2], ms.empty() ? 0 : ms.back());
    return 0;
}

int Run(const QStringList &args)
{
    TZConnection connection;
    connection.HostName = QStringLiteral("localhost");
    connection.Database = Option(args, QStringLiteral("--db"));
    connection.StatementTimeoutMs = 0;
    connection.Connect();
    if (args.contains(QStringLiteral("--none-pages")))
        return NonePages(connection, Option(args, QStringLiteral("--none-pages")).toInt());
    const QHash<int, int> truth = ReadTruth(Option(args, QStringLiteral("--pairs")));
    pairing::TaxNumberColumns tax;
    if (args.contains(QStringLiteral("--tax-columns"))) {
        const QStringList columns = Option(args, QStringLiteral("--tax-columns")).split(',');
        if (columns.size() != 2)
            throw std::runtime_error("--tax-columns wants BILLING,LOGISTICS");
        tax = {columns[0], columns[1]};
    }
    pairing::PairingService service(connection);
    service.Server();
    pairing::WorkQueue queue(connection);
    Figures figures;

    const QByteArray open = "FROM partner_4 p WHERE p.kod <> 0 AND NOT EXISTS (SELECT 1 FROM partner_kodok k "
                            "WHERE k.partner_kod_4 = p.kod AND public.kavro_teljes_par(k.partner_kod_3, "
                            "k.partner_kod_4)) AND NOT EXISTS (SELECT 1 FROM public.partner_nincs_par d "
                            "WHERE d.partner_kod_4 = p.kod)";
    const qint64 partners = Number(connection, "SELECT count(*) " + open);
    // Pairs stored before the merge (the set's stored.csv) are not its decisions.
    auto completePairs = [&] {
        PGresultPtr rows = connection.Execute("SELECT partner_kod_3, partner_kod_4 FROM partner_kodok k WHERE "
                                              "public.kavro_teljes_par(k.partner_kod_3, k.partner_kod_4)");
        QHash<int, int> pairs;
        for (int i = 0; i < PQntuples(rows.get()); ++i)
            pairs.insert(atoi(PQgetvalue(rows.get(), i, 1)), atoi(PQgetvalue(rows.get(), i, 0)));
        return pairs;
    };
    const QHash<int, int> before = completePairs();

    ReviewBand(service, queue, figures, [&](int after) { return pairing::ClaimSurePage(queue, after); },
               [&](const std::vector<pairing::SurePair> &page, std::vector<pairing::PairRequest> &ticked,
                   std::vector<pairing::SurePair> &unticked) {
                   for (const pairing::SurePair &pair : page) {
                       if (truth.value(pair.Logistics.Kod, -1) == pair.Billing.Kod)
                           ticked.push_back(pairing::SurePairRequests({pair}).front());
                       else
                           unticked.push_back(pair);
                   }
               });
    ReviewBand(service, queue, figures, [&](int after) { return pairing::ClaimNonePage(queue, after); },
               [&](const std::vector<pairing::SurePair> &page, std::vector<pairing::PairRequest> &ticked,
                   std::vector<pairing::SurePair> &unticked) {
                   for (const pairing::SurePair &row : page) {
                       if (truth.contains(row.Logistics.Kod)) {
                           unticked.push_back(row);
                           continue;
                       }
                       pairing::PairRequest decision = pairing::SurePairRequests({row}).front();
                       decision.NoCounterpart = true;
                       ticked.push_back(decision);
                   }
               });

    // The suggestions page, one partner at a time.
    auto store = [&](const pairing::Partner &logistics, const pairing::Candidate &candidate, int rank,
                     pairing::Origin from) {
        pairing::PairRequest request;
        request.Logistics = logistics;
        request.Billing = pairing::Partner{candidate.Kod, candidate.Nev};
        request.From = from;
        request.Rank = rank;
        request.Score = candidate.Score;
        request.RequireUnpaired = true;
        try {
            Timed(figures, [&] { return service.Store(request, {service.Server()}); });
            return true;
        } catch (const pairing::EPairingRefused &) {
            return false;
        }
    };
    QSet<int> tried;
    int position = 0; // the partner just decided: the page claims from its row on
    for (;;) {
        const std::vector<pairing::Partner> next = Timed(figures, [&] { return queue.Claim(position, 1); });
        if (next.empty() || tried.contains(next.front().Kod))
            break; // nothing left, or only what could not be decided
        tried.insert(next.front().Kod);
        const pairing::Partner &logistics = next.front();
        position = logistics.Kod;
        ++figures.Singles;
        const std::vector<pairing::Candidate> candidates =
            Timed(figures, [&] { return pairing::Candidates(connection, logistics.Kod, 5, tax); });
        const int truthKod = truth.value(logistics.Kod, 0);
        bool done = false;
        if (truthKod) {
            auto shown = std::find_if(candidates.begin(), candidates.end(),
                                      [&](const pairing::Candidate &c) { return c.Kod == truthKod; });
            if (shown != candidates.end()) {
                done = store(logistics, *shown, int(shown - candidates.begin()) + 1, pairing::Origin::Suggestion);
            } else {
                ++figures.Searches;
                PGresultPtr name = connection.Execute("SELECT nev FROM partner_3 WHERE kod = $1::integer",
                                                      {QByteArray::number(truthKod)});
                const QString typed = FromWin1250(PQgetvalue(name.get(), 0, 0));
                std::vector<pairing::Candidate> hits;
                try {
                    hits = Timed(figures, [&] { return pairing::SearchBilling(connection, typed, logistics.Kod, tax); });
                } catch (const Exception &) {
                    // too short a name for the word index: not found
                }
                auto found = std::find_if(hits.begin(), hits.end(),
                                          [&](const pairing::Candidate &c) { return c.Kod == truthKod; });
                if (found != hits.end()) {
                    done = store(logistics, *found, 0, pairing::Origin::Suggestion);
                } else {
                    ++figures.SearchMissed;
                    pairing::Candidate manual;
                    manual.Kod = truthKod;
                    manual.Nev = QByteArray(PQgetvalue(name.get(), 0, 0));
                    done = store(logistics, manual, 0, pairing::Origin::PartnerPage);
                }
            }
        }
        if (!done) {
            try {
                Timed(figures, [&] {
                    return service.DecideNone(logistics, pairing::Origin::Suggestion, {service.Server()});
                });
            } catch (const pairing::EPairingRefused &) {
                queue.Skip(logistics.Kod); // decided meanwhile: nothing left to do here
            }
        }
    }
    queue.ReleaseAll();

    const qint64 left = Number(connection, "SELECT count(*) " + open);
    qint64 wrongPairs = 0, wrongNone = 0;
    const QHash<int, int> after = completePairs();
    for (auto it = after.begin(); it != after.end(); ++it)
        wrongPairs += !before.contains(it.key()) && truth.value(it.key(), -1) != it.value();
    PGresultPtr decided = connection.Execute("SELECT partner_kod_4 FROM public.partner_nincs_par");
    for (int i = 0; i < PQntuples(decided.get()); ++i)
        wrongNone += truth.contains(atoi(PQgetvalue(decided.get(), i, 0)));
    // Not a failure of the run: the figures say it (decided below partners).
    if (left > 0)
        std::fprintf(stderr, "kavro_merge_sim: %lld partners left undecided (the work queue offered none of them, "
                             "or one again that could not be decided)\n",
                     static_cast<long long>(left));
    std::sort(figures.PageMs.begin(), figures.PageMs.end());
    const double median = figures.PageMs.empty() ? 0 : figures.PageMs[figures.PageMs.size() / 2];
    const double waitS = figures.WaitMs / 1000;
    const double operatorS = 0.6 * double(figures.BulkRows) + 3.0 * double(figures.Singles) +
                             12.0 * double(figures.Searches) + waitS;
    std::printf("partners %lld\ndecided %lld\nwrong_pairs %lld\nwrong_none %lld\nbulk_rows %lld\n"
                "single_decisions %lld\nsearches %lld\nsearch_missed %lld\nprogram_wait_s %.1f\n"
                "page_store_ms_median %.1f\noperator_hours_per_100k %.1f\n",
                static_cast<long long>(partners), static_cast<long long>(partners - left),
                static_cast<long long>(wrongPairs), static_cast<long long>(wrongNone),
                static_cast<long long>(figures.BulkRows), static_cast<long long>(figures.Singles),
                static_cast<long long>(figures.Searches), static_cast<long long>(figures.SearchMissed), waitS,
                median, partners ? operatorS / 3600.0 * 100000.0 / double(partners) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return Run(app.arguments());
    } catch (const Exception &e) {
        std::fprintf(stderr, "kavro_merge_sim: %s\n", qPrintable(e.Message()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavro_merge_sim: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "kavro_merge_sim: stopped by an error of unknown kind\n");
    }
    return 1;
}
