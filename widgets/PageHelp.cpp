/*
 * Shows a page's part of the built-in guide in a non-modal window. The help key installed on the
 * tabs' window calls ShowFor with the current page, whose object name SectionOf looks up in the
 * guide's marker lines. One help window per parent window is reused while it is open.
 */
#include "widgets/PageHelp.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString Guide()
{
    QFile file(QStringLiteral(":/docs/kezeles.md"));
    // A guide that cannot be opened reads as empty, which ends in the "no help" text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString PageHelp::SectionOf(const QString &pageName)
{
    const QStringList lines = Guide().split(QLatin1Char('\n'));
    const QString marker = QStringLiteral("<!-- F1: %1 -->").arg(pageName);
    const int at = lines.indexOf(marker);
    // The marker must be a whole line directly below a "## " heading; 0 is refused too, since no
    // line stands before it.
    if (at <= 0 || !lines[at - 1].startsWith(QLatin1String("## ")))
        return {};
    static const QRegularExpression picture(QStringLiteral("^!\\[[^\\]]*\\]\\([^)]*\\)\\s*$"));
    QStringList section{QStringLiteral("#") + lines[at - 1]}; // the page's own title on top
    for (int i = at + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## ")); ++i)
        if (!picture.match(lines[i]).hasMatch())
            section << lines[i];
    return section.join(QLatin1Char('\n')).trimmed();
}

PageHelp::PageHelp(QWidget *window) : QDialog(window), m_text(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("PageHelp"));
    // Closing deletes the dialog, so no pointer to it may be kept; ShowFor searches for it afresh
    // each time.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(640, 560);
    m_text->setObjectName(QStringLiteral("PageHelpText"));
    m_text->setOpenExternalLinks(false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Bezárás"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
}

QString PageHelp::Text() const { return m_text->toPlainText(); }

PageHelp *PageHelp::ShowFor(QWidget *page)
{
    QWidget *window = page->window();
    auto *help = window->findChild<PageHelp *>(QStringLiteral("PageHelp"), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new PageHelp(window);
    QString text = SectionOf(page->objectName());
    if (text.isEmpty())
        text = QStringLiteral("Ehhez az oldalhoz nincs súgó.");
    help->m_text->setMarkdown(text);
    // The window title is the first line without its marks: "### Lista" gives "Súgó – Lista".
    help->setWindowTitle(QStringLiteral("Súgó – %1").arg(text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('#')).trimmed()));
    help->show();
    help->raise();
    return help;
}

void PageHelp::Install(QTabWidget *tabs)
{
    // The window is taken once, here, so the tabs must already sit in their final window.
    auto *key = new QShortcut(QKeySequence::HelpContents, tabs->window());
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, tabs, [tabs] {
        if (QWidget *page = tabs->currentWidget())
            ShowFor(page);
    });
}
