/*
 * Builds the main window and ties its parts together. The constructor makes the connection, the
 * queries and their data sources first, then the widgets that show them, then the event wiring,
 * and selects the initial radio buttons last; each step uses objects of the step before. No data
 * is read on the way: the constructor only arms Timer1, whose handler later connects and opens the
 * queries. From then on a newly selected radio button arms the same timer, so start-up and reload
 * take one path.
 */
#include "app/Unit1.h"

#include "app/Anchors.h"
#include "db/Settings.h"
#include "pages/partner/PartnerFollow.h"
#include "pages/partner/PartnerUndo.h"
#include "pages/review/ReviewPage.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "widgets/AppShell.h"
#include "widgets/PageHelp.h"

#include <QPainter>

// Set at the start of the constructor, before the components exist. With several windows it points
// to the one built last.
TForm1 *Form1 = nullptr;

namespace {

// Design sizes of the window and of a tab page. The coordinates in BuildLayout refer to them, and
// SetAnchors measures the distances to the right and bottom edges against them.
const QSize kClient(1013, 517);
const QSize kPage(1005, 451);

template <class W> W *Make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    W *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The size is measured once, from the caption given here and the font the label has at this
// moment. A later setText does not resize the label, so the counts shown by the Label_t labels
// have the width of their first captions.
QLabel *MakeLabel(QWidget *parent, const char *name, int x, int y, const QString &caption)
{
    QLabel *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// A white cross on an orange-red disc.
QIcon CrossIcon()
{
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels, so it is cleared before the disc is drawn; the corners
    // stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 69, 0));
    // The disc runs from 0.5 to 15.5, which keeps its smoothed edge inside the 16 pixels.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
    return QIcon(pixmap);
}

TDataSource *MakeSource(QObject *owner, const char *name, TZQuery *query, std::vector<TColumn> columns = {})
{
    TDataSource *source = new TDataSource(owner);
    source->setObjectName(QLatin1String(name));
    source->Columns = std::move(columns);
    source->SetDataSet(query);
    return source;
}

// Each call links one neighbouring pair: three widgets a, b, c give a to b, then b to c. The
// widgets must already exist and belong to the same window.
void ChainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("KAVRO adatbázis egyesítés előkészítés"));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    // Set before any child is made, because children take their font from the parent and both
    // MakeLabel and FitCaptions measure captions with it.
    setFont(font);
    setPalette(QApplication::palette("QPushButton"));
    setAutoFillBackground(true);
    resize(kClient);
    move(0, 0);

    // Read once here. ZConnection1BeforeConnect copies this field at a connect and does not read
    // the setting again.
    RemoteHostName = RemoteHostSetting();

    // The connection is not opened while the window is being built.
    ZConnection1 = new TZConnection(this);
    ZConnection1->setObjectName(QStringLiteral("ZConnection1"));
    Pairing = new pairing::PairingService(*ZConnection1, this);

    auto makeQuery = [this](const char *name) {
        TZQuery *query = new TZQuery(this);
        query->setObjectName(QLatin1String(name));
        query->SetConnection(ZConnection1);
        return query;
    };
    ZQuery_tetel_3 = makeQuery("ZQuery_tetel_3");
    ZQuery_tetel_4 = makeQuery("ZQuery_tetel_4");
    ZQuery_tetel_kodok = makeQuery("ZQuery_tetel_kodok");
    ZQuery_partner = makeQuery("ZQuery_partner");
    ZQuery_partner_3 = makeQuery("ZQuery_partner_3");
    ZQuery_partner_4 = makeQuery("ZQuery_partner_4");
    SetupItemQueries();
    SetupPartnerQueries();

    DataSource_tetel_3 = MakeSource(this, "DataSource_tetel_3", ZQuery_tetel_3);
    DataSource_tetel_4 = MakeSource(this, "DataSource_tetel_4", ZQuery_tetel_4);
    DataSource_tetel_kodok = MakeSource(this, "DataSource_tetel_kodok", ZQuery_tetel_kodok);
    DataSource_partner = MakeSource(this, "DataSource_partner", ZQuery_partner,
                                    {{"nev_3", 250}, {"nev_4", 250}, {"partner_kod_3"}, {"partner_kod_4"}});
    DataSource_partner_3 = MakeSource(this, "DataSource_partner_3", ZQuery_partner_3, {{"nev", 195}, {"kod"}});
    DataSource_partner_4 = MakeSource(this, "DataSource_partner_4", ZQuery_partner_4, {{"nev", 194}, {"kod"}});

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // RadioButton_data leaves a running countdown alone, so clicks at 0, 200 and 400 ms lead to
    // one reload at about 500 ms. The timer is a repeating one; Timer1Timer stops it first.
    Timer1->setInterval(500);

    BuildLayout();
    WireEvents();
    new PartnerUndo(this);
    m_partnerFollow = new PartnerFollow(this);
    m_partnerFollow->SetService(Pairing);
    // The timeout needs a running event loop, so FormCreate has made its selections before
    // Timer1Timer first connects. Its toggled signals find the timer already active and change
    // nothing.
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1()
{
    // The session ends with the window; the grids go before their queries.
    ZConnection1->Disconnect();
    // Another window may have taken Form1 over since; its pointer must survive this one's end.
    if (Form1 == this)
        Form1 = nullptr;
}

// Each control is placed at its design coordinates first and anchored afterwards, since SetAnchors
// takes the current geometry as the design geometry.
void TForm1::BuildLayout()
{
    Panel1 = Make<QFrame>(this, "Panel1", 0, 0, kClient.width(), 38);
    SetAnchors(Panel1, akLeft | akTop | akRight, kClient);
    GroupBox1 = Make<QGroupBox>(Panel1, "GroupBox1", 748, 0, 261, 33);
    GroupBox1->setTitle(QStringLiteral(" adatok használatának helye "));
    RadioButton_data_local = Make<QRadioButton>(GroupBox1, "RadioButton_data_local", 16, 11, 113, 17);
    RadioButton_data_local->setText(QStringLiteral("localhost"));
    RadioButton_data_tarnovik = Make<QRadioButton>(GroupBox1, "RadioButton_data_tarnovik", 135, 11, 113, 17);
    RadioButton_data_tarnovik->setText(QStringLiteral("tarnovik"));

    PageControl1 = Make<QTabWidget>(this, "PageControl1", 0, 38, 1013, 479);
    // The rectangle ends exactly at the window's right and bottom edges (38 + 479 = 517), so both
    // far gaps are 0. A window of 1213 by 617 gives it 1213 by 579.
    SetAnchors(PageControl1, akLeft | akTop | akRight | akBottom, kClient);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    // The pages join the tab widget before they are filled, so that they already have the window's
    // font when their labels and captions are measured.
    PageControl1->addTab(TabSheet1, QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet2, QStringLiteral("PARTNER egyesítés"));
    // SetAnchors applies its result at once against the parent's current size, and FitCaptions
    // reads the parent's width, so the pages must have their design size while they are filled.
    // The tab widget resizes them later and the keeper follows.
    TabSheet1->resize(kPage);
    TabSheet2->resize(kPage);

    // Item page.
    DBGrid_tetel_3 = Make<TDBGrid>(TabSheet1, "DBGrid_tetel_3", 3, 48, 335, 400);
    DBGrid_tetel_4 = Make<TDBGrid>(TabSheet1, "DBGrid_tetel_4", 663, 48, 339, 400);
    DBGrid_tetel_kodok = Make<TDBGrid>(TabSheet1, "DBGrid_tetel_kodok", 344, 48, 313, 377);
    Edit_tetel_4 = Make<QLineEdit>(TabSheet1, "Edit_tetel_4", 795, 21, 193, 21);
    Edit_tetel_4->setText(QStringLiteral("Edit_tetel_4"));
    Edit_tetel_3 = Make<QLineEdit>(TabSheet1, "Edit_tetel_3", 91, 21, 193, 21);
    Edit_tetel_3->setText(QStringLiteral("Edit_tetel_3"));
    DBGrid_tetel_3->SetDataSource(DataSource_tetel_3);
    DBGrid_tetel_4->SetDataSource(DataSource_tetel_4);
    DBGrid_tetel_kodok->SetDataSource(DataSource_tetel_kodok);
    ChainTabOrder({DBGrid_tetel_3, DBGrid_tetel_4, DBGrid_tetel_kodok, Edit_tetel_4, Edit_tetel_3});

    // Partner page.
    QWidget *page = TabSheet2;
    Label1 = MakeLabel(page, "Label1", 3, 24, QStringLiteral("számlázó"));
    Label2 = MakeLabel(page, "Label2", 672, 24, QStringLiteral("logisztika"));
    SetAnchors(Label2, akTop | akRight, kPage);
    SpeedButton1 = Make<QToolButton>(page, "SpeedButton1", 979, 20, 23, 22);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(CrossIcon());
    SpeedButton1->setIconSize(QSize(16, 16));
    SetAnchors(SpeedButton1, akTop | akRight, kPage);

    // The middle grid takes all extra width: DBGrid2 keeps its width and DBGrid3 only moves. On a
    // page 1105 wide DBGrid1 is 413 wide and ends at 757, DBGrid3 starts at 763, and the gap is 6
    // as in the design.
    DBGrid1 = Make<TDBGrid>(page, "DBGrid1", 344, 48, 313, 337);
    SetAnchors(DBGrid1, akLeft | akTop | akRight | akBottom, kPage);
    DBGrid2 = Make<TDBGrid>(page, "DBGrid2", 3, 48, 335, 368);
    SetAnchors(DBGrid2, akLeft | akTop | akBottom, kPage);
    DBGrid3 = Make<TDBGrid>(page, "DBGrid3", 663, 48, 338, 368);
    SetAnchors(DBGrid3, akTop | akRight | akBottom, kPage);
    DBGrid2->SetReadOnlyRowSelect(true);
    DBGrid3->SetReadOnlyRowSelect(true);
    DBGrid1->SetDataSource(DataSource_partner);
    DBGrid2->SetDataSource(DataSource_partner_3);
    DBGrid3->SetDataSource(DataSource_partner_4);

    Edit_partner_3 = Make<QLineEdit>(page, "Edit_partner_3", 91, 21, 247, 21);
    // Stands in the box only until the first Timer1Timer, which clears both partner boxes before
    // it reopens the lists.
    Edit_partner_3->setText(QStringLiteral("Edit_partner_3"));
    Edit_partner_4 = Make<QLineEdit>(page, "Edit_partner_4", 744, 21, 229, 21);
    Edit_partner_4->setText(QStringLiteral("Edit_partner_4"));
    SetAnchors(Edit_partner_4, akTop | akRight, kPage);

    Button1 = Make<QPushButton>(page, "Button1", 582, 391, 75, 25);
    Button1->setText(QStringLiteral("párosítás"));
    // Follows the lower edge of DBGrid1. On a page 551 high the grid ends at 485 and the button
    // starts at 491, the same 6 pixels apart as in the design.
    SetAnchors(Button1, akLeft | akBottom, kPage);

    GroupBox2 = Make<QGroupBox>(page, "GroupBox2", 344, 9, 313, 33);
    GroupBox2->setTitle(QStringLiteral(" összerendezett tételek táblája "));
    RadioButton_mindentetel = Make<QRadioButton>(GroupBox2, "RadioButton_mindentetel", 16, 11, 113, 17);
    RadioButton_mindentetel->setText(QStringLiteral("minden tétel"));
    RadioButton_csak_parnelkuliek = Make<QRadioButton>(GroupBox2, "RadioButton_csak_parnelkuliek", 103, 11, 114, 17);
    RadioButton_csak_parnelkuliek->setText(QStringLiteral("csak pár nélküliek"));
    RadioButton_csak_paroztatott = Make<QRadioButton>(GroupBox2, "RadioButton_csak_paroztatott", 211, 11, 80, 17);
    RadioButton_csak_paroztatott->setText(QStringLiteral("pároztatott"));

    Panel2 = Make<QFrame>(page, "Panel2", 3, 422, 999, 26);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Below the grids, which grow with the window's height.
    SetAnchors(Panel2, akLeft | akBottom, kPage);
    Label_t3 = MakeLabel(Panel2, "Label_t3", 8, 8, QStringLiteral("Label_t3"));
    Label_t3_t4 = MakeLabel(Panel2, "Label_t3_t4", 347, 6, QStringLiteral("Label_t3_t4"));
    // These labels sit in Panel2, so its own size is the design parent, not kPage.
    SetAnchors(Label_t3_t4, akTop | akRight, Panel2->size());
    Label_t4 = MakeLabel(Panel2, "Label_t4", 669, 6, QStringLiteral("Label_t4"));
    SetAnchors(Label_t4, akTop | akRight, Panel2->size());

    CheckBox_aut = Make<QCheckBox>(page, "CheckBox_aut", 744, 1, 229, 17);
    CheckBox_aut->setText(QStringLiteral("automatikus szűrés"));
    // May run this late because no radio button or check box here is anchored. A keeper would put
    // an anchored one back to its earlier width at the next resize.
    for (QWidget *parent : {static_cast<QWidget *>(GroupBox1), static_cast<QWidget *>(GroupBox2), page})
        FitCaptions(parent);

    ChainTabOrder({DBGrid1, DBGrid2, DBGrid3, Edit_partner_3, Edit_partner_4, Button1, RadioButton_mindentetel,
                   RadioButton_csak_parnelkuliek, RadioButton_csak_paroztatott, CheckBox_aut});
    ChainTabOrder({PageControl1, RadioButton_data_local, RadioButton_data_tarnovik});

    // Suggestions page, after the two specified ones.
    Javaslatok = new SuggestionsPage(*ZConnection1, Pairing);
    Javaslatok->setObjectName(QStringLiteral("Javaslatok"));
    PageControl1->addTab(Javaslatok, QStringLiteral("Javaslatok"));
    BiztosParok = new ReviewPage(*ZConnection1, Pairing);
    BiztosParok->setObjectName(QStringLiteral("BiztosParok"));
    PageControl1->addTab(BiztosParok, QStringLiteral("Biztos párok"));
    // The parent is spelt out as null only to reach the band argument after it.
    BiztosNincsPar = new ReviewPage(*ZConnection1, Pairing, nullptr, ReviewPage::Band::NoCounterpart);
    BiztosNincsPar->setObjectName(QStringLiteral("BiztosNincsPar"));
    PageControl1->addTab(BiztosNincsPar, QStringLiteral("Biztosan nincs párja"));
    // F1 on every page: its keys and what it is for.
    PageHelp::Install(PageControl1);

    // QTabWidget makes the first page added the current one, which is TabSheet1, so the partner
    // page has to be chosen explicitly.
    PageControl1->setCurrentWidget(TabSheet2);
}

// Runs after BuildLayout, whose widgets it connects, and before the first connect, so that the
// hooks of the connection and the queries are in place by then.
void TForm1::WireEvents()
{
    connect(Timer1, &QTimer::timeout, this, [this] { Dispatch([this] { Timer1Timer(); }); });
    // The three filter buttons of GroupBox2 share the handler of the two location buttons, so a
    // change of filter also goes through the whole reload, reconnect included.
    for (QRadioButton *button : {RadioButton_data_local, RadioButton_data_tarnovik, RadioButton_mindentetel,
                                 RadioButton_csak_parnelkuliek, RadioButton_csak_paroztatott}) {
        // Only a change of selection counts: choosing the checked button raises nothing.
        connect(button, &QRadioButton::toggled, this, [this, button](bool checked) {
            // A change within a group raises toggled twice, off for the old button and on for the
            // new one; only the second passes, so the handler runs once.
            if (checked)
                Dispatch([&] { RadioButton_data(button); });
        });
    }
    ZConnection1->BeforeConnect = [this](TZConnection &sender) { ZConnection1BeforeConnect(sender); };
    // A first start without a settings file tries "tarnovik": say where its name is set.
    ZConnection1->HostHint = [this] { return RadioButton_data_tarnovik->isChecked() ? RemoteHostHint() : QString(); };

    // Turns Enter in a box into a call of its KeyPress handler with key 13. No other key reaches
    // the handlers this way, and what a handler writes back into the key is dropped.
    auto onEnter = [this](QLineEdit *edit, void (TForm1::*handler)(QObject *, QChar &)) {
        connect(edit, &QLineEdit::returnPressed, this, [this, edit, handler] {
            Dispatch([&] {
                QChar key(13);
                (this->*handler)(edit, key);
            });
        });
    };
    onEnter(Edit_partner_3, &TForm1::Edit_partner_3KeyPress);
    onEnter(Edit_partner_4, &TForm1::Edit_partner_4KeyPress);
    onEnter(Edit_tetel_3, &TForm1::Edit_tetel_3KeyPress);
    onEnter(Edit_tetel_4, &TForm1::Edit_tetel_4KeyPress);

    DBGrid3->OnDblClick = [this] { DBGrid3DblClick(DBGrid3); };
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { Dispatch([this] { SpeedButton1Click(SpeedButton1); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Dispatch([this] { Button1Click(Button1); }); });

    ZQuery_partner_3->BeforeOpen = [this](TZQuery &q) { ZQuery_partner_3BeforeOpen(q); };
    ZQuery_partner_3->AfterOpen = [this](TZQuery &q) { ZQuery_partner_3AfterOpen(q); };
    ZQuery_partner_4->BeforeOpen = [this](TZQuery &q) { ZQuery_partner_4BeforeOpen(q); };
    ZQuery_partner_4->AfterOpen = [this](TZQuery &q) { ZQuery_partner_4AfterOpen(q); };
    ZQuery_partner_4->AfterScroll = [this](TZQuery &q) { ZQuery_partner_4AfterScroll(q); };
    ZQuery_partner->BeforeOpen = [this](TZQuery &q) { ZQuery_partnerBeforeOpen(q); };
    ZQuery_partner->AfterOpen = [this](TZQuery &q) { ZQuery_partnerAfterOpen(q); };
    ZQuery_tetel_3->BeforeOpen = [this](TZQuery &q) { ZQuery_tetel_3BeforeOpen(q); };
    ZQuery_tetel_4->BeforeOpen = [this](TZQuery &q) { ZQuery_tetel_4BeforeOpen(q); };

    // A count keeps following the rows its list shows, also when the operator
    // deletes or adds a row in the grid; a list that closes keeps its last count.
    for (const auto &[source, label] : {std::pair{DataSource_partner_3, Label_t3}, std::pair{DataSource_partner_4, Label_t4},
                                        std::pair{DataSource_partner, Label_t3_t4}}) {
        // The init captures copy the two pointers, because a structured binding cannot be captured
        // by name before C++20.
        auto follow = [source = source, label = label] {
            // A reset may also come from a list that is closing; the Active test leaves the label
            // as it is then.
            if (TZQuery *query = source->DataSet(); query && query->Active())
                label->setText(QString::number(query->RecordCount()));
        };
        // The label is the context object, so the connection ends with it and follow cannot write
        // to a deleted label.
        connect(source, &QAbstractItemModel::rowsInserted, label, follow);
        connect(source, &QAbstractItemModel::rowsRemoved, label, follow);
        connect(source, &QAbstractItemModel::modelReset, label, follow);
    }
}

void TForm1::FormCreate()
{
    // Radio buttons exclude one another among children of the same parent, so each group box has a
    // selection of its own: one here, one on the next line.
    RadioButton_data_tarnovik->setChecked(true);
    RadioButton_csak_parnelkuliek->setChecked(true);
    CheckBox_aut->setChecked(false);
}

void TForm1::ZConnection1BeforeConnect(TZConnection &)
{
    // The host is chosen anew at each connect, so a changed selection takes effect with the next
    // Timer1Timer, which disconnects and connects again. The two buttons exclude each other, so at
    // most one branch runs; with neither checked HostName stays as it was.
    if (RadioButton_data_tarnovik->isChecked())
        ZConnection1->HostName = RemoteHostName;
    if (RadioButton_data_local->isChecked())
        ZConnection1->HostName = QStringLiteral("localhost");
}
