#include "app/Unit1.h"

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
    // The item pair list is read too (a grid that stays empty for good would
    // only puzzle the operator), but last: its failure must not leave the
    // partner page empty.
    for (TZQuery *query : {ZQuery_tetel_3, ZQuery_tetel_4, ZQuery_partner, ZQuery_partner_3, ZQuery_partner_4,
                           ZQuery_tetel_kodok}) {
        query->Close();
        query->Open();
    }
}
