#pragma once

// What the suggestions and review pages share: the connection and the
// window's pairing service they work through, the busy guard, the status line,
// the undo entry and the choice of the pair kind.

#include "pairing/PairingService.h"
#include "widgets/QueuedInput.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QRadioButton;
class TZConnection;

class PairingPage : public QWidget {
    Q_OBJECT
public:
    PairingPage(TZConnection &connection, QWidget *parent);

protected:
    // While the server works the page takes no input, and what the operator
    // typed meanwhile is dropped when the work ends: a second Enter does not
    // store the next partner or page unseen.
    class Busy : public BusyScope {
    public:
        explicit Busy(PairingPage &page) : BusyScope(&page, page.m_busy) {}
    };

    // The page hears this service's changes of every kind (PartnersChanged,
    // which tells the kind) from now on and the earlier one's no more.
    void HookUp(pairing::PairingService *service);
    virtual void PartnersChanged(const pairing::PartnerChange &change) = 0;
    // Whether an undo may start now; with nothing to take back the status
    // line says nothing.
    bool UndoReady(const QString &nothing);
    void Say(const QString &text);
    // Says before + promise + after, the promise telling that Ctrl+Z takes
    // back what the page just did (the window's newest history entry). When
    // the history changes elsewhere (another page stores or takes back), the
    // promise gives way to what Ctrl+Z takes back now, or to none.
    void SayUndoable(const QString &before, const QString &promise, const QString &after = {});
    // The status line's end replaced, a kept promise kept (with the new end).
    void ReplaceEnd(const QString &end, const QString &by);
    // The choice "Partnerek / Tételek" (PartnersChoice, ItemsChoice; Alt+P,
    // Alt+T), partners chosen; for the page's layout to place and its handler
    // to follow.
    void MakeKindChoice();
    // The page's keys, each with its meaning kept on one line: a narrow
    // window wraps between them, after a separator, never before one.
    static QString KeyHelpText(QStringList keys);

    TZConnection &m_connection;
    QPointer<pairing::PairingService> m_service;
    bool m_busy = false;
    QLabel *m_status; // "Status", for the page's layout to place
    QRadioButton *m_partnersChoice = nullptr;
    QRadioButton *m_itemsChoice = nullptr;

private:
    void KeepPromiseTrue();

    quint64 m_promised = 0; // the history entry the status line promises to take back
    QString m_before, m_promise, m_after;
};
