#include "pages/partner/PartnerUndo.h"

#include "app/Unit1.h"
#include "pages/partner/PartnerFollow.h"
#include "widgets/AppShell.h"
#include "widgets/QueuedInput.h"

#include <QShortcut>

PartnerUndo::PartnerUndo(TForm1 *form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("PartnerUndo"));
    // A line edit (also the one editing a grid cell) takes Ctrl+Z for itself
    // before a shortcut sees it.
    auto *shortcut = new QShortcut(QKeySequence::Undo, form->TabSheet2);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { Dispatch([this] { UndoLastPairing(); }); });
}

void PartnerUndo::UndoLastPairing()
{
    if (!m_form->Pairing->CanUndo())
        throw Exception(QStringLiteral("Ebben az ablakban nincs visszavonható párosítás"));
    // The server check runs before the transaction, as for a pairing.
    m_form->ZQuery_partner->PingServerAndReconnect();
    pairing::PairingService::Undone undone;
    try {
        undone = m_form->Pairing->UndoLast(pairing::Origin::PartnerPage);
    } catch (const pairing::EPairingRefused &) {
        // Nothing was written, but the lists should show why.
        ReadListsAgain();
        throw;
    }
    ReadListsAgain();
    DiscardQueuedInput(m_form);
    // A page of the sure band went back around pairs changed since, or broke
    // midway: say which.
    if (!undone.Refusals.isEmpty() || !undone.Failure.isEmpty())
        throw Exception(QStringLiteral("Visszavonva: %1").arg(pairing::UndoneText(undone)));
}

void PartnerUndo::ReadListsAgain() { ReadPartnerListsAgain(*m_form); }
