// Store + next on the suggestions page: the time from the operator's Enter on a
// picked candidate until the next logistics partner's candidates are shown, on
// the real window offscreen. Prints the median and the 95th percentile. With
// --none the same for key 0 ("Nincs párja", schema/decision.sql), and the
// progress counts read on their own.
//
//   kavro_bench_suggest_store --db NAME --port PORT [--reps N] [--none]

#include "StoreBench.h"
#include "app/Unit1.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Progress.h"
#include "widgets/AppShell.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

using storebench::Quantile;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    SetErrorBoxHandler([](const QString &text) {
        std::fprintf(stderr, "kavro_bench_suggest_store: error box: %s\n", qPrintable(text));
        std::exit(1);
    });
    const std::optional<storebench::Args> args = storebench::ReadArgs(
        app.arguments(), "kavro_bench_suggest_store --db NAME --port PORT [--reps N] [--none]");
    if (!args)
        return 2;
    const int reps = args->Reps;
    const bool none = args->None;

    TForm1 form;
    form.Timer1->stop();
    form.RadioButton_data_local->setChecked(true);
    form.Timer1->stop();
    form.ZConnection1->Database = args->Db;
    form.ZConnection1->Port = args->Port;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    SuggestionsPage *page = form.Javaslatok;
    QElapsedTimer clock;
    clock.start();
    form.PageControl1->setCurrentWidget(page);
    while (page->Queue()->Count() == 0 && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 queueMs = clock.elapsed();
    std::printf("queue read on first show: %lld ms, %d unpaired logistics partners\n", queueMs, page->Queue()->Count());

    // For scale: the candidate statement alone, for the partners the loop below
    // will show next (the page reads the same after each store).
    // Read from the end of the queue, which the loop does not reach: their best
    // candidates are stored afterwards through the same call alone.
    std::vector<double> reads;
    std::vector<pairing::PairRequest> later;
    for (int i = 0; i < reps && page->Queue()->Count() - 1 - i > reps + 1; ++i) {
        const pairing::Partner partner = page->Queue()->PartnerAt(page->Queue()->Count() - 1 - i);
        clock.restart();
        const std::vector<pairing::Candidate> found =
            pairing::Candidates(*form.ZConnection1, pairing::PairKind::Partners(), partner.Kod, 5);
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!found.empty())
            later.push_back(storebench::SuggestionRequest(pairing::PairKind::Partners(), partner, found.front()));
    }
    if (!reads.empty())
        std::printf("candidates of one partner alone (pairing::Candidates, top 5): median %.1f ms, p95 %.1f ms\n",
                    Quantile(reads, 0.5), Quantile(reads, 0.95));

    QTableView *view = page->CandidateView();
    view->setFocus();
    std::vector<double> times;
    for (int i = 0; i < reps + 1 && page->Queue()->Count() > 0; ++i) {
        if (none) {
            const int before = page->Queue()->Count();
            clock.restart();
            QTest::keyClick(view, Qt::Key_0);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (page->Queue()->Count() != before - 1) {
                std::fprintf(stderr, "kavro_bench_suggest_store: the decision was not stored\n");
                return 1;
            }
            if (i > 0)
                times.push_back(ms);
            continue;
        }
        if (page->Candidates()->Count() == 0) { // nothing to offer: the next one
            QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
            continue;
        }
        QTest::keyClick(view, Qt::Key_1);
        const int before = page->Queue()->Count();
        clock.restart();
        QTest::keyClick(view, Qt::Key_Return);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (page->Queue()->Count() != before - 1) {
            std::fprintf(stderr, "kavro_bench_suggest_store: the pair was not stored\n");
            return 1;
        }
        if (i > 0) // the first one warms the session's caches
            times.push_back(ms);
    }
    // With --none every other partner read ahead is decided alone instead:
    // the decision beside a pair in the same run.
    std::vector<double> stores, decisions;
    for (size_t i = 0; i < later.size(); ++i) {
        pairing::PairRequest request = later[i];
        request.NoCounterpart = none && i % 2 == 1;
        if (const std::optional<double> ms = storebench::TimedStore(*form.ZConnection1, request))
            (request.NoCounterpart ? decisions : stores).push_back(*ms);
    }
    if (!stores.empty())
        std::printf("storing a pair alone (pairing::StorePair): median %.1f ms, p95 %.1f ms (%zu pairs)\n",
                    Quantile(stores, 0.5), Quantile(stores, 0.95), stores.size());
    if (!decisions.empty())
        std::printf("\"Nincs párja\" alone (pairing::StorePair, NoCounterpart): median %.1f ms, p95 %.1f ms (%zu "
                    "decisions)\n",
                    Quantile(decisions, 0.5), Quantile(decisions, 0.95), decisions.size());
    if (times.empty()) {
        std::fprintf(stderr, "kavro_bench_suggest_store: nothing measured\n");
        return 1;
    }
    if (none) {
        pairing::MergeProgress progress;
        const std::vector<double> counts =
            storebench::TimedProgressReads(*form.ZConnection1, pairing::PairKind::Partners(), reps, progress);
        std::printf("progress counts (pairing::ReadMergeProgress): median %.2f ms, p95 %.2f ms; %lld logistics "
                    "partners, %lld paired, %lld without a counterpart, %lld left\n",
                    Quantile(counts, 0.5), Quantile(counts, 0.95), progress.Total, progress.Paired,
                    progress.NoCounterpart, progress.Left);
        // For scale: the same three counts by counting the tables.
        std::vector<double> counted;
        for (int i = 0; i < 5; ++i) {
            clock.restart();
            form.ZConnection1->Execute(
                "SELECT (SELECT count(*) FROM partner_4 WHERE kod <> 0), "
                "(SELECT count(DISTINCT partner_kod_4) FROM partner_kodok k WHERE kavro_teljes_par(k.partner_kod_3, "
                "k.partner_kod_4)), (SELECT count(*) FROM partner_nincs_par)");
            counted.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("the same counts by counting the tables: median %.1f ms (%.0f times the kept counts)\n",
                    Quantile(counted, 0.5), Quantile(counted, 0.5) / std::max(Quantile(counts, 0.5), 0.001));
        std::printf("\"Nincs párja\" (key 0) + next partner's candidates: median %.1f ms, p95 %.1f ms, min %.1f ms, "
                    "max %.1f ms (%zu decisions)\n",
                    Quantile(times, 0.5), Quantile(times, 0.95), Quantile(times, 0.0), Quantile(times, 1.0),
                    times.size());
        return 0;
    }
    std::printf("store + next partner's candidates: median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms (%zu pairs)\n",
                Quantile(times, 0.5), Quantile(times, 0.95), Quantile(times, 0.0), Quantile(times, 1.0),
                times.size());
    return 0;
}
