// kavro_bench: figures of the window's lists against raw libpq and against Qt's
// SQL module, printed as rows of a Markdown table. scripts/bench.sh builds the
// data sets and runs this once per data set and index state.
//
//   kavro_bench --db NAME [--small-db NAME] [--port P] [--label 1M] [--indexes yes|no]
//               [--reps N] [--figures 1,2,3,4,5,6,7,8] [--latin-db NAME] [--header]
//
// Every comparison runs its two sides alternately (A, B, A, B, ...) after one
// warm-up each and reports the medians; memory figures run every variant in a
// child process of its own (--child KIND) and read its peak resident size.

#include "CountingProxy.h"
#include "PgPass.h"

#include "app/Unit1.h"
#include "db/Exceptions.h"
#include "db/Win1250.h"
#include "widgets/AppShell.h"

#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlResult>
#include <QTableView>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

// ---- options ---------------------------------------------------------------

struct Options {
    QString db;
    QString smallDb; // figure 4's 1k-row list
    int port = 0;    // the server's; 0: PGPORT
    QString label;   // data set label, e.g. "1M"
    QString indexes = QStringLiteral("yes");
    int reps = 5;
    std::set<int> figures{1, 2, 3, 4, 5, 6};
    bool header = false;
    QString child;
    QString broadFilter = QStringLiteral("Budai");
    // Figure 8: a copy of db where some logistics names are spelt as a Latin-1
    // system leaves them ("õ" for "ő"), which WIN1250 cannot carry.
    QString latinDb;
};

// Filled once in main before any figure runs. The table helpers and figures read it directly.
Options g_opts;

// Ends the run from any depth: main catches the exception, prints the message and returns 1.
[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

Options ParseArgs(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                Fail(QStringLiteral("missing value after %1").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--db"))
            o.db = value();
        else if (a == QLatin1String("--small-db"))
            o.smallDb = value();
        else if (a == QLatin1String("--port"))
            o.port = value().toInt();
        else if (a == QLatin1String("--label"))
            o.label = value();
        else if (a == QLatin1String("--indexes"))
            o.indexes = value();
        else if (a == QLatin1String("--reps"))
            o.reps = std::max(1, value().toInt());
        else if (a == QLatin1String("--figures")) {
            o.figures.clear();
            for (const QString &f : value().split(QLatin1Char(','), Qt::SkipEmptyParts))
                o.figures.insert(f.toInt());
        } else if (a == QLatin1String("--header"))
            o.header = true;
        else if (a == QLatin1String("--child"))
            o.child = value();
        else if (a == QLatin1String("--filter"))
            o.broadFilter = value();
        else if (a == QLatin1String("--latin-db"))
            o.latinDb = value();
        else
            Fail(QStringLiteral("unknown argument %1").arg(a));
    }
    if (o.port == 0)
        o.port = qEnvironmentVariableIntValue("PGPORT");
    if (o.port == 0)
        o.port = 5432;
    if (o.label.isEmpty())
        o.label = o.db;
    if (o.db.isEmpty() && !o.header)
        Fail(QStringLiteral("--db is required"));
    return o;
}

// ---- measuring -------------------------------------------------------------

double NowMs()
{
    using namespace std::chrono;
    // The steady clock never steps back, so differences stay valid when the system time is
    // adjusted.
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, because sorting would otherwise reorder the caller's samples. An odd count gives
// the middle value, an even one the mean of the middle two: 1, 2, 4, 9 gives 3. No samples give 0.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double TimeMs(const std::function<void()> &f)
{
    const double t0 = NowMs();
    f();
    return NowMs() - t0;
}

// CPU time of this thread, ms: the client's own work, which the other
// engineers' load on the machine disturbs far less than the wall time.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2500.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Side a is the one under test and side b the reference, so a ratio below 1 means that a was
// faster. A zero reference gives 0, which Row prints as an empty cell.
struct Medians {
    double a = 0, b = 0;       // wall time
    double cpuA = 0, cpuB = 0; // this thread's CPU time
    double Ratio() const { return b > 0 ? a / b : 0; }
};

// A, B once each to warm up, then A, B, A, B, ... reps times; medians.
// between() runs untimed after every call (e.g. to let the window repaint).
Medians Interleave(int reps, const std::function<void()> &a, const std::function<void()> &b,
                   const std::function<void()> &between = {})
{
    auto run = [&](const std::function<void()> &f, std::vector<double> *wall, std::vector<double> *cpu) {
        // The CPU clock is read outside the wall time measurement, so reading it adds nothing to
        // the wall figure.
        const double c0 = CpuMs();
        const double ms = TimeMs(f);
        const double c1 = CpuMs();
        // Runs after both clocks were read, so repainting is charged to neither side.
        if (between)
            between();
        // Warm-up calls pass null vectors and their times are dropped.
        if (wall) {
            wall->push_back(ms);
            cpu->push_back(c1 - c0);
        }
    };
    run(a, nullptr, nullptr);
    run(b, nullptr, nullptr);
    std::vector<double> ta, tb, ca, cb;
    // Alternating the sides spreads slow drifts of machine load over both, where two separate
    // blocks would charge them to one.
    for (int i = 0; i < reps; ++i) {
        run(a, &ta, &ca);
        run(b, &tb, &cb);
    }
    return {Median(ta), Median(tb), Median(ca), Median(cb)};
}

// Reads one field of the kernel's status text. The field name has to include its colon: for
// "VmRSS:" a line with 1234 kB gives 1234. An unreadable file or a missing field gives -1.
long StatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

// Makes VmHWM start again from the current resident size.
void ResetPeak()
{
    // The write is flushed at the latest when the file object goes out of scope, so the reset has
    // been issued by the time the caller starts its measured work.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        Fail(QStringLiteral("cannot reset the peak resident size (/proc/self/clear_refs)"));
}

// ---- table -----------------------------------------------------------------

QString Num(double v, int decimals = 1) { return QString::number(v, 'f', decimals); }

// English grouping whatever the system locale is, so 1234567 reads 1,234,567 in every table.
QString Count(qint64 n) { return QLocale(QLocale::English).toString(n); }

// Counts in units of 1,048,576 bytes.
QString Mb(double bytes) { return Num(bytes / (1024.0 * 1024.0), 1) + QStringLiteral(" MB"); }

QString Data(qint64 rows) { return QStringLiteral("%1 (%2 rows)").arg(g_opts.label, Count(rows)); }

void PrintHeader()
{
    std::printf("| # | Figure | Data set (list rows) | Indexes | Program | Reference | Ratio | Target | Met |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
}

// Prints one finished table line. A ratio of 0 or less leaves its cell empty, which figures
// without a meaningful ratio use on purpose.
void Row(const QString &fig, const QString &what, const QString &data, const QString &program,
         const QString &reference, double ratio, const QString &target, const QString &met)
{
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(fig), qPrintable(what),
                qPrintable(data), qPrintable(g_opts.indexes), qPrintable(program), qPrintable(reference),
                ratio > 0 ? qPrintable(Num(ratio, 3)) : "", qPrintable(target), qPrintable(met));
    // Flushed row by row, so the finished figures are already out when a later one ends the run.
    std::fflush(stdout);
}

QString Met(bool ok) { return ok ? QStringLiteral("yes") : QStringLiteral("**no**"); }

// ---- raw libpq -------------------------------------------------------------

using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// The same session settings as the program's connection.
Conn RawConnect(const QString &db, int port, const char *encoding = "WIN1250")
{
    // Kept in named variables because the value array below points into them until the connect
    // call returns.
    const QByteArray portText = QByteArray::number(port);
    const QByteArray dbName = db.toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "client_encoding", nullptr};
    const char *values[] = {"localhost", portText.constData(), dbName.constData(), "Kavrosoftix_egyesit_User",
                            encoding, nullptr};
    // The result is owned before its status is checked, so a failed connection object is released
    // as well.
    Conn conn(PQconnectdbParams(keys, values, 0), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        Fail(QStringLiteral("raw connect: %1").arg(QString::fromLocal8Bit(PQerrorMessage(conn.get()))));
    return conn;
}

// Sends one statement with its parameters and waits for the whole result. Types are left to the
// server and both directions use text format. Anything but a row set or a completed command ends
// the run with the server's message and the statement.
Result RawExec(PGconn *conn, const QByteArray &sql, const TParamValues &params = {})
{
    std::vector<const char *> values;
    // An unset parameter becomes a null pointer, which libpq sends as SQL NULL. The other pointers
    // refer to params, which outlives the call.
    for (const TParamValue &p : params)
        values.push_back(p ? p->constData() : nullptr);
    Result r(PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
             &PQclear);
    const ExecStatusType status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        Fail(QStringLiteral("raw statement failed: %1\n%2")
                 .arg(QString::fromLocal8Bit(PQresultErrorMessage(r.get())), QString::fromLatin1(sql)));
    return r;
}

// ---- the window ------------------------------------------------------------

// The real window, timer stopped, data location "localhost", pointed at the
// bench database (through `port`, which may be the counting proxy's).
std::unique_ptr<TForm1> MakeForm(const QString &db, int port)
{
    auto form = std::make_unique<TForm1>();
    // The constructor has started the timer. Left running, its reload would clear and reopen lists
    // in the middle of a measurement.
    form->Timer1->stop();
    form->RadioButton_data_local->setChecked(true); // arms the timer again
    form->Timer1->stop();
    // The database and port must be set before Connect below. The host comes from the checked
    // local button through the BeforeConnect handler.
    form->ZConnection1->Database = db;
    form->ZConnection1->Port = port;
    // The boxes start out filled with their own names. The reload that would clear the partner
    // ones does not run here, so they are emptied by hand.
    for (QLineEdit *edit : {form->Edit_partner_3, form->Edit_partner_4, form->Edit_tetel_3, form->Edit_tetel_4})
        edit->clear();
    form->show();
    // Lets the shown window finish its layout, so the grids have their real size before anything
    // is measured.
    QCoreApplication::processEvents();
    form->ZConnection1->Connect();
    return form;
}

// Closing first makes Open run the statement again, together with the BeforeOpen and AfterOpen
// handlers, as the reload cycle does.
void Reopen(TZQuery *q)
{
    q->Close();
    q->Open();
}

void Pump() { QCoreApplication::processEvents(); }

// Holds its own copies of text and values, so the raw side can repeat the statement independently
// of later changes to the query's lines.
struct Statement {
    QByteArray sql;
    TParamValues params;
};

// What the query last sent: its lines joined, in the client encoding, and its values.
Statement StatementOf(TZQuery *q) { return {ToWin1250(q->SQL.Text()), q->Params}; }

// The billing list as a Qt developer would write it: the window's lines with
// the plain name filter in the slot line.
Statement DeveloperStatement(TZQuery *q)
{
    // Works on a copy; the window's query keeps its own lines.
    TStrings lines = q->SQL;
    // Index 10 has to be the line that holds the filter condition. If lines are added to or
    // removed from the query's text before it, this index must move along. The parameter stays $1,
    // so the values can be reused.
    lines[10] = QStringLiteral("    AND (UPPER(partner_3.nev) LIKE UPPER($1::text || '%'))");
    return {ToWin1250(lines.Text()), q->Params};
}

// ---- figure 1: opening the billing list -------------------------------------

void Figure1()
{
    auto form = MakeForm(g_opts.db, g_opts.port);
    TZQuery *q = form->ZQuery_partner_3;
    // Opened once before the statement is taken, so text and values are the ones the handlers have
    // just prepared.
    Reopen(q);
    Pump();
    const Statement st = StatementOf(q);
    const int rows = q->RecordCount();
    Conn raw = RawConnect(g_opts.db, g_opts.port);
    const Medians m = Interleave(
        g_opts.reps, [&] { Reopen(q); }, [&] { RawExec(raw.get(), st.sql, st.params); }, Pump);
    // The label follows the list through the model's signals. A wrong count would mean that the
    // window did less than its normal work in the timed opens.
    if (form->Label_t3->text() != QString::number(rows))
        Fail(QStringLiteral("Label_t3 shows %1, expected %2").arg(form->Label_t3->text()).arg(rows));
    Row(QStringLiteral("1"), QStringLiteral("Open `ZQuery_partner_3` (Close + Open through the window's handlers) vs PQexecParams"),
        Data(rows), Num(m.a) + QStringLiteral(" ms"), Num(m.b) + QStringLiteral(" ms"), m.Ratio(),
        QStringLiteral("≤ 1.10"), Met(m.Ratio() <= 1.10));
    Row(QStringLiteral("1"), QStringLiteral("The same opens: this process's CPU time (the client's own work; the server's is not in it)"),
        Data(rows), Num(m.cpuA) + QStringLiteral(" ms"), Num(m.cpuB) + QStringLiteral(" ms"), m.cpuB > 0 ? m.cpuA / m.cpuB : 0,
        QString(), QString());
}

// ---- figure 2: the same list through Qt's SQL module ------------------------

// A Qt developer's version of the billing list: QSqlQueryModel over QPSQL, the
// statement prepared with a bound value, shown in a QTableView.
struct QtList {
    // The copy of the connection held here must be gone before QSqlDatabase::removeDatabase is
    // called, so the callers remove the name after the object's scope has ended.
    QSqlDatabase db;
    QSqlQueryModel model;
    QTableView view;
    QString sql;
    QString filter;

    int values = 0; // how many times the filter is bound

    QtList(const Statement &st, const QString &filterText, const QString &connectionName = QStringLiteral("bench"))
    {
        // Each object needs a connection name of its own: adding a name twice replaces the earlier
        // connection, and figure 2 has two objects alive at once.
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(QStringLiteral("localhost"));
        db.setPort(g_opts.port);
        db.setDatabaseName(g_opts.db);
        db.setUserName(QStringLiteral("Kavrosoftix_egyesit_User"));
        if (!db.open())
            Fail(QStringLiteral("QPSQL open: %1").arg(db.lastError().text()));
        sql = FromWin1250(st.sql);
        // Counted before the replacement. A numbered parameter may occur several times, but each
        // question mark takes a value of its own: three occurrences of $1 need three bound values.
        values = int(sql.count(QStringLiteral("$1")));
        sql.replace(QStringLiteral("$1"), QStringLiteral("?"));
        filter = filterText; // an empty text, not a null one: NULL would match nothing
        view.setModel(&model);
        view.resize(335, 368);
        view.show();
        Pump();
    }
    ~QtList()
    {
        // The model's query is released while the connection is still open, since closing
        // invalidates results that are in use.
        model.clear();
        db.close();
    }

    void Reload()
    {
        // A new query object each time, so that preparing the statement is part of every timed
        // reload.
        QSqlQuery query(db);
        if (!query.prepare(sql))
            Fail(QStringLiteral("QPSQL prepare: %1").arg(query.lastError().text()));
        for (int i = 0; i < values; ++i)
            query.addBindValue(filter);
        if (!query.exec())
            Fail(QStringLiteral("QPSQL exec: %1").arg(query.lastError().text()));
        model.setQuery(std::move(query));
        // Fetches to the end, so that the time covers the complete list and the row count can be
        // compared with the window's.
        while (model.canFetchMore())
            model.fetchMore();
    }

    size_t ResultBytes() const
    {
        // The size of the result as libpq counts it, or 0 when the driver's handle has a type
        // other than the two names known here.
        const QSqlResult *result = model.query().result();
        const QVariant handle = result ? result->handle() : QVariant();
        // The driver hands out its PGresult (a pg_result*) as an opaque pointer.
        if (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0)
            return 0;
        // The variant stores the pointer itself, so its data address points to a pointer and is
        // dereferenced once to reach the result.
        return PQresultMemorySize(*static_cast<PGresult *const *>(handle.constData()));
    }
};

void Figure2()
{
    auto form = MakeForm(g_opts.db, g_opts.port);
    TZQuery *q = form->ZQuery_partner_3;
    Reopen(q);
    Pump();
    const Statement st = StatementOf(q);
    const int rows = q->RecordCount();
    {
        // Two lists on connections of their own: one with the plain filter, one with the window's
        // exact statement. The block ends before their connection names are removed.
        QtList developer(DeveloperStatement(q), QStringLiteral(""), QStringLiteral("developer"));
        QtList same(st, QStringLiteral(""), QStringLiteral("same"));
        for (QtList *qt : {&developer, &same}) {
            qt->Reload();
            // A differing row count would make the times incomparable, so it ends the run. This
            // first reload also checks both statements before anything is timed.
            if (qt->model.rowCount() != rows)
                Fail(QStringLiteral("Qt's model has %1 rows, the window's list %2").arg(qt->model.rowCount()).arg(rows));
        }
        const Medians m = Interleave(
            g_opts.reps, [&] { Reopen(q); }, [&] { developer.Reload(); }, Pump);
        Row(QStringLiteral("2"),
            QStringLiteral("Open the list: window vs QSqlQueryModel on QPSQL + QTableView (prepare, bind, exec, fetchMore "
                           "to the end; the plain filter condition)"),
            Data(rows), Num(m.a) + QStringLiteral(" ms"), Num(m.b) + QStringLiteral(" ms"), m.Ratio(), QStringLiteral("< 1"),
            Met(m.Ratio() < 1.0));
        const Medians m2 = Interleave(
            g_opts.reps, [&] { Reopen(q); }, [&] { same.Reload(); }, Pump);
        Row(QStringLiteral("2"), QStringLiteral("For scale: the same, Qt given the window's own statement text"), Data(rows),
            Num(m2.a) + QStringLiteral(" ms"), Num(m2.b) + QStringLiteral(" ms"), m2.Ratio(), QString(), QString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("developer"));
    QSqlDatabase::removeDatabase(QStringLiteral("same"));
    // What the rest of a difference is: Qt's driver runs its sessions in UTF-8, the
    // program's session is WIN1250, to which the server converts every value.
    Conn utf8 = RawConnect(g_opts.db, g_opts.port, "UTF8");
    Conn win1250 = RawConnect(g_opts.db, g_opts.port);
    // No window takes part, so nothing has to be pumped in between. A ratio above 1 is the extra
    // cost of the WIN1250 session.
    const Medians enc = Interleave(
        g_opts.reps, [&] { RawExec(win1250.get(), st.sql, st.params); }, [&] { RawExec(utf8.get(), st.sql, st.params); });
    Row(QStringLiteral("2"), QStringLiteral("For scale: raw PQexecParams of the window's statement, client encoding WIN1250 (the program's) vs UTF8 (Qt's)"),
        Data(rows), Num(enc.a) + QStringLiteral(" ms"), Num(enc.b) + QStringLiteral(" ms"), enc.Ratio(), QString(),
        QString());
}

// ---- figure 3: memory, each variant in a child process of its own ----------

struct MemoryFigure {
    // Peak resident size minus the size just before the measured work, in bytes.
    double growthBytes = 0;
    // What libpq reports for the result alone, the yardstick for the growth.
    double resultBytes = 0;
    qint64 rows = 0;
};

// Child side: prints "growth result rows". Every variant builds the window and
// keeps it, so that no variant gets to reuse memory another one freed.
int MemoryChild(const QString &kind)
{
    long base = 0;
    size_t resultBytes = 0;
    qint64 rows = 0;
    auto form = MakeForm(g_opts.db, g_opts.port);
    // Calls the handler without opening the list. It prepares the statement text and values, and
    // no result takes up memory before the baseline is read.
    form->ZQuery_partner_3BeforeOpen(*form->ZQuery_partner_3);
    const Statement st = StatementOf(form->ZQuery_partner_3);
    if (kind == QLatin1String("mem-window")) {
        // A first paint before the baseline, so that memory which painting claims once, such as
        // glyph caches, is not counted as growth of the list.
        QImage image(form->DBGrid2->size(), QImage::Format_ARGB32_Premultiplied);
        form->DBGrid2->render(&image);
        Pump();
        base = StatusKb("VmRSS:");
        // The baseline is read just before the peak is reset, so the peak found later belongs to
        // the work that follows.
        ResetPeak();
        Reopen(form->ZQuery_partner_3);
        // Painting is part of the measured work, so whatever the grid builds for the new rows
        // counts too.
        form->DBGrid2->render(&image);
        Pump();
        resultBytes = form->ZQuery_partner_3->ResultMemorySize();
        rows = form->ZQuery_partner_3->RecordCount();
    } else if (kind == QLatin1String("mem-raw")) {
        Conn raw = RawConnect(g_opts.db, g_opts.port);
        Pump();
        base = StatusKb("VmRSS:");
        ResetPeak();
        // The result is freed at the end of this branch, but the peak read afterwards still
        // includes it, because the high-water mark does not fall by itself.
        Result r = RawExec(raw.get(), st.sql, st.params);
        resultBytes = PQresultMemorySize(r.get());
        rows = PQntuples(r.get());
    } else if (kind == QLatin1String("mem-qt")) {
        {
            // This variant prints inside the block, while the list is alive. The connection name
            // can be removed only after the block has destroyed it.
            QtList qt(DeveloperStatement(form->ZQuery_partner_3), QStringLiteral(""));
            QImage image(qt.view.size(), QImage::Format_ARGB32_Premultiplied);
            qt.view.render(&image);
            Pump();
            base = StatusKb("VmRSS:");
            ResetPeak();
            qt.Reload();
            qt.view.render(&image);
            Pump();
            resultBytes = qt.ResultBytes();
            rows = qt.model.rowCount();
            const long peak = StatusKb("VmHWM:");
            std::printf("%ld %zu %lld\n", (peak - base) * 1024, resultBytes, rows);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        return 0;
    } else {
        Fail(QStringLiteral("unknown child %1").arg(kind));
    }
    const long peak = StatusKb("VmHWM:");
    // The status fields are in kB: a baseline of 50,000 and a peak of 60,000 give 10,240,000
    // bytes. The parent expects exactly three fields separated by single spaces.
    std::printf("%ld %zu %lld\n", (peak - base) * 1024, resultBytes, rows);
    return 0;
}

// Starts this same program again for one variant and parses its single line of output. A fresh
// process keeps memory left over from earlier figures out of the number.
MemoryFigure RunMemoryChild(const QString &kind)
{
    QProcess child;
    // The child's error text goes straight to this process's error output, while its standard
    // output stays readable here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), kind, QStringLiteral("--db"), g_opts.db, QStringLiteral("--port"),
                 QString::number(g_opts.port)});
    // Waits up to 30 minutes. A child that could not be started also ends up here, because
    // waitForFinished then returns false.
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0)
        Fail(QStringLiteral("memory child %1 failed").arg(kind));
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3)
        Fail(QStringLiteral("memory child %1 printed nothing useful").arg(kind));
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toLongLong()};
}

void Figure3()
{
    // Each round starts three processes that each build a window, so more than three rounds are
    // not run, whatever the option says.
    const int reps = std::min(g_opts.reps, 3);
    std::vector<double> window, windowResult, raw, rawResult, qt, qtResult;
    qint64 rows = 0;
    for (int i = 0; i < reps; ++i) {
        const MemoryFigure w = RunMemoryChild(QStringLiteral("mem-window"));
        const MemoryFigure r = RunMemoryChild(QStringLiteral("mem-raw"));
        const MemoryFigure q = RunMemoryChild(QStringLiteral("mem-qt"));
        window.push_back(w.growthBytes);
        windowResult.push_back(w.resultBytes);
        raw.push_back(r.growthBytes);
        rawResult.push_back(r.resultBytes);
        qt.push_back(q.growthBytes);
        qtResult.push_back(q.resultBytes);
        // The variants read the same list, so the row count of the last window run stands for all
        // of them.
        rows = w.rows;
    }
    const double w = Median(window), wr = Median(windowResult), r = Median(raw), rr = Median(rawResult),
                 q = Median(qt), qr = Median(qtResult);
    Row(QStringLiteral("3"), QStringLiteral("Peak resident growth, opened list in the window vs its PQresultMemorySize"),
        Data(rows), Mb(w), Mb(wr), w / wr, QStringLiteral("≤ 1.25"), Met(w / wr <= 1.25));
    Row(QStringLiteral("3"), QStringLiteral("Peak resident growth, raw PQexecParams vs its PQresultMemorySize (for scale)"),
        Data(rows), Mb(r), Mb(rr), r / rr, QString(), QString());
    // Numbered 2 because it belongs to the comparison with Qt, although its data come from the
    // child processes of this figure.
    Row(QStringLiteral("2"), QStringLiteral("Peak resident growth: window vs QSqlQueryModel + QTableView (its PGresult: %1)").arg(Mb(qr)),
        Data(rows), Mb(w), Mb(q), w / q, QStringLiteral("< 1"), Met(w / q < 1.0));
}

// ---- figure 4: the grid ------------------------------------------------------

struct GridCase {
    // Each case owns a whole window on its own database, so the large and the small list can be
    // open together and measured in turn.
    std::unique_ptr<TForm1> form;
    TDBGrid *grid = nullptr;
    TZQuery *query = nullptr;
    QImage image;
    int rows = 0;
    int cells = 0;

    explicit GridCase(const QString &db)
    {
        form = MakeForm(db, g_opts.port);
        grid = form->DBGrid2;
        query = form->ZQuery_partner_3;
        Reopen(query);
        Pump();
        rows = query->RecordCount();
        image = QImage(grid->size(), QImage::Format_ARGB32_Premultiplied);
        grid->render(&image);
        const int first = grid->rowAt(0);
        int last = grid->rowAt(grid->viewport()->height() - 1);
        // rowAt gives -1 below the last row, which happens when the list is shorter than the
        // viewport; the last row is then the visible end. Rows 0 to 20 with 2 columns make 42
        // cells.
        if (last < 0)
            last = rows - 1;
        cells = (last - first + 1) * grid->model()->columnCount();
    }

    // Paints the same rows repeatedly, so a difference between the two cases shows a cost that
    // depends on the length of the list.
    void Page(int times)
    {
        for (int i = 0; i < times; ++i) {
            grid->viewport()->update();
            grid->render(&image);
        }
    }

    void Scroll(int positions)
    {
        for (int i = 0; i < positions; ++i) {
            // Spreads the positions evenly from first to last row: with 1000 rows and 100
            // positions, step 0 gives row 0, step 50 row 504 and step 99 row 999. The 64-bit
            // product avoids overflow on long lists, and positions must be at least 2.
            const int row = int(qint64(i) * (rows - 1) / (positions - 1));
            grid->scrollTo(grid->model()->index(row, 0), QAbstractItemView::PositionAtTop);
            grid->render(&image);
        }
    }
};

void Figure4()
{
    if (g_opts.smallDb.isEmpty())
        Fail(QStringLiteral("figure 4 needs --small-db"));
    GridCase big(g_opts.db);
    GridCase small(g_opts.smallDb);
    // The ratio compares whole pages, which matches the cost per cell only when both grids show
    // equally many cells.
    if (big.cells != small.cells)
        Fail(QStringLiteral("the two grids show %1 and %2 cells").arg(big.cells).arg(small.cells));
    const QString data = QStringLiteral("%1 vs %2 rows").arg(Count(big.rows), Count(small.rows));
    const int pages = 50, positions = 100;
    // Single paints are short, so at least five rounds are taken even when fewer were asked for.
    const int reps = std::max(g_opts.reps, 5);

    const Medians page = Interleave(reps, [&] { big.Page(pages); }, [&] { small.Page(pages); });
    // Milliseconds for all pages become microseconds per cell: 40 ms for 50 pages of 40 cells is
    // 40,000 / 2,000 = 20 µs.
    const double perCellBig = page.a * 1000.0 / (pages * big.cells), perCellSmall = page.b * 1000.0 / (pages * small.cells);
    Row(QStringLiteral("4"), QStringLiteral("Paint a page of `DBGrid2` (%1 cells) into a QImage, per cell").arg(big.cells),
        data, Num(perCellBig, 2) + QStringLiteral(" µs"), Num(perCellSmall, 2) + QStringLiteral(" µs"), page.Ratio(),
        QStringLiteral("≈ 1 (≤ 1.15)"), Met(page.Ratio() <= 1.15));

    const Medians scroll = Interleave(reps, [&] { big.Scroll(positions); }, [&] { small.Scroll(positions); });
    Row(QStringLiteral("4"), QStringLiteral("Scroll to %1 positions over the whole list and paint, per cell").arg(positions),
        data, Num(scroll.a * 1000.0 / (positions * big.cells), 2) + QStringLiteral(" µs"),
        Num(scroll.b * 1000.0 / (positions * small.cells), 2) + QStringLiteral(" µs"), scroll.Ratio(),
        QStringLiteral("≈ 1 (≤ 1.15)"), Met(scroll.Ratio() <= 1.15));

    // The first paint after a reopen: what the header and view still owe the new result.
    auto firstPaint = [](GridCase &c) {
        return [&c] {
            // The reopen itself is outside the timed part; the clock starts just before the paint.
            Reopen(c.query);
            const double t0 = NowMs();
            c.grid->render(&c.image);
            return NowMs() - t0;
        };
    };
    std::vector<double> fb, fs;
    auto fbig = firstPaint(big), fsmall = firstPaint(small);
    // One untimed round for each grid, its result dropped, as in Interleave.
    fbig();
    fsmall();
    for (int i = 0; i < reps; ++i) {
        fb.push_back(fbig());
        Pump();
        fs.push_back(fsmall());
        Pump();
    }
    const double b = Median(fb), s = Median(fs);
    Row(QStringLiteral("4"), QStringLiteral("First paint of the page after Close + Open (whole page)"), data,
        Num(b, 2) + QStringLiteral(" ms"), Num(s, 2) + QStringLiteral(" ms"), b / s, QString(), QString());
}

// ---- figure 5: the pairing command ------------------------------------------

// The statements the command needs, in raw libpq, on partners of its own (the
// last rows of the lists; the window pairs the first ones).
struct RawPairing {
    // Borrowed: the caller keeps the connection open for as long as this object is used.
    PGconn *conn;
    Statement list3, list4;
    QByteArray pairSql;
    // The partners that the next Pair call will join, as text straight from the lists.
    QByteArray kod3, nev3, kod4, nev4;

    // Expects the code in column 0 and the name in column 1 of the list's statement. The bytes are
    // copied, so the result may be released afterwards. An empty list leaves nothing to pair and
    // ends the run.
    void TakeLast(const Result &r, QByteArray &kod, QByteArray &nev)
    {
        const int n = PQntuples(r.get());
        if (n == 0)
            Fail(QStringLiteral("a side list is empty"));
        kod = PQgetvalue(r.get(), n - 1, 0);
        nev = PQgetvalue(r.get(), n - 1, 1);
    }
    // Must run once before the first Pair, which would otherwise have no partners to work with.
    void Start()
    {
        TakeLast(RawExec(conn, list3.sql, list3.params), kod3, nev3);
        TakeLast(RawExec(conn, list4.sql, list4.params), kod4, nev4);
    }
    void Pair()
    {
        // Every statement is sent and answered on its own, so one call makes ten round trips.
        // Figure5 checks that number, so adding or dropping a statement here means changing its
        // constant too.
        RawExec(conn, "BEGIN");
        // The partners' locks and the rows the deletes will remove, read under them.
        RawExec(conn, "SELECT pg_advisory_xact_lock(1, $1::integer), pg_advisory_xact_lock(2, $2::integer)",
                {kod3, kod4});
        RawExec(conn, "SELECT partner_kod_3, nev_3, partner_kod_4, nev_4 FROM partner_kodok "
                      "WHERE partner_kod_3 = $1::integer OR partner_kod_4 = $2::integer ORDER BY ctid FOR UPDATE",
                {kod3, kod4});
        RawExec(conn, "DELETE FROM partner_kodok WHERE partner_kod_3 = " + kod3);
        RawExec(conn, "DELETE FROM partner_kodok WHERE partner_kod_4 = " + kod4);
        RawExec(conn, "INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4) VALUES ($1, $2, $3, $4)",
                {kod3, nev3, kod4, nev4});
        RawExec(conn, "COMMIT");
        // The pair list is read after COMMIT, outside the locks.
        RawExec(conn, pairSql);
        // Both lists are read again, as the window does after a pairing, and their new last rows
        // become the partners of the next call.
        TakeLast(RawExec(conn, list3.sql, list3.params), kod3, nev3);
        TakeLast(RawExec(conn, list4.sql, list4.params), kod4, nev4);
    }
};

QString TripsText(const CountingProxy::Counts &c)
{
    return QStringLiteral("%1 (%2 Q + %3 S)").arg(c.RoundTrips()).arg(c.queries).arg(c.syncs);
}

// A window whose partner page reads its three lists through the proxy.
std::unique_ptr<TForm1> PartnerPageBehind(CountingProxy &proxy)
{
    // Comes before MakeForm, because that already connects through the proxy's port.
    AllowPasswordFor(g_opts.port, proxy.Port());
    auto form = MakeForm(g_opts.db, proxy.Port());
    // All three lists are opened, since the callers take their row counts and statements, and a
    // pairing click works from them.
    Reopen(form->ZQuery_partner);
    Reopen(form->ZQuery_partner_3);
    Reopen(form->ZQuery_partner_4);
    Pump();
    return form;
}

void Figure5()
{
    // BEGIN, the locks, the rows under them, 2 DELETE, INSERT, COMMIT, pair list, the two side lists
    const int needed = 10;
    // Added in each direction, so one round trip costs 40 ms more and the ten needed ones at least
    // 400 ms.
    const int delayMs = 20;
    CountingProxy proxy(g_opts.port);
    auto form = PartnerPageBehind(proxy);
    const int rows3 = form->ZQuery_partner_3->RecordCount(), rows4 = form->ZQuery_partner_4->RecordCount(),
              rowsPair = form->ZQuery_partner->RecordCount();
    // The raw side goes through the same proxy, so both sides bear the same delay and are counted
    // the same way.
    Conn rawConn = RawConnect(g_opts.db, proxy.Port());
    RawPairing raw{rawConn.get(), StatementOf(form->ZQuery_partner_3), StatementOf(form->ZQuery_partner_4),
                   StatementOf(form->ZQuery_partner).sql, {}, {}, {}, {}};
    raw.Start();

    CountingProxy::Counts first, window, rawCounts;
    auto pairWindow = [&] {
        // Counting starts right before the click and is read right after it, so messages from
        // pumping events or from the raw side do not get in.
        proxy.Reset();
        form->Button1Click(form->Button1);
        window = proxy.Snapshot();
    };
    auto pairRaw = [&] {
        proxy.Reset();
        raw.Pair();
        rawCounts = proxy.Snapshot();
    };
    // Warm-up; the first pairing of a session also looks up the pair table's columns.
    proxy.SetDelayMs(0);
    pairWindow();
    // Kept apart, because the warm-up shows the higher cost of a session's first pairing, while
    // window is overwritten by each later run.
    first = window;
    Pump();
    pairRaw();

    // First letter: w for the window, r for raw libpq. Second letter: l for local, r for remote
    // with the delay.
    std::vector<double> wl, rl, wr, rr;
    // Each round measures both sides without and with the delay, so that the pair table's growth
    // and load changes affect all four series alike.
    for (int i = 0; i < g_opts.reps; ++i) {
        proxy.SetDelayMs(0);
        wl.push_back(TimeMs(pairWindow));
        Pump();
        rl.push_back(TimeMs(pairRaw));
        proxy.SetDelayMs(delayMs);
        wr.push_back(TimeMs(pairWindow));
        Pump();
        rr.push_back(TimeMs(pairRaw));
    }
    proxy.SetDelayMs(0);
    // Confirms that the reference really makes the number of trips the table names; otherwise the
    // ratio below would rest on a wrong base.
    if (rawCounts.RoundTrips() != std::uint64_t(needed))
        Fail(QStringLiteral("the raw pairing took %1 round trips, expected %2").arg(rawCounts.RoundTrips()).arg(needed));
    const QString data = QStringLiteral("%1 (lists %2 / %3, pair list %4 rows)")
                             .arg(g_opts.label, Count(rows3), Count(rows4), Count(rowsPair));
    const double ml = Median(wl), mrl = Median(rl), mr = Median(wr), mrr = Median(rr);
    Row(QStringLiteral("5"), QStringLiteral("`Button1Click` wall time, local server, vs the %1 statements in raw libpq").arg(needed),
        data, Num(ml) + QStringLiteral(" ms"), Num(mrl) + QStringLiteral(" ms"), ml / mrl, QString(), QString());
    // The cast keeps the fraction: 12 trips against 10 give 1.2, where integer division would give
    // 1.
    Row(QStringLiteral("5"),
        QStringLiteral("`Button1Click` round trips (client Q + Sync) vs the statements' %1; first pairing of a session: %2")
            .arg(needed)
            .arg(first.RoundTrips()),
        data, TripsText(window), QString::number(needed), double(window.RoundTrips()) / needed, QString(), QString());
    Row(QStringLiteral("5"),
        QStringLiteral("`Button1Click` wall time, remote server (+%1 ms each way), vs the %2 statements in raw libpq")
            .arg(delayMs)
            .arg(needed),
        data, Num(mr) + QStringLiteral(" ms"), Num(mrr) + QStringLiteral(" ms"), mr / mrr, QString(), QString());
}

// ---- figure 7: how long a pairing holds its partner locks -------------------

// The window pairs the first rows of both full lists again and again; a proxy
// times each pairing's transaction (from BEGIN's answer to COMMIT's), within
// which the partner locks are taken and released. Another operator pairing one
// of these partners waits at most that long.
void Figure7()
{
    // At least 20 pairings, so the maximum means something: 5 repetitions give 20, 8 give 32. The
    // loop makes one more for the warm-up.
    const int pairings = std::max(20, 4 * g_opts.reps);
    CountingProxy proxy(g_opts.port);
    auto form = PartnerPageBehind(proxy);
    const QString data = QStringLiteral("%1 (lists %2 / %3, pair list %4 rows)")
                             .arg(g_opts.label, Count(form->ZQuery_partner_3->RecordCount()),
                                  Count(form->ZQuery_partner_4->RecordCount()),
                                  Count(form->ZQuery_partner->RecordCount()));
    std::vector<double> held, whole;
    for (int i = 0; i <= pairings; ++i) {
        proxy.Reset();
        const double ms = TimeMs([&] { form->Button1Click(form->Button1); });
        const std::vector<double> spans = proxy.TransactionMs();
        // The time held is read from a single span. A click that made no transaction or several
        // would not fit that reading, so it ends the run.
        if (spans.size() != 1)
            Fail(QStringLiteral("a pairing made %1 transactions, expected 1").arg(spans.size()));
        Pump();
        if (i == 0)
            continue; // warm-up: the first pairing of a session also looks up the pair table's columns
        held.push_back(spans[0]);
        whole.push_back(ms);
    }
    // At least 20 samples were collected, so the list cannot be empty when the maximum is taken.
    const double median = Median(held), max = *std::max_element(held.begin(), held.end());
    // The reference here is the whole click and no competitor, so the ratio is passed as 0 and its
    // cell stays empty.
    Row(QStringLiteral("7"),
        QStringLiteral("pairing (`Button1Click`): partner locks held (its transaction, BEGIN's answer to COMMIT's, "
                       "at a proxy), median / max of %1; reference: the whole click, median")
            .arg(pairings),
        data, Num(median) + QStringLiteral(" ms / ") + Num(max) + QStringLiteral(" ms"),
        Num(Median(whole)) + QStringLiteral(" ms"), 0, QStringLiteral("median ≤ 50 ms"), Met(median <= 50));
}

// ---- figure 8: a list with names WIN1250 cannot carry --------------------------

// The whole logistics list where some names need the UTF-8 fallback, against
// the same list of plain names: its reload (the statement known to need UTF-8,
// so it goes there at once) and its first open on a new window (the WIN1250
// attempt fails at the first such name, then the UTF-8 run).
void Figure8()
{
    if (g_opts.latinDb.isEmpty())
        Fail(QStringLiteral("figure 8 needs --latin-db"));
    auto latin = MakeForm(g_opts.latinDb, g_opts.port);
    auto plain = MakeForm(g_opts.db, g_opts.port);
    TZQuery *ql = latin->ZQuery_partner_4;
    TZQuery *qp = plain->ZQuery_partner_4;
    Reopen(ql);
    Reopen(qp);
    int rewritten = 0;
    const int nev = ql->FieldIndex(QStringLiteral("nev"));
    for (int row = 0; row < ql->RecordCount(); ++row)
        rewritten += IsRewritten(ql->CellBytes(row, nev)) ? 1 : 0;
    if (rewritten == 0)
        Fail(QStringLiteral("figure 8: no name of %1 needs the fallback").arg(g_opts.latinDb));
    const QString data = QStringLiteral("%1 (list %2 rows, %3 of them rewritten)")
                             .arg(g_opts.label, Count(ql->RecordCount()), Count(rewritten));
    const Medians reload = Interleave(
        g_opts.reps, [&] { Reopen(ql); }, [&] { Reopen(qp); }, Pump);
    Row(QStringLiteral("8"),
        QStringLiteral("Reload `ZQuery_partner_4` whose names need UTF-8 (read in UTF-8, turned into WIN1250 and "
                       "carriers) vs the same list of plain names (WIN1250, zero-copy)"),
        data, Num(reload.a) + QStringLiteral(" ms"), Num(reload.b) + QStringLiteral(" ms"), reload.Ratio(), QString(),
        QString());
    latin.reset();
    plain.reset();
    std::vector<double> first, firstPlain;
    for (int i = 0; i < g_opts.reps; ++i) {
        auto fresh = MakeForm(g_opts.latinDb, g_opts.port);
        first.push_back(TimeMs([&] { Reopen(fresh->ZQuery_partner_4); }));
        fresh.reset();
        auto freshPlain = MakeForm(g_opts.db, g_opts.port);
        firstPlain.push_back(TimeMs([&] { Reopen(freshPlain->ZQuery_partner_4); }));
    }
    const double a = Median(first), b = Median(firstPlain);
    Row(QStringLiteral("8"),
        QStringLiteral("First open of that list in a new window (the WIN1250 attempt fails, then UTF-8) vs the plain "
                       "list's first open"),
        data, Num(a) + QStringLiteral(" ms"), Num(b) + QStringLiteral(" ms"), b > 0 ? a / b : 0, QString(), QString());
}

// ---- figure 6: Enter in a filter box -----------------------------------------

void Figure6()
{
    auto form = MakeForm(g_opts.db, g_opts.port);
    TZQuery *q3 = form->ZQuery_partner_3, *q4 = form->ZQuery_partner_4;
    Reopen(q3);
    Reopen(q4);
    Pump();
    // A narrow filter: the full name of a partner in the middle of the logistics list.
    q4->MoveTo(q4->RecordCount() / 2);
    // The name is stored before the cursor goes back to the first row, because the field is read
    // from the current row.
    const QString narrow = q4->FieldByName(QStringLiteral("nev")).AsString();
    q4->MoveTo(0);
    Conn raw = RawConnect(g_opts.db, g_opts.port);

    for (const QString &filter : {g_opts.broadFilter, narrow}) {
        // One open with the filter in place gives the statement and row count that the raw side
        // and the table need.
        form->Edit_partner_3->setText(filter);
        Reopen(q3);
        const Statement st3 = StatementOf(q3);
        const int rows3 = q3->RecordCount();
        const Medians m3 = Interleave(
            std::max(g_opts.reps, 11),
            [&] {
                form->Edit_partner_3->setText(filter);
                QChar key(13);
                // Calls the handler directly with the same key value that WireEvents passes for
                // Return, so the time covers the handler and the reopening it does.
                form->Edit_partner_3KeyPress(form->Edit_partner_3, key);
            },
            [&] { RawExec(raw.get(), st3.sql, st3.params); }, Pump);
        Row(QStringLiteral("6"), QStringLiteral("Enter in `Edit_partner_3` with \"%1\" vs the raw statement").arg(filter),
            Data(rows3), Num(m3.a, 2) + QStringLiteral(" ms"), Num(m3.b, 2) + QStringLiteral(" ms"), m3.Ratio(),
            QString(), QString());

        form->Edit_partner_4->setText(filter);
        Reopen(q4);
        const Statement st4 = StatementOf(q4);
        const int rows4 = q4->RecordCount();
        const Medians m4 = Interleave(
            std::max(g_opts.reps, 11),
            [&] {
                form->Edit_partner_4->setText(filter);
                QChar key(13);
                form->Edit_partner_4KeyPress(form->Edit_partner_4, key);
            },
            [&] {
                // Enter in this box concerns both lists, so the reference runs both statements,
                // the second with the filter still standing in the first box.
                RawExec(raw.get(), st4.sql, st4.params);
                RawExec(raw.get(), st3.sql, st3.params);
            },
            Pump);
        Row(QStringLiteral("6"), QStringLiteral("Enter in `Edit_partner_4` with \"%1\" (both lists) vs the two raw statements").arg(filter),
            QStringLiteral("%1 (%2 + %3 rows)").arg(g_opts.label, Count(rows4), Count(rows3)),
            Num(m4.a, 2) + QStringLiteral(" ms"), Num(m4.b, 2) + QStringLiteral(" ms"), m4.Ratio(), QString(),
            QString());
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    TApplication app(argc, argv);
    // An error that would open the error box ends the run instead.
    SetErrorBoxHandler([](const QString &text) {
        std::fprintf(stderr, "kavro_bench: error box: %s\n", qPrintable(text));
        std::exit(1);
    });
    try {
        g_opts = ParseArgs(app.arguments());
        if (!g_opts.child.isEmpty())
            return MemoryChild(g_opts.child);
        if (g_opts.header) {
            PrintHeader();
            if (g_opts.db.isEmpty())
                return 0;
        }
        const std::vector<std::pair<int, void (*)()>> figures = {
            {1, Figure1}, {2, Figure2}, {3, Figure3}, {4, Figure4}, {6, Figure6}, {5, Figure5}, {7, Figure7}, {8, Figure8}};
        for (const auto &[n, run] : figures)
            if (g_opts.figures.count(n))
                run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kavro_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
