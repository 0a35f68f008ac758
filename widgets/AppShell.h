#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>

// The application title: the program file's name without directory, cut at the
// first ".", every letter after the first lower-cased.
QString ApplicationTitle(const QString &programFilePath);

// The error box's text: the message, with "." added when its last character
// sorts after ".".
QString ErrorBoxText(const QString &message);

// The one way errors reach the operator: a modal critical box captioned with the
// application title. Tests install a handler that records the text instead.
void ShowErrorBox(const QString &message);
void SetErrorBoxHandler(std::function<void(const QString &text)> handler);

// The "Delete record?" question with OK and Cancel; true for OK.
bool ConfirmBox(const QString &question);
void SetConfirmHandler(std::function<bool(const QString &question)> handler);

// Shows whatever an event handler let escape. Call only from inside a catch.
void HandleException(std::exception_ptr error) noexcept;

// Runs an event handler; an exception that escapes it ends the handler and goes
// to the error box, and the program goes on.
template <class Handler> void Dispatch(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Loads Qt's own Hungarian texts (file dialog, standard buttons) from the
// distribution's translations; false when they are not installed.
bool LoadQtTranslations(QCoreApplication &app);

// Also catches what escapes the event handlers of the widgets themselves.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
