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
    if (pairing::Listen(m_service, service, this, &PairingPage::PartnersChanged)) {
        connect(service, &pairing::PairingService::PairsChanged, this, [this](const pairing::PartnerChange &change) {
            if (*change.Kind != pairing::PairKind::Partners())
                PartnersChanged(change);
        });
        connect(service, &pairing::PairingService::HistoryChanged, this, &PairingPage::KeepPromiseTrue);
    }
    KeepPromiseTrue();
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

void PairingPage::Say(const QString &text)
{
    m_promised = 0;
    m_status->setText(text);
}

void PairingPage::SayUndoable(const QString &before, const QString &promise, const QString &after)
{
    m_status->setText(before + promise + after);
    m_promised = m_service ? m_service->NewestMark() : 0;
    m_before = before;
    m_promise = promise;
    m_after = after;
}

void PairingPage::ReplaceEnd(const QString &end, const QString &by)
{
    const QString text = m_status->text();
    if (!text.endsWith(end))
        return;
    if (m_promised && m_after.endsWith(end))
        m_after = m_after.chopped(end.size()) + by; // the promise is kept
    m_status->setText(text.chopped(end.size()) + by);
}

void PairingPage::KeepPromiseTrue()
{
    if (!m_promised)
        return;
    // Ctrl+Z takes back the newest entry of the window's one history,
    // whichever page made it; the promise holds again once what came after
    // it has been taken back.
    if (m_service && m_service->NewestMark() == m_promised) {
        m_status->setText(m_before + m_promise + m_after);
        return;
    }
    QString now = m_before;
    if (!now.endsWith(QLatin1Char('.')))
        now += QLatin1Char('.');
    if (!m_service || !m_service->Holds(m_promised))
        now += QStringLiteral(" Ezt azóta egy másik oldalon visszavonták, vagy már nem vonható vissza.");
    now += m_service && m_service->CanUndo()
               ? QStringLiteral(" Ctrl+Z most ezt vonja vissza: %1.").arg(m_service->NewestText())
               : QStringLiteral(" Nincs több visszavonható párosítás.");
    m_status->setText(now + m_after);
}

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

QString PairingPage::KeyHelpText(QStringList keys)
{
    for (QString &key : keys)
        key.replace(QLatin1Char(' '), QChar::Nbsp);
    return keys.join(QStringLiteral("\u00A0\u00A0·  "));
}
