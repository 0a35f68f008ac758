// "Exportálás…" on the suggestions page: the pair table or the journal as CSV.

#include "pages/suggestions/SuggestionsPage.h"

#include "pages/suggestions/PageParts.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

using namespace suggestions;

namespace {

// The name filter doubles as the choice of what to export: the selected filter is compared with
// the journal's text, and everything else means the pair table. Cancelling gives nullopt.
std::optional<SuggestionsPage::ExportTarget> AskExportTarget(QWidget *parent)
{
    const QString pairs = QStringLiteral("Párosítások táblája, CSV (*.csv)");
    const QString journal = QStringLiteral("Párosítási napló, CSV (*.csv)");
    QFileDialog dialog(parent, QStringLiteral("Exportálás CSV fájlba"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({pairs, journal});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.selectFile(QStringLiteral("parositasok.csv"));
    // Changing the filter replaces the file name in the box, a typed one included, with the
    // default of that kind. The captures by reference hold because exec() runs inside this
    // function.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.selectFile(filter == journal ? QStringLiteral("parositasi_naplo.csv") : QStringLiteral("parositasok.csv"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return SuggestionsPage::ExportTarget{
        dialog.selectedNameFilter() == journal ? pairing::ExportKind::Journal : pairing::ExportKind::Pairs,
        dialog.selectedFiles().constFirst()};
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
    // Asked before the server is checked, so a cancelled dialog costs no statement.
    const std::optional<ExportTarget> target = ChooseExportTarget(this);
    if (!target)
        return;
    Busy busy(*this);
    CheckServer(m_connection);
    const qint64 rows = pairing::ExportCsv(m_connection, target->Kind, target->Path);
    // Both values go in with one arg() call, so a "%2" within the path is not taken for a
    // placeholder.
    Say(QStringLiteral("%1 sor exportálva ide: %2")
            .arg(Count(int(rows)), QDir::toNativeSeparators(target->Path)));
}
