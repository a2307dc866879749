/*
 * Drives the device editor form through the EditorTest fixture: it loads pick lists, numbers
 * devices, adds, shows, steps, saves, handles pictures and limits what boxes take. Each test
 * clicks buttons and sets box texts, then reads back either the stored row through rowOf or the
 * shared picture cache gPicInfo. ui::script records every message box, beep and file dialog, and
 * plays back queued answers. Those answers must be queued before the click that asks for them.
 * openEditor replaces the fixture's editor, and logIn changes the user for the next openEditor, so
 * a test reopens the editor after each login.
 */
#include "main/core/strings.h"
#include "main/core/usrinfos.h"
#include "main/core/schema.h"
#include "main/devices/devicerecord.h"
#include "main/devices/registration.h"
#include "platform/core/format.h"
#include "platform/ui/beep.h"
#include "platform/ui/filedialog.h"
#include "main/devices/ui/frmdynamics.h"
#include "main/devices/ui/frmpictures.h"
#include "main/reports/filtertext.h"
#include "main/reports/ui/frmfilter.h"
#include "platform/ui/modal.h"
#include "tests/common/shown.h"
#include "tests/main/devices/ui/editorfixture.h"
#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QToolTip>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace ostrel;
using namespace Qt::StringLiterals;
using testutil::EditorTest;

namespace {

// Returns every item text of the box in order, or an empty list for an empty box, so a whole pick
// list can be compared in one check.
QStringList items(const QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// Every column of a device row, the picture as bytes.
QVariantMap rowOf(qint32 id)
{
    // With no row for the id, Eof is true at once and the map stays empty, so comparing it with a
    // stored map fails instead of reading past the end.
    dao::Recordset rs = devices::OpenDevice(id);
    QVariantMap m;
    if (!rs.Eof())
        for (int i = 0; i < rs.Fields().Count(); ++i)
            m.insert(rs.Fields(i).Name(), rs.Fields(i).Value());
    rs.Close();
    return m;
}

} // namespace

// Checks the state after opening: defaults for group and host, only class level one both filled
// and selected, a date in the purchase box, and buttons and departments that follow the user's
// rights.
TEST_F(EditorTest, LoadingFillsThePickListsAndTheFirstClassAndEnablesByRights)
{
    openEditor();
    EXPECT_EQ(editor->cboGroup->currentText(), u"未指定"_s);
    EXPECT_EQ(editor->cboMaster->currentText(), u"(无)"_s);
    EXPECT_EQ(items(editor->cboDevice[0]), (QStringList{u"01  机械设备"_s, u"02  电气设备"_s, u"03  运输设备"_s}));
    EXPECT_EQ(editor->cboDevice[0]->currentIndex(), 0);
    // Level two is filled with the children of the selected first class but left unselected (-1),
    // so the user must still pick it.
    EXPECT_EQ(items(editor->cboDevice[1]), (QStringList{u"01  金属切削机床"_s, u"02  锻压设备"_s}));
    EXPECT_EQ(editor->cboDevice[1]->currentIndex(), -1);
    EXPECT_EQ(editor->cboDepart->count(), 3);
    EXPECT_TRUE(vb::IsDate(editor->txtPurDate->text()));
    EXPECT_TRUE(editor->cmdAdd->isEnabled());
    EXPECT_TRUE(editor->cmdSave->isEnabled());
    EXPECT_EQ(editor->lblOperator->text(), u"admin"_s);
    // 0 means no stored device is shown yet.
    EXPECT_EQ(editor->currentDevice(), 0);
    // a box on a sized column takes no more than the column holds
    for (const auto& [box, size] : std::initializer_list<std::pair<QLineEdit*, int>>{
             {editor->txtDevNo, 50}, {editor->txtCardNo, 50}, {editor->txtPosition, 255}, {editor->txtManufacturer, 255},
             {editor->txtModel, 255}, {editor->txtManuDate, 50}, {editor->txtManuNo, 100}, {editor->txtFund, 255},
             {editor->txtName, 255}})
        EXPECT_EQ(box->maxLength(), size) << box->objectName().toStdString();

    // For one user, it gives the expected enabled state of Add and Save and how many departments
    // the department list offers.
    struct Case {
        QString user;
        bool add;
        bool save;
        int departs;
    };
    const Case cases[] = {
        {u"vic"_s, false, false, 3},  // level 1
        {u"carl"_s, false, true, 3},  // level 2 without the right to add
        {u"bob"_s, true, true, 2},    // level 2, departments 0 and 1
    };
    for (const Case& c : cases) {
        // The editor is opened again after each login, so it is built under that user.
        logIn(c.user, u"pw"_s);
        openEditor();
        EXPECT_EQ(editor->cmdAdd->isEnabled(), c.add) << c.user.toStdString();
        EXPECT_EQ(editor->cmdSave->isEnabled(), c.save) << c.user.toStdString();
        EXPECT_EQ(editor->cboDepart->count(), c.departs) << c.user.toStdString();
    }
    // None of the opens may have raised a message box.
    EXPECT_TRUE(ui::script::shown().isEmpty());
}

TEST_F(EditorTest, ARuleWithoutClassesLeavesLevelOneEmptyAndTheLaterListsFilled)
{
    // Empties the class tree of the numbering rule, so level one has nothing to offer.
    gCodes->Relations()->Cls();
    openEditor();
    EXPECT_EQ(editor->cboDevice[0]->count(), 0);
    EXPECT_EQ(editor->cboDevice[1]->count(), 0);
    // The responsible-person and department lists do not come from the class tree and stay filled.
    EXPECT_EQ(editor->cboTrans->count(), 2);
    EXPECT_EQ(editor->cboDepart->count(), 3);
    EXPECT_TRUE(ui::script::shown().isEmpty());
    // numbering and adding then refuse the class
    editor->cmdAuto->click();
    EXPECT_EQ(prompts(), QStringList{u"数据不合法！设备分类"_s});
}

TEST_F(EditorTest, NumberingSetsTheRuleFieldsAndCountsOnFromTheLastStoredNumber)
{
    openEditor();
    fillNewDevice(u"x"_s);
    // Numbering also writes the chosen class names and the purchase date into the rule's user
    // fields, which the next checks read.
    editor->cmdAuto->click();
    // Traced from the test data: class codes 01 (机械设备), 01 (金属切削机床) and 02 (铣床), then the purchase
    // year 2003, then a four-digit sequence starting at 0001.
    EXPECT_EQ(editor->txtDevNo->text(), u"01010220030001"_s);
    EXPECT_EQ(gCodes->UsrFields()->Item(u"设备大类"_s)->Value(), u"机械设备"_s);
    EXPECT_EQ(gCodes->UsrFields()->Item(u"设备属类"_s)->Value(), u"金属切削机床"_s);
    EXPECT_EQ(gCodes->UsrFields()->Item(u"设备组别"_s)->Value(), u"铣床"_s);
    EXPECT_EQ(gCodes->UsrFields()->Item(u"购置年代"_s)->Value(), u"2003-05-06 10:20"_s);
    // Once a row with 0001 is stored, the next numbering counts on to 0002.
    ASSERT_GT(addFilled(), 0);
    editor->cmdAuto->click();
    EXPECT_EQ(editor->txtDevNo->text(), u"01010220030002"_s);

    // an unselected level or no purchase date: the box keeps its text
    ui::script::clear();
    // With level three unselected, numbering is refused with the class message.
    editor->cboDevice[2]->setCurrentIndex(-1);
    editor->cmdAuto->click();
    editor->cboDevice[2]->setCurrentIndex(0);
    // Text that is not a date makes numbering refuse the purchase date.
    editor->txtPurDate->setText(u"去年"_s);
    editor->cmdAuto->click();
    EXPECT_EQ(prompts(), (QStringList{u"数据不合法！设备分类"_s, u"数据不合法！购置年代"_s}));
    // After both refusals the box still holds the last good number.
    EXPECT_EQ(editor->txtDevNo->text(), u"01010220030002"_s);

    // a used-up counter says what happened and what to do
    editor->txtPurDate->setText(u"2003-05-06 10:20"_s);
    // A stored number ending in 9999, the largest four digits can hold, leaves the sequence no
    // next value, even though its third class code is 01 and not the chosen 02.
    addDevice(99, u"01010120039999"_s);
    ui::script::clear();
    editor->cmdAuto->click();
    EXPECT_EQ(prompts(), QStringList{u"本分类的编号已用完：区段“序号”已没有可用的值，无法自动编码。\r\n"
                                     u"请在“设备编码规则..”中加长区段“序号”，或直接输入设备编号。"_s});
    // When the counter is used up, the message explains it and the box keeps its text.
    EXPECT_EQ(editor->txtDevNo->text(), u"01010220030002"_s);
}

TEST_F(EditorTest, AddingStoresTheRowAsEnteredAndTellsTheOwnerBeforeTheMessage)
{
    // A 40 by 30 PNG, so both the stored bytes and the cached picture size can be checked
    // afterwards.
    const QByteArray picture = pngBytes(40, 30);
    const QString file = writeFile(u"pic.png"_s, picture);
    // Host row with id 7. It makes the host list hold a device, and the new row's key comes out as
    // 8.
    addDevice(7, u"HOST-1"_s);
    openEditor();
    // The number is typed with blanks around it, so the check can show they are trimmed both in
    // the row and in the box.
    fillNewDevice(u" SB-100 "_s);
    chooseText(editor->cboMaster, u"HOST-1"_s);
    chooseText(editor->cboGroup, u"生产设备"_s);
    chooseText(editor->cboCheck, u"合格"_s);
    chooseText(editor->cboState, u"在用"_s);
    chooseText(editor->cboTrans, u"张三"_s);
    editor->txtValue->setText(u" 1234.5 "_s);
    editor->txtMemo->setPlainText(u"  备注  "_s);
    editor->txtManufacturer->setText(u"机床厂"_s);
    editor->txtModel->setText(u"X5032"_s);
    editor->txtManuDate->setText(u"2002年"_s);
    editor->txtManuNo->setText(u" S-1 "_s);
    editor->txtStartToUse->setText(u"2003-06-01 08:00"_s);
    editor->txtFund->setText(u"自筹"_s);
    editor->txtAppend->setText(u"附件一套"_s);
    editor->txtDocument->setText(u"说明书"_s);
    // Queues the file for the file dialog that the picture button opens next.
    ui::script::answerFile(file);
    editor->cmdChg->click();
    // The picture is only marked to replace the stored one. Nothing is written until Add.
    EXPECT_EQ(editor->pictureMark(), devices::PictureChange::Replace);
    ASSERT_FALSE(editor->imgDevice->pixmap().isNull());

    QList<QPair<qint32, qint32>> changes;
    int boxesAtChange = -1;
    // Records each change the editor reports, and how many message boxes had been shown at that
    // moment. 0 proves the owner hears before the success message appears.
    QObject::connect(editor.data(), &frmDevices::InfoChg, [&](qint32 kind, qint32 id) {
        changes << qMakePair(kind, id);
        boxesAtChange = ui::script::shown().size();
    });
    const qint32 key = addFilled();
    ASSERT_EQ(key, 8);
    // Kind 0 with the new key reports an added device.
    EXPECT_EQ(changes, (QList<QPair<qint32, qint32>>{{0, 8}}));
    EXPECT_EQ(boxesAtChange, 0);
    EXPECT_EQ(prompts(), QStringList{u"添加设备信息成功！"_s});
    // Only the style bits under the mask are compared with the icon constant, so button flags in
    // the style do not affect the check.
    EXPECT_EQ(ui::script::last().style & 0x70, int(ui::vbInformation));
    EXPECT_EQ(editor->txtDevNo->text(), u"SB-100"_s);

    const QVariantMap row = rowOf(key);
    // Pick lists are stored as codes (host 7, group 1 and so on). Dates gain seconds. Value and
    // memo lose their outer blanks, and the card text keeps its inner blank.
    const QPair<const char*, QString> expected[] = {
        {"设备编号", u"SB-100"_s},       {"卡片编号", u"K- SB-100"_s},
        {"Mas_ID", u"7"_s},              {"Dev_Grp", u"1"_s},
        {"设备大类", u"机械设备"_s},     {"设备属类", u"金属切削机床"_s},
        {"设备组别", u"铣床"_s},         {"购置年代", u"2003-05-06 10:20:00"_s},
        {"验收状况", u"1"_s},            {"设备状况", u"1"_s},
        {"Dep_ID", u"1"_s},              {"安装地点", u"一号车间"_s},
        {"责任人", u"1"_s},              {"价值", u"1234.5"_s},
        {"附加信息", u"备注"_s},         {"Manufacturer", u"机床厂"_s},
        {"Model", u"X5032"_s},           {"ManuDate", u"2002年"_s},
        {"ManuNo", u" S-1 "_s},          // stored as typed
        {"启用日期", u"2003-06-01 08:00:00"_s},
        {"资金来源", u"自筹"_s},         {"附件", u"附件一套"_s},
        {"资料", u"说明书"_s},           {"设备名称", u"铣床一号"_s},
    };
    for (const auto& e : expected)
        EXPECT_EQ(vb::CStr(row[QString::fromUtf8(e.first)]), e.second) << e.first;
    EXPECT_EQ(row[u"图片"_s].toByteArray(), picture);
    // The logged-in user becomes the owner of the new row.
    EXPECT_EQ(row[u"O_ID"_s].toInt(), gUsrInfos->UsrID());
    // the cache holds the stored picture under the new key
    EXPECT_EQ(gPicInfo().ID(), key);
    EXPECT_EQ(gPicInfo().Picture().size(), QSize(40, 30));
}

TEST_F(EditorTest, AddingLeavesEmptyOptionalBoxesNullAndAPictureNotChosenUnwritten)
{
    addDevice(1, u"P-1"_s);
    {
        // The second argument opens the row for editing, so the picture bytes can be written
        // behind the editor's back.
        dao::Recordset rs = devices::OpenDevice(1, true);
        rs.Edit();
        rs(u"图片"_s).setValue(pngBytes(8, 8));
        rs.Update();
        rs.Close();
    }
    openEditor();
    // Shows row 1 so the image box holds its picture; the new row must not inherit it, since no
    // picture was chosen.
    show(1);
    ASSERT_FALSE(editor->imgDevice->pixmap().isNull());
    fillNewDevice(u"P-2"_s);
    editor->txtValue->clear();
    editor->txtManuNo->clear();
    editor->txtStartToUse->clear();
    editor->txtManuDate->clear();
    const qint32 key = addFilled();
    ASSERT_EQ(key, 2);
    const QVariantMap row = rowOf(key);
    // Each optional column left empty must be stored as Null, not as an empty string; this
    // includes the picture.
    for (const char* column : {"价值", "附加信息", "Manufacturer", "ManuNo", "ManuDate", "启用日期", "附件", "图片"})
        EXPECT_TRUE(row[QString::fromUtf8(column)].isNull()) << column;
    // what is shown and cached is the picture the new row has: none
    EXPECT_TRUE(editor->imgDevice->pixmap().isNull());
    EXPECT_EQ(gPicInfo().ID(), key);
    EXPECT_TRUE(gPicInfo().Picture().isNull());
}

TEST_F(EditorTest, AddingRefusesBadInputAndTakenValuesWithNothingWritten)
{
    // The third argument gives this row the serial S-1, which the taken-serial case collides with.
    addDevice(1, u"SB-1"_s, u"S-1"_s);
    openEditor();
    show(1);
    ui::script::clear();
    // One refusal case: a label for failure output, a change that spoils an otherwise valid entry,
    // and the message expected in the single box.
    struct Case {
        const char* what;
        std::function<void(frmDevices*)> spoil;
        QString message;
    };
    const QString tooLong(300, QLatin1Char('x'));
    const Case cases[] = {
        {"number", [](frmDevices* e) { e->txtDevNo->setText(u"   "_s); }, u"数据不合法！设备编号"_s},
        {"card", [](frmDevices* e) { e->txtCardNo->clear(); }, u"数据不合法！卡片编号"_s},
        {"group", [](frmDevices* e) { e->cboGroup->setCurrentIndex(-1); }, u"数据不合法！所属组别"_s},
        {"host", [](frmDevices* e) { e->cboMaster->setCurrentIndex(-1); }, u"数据不合法！主机编号"_s},
        {"class", [](frmDevices* e) { e->cboDevice[2]->setCurrentIndex(-1); }, u"数据不合法！设备分类"_s},
        {"purchase", [](frmDevices* e) { e->txtPurDate->setText(u"2003-13-45"_s); }, u"数据不合法！购置年代"_s},
        {"check", [](frmDevices* e) { e->cboCheck->setCurrentIndex(-1); }, u"数据不合法！验收状况"_s},
        {"state", [](frmDevices* e) { e->cboState->setCurrentIndex(-1); }, u"数据不合法！设备状况"_s},
        {"depart", [](frmDevices* e) { e->cboDepart->setCurrentIndex(-1); }, u"数据不合法！使用部门"_s},
        {"place", [](frmDevices* e) { e->txtPosition->setText(u" "_s); }, u"数据不合法！安装地点"_s},
        {"person", [](frmDevices* e) { e->cboTrans->setCurrentIndex(-1); }, u"数据不合法！责任人"_s},
        {"in use", [](frmDevices* e) { e->txtStartToUse->setText(u"下月"_s); }, u"数据不合法！启用日期"_s},
        {"name", [](frmDevices* e) { e->txtName->clear(); }, u"数据不合法！设备名称"_s},
        {"taken number", [](frmDevices* e) { e->txtDevNo->setText(u"sb-1"_s); }, u"相同的设备编码已经存在！"_s},
        {"taken serial", [](frmDevices* e) { e->txtManuNo->setText(u" S-1"_s); }, Str(1075)},
    };
    for (const Case& c : cases) {
        // Each case starts from a valid entry, and the serial is cleared so that only the
        // taken-serial case can collide with S-1.
        fillNewDevice(u"SB-2"_s);
        editor->txtManuNo->clear();
        c.spoil(editor);
        int changes = 0;
        // Counts change reports for this click only; the connection is dropped again before the
        // next case.
        auto connection = QObject::connect(editor.data(), &frmDevices::InfoChg, [&] { ++changes; });
        editor->cmdAdd->click();
        QObject::disconnect(connection);
        // The table still has only the original row, and the editor still shows device 1, so a
        // refusal neither writes nor moves.
        EXPECT_EQ(count(u"SELECT * FROM [Dev_Info];"_s), 1) << c.what;
        EXPECT_EQ(editor->currentDevice(), 1) << c.what;
        EXPECT_EQ(changes, 0) << c.what;
        // Exactly one message per refusal, with the warning icon.
        ASSERT_EQ(ui::script::shown().size(), 1) << c.what;
        if (!c.message.isEmpty())
            EXPECT_EQ(ui::script::last().prompt, c.message) << c.what;
        EXPECT_EQ(ui::script::last().style & 0x70, int(ui::vbExclamation)) << c.what;
        ui::script::clear();
    }
    // the refused key was not taken: the next add gets 2; a box takes what its column holds
    fillNewDevice(u"SB-2"_s);
    // The name box takes at most 255 characters, so 300 typed characters are cut to 255.
    editor->txtName->setText(tooLong);
    EXPECT_EQ(editor->txtName->text(), tooLong.left(255));
    editor->txtManuNo->setText(u"   "_s);  // blanks only: not looked up
    // Fifteen refusals took no key, so the next add gets key 2.
    EXPECT_EQ(addFilled(), 2);
}

TEST_F(EditorTest, ShowingFillsEveryControlAndCarriesNothingOver)
{
    // Host row 5, so the first added row gets key 6.
    addDevice(5, u"HOST"_s);
    openEditor();
    fillNewDevice(u"SB-1"_s);
    chooseText(editor->cboMaster, u"HOST"_s);
    chooseText(editor->cboTrans, u"张三"_s);
    editor->txtManuNo->setText(u"S-9"_s);
    editor->txtValue->setText(u"99"_s);
    ui::script::answerFile(writeFile(u"p.png"_s, pngBytes(20, 10)));
    editor->cmdChg->click();
    const qint32 first = addFilled();
    ASSERT_EQ(first, 6);
    // a row the editor did not write: Null codes, class texts without items, a broken picture
    addDevice(9, u"BARE"_s);
    {
        // Writes a class text that matches no item and picture bytes that are not an image, so the
        // second show must cope with both.
        dao::Recordset rs = devices::OpenDevice(9, true);
        rs.Edit();
        rs(u"设备大类"_s).setValue(u"无此分类"_s);
        rs(u"图片"_s).setValue(QByteArray("not a picture"));
        rs.Update();
        rs.Close();
    }

    openEditor();
    ui::script::clear();
    // A row the editor wrote itself shows without any message.
    show(first);
    EXPECT_TRUE(ui::script::shown().isEmpty());
    EXPECT_EQ(editor->currentDevice(), first);
    EXPECT_EQ(editor->txtDevNo->text(), u"SB-1"_s);
    EXPECT_EQ(editor->txtCardNo->text(), u"K-SB-1"_s);
    EXPECT_EQ(editor->cboMaster->currentText(), u"HOST"_s);
    EXPECT_EQ(editor->cboDevice[0]->currentText(), u"01  机械设备"_s);
    EXPECT_EQ(editor->cboDevice[1]->currentText(), u"01  金属切削机床"_s);
    EXPECT_EQ(editor->cboDevice[2]->currentText(), u"02  铣床"_s);
    // Level three is refilled with the children of the shown level-two class, so all three
    // siblings are offered.
    EXPECT_EQ(items(editor->cboDevice[2]), (QStringList{u"01  车床"_s, u"02  铣床"_s, u"03  钻床"_s}));
    EXPECT_EQ(editor->txtPurDate->text(), u"2003-05-06 10:20"_s);
    EXPECT_EQ(editor->cboDepart->currentText(), u"设备科"_s);
    EXPECT_EQ(editor->cboTrans->currentText(), u"张三"_s);
    EXPECT_EQ(editor->txtPosition->text(), u"一号车间"_s);
    EXPECT_EQ(editor->txtManuNo->text(), u"S-9"_s);
    EXPECT_EQ(editor->txtValue->text(), u"99"_s);
    EXPECT_EQ(editor->txtName->text(), u"铣床一号"_s);
    EXPECT_EQ(editor->imgDevice->pixmap().size(), QSize(20, 10));
    // The label shows its fixed text followed by the owner's name.
    EXPECT_EQ(editor->lblOperator->text(), Str(1079) + u"admin"_s);
    // Showing a stored row resets the picture mark, so a later save does not rewrite the picture.
    EXPECT_EQ(editor->pictureMark(), devices::PictureChange::Keep);

    show(9);
    // One message for the class text that no item matches, and the rest of the row is still shown.
    EXPECT_EQ(prompts(), QStringList{u"列表中无指定跟踪值。"_s});
    EXPECT_EQ(editor->currentDevice(), 9);
    EXPECT_EQ(editor->txtDevNo->text(), u"BARE"_s);
    EXPECT_EQ(editor->cboMaster->currentText(), u"(无)"_s);  // Null host is none
    // Every list whose code is Null or unknown is left unselected and does not keep the previous
    // row's choice.
    for (QComboBox* c : {editor->cboGroup, editor->cboDevice[0], editor->cboDevice[1], editor->cboDevice[2],
                         editor->cboCheck, editor->cboState, editor->cboDepart, editor->cboTrans})
        EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    // With level one unknown, level two has nothing to list.
    EXPECT_EQ(editor->cboDevice[1]->count(), 0);
    EXPECT_TRUE(editor->txtManuNo->text().isEmpty());
    EXPECT_TRUE(editor->txtValue->text().isEmpty());
    EXPECT_TRUE(editor->txtPurDate->text().isEmpty());
    EXPECT_TRUE(editor->imgDevice->pixmap().isNull());
    // A Null owner leaves only the fixed label text.
    EXPECT_EQ(editor->lblOperator->text(), Str(1079));
}

// A command that finds its row gone says so, keeps the window exactly and tells the owner.
TEST_F(EditorTest, ADeletedRowIsRefusedAndTheEditorKeepsWhatItShowed)
{
    // Device 1 with department 1 and place 库房; the editor can fall back to showing it.
    addDevice(1, u"A"_s, QVariant(), 1, u"库房"_s);
    openEditor()->show();
    qint32 zero = 0;
    qint32 mode = 0;
    // ShowInfo is called with id 0 first. It must show nothing and raise no message.
    editor->ShowInfo(mode, zero);
    EXPECT_TRUE(ui::script::shown().isEmpty());
    QList<qint32> told;
    QObject::connect(editor.data(), &frmDevices::InfoChg, [&](qint32 kind, qint32 id) { told << kind << id; });
    // Stepping in either direction is answered with device 3, the row that is about to be deleted.
    QObject::connect(editor.data(), &frmDevices::GetItem, [](qint32, qint32& devId) { devId = 3; });
    // Each pair gives the device shown before the row vanishes and the command that then finds
    // device 3 gone.
    const std::pair<qint32, std::function<void()>> cases[] = {
        {3, [&] { editor->ShowInfo(mode, zero); }}, {1, [&] { show(3); }}, {1, [&] { editor->cmdNext->click(); }},
        {3, [&] { editor->cmdSave->click(); }}, {3, [&] { editor->cmdPrnCard->click(); }}};
    for (const auto& [shown, command] : cases) {
        // Device 3 is added again in each round, because the round before deleted it.
        addDevice(3, u"GONE"_s, QVariant(), 1, u"车间"_s);
        show(shown);
        // Snapshot of what the window shows; the failed command must leave it exactly as it is.
        const QStringList before = testutil::shownState(editor);
        ui::script::clear(), told.clear();
        // The row is deleted through another connection, so the editor learns of it only when the
        // command reads the row.
        asOtherCopy([] { DeleteDeviceRows(3); });
        command();
        EXPECT_TRUE(prompts().size() == 1 && prompts()[0].contains(u"设备不存在！"_s)) << shown;
        EXPECT_EQ(testutil::shownState(editor), before);
        // The owner is told with the gone kind and id 3, whichever device was on screen.
        EXPECT_EQ(told, (QList<qint32>{frmDevices::kGone, 3}));
    }
}

TEST_F(EditorTest, SteppingShowsTheOwnersNeighbourAndBeepsPastTheEnd)
{
    addDevice(1, u"A"_s);
    addDevice(2, u"B"_s);
    openEditor();
    show(1);
    qint32 answer = 2;
    QList<qint32> directions;
    // The editor asks its owner for the neighbour, passing the direction (1 next, -1 previous) and
    // a devId of 0 that the owner overwrites.
    QObject::connect(editor.data(), &frmDevices::GetItem, [&](qint32 direction, qint32& devId) {
        directions << direction;
        EXPECT_EQ(devId, 0);
        devId = answer;
    });
    const int beeps = ui::script::beeps();
    editor->cmdNext->click();
    EXPECT_EQ(editor->currentDevice(), 2);
    EXPECT_EQ(editor->txtDevNo->text(), u"B"_s);
    // An answer of 0, and then -1, means there is no neighbour. Each of these beeps and leaves
    // device 2 on screen.
    answer = 0;
    editor->cmdNext->click();
    answer = -1;
    editor->cmdPrevious->click();
    EXPECT_EQ(directions, (QList<qint32>{1, 1, -1}));
    EXPECT_EQ(ui::script::beeps(), beeps + 2);
    EXPECT_EQ(editor->currentDevice(), 2);
    EXPECT_EQ(editor->txtDevNo->text(), u"B"_s);
}

TEST_F(EditorTest, ThePictureCacheServesTheSameDeviceForThreeSeconds)
{
    addDevice(1, u"A"_s);
    openEditor();
    show(1);
    EXPECT_TRUE(editor->imgDevice->pixmap().isNull());
    EXPECT_EQ(gPicInfo().ID(), 1);
    QPixmap cached(12, 12);
    cached.fill(Qt::blue);
    // Puts a blue 12 by 12 picture, stamped now, into the cache for device 1, whose row has no
    // picture.
    gPicInfo().setPicture(cached);
    gPicInfo().setUpdateTime(QDateTime::currentDateTime());
    show(1);
    // Within the time window the cached picture is shown instead of the row's.
    EXPECT_EQ(editor->imgDevice->pixmap().size(), QSize(12, 12));
    // A stamp four seconds old is past the three seconds, so the row is read again and its empty
    // picture is shown.
    gPicInfo().setUpdateTime(QDateTime::currentDateTime().addSecs(-4));
    show(1);
    EXPECT_TRUE(editor->imgDevice->pixmap().isNull());
}

TEST_F(EditorTest, SavingAsksChecksOwnerAndNumbersAndRewritesTheRow)
{
    const QByteArray first = pngBytes(16, 16);
    openEditor();
    fillNewDevice(u"SB-1"_s);
    editor->txtAppend->setText(u"附件"_s);
    editor->txtFund->setText(u"拨款"_s);
    editor->txtManuNo->setText(u"S-1"_s);
    ui::script::answerFile(writeFile(u"a.png"_s, first));
    editor->cmdChg->click();
    // Rows 1 and 2 with serials S-1 and S-2, and a picture on row 1 only.
    const qint32 one = addFilled();
    fillNewDevice(u"SB-2"_s);
    editor->txtManuNo->setText(u"S-2"_s);
    const qint32 two = addFilled();
    ASSERT_EQ(one, 1);
    ASSERT_EQ(two, 2);
    const QVariantMap stored = rowOf(one);

    show(one);
    ui::script::clear();
    // No: nothing changes
    editor->txtName->setText(u"改名"_s);
    // No to the confirmation Str(1085) leaves the row byte for byte as stored.
    ui::script::answer(ui::vbNo);
    editor->cmdSave->click();
    EXPECT_EQ(rowOf(one), stored);
    EXPECT_EQ(prompts(), QStringList{Str(1085)});
    // another row's number or serial
    ui::script::clear();
    // Row 2's number is refused after Yes. Next, row 2's serial S-2 is refused, with the own
    // number put back.
    editor->txtDevNo->setText(u"SB-2"_s);
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    editor->txtDevNo->setText(u"SB-1"_s);
    editor->txtManuNo->setText(u"S-2"_s);
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    EXPECT_EQ(prompts(), (QStringList{Str(1085), u"相同的设备编码已经存在！"_s, Str(1085), Str(1075)}));
    EXPECT_EQ(rowOf(one), stored);

    // its own number saves; emptied boxes become Null, the untouched picture stays
    ui::script::clear();
    // Emptied optional boxes must be written as Null.
    editor->txtManuNo->clear();
    editor->txtAppend->clear();
    editor->txtFund->clear();
    QList<QPair<qint32, qint32>> changes;
    QObject::connect(editor.data(), &frmDevices::InfoChg, [&](qint32 k, qint32 id) { changes << qMakePair(k, id); });
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    EXPECT_EQ(prompts(), (QStringList{Str(1085), u"修改设备信息成功！"_s}));
    // Kind 1 reports a modified device.
    EXPECT_EQ(changes, (QList<QPair<qint32, qint32>>{{1, one}}));
    QVariantMap row = rowOf(one);
    EXPECT_EQ(row[u"设备名称"_s].toString(), u"改名"_s);
    for (const char* column : {"ManuNo", "附件", "资金来源"})
        EXPECT_TRUE(row[QString::fromUtf8(column)].isNull()) << column;
    // The picture was not touched since showing, so it stays stored and cached.
    EXPECT_EQ(row[u"图片"_s].toByteArray(), first);
    EXPECT_EQ(gPicInfo().ID(), one);
    EXPECT_EQ(gPicInfo().Picture().size(), QSize(16, 16));

    // a cleared picture is Null
    editor->cmdClsPic->click();
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    EXPECT_TRUE(rowOf(one)[u"图片"_s].isNull());
    EXPECT_TRUE(gPicInfo().Picture().isNull());
}

// Two copies on one file: copy B changes device 1 and transfers it while A's editor shows it.
TEST_F(EditorTest, SavingKeepsWhatAnotherCopySavedAndAsksBeforeOverwritingIt)
{
    openEditor();
    fillNewDevice(u"T-1"_s);
    ASSERT_EQ(addFilled(), 1);
    show(1);
    // Opens a second connection to the same file and swaps it into gDatabase, so the devices
    // functions act as copy B. B reads row 1, saves it changed with the stored row as both shown
    // and original, so it meets no conflict. Optionally it registers a transfer to department 2
    // and place 二号车间. The connections are then swapped back.
    const auto copyB = [&](const std::function<void(devices::DeviceRecord&)>& change, bool transfer = false) {
        dao::Database b = dao::DBEngine::OpenDatabase(gDatabase.Name(), false, false, schema::connectString());
        std::swap(gDatabase, b);
        dao::Recordset rs = devices::OpenDevice(1);
        const devices::DeviceRecord stored = devices::RecordOf(rs);
        rs.Close();
        devices::ShownDevice shown{stored, stored};
        devices::DeviceRecord changed = stored;
        change(changed);
        EXPECT_TRUE(devices::SaveDevice(1, changed, shown, 7, 3, {}));
        devices::TransferEntry t;
        t.devId = 1;
        t.handler = t.fromDepart = 0;
        t.toDepart = 2;
        t.date = QDateTime::currentDateTime();
        t.toPlace = u"二号车间"_s;
        if (transfer)
            devices::RegisterHistory(t, {}, t.date);
        std::swap(gDatabase, b);
        b.Close();
    };
    // Queues the answers in order, clicks Save and returns every message that was shown.
    const auto save = [&](std::initializer_list<int> answers) {
        ui::script::clear();
        for (int a : answers)
            ui::script::answer(a);
        editor->cmdSave->click();
        return prompts();
    };
    // A clean save shows the confirmation and then the success message.
    const QStringList saved{Str(1085), u"修改设备信息成功！"_s};

    // A saves another field: its box then shows B's value, and A's typing replaces it knowingly
    struct Field {
        QLineEdit* box;
        QString devices::DeviceRecord::*member;
        QString column;
    };
    for (const Field& f : {Field{editor->txtName, &devices::DeviceRecord::name, u"设备名称"_s},
                           Field{editor->txtFund, &devices::DeviceRecord::funds, u"资金来源"_s},
                           Field{editor->txtModel, &devices::DeviceRecord::model, u"Model"_s}}) {
        // B changes this field while A changes only the memo. A's save asks nothing more, and the
        // box then shows B's value. A's second save then types over B's value on purpose and
        // stores it.
        copyB([&](devices::DeviceRecord& r) { r.*f.member = u"B 的"_s + f.column; });
        editor->txtMemo->setPlainText(u"A 的备注，"_s + f.column);
        EXPECT_EQ(save({ui::vbYes}), saved);
        EXPECT_EQ(f.box->text(), u"B 的"_s + f.column);
        f.box->setText(u"A 的"_s + f.column);
        EXPECT_EQ(save({ui::vbYes}), saved);
        EXPECT_EQ(rowOf(1)[f.column].toString(), u"A 的"_s + f.column);
    }
    // B only transfers the device. After A saves a serial, A's place and department show the
    // transfer.
    copyB([](devices::DeviceRecord&) {}, true);
    editor->txtManuNo->setText(u"S-A"_s);
    EXPECT_EQ(save({ui::vbYes}), saved);
    EXPECT_EQ(editor->txtPosition->text(), u"二号车间"_s);
    EXPECT_EQ(editor->cboDepart->currentText(), u"车间"_s);

    // both change the name: A is asked; No stores nothing of A's, keeps A's typing, shows B's
    // other change, and asks again
    copyB([](devices::DeviceRecord& r) { r.name = u"B 再改"_s, r.model = u"B 的新型号"_s; });
    editor->txtName->setText(u"A 的名称"_s);
    editor->txtFund->setText(u"A 的资金"_s);
    const QStringList asked = save({ui::vbYes, ui::vbNo});
    ASSERT_EQ(asked.size(), 2);
    // The question names the field with A's value and the stored value. It leaves out the model,
    // which A did not touch.
    EXPECT_TRUE(asked[1].contains(u"设备名称：您的值“A 的名称”，已保存的值“B 再改”"_s)) << asked[1].toStdString();
    EXPECT_FALSE(asked[1].contains(u"型号规格"_s));
    QVariantMap row = rowOf(1);
    EXPECT_EQ(row[u"设备名称"_s].toString(), u"B 再改"_s);
    EXPECT_EQ(row[u"资金来源"_s].toString(), u"A 的资金来源"_s);
    EXPECT_EQ(editor->txtName->text(), u"A 的名称"_s);
    EXPECT_EQ(editor->txtFund->text(), u"A 的资金"_s);
    EXPECT_EQ(editor->txtModel->text(), u"B 的新型号"_s);
    // Saving again asks the same question. Yes stores A's name and fund and keeps B's model.
    EXPECT_EQ(save({ui::vbYes, ui::vbYes}), (QStringList{Str(1085), asked[1], saved[1]}));
    row = rowOf(1);
    EXPECT_EQ(row[u"设备名称"_s].toString(), u"A 的名称"_s);
    EXPECT_EQ(row[u"资金来源"_s].toString(), u"A 的资金"_s);
    EXPECT_EQ(row[u"Model"_s].toString(), u"B 的新型号"_s);

    // stored texts with blanks and line breaks that A never touched are neither asked about
    // nor rewritten
    gDatabase.Execute(u"UPDATE [Dev_Info] SET [卡片编号]='K-1 ', [安装地点]='车间 ', [附加信息]='旧备注\r\n';"_s);
    show(1);
    copyB([](devices::DeviceRecord& r) { r.place = u"二号车间"_s, r.memo = u"B 的备注"_s; });
    editor->txtModel->setText(u"A 的型号"_s);
    EXPECT_EQ(save({ui::vbYes}), saved);
    EXPECT_EQ(save({ui::vbYes}), saved);
    row = rowOf(1);
    // A did not touch these fields, so the blank-ended card text survives, and B's place and memo
    // are not asked about.
    EXPECT_EQ(row[u"卡片编号"_s].toString(), u"K-1 "_s);
    EXPECT_EQ(row[u"安装地点"_s].toString(), u"二号车间"_s);
    EXPECT_EQ(row[u"附加信息"_s].toString(), u"B 的备注"_s);
    EXPECT_EQ(row[u"Model"_s].toString(), u"A 的型号"_s);
    EXPECT_EQ(editor->txtCardNo->text(), u"K-1 "_s);

    // B deletes device 1 and adds NEW-9: A's save says so and writes nothing, NEW-9 keeps its own
    qint32 added = 0;
    // B deletes device 1 and adds NEW-9 from the same record. A's save must then report the
    // missing device and leave B's new row unchanged.
    asOtherCopy([&] {
        devices::DeviceRecord r = devices::RecordOf(devices::OpenDevice(1));
        DeleteDeviceRows(1);
        r.number = u"NEW-9"_s;
        added = devices::AddDevice(r, 7);
    });
    row = rowOf(added);
    editor->txtFund->setText(u"A 的资金来源"_s);
    EXPECT_EQ(save({ui::vbYes}), QStringList{u"指定设备不存在！"_s});
    EXPECT_EQ(rowOf(added), row);
}

TEST_F(EditorTest, SavingOtherUsersRowsNeedsLevelThreeAndTheSaverBecomesTheOwner)
{
    // rows: 1 admin's, 2 Null owner, 3 bob's
    openEditor();
    fillNewDevice(u"A-1"_s);
    ASSERT_EQ(addFilled(), 1);
    addDevice(2, u"A-2"_s);
    addDevice(3, u"A-3"_s);
    // bob's user id, looked up so he can be made the owner of row 3.
    const qint32 bob = gUsrInfos->GetUsrInfo(u"bob"_s, 0).toInt();
    {
        dao::Recordset rs = devices::OpenDevice(3, true);
        rs.Edit();
        rs(u"O_ID"_s).setValue(bob);
        rs.Update();
        rs.Close();
    }
    const qint32 admin = gUsrInfos->UsrID();
    logIn(u"bob"_s, u"pw"_s);
    openEditor();

    struct Case {
        qint32 devId;
        bool saved;
    };
    // Row 1 is admin's and refused to bob with Str(1077). Row 2 has no owner and row 3 is bob's;
    // both save, and bob then owns them.
    for (const Case c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        show(c.devId);
        // Refills the entry with the row's own number and a new name, and picks a department bob
        // may use.
        fillNewDevice(u"A-"_s + QString::number(c.devId), u"bob 改"_s);
        chooseText(editor->cboDepart, u"设备科"_s);
        ui::script::clear();
        ui::script::answer(ui::vbYes);
        editor->cmdSave->click();
        const QVariantMap row = rowOf(c.devId);
        EXPECT_EQ(row[u"设备名称"_s].toString() == u"bob 改"_s, c.saved) << c.devId;
        EXPECT_EQ(row[u"O_ID"_s].toInt(), c.saved ? bob : admin) << c.devId;
        EXPECT_EQ(ui::script::last().prompt, c.saved ? u"修改设备信息成功！"_s : Str(1077)) << c.devId;
    }

    // level 3 saves bob's row and owns it
    logIn(u"admin"_s, u"secret-1"_s);
    // Logged in as admin again, the unchanged row 3 is saved, and admin takes it over from bob.
    openEditor();
    show(3);
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    EXPECT_EQ(rowOf(3)[u"O_ID"_s].toInt(), admin);
}

TEST_F(EditorTest, AfterSteppingToAForbiddenDepartmentSavingIsRefused)
{
    openEditor();
    fillNewDevice(u"MINE"_s);
    ASSERT_EQ(addFilled(), 1);
    fillNewDevice(u"THEIRS"_s);
    // Row 2 is put in department 车间, which is outside bob's departments.
    chooseText(editor->cboDepart, u"车间"_s);
    ASSERT_EQ(addFilled(), 2);
    {
        dao::Recordset rs = devices::OpenDevice(2, true);
        rs.Edit();
        // With no owner, ownership does not block the save, so only the department rule is tested.
        rs(u"O_ID"_s).setValue(QVariant());  // nobody's: only the department can stop bob
        rs.Update();
        rs.Close();
    }
    logIn(u"bob"_s, u"pw"_s);  // departments 0 and 1
    openEditor();
    show(1);
    QObject::connect(editor.data(), &frmDevices::GetItem, [](qint32, qint32& devId) { devId = 2; });
    // Stepping to row 2 leaves the department list unselected, since bob's list lacks 车间.
    editor->cmdNext->click();
    EXPECT_EQ(editor->currentDevice(), 2);
    EXPECT_EQ(editor->txtDevNo->text(), u"THEIRS"_s);
    EXPECT_EQ(editor->cboDepart->currentIndex(), -1);
    const QVariantMap before = rowOf(2);
    ui::script::clear();
    ui::script::answer(ui::vbYes);
    editor->cmdSave->click();
    // The save is refused on the department, and row 2 stays as it was.
    EXPECT_EQ(prompts(), QStringList{u"数据不合法！使用部门"_s});
    EXPECT_EQ(rowOf(2), before);
}

TEST_F(EditorTest, AChosenFileThatIsNoPictureChangesNothing)
{
    openEditor();
    // A file that is not an image raises one message and leaves the picture mark at Keep.
    ui::script::answerFile(writeFile(u"x.jpg"_s, QByteArray("plain text")));
    editor->cmdChg->click();
    EXPECT_EQ(editor->pictureMark(), devices::PictureChange::Keep);
    EXPECT_EQ(ui::script::shown().size(), 1);
    // Cancelling the dialog shows no message and changes nothing. Both dialogs are still recorded.
    ui::script::answerFileCancel();
    editor->cmdChg->click();
    EXPECT_EQ(editor->pictureMark(), devices::PictureChange::Keep);
    const QList<ui::FileDialogRequest> asked = ui::script::fileDialogs();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].title, u"指定图片文件"_s);
}

TEST_F(EditorTest, AClickOnThePictureEnlargesItAndCloseUnloadsTheEditor)
{
    openEditor();
    ui::script::answerFile(writeFile(u"big.png"_s, pngBytes(64, 48)));
    editor->cmdChg->click();
    QStringList opened;
    QSize shown;
    // The hook sees each modal dialog before it runs and records its name and the size of the
    // picture it shows.
    ui::setModalHook([&](QDialog* d) {
        opened << d->objectName();
        shown = static_cast<frmPictures*>(d)->dc->pixmap().size();
    });
    // A left-button release on the image box is the click that opens the enlarged picture.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), editor->imgDevice->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor->imgDevice, &click);
    ui::setModalHook(nullptr);
    EXPECT_EQ(opened, QStringList{u"frmPictures"_s});
    // The enlarged window gets the picture at its full 64 by 48.
    EXPECT_EQ(shown, QSize(64, 48));

    editor->show();
    QTest::keyClick(editor->txtDevNo, Qt::Key_Escape); // as its close button
    // Runs the pending deletion, after which the editor pointer must be null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
}

// A paste takes text or nothing: with a clipboard that is empty (which ends Qt 6.4's
// multi-line boxes), holds a picture or a list of files, no key and no menu changes a box
// or its selection.
TEST_F(EditorTest, APasteTakesTextOrNothing)
{
    // Three forms built directly, without the fixture. Each has a box with paste handling.
    frmDevices editor;
    frmDynamics history;
    frmFilter filter;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Three clipboard contents without text: empty, an image, and a list of files.
    const std::function<void(QMimeData*)> noText[] = {
        [](QMimeData*) {},
        [](QMimeData* d) { d->setImageData(QImage(4, 4, QImage::Format_RGB32)); },
        [](QMimeData* d) { d->setUrls({QUrl::fromLocalFile(u"/tmp/a.txt"_s)}); },
    };
    for (QWidget* box : std::initializer_list<QWidget*>{editor.txtMemo, history.txtSummary, filter.txtFilt, editor.txtName}) {
        auto* line = qobject_cast<QLineEdit*>(box);
        auto* multi = qobject_cast<QPlainTextEdit*>(box);
        // Fills the box with hello and selects it all, so any paste would replace the selection.
        line ? line->setText(u"hello"_s), line->selectAll() : (multi->setPlainText(u"hello"_s), multi->selectAll());
        const auto shown = [&] { return line ? line->selectedText() : multi->textCursor().selectedText(); };
        for (const auto& fill : noText) {
            for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}) {
                // The clipboard takes ownership of each new QMimeData, so each round gets a fresh
                // one, filled in place.
                clipboard->setMimeData(new QMimeData), fill(const_cast<QMimeData*>(clipboard->mimeData()));
                QTest::keySequence(box, keys);
                EXPECT_EQ(shown(), u"hello"_s) << box->objectName().toStdString();
            }
            // Text on the clipboard while the menu is built, then replaced by textless content
            // once the menu is showing. The Paste entry must turn disabled; this is not checked
            // for history.txtSummary.
            clipboard->setText(u"x"_s);
            const std::unique_ptr<QMenu> menu(line ? line->createStandardContextMenu() : multi->createStandardContextMenu());
            menu->show();
            clipboard->setMimeData(new QMimeData), fill(const_cast<QMimeData*>(clipboard->mimeData()));
            const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
            const QList<QAction*> actions = menu->actions();
            // The Paste entry is found by the native shortcut text at the end of its label.
            const auto entry = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text().endsWith(pasteKey); });
            EXPECT_TRUE(box == history.txtSummary || (entry != actions.end() && !(*entry)->isEnabled()))
                << box->objectName().toStdString();
        }
    }
}

// A multi-line box takes what its column or the statement holds and no more: a paste
// beyond is refused with a message, the box unchanged; one within is taken whole, and a key
// past it beeps.
TEST_F(EditorTest, AMultiLineBoxTakesNoMoreThanItHolds)
{
    frmDevices editor;
    frmFilter filter;
    for (const auto& [box, limit] : {std::pair{editor.txtMemo, kMemoChars}, std::pair{filter.txtFilt, kMaxTypedChars}}) {
        box->setPlainText(u"备注"_s);
        // A clipboard of over a million characters, far past either limit.
        QGuiApplication::clipboard()->setText(QString(1 << 20, u'x'));
        ui::script::clear();
        // Pasting by key and then by the menu's paste action is refused both times, which leaves
        // two messages and the box unchanged.
        QTest::keySequence(box, QKeySequence(Qt::CTRL | Qt::Key_V));
        const std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        menu->show();
        for (QAction* a : menu->actions())
            if (a->objectName() == u"edit-paste"_s)
                a->trigger();
        EXPECT_EQ(box->toPlainText(), u"备注"_s);
        ASSERT_EQ(ui::script::shown().size(), 2);
        EXPECT_EQ(ui::script::last().prompt, u"文本太长！此处最多只能输入 %1 个字符。"_s.arg(limit));
        // The 2 existing characters plus limit-2 pasted fill the box exactly. The key A after that
        // beeps once and adds nothing.
        QGuiApplication::clipboard()->setText(QString(limit - 2, u'x'));
        QTest::keySequence(box, QKeySequence(Qt::CTRL | Qt::Key_V));
        QTest::keyClick(box, Qt::Key_A);
        EXPECT_EQ(box->toPlainText().size(), limit);
        EXPECT_EQ(ui::script::beeps(), 1);
    }
}

// A list box sized to its longest entry would push the editor off the screen.
TEST_F(EditorTest, ALongBaseDataEntryLeavesTheEditorAsWideAsBefore)
{
    openEditor()->show();
    QCoreApplication::processEvents();
    // The width before the long entry exists, for comparison.
    const int width = editor->frameGeometry().width();
    const QString entry(255, u'组');
    // Adds a 255-character group entry to the base data, then opens a fresh editor that lists it.
    addSysInfo(110, u"Dev_Grp"_s, 2, entry);
    openEditor()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->frameGeometry().width(), width);
    EXPECT_LE(width, editor->screen()->availableGeometry().width());
    // the whole entry in a tooltip, over the box and over the entry in its open list
    editor->cboGroup->setCurrentIndex(editor->cboGroup->findText(entry));
    editor->cboGroup->showPopup();
    QAbstractItemView* list = editor->cboGroup->view();
    // Center of the current entry's row in the open list, used as the hover point for both tooltip
    // events.
    const QPoint at = list->visualRect(list->model()->index(editor->cboGroup->currentIndex(), 0)).center();
    for (QWidget* over : {static_cast<QWidget*>(editor->cboGroup), list->viewport()}) {
        // A tooltip request at that point, sent first to the closed box and then to the list, must
        // show the whole entry each time.
        QHelpEvent e(QEvent::ToolTip, at, over->mapToGlobal(at));
        QApplication::sendEvent(over, &e);
        EXPECT_EQ(QToolTip::text(), entry);
        QToolTip::hideText();
    }
}
