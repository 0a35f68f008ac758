#include "widgets/PairingPage.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

PairingPage::PairingPage(TZConnection &connection, QWidget *parent) : QWidget(parent), m_connection(connection)
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 8);
    // A long name or a partial store makes a long line; its end (Ctrl+Z, what
    // comes next) must stay in sight.
    m_status->setWordWrap(true);
}

void PairingPage::HookUp(pairing::PairingService *service)
{
    // The partners' changes through Listen; the other kinds' are heard here
    // (Listen lets go of the earlier service's connections, these too).
    if (pairing::Listen(m_service, service, this, &PairingPage::PartnersChanged))
        connect(service, &pairing::PairingService::PairsChanged, this, [this](const pairing::PartnerChange &change) {
            if (*change.Kind != pairing::PairKind::Partners())
                PartnersChanged(change);
        });
}

bool PairingPage::UndoReady(const QString &nothing)
{
    if (m_busy)
        return false;
    if (!m_service || !m_service->CanUndo()) {
        Say(nothing);
        return false;
    }
    return true;
}

void PairingPage::Say(const QString &text) { m_status->setText(text); }

void PairingPage::MakeKindChoice()
{
    // Alt+P and Alt+T choose the kind from anywhere on the page.
    m_partnersChoice = new QRadioButton(QStringLiteral("&Partnerek"), this);
    m_partnersChoice->setObjectName(QStringLiteral("PartnersChoice"));
    m_partnersChoice->setChecked(true);
    m_itemsChoice = new QRadioButton(QStringLiteral("&Tételek"), this);
    m_itemsChoice->setObjectName(QStringLiteral("ItemsChoice"));
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_partnersChoice);
    kinds->addButton(m_itemsChoice);
}
