// The partner page: the billing list (left), the logistics list (right), the pair
// table between them, their name filters, counts and the pairing command.

#include "app/Unit1.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "pages/partner/PartnerLists.h"
#include "pairing/PairingService.h"
#include "widgets/QueuedInput.h"

// Case-insensitive prefix match done by the server on both sides; the box's text
// travels as a bound value, so % and _ keep their LIKE meaning and nothing else
// in it can change the statement.
// An empty box matches every name; saying so first spares the server an
// upper-casing of every name in the table (about a third of an unfiltered
// list's time). The statement is planned with the value known, so for an empty
// box only the first arm remains and otherwise only the LIKE, which the
// upper(nev) index serves. The rows are the same either way.
QString NameFilterLine(const char *column)
{
    return QStringLiteral("    AND ((($1::text = '') AND (%1 IS NOT NULL)) OR (UPPER(%1) LIKE UPPER($1::text || '%')))")
        .arg(QLatin1String(column));
}

TStrings LogisticsListTemplate()
{
    return {
        QStringLiteral("SELECT partner_4.kod, partner_4.nev"),
        QStringLiteral("   FROM partner_4"),
        QStringLiteral("   LEFT JOIN partner_kodok ON partner_4.kod = partner_kodok.partner_kod_4"),
        QStringLiteral("WHERE ((partner_kodok.partner_kod_3 is null)  OR (partner_kodok.partner_kod_3 = 0))  "),
        QStringLiteral("    AND (not(partner_4.kod = 0))"),
        {}, {}, {}, {}, {}, {}, {},
        QStringLiteral("ORDER BY 2"),
        {}, {}, {}, {},
    };
}

namespace {

void Reopen(TZQuery *query)
{
    query->Close();
    query->Open();
}

void ShowCount(QLabel *label, TZQuery &query) { label->setText(QString::number(query.RecordCount())); }

} // namespace

void TForm1::SetupPartnerQueries()
{
    ZQuery_partner_3->SQL = {
        QStringLiteral("SELECT partner_3.kod, partner_3.nev"),
        QStringLiteral("   FROM partner_3"),
        QStringLiteral("   LEFT JOIN partner_kodok ON partner_3.kod = partner_kodok.partner_kod_3"),
        QStringLiteral("WHERE ((partner_kodok.partner_kod_4 is null) OR (partner_kodok.partner_kod_4 = 0))   "),
        QStringLiteral("    AND (not(partner_3.kod = 0))"),
        {}, {}, {}, {}, {}, {}, {}, {},
        QStringLiteral("ORDER BY 2"),
    };
    ZQuery_partner_4->SQL = LogisticsListTemplate();
    ZQuery_partner->SQL = {
        QStringLiteral("SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 "),
        QStringLiteral("   FROM partner_kodok"),
        {}, {}, {}, {}, {},
    };
    ZQuery_partner_3->Fields = {
        {QStringLiteral("ZQuery_partner_3kod"), QStringLiteral("kod"), TFieldType::Integer, 0, true},
        {QStringLiteral("ZQuery_partner_3nev"), QStringLiteral("nev"), TFieldType::String, 120, true},
    };
    ZQuery_partner_4->Fields = {
        {QStringLiteral("ZQuery_partner_4kod"), QStringLiteral("kod"), TFieldType::Integer, 0, true},
        {QStringLiteral("ZQuery_partner_4nev"), QStringLiteral("nev"), TFieldType::String, 120, true},
    };
    ZQuery_partner->Fields = {
        {QStringLiteral("ZQuery_partnerpartner_kod_3"), QStringLiteral("partner_kod_3"), TFieldType::Integer},
        {QStringLiteral("ZQuery_partnernev_3"), QStringLiteral("nev_3"), TFieldType::String, 500},
        {QStringLiteral("ZQuery_partnerpartner_kod_4"), QStringLiteral("partner_kod_4"), TFieldType::Integer},
        {QStringLiteral("ZQuery_partnernev_4"), QStringLiteral("nev_4"), TFieldType::String, 500},
    };
}

void TForm1::ZQuery_partner_3BeforeOpen(TZQuery &DataSet)
{
    DataSet.SetSlotLine(kNameFilterLine, NameFilterLine("partner_3.nev"), {ToWin1250(Edit_partner_3->text())});
}

void TForm1::ZQuery_partner_4BeforeOpen(TZQuery &DataSet)
{
    DataSet.SetSlotLine(kNameFilterLine, NameFilterLine("partner_4.nev"), {ToWin1250(Edit_partner_4->text())});
}

void TForm1::ZQuery_partnerBeforeOpen(TZQuery &DataSet)
{
    DataSet.SQL[3] = QStringLiteral("WHERE (NOT((partner_kod_3 = 0) AND (partner_kod_4 = 0)))");
    if (RadioButton_csak_parnelkuliek->isChecked())
        DataSet.SQL[3] = QStringLiteral(
            "WHERE (NOT((partner_kod_3 = 0) AND (partner_kod_4 = 0))) AND ((partner_kod_3 is null) OR "
            "(partner_kod_4 is null) OR (partner_kod_3 = 0) OR (partner_kod_4 = 0))");
    if (RadioButton_csak_paroztatott->isChecked())
        DataSet.SQL[3] = QStringLiteral(
            "WHERE (NOT((partner_kod_3 = 0) AND (partner_kod_4 = 0))) AND ((not(partner_kod_3 is null)) and "
            "(not(partner_kod_4 is null)) and (not(partner_kod_3 = 0)) and (not(partner_kod_4 = 0)))");
}

void TForm1::ZQuery_partner_3AfterOpen(TZQuery &DataSet) { ShowCount(Label_t3, DataSet); }
void TForm1::ZQuery_partner_4AfterOpen(TZQuery &DataSet) { ShowCount(Label_t4, DataSet); }
void TForm1::ZQuery_partnerAfterOpen(TZQuery &DataSet) { ShowCount(Label_t3_t4, DataSet); }

void TForm1::ZQuery_partner_4AfterScroll(TZQuery &)
{
    if (!CheckBox_aut->isChecked())
        return;
    Edit_partner_3->setText(ZQuery_partner_4->FieldByName(QStringLiteral("nev")).AsString());
    Reopen(ZQuery_partner_3);
}

void TForm1::Edit_partner_3KeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(13))
        return;
    Reopen(ZQuery_partner_3);
}

void TForm1::Edit_partner_4KeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(13))
        return;
    Reopen(ZQuery_partner_4);
    Edit_partner_3->setText(Edit_partner_4->text());
    Reopen(ZQuery_partner_3);
}

void TForm1::DBGrid3DblClick(QObject *)
{
    Edit_partner_4->setText(ZQuery_partner_4->Active() ? ZQuery_partner_4->FieldByName(QStringLiteral("nev")).AsString()
                                                       : QString());
    Reopen(ZQuery_partner_4);
    Edit_partner_3->setText(Edit_partner_4->text());
    Reopen(ZQuery_partner_3);
}

void TForm1::SpeedButton1Click(QObject *)
{
    Edit_partner_4->setText(QString());
    Edit_partner_3->setText(QString());
    Reopen(ZQuery_partner_3);
    Reopen(ZQuery_partner_4);
}

void TForm1::Button1Click(QObject *)
{
    // Both partners first: with one side empty nothing may be deleted.
    if (ZQuery_partner_3->RecNo() < 0 || ZQuery_partner_4->RecNo() < 0)
        throw Exception(QStringLiteral("A párosításhoz jelöljön ki egy partnert a számlázó és a logisztika "
                                       "listájában is. Semmi sem változott"));
    const int kod3 = ZQuery_partner_3->FieldByName(QStringLiteral("kod")).AsInteger();
    const TParamValue nev3 = ZQuery_partner_3->FieldByName(QStringLiteral("nev")).Value();
    const int kod4 = ZQuery_partner_4->FieldByName(QStringLiteral("kod")).AsInteger();
    const TParamValue nev4 = ZQuery_partner_4->FieldByName(QStringLiteral("nev")).Value();

    ZQuery_partner->Close();
    // The superseded pairs go and the new one comes in one transaction: a failure
    // anywhere leaves partner_kodok as it was. Inside it no server check runs: a
    // lost session cannot be rescued there.
    ZQuery_partner->PingServerAndReconnect();
    const QString countBefore = Label_t3_t4->text();
    pairing::PairRequest request;
    request.Billing = {kod3, nev3};
    request.Logistics = {kod4, nev4};
    pairing::StoredPair stored;
    try {
        stored = Pairing->Store(request, {Pairing->Server()});
    } catch (...) {
        // The pair list was closed for the pairing: read the table, unchanged,
        // again, so that list and count agree. Without a session that answers at
        // once the list stays closed with its last count, and the operator sees
        // the first error, not this one.
        try {
            if (ZConnection1->Connected() && ZConnection1->Ping())
                ZQuery_partner->Open();
        } catch (...) {
        }
        if (!ZQuery_partner->Active())
            Label_t3_t4->setText(countBefore);
        throw;
    }
    try {
        // The pair list is read after COMMIT, not under the partner locks (on a
        // large table that read takes seconds, and every other pairing of these
        // partners would wait for it). It shows the new row where its Insert
        // would have put it.
        ZQuery_partner->Open();
        TParamValues row(size_t(ZQuery_partner->FieldCount()));
        const std::pair<const char *, TParamValue> cells[] = {{"partner_kod_3", stored.Inserted.Kod3},
                                                              {"nev_3", stored.Inserted.Nev3},
                                                              {"partner_kod_4", stored.Inserted.Kod4},
                                                              {"nev_4", stored.Inserted.Nev4}};
        for (const auto &[field, value] : cells)
            row[size_t(ZQuery_partner->FieldIndex(QLatin1String(field)))] = value;
        ZQuery_partner->ShowAsPosted(row);
        ShowCount(Label_t3_t4, *ZQuery_partner);

        ZQuery_partner_3->Close();
        ZQuery_partner_4->Close();
        ZQuery_partner_3->Open();
        ZQuery_partner_4->Open();
    } catch (const Exception &e) {
        // The pair is stored; only the lists behind it could not be read.
        DiscardQueuedInput(this);
        throw Exception(StoredButNotRead(stored, e.Message()));
    }
    // A second click that waited while this one ran must not pair the rows the
    // reopened lists now put first. (After a failure the error box blocks it.)
    DiscardQueuedInput(this);
    if (stored.ConfirmedAfterReconnect)
        throw Exception(QStringLiteral("Az adatbázis-kapcsolat a véglegesítés közben megszakadt. "
                                       "Újrakapcsolódás után ellenőrizve: A pár tárolva."));
}
