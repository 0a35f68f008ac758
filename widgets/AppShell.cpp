/*
 * Brings escaped exceptions and questions to the operator, and sets up the application object.
 * TApplication::notify catches what event handlers throw and passes it to HandleException, which
 * picks a text and calls ShowErrorBox. The two message functions go to an installed handler if
 * there is one and otherwise open a modal box. The handlers are process-wide and set without a
 * lock.
 */
#include "widgets/AppShell.h"

#include "db/Exceptions.h"
#include "db/ZConnection.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace {

std::function<void(const QString &)> g_errorBoxHandler;
std::function<bool(const QString &)> g_confirmHandler;

// Qt 6 asks for the file dialog's type words ("Folder", "File", "Drive") under
// a context that its Hungarian translation does not have yet; the same words
// are translated there under the file dialog's own context.
class FileTypeWords : public QTranslator {
public:
    FileTypeWords(const QTranslator &qt, QObject *parent) : QTranslator(parent), m_qt(qt) {}
    // Nothing is loaded into this object, so the base class would call it empty and
    // installTranslator would return false.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        // A null result sends Qt on to the translators installed earlier.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        for (const char *known : {"QFileDialog", "QFileSystemModel"})
            if (QString text = m_qt.translate(known, source, disambiguation, n); !text.isEmpty())
                return text;
        return {};
    }

private:
    // Held by reference, not owned: it must stay alive as long as lookups come here.
    const QTranslator &m_qt;
};

} // namespace

QString ApplicationTitle(const QString &programFilePath)
{
    QString name = QFileInfo(programFilePath).fileName();
    // "/opt/MYAPP.v2.exe" is cut to "MYAPP" and ends as "Myapp"; a name that starts with a dot
    // becomes empty.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ErrorBoxText(const QString &message)
{
    // "." has code 46: "Hiba" gains a dot, "Hiba!" (33) stays as it is. back() needs a non-empty
    // string.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void SetErrorBoxHandler(std::function<void(const QString &)> handler) { g_errorBoxHandler = std::move(handler); }

void ShowErrorBox(const QString &message)
{
    const QString text = ErrorBoxText(message);
    if (g_errorBoxHandler) {
        g_errorBoxHandler(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void SetConfirmHandler(std::function<bool(const QString &)> handler) { g_confirmHandler = std::move(handler); }

bool ConfirmBox(const QString &question)
{
    if (g_confirmHandler)
        return g_confirmHandler(question);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    // Enter pressed at once answers Cancel, so agreeing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void HandleException(std::exception_ptr error) noexcept
{
    try {
        // An exception thrown inside a catch clause is not caught by the clauses beside it, hence
        // the outer try; one leaving this noexcept function would end the program.
        try {
            std::rethrow_exception(error);
        } catch (const Exception &e) {
            ShowErrorBox(e.Message());
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            ShowErrorBox(QStringLiteral("Ismeretlen hiba"));
        }
    } catch (...) {
        // Showing the error must not take the program down.
    }
}

bool LoadQtTranslations(QCoreApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // The file types' names (from the MIME database) follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Hungarian, QLocale::Hungary));
    // Qt asks the last installed translator first, so FileTypeWords answers before the general
    // one, and it is installed only if that one was.
    return QCoreApplication::installTranslator(translator) &&
           QCoreApplication::installTranslator(new FileTypeWords(*translator, &app));
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    const QString title = ApplicationTitle(QApplication::applicationFilePath());
    setApplicationName(title);
    // Override cursors stack: each call with true needs its own call with false.
    SetBusyCursorHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
