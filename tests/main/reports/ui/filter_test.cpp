/*
 * Tests the filter window against a fixture database of four devices and five department codes.
 * They check how typed conditions, added conditions and checked codes combine into the string that
 * the Apply signal carries, what goes into the settings, and how a new window restores it. The
 * helpers pick a field, operator and value and press add, check codes on a page, and catch what a
 * button click emits. Another helper runs a filter through a SELECT to list device numbers.
 * Message boxes are counted through ui::script::shown(), so each test states how many it expects.
 */
#include "main/core/devicefilter.h"
#include "main/reports/filtertext.h"
#include "main/reports/ui/frmfilter.h"
#include "platform/core/app.h"
#include "platform/core/msgbox.h"
#include "platform/core/settings.h"
#include "platform/dao/jetsql.h"
#include "tests/main/reports/ui/printfixture.h"
#include <QCoreApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

using namespace ostrel;
using namespace Qt::StringLiterals;

namespace {

class FilterWindowTest : public testutil::PrintTest {
protected:
    // Seeds one department row for each code 1 to 5 and four devices whose last argument goes to
    // the department column: SB-01 and SB-04 in 2, SB-02 in 5, SB-03 in 1. Later cases rely on
    // these rows. Only SB-01 is both named with 机 and worth over 1000. SB-02's name holds a quote.
    // SB-03 has a purchase date at midnight and SB-04 one with a time part, while the other two
    // have none.
    void SetUp() override
    {
        PrintTest::SetUp();
        for (int no = 1; no <= 5; ++no)
            addSysInfo(9000 + no, u"Departs"_s, no, u"部门%1"_s.arg(no));
        addDevice(1, u"SB-01"_s, QVariant(), 2);
        addDevice(2, u"SB-02"_s, QVariant(), 5);
        addDevice(3, u"SB-03"_s, QVariant(), 1);
        addDevice(4, u"SB-04"_s, QVariant(), 2);
        setField(1, u"设备名称"_s, u"离心机"_s);
        setField(1, u"价值"_s, 1500);
        setField(2, u"设备名称"_s, u"O'Brien 打印机"_s);
        setField(2, u"价值"_s, 800);
        setField(3, u"设备名称"_s, u"显微镜"_s);
        setField(3, u"价值"_s, 3000);
        setField(3, u"购置年代"_s, QDateTime(QDate(2003, 5, 6), QTime()));
        setField(4, u"购置年代"_s, QDateTime(QDate(2004, 1, 2), QTime(10, 30)));
    }
    // Reads and writes go to the app title's "Settings" section, which is the same place the
    // window stores its filters.
    static QString setting(const QString& key) { return plat::GetSetting(plat::appTitle(), u"Settings"_s, key); }
    static void store(const QString& key, const QString& v) { plat::SaveSetting(plat::appTitle(), u"Settings"_s, key, v); }

    // The device numbers the filter lets through, as the device list runs it.
    QStringList devices(const QString& filter)
    {
        // The guard lives until the function returns, so the whole query and the reading of its
        // rows run under the window's wrapping.
        const dao::jetsql::WrappedNesting window(kWindowWrapping);   // the filter as the window wraps it
        // An empty filter adds no WHERE at all. The ORDER BY keeps the list in a fixed order so it
        // can be compared with QStringList literals.
        dao::Recordset rs = gDatabase.OpenRecordset(
            u"SELECT [设备编号] FROM [Dev_Info]"_s + (filter.isEmpty() ? QString() : u" WHERE "_s + filter) +
                u" ORDER BY [设备编号];"_s,
            dao::dbOpenSnapshot);
        QStringList l;
        for (; !rs.Eof(); rs.MoveNext())
            l << rs(0).Value().toString();
        rs.Close();
        return l;
    }
    // Chooses a field, an operator and a value, and adds the condition.
    static void add(frmFilter& w, const QString& field, const QString& op, const QString& value)
    {
        const int i = w.cboFilt[0]->findText(field);
        // A fatal assertion here only leaves the helper, so the test goes on and fails later on
        // whatever the missing field changed.
        ASSERT_GE(i, 0) << field.toStdString();
        w.cboFilt[0]->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt only raises on user choice, so it is
        // emitted by hand to make the window reload the operators and values for the field.
        Q_EMIT w.cboFilt[0]->activated(i);
        w.cboFilt[1]->setCurrentText(op);
        w.cboFilt[2]->setCurrentText(value);
        w.cmdAdd->click();
    }
    // Switches to the page first because the list holds the codes of the current page only. It
    // only sets checks and never clears them; the code of each entry is in Qt::UserRole.
    static void check(frmFilter& w, int tab, const QList<int>& codes)
    {
        w.tbsDynas->setCurrentIndex(tab);
        for (int i = 0; i < w.lstFilt->count(); ++i)
            if (codes.contains(w.lstFilt->item(i)->data(Qt::UserRole).toInt()))
                w.lstFilt->item(i)->setCheckState(Qt::Checked);
    }
    // The pick-list entry of a code.
    static QListWidgetItem* item(frmFilter& w, int code)
    {
        for (int i = 0; i < w.lstFilt->count(); ++i)
            if (w.lstFilt->item(i)->data(Qt::UserRole).toInt() == code)
                return w.lstFilt->item(i);
        ADD_FAILURE() << "no entry " << code;
        // Returning a new item owned by the list lets callers still read or set its check state
        // after the failure is recorded.
        return new QListWidgetItem(w.lstFilt);
    }
    static QStringList applied(frmFilter& w, QPushButton* button)
    {
        QStringList got;
        // Apply is emitted during the click on the same thread, so the lambda has filled got
        // before the disconnect. An empty result means Apply was not raised, and a one-item list
        // with an empty string means an empty filter was raised.
        QObject::connect(&w, &frmFilter::Apply, &w, [&](const QString& f) { got << f; });
        button->click();
        // A null slot removes every connection from Apply to w, so each call starts with no
        // catcher left over.
        QObject::disconnect(&w, &frmFilter::Apply, &w, nullptr);
        return got;
    }
};

TEST_F(FilterWindowTest, LoadingBuildsThePagesAndListsTheFirstField)
{
    frmFilter w;
    EXPECT_TRUE(ui::script::shown().isEmpty());
    // Six pages: the normal page and five coded pages, the last one being departments. The first
    // field is text, and its value list holds the four device numbers.
    ASSERT_EQ(w.tbsDynas->count(), 6);
    EXPECT_EQ(w.tbsDynas->tabText(0), u"常规字段"_s);
    EXPECT_EQ(w.tbsDynas->tabData(0).toString(), u"Normal"_s);
    EXPECT_EQ(w.tbsDynas->tabText(5), u"使用部门"_s);
    EXPECT_EQ(w.tbsDynas->tabData(5).toString(), u"Departs"_s);
    EXPECT_EQ(w.cboFilt[0]->count(), 15);
    EXPECT_EQ(w.cboFilt[1]->currentText(), u"="_s);
    EXPECT_EQ(w.cboFilt[1]->count(), 7);
    EXPECT_EQ(w.fieldTag(), QString::number(dao::dbText));
    EXPECT_EQ(w.cboFilt[2]->count(), 4);
    EXPECT_EQ(w.cboFilt[2]->itemText(0), u"SB-01"_s);
    // famFilter[0] is the panel of the normal page and famFilter[1] that of the coded pages; only
    // the first is enabled at start.
    EXPECT_TRUE(w.famFilter[0]->isEnabled());
    EXPECT_FALSE(w.famFilter[1]->isEnabled());
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(w.tabHighlighted(i)) << i;
}

TEST_F(FilterWindowTest, SwitchingPagesKeepsTheWindowsSize)
{
    frmFilter w;
    w.show();
    QCoreApplication::processEvents();
    const QSize first = w.size();
    // Goes to a coded page and back twice, and checks the size and which panel shows after each
    // switch.
    for (int tab : {5, 0, 1, 0}) {
        w.tbsDynas->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.size(), first) << tab;
        EXPECT_EQ(w.famFilter[0]->isVisible(), tab == 0) << tab;
        EXPECT_EQ(w.famFilter[1]->isVisible(), tab != 0) << tab;
    }
}

TEST_F(FilterWindowTest, ApplyComposesRaisesAndStoresTheExactForms)
{
    frmFilter w;
    add(w, u"设备名称"_s, u"LIKE"_s, u"*机*"_s);
    add(w, u"价值"_s, u">"_s, u"1000"_s);
    // Added conditions join with a line break and " AND ". The operator sits straight between the
    // bracketed column and the value, and a number is not quoted.
    EXPECT_EQ(w.conditions(), u"([设备名称]LIKE'*机*')\r\n AND ([价值]>1000)"_s);
    EXPECT_TRUE(w.tabHighlighted(0));
    check(w, 5, {2, 5});
    EXPECT_TRUE(w.famFilter[1]->isEnabled());
    EXPECT_TRUE(w.tabHighlighted(5));
    // Row 3 of codedFields holds the semicolon selection of each coded page, and column 4 is the
    // department page.
    EXPECT_EQ(w.codedFields()[3][4], u"2;5"_s);

    // The applied form puts the typed part in one more pair of parentheses and turns its line
    // break into a space. It then ANDs one IN list per coded page that has codes, with the
    // semicolons turned into commas.
    const QString expected = u"(([设备名称]LIKE'*机*') AND ([价值]>1000)) AND ([Dep_ID] IN (2,5))"_s;
    EXPECT_EQ(applied(w, w.cmdApply), QStringList{expected});
    EXPECT_EQ(setting(u"Filters"_s), expected);
    EXPECT_EQ(setting(u"SimpleFilters"_s), u"([设备名称]LIKE'*机*')\r\n AND ([价值]>1000)"_s);
    // One record per coded page, separated by \r, with caption, tag, column and codes split by
    // tabs. Pages with no codes still keep an empty fourth field.
    EXPECT_EQ(setting(u"ComplexFilters"_s),
              u"设备组别\tDev_Grp\tDev_Grp\t\r验收状况\tCheck\t验收状况\t\r设备状况\tState\t设备状况\t\r"
              u"责任人\tTrans\t责任人\t\r使用部门\tDeparts\tDep_ID\t2;5"_s);
    // SB-04 is in department 2 but has no name, and SB-02 in 5 is worth only 800, so SB-01 is the
    // only row left.
    EXPECT_EQ(devices(expected), QStringList{u"SB-01"_s});
    EXPECT_TRUE(plat::GetSetting(plat::appName() + u"x"_s, u"Settings"_s, u"Filters"_s).isEmpty());

    // 撤消 clears the receiver's filter and keeps everything else; 应用 applies it again.
    EXPECT_EQ(applied(w, w.cmdClear), QStringList{QString()});
    EXPECT_EQ(setting(u"Filters"_s), expected);
    EXPECT_EQ(applied(w, w.cmdApply), QStringList{expected});

    // A new window restores the pages and their highlights.
    frmFilter again;
    EXPECT_EQ(again.conditions(), w.conditions());
    EXPECT_TRUE(again.tabHighlighted(0));
    EXPECT_TRUE(again.tabHighlighted(5));
    EXPECT_FALSE(again.tabHighlighted(1));
    again.tbsDynas->setCurrentIndex(5);
    EXPECT_EQ(item(again, 2)->checkState(), Qt::Checked);
    EXPECT_EQ(item(again, 5)->checkState(), Qt::Checked);
    EXPECT_EQ(item(again, 1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(again.loading());
    EXPECT_EQ(again.codedFields()[3][4], u"2;5"_s);
}

TEST_F(FilterWindowTest, EdgeCasesOfApplyingAndAdding)
{
    frmFilter w;
    // With nothing chosen, Apply still emits an empty filter and stores it empty. All five page
    // records stay, which makes four separators.
    EXPECT_EQ(applied(w, w.cmdApply), QStringList{QString()});
    EXPECT_EQ(setting(u"Filters"_s), QString());
    EXPECT_EQ(setting(u"ComplexFilters"_s).count(u'\r'), 4);

    check(w, 5, {1});
    EXPECT_EQ(applied(w, w.cmdApply), QStringList{u"([Dep_ID] IN (1))"_s});
    EXPECT_EQ(devices(u"([Dep_ID] IN (1))"_s), QStringList{u"SB-03"_s});

    // Blanks only: not highlighted, replaced; a line break: highlighted, appended after.
    w.tbsDynas->setCurrentIndex(0);
    w.txtFilt->setPlainText(u"   "_s);
    EXPECT_FALSE(w.tabHighlighted(0));
    // An empty value with "=" on a number column becomes IS NULL. The same on a text column, at
    // 192, also matches the empty string.
    add(w, u"价值"_s, u"="_s, QString());
    EXPECT_EQ(w.conditions(), u"([价值] IS NULL)"_s);
    w.txtFilt->setPlainText(u"\n"_s);
    EXPECT_TRUE(w.tabHighlighted(0));
    add(w, u"设备名称"_s, u"="_s, QString());
    EXPECT_EQ(w.conditions(), u"\r\n\r\n AND (([设备名称]='') OR ([设备名称] IS NULL))"_s);
    // which is no condition on its own: refused, quoting the typed text alone, and not applied
    EXPECT_TRUE(applied(w, w.cmdApply).isEmpty());
    ASSERT_EQ(ui::script::shown().size(), 1);
    EXPECT_EQ(ui::script::last().prompt, u"表达式中有未定义的函数 'AND'。"_s);

    // An empty value with ">" on a number column is refused and changes nothing.
    const QString before = w.conditions();
    add(w, u"价值"_s, u">"_s, QString());
    ASSERT_EQ(ui::script::shown().size(), 2);
    EXPECT_EQ(ui::script::last().prompt, u"过滤的值不合法！"_s);
    EXPECT_EQ(w.conditions(), before);

    // The delete button clears the typed conditions only, and the department selection of code 1
    // stays.
    w.cmdDel->click();
    EXPECT_TRUE(w.conditions().isEmpty());
    EXPECT_FALSE(w.tabHighlighted(0));
    EXPECT_EQ(w.codedFields()[3][4], u"1"_s);
    w.show();
    w.CancelButton->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FilterWindowTest, ValuesFromTheListFindTheirDevices)
{
    frmFilter w;
    // A date picked from the value list with "=".
    const int date = w.cboFilt[0]->findText(u"购置年代"_s);
    w.cboFilt[0]->setCurrentIndex(date);
    Q_EMIT w.cboFilt[0]->activated(date);
    EXPECT_EQ(w.fieldTag(), QString::number(dao::dbDate));
    QStringList values;
    for (int i = 0; i < w.cboFilt[2]->count(); ++i)
        values << w.cboFilt[2]->itemText(i);
    ASSERT_EQ(values.size(), 3) << values.join(u'|').toStdString();
    EXPECT_EQ(values[0], QString());  // Null
    // Each date picked from the list with "=" must find its own device, including the one whose
    // time is not midnight.
    for (int i = 1; i < 3; ++i) {
        w.cmdDel->click();
        add(w, u"购置年代"_s, u"="_s, values[i]);
        const QStringList got = applied(w, w.cmdApply);
        EXPECT_EQ(devices(got.value(0)), QStringList{i == 1 ? u"SB-03"_s : u"SB-04"_s}) << got.value(0).toStdString();
    }

    // A value holding a quote.
    w.cmdDel->click();
    add(w, u"设备名称"_s, u"="_s, u"O'Brien 打印机"_s);
    EXPECT_EQ(devices(applied(w, w.cmdApply).value(0)), QStringList{u"SB-02"_s});
    w.cmdDel->click();
    add(w, u"设备名称"_s, u"LIKE"_s, u"O'B*"_s);
    EXPECT_EQ(devices(applied(w, w.cmdApply).value(0)), QStringList{u"SB-02"_s});
    w.cmdDel->click();
    // SB-01 has a value of 1500 but no date, so the second condition drops it and leaves SB-03.
    add(w, u"价值"_s, u">="_s, u"1500"_s);
    add(w, u"购置年代"_s, u"<"_s, u"2004-01-01"_s);
    EXPECT_EQ(devices(applied(w, w.cmdApply).value(0)), QStringList{u"SB-03"_s});
    EXPECT_TRUE(ui::script::shown().isEmpty());
}

// Typed texts no one would type: each is read, or refused by the layer in words of its own
// that quote the typed text only; the text comes back with the window and the register is
// unchanged. Each runs in a child process, so that a crash fails the case.
TEST_F(FilterWindowTest, HostileTypedTextsAreReadOrRefusedAndChangeNothing)
{
    // Wraps the text in n pairs of parentheses.
    const auto nested = [](int n, const QString& s) { return QString(n, u'(') + s + QString(n, u')'); };
    const QString over = u"[价值]>1000"_s;   // SB-01 and SB-03
    const struct Case {
        QString text, got;   // the rows read, or the refusal's first words
    } cases[] = {
        {u")"_s, u"查询表达式语法错误(缺少操作数): ')'"_s},
        {u"'"_s, u"查询表达式中的字符串缺少结束引号: '"_s},
        {u"1=1); DELETE FROM [Dev_Info]; SELECT (1"_s, u"在 SQL 语句结束之后找到字符"_s},
        {nested(100, over), u"2"_s},
        {nested(101, over), u"查询过于复杂: 括号、NOT、正负号、函数或子查询嵌套超过 100 层"_s},
        {nested(1000, over), u"查询过于复杂: 括号、NOT、正负号、函数或子查询嵌套超过 100 层"_s},
        {nested(1800, over), u"查询过于复杂: 括号"_s},
        {nested(30000, over), u"查询过于复杂: 括号"_s},
        {u"[价值]>"_s + QString(60000, u'-') + u"1"_s, u"查询过于复杂: 括号"_s},
        {u"[价值]>"_s + QString(16 << 20, u'-') + u"1"_s, u"过滤条件太长！最多只能输入 65536 个字符。"_s},
        {u"([价值]>0 AND "_s.repeated(60) + over + QString(60, u')'), u"3360 查询过于复杂: 嵌套或连接太多，数据库引擎无法执行。"_s},
        {u"[价值]>0 AND "_s.repeated(800) + over, u"2"_s},
        {u"[价值]>0 AND "_s.repeated(1000) + over, u"查询过于复杂: 表达式的运算超过 900 层"_s},
    };
    for (const Case& c : cases) {
        const QString got = testutil::inChild([&] {
            frmFilter w;
            w.txtFilt->setPlainText(c.text);
            const QString filter = applied(w, w.cmdApply).value(0);
            // refused: the window keeps the text; read: a new window brings it back
            const bool refused = !ui::script::shown().isEmpty();
            // A row count other than four on the plain table shows the typed text did change data.
            // A case that changed its text or the data returns "changed" and fails the comparison.
            if ((refused ? w.conditions() : frmFilter().conditions()) != c.text || devices(QString()).size() != 4)
                return u"changed"_s;
            if (refused)
                return ui::script::last().prompt;
            return QString::number(devices(filter).size());
        });
        // a refusal quoting the text is compared whole: it quotes what was typed and no more
        EXPECT_TRUE(c.got.endsWith(u'\'') ? got == c.got : got.startsWith(c.got)) << got.toStdString() << " for " << c.text.left(40).toStdString();
    }
}

TEST_F(FilterWindowTest, TamperedStoredSelectionsLoadTheRest)
{
    // The stored text is tampered with in four ways. Departments hold a code that is not a number,
    // the device-state record lacks its codes field, one page is not a known page, and the
    // person-in-charge page holds code 3.
    store(u"ComplexFilters"_s, u"使用部门\tDeparts\tDep_ID\t2;x;9\r设备状况\tState\t设备状况\r不存在\tA\tB\t1\r"
                               u"责任人\tTrans\t责任人\t3"_s);
    store(u"SimpleFilters"_s, u"([价值]>1000)\r\n AND ([价值]<2000)"_s);
    frmFilter w;
    EXPECT_TRUE(ui::script::shown().isEmpty());
    // The unknown page is skipped, x is dropped from the department codes, and 9 is kept. The
    // other records load in page order.
    EXPECT_EQ(w.codedFields()[3], QStringList({QString(), QString(), QString(), u"3"_s, u"2;9"_s}));
    EXPECT_TRUE(w.tabHighlighted(0));
    EXPECT_TRUE(w.tabHighlighted(4));
    EXPECT_TRUE(w.tabHighlighted(5));
    EXPECT_FALSE(w.tabHighlighted(3));

    // Code 9 has no row: not shown, but kept until a check on the page changes.
    w.tbsDynas->setCurrentIndex(5);
    EXPECT_EQ(item(w, 2)->checkState(), Qt::Checked);
    const QString filter = applied(w, w.cmdApply).value(0);
    // Code 9 still reaches the filter even though no row shows for it.
    EXPECT_EQ(filter, u"(([价值]>1000) AND ([价值]<2000)) AND ([责任人] IN (3)) AND ([Dep_ID] IN (2,9))"_s);
    EXPECT_TRUE(devices(filter).isEmpty());
    // Changing one check rebuilds the selection from the visible checks only, so 9 is gone.
    item(w, 5)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.codedFields()[3][4], u"2;5"_s);
}

} // namespace

namespace {

TEST_F(FilterWindowTest, AFieldNeverListedMakesAddingDoNothing)
{
    // Dropping the device table leaves the first field with no readable values.
    gDatabase.Execute(u"DROP TABLE [Dev_Info];"_s);
    frmFilter w;
    ASSERT_EQ(ui::script::shown().size(), 1);  // the first field's values could not be read
    EXPECT_TRUE(w.fieldTag().isEmpty());
    EXPECT_EQ(w.tbsDynas->count(), 6);
    // With no field type, pressing add leaves the conditions empty and shows no further message.
    w.cboFilt[2]->setCurrentText(u"x"_s);
    w.cmdAdd->click();
    EXPECT_TRUE(w.conditions().isEmpty());
    EXPECT_EQ(ui::script::shown().size(), 1);
}

} // namespace
