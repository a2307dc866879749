// The main window's detail pane: the selected device's summary, picture and histories in
// one area under the tab strip, and the device list's clicks that reach it.
#include "main/core/ui/cpicinfo.h"
#include "main/core/ui/fileshell.h"
#include "main/core/ui/mdlwidgets.h"
#include "main/core/strings.h"
#include "main/core/devicetable.h"
#include "main/mainwin/devicelist.h"
#include "main/mainwin/ui/frmmain.h"
#include "main/mainwin/ui/frmmainshared.h"
#include "main/reports/ui/summarytext.h"
#include "platform/core/events.h"
#include "platform/core/vberror.h"
#include "platform/ui/command.h"
#include "platform/ui/winlock.h"
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>

namespace ostrel {

using namespace mainwin;

namespace {

// Pairs the key that code compares, stored as the tab's data, with the caption shown on the tab.
struct TabCaption {
    const char16_t* key;
    const char16_t* caption;
};
// The array order is the tab strip's order, and tbsDevice_Click's tag records the tab's 1-based
// index in it. Summary and Picture are handled by name. Every other key is looked up with
// FindHistoryTab, and a key it does not know switches no view.
constexpr TabCaption kTabs[] = {
    {u"Summary", u"概述"}, {u"Picture", u"图片"},  {u"Trans", u"调拨"}, {u"Maintain", u"维修"},
    {u"Checks", u"验收"},  {u"Discard", u"报废"}, {u"Docs", u"资料"},
};

} // namespace

// Uses widgets that buildPanes creates before it calls this: tbsDevice, picDevice, imgDevice,
// lvwDevices, chkTrack and the three buttons. The tabs are added before currentChanged is
// connected, so adding the first tab does not start a load while the list is still empty.
void frmMain::buildDetail()
{
    for (const TabCaption& t : kTabs) {
        const int i = tbsDevice->addTab(QString::fromUtf16(t.caption));
        tbsDevice->setTabData(i, QString::fromUtf16(t.key));
    }
    // txtDevice and lstDetail both sit on picDevice together with imgDevice. picDevice_Resize
    // gives them the same rectangle, and tbsDevice_Click keeps only one of the three visible.
    txtDevice = new QPlainTextEdit(picDevice);
    txtDevice->setObjectName(QStringLiteral("txtDevice"));
    txtDevice->setReadOnly(true);
    lstDetail = new QTreeWidget(picDevice);
    lstDetail->setObjectName(QStringLiteral("lstDetail"));
    lstDetail->setRootIsDecorated(false);
    lstDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstDetail->setVisible(false);
    imgDevice->setScaledContents(true);
    picDevice->installEventFilter(this);
    lstDetail->installEventFilter(this);   // Enter opens a document as a double-click does

    // Tab runs from the list to the tab strip, into the view the tab shows, then the buttons.
    const QList<QWidget*> order = {lvwDevices, tbsDevice, txtDevice, lstDetail, chkTrack, cmdAdd, cmdDelete, cmdModify};
    // Starts at 1 so that each widget is chained after the one before it.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The tab index passed by the signal is ignored, because tbsDevice_Click reads the current tab
    // itself.
    connect(tbsDevice, &QTabBar::currentChanged, this, [this] { tbsDevice_Click(); });
    connect(lstDetail, &QTreeWidget::itemDoubleClicked, this, [this] { lstDetail_DblClick(); });
    connect(cmdAdd, &QPushButton::clicked, this, &frmMain::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmMain::cmdDelete_Click);
    connect(lvwDevices, &QTreeView::doubleClicked, this, [this] { lvwDevices_DblClick(); });
    // A click, and a move of the selection by the keyboard, count as an item click.
    connect(lvwDevices, &QTreeView::clicked, this, [this] { lvwDevices_ItemClick(); });
    // A mouse click can emit both clicked and currentRowChanged. The second call then finds
    // tbsDevice_Click's tag unchanged and returns at once.
    connect(lvwDevices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { lvwDevices_ItemClick(); });
}

// With no current tab the index is -1 and tabData gives an invalid value, so the key is empty and
// matches no tab.
QString frmMain::currentTabKey() const
{
    return tbsDevice->tabData(tbsDevice->currentIndex()).toString();
}

// The Summary tab uses the separate add and delete privileges. A history tab uses its one
// permission member for both buttons. Picture, an unknown key, or no user information leaves both
// buttons disabled.
void frmMain::enableTabCommands()
{
    const QString key = currentTabKey();
    const HistoryTab* tab = FindHistoryTab(key);
    bool add = false;
    bool del = false;
    if (gUsrInfos && key == QLatin1String("Summary")) {
        // Adding follows the adding flag, deleting the deleting flag.
        add = gUsrInfos->PrvAddDev();
        del = gUsrInfos->PrvDelDev();
    } else if (gUsrInfos && tab) {
        // allowed is a pointer to a member function of the user-information object, called on the
        // object that gUsrInfos holds.
        add = del = (gUsrInfos.get()->*(tab->allowed))();
    }
    cmdAdd->setEnabled(add);
    cmdDelete->setEnabled(del);
}

void frmMain::tbsDevice_Click()
{
    // With no selected row, device 0 is shown: an empty picture, and whatever the summary and
    // histories give for id 0.
    const int row = selectedRow();
    const qint32 devId = row < 0 ? 0 : selectedDevId();
    // For example, device 42 on the third tab, "Trans", gives the tag "42\r3". Switching back to
    // the same device and tab reproduces the tag, and the call does nothing.
    const QString key = QString::number(devId) + QLatin1Char('\r') + QString::number(tbsDevice->currentIndex() + 1);
    if (key == m_tbsTag)
        return;
    // The tag is stored before the load below. Until the device or the tab changes, a repeat call
    // does nothing even if that load raised an error.
    m_tbsTag = key;
    enableTabCommands();
    const QString devNo =
        row < 0 ? QString() : deviceList->data(deviceList->index(row, DeviceListModel::ColNo)).toString();

    // The busy cursor and the update lock are scoped to the lambda, so both end when the chosen
    // view has been filled.
    ui::runCommand([&] {
        ui::BusyCursor busy;
        ui::WindowUpdateLock lock(this);
        const QString tabKey = currentTabKey();
        // Shows the one view and hides the other two. A hidden image label also loses its pixmap.
        const auto show = [&](QWidget* shown) {
            for (QWidget* w : {static_cast<QWidget*>(txtDevice), static_cast<QWidget*>(imgDevice),
                               static_cast<QWidget*>(lstDetail)})
                w->setVisible(w == shown);
            if (shown != imgDevice)
                imgDevice->clear();
        };
        if (tabKey == QLatin1String("Summary")) {
            show(txtDevice);
            // The summary's CRLF pairs become single newlines before it goes into the plain-text
            // view. m_txtTag then records the device, a TAB and its number, for example
            // "42\tA-001".
            txtDevice->setPlainText(GetDeviceSummary(devId).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            m_txtTag = QString::number(devId) + QLatin1Char('\t') + devNo;
        } else if (tabKey == QLatin1String("Picture")) {
            show(imgDevice);
            // devId is a const copy, but ShowDevicePicture takes a non-const reference, so it gets
            // a local copy.
            qint32 id = devId;
            ShowDevicePicture(id, imgDevice);
        } else if (const HistoryTab* tab = FindHistoryTab(tabKey)) {
            show(lstDetail);
            // Builds one sample per entry of tab->shown: kDateSample for date columns, an empty
            // string for the rest.
            QStringList samples;
            for (const HistoryColumn& c : tab->shown)
                samples.append(c.date ? kDateSample : QString());
            SetupColumns(lstDetail, tab->columns, samples);
            // Records whose records lstDetail now holds. lstDetail_DblClick reads the device from
            // m_tbsTag, not from here.
            m_lstTag = QString::number(devId);
            LoadHistory(*tab, devId, lstDetail, imlIco);
        }
    }, this);
}

// The target is cleared first, so an id of 0 or less, or a device with no record, leaves it empty.
// The cache keeps one entry in gPicInfo.
void frmMain::ShowDevicePicture(qint32& Dev_ID, QLabel* target)
{
    ui::runCommand([&] {
        target->clear();
        if (Dev_ID <= 0)
            return;
        cPicInfo& cache = gPicInfo();
        const QDateTime now = QDateTime::currentDateTime();
        // Second boundaries passed since the cache was filled.
        if (cache.ID() == Dev_ID && cache.UpdateTime().isValid() &&
            now.toSecsSinceEpoch() - cache.UpdateTime().toSecsSinceEpoch() <= 3) {
            target->setPixmap(cache.Picture());
            return;
        }
        QByteArray bytes;
        {
            // The closer closes the recordset when this block ends, before the bytes are decoded.
            dao::Recordset rs = devices::OpenDevice(Dev_ID);
            RecordsetCloser closer(rs);
            // A missing record returns before the cache is touched, so the cache keeps its
            // previous device.
            if (rs.Eof())
                return;
            bytes = devices::ReadPicture(rs);
        }
        QPixmap picture;
        // Null bytes, or data that will not decode, give an empty pixmap. That empty picture is
        // shown and cached like a real one.
        if (!bytes.isNull())
            picture.loadFromData(bytes);
        target->setPixmap(picture);
        cache.setPicture(picture);
        // The time stored is the one taken before the database read, so the three-second window
        // counts from the start of the read.
        cache.setUpdateTime(now);
        cache.setID(Dev_ID);
    }, this);
}

void frmMain::picDevice_Resize()
{
    ignoringErrors([&] {
        // All three views take the pane's contents rectangle. The image is drawn at 3:2 from the
        // height, for example a height of 120 px gives a width of 180 px, left-aligned, and it may
        // be wider than the pane.
        const QRect inner = picDevice->contentsRect();
        txtDevice->setGeometry(inner);
        lstDetail->setGeometry(inner);
        imgDevice->setGeometry(inner.left(), inner.top(), inner.height() * 3 / 2, inner.height());
    });
}

void frmMain::lstDetail_DblClick()
{
    // The recordset and its closer live outside the command, so the recordset is closed after the
    // lambda ends, also when it throws.
    dao::Recordset rs;
    RecordsetCloser closer(rs);
    ui::runCommand([&] {
        // The device comes from the pane's tag (the part before CR), not from the list's
        // selection. With tracking off, the list may have moved to another device since the pane
        // was loaded.
        const int cr = m_tbsTag.indexOf(QLatin1Char('\r'));
        const QList<QTreeWidgetItem*> selected = lstDetail->selectedItems();
        // Acts only on the Docs tab. Only the first selected item is used, and its id is read from
        // the UserRole data of column 0.
        if (cr < 0 || selected.isEmpty() || currentTabKey() != QLatin1String("Docs"))
            return;
        const qint32 devId = m_tbsTag.left(cr).toInt();
        rs = RequireDatabase().OpenRecordset(QStringLiteral("SELECT TOP 1 * FROM [Dev_Docs] WHERE [Dev_ID]=") +
                                                 QString::number(devId) + QStringLiteral(" AND [ID]=") +
                                                 SqlNumber(selected.first()->data(0, Qt::UserRole)) +
                                                 QLatin1Char(';'),
                                             dao::dbOpenSnapshot);
        if (rs.Eof()) {
            // The stale row is removed from the list before the error for message 1080 is raised
            // to runCommand.
            delete selected.first();   // another copy deleted it
            throw vb::Error(vb::componentError(1080), Str(1080));
        }
        const QVariant bytes = rs.Fields(QStringLiteral("Value")).Value();
        // A null or invalid field value opens nothing and reports nothing.
        if (bytes.isNull() || !bytes.isValid())
            return;
        const QString name = rs.Fields(QStringLiteral("Name")).Value().toString();
        // The document goes to a temporary file that Form_Unload's ClearTempDocuments removes.
        StartDoc(WriteTempDocument(name, bytes.toByteArray()));
    }, this);
}

void frmMain::lvwDevices_DblClick()
{
    // Opens the editor in mode 1 on the selected device. The Add menu uses mode 0 with device 0.
    // Errors from the editor are ignored here.
    ignoringErrors([&] {
        if (selectedRow() < 0)
            return;
        // A local variable is used because ShowAddWin takes the mode by non-const reference.
        qint32 mode = 1;
        ShowAddWin(mode, selectedDevId());
    });
}

void frmMain::lvwDevices_ItemClick()
{
    ignoringErrors([&] {
        // Only with tracking checked does a list selection reach the detail pane. Otherwise the
        // pane keeps the device recorded in m_tbsTag.
        if (chkTrack->isChecked())
            tbsDevice_Click();
    });
}

} // namespace ostrel
