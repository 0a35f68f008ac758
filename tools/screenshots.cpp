// kavro_screenshots: pictures of every page of the window for the guide (docs/kezeles.md).
//   kavro_screenshots DIR [SECONDS] [WIDTHxHEIGHT]
// Opens the window (offscreen is enough), lets it load its lists for SECONDS
// (default 3), then grabs the window once per tab into DIR/page-<tab>.png, the
// tab's caption folded to lower-case ASCII. With a size, the window is first
// resized to it (how the pages grow). An error box ends it with exit 1.
// scripts/screenshots.sh runs it against the demo data.

#include "app/Unit1.h"
#include "db/Win1250.h"
#include "pages/review/ReviewPage.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "widgets/AppShell.h"

#include <QApplication>

#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString FileName(const QString &caption)
{
    QString name;
    for (const QChar c : caption.normalized(QString::NormalizationForm_D).toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
        else if (c.category() != QChar::Mark_NonSpacing && !name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return QStringLiteral("page-") + name + QStringLiteral(".png");
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    LoadQtTranslations(app); // as the program does: the file dialog in Hungarian
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: kavro_screenshots DIR [SECONDS] [WIDTHxHEIGHT]\n");
        return 2;
    }
    const QDir dir(args[1]);
    const int waitMs = args.size() > 2 ? args[2].toInt() * 1000 : 3000;
    QStringList errors;
    SetErrorBoxHandler([&errors](const QString &text) { errors << text; });

    TForm1 form;
    if (args.size() > 3) {
        const QStringList size = args[3].split(QLatin1Char('x'));
        if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0) {
            std::fprintf(stderr, "kavro_screenshots: size is WIDTHxHEIGHT, e.g. 1400x900\n");
            return 2;
        }
        form.resize(size[0].toInt(), size[1].toInt());
    }
    form.show();
    Wait(waitMs);
    QTabWidget *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    if (!pages) {
        std::fprintf(stderr, "kavro_screenshots: the window has no PageControl1\n");
        return 1;
    }
    // The window as it is now into DIR/file; false (said on stderr) when it cannot be written.
    const auto shot = [&](const QString &file) {
        const QString path = dir.filePath(file);
        if (!form.grab().save(path)) {
            std::fprintf(stderr, "kavro_screenshots: cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    };
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        Wait(300);
        if (!shot(FileName(pages->tabText(i))))
            return 1;
    }
    // The suggestions page on items ("Tételek" at its top).
    if (auto *suggestions = form.findChild<SuggestionsPage *>()) {
        pages->setCurrentWidget(suggestions);
        suggestions->SetKind(pairing::PairKind::Items());
        Wait(waitMs);
        if (!shot(QStringLiteral("page-javaslatok-tetelek.png")))
            return 1;
        // The same with a search open (Ctrl+F): the first word of the best
        // candidate's name, so that its other sizes show too.
        auto *search = suggestions->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
        if (search && suggestions->Candidates()->Count() > 0) {
            const TParamValue &nev = suggestions->Candidates()->At(0).Nev;
            search->setText(nev ? ExactText(*nev).section(QLatin1Char(' '), 0, 0) : QString());
            search->setFocus();
            suggestions->Search();
            Wait(500);
            if (!shot(QStringLiteral("page-javaslatok-tetelek-kereses.png")))
                return 1;
            search->clear();
        }
        suggestions->SetKind(pairing::PairKind::Partners());
    }
    // The review pages on the items' bands.
    const std::pair<ReviewPage *, QString> itemBands[] = {
        {form.BiztosParok, QStringLiteral("page-biztos-tetelek.png")},
        {form.BiztosNincsPar, QStringLiteral("page-biztosan-nincs-parja-tetelek.png")}};
    for (const auto &[page, file] : itemBands) {
        if (!page)
            continue;
        pages->setCurrentWidget(page);
        page->SetKind(pairing::PairKind::Items());
        Wait(waitMs);
        if (!shot(file))
            return 1;
        page->SetKind(pairing::PairKind::Partners());
    }
    // The export's file dialog, as "Exportálás…" opens it.
    QString dialogShot;
    QTimer::singleShot(500, [&] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            dialogShot = dir.filePath(QStringLiteral("export-dialog.png"));
            if (!dialog->grab().save(dialogShot))
                dialogShot.clear();
            dialog->close();
        }
    });
    SuggestionsPage::ChooseExportTarget(&form);
    if (dialogShot.isEmpty()) {
        std::fprintf(stderr, "kavro_screenshots: no picture of the export dialog\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(dialogShot));
    for (const QString &error : errors)
        std::fprintf(stderr, "kavro_screenshots: error box: %s\n", qPrintable(error));
    return errors.isEmpty() ? 0 : 1;
}
