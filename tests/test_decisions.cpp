// "Nincs párja" against the real server (schema/decision.sql through
// pairing::PairingService and the suggestions page): the decision's rows and
// journal, its undo, the refusals, a later pairing that ends it, two windows
// on the same partner at once (any isolation, through a proxy), the progress
// counts after every kind of write, and the page's key 0 with its lines.

#include "support/CommitCut.h"
#include "support/KindRows.h"
#include "support/TestSupport.h"

#include "app/Unit1.h"
#include "pages/partner/PartnerUndo.h"
#include "db/Win1250.h"
#include "pages/suggestions/SuggestionModels.h"
#include "pages/suggestions/SuggestionsPage.h"
#include "pairing/Operator.h"
#include "pairing/PairingService.h"
#include "pairing/Progress.h"

#include <QLabel>
#include <QPushButton>

#include <libpq-fe.h>

#include <memory>

using namespace testsupport;

namespace {

const QString kDb = QStringLiteral("kavro_test_decisions");

// Billing: the placeholder 0, Alfa (1), Béta (2). Logistics: Alfa (11,
// paired with 1), Béta (12, two half rows: one with NULL, one with 0 as the
// billing code), Gamma (13, no row).
const char *const kFixture = R"SQL(
SET client_min_messages = warning;
DROP TRIGGER IF EXISTS t_slow_insert ON partner_kodok;
TRUNCATE partner_3, partner_4, partner_kodok, partner_nincs_par, partner_kodok_naplo, kavro_napi_dontes,
         partner_foglalas;
INSERT INTO partner_3 (kod, nev) VALUES (0, '- nincs partner -'), (1, 'Alfa Kft'), (2, 'Béta Bt');
INSERT INTO partner_4 (kod, nev) VALUES (0, '- nincs partner -'), (11, 'Alfa Kft.'), (12, 'Béta Bt.'), (13, 'Gamma');
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES
    (1, 'Alfa Kft', 11, 'Alfa Kft.'), (NULL, NULL, 12, 'Béta Bt.'), (0, NULL, 12, NULL);
CREATE OR REPLACE FUNCTION t_sleep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_sleep(TG_ARGV[0]::float8);
    RETURN NULL;
END $$;
)SQL";

QString Value(const QString &sql) { return AdminValue(kDb, sql); }

QStringList Decisions() { return DecisionRows(kDb, pairing::PairKind::Partners()); }
QStringList Journal() { return JournalRows(kDb, pairing::PairKind::Partners()); }
QString KeptCounts() { return testsupport::KeptCounts(kDb, pairing::PairKind::Partners()); }
QString RecountedCounts() { return testsupport::RecountedCounts(kDb, pairing::PairKind::Partners()); }
QString Checksum() { return DecisionTablesChecksum(kDb, pairing::PairKind::Partners()); }
pairing::Partner Logistics(int kod) { return LogisticsOf(kDb, pairing::PairKind::Partners(), kod); }
pairing::PairRequest PairOf(int kod3, int kod4, bool requireUnpaired)
{
    return PairRequestOf(kDb, pairing::PairKind::Partners(), kod3, kod4, requireUnpaired);
}
pairing::PairRequest NoneOf(int kod4) { return NoneRequestOf(kDb, pairing::PairKind::Partners(), kod4); }
std::unique_ptr<TZConnection> Connect(int port = 0) { return ConnectTo(kDb, port); }

QString Label(const TForm1 &form, const char *name)
{
    const auto *label = form.Javaslatok->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QString();
}

} // namespace

class TestDecisions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        FreshDatabase(kDb);
        for (const char *script : {"suggest.sql", "journal.sql", "decision.sql", "queue.sql"})
            LoadSetupScript(kDb, QLatin1String(script));
        // A second run keeps the decisions and counts afresh.
        LoadSetupScript(kDb, QStringLiteral("decision.sql"));
    }
    void init() { AdminExec(kDb, QString::fromUtf8(kFixture)); }
    void cleanup() { ResetRoleIsolation(kDb); }

    // The decision replaces the partner's half rows by the data's own form,
    // records who and which name, journals itself, is heard, counts; the undo
    // brings every row back as it was.
    void decideAndUndo()
    {
        auto connection = Connect();
        pairing::PairingService service(*connection);
        std::vector<pairing::PartnerChange> heard;
        connect(&service, &pairing::PairingService::PartnersChanged, this,
                [&](const pairing::PartnerChange &change) { heard.push_back(change); });
        const QString before = TablesChecksum(kDb, {"partner_kodok"});
        QCOMPARE(KeptCounts(), QStringLiteral("3/1/0"));

        const pairing::StoredPair stored = service.DecideNone(Logistics(12), pairing::Origin::Suggestion,
                                                              {service.Server()});
        QVERIFY(stored.NoCounterpart);
        QCOMPARE(int(stored.Replaced.size()), 2);
        QCOMPARE(PairTable(kDb), QStringList({"0|- nincs partner -|12|Béta Bt.", "1|Alfa Kft|11|Alfa Kft."}));
        QCOMPARE(Decisions(), QStringList{"12|Béta Bt."});
        QCOMPARE(Value(QStringLiteral("SELECT gep || '|' || felhasznalo FROM partner_nincs_par")),
                 FromWin1250(pairing::HostNameForSession() + '|' + pairing::OperatingSystemUserForSession()));
        QCOMPARE(Journal(), QStringList{"nincs_par|0|12|2"});
        QCOMPARE(heard.size(), size_t(1));
        const pairing::PartnerChange change = heard.front();
        QVERIFY(change.NoCounterpart && !change.Undone);
        QCOMPARE(change.Logistics, QList<int>{12});
        QVERIFY(change.Billing.isEmpty());

        pairing::MergeProgress progress = pairing::ReadMergeProgress(*connection);
        QVERIFY(progress.Ready);
        QCOMPARE((QList<qint64>{progress.Total, progress.Paired, progress.NoCounterpart, progress.Left,
                                progress.TodayMine, progress.TodayAll}),
                 (QList<qint64>{3, 1, 1, 1, 1, 1}));

        const pairing::PairingService::Undone undone = service.UndoLast(pairing::Origin::Suggestion);
        QCOMPARE(pairing::UndoneText(undone), QStringLiteral("„Béta Bt.”: nincs párja"));
        QCOMPARE(TablesChecksum(kDb, {"partner_kodok"}), before);
        QCOMPARE(Decisions(), QStringList());
        QCOMPARE(Journal(), QStringList({"nincs_par|0|12|2", "visszavonas|0|12|2"}));
        QVERIFY(!service.CanUndo());
        QCOMPARE(heard.size(), size_t(2));
        QVERIFY(heard.back().Undone && heard.back().NoCounterpart);
        progress = pairing::ReadMergeProgress(*connection);
        QCOMPARE((QList<qint64>{progress.NoCounterpart, progress.Left, progress.TodayMine}), (QList<qint64>{0, 2, 0}));
    }

    // A page of decisions (the sure "no counterpart" band's): each in its own
    // transaction, a taken partner refused on its row, the rest stored as one
    // entry of the history that Ctrl+Z takes back as a whole.
    void pageOfDecisions()
    {
        auto connection = Connect();
        pairing::PairingService service(*connection);
        const QString before = TablesChecksum(kDb, {"partner_kodok", "partner_nincs_par"});
        std::vector<pairing::PairRequest> page{NoneOf(12), NoneOf(11), NoneOf(13)};
        for (pairing::PairRequest &request : page)
            request.From = pairing::Origin::Band;
        const auto outcome = service.StorePage(page, {service.Server()});
        QCOMPARE(int(outcome.size()), 3);
        QVERIFY(outcome[0].Stored && !outcome[1].Stored && outcome[2].Stored);
        QVERIFY2(outcome[1].Refusal.contains(QStringLiteral("párt kapott")), qPrintable(outcome[1].Refusal));
        QCOMPARE(Decisions(), QStringList({"12|Béta Bt.", "13|Gamma"}));
        QCOMPARE(Journal(), QStringList({"biztos_nincs_par|0|12|2", "biztos_nincs_par|0|13|0"}));

        const pairing::PairingService::Undone undone = service.UndoLast(pairing::Origin::Band);
        QCOMPARE(int(undone.Pairs.size()), 2);
        QVERIFY(!service.CanUndo());
        QCOMPARE(TablesChecksum(kDb, {"partner_kodok", "partner_nincs_par"}), before);
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // Nothing is written when the partner is taken by then; the refusal says
    // why in Hungarian.
    void decisionRefused_data()
    {
        QTest::addColumn<QString>("before"); // done by another operator first
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("said");
        QTest::newRow("paired") << QString() << 11 << QStringLiteral("párt kapott („Alfa Kft”)");
        QTest::newRow("decided by another")
            << QStringLiteral("SELECT kavro_nincs_par(12, 'nincs_par', 'masik-gep', 'masik')") << 12
            << QStringLiteral("már rögzítette, hogy nincs párja (masik@masik-gep");
        QTest::newRow("no longer listed") << QStringLiteral("DELETE FROM partner_4 WHERE kod = 13") << 13
                                          << QStringLiteral("már nem szerepel");
    }
    void decisionRefused()
    {
        QFETCH(QString, before);
        QFETCH(int, kod);
        QFETCH(QString, said);
        pairing::PairRequest request = NoneOf(kod);
        if (!before.isEmpty())
            AdminExec(kDb, before);
        const QString checksum = Checksum();
        auto connection = Connect();
        pairing::PairingService service(*connection);
        try {
            service.Store(request, {service.Server()});
            QFAIL("stored");
        } catch (const pairing::EPairingRefused &e) {
            QVERIFY2(e.Message().contains(said) && e.Message().contains(QStringLiteral("Semmi sem változott")),
                     qPrintable(e.Message()));
        }
        QCOMPARE(Checksum(), checksum);
        QVERIFY(!service.CanUndo());
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // A pairing of a decided partner on the partner page ends the decision in
    // its transaction, journaled; its undo brings the decision back. A page of
    // open partners (the suggestions) refuses such a partner instead.
    void laterPairingEndsTheDecision()
    {
        LaterPairingEndsTheDecision(kDb, pairing::PairKind::Partners(), QStringLiteral("rögzítette, hogy nincs párja"),
                                    QStringLiteral("12|Béta Bt."));
    }

    // Two windows act on one partner at the same moment: the first holds its
    // transaction open a while (a slow insert), the second comes meanwhile.
    // Exactly one wins; the second is refused in Hungarian and writes nothing,
    // whatever isolation the role starts with, also through a proxy.
    void twoWindowsAtOnce_data()
    {
        QTest::addColumn<QString>("first");  // "none" or "pair"
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("isolation");
        QTest::addColumn<bool>("proxy");
        for (const char *isolation : {"", "repeatable read", "serializable"})
            for (const auto &[first, second] : {std::pair{"none", "none"}, {"none", "pair"}, {"pair", "none"}})
                QTest::addRow("%s then %s, %s", first, second, *isolation ? isolation : "server default")
                    << first << second << isolation << false;
        QTest::newRow("none then none, through a proxy") << "none" << "none" << "" << true;
        QTest::newRow("pair then none, through a proxy") << "pair" << "none" << "" << true;
    }
    void twoWindowsAtOnce()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, isolation);
        QFETCH(bool, proxy);
        SetRoleIsolation(kDb, isolation);
        std::unique_ptr<ProxiedLine> through;
        if (proxy)
            through = std::make_unique<ProxiedLine>();
        auto request = [](const QString &what) { return what == QLatin1String("none") ? NoneOf(12) : PairOf(2, 12, true); };
        const TwoWindows windows =
            StoreInTwoWindowsAtOnce(kDb, pairing::PairKind::Partners(), request(first), request(second),
                                    proxy ? through->Port() : 0);
        QCOMPARE(windows.isolation, isolation.isEmpty() ? QStringLiteral("read committed") : isolation);
        QCOMPARE(windows.error, QString());
        QVERIFY2(windows.refusal.contains(QStringLiteral("Semmi sem változott")), qPrintable(windows.refusal));
        const bool none = first == QLatin1String("none");
        QCOMPARE(PairTable(kDb), none ? QStringList({"0|- nincs partner -|12|Béta Bt.", "1|Alfa Kft|11|Alfa Kft."})
                                      : QStringList({"1|Alfa Kft|11|Alfa Kft.", "2|Béta Bt|12|Béta Bt."}));
        QCOMPARE(Decisions(), none ? QStringList{"12|Béta Bt."} : QStringList());
        QCOMPARE(Journal().size(), 1);
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // The line is cut during the decision's COMMIT: asked after the
    // reconnect, the server tells whether it was stored; the operator hears
    // which, and the table is as the answer says.
    void commitOutcome_data() { AddStrikeRows(); }
    void commitOutcome()
    {
        QFETCH(bool, committed);
        ProxiedLine line;
        auto connection = Connect(line.Port());
        const SlowCommit slow(kDb, QStringLiteral("partner_nincs_par"), 0.5);
        const QString before = Checksum();
        pairing::StoredPair stored;
        QString error;
        {
            Meanwhile strike([&] { StrikeDuringCommit(kDb, line, committed, [] { return !Decisions().isEmpty(); }); });
            try {
                stored = pairing::StorePair(*connection, NoneOf(12));
            } catch (const Exception &e) {
                error = e.Message();
            }
            QCOMPARE(strike.Error(), QString());
        }
        if (committed) {
            QCOMPARE(error, QString());
            QVERIFY(stored.ConfirmedAfterReconnect);
            QCOMPARE(Decisions(), QStringList{"12|Béta Bt."});
            pairing::UndoPair(*connection, stored);
            QCOMPARE(Decisions(), QStringList());
        } else {
            QVERIFY2(error.endsWith(QStringLiteral("A döntés nem tárolódott.")), qPrintable(error));
            QCOMPARE(Checksum(), before);
        }
        QCOMPARE(KeptCounts(), RecountedCounts());
    }

    // The kept counts agree with counting the tables after every kind of
    // write: several statements, duplicates, an emptied table.
    void countsFollowEveryWrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("counts");
        QTest::newRow("a duplicate of a pair") << "INSERT INTO partner_kodok VALUES (1, 'Alfa Kft', 11, 'Alfa Kft.')"
                                               << "3/1/0";
        QTest::newRow("one of two duplicates goes")
            << "INSERT INTO partner_kodok VALUES (1, 'Alfa Kft', 11, 'x'); DELETE FROM partner_kodok WHERE nev_4 = 'x'"
            << "3/1/0";
        QTest::newRow("pairs in one statement")
            << "INSERT INTO partner_kodok VALUES (2, 'Béta Bt', 12, 'Béta Bt.'), (2, 'Béta Bt', 13, 'Gamma')"
            << "3/3/0";
        QTest::newRow("a half row made complete") << "UPDATE partner_kodok SET partner_kod_3 = 2 WHERE partner_kod_3 = 0"
                                                  << "3/2/0";
        QTest::newRow("a pair made half") << "UPDATE partner_kodok SET partner_kod_3 = 0 WHERE partner_kod_4 = 11"
                                          << "3/0/0";
        QTest::newRow("a decided partner leaves the list")
            << "SELECT kavro_nincs_par(13, 'nincs_par', 'g', 'f'); DELETE FROM partner_4 WHERE kod = 13" << "2/1/0";
        QTest::newRow("a partner's code changes")
            << "UPDATE partner_4 SET kod = 21 WHERE kod = 11" << "3/0/0";
        QTest::newRow("partners come") << "INSERT INTO partner_4 SELECT g, 'P ' || g FROM generate_series(100, 104) g"
                                       << "8/1/0";
        QTest::newRow("the pair table emptied") << "TRUNCATE partner_kodok" << "3/0/0";
        QTest::newRow("a grid edit pairs a decided partner")
            << "SELECT kavro_nincs_par(13, 'nincs_par', 'g', 'f'); "
               "UPDATE partner_kodok SET partner_kod_3 = 2 WHERE partner_kod_4 = 13"
            << "3/2/0";
    }
    void countsFollowEveryWrite()
    {
        QFETCH(QString, sql);
        QFETCH(QString, counts);
        AdminExec(kDb, sql);
        QCOMPARE(KeptCounts(), counts);
        QCOMPARE(RecountedCounts(), counts);
    }

    // Journal rows written before decision.sql ran count among their day's
    // decisions once it runs (it counts afresh): pairings less undos.
    void dayCountsFromAnEarlierJournal()
    {
        AdminExec(kDb, QStringLiteral(
            "ALTER TABLE partner_kodok_naplo DISABLE TRIGGER kavro_naplo_uj;"
            "INSERT INTO partner_kodok_naplo (gep, felhasznalo, muvelet) VALUES ('g', 'anna', 'javaslat'), "
            "  ('g', 'anna', 'parositas'), ('g', 'anna', 'visszavonas'), ('g', 'anna', 'nincs_par_vege'), "
            "  ('h', 'béla', 'biztos');"
            "ALTER TABLE partner_kodok_naplo ENABLE TRIGGER kavro_naplo_uj"));
        QCOMPARE(Value(QStringLiteral("SELECT ma_ez || '/' || ma_mind FROM kavro_haladas('g', 'anna')")),
                 QStringLiteral("0/0"));
        AdminExec(kDb, QStringLiteral("SELECT kavro_haladas_ujraszamol()"));
        QCOMPARE(Value(QStringLiteral("SELECT ma_ez || '/' || ma_mind FROM kavro_haladas('g', 'anna')")),
                 QStringLiteral("1/2"));
    }

    // The suggestions page: 0 decides, the next partner is shown, the progress
    // line counts it, Ctrl+Z brings it back; with nothing left the page says
    // the merge is complete. The partner page still lists the decided partner
    // on the logistics side (its row's billing code is 0).
    void pageKeyZero()
    {
        Boxes boxes;
        auto form = OpenSuggestionsWindow(kDb);
        QVERIFY(form);
        SuggestionsPage *page = form->Javaslatok;
        QCOMPARE(ShownPartner(*form), 12);
        QVERIFY2(Label(*form, "MergeProgress").contains(QStringLiteral("hátravan: 2")),
                 qPrintable(Label(*form, "MergeProgress")));

        QTest::keyClick(page->CandidateView(), Qt::Key_0);
        QCOMPARE(boxes.errors, QStringList());
        QCOMPARE(Decisions(), QStringList{"12|Béta Bt."});
        QCOMPARE(ShownPartner(*form), 13);
        QVERIFY2(Label(*form, "Status").contains(QStringLiteral("nincs párja")), qPrintable(Label(*form, "Status")));
        // Gamma resembles no billing name: what to do names the decision too.
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("NoCandidates"))->isVisible());
        QVERIFY2(Label(*form, "NoCandidates").contains(QStringLiteral("„Nincs párja (0)”")),
                 qPrintable(Label(*form, "NoCandidates")));
        QVERIFY2(Label(*form, "MergeProgress").contains(QStringLiteral("nincs párja: 1  ·  hátravan: 1  ·  ma döntött: Ön 1, mindenki 1")),
                 qPrintable(Label(*form, "MergeProgress")));

        form->RadioButton_csak_parnelkuliek->setChecked(true);
        form->Timer1Timer();
        QVERIFY(RowOf(form->ZQuery_partner_4, 12) >= 0);

        QTest::keyClick(page->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boxes.errors, QStringList());
        QCOMPARE(Decisions(), QStringList());
        QCOMPARE(ShownPartner(*form), 12);

        page->findChild<QPushButton *>(QStringLiteral("NoCounterpartButton"))->click();
        QTest::keyClick(page->CandidateView(), Qt::Key_0);
        QCOMPARE(boxes.errors, QStringList());
        QCOMPARE(Decisions(), QStringList({"12|Béta Bt.", "13|Gamma"}));
        QCOMPARE(page->CurrentQueueRow(), -1);
        QCOMPARE(Label(*form, "PartnerTitle"), pairing::MergeCompleteText());
        QVERIFY(Label(*form, "MergeProgress").contains(QStringLiteral("hátravan: 0")));
    }
    // The page's lines follow what changed elsewhere: a refusal re-reads the
    // counts with the queue, and the status never promises an undo that Ctrl+Z
    // (one history for the window's pages) would not do.
    void pageLinesFollowOtherPages()
    {
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_4 (kod, nev) VALUES (14, 'Zéta')"));
        Boxes boxes;
        auto form = OpenSuggestionsWindow(kDb);
        QVERIFY(form);
        SuggestionsPage *page = form->Javaslatok;
        const auto merge = [&] { return Label(*form, "MergeProgress"); };
        const auto status = [&] { return Label(*form, "Status"); };
        QCOMPARE(ShownPartner(*form), 12);
        QVERIFY2(merge().contains(QStringLiteral("hátravan: 3")), qPrintable(merge()));

        // Béta paired by another operator meanwhile: refused, and both the queue
        // and the counts show it.
        AdminExec(kDb, QStringLiteral("INSERT INTO partner_kodok VALUES (2, 'Béta Bt', 12, 'Béta Bt.')"));
        QTest::keyClick(page->CandidateView(), Qt::Key_0);
        QVERIFY(!boxes.TakeError().isEmpty());
        QCOMPARE(ShownPartner(*form), 13);
        QVERIFY2(merge().contains(QStringLiteral("hátravan: 2")), qPrintable(merge()));

        // Gamma decided here, taken back on the partner page.
        QTest::keyClick(page->CandidateView(), Qt::Key_0);
        QCOMPARE(status(), QStringLiteral("Rögzítve: „Gamma” – nincs párja (Ctrl+Z: visszavonás)."));
        QVERIFY2(merge().contains(QStringLiteral("hátravan: 1")), qPrintable(merge()));
        form->findChild<PartnerUndo *>()->UndoLastPairing();
        QCOMPARE(boxes.errors, QStringList());
        QCOMPARE(status(), QStringLiteral("Rögzítve: „Gamma” – nincs párja. Ezt azóta egy másik oldalon visszavonták, "
                                          "vagy már nem vonható vissza. Nincs több visszavonható párosítás."));
        QTRY_VERIFY2(merge().contains(QStringLiteral("hátravan: 2")), qPrintable(merge()));

        // Zéta, shown meanwhile, decided here; then another page decides Gamma:
        // Ctrl+Z now takes Gamma back, and the line says so before and after.
        QTRY_VERIFY(page->Queue()->Find(13) >= 0);
        QCOMPARE(ShownPartner(*form), 14);
        QTest::keyClick(page->CandidateView(), Qt::Key_0);
        QCOMPARE(Decisions(), QStringList{"14|Zéta"});
        form->Pairing->DecideNone(Logistics(13), pairing::Origin::PartnerPage, {});
        QCOMPARE(status(), QStringLiteral("Rögzítve: „Zéta” – nincs párja. Ctrl+Z most ezt vonja vissza: „Gamma”: "
                                          "nincs párja."));
        QTRY_VERIFY2(merge().contains(QStringLiteral("hátravan: 0")), qPrintable(merge()));
        QTest::keyClick(page->CandidateView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(boxes.errors, QStringList());
        QCOMPARE(Decisions(), QStringList{"14|Zéta"});
        QCOMPARE(status(), QStringLiteral("Visszavonva: „Gamma”: nincs párja."));
        QVERIFY2(merge().contains(QStringLiteral("hátravan: 1")), qPrintable(merge()));
    }

    // The page's pair loses its COMMIT's answer, after another operator
    // decided Gamma: whether the server stored the pair or not, the progress
    // line shows the database as it is then, and the session count and the
    // queue count the pair only when it was stored.
    void pageLinesAfterALostCommitAnswer_data() { AddStrikeRows(); }
    void pageLinesAfterALostCommitAnswer()
    {
        QFETCH(bool, committed);
        ProxiedLine line;
        Boxes boxes;
        auto form = OpenSuggestionsWindow(kDb, line.Port());
        QVERIFY(form);
        SuggestionsPage *page = form->Javaslatok;
        QCOMPARE(ShownPartner(*form), 12);
        QTest::keyClick(page->CandidateView(), Qt::Key_1);
        QCOMPARE(page->findChild<CandidateModel *>()->At(0).Kod, 2);
        AdminExec(kDb, QStringLiteral("SELECT kavro_nincs_par(13, 'nincs_par', 'masik-gep', 'masik')"));
        const SlowCommit slow(kDb, QStringLiteral("partner_kodok"), 0.5);
        {
            Meanwhile strike([&] {
                StrikeDuringCommit(kDb, line, committed, [] {
                    return AdminValue(kDb, QStringLiteral("SELECT count(*) FROM partner_kodok WHERE partner_kod_3 = 2")) ==
                           QLatin1String("1");
                });
            });
            QTest::keyClick(page->CandidateView(), Qt::Key_Return);
            QCOMPARE(strike.Error(), QString());
        }
        QCOMPARE(PairTable(kDb).contains(QStringLiteral("2|Béta Bt|12|Béta Bt.")), committed);
        if (committed) {
            QCOMPARE(boxes.errors, QStringList());
            QVERIFY2(Label(*form, "Status").contains(QStringLiteral("ellenőrizve: a pár tárolva")),
                     qPrintable(Label(*form, "Status")));
        } else {
            const QString error = boxes.TakeError();
            QVERIFY2(error.endsWith(QStringLiteral("A pár nem tárolódott.")), qPrintable(error));
        }
        QCOMPARE(Label(*form, "MergeProgress"), pairing::ProgressLine(pairing::ReadMergeProgress(*Connect())));
        QVERIFY2(Label(*form, "Progress").contains(QStringLiteral("ebben a munkamenetben: %1").arg(committed ? 1 : 0)),
                 qPrintable(Label(*form, "Progress")));
        QCOMPARE(page->Queue()->Find(12) >= 0, !committed);
    }
};

KAVRO_TEST_MAIN(TestDecisions)
#include "test_decisions.moc"
