// The main window's device tree and device list, and the events of the windows beside it.
#include "main/core/mdlmisc.h"
#include "main/core/ui/mdlwidgets.h"
#include "main/core/ui/status.h"
#include "main/devices/ui/frmdevices.h"
#include "main/devices/ui/frmpictures.h"
#include "main/core/devicefilter.h"
#include "main/mainwin/devicelist.h"
#include "main/mainwin/ui/frmmain.h"
#include "main/mainwin/ui/frmmainshared.h"
#include "main/reports/ui/frmfilter.h"
#include "platform/cindral/cindral.h"
#include "platform/core/app.h"
#include "platform/core/events.h"
#include "platform/core/settings.h"
#include "platform/core/like.h"
#include "platform/core/vberror.h"
#include "platform/dao/jetsql.h"
#include "platform/ui/command.h"
#include "platform/ui/winlock.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeView>
#include <QTreeWidget>
#include <cmath>
#include <optional>
#include <utility>

namespace ostrel {

using namespace mainwin;

// ---- The tree ----

void frmMain::LoadClassRules()
{
    // cboTView_Click maps the combo's current index into ClassSchemes() by position, so the
    // captions must come in the same order as the schemes.
    ui::runCommand([&] {
        PostStatus(QStringLiteral("下载分类规则.."));
        cboTView->clear();
        cboTView->addItems(SchemeCaptions());
        PostStatus(QString());
    }, this);
}

void frmMain::cboTView_Click()
{
    PostStatus(QStringLiteral("应用新的分类规则.."));
    const int index = cboTView->currentIndex();
    // An index of -1 (e.g. after the combo is cleared) or one past the schemes leaves the tree and
    // the current rule untouched.
    if (index < 0 || index >= ClassSchemes().size())
        return;
    // mClassRule holds the expanded scheme; LoadChildNodes splits it at ";" into the tree's
    // levels, one level per depth.
    mClassRule = ExpandScheme(ClassSchemes()[index]);
    QTreeWidgetItem* root = nullptr;
    {
        // the root is loaded below, collapsed
        const QSignalBlocker quiet(tvwDevices);
        tvwDevices->clear();
        // Indices restart at 1, so the root gets 1 and its first child 2; nodeChain treats
        // m_nextNodeIndex <= 2 as a tree holding the root alone.
        m_nextNodeIndex = 1;
        root = addNode(nullptr, rootText(), QString());
        tvwDevices->setCurrentItem(root);
    }
    // expand=false: the root's children are added while it stays collapsed; the list reloads when
    // the root's index differs from m_treeTag.
    LoadChildNodes(root, false, false);
    PostStatus(QString());
}

// Each node carries its level tag, which BuildNodeFilter turns into conditions, and an index
// unique within the current tree, which LoadChildNodes compares with m_treeTag to decide whether
// the list must be reloaded.
QTreeWidgetItem* frmMain::addNode(QTreeWidgetItem* parent, const QString& text, const QString& tag)
{
    auto node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwDevices);
    node->setText(0, text);
    node->setData(0, kTagRole, tag);
    node->setData(0, kIndexRole, m_nextNodeIndex++);
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    return node;
}

// Loads a node's children lazily, once. E.g. with rule "A;B;C", a childless node at level B (depth
// 1) gets its level-C children; a node at C (depth 2 = size-1), at an unknown level, or already
// holding children just has its expansion toggled. Returns 0 when runCommand reports a failure,
// else 1.
int frmMain::LoadChildNodes(QTreeWidgetItem* node, bool noLock, bool expand)
{
    PostStatus(QStringLiteral("下载子节点.."));
    QString index;
    const bool ok = ui::runCommand([&] {
        // The lock is optional, so a caller that already holds a window update lock can pass
        // noLock.
        std::optional<ui::WindowUpdateLock> lock;
        if (!noLock)
            lock.emplace(this);
        const QStringList levels = mClassRule.split(QLatin1Char(';'));
        const int depth = int(levels.indexOf(NodeLevel(node->data(0, kTagRole).toString())));
        // The filter is built from the node's ancestors, so only values found under this node
        // become its children.
        const QString filter = BuildNodeFilter(node, false);
        if (depth < 0 || depth >= levels.size() - 1 || node->childCount() > 0) {
            node->setExpanded(!node->isExpanded());
        } else {
            addChildNodes(node, levels[depth + 1], filter);
            node->setExpanded(expand);
        }
        // The index is read inside the command, so a failed load leaves m_treeTag as it was.
        index = node->data(0, kIndexRole).toString();
    }, this);
    if (!ok)
        return 0;
    // The list is reloaded only when a different node was loaded; toggling the same node does not
    // re-read it.
    if (m_treeTag != index)
        LoadDeviceList();
    m_treeTag = index;
    PostStatus(QString());
    return 1;
}

// TagFields splits the level into at least four fields. f[1] picks the source: empty or "0" takes
// the distinct values of column f[0] in Dev_Info, "1" takes the SysInfo rows of Type f[2]; any
// other kind adds no children.
void frmMain::addChildNodes(QTreeWidgetItem* node, const QString& level, const QString& filter)
{
    const QStringList f = TagFields(level, 4);
    if (f[1].isEmpty() || f[1] == u"0") {
        // One node per value as the node's condition compares it: trimmed by the database,
        // letter case ignored; Null and blank values share the empty one.
        const QString column = SqlName(f[0]);
        dao::Recordset rs = RequireDatabase().OpenRecordset(
            QStringLiteral("SELECT DISTINCT Trim(") + column + QStringLiteral(") AS [v] FROM [Dev_Info]") + filter +
                QStringLiteral(" ORDER BY Trim(") + column + QStringLiteral(");"),
            dao::dbOpenSnapshot);
        // Keys are case-folded, so should the query return both "abc" and "ABC", only the first in
        // sort order becomes a node.
        QSet<QString> seen;
        for (; !rs.Eof(); rs.MoveNext()) {
            const QString text = rs.Fields(0).Value().toString();
            const QString key = vb::caseFold(text);
            if (!seen.contains(key)) {
                seen.insert(key);
                // The child's tag is the column descriptor alone; the value it filters on is the
                // node's text.
                addNode(node, text, f[0]);
            }
        }
        rs.Close();
    } else if (f[1] == u"1") {
        dao::Recordset rs = RequireDatabase().OpenRecordset(QStringLiteral("SELECT ALL * FROM [SysInfo] WHERE [Type]=") +
                                                                SqlText(f[2]) + QStringLiteral(" ORDER BY [No];"),
                                                            dao::dbOpenSnapshot);
        // SysInfo children show Value as their text, but their tag is the level followed by a
        // comma and the row's No.
        for (; !rs.Eof(); rs.MoveNext())
            addNode(node, rs(QStringLiteral("Value")).Value().toString(),
                    level + QLatin1Char(',') + rs(QStringLiteral("No")).Value().toString());
        rs.Close();
    }
}

// Walks upward from node, stopping before the root (the item without a parent) and prepending, so
// the chain runs from the root's child down to node; a null node gives an empty chain.
QVector<TreeNode> frmMain::nodeChain(QTreeWidgetItem* node) const
{
    QVector<TreeNode> chain;
    if (m_nextNodeIndex <= 2)
        return chain;   // a tree of the root alone adds nothing
    for (QTreeWidgetItem* n = node; n && n->parent(); n = n->parent())
        chain.prepend({n->text(0), n->data(0, kTagRole).toString()});
    return chain;
}

// asPath yields the display path used in the window title; otherwise " WHERE ..." or "" is
// returned, ready to follow FROM [Dev_Info].
QString frmMain::BuildNodeFilter(QTreeWidgetItem* node, bool asPath) const
{
    const QVector<TreeNode> chain = nodeChain(node);
    if (asPath)
        return NodePath(rootText(), chain);
    const QString conditions = NodeConditions(chain);
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions;
}

// The same conditions without WHERE, which LoadDeviceList combines with the user filter and the
// departments.
QString frmMain::selectedNodeConditions() const
{
    return NodeConditions(nodeChain(tvwDevices->currentItem()));
}

// Every event is still passed on to QMainWindow::eventFilter, except Right or + on a childless
// tree node, which is consumed.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvwDevices->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_treePressed = true;
    } else if (watched == tvwDevices->viewport() && event->type() == QEvent::MouseButtonRelease) {
        m_treePressed = false;
        // after the view has handled the release: a drag ending on another node clicks none
        QMetaObject::invokeMethod(this, [this] {
            if (std::exchange(m_treeNodePending, false))
                tvwDevices_NodeSelected(tvwDevices->currentItem());
        }, Qt::QueuedConnection);
    } else if (watched == tvwDevices && event->type() == QEvent::KeyPress &&
               (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Right ||
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Plus)) {
        // Right or + opens the node as a click does: a node without children loads them first.
        QTreeWidgetItem* current = tvwDevices->currentItem();
        // A node that already has children gets no special handling, so the tree's own key
        // handling expands it.
        if (current && current->childCount() == 0) {
            tvwDevices_NodeClick(current);
            return true;
        }
    } else if (watched == imgDevice && event->type() == QEvent::MouseButtonRelease)
        imgDevice_Click();
    else if (watched == picDevice && event->type() == QEvent::Resize)
        picDevice_Resize();
    else if (watched == lstDetail && event->type() == QEvent::KeyPress &&
             (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)) {
        // The record Tab lands on is current without being selected: Return opens it all the same.
        if (QTreeWidgetItem* current = lstDetail->currentItem(); current && !current->isSelected())
            lstDetail->setCurrentItem(current, 0, QItemSelectionModel::ClearAndSelect);
        lstDetail_DblClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Clicking loads with expand=true; any error from the load is ignored rather than reported.
void frmMain::tvwDevices_NodeClick(QTreeWidgetItem* node)
{
    if (node)
        ignoringErrors([&] { LoadChildNodes(node, false, true); });
}

void frmMain::tvwDevices_NodeSelected(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Opening is the user's (Right, +, a click): the keys only move the selection.
    const bool expanded = node->isExpanded();
    // LoadChildNodes may toggle or set the expansion, so it is restored afterwards: e.g. a
    // collapsed node that already has children would be opened by the toggle, and the next line
    // closes it again. The net effect is a list reload with no change to what is open.
    tvwDevices_NodeClick(node);
    node->setExpanded(expanded);
}

void frmMain::mnuViewRefresh_Click()
{
    // Re-applying the scheme reloads the list, also when it shows the root.
    m_treeTag.clear();
    // With m_treeTag empty, the new root's index "1" differs, so the list is always reloaded.
    cboTView_Click();
}

// ---- The list ----

int frmMain::LoadDeviceList()
{
    // A load asked for while another runs replaces it.
    deviceList->cancel();
    // The status stays set until the load finishes or fails; m_listNote is cleared so only a note
    // set during this load is shown at the end.
    PostStatus(QStringLiteral("下载设备列表.."));
    m_listNote.clear();
    const auto load = [&] {
        ui::BusyCursor busy;
        ui::WindowUpdateLock lock(this);
        const QString where = ListWhere(selectedNodeConditions(), mFilterText, departIds());
        const dao::jetsql::WrappedNesting ours(kListWrapping);
        m_tbsTag.clear();
        // A user filter names any column: counting its rows first would read them twice.
        deviceList->start(RequireDatabase(), where, mFilterText.trimmed().isEmpty());
    };
    // A remembered filter whose text the list refuses is dropped and the full list shows
    // instead; any other failure (a busy or unreadable database) keeps it and is shown.
    const bool stored = std::exchange(m_storedFilter, false);
    bool refused = false;
    bool ok = ui::runCommand([&] {
        try {
            load();
        } catch (const vb::Error& e) {
            // Rethrowing hands the error to runCommand, which reports it and makes ok false.
            if (!stored || !RefusesFilterText(e.number()))
                throw;
            refused = true;
        }
    }, this);
    // A refused stored filter is cleared, forgotten, and the load retried once without it;
    // deviceListFinished later posts the note.
    if (refused) {
        mFilterText.clear();
        ForgetFilter();
        m_listNote = QStringLiteral("保存的过滤条件无效，已取消过滤。");
        ok = ui::runCommand(load, this);
    }
    // Returning 0 lets frmFilt_Apply restore the previous filter text.
    if (!ok) {
        ShowProgress(false);
        PostStatus(QString());
        return 0;
    }
    // Progress is shown only when the list is still reading after start() returns.
    if (deviceList->loading())
        ShowProgress(true);
    return 1;
}

void frmMain::finishDeviceList()
{
    deviceList->finish();
}

bool frmMain::listLoading() const
{
    return deviceList->loading();
}

void frmMain::deviceListProgress(int read, int expected)
{
    // With no positive expected count no percentage can be formed, so neither the status nor the
    // progress is updated.
    if (expected <= 0)
        return;
    PostStatus(QStringLiteral("下载设备记录:%1/%2").arg(read).arg(expected));
    // E.g. 37 read of 120 expected is 30.83%, shown as 31.
    if (gMsgHub)   // rounded, as the list has always shown it
        gMsgHub->SetProgress(int(std::lround(read * 100.0 / expected)));
}

void frmMain::showListTotals()
{
    lblTitle[0]->setText(QStringLiteral("设备共计:") + QString::number(deviceList->rowCount()) +
                         QStringLiteral(" 价值:") + FormatCurrency(deviceList->totalTenThousandths()));
    double x = m_splitterX;
    SizeControls(x);   // room for the totals
}

void frmMain::deviceListFinished()
{
    ShowProgress(false);
    showListTotals();
    QString caption = plat::appTitle() + QStringLiteral(" -> ") + BuildNodeFilter(tvwDevices->currentItem(), true);
    if (!mFilterText.isEmpty())
        caption += QStringLiteral("--[过滤状态]");
    setWindowTitle(caption);
    m_tbsTag.clear();
    // with no row selected the pane shows no device, tracked or not
    const bool paneShown = !txtDevice->toPlainText().isEmpty() || lstDetail->topLevelItemCount() > 0 ||
                           !imgDevice->pixmap().isNull();
    // The pane is refreshed when tracking is on, or when no row is selected but it still shows
    // something, so that it empties.
    if (chkTrack->isChecked() || (selectedRow() < 0 && paneShown))
        tbsDevice_Click();
    // Posts the dropped-filter note when there is one, and otherwise clears the status.
    PostStatus(m_listNote);
}

void frmMain::deviceListFailed(const vb::Error& error)
{
    ShowProgress(false);
    PostStatus(QString());
    ReportError(error);
}

int frmMain::selectedRow() const
{
    const QModelIndexList rows = lvwDevices->selectionModel()->selectedRows();
    // -1 when nothing is selected; with several rows selected, the first in the selection list is
    // used.
    return rows.isEmpty() ? -1 : rows.first().row();
}

qint32 frmMain::selectedDevId() const
{
    return deviceList->devId(selectedRow());
}

void frmMain::selectRow(int row)
{
    const QModelIndex index = deviceList->index(row, 0);
    // ClearAndSelect with Rows leaves the target the only selected row and makes it current.
    lvwDevices->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    lvwDevices->scrollTo(index);
}

// Moves the selection by Direction rows, e.g. from row 4 with Direction -1 to row 3. Dev_ID is
// written only when the target lies within the list and is otherwise left unchanged. Stepping past
// the last row read so far first finishes the load, so later rows become reachable. Any exception
// is swallowed.
void frmMain::frmDevice_GetItem(qint32 Direction, qint32& Dev_ID)
{
    try {
        const int row = selectedRow();
        if (row < 0)
            return;
        const int target = row + Direction;
        if (target >= deviceList->rowCount())
            finishDeviceList();
        if (target < 0 || target >= deviceList->rowCount())
            return;
        Dev_ID = deviceList->devId(target);
        selectRow(target);
        if (chkTrack->isChecked())
            tbsDevice_Click();
    } catch (...) {
        ui::DoEvents();
    }
}

void frmMain::frmDevice_InfoChg(qint32 Kind, qint32 Dev_ID)
{
    // For a removed device, the row the editor is showing is selected before Dev_ID leaves the
    // list; for any other change, the whole list is reloaded and Dev_ID is selected again.
    if (Kind == frmDevices::kGone) {
        // the list stays on the device the editor shows
        const int row = frmDevice ? deviceList->findDevice(frmDevice->currentDevice()) : -1;
        if (row >= 0)
            selectRow(row);
        removeDevice(Dev_ID);
        return;
    }
    ignoringErrors([&] {
        if (!LoadDeviceList())
            return;
        // Finishing the load first lets findDevice search every row, not just those read so far.
        finishDeviceList();
        const int row = deviceList->findDevice(Dev_ID);
        if (row < 0)
            return;
        selectRow(row);
        if (chkTrack->isChecked())
            tbsDevice_Click();
    });
}

void frmMain::frmDynamic_DynaChg(qint32, qint32)
{
    ignoringErrors([&] {
        m_tbsTag.clear();
        tbsDevice_Click();
    });
}

// Returns 1 when the list loads with the new filter, and otherwise 0 with mFilterText restored to
// its previous value.
int frmMain::frmFilt_Apply(QString FilterText)
{
    const QString previous = mFilterText;
    mFilterText = FilterText;
    if (LoadDeviceList())
        return 1;
    // The list keeps its rows, and the filter they were read with.
    mFilterText = previous;
    return 0;
}

void frmMain::imgDevice_Click()
{
    ignoringErrors([&] { ShowPictureWindow(imgDevice); });
}

} // namespace ostrel
