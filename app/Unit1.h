#pragma once

#include "db/ZConnection.h"
#include "db/ZDataset.h"
#include "pairing/PairingService.h"
#include "widgets/DBGrid.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

// The main window. It owns every component of the program; every handler is one
// of its methods. The handlers of the two pages live beside their pages
// (pages/partner, pages/items), the reload cycle in ReloadCycle.cpp.
class SuggestionsPage;
class ReviewPage;
class PartnerFollow;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Non-visual components.
    TZConnection *ZConnection1;
    TZQuery *ZQuery_tetel_3;
    TZQuery *ZQuery_tetel_4;
    TZQuery *ZQuery_tetel_kodok;
    TZQuery *ZQuery_partner;
    TZQuery *ZQuery_partner_3;
    TZQuery *ZQuery_partner_4;
    TDataSource *DataSource_tetel_3;
    TDataSource *DataSource_tetel_4;
    TDataSource *DataSource_tetel_kodok;
    TDataSource *DataSource_partner;
    TDataSource *DataSource_partner_3;
    TDataSource *DataSource_partner_4;
    QTimer *Timer1;

    // Top band.
    QFrame *Panel1;
    QGroupBox *GroupBox1;
    QRadioButton *RadioButton_data_local;
    QRadioButton *RadioButton_data_tarnovik;

    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QWidget *TabSheet2;

    // Item page.
    TDBGrid *DBGrid_tetel_3;
    TDBGrid *DBGrid_tetel_4;
    TDBGrid *DBGrid_tetel_kodok;
    QLineEdit *Edit_tetel_4;
    QLineEdit *Edit_tetel_3;

    // Partner page.
    QLabel *Label1;
    QLabel *Label2;
    QToolButton *SpeedButton1;
    TDBGrid *DBGrid1;
    TDBGrid *DBGrid2;
    TDBGrid *DBGrid3;
    QLineEdit *Edit_partner_3;
    QLineEdit *Edit_partner_4;
    QPushButton *Button1;
    QGroupBox *GroupBox2;
    QRadioButton *RadioButton_mindentetel;
    QRadioButton *RadioButton_csak_parnelkuliek;
    QRadioButton *RadioButton_csak_paroztatott;
    QFrame *Panel2;
    QLabel *Label_t3;
    QLabel *Label_t3_t4;
    QLabel *Label_t4;
    QCheckBox *CheckBox_aut;

    // Suggestions page (a class of its own, pages/suggestions).
    SuggestionsPage *Javaslatok;
    // Review page of the sure band (a class of its own, pages/review).
    ReviewPage *BiztosParok;
    ReviewPage *BiztosNincsPar; // the band of partners sure to have no counterpart

    // The remote server's host name (the "tarnovik" data location).
    QString RemoteHostName;

    // Every store, undo and "what changed" of this window's pages; bound to the
    // server of the data location, with the window's pairings for Ctrl+Z.
    pairing::PairingService *Pairing;

    // Start-up and reload cycle.
    void FormCreate();
    void Timer1Timer();
    void RadioButton_data(QObject *Sender);
    void ZConnection1BeforeConnect(TZConnection &Sender);
    // After a reconnect: a session on another server gets a pairing service of
    // its own, which takes the window's pairings over; the pages are told.
    void FollowServer();

    // Partner page.
    void ZQuery_partner_3BeforeOpen(TZQuery &DataSet);
    void ZQuery_partner_4BeforeOpen(TZQuery &DataSet);
    void ZQuery_partnerBeforeOpen(TZQuery &DataSet);
    void ZQuery_partner_3AfterOpen(TZQuery &DataSet);
    void ZQuery_partner_4AfterOpen(TZQuery &DataSet);
    void ZQuery_partnerAfterOpen(TZQuery &DataSet);
    void ZQuery_partner_4AfterScroll(TZQuery &DataSet);
    void Edit_partner_3KeyPress(QObject *Sender, QChar &Key);
    void Edit_partner_4KeyPress(QObject *Sender, QChar &Key);
    void DBGrid3DblClick(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void Button1Click(QObject *Sender);

    // Item page.
    void ZQuery_tetel_3BeforeOpen(TZQuery &DataSet);
    void ZQuery_tetel_4BeforeOpen(TZQuery &DataSet);
    void Edit_tetel_3KeyPress(QObject *Sender, QChar &Key);
    void Edit_tetel_4KeyPress(QObject *Sender, QChar &Key);

    // Statements without a result, each with the server check of a list.
    bool ExecSQLText(const QString &text);
    bool ExecSQLTextOn(const QString &text, TZConnection *connection);
    bool ExecSQLLines(const QStringList &lines, TZConnection *connection);

private:
    void BuildLayout();
    void SetupPartnerQueries();
    void SetupItemQueries();
    void WireEvents();

    PartnerFollow *m_partnerFollow;
};

extern TForm1 *Form1;
