/*
 * Checks the user administration window frmUsers on the main database. A user is a SysInfo row of
 * Type 'Users': Value is the name, No the level (3 for the admin the database starts with), and
 * Memo holds up to three CR-separated lines: password, department codes split by ';', and nine
 * operation flags split by ';' where a nonzero field is ticked. The window is driven through its
 * widgets and QTest clicks, with answers to boxes and input prompts queued in ui::script, and rows
 * are read back to check what was stored. Names are trimmed and unique, the logged-in user and the
 * last level-3 user are protected, passwords are asked for twice and stored hashed, and a level
 * above 0 needs a password.
 */
#include "tests/main/core/dbfixture.h"
#include "main/core/ui/frmusers.h"
#include "main/core/password.h"
#include "main/core/globals.h"
#include "main/core/usrinfos.h"
#include "platform/core/msgbox.h"
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace ostrel;
using namespace Qt::StringLiterals;
using testutil::MainDatabaseTest;

namespace {

// Separator of the Memo lines.
const QChar CR(13);
const QString kExists = u"同名用户已经存在！"_s, kKeepOne = u"至少要保留一个“维护”级别的用户！"_s;

class UsersTest : public MainDatabaseTest {
protected:
    void SetUp() override
    {
        MainDatabaseTest::SetUp();
        // The admin row comes with the fresh database; its ID is kept for the level checks.
        adminId = idOf(u"admin"_s);
        // The department list sorts by name, so it shows 财务处, 信息中心, 设备处 rather than codes 1, 2, 3.
        addSysInfo(101, u"Departs"_s, 1, u"财务处"_s);
        addSysInfo(102, u"Departs"_s, 2, u"设备处"_s);
        addSysInfo(103, u"Departs"_s, 3, u"信息中心"_s);
    }
    QVariant column(qint32 id, const QString& name)
    {
        // Reads one column of a row by ID, or a null value when the row is gone.
        dao::Recordset rs = gDatabase.OpenRecordset(u"SELECT [%1] FROM [SysInfo] WHERE [ID]=%2;"_s.arg(name).arg(id),
                                                    dao::dbOpenSnapshot);
        QVariant v = rs.Eof() ? QVariant() : rs.Fields(0).Value();
        rs.Close();
        return v;
    }
    QString memoOf(qint32 id) { return column(id, u"Memo"_s).toString(); }
    int levelOf(qint32 id) { return column(id, u"No"_s).toInt(); }
    qint32 idOf(const QString& name)
    {
        dao::Recordset rs = gDatabase.OpenRecordset(
            u"SELECT [ID] FROM [SysInfo] WHERE [Type]='Users' AND [Value]="_s + SqlText(name), dao::dbOpenSnapshot);
        const qint32 id = rs.Eof() ? 0 : rs.Fields(0).Value().toInt();
        rs.Close();
        return id;
    }
    int users() { return count(u"SELECT * FROM [SysInfo] WHERE [Type]='Users';"_s); }

    static QListWidgetItem* entry(QListWidget* list, const QString& text)
    {
        // Exact and case-sensitive, and only a single match counts, so "admin" and "Admin" stay
        // apart.
        const auto found = list->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        return found.size() == 1 ? found.first() : nullptr;
    }
    static void select(frmUsers& w, const QString& name)
    {
        QListWidgetItem* item = entry(w.lstUsers, name);
        // An ASSERT in a void helper only leaves the helper; the test goes on.
        ASSERT_NE(item, nullptr) << name.toStdString();
        w.lstUsers->setCurrentItem(item);
    }
    static QStringList ticked(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                out.append(list->item(i)->text());
        return out;
    }
    // Clicks b, first queueing the answer to the box or prompt it shows.
    static void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The box appears during the click, so its answer must be queued first.
    static void click(QPushButton* b, int answer) { ui::script::answer(answer); click(b); }
    static void click(QPushButton* b, const QString& input) { ui::script::answerInput(input); click(b); }
    // The password prompt asks twice: both answers queued.
    static void typeTwice(QPushButton* b, const QString& password)
    {
        // The first answer is queued here and the second by click, in the order the prompts ask.
        ui::script::answerInput(password);
        click(b, password);
    }
    static QString lastPrompt() { return ui::script::last().prompt; }

    qint32 adminId = 0;
};

TEST_F(UsersTest, LoadShowsUsersDepartmentsAndFlags)
{
    // Memo: password, departments 3 and 1, and four flag fields.
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, u"pw"_s + CR + u"3;1"_s + CR + u"-1;0;1;0"_s);
    frmUsers w;
    ASSERT_EQ(w.lstUsers->count(), 2);
    EXPECT_EQ(w.lstUsers->item(0)->text(), u"admin"_s);   // by name
    EXPECT_EQ(w.lstOperate->count(), 9);
    EXPECT_EQ(w.lstOperate->item(7)->text(), u"系统备份权限"_s);
    // Admin is level 3.
    EXPECT_TRUE(w.optPrivate[3]->isChecked());

    select(w, u"bob"_s);
    // bob's stored level 2 selects optPrivate[2].
    EXPECT_TRUE(w.optPrivate[2]->isChecked());
    EXPECT_TRUE(w.lstDepart->isEnabled() && w.lstOperate->isEnabled());
    EXPECT_EQ(ticked(w.lstDepart), (QStringList{u"财务处"_s, u"信息中心"_s}));   // by reading: cai before xin
    // A flag line of four fields: those four as stored, the other five off.
    EXPECT_EQ(ticked(w.lstOperate), (QStringList{u"设备登记权限"_s, u"设备维修权限"_s}));

    // Level 1 keeps departments editable but locks the flags.
    w.optPrivate[1]->setChecked(true);
    EXPECT_TRUE(w.lstDepart->isEnabled());
    EXPECT_FALSE(w.lstOperate->isEnabled());
    // Level 0 locks the departments too.
    w.optPrivate[0]->setChecked(true);
    EXPECT_FALSE(w.lstDepart->isEnabled());
    EXPECT_TRUE(ui::script::shown().isEmpty());
}

TEST_F(UsersTest, AddingUsersRefusesExistingNamesAndTakesQuotesSafely)
{
    frmUsers w;
    // The queued input is the new user's name.
    click(w.cmdAdd, u"张三"_s);
    ASSERT_EQ(users(), 2);
    const qint32 id = idOf(u"张三"_s);
    ASSERT_GT(id, adminId);
    // A new user starts at level 0 with a null Memo and is selected in the list.
    EXPECT_EQ(levelOf(id), 0);
    EXPECT_TRUE(column(id, u"Memo"_s).isNull());
    ASSERT_NE(w.lstUsers->currentItem(), nullptr);
    EXPECT_EQ(w.lstUsers->currentItem()->text(), u"张三"_s);
    EXPECT_EQ(w.lstUsers->currentItem()->data(Qt::UserRole).toInt(), id);
    EXPECT_TRUE(w.optPrivate[0]->isChecked());
    EXPECT_TRUE(ticked(w.lstDepart).isEmpty() && ticked(w.lstOperate).isEmpty());

    // The same name again is refused with an exclamation box and adds no row or entry.
    click(w.cmdAdd, u"张三"_s);
    EXPECT_EQ(lastPrompt(), kExists);
    EXPECT_EQ(ui::iconOf(ui::script::last().style), ui::vbExclamation);
    EXPECT_EQ(users(), 2);
    EXPECT_EQ(w.lstUsers->count(), 2);

    // Quotes in a name are data, never SQL.
    const QString tricky = u"O'Brien' OR '1'='1"_s;
    ui::script::clear();
    // The name with quotes is stored and found again by an exact match.
    click(w.cmdAdd, tricky);
    EXPECT_EQ(users(), 3);
    EXPECT_NE(idOf(tricky), 0);
    click(w.cmdAdd, tricky);
    EXPECT_EQ(lastPrompt(), kExists);
    // Cancelling the prompt adds nothing.
    ui::script::answerInput(QString(), true);
    click(w.cmdAdd);
    EXPECT_EQ(users(), 3);
}

TEST_F(UsersTest, DeletingAsksAndRefusesTheLoggedInAndTheLastAdministrator)
{
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, HashPassword(u"pw-bob"_s));
    addSysInfo(202, u"Users"_s, 3, u"Admin"_s);   // a second administrator
    // Logged in as admin, the admin row is the current user.
    logIn(u"admin"_s, created.adminPassword);
    frmUsers w;
    select(w, u"admin"_s);
    // No answer is queued: the refusal comes before any question.
    click(w.cmdDel);
    EXPECT_EQ(lastPrompt(), u"不能删除当前登录用户！"_s);
    EXPECT_EQ(users(), 3);

    // A name differing only in letter case is another user: it may be deleted.
    select(w, u"Admin"_s);
    // The question is asked and No keeps the row.
    click(w.cmdDel, ui::vbNo);
    EXPECT_EQ(lastPrompt(), u"确实要删除指定的用户[Admin]吗？"_s);
    EXPECT_EQ(ui::script::last().style, ui::vbYesNo | ui::vbQuestion);
    EXPECT_EQ(users(), 3);
    click(w.cmdDel, ui::vbYes);
    EXPECT_EQ(users(), 2);
    EXPECT_EQ(entry(w.lstUsers, u"Admin"_s), nullptr);

    // Logged in as bob, admin is now the only administrator: kept.
    logIn(u"bob"_s, u"pw-bob"_s);
    select(w, u"admin"_s);
    ui::script::clear();
    click(w.cmdDel);
    EXPECT_EQ(lastPrompt(), kKeepOne);
    EXPECT_EQ(ui::script::shown().size(), 1);   // refused before asking
    EXPECT_EQ(users(), 2);
    EXPECT_EQ(w.lstUsers->count(), 2);
}

TEST_F(UsersTest, PasswordIsStoredHashedAndKeepsTheOtherLines)
{
    // Department and flag lines that the password change must keep.
    const QString lines23 = u"1;3"_s + CR + u"-1;0;0;0;0;0;0;-1;0"_s;
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, u"old"_s + CR + lines23);
    addSysInfo(202, u"Users"_s, 0, u"carl"_s);
    frmUsers w;
    select(w, u"bob"_s);
    typeTwice(w.cmdPWD, u"新口令-1"_s);
    EXPECT_EQ(ui::script::shown().first().prompt, u"请输入用户[bob]的新登录口令："_s);
    EXPECT_EQ(lastPrompt(), u"口令修改成功！"_s);
    const QString memo = memoOf(201);
    // The first Memo line is the stored password.
    const QString stored = memo.section(CR, 0, 0);
    EXPECT_TRUE(VerifyPassword(stored, u"新口令-1"_s));
    EXPECT_FALSE(VerifyPassword(stored, u"old"_s));
    // The stored text is not the typed password itself.
    EXPECT_FALSE(stored.contains(u"新口令-1"_s));
    EXPECT_EQ(memo.section(CR, 1), lines23);

    // An empty answer never sets the empty password.
    click(w.cmdPWD, QString());
    EXPECT_EQ(memoOf(201), memo);
    // A user without a memo gets the password alone.
    select(w, u"carl"_s);
    typeTwice(w.cmdPWD, u"abcdef"_s);
    // Without department and flag lines the Memo is the hash alone, with no CR.
    EXPECT_FALSE(memoOf(202).contains(CR));
    EXPECT_TRUE(VerifyPassword(memoOf(202), u"abcdef"_s));
}

TEST_F(UsersTest, SavingRightsKeepsThePasswordLine)
{
    // bob: password, department 2 and four flags.
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, u"pw"_s + CR + u"2"_s + CR + u"-1;-1;0;0"_s);
    addSysInfo(202, u"Users"_s, 1, u"carl"_s, u"whole-password"_s);
    frmUsers w;
    select(w, u"bob"_s);
    entry(w.lstDepart, u"财务处"_s)->setCheckState(Qt::Checked);
    entry(w.lstDepart, u"设备处"_s)->setCheckState(Qt::Unchecked);
    entry(w.lstOperate, u"清空数据权限"_s)->setCheckState(Qt::Checked);
    w.optPrivate[1]->setChecked(true);   // view only: the disabled flags are still saved
    click(w.cmdSave);
    EXPECT_EQ(lastPrompt(), u"权限保存成功！"_s);
    EXPECT_EQ(levelOf(201), 1);
    // Departments in list order (by name): 信息中心 (3) is not ticked, 财务处 (1).
    EXPECT_EQ(memoOf(201), u"pw"_s + CR + u"1"_s + CR + u"-1;-1;0;0;0;0;0;0;-1"_s);

    // A memo without carriage return is the password, kept whole.
    select(w, u"carl"_s);
    EXPECT_TRUE(ticked(w.lstDepart).isEmpty());
    w.optPrivate[2]->setChecked(true);
    click(w.cmdSave);
    EXPECT_EQ(levelOf(202), 2);
    EXPECT_EQ(memoOf(202), u"whole-password"_s);   // only the level was changed and written

    // The last administrator cannot be lowered; with a second one the first may step down.
    select(w, u"admin"_s);
    const QString adminMemo = memoOf(adminId);
    // Lowering the only level-3 user is refused and nothing is written.
    w.optPrivate[2]->setChecked(true);
    click(w.cmdSave);
    EXPECT_EQ(lastPrompt(), kKeepOne);
    EXPECT_EQ(levelOf(adminId), 3);
    EXPECT_EQ(memoOf(adminId), adminMemo);
    // A second level-3 row added directly; the window still holds level 2, so the next save goes
    // through.
    addSysInfo(203, u"Users"_s, 3, u"root2"_s);
    click(w.cmdSave);
    EXPECT_EQ(lastPrompt(), u"权限保存成功！"_s);
    EXPECT_EQ(levelOf(adminId), 2);
}

// Moving onto a user another copy deleted says nothing; each command on one is refused once.
TEST_F(UsersTest, AUserDeletedMeanwhileIsRefusedOnceByACommandAndDropped)
{
    // users::add returns the new ID and the password is set for it.
    for (const QString& name : {u"ann"_s, u"bob"_s, u"cai"_s, u"carl"_s})
        users::setPassword(users::add(name), u"pw"_s, u"pw"_s);
    frmUsers w;   // showing admin, of level 3
    // asOtherCopy acts as another copy of the program on the same file, removing three users and
    // adding eve.
    asOtherCopy([this] {
        for (const QString& name : {u"bob"_s, u"cai"_s, u"carl"_s})
            users::remove(idOf(name), 0);
        users::setPassword(users::add(u"eve"_s), u"pw-eve"_s, u"pw-eve"_s);
    });
    select(w, u"bob"_s);
    EXPECT_TRUE(ui::script::shown().isEmpty());
    // Moving onto the deleted bob selects neither level 0 nor level 3.
    EXPECT_FALSE(w.optPrivate[0]->isChecked() || w.optPrivate[3]->isChecked());
    using Command = std::function<void()>;
    // Each of the three commands runs on the user now current; that user is gone in the file, so
    // it is refused and dropped.
    for (const Command& command : {Command([&] { w.optPrivate[3]->setChecked(true), click(w.cmdSave); }),
                                   Command([&] { typeTwice(w.cmdPWD, u"new-pw"_s); }),
                                   Command([&] { click(w.cmdDel, ui::vbYes); })}) {
        // The name is read first, since the command removes the entry.
        const QString name = w.lstUsers->currentItem()->text();
        ui::script::clear();
        command();
        // refused before anything is asked: the one box shown says so
        const auto shown = ui::script::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].prompt, u"无此用户。"_s);
        EXPECT_FALSE(entry(w.lstUsers, name));
    }
    // All three deleted users have been dropped, leaving ann current.
    EXPECT_EQ(w.lstUsers->currentItem()->text(), u"ann"_s);
    // The refused level-3 save reached no other user, including eve.
    EXPECT_EQ(levelOf(idOf(u"eve"_s)), 0);
    w.show();
    // Command2 hides the window.
    click(w.Command2);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(UsersTest, AUserAboveDisabledNeedsAPasswordFirst)
{
    // carl has no Memo; dora's first Memo line, the password, is empty.
    addSysInfo(201, u"Users"_s, 0, u"carl"_s);
    addSysInfo(202, u"Users"_s, 0, u"dora"_s, u""_s + CR + u"1"_s + CR + u"0;0;0;0;0;0;0;0;0"_s);
    frmUsers w;
    for (const QString& name : {u"carl"_s, u"dora"_s}) {
        select(w, name);
        const qint32 id = idOf(name);
        const QVariant memo = column(id, u"Memo"_s);
        // Level 2 without a password is refused with an exclamation box, and neither level nor
        // Memo changes.
        w.optPrivate[2]->setChecked(true);
        ui::script::clear();
        click(w.cmdSave);
        EXPECT_EQ(lastPrompt(), u"请先为该用户设置口令，再保存“禁用”以上的权限级别！"_s) << name.toStdString();
        EXPECT_EQ(ui::iconOf(ui::script::last().style), ui::vbExclamation);
        EXPECT_EQ(levelOf(id), 0);
        EXPECT_EQ(column(id, u"Memo"_s), memo);
        // Disabled it may stay without one.
        w.optPrivate[0]->setChecked(true);
        click(w.cmdSave);
        EXPECT_EQ(lastPrompt(), u"权限保存成功！"_s);
    }
    // With a password the level is saved.
    select(w, u"carl"_s);
    // Once a password is set the level is saved, and logging in with it succeeds.
    typeTwice(w.cmdPWD, u"carl-pw"_s);
    w.optPrivate[1]->setChecked(true);
    click(w.cmdSave);
    EXPECT_EQ(lastPrompt(), u"权限保存成功！"_s);
    EXPECT_EQ(levelOf(201), 1);
    logIn(u"carl"_s, u"carl-pw"_s);
}

TEST_F(UsersTest, ThePasswordIsMaskedAskedTwiceAndKeepsNoOuterBlanks)
{
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, u"old"_s + CR + u"1"_s + CR + u"0;0;0;0;0;0;0;0;0"_s);
    frmUsers w;
    select(w, u"bob"_s);
    const QString memo = memoOf(201);
    // Pairs of answers that must be refused, each with its expected message.
    const struct {
        const char16_t *first, *second, *refusal;
    } refused[] = {{u"pw-1234", u"pw-1243", u"两次输入的口令不一致，口令未修改！"},
                   {u"pw-1234", u"", u"两次输入的口令不一致，口令未修改！"},
                   {u" pw 12 ", u" pw 12 ", u"口令的首尾不能是空格！"},
                   {u"pw 12 ", u"pw 12 ", u"口令的首尾不能是空格！"}};
    // Each case shows three boxes: two masked prompts and the refusal; nothing is stored.
    for (const auto& c : refused) {
        ui::script::clear();
        ui::script::answerInput(QString::fromUtf16(c.first));
        click(w.cmdPWD, QString::fromUtf16(c.second));
        const QList<ui::ShownBox> shown = ui::script::shown();
        ASSERT_EQ(shown.size(), 3);
        EXPECT_TRUE(shown[0].masked && shown[1].masked);
        EXPECT_EQ(shown[1].prompt, u"请再次输入用户[bob]的新登录口令："_s);
        EXPECT_EQ(shown[2].prompt, QString::fromUtf16(c.refusal));
        EXPECT_EQ(ui::iconOf(shown[2].style), ui::vbExclamation);
        EXPECT_EQ(memoOf(201), memo);   // nothing stored
    }
    // A blank inside belongs to the password; the log-in, which trims what is typed, takes it.
    typeTwice(w.cmdPWD, u"pw 12"_s);
    EXPECT_EQ(lastPrompt(), u"口令修改成功！"_s);
    // Log-in trims " pw 12 " to "pw 12", which matches.
    logIn(u"bob"_s, u" pw 12 "_s);
    UsrInfos other;
    qint32 id = 0;
    // Without the inner blank the password does not match.
    EXPECT_EQ(other.Load(u"bob"_s, id, u"pw12"_s), kErrPasswordOrLevel);
}

TEST_F(UsersTest, ANameOfBlanksIsRefusedAndNamesAreStoredTrimmed)
{
    frmUsers w;
    // Names of spaces or a tab are refused; no row or entry is added.
    for (const QString& name : {u"   "_s, u"\t "_s}) {
        ui::script::clear();
        click(w.cmdAdd, name);
        EXPECT_EQ(lastPrompt(), u"用户名不能为空或只有空格！"_s);
        EXPECT_EQ(ui::iconOf(ui::script::last().style), ui::vbExclamation);
        EXPECT_EQ(users(), 1);
        EXPECT_EQ(w.lstUsers->count(), 1);
    }
    // The name is stored and listed trimmed.
    click(w.cmdAdd, u"  dave "_s);
    EXPECT_NE(idOf(u"dave"_s), 0);
    EXPECT_EQ(w.lstUsers->currentItem()->text(), u"dave"_s);
    // Trailing blanks are trimmed before the duplicate check, so this is the same name.
    click(w.cmdAdd, u"dave  "_s);
    EXPECT_EQ(lastPrompt(), kExists);
    EXPECT_EQ(users(), 2);
}

// Another copy (b) on the same file saves the user this window shows.
TEST_F(UsersTest, AfterASaveTheWindowShowsTheUserAsStoredAndAsksBeforeOverwriting)
{
    const QString flags0 = u"0;0;0;0;0;0;0;0;0"_s;
    addSysInfo(201, u"Users"_s, 2, u"bob"_s, u"pw"_s + CR + u"1"_s + CR + flags0);
    frmUsers w;
    select(w, u"bob"_s);
    // A second handle on the same file stands in for another copy of the program.
    dao::Database b = otherCopy();
    // The other copy lowers bob to level 1 and sets departments 1 and 2 behind the window.
    b.Execute(u"UPDATE [SysInfo] SET [No]=1,[Memo]='pw"_s + CR + u"1;2"_s + CR + flags0 + u"' WHERE [ID]=201;"_s);
    // Both changed the level: asked; yes keeps b's departments, which the window then shows.
    w.optPrivate[3]->setChecked(true);
    ui::script::clear();
    click(w.cmdSave, ui::vbYes);
    // Two boxes: the question and the success message.
    EXPECT_EQ(ui::script::shown().size(), 2);
    EXPECT_EQ(lastPrompt(), u"权限保存成功！"_s);
    ASSERT_TRUE(entry(w.lstDepart, u"设备处"_s));
    EXPECT_EQ(entry(w.lstDepart, u"设备处"_s)->checkState(), Qt::Checked);
    entry(w.lstDepart, u"未指定"_s)->setCheckState(Qt::Checked);
    ui::script::clear();
    click(w.cmdSave);
    EXPECT_EQ(ui::script::shown().size(), 1);   // no question: the window showed b's departments
    // Departments 1 and 2 from b plus the newly ticked one make three codes.
    EXPECT_EQ(memoOf(201).section(CR, 1, 1).split(u';').size(), 3);
    EXPECT_EQ(levelOf(201), 3);

    // Both change the flags: No keeps the ticks and shows b's department; asked again.
    b.Execute(u"UPDATE [SysInfo] SET [Memo]='pw"_s + CR + u"3"_s + CR + u"-1' WHERE [ID]=201;"_s);
    entry(w.lstOperate, u"清空数据权限"_s)->setCheckState(Qt::Checked);
    // Each No keeps the window's ticks and shows b's department, and the next save asks again.
    for (int twice = 0; twice < 2; ++twice) {
        ui::script::clear();
        click(w.cmdSave, ui::vbNo);
        EXPECT_EQ(ui::script::shown().size(), 1);
        EXPECT_EQ(ticked(w.lstOperate), QStringList{u"清空数据权限"_s});
        EXPECT_EQ(ticked(w.lstDepart), QStringList{u"信息中心"_s});
    }
    // After two No answers the Memo is still as b wrote it.
    EXPECT_EQ(memoOf(201), u"pw"_s + CR + u"3"_s + CR + u"-1"_s);
}

} // namespace
