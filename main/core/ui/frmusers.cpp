/*
 * A modal dialog for user accounts. Picking a user reads its stored rights and shows them as one
 * of four level buttons, ticked departments and ticked operations, and Save writes back what is
 * shown. When a user is shown, m_shown keeps both what was shown and the stored rights, and
 * m_shownId keeps its ID, so saving can detect changes another copy made meanwhile. m_shownId
 * stays 0 when the read failed, and Save then reads again instead of writing. Each command runs
 * through ui::runCommand, and onUser drops a list entry whose user turns out to be gone.
 */
#include "main/core/ui/frmusers.h"
#include "main/core/ui/controls.h"
#include "main/core/mdlmisc.h"
#include "main/core/globals.h"
#include "main/core/strings.h"
#include "main/core/users.h"
#include "main/core/usrinfos.h"
#include "platform/core/events.h"
#include "platform/core/msgbox.h"
#include "platform/ui/command.h"
#include "shared/forms/forms.h"
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {

namespace {

QListWidgetItem* addTickEntry(QListWidget* list, const QString& text, const QVariant& data)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, data);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

void tickAll(QListWidget* list, bool on)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

frmUsers::frmUsers(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmUsers"));
    setWindowTitle(QStringLiteral("用户管理"));

    lstUsers = new QListWidget(this);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setSelectionMode(QAbstractItemView::SingleSelection);

    famUsers = new QGroupBox(QStringLiteral("权限级别"), this);
    famUsers->setObjectName(QStringLiteral("famUsers"));
    m_levels = new QButtonGroup(this);
    auto* levelBox = new QVBoxLayout(famUsers);
    const QString captions[4] = {QStringLiteral("禁用"), QStringLiteral("查看"), QStringLiteral("操作"),
                                 QStringLiteral("维护")};
    // Button ids 0 to 3 equal the level indexes, so checkedId() and optPrivate[level] address the
    // same level.
    for (int i = 0; i < 4; ++i) {
        optPrivate[i] = new QRadioButton(captions[i], famUsers);
        optPrivate[i]->setObjectName(QStringLiteral("optPrivate"));
        optPrivate[i]->setProperty("index", i);
        m_levels->addButton(optPrivate[i], i);
        levelBox->addWidget(optPrivate[i]);
    }
    levelBox->addStretch();

    lstDepart = new QListWidget(this);
    lstDepart->setObjectName(QStringLiteral("lstDepart"));
    lstOperate = new QListWidget(this);
    lstOperate->setObjectName(QStringLiteral("lstOperate"));

    const QString labels[3] = {QStringLiteral("用户:"), QStringLiteral("允许查看下列部门资料:"),
                               QStringLiteral("允许进行下列操作:")};
    for (int i = 0; i < 3; ++i) {
        lblInfo[i] = new QLabel(labels[i], this);
        lblInfo[i]->setObjectName(QStringLiteral("lblInfo"));
        lblInfo[i]->setProperty("index", i);
    }

    cmdAdd = MakeButton(this, "cmdAdd", QStringLiteral("增加"));
    cmdDel = MakeButton(this, "cmdDel", QStringLiteral("删除"));
    cmdPWD = MakeButton(this, "cmdPWD", QStringLiteral("口令"));
    cmdSave = MakeButton(this, "cmdSave", QStringLiteral("保存"));
    Command2 = MakeButton(this, "Command2", QStringLiteral("关闭"));

    auto* users = new QVBoxLayout;
    users->addWidget(lblInfo[0]);
    users->addWidget(lstUsers, 1);
    users->addWidget(famUsers);
    auto* departs = new QVBoxLayout;
    departs->addWidget(lblInfo[1]);
    departs->addWidget(lstDepart, 1);
    auto* operate = new QVBoxLayout;
    operate->addWidget(lblInfo[2]);
    operate->addWidget(lstOperate, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(users, 1);
    lists->addLayout(departs, 1);
    lists->addLayout(operate, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdAdd, cmdDel, cmdPWD, cmdSave, Command2})
        buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addLayout(lists, 1);
    top->addLayout(buttons);
    resize(620, 400);

    connect(lstUsers, &QListWidget::currentItemChanged, this, [this] { lstUsers_Click(); });
    // idToggled also fires for the button turned off; only the one turned on updates which lists
    // are enabled.
    connect(m_levels, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            optPrivate_Click(id);
    });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(cmdPWD, &QPushButton::clicked, this, [this] { cmdPWD_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    // Loading last means lstUsers_Click, fired by selecting the first user, finds every widget and
    // connection in place.
    Form_Load();
}

frmUsers::~frmUsers() = default;

void frmUsers::Form_Load()
{
    forms::LoadResStrings(this, strings());
    // Departments and operations are listed before users, because selecting the first user shows
    // its rights against these entries.
    ui::runCommand([&] {
        for (const users::Named& d : users::departments())
            addTickEntry(lstDepart, d.text, d.key);
        if (lstDepart->count() > 0)
            lstDepart->setCurrentRow(0);

        // Each operation entry stores its position as data, so entry i matches flag i in
        // showRights and shownRights.
        const QStringList flags = Str(1081).split(QLatin1Char(';'));
        for (int i = 0; i < flags.size(); ++i)
            addTickEntry(lstOperate, flags[i], i);
        if (lstOperate->count() > 0)
            lstOperate->setCurrentRow(0);

        // User entries carry their ID but no tick box.
        for (const users::Named& u : users::list()) {
            auto* item = new QListWidgetItem(u.text, lstUsers);
            item->setData(Qt::UserRole, u.key);
        }
        if (lstUsers->count() > 0)
            lstUsers->setCurrentRow(0);
    }, this);
}

qint32 frmUsers::selectedId() const
{
    QListWidgetItem* user = lstUsers->currentItem();
    // The stored key goes through SqlNumber before toInt; no entry gives 0, the same value that
    // marks "nothing shown" in m_shownId.
    return user ? SqlNumber(user->data(Qt::UserRole)).toInt() : 0;
}

void frmUsers::lstUsers_Click()
{
    if (!lstUsers->currentItem())
        return;
    // Only commands speak: a user that cannot be read shows no rights.
    m_shownId = 0;
    try {
        const qint32 id = selectedId();
        const users::Rights r = users::rights(id);
        showRights(r);
        // The snapshot is taken from the widgets after showRights, so it holds exactly what the
        // window displays, unlisted codes included.
        m_shown = users::ShownRights{shownRights(), r};
        m_shownId = id;
    } catch (const std::exception&) {
        // On failure the ticks are cleared; an exclusive group cannot be left with no button
        // checked, so exclusivity is lifted while optPrivate[0] is unchecked and then restored.
        showRights(users::Rights());
        m_levels->setExclusive(false);
        optPrivate[0]->setChecked(false);
        m_levels->setExclusive(true);
    }
}

void frmUsers::showRights(const users::Rights& r)
{
    // Finds the department entry whose key equals the code after trimming; nullptr when there is
    // none.
    const auto entryOf = [this](const QString& code) -> QListWidgetItem* {
        for (int i = 0; i < lstDepart->count(); ++i)
            if (SameValue(lstDepart->item(i)->data(Qt::UserRole), code.trimmed()))
                return lstDepart->item(i);
        return nullptr;
    };
    QStringList codes = r.departs;
    codes.removeIf([](const QString& c) { return c.trimmed().isEmpty(); });
    // A department added since the window was opened gets its entry.
    if (!std::all_of(codes.begin(), codes.end(), entryOf)) {
        lstDepart->clear();
        for (const users::Named& d : users::departments())
            addTickEntry(lstDepart, d.text, d.key);
    }
    // r.level must be 0 to 3 because it indexes optPrivate directly; optPrivate_Click is called as
    // well because checking an already checked button emits no toggle.
    optPrivate[r.level]->setChecked(true);
    optPrivate_Click(r.level);
    tickAll(lstDepart, false);
    tickAll(lstOperate, false);
    // A code without a department entry stays as stored: the window cannot show it.
    m_unlisted.clear();
    for (const QString& code : codes) {
        if (QListWidgetItem* entry = entryOf(code))
            entry->setCheckState(Qt::Checked);
        else
            m_unlisted << code;
    }
    // A flag ticks its entry when it reads as a nonzero number, so "-1" ticks while "0", blank or
    // non-numeric text does not; flags past the entries, or entries past the flags, are ignored.
    for (int i = 0; i < lstOperate->count() && i < r.flags.size(); ++i)
        if (r.flags[i].trimmed().toDouble() != 0)
            lstOperate->item(i)->setCheckState(Qt::Checked);
}

// The user-gone error (component error 1061) removes the entry and is rethrown, so the caller
// still reports it; other errors pass through untouched.
void frmUsers::onUser(QListWidgetItem* entry, const std::function<void()>& command)
{
    try {
        command();
    } catch (const vb::Error& e) {
        if (e.number() == vb::componentError(1061))
            delete lstUsers->takeItem(lstUsers->row(entry));
        throw;
    }
}

void frmUsers::requireSelectedUser()
{
    // Reads the rights only for the error that reading raises when the user no longer exists; the
    // result is discarded.
    onUser(lstUsers->currentItem(), [this] { users::rights(selectedId()); });
}

void frmUsers::optPrivate_Click(int index)
{
    // Example: index 0 greys both lists, 1 enables only departments, and 2 or 3 enables both.
    lstDepart->setEnabled(index != 0);
    lstOperate->setEnabled(index == 2 || index == 3);
}

void frmUsers::cmdAdd_Click()
{
    ui::runCommand([&] {
        // Input length is capped at the SysInfo Value column's text size; an empty answer ends the
        // command without adding.
        const QString name =
            ui::InputBox(Str(1063), QString(), QString(), this, TextColumnSize(QStringLiteral("SysInfo"), QStringLiteral("Value")));
        if (name.isEmpty())
            return;
        const qint32 id = users::add(name);
        // The list shows the trimmed name while users::add receives it as typed; making the entry
        // current triggers lstUsers_Click to show the new user's rights.
        auto* item = new QListWidgetItem(name.trimmed(), lstUsers);
        item->setData(Qt::UserRole, id);
        lstUsers->setCurrentItem(item);
    }, this);
}

void frmUsers::cmdDel_Click()
{
    QListWidgetItem* user = lstUsers->currentItem();
    if (!user)
        return;
    ui::runCommand([&] {
        onUser(user, [&] {
            const qint32 id = selectedId();
            // With no gUsrInfos the current user's ID is taken as 0.
            const qint32 me = gUsrInfos ? gUsrInfos->UsrID() : 0;
            // Checked before the question, so a refused deletion is reported without asking first.
            users::checkDeletable(id, me);
            if (ui::MsgBox(Str(1066, user->text()), ui::vbYesNo | ui::vbQuestion, QString(), this) == ui::vbNo)
                return;
            users::remove(id, me);
            delete lstUsers->takeItem(lstUsers->row(user));
        });
    }, this);
}

void frmUsers::cmdPWD_Click()
{
    QListWidgetItem* user = lstUsers->currentItem();
    if (!user)
        return;
    ui::runCommand([&] {
        requireSelectedUser();   // before anything is asked
        const QString password = ui::PasswordBox(Str(1069, user->text()), QString(), this);
        // An empty first entry cancels; both the password and its confirmation go to
        // users::setPassword.
        if (password.isEmpty())
            return;
        const QString confirmed = ui::PasswordBox(Str(1092, user->text()), QString(), this);
        onUser(user, [&] { users::setPassword(selectedId(), password, confirmed); });
        ui::MsgBox(Str(1068), ui::vbInformation, QString(), this);
    }, this);
}

void frmUsers::cmdSave_Click()
{
    if (!lstUsers->currentItem())
        return;
    ui::runCommand([&] {
        // Rights another copy saved meanwhile are overwritten only when the user says so.
        const auto overwrite = [this](const FieldConflicts& conflicts) {
            return ui::MsgBox(ConflictQuestion(conflicts), ui::vbYesNo | ui::vbQuestion, QString(), this) == ui::vbYes;
        };
        // A user the window could not read is read now, or refused once and dropped.
        if (m_shownId != selectedId()) {
            requireSelectedUser();
            lstUsers_Click();
            return;
        }
        users::Rights show;
        bool saved = false;
        onUser(lstUsers->currentItem(),
               [&] { saved = users::saveRights(m_shownId, shownRights(), m_shown, overwrite, &show); });
        showRights(show);
        if (saved)
            ui::MsgBox(Str(1067), ui::vbInformation, QString(), this);
    }, this);
}

users::Rights frmUsers::shownRights() const
{
    users::Rights r;
    // checkedId() is -1 when no level is checked, which is read as level 0.
    r.level = std::max(0, m_levels->checkedId());
    for (int i = 0; i < lstDepart->count(); ++i)
        if (lstDepart->item(i)->checkState() == Qt::Checked)
            r.departs.append(lstDepart->item(i)->data(Qt::UserRole).toString());
    // Codes without an entry are passed back unchanged, so saving never drops departments the
    // window cannot show.
    r.departs << m_unlisted;
    for (int i = 0; i < lstOperate->count(); ++i)
        r.flags.append(lstOperate->item(i)->checkState() == Qt::Checked ? QStringLiteral("-1") : QStringLiteral("0"));
    return r;
}

// Hiding ends exec() in ShowUsersWindow.
void frmUsers::Command2_Click() { hide(); }

void ShowUsersWindow(QWidget* parent)
{
    // The dialog lives on the stack, so it is destroyed when exec() returns.
    frmUsers window(parent);
    ui::DoEvents();
    window.exec();
    ui::DoEvents();
}

} // namespace ostrel
