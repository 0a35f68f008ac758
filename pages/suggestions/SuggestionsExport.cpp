// "Exportálás…" on the suggestions page: the pair table, the journal or the
// "no counterpart" decisions of the kind shown as an xlsx workbook or a CSV
// file.

#include "pages/suggestions/SuggestionsPage.h"

#include "db/Settings.h"
#include "pages/suggestions/PageParts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

using namespace suggestions;

namespace {

struct Choice {
    QString Filter;
    pairing::ExportKind Kind;
    QString File; // the name offered
};

// The workbook first: its cells keep every name exactly as it is stored.
const Choice kChoices[] = {
    {QStringLiteral("Párosítások táblája, Excel-munkafüzet (*.xlsx)"), pairing::ExportKind::Pairs,
     QStringLiteral("parositasok.xlsx")},
    {QStringLiteral("Párosítási napló, Excel-munkafüzet (*.xlsx)"), pairing::ExportKind::Journal,
     QStringLiteral("parositasi_naplo.xlsx")},
    {QStringLiteral("„Nincs párja” döntések, Excel-munkafüzet (*.xlsx)"), pairing::ExportKind::Decisions,
     QStringLiteral("nincs_parja.xlsx")},
    {QStringLiteral("Párosítások táblája, CSV (*.csv)"), pairing::ExportKind::Pairs, QStringLiteral("parositasok.csv")},
    {QStringLiteral("Párosítási napló, CSV (*.csv)"), pairing::ExportKind::Journal,
     QStringLiteral("parositasi_naplo.csv")},
    {QStringLiteral("„Nincs párja” döntések, CSV (*.csv)"), pairing::ExportKind::Decisions,
     QStringLiteral("nincs_parja.csv")},
};

const Choice &ChoiceFor(const QString &filter)
{
    for (const Choice &choice : kChoices)
        if (choice.Filter == filter)
            return choice;
    return kChoices[0];
}

// The folder of the last export while it exists, else the documents folder,
// else the home folder.
QString StartFolder()
{
    for (const QString &folder : {ExportFolderSetting(),
                                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

std::optional<SuggestionsPage::ExportTarget> AskExportTarget(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Exportálás"));
    // Qt's own dialog speaks the Hungarian the program loads, whatever the desktop's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const Choice &choice : kChoices)
        filters << choice.Filter;
    dialog.setNameFilters(filters);
    dialog.setDirectory(StartFolder());
    // The items' files are offered under names of their own.
    const auto *page = qobject_cast<const SuggestionsPage *>(parent);
    const QString prefix =
        page && page->Kind() == pairing::PairKind::Items() ? QStringLiteral("tetel_") : QString();
    auto offer = [&](const QString &filter) {
        const Choice &choice = ChoiceFor(filter);
        dialog.setDefaultSuffix(QFileInfo(choice.File).suffix());
        dialog.selectFile(prefix + choice.File);
    };
    offer(kChoices[0].Filter);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, offer);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    SetExportFolderSetting(QFileInfo(path).absolutePath());
    return SuggestionsPage::ExportTarget{ChoiceFor(dialog.selectedNameFilter()).Kind, path};
}

} // namespace

// Replaceable: Export asks through this function object, so another chooser can stand in for the
// dialog.
std::function<std::optional<SuggestionsPage::ExportTarget>(QWidget *)> SuggestionsPage::ChooseExportTarget =
    AskExportTarget;

void SuggestionsPage::Export()
{
    if (m_busy)
        return;
    const std::optional<ExportTarget> target = ChooseExportTarget(this);
    if (!target)
        return;
    Busy busy(*this);
    CheckServer(m_connection);
    const qint64 rows = pairing::ExportTable(m_connection, target->Kind, target->Path, *m_kind);
    Say(QStringLiteral("%1 sor exportálva ide: %2")
            .arg(Count(int(rows)), QDir::toNativeSeparators(target->Path)));
}
