#include "app/Unit1.h"

#include "pages/partner/PartnerFollow.h"
#include "pages/review/ReviewPage.h"
#include "pages/suggestions/SuggestionsPage.h"

void TForm1::RadioButton_data(QObject *)
{
    // Arming an armed timer must not restart its countdown.
    if (!Timer1->isActive())
        Timer1->start();
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    Edit_partner_4->setText(QString());
    Edit_partner_3->setText(QString());
    ZConnection1->Disconnect();
    ZConnection1->Connect();
    FollowServer();
    // The item pair list is read too (a grid that stays empty for good would
    // only puzzle the operator), but last: its failure must not leave the
    // partner page empty.
    for (TZQuery *query : {ZQuery_tetel_3, ZQuery_tetel_4, ZQuery_partner, ZQuery_partner_3, ZQuery_partner_4,
                           ZQuery_tetel_kodok}) {
        query->Close();
        query->Open();
    }
}

void TForm1::FollowServer()
{
    if (Pairing->IsBound() && Pairing->SessionServer() != Pairing->Server()) {
        auto *next = new pairing::PairingService(*ZConnection1, this);
        next->AdoptHistory(Pairing->TakeHistory());
        // A page may still be inside a call of the old one (an error box's own
        // event loop runs timers).
        Pairing->deleteLater();
        Pairing = next;
    }
    Pairing->Server();
    m_partnerFollow->SetService(Pairing);
    Javaslatok->SetService(Pairing);
    BiztosParok->SetService(Pairing);
    BiztosNincsPar->SetService(Pairing);
}
