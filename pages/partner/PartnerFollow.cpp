/*
 * Turns the pairing changes heard from the service into one later read of the partner page's
 * lists. Changed sets m_stale and, if TabSheet2 is showing, asks ReadWhenShown to queue the read;
 * otherwise the tab's currentChanged signal asks for it. Several queued calls end in one read,
 * because the first clears the flag and the rest return.
 */
#include "pages/partner/PartnerFollow.h"

#include "app/Unit1.h"
#include "widgets/AppShell.h"

void ReadPartnerListsAgain(TForm1 &form)
{
    // All three close before the first opens, so a failing Open leaves the later lists closed, not
    // with old rows.
    for (TZQuery *query : {form.ZQuery_partner, form.ZQuery_partner_3, form.ZQuery_partner_4})
        query->Close();
    for (TZQuery *query : {form.ZQuery_partner, form.ZQuery_partner_3, form.ZQuery_partner_4})
        query->Open();
}

PartnerFollow::PartnerFollow(TForm1 *form) : QObject(form), m_form(form)
{
    setObjectName(QStringLiteral("PartnerFollow"));
    connect(form->PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_stale && m_form->PageControl1->currentWidget() == m_form->TabSheet2)
            ReadWhenShown();
    });
}

void PartnerFollow::SetService(pairing::PairingService *service)
{
    pairing::Listen(m_service, service, this, &PartnerFollow::Changed);
}

void PartnerFollow::Changed(const pairing::PartnerChange &change)
{
    if (change.By == pairing::Origin::PartnerPage)
        return; // the page's own handlers read on
    m_stale = true;
    if (m_form->PageControl1->currentWidget() == m_form->TabSheet2)
        ReadWhenShown();
}

void PartnerFollow::ReadWhenShown()
{
    // After the handler that stored has said so: a failure here is its own message.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_stale)
            return;
        // Cleared before the read: one that fails is not repeated until the next change.
        m_stale = false;
        Dispatch([this] { ReadPartnerListsAgain(*m_form); });
    }, Qt::QueuedConnection);
}
