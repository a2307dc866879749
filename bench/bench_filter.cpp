// Filters composed by the device filter window over 100,000 devices, each run as the
// device list's query through the layer's record set (every field read), side by side
// with raw SQLite running the layer's translation of the same statement.
#include "bench/benchutil.h"
#include "main/core/devicefilter.h"
#include "main/core/mdlmisc.h"
#include "main/core/newdatabase.h"
#include "main/core/schema.h"
#include "main/reports/ui/devicelistprint.h"
#include "main/reports/ui/frmfilter.h"
#include "main/reports/filtertext.h"
#include "main/reports/rowfilter.h"
#include "platform/print/printer.h"
#include "shared/com/create.h"
#include "platform/core/app.h"
#include "platform/core/msgbox.h"
#include "platform/core/settings.h"
#include "platform/dao/jetsql.h"
#include "platform/dao/sqlfunctions.h"
#include "platform/dao/transaction.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using namespace ostrel;

namespace {

// Number of devices fill() writes; every per-device value below is derived from the device number
// i, so each run gets the same table.
const int kDevices = 100000;
// Each case is timed this many times on each side, and only the median is reported, so a single
// slow run does not move the result.
const int kRounds = 7;

// Writes 20 departments and kDevices devices. For example, device 12345 gets code A-012345, name
// suffix 12345%77=25, value 1234.5+345=1579.5, acceptance state 0, device state 0, department 6,
// and a purchase date 3345 days after 1995-01-01.
void fill()
{
    // All inserts are committed once, at tx.commit() after the device loop.
    dao::Transaction tx;
    // The department numbers 1..20 are the range that i%20+1 gives Dep_ID below.
    for (int no = 1; no <= 20; ++no)
        gDatabase.Execute(QStringLiteral("INSERT INTO [SysInfo] ([ID],[Type],[No],[Value]) VALUES (%1,'Departs',%2,'部门%2');")
                              .arg(5000 + no)
                              .arg(no));
    for (int i = 1; i <= kDevices; ++i) {
        // Purchase dates repeat every 9000 devices, so they span about 24 years from 1995-01-01.
        const QDate bought = QDate(1995, 1, 1).addDays(i % 9000);
        gDatabase.Execute(
            QStringLiteral("INSERT INTO [Dev_Info] ([Dev_ID],[设备编号],[设备名称],[价值],[验收状况],[设备状况],[Dep_ID],"
                           "[设备大类],[购置年代]) VALUES (%1,'A-%2','笔记本电脑%3',%4,%5,%6,%7,'计算机设备',#%8#);")
                .arg(i)
                .arg(i, 6, 10, QLatin1Char('0'))
                .arg(i % 77)
                .arg(1234.5 + i % 1000)
                .arg(i % 3)
                .arg(i % 5)
                .arg(i % 20 + 1)
                .arg(bought.toString(QStringLiteral("yyyy-MM-dd"))));
    }
    tx.commit();
}

// Every row and field through the layer's record set.
double layerRun(const QString& jet, int* rows)
{
    QElapsedTimer t;
    t.start();
    // The field count is read once; the loop reads every field's Value so the layer converts each
    // cell, just as rawRun copies each column.
    dao::Recordset rs = gDatabase.OpenRecordset(jet, dao::dbOpenSnapshot);
    const int n = rs.Fields().Count();
    qint64 sum = 0;
    *rows = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        ++*rows;
        for (int c = 0; c < n; ++c)
            sum += rs.Fields(c).Value().isNull() ? 0 : 1;
    }
    rs.Close();
    // The time includes Close, so the layer's cleanup is part of its cost.
    const double ms = t.nsecsElapsed() / 1e6;
    // sum starts at 0 and only grows, so it is never -1. The test keeps the field reads observable
    // so they are not dropped as unused work.
    if (sum == -1)
        std::puts("");
    return ms;
}

// The layer's translation of the same statement on raw SQLite, every column kept.
double rawRun(sqlite3* db, const QString& jet, int* rows)
{
    // The translation is done before the timer starts, so the raw time covers only prepare, step
    // and copy.
    const QByteArray sql = dao::jetsql::translate(jet).sql.toUtf8();
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    // A translated statement that SQLite cannot prepare ends the benchmark with exit code 1.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    const int n = sqlite3_column_count(st);
    // Every cell is kept as a QVariant, so the raw side pays a conversion and allocation per cell
    // like the layer. Types other than integer, float and text become empty QVariants.
    std::vector<QVariant> keep;
    *rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++*rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: keep.emplace_back(sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: keep.emplace_back(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT:
                keep.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                    sqlite3_column_bytes(st, c)));
                break;
            default: keep.emplace_back(); break;
            }
        }
    }
    sqlite3_finalize(st);
    return t.nsecsElapsed() / 1e6;
}

// Composes a filter in the window: conditions added through its controls, codes checked.
QString compose(frmFilter& w, const QList<QStringList>& conditions, int tab, const QList<int>& codes)
{
    // The one window is reused across cases, so it is reset first: cmdDel is clicked and every
    // list item on tabs 1 onward is unchecked, leaving no choices from the previous case.
    w.cmdDel->click();
    for (int t = 1; t < w.tbsDynas->count(); ++t) {
        w.tbsDynas->setCurrentIndex(t);
        for (int i = 0; i < w.lstFilt->count(); ++i)
            w.lstFilt->item(i)->setCheckState(Qt::Unchecked);
    }
    w.tbsDynas->setCurrentIndex(0);
    for (const QStringList& c : conditions) {
        // The field is chosen by its shown text. activated is emitted by hand because
        // setCurrentIndex alone does not emit it, and the window reacts to activated.
        const int i = w.cboFilt[0]->findText(c[0]);
        w.cboFilt[0]->setCurrentIndex(i);
        Q_EMIT w.cboFilt[0]->activated(i);
        // Combo 1 takes the operator and combo 2 the value; cmdAdd then adds the condition.
        w.cboFilt[1]->setCurrentText(c[1]);
        w.cboFilt[2]->setCurrentText(c[2]);
        w.cmdAdd->click();
    }
    // Tab 0 holds typed conditions; a later tab lists codes, and items are checked where their
    // UserRole value is in codes.
    if (tab > 0) {
        w.tbsDynas->setCurrentIndex(tab);
        for (int i = 0; i < w.lstFilt->count(); ++i)
            if (codes.contains(w.lstFilt->item(i)->data(Qt::UserRole).toInt()))
                w.lstFilt->item(i)->setCheckState(Qt::Checked);
    }
    QString filter;
    // The lambda captures the local filter by reference. It is disconnected after the click so a
    // later Apply cannot write into this call's destroyed string. filter stays empty if Apply is
    // not emitted during the click.
    QObject::connect(&w, &frmFilter::Apply, &w, [&](const QString& f) { filter = f; });
    w.cmdApply->click();
    QObject::disconnect(&w, &frmFilter::Apply, &w, nullptr);
    return filter;
}

} // namespace

int main(int argc, char** argv)
{
    benchutil::offscreenUnlessChosen();
    QApplication app(argc, argv);
    ui::script::enable();
    // The temporary folder holds the settings and the register, and it is removed when dir goes
    // out of scope at exit.
    QTemporaryDir dir;
    plat::setSettingsFolder(dir.path() + QStringLiteral("/.settings"));
    benchutil::openNewRegister(dir.path(), QStringLiteral("secret-1"));
    fill();

    // tab 0 with empty codes leaves the code tab alone; filter is filled in by compose.
    struct Case {
        const char* name;
        QList<QStringList> conditions;
        int tab;
        QList<int> codes;
        QString filter;
    };
    QList<Case> cases = {
        {"like", {{QStringLiteral("设备名称"), QStringLiteral("LIKE"), QStringLiteral("*脑1*")}}, 0, {}, {}},
        {"date", {{QStringLiteral("购置年代"), QStringLiteral("<"), QStringLiteral("2001-01-01")}}, 0, {}, {}},
        {"value", {{QStringLiteral("价值"), QStringLiteral(">="), QStringLiteral("2000")}}, 0, {}, {}},
        {"codes", {}, 5, {2, 5, 7, 11}, {}},
        {"all",
         {{QStringLiteral("设备名称"), QStringLiteral("LIKE"), QStringLiteral("*脑1*")},
          {QStringLiteral("购置年代"), QStringLiteral(">="), QStringLiteral("1996-01-01")},
          {QStringLiteral("价值"), QStringLiteral("<"), QStringLiteral("2100")}},
         5,
         {2, 5, 7, 11},
         {}},
    };
    {
        // Scoped so the window is destroyed before any timing starts.
        frmFilter w;
        for (Case& c : cases)
            c.filter = compose(w, c.conditions, c.tab, c.codes);
    }
    // Any recorded message means the window refused one of the conditions, so the filters would
    // not be the intended ones.
    if (!ui::script::shown().isEmpty()) {
        std::fprintf(stderr, "the window refused a condition: %s\n", ui::script::last().prompt.toUtf8().constData());
        return 1;
    }

    // The same register file the layer has open, opened read-only for the raw side.
    sqlite3* raw = benchutil::openRawRegister(plat::appFile(QStringLiteral("Ostrel.mdb")), SQLITE_OPEN_READONLY);

    double layerTotal = 0, rawTotal = 0;
    for (const Case& c : cases) {
        // Both sides run this one Jet statement; the raw side translates it itself.
        const QString jet = ListQuery(ListWhere(QString(), c.filter, QString()));
        std::vector<double> layer, direct;
        int layerRows = 0, rawRows = 0;
        // The layer and raw runs alternate within each round, so drift over time affects both
        // alike.
        for (int r = 0; r < kRounds; ++r) {
            layer.push_back(layerRun(jet, &layerRows));
            direct.push_back(rawRun(raw, jet, &rawRows));
        }
        // The row counts from the last round must match; a difference means the translation
        // returns other rows.
        if (layerRows != rawRows) {
            std::fprintf(stderr, "%s: %d rows through the layer, %d raw\n", c.name, layerRows, rawRows);
            return 1;
        }
        // Medians of the 7 runs. For example, a layer median of 30 ms and a raw median of 20 ms
        // give a ratio of 1.50.
        const double l = benchutil::median(layer), d = benchutil::median(direct);
        layerTotal += l;
        rawTotal += d;
        std::printf("filter %s: %s\n", c.name, c.filter.toUtf8().constData());
        std::printf("filter %s rows: %d\n", c.name, layerRows);
        std::printf("filter %s layer ms: %.1f\n", c.name, l);
        std::printf("filter %s raw ms: %.1f\n", c.name, d);
        std::printf("filter %s ratio to raw: %.2f\n", c.name, l / d);
    }
    // The ratio of the summed medians, which weights slow cases more than an average of the
    // per-case ratios would.
    std::printf("filter ratio to raw: %.2f\n", layerTotal / rawTotal);
    sqlite3_close(raw);

    // The whole register printed with two chosen columns, to a recorder.
    com::registerLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/libParvel.so"));
    // Pages go to a recorder that counts them instead of to a printer.
    auto rec = std::make_shared<prn::Recorder>();
    prn::printer().setDestination(prn::Printer::Destination::Recorder, rec);
    QElapsedTimer t;
    t.start();
    PrintDeviceList({{QStringLiteral("设备编号"), 0, true}, {QStringLiteral("使用部门"), 1, true}}, QString(), QString(),
                    QString());
    std::printf("device list print ms: %.0f\n", t.nsecsElapsed() / 1e6);
    std::printf("device list print pages: %d\n", rec->pagesSent());

    // A refused 10 MB filter text: the message quotes an excerpt; a 10 MB LIKE value over 10 cells.
    const QString huge(10 << 20, u'x');
    t.restart();
    try {
        // A quoted value that is never closed. Only the length of the refusal message is printed;
        // if nothing is thrown, only the time is.
        CheckUserFilter(QStringLiteral("[设备名称]='") + huge);
    } catch (const vb::Error& e) {
        std::printf("refused 10 MB filter message chars: %lld\n", static_cast<long long>(e.description().size()));
    }
    std::printf("refused 10 MB filter ms: %.1f\n", t.nsecsElapsed() / 1e6);
    t.restart();
    // A leading-* pattern with a 10 MB tail matched against the short texts "cell 0" through "cell
    // 9"; kept counts the passes.
    const RowCondition like(QStringLiteral("LIKE"), QStringLiteral("*") + huge, false);
    int kept = 0;
    for (int i = 0; i < 10; ++i)
        kept += like.passes(QStringLiteral("cell %1").arg(i)) ? 1 : 0;
    std::printf("row filter 10 MB LIKE over 10 cells ms: %.1f (kept %d)\n", t.nsecsElapsed() / 1e6, kept);

    // The check of typed conditions as 应用 makes it, at half the statement limit and at it
    // (conditions long enough to stay within the nesting the layer takes).
    double typedMs[2] = {};
    // 100 characters of padding make each condition long, so 32K is reached with few conditions,
    // within the nesting the layer takes.
    const QString padding(100, u'机');
    for (int k = 0; k < 2; ++k) {
        // Targets of 32768 and 65536 characters. The loop ends at the first length of at least
        // chars−200, and each condition carries the running length so no two are alike.
        const int chars = (k + 1) * 32 * 1024;
        QString typed;
        while (typed.size() < chars - 200)
            typed = AppendCondition(typed, QStringLiteral("([设备名称]LIKE'*%1  %2*')").arg(padding).arg(typed.size()));
        std::vector<double> runs;
        for (int r = 0; r < kRounds; ++r) {
            t.restart();
            CheckTypedConditions(typed);
            runs.push_back(t.nsecsElapsed() / 1e6);
        }
        typedMs[k] = benchutil::median(runs);
    }
    std::printf("typed conditions check 32K ms: %.2f\n", typedMs[0]);
    std::printf("typed conditions check 64K ms: %.2f\n", typedMs[1]);
    // A value near 2.00 means the check's time grows linearly with length.
    std::printf("typed conditions check ratio 64K to 32K: %.2f\n", typedMs[1] / typedMs[0]);

    // Far past the limit: the text as a paste of 8 and 16 million characters would give it,
    // joined into one line, and the check's answer to the longer.
    const QString line = AppendCondition(QStringLiteral("x"), QStringLiteral("([设备名称]LIKE'*%1  *')").arg(padding)).mid(1);
    // (16<<20)/line.size() copies after "(1=1)", just over 16M characters.
    const QString huge16 = QStringLiteral("(1=1)") + line.repeated((16 << 20) / line.size());
    // The first half, which may end partway through a condition.
    const QString huge8 = huge16.left(huge16.size() / 2);
    double joinedMs[2] = {};
    for (int k = 0; k < 2; ++k) {
        t.restart();
        // The length is used so the join cannot be skipped; an empty result ends the program with
        // 1.
        const qsizetype joined = TypedConditions(k ? huge16 : huge8).size();
        joinedMs[k] = t.nsecsElapsed() / 1e6;
        if (joined == 0)
            return 1;
    }
    std::printf("typed conditions joined 8M ms: %.1f\n", joinedMs[0]);
    std::printf("typed conditions joined 16M ms: %.1f\n", joinedMs[1]);
    std::printf("typed conditions joined ratio 16M to 8M: %.2f\n", joinedMs[1] / joinedMs[0]);
    t.restart();
    try {
        // Only the first 60 characters of the refusal are printed.
        CheckTypedConditions(huge16);
    } catch (const vb::Error& e) {
        std::printf("typed conditions of 16M refused: %s\n", e.description().left(60).toUtf8().constData());
    }
    std::printf("typed conditions of 16M refused ms: %.1f\n", t.nsecsElapsed() / 1e6);
    // The layer's database is closed before exiting.
    gDatabase.Close();
    return 0;
}
