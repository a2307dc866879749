/*
 * Exercises the program's UI services against a running QApplication: message and input boxes, Qt
 * translations, file-dialog filters and setup, shell open, type names and icons, help, window
 * update locks, window handles and on-screen placement. Many tests work inside a
 * testutil::ProgramFolder and use the ui::script hooks. These hooks queue answers for boxes, file
 * dialogs and shell calls and record what was shown or asked, so no window waits for a user. The
 * tests that show real widgets (the translated box, title width, side bar, folder listing and
 * screen placement) pump the event loop or read widget geometry directly.
 */
#include <gtest/gtest.h>
#include "platform/core/msgbox.h"
#include "platform/core/translations.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/hwnd.h"
#include "platform/ui/shell.h"
#include "platform/ui/winlock.h"
#include "shared/res/strings.h"
#include "tests/common/testutil.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates or truncates the file and writes the bytes; the QFile closes and flushes when it goes
// out of scope. A failed open ends only this helper, not the calling test.
void touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A real box, run modally: read its buttons from inside its own wait, then close it.
TEST(QtTranslations, StandardButtonsAndFileDialogsSpeakTheUsersLanguage)
{
    testutil::ProgramFolder folder;
    // The user language is set before installing, so userLocale() yields the locale whose Qt
    // catalogs get loaded.
    res::setUserLanguage(2052);
    ASSERT_TRUE(plat::installQtTranslations(res::userLocale()));
    QStringList buttons;
    // Queued with zero delay, the lambda runs only once MsgBox below has entered its modal wait,
    // so activeModalWidget() is that box. It reads the three captions and clicks No, which ends
    // the wait.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            buttons << box->button(b)->text();
        box->button(QMessageBox::No)->click();
    });
    // Script mode is turned off so MsgBox shows a real QMessageBox instead of answering from the
    // queue, then turned back on so the rest stays scripted.
    ui::script::enable(false);
    const int r = ui::MsgBox(QStringLiteral("保存修改吗？"), ui::vbYesNoCancel | ui::vbQuestion);
    ui::script::enable(true);
    EXPECT_EQ(r, ui::vbNo);
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")}));
    // Qt's own file dialog too
    EXPECT_EQ(QFileDialog::tr("&Open"), QStringLiteral("打开(&O)"));

    // An English user gets Qt's English texts back.
    res::setUserLanguage(1033);
    // Installing for the other language must replace the earlier catalogs; otherwise the Cancel
    // caption checked below would still be translated.
    plat::installQtTranslations(res::userLocale());
    // The language is reset afterwards; the Qt texts installed for it stay loaded for the box
    // built next.
    res::setUserLanguage(0);
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("p"), QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST(MessageBox, ScriptedAnswerNoIsReturnedAndShownBoxIsRecorded)
{
    testutil::ProgramFolder folder;
    // One queued answer is taken by the next MsgBox; later boxes find nothing queued and return
    // their default button.
    ui::script::answer(ui::vbNo);
    const int r = ui::MsgBox(QStringLiteral("确实要删除此设备吗？"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2);
    EXPECT_EQ(r, ui::vbNo);
    // last() returns the most recent box with its prompt, title, style and result, so the test can
    // see what the user would have seen.
    const ui::ShownBox box = ui::script::last();
    EXPECT_EQ(box.prompt, QStringLiteral("确实要删除此设备吗？"));
    EXPECT_EQ(box.title, QStringLiteral("Ostrel"));
    EXPECT_EQ(ui::iconOf(box.style), ui::vbQuestion);
    EXPECT_EQ(ui::buttonSet(box.style), ui::vbYesNo);
    // Unanswered, a box gives its default button.
    EXPECT_EQ(ui::MsgBox(QStringLiteral("?"), ui::vbYesNoCancel | ui::vbDefaultButton3), ui::vbCancel);
    // With only an icon flag the box has OK alone, so OK is its default; the third argument
    // replaces the program's title.
    EXPECT_EQ(ui::MsgBox(QStringLiteral("!"), ui::vbExclamation, QStringLiteral("编码设计器")), ui::vbOK);
    EXPECT_EQ(ui::script::last().title, QStringLiteral("编码设计器"));
    // An empty text queued with the cancel flag makes InputBox return empty and record vbCancel as
    // its result.
    ui::script::answerInput(QString(), true);
    EXPECT_TRUE(ui::InputBox(QStringLiteral("名称")).isEmpty());
    EXPECT_EQ(ui::script::last().result, ui::vbCancel);
}

TEST(MessageBox, AShortMessageLeavesRoomForTheWholeTitle)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Kestrum"));
    box.setText(QStringLiteral("登记成功！"));
    box.setStandardButtons(QMessageBox::Ok);
    box.show();
    // The box is first shown at its natural width, then hidden so KeepTitleVisible can widen it
    // before the second show.
    const int narrow = box.width();
    box.hide();
    ui::KeepTitleVisible(box);
    box.show();
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    EXPECT_GT(box.width(), narrow);
    // The bold title's advance plus 16 average character widths is the floor; e.g. a 70 px title
    // with 7 px characters needs at least 70 + 112 = 182 px.
    EXPECT_GE(box.width(), fm.horizontalAdvance(box.windowTitle()) + 16 * fm.averageCharWidth());
    box.hide();
}

TEST(FileDialogs, WindowsFiltersBecomeQtFilters)
{
    // Pipe-separated description/pattern pairs become Qt's "Desc (patterns)" entries joined by ;;
    // and semicolons between patterns become spaces. A description that already ends in its
    // parenthesised pattern is kept as is, a lone pattern serves as its own description, and an
    // empty filter gives empty.
    EXPECT_EQ(ui::qtFilter(QStringLiteral("Excel文件(*.xls)|*.xls|Access文件(*.mdb)|*.mdb")),
              QStringLiteral("Excel文件 (*.xls);;Access文件 (*.mdb)"));
    EXPECT_EQ(ui::qtFilter(QStringLiteral("图片|*.jpg;*.bmp;*.gif")), QStringLiteral("图片 (*.jpg *.bmp *.gif)"));
    EXPECT_EQ(ui::qtFilter(QStringLiteral("所有文件 (*.*)|*.*")), QStringLiteral("所有文件 (*.*)"));
    EXPECT_EQ(ui::qtFilter(QStringLiteral("*.txt")), QStringLiteral("*.txt (*.txt)"));
    EXPECT_TRUE(ui::qtFilter(QString()).isEmpty());
}

TEST(FileDialogs, TheSideBarShowsItsEntriesWhole)
{
    QFileDialog dlg;
    ui::prepareFileDialog(dlg, ui::FileDialogRequest{false, QString(), QDir::homePath()});
    dlg.show();
    // The side bar is found by the object name Qt's own file dialog gives its list of places; each
    // entry's size hint must fit the viewport, so no name is cut.
    auto* side = dlg.findChild<QListView*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(side && side->model()->rowCount() > 0);
    for (int i = 0; i < side->model()->rowCount(); ++i)
        EXPECT_LE(side->sizeHintForIndex(side->model()->index(i, 0)).width(), side->viewport()->width()) << i;
}

// A pipe nobody writes blocks whoever opens it; the other files name no type the dialog could
// know without reading them. The kernel tells of every file opened in the folder.
TEST(FileDialogs, ShowingAFolderOpensNoneOfItsFiles)
{
    testutil::ProgramFolder folder;
    // The script and the PDF header give content-based type detection something to read if the
    // dialog opened them; neither name has an extension to go by.
    touch(folder.file(QStringLiteral("notes")), "#!/bin/sh\necho\n");
    touch(folder.file(QStringLiteral("scan")), "%PDF-1.4\n");
    // Opening a FIFO for reading blocks until a writer appears, so a dialog that opened it would
    // hang rather than merely be reported.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.file(QStringLiteral("pipe"))).constData(), 0600), 0);
    // Non-blocking, so the read loop below ends at EAGAIN once the queued events are drained
    // instead of waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_OPEN and IN_ACCESS report each open or read of an entry inside the watched folder, with
    // the entry's name in the event.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder.path()).constData(), IN_OPEN | IN_ACCESS), 0);
    QFileDialog dlg;
    bool loaded = false;   // every entry of the folder has its icon and type by then
    // directoryLoaded fires for each folder the model fills; only the test folder sets loaded,
    // compared through QFileInfo so different spellings of one path still match.
    QObject::connect(dlg.findChild<QFileSystemModel*>(), &QFileSystemModel::directoryLoaded, &dlg,
                     [&](const QString& path) { loaded = loaded || QFileInfo(path) == QFileInfo(folder.path()); });
    ui::prepareFileDialog(dlg, ui::FileDialogRequest{false, QString(), folder.path()});
    dlg.show();
    // WaitForMoreEvents blocks until something arrives, so this waits for the listing without
    // spinning.
    while (!loaded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    // Each event is a fixed inotify_event header followed by len name bytes, so the cursor steps
    // over both. Events with no name concern the folder itself and are ignored.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            if (const auto* ev = reinterpret_cast<inotify_event*>(p); ev->len > 0)
                opened << QString::fromLocal8Bit(ev->name);
    close(watch);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(u' ').toStdString();
}

TEST(FileDialogs, ScriptedAnswersAndWhatWasAsked)
{
    testutil::ProgramFolder folder;
    ui::FileDialogRequest r;
    r.title = QStringLiteral("导入设备");
    r.initialFolder = folder.path();
    r.filter = QStringLiteral("Excel文件|*.xls");
    // Answers are taken in order: the first dialog gets the path and the second is cancelled. The
    // third finds the queue empty and counts as cancelled too.
    ui::script::answerFile(folder.file(QStringLiteral("a.xls")));
    ui::script::answerFileCancel();
    EXPECT_EQ(ui::GetOpenFileName(r), folder.file(QStringLiteral("a.xls")));
    EXPECT_TRUE(ui::GetSaveFileName(r).isEmpty());
    EXPECT_TRUE(ui::GetOpenFileName(r).isEmpty()); // nothing queued: cancelled
    // Every call is recorded, cancelled ones included, with its save flag, title and filter in the
    // original pipe form.
    const auto asked = ui::script::fileDialogs();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_FALSE(asked[0].save);
    EXPECT_TRUE(asked[1].save);
    EXPECT_EQ(asked[0].title, QStringLiteral("导入设备"));
    EXPECT_EQ(asked[0].filter, QStringLiteral("Excel文件|*.xls"));
    // The message-box script's clear forgets the dialogs too.
    ui::script::answerFile(QStringLiteral("x"));
    // clear() drops the queued answer x along with the records, so the next open dialog is
    // cancelled.
    ui::script::clear();
    EXPECT_TRUE(ui::script::fileDialogs().isEmpty());
    EXPECT_TRUE(ui::GetOpenFileName(r).isEmpty());
}

TEST(Shell, OpeningDocumentsIsRecordedAndFailuresNumbered)
{
    testutil::ProgramFolder folder;
    const QString doc = folder.file(QStringLiteral("说明.txt"));
    touch(doc, "hello");
    // The opened document is recorded by shellOpen and reported as opened.
    EXPECT_EQ(ui::shellOpen(doc), ui::shellOpened);
    // A bare name resolves against the program folder, and backslashes in the next call become
    // slashes; all three spellings are recorded as the same absolute path.
    EXPECT_EQ(ui::shellOpen(QStringLiteral("说明.txt")), ui::shellOpened); // in the program's folder
    EXPECT_EQ(ui::shellOpen(QString(doc).replace(QLatin1Char('/'), QLatin1Char('\\'))), ui::shellOpened);
    // The scripted failure is returned by the next open, yet that document is still recorded,
    // giving four entries.
    ui::script::answerShell(ui::shellNoAssociation);
    EXPECT_EQ(ui::shellOpen(doc), ui::shellNoAssociation);
    EXPECT_EQ(ui::script::openedDocuments(), (QStringList{doc, doc, doc, doc}));
    // A missing file in an existing folder and a missing folder give different codes, and an empty
    // name counts as file not found. None of these failures is recorded, so the count stays four.
    EXPECT_EQ(ui::shellOpen(folder.file(QStringLiteral("none.txt"))), ui::shellFileNotFound);
    EXPECT_EQ(ui::shellOpen(folder.file(QStringLiteral("no/such/none.txt"))), ui::shellPathNotFound);
    EXPECT_EQ(ui::shellOpen(QString()), ui::shellFileNotFound);
    EXPECT_EQ(ui::script::openedDocuments().size(), 4);
}

TEST(Shell, IconsAndTypeNames)
{
    testutil::ProgramFolder folder;
    const QString png = folder.file(QStringLiteral("a.png"));
    const QString odd = folder.file(QStringLiteral("a.zqx"));
    const QString bare = folder.file(QStringLiteral("data0"));
    touch(png);
    touch(odd);
    touch(bare);
    // A known type gets a name from the system's type database, not the generic
    // uppercase-extension form that unknown extensions get. A name without an extension gets the
    // bare word, and a missing file gets an empty name.
    EXPECT_FALSE(ui::fileTypeName(png).isEmpty());
    EXPECT_NE(ui::fileTypeName(png), QStringLiteral("PNG 文件"));
    EXPECT_EQ(ui::fileTypeName(odd), QStringLiteral("ZQX 文件"));
    EXPECT_EQ(ui::fileTypeName(bare), QStringLiteral("文件"));
    EXPECT_TRUE(ui::fileTypeName(folder.file(QStringLiteral("gone.png"))).isEmpty());

    // The flag picks the large icon; the small one fits in 16 pixels and the large is wider, while
    // a missing file gives a null pixmap.
    const QPixmap large = ui::fileIcon(png, true);
    const QPixmap small = ui::fileIcon(png, false);
    ASSERT_FALSE(large.isNull());
    ASSERT_FALSE(small.isNull());
    EXPECT_LE(small.width(), 16);
    EXPECT_GT(large.width(), small.width());
    EXPECT_TRUE(ui::fileIcon(folder.file(QStringLiteral("gone.png")), true).isNull());

    // By name alone: the same type names, an icon for every name, and no file is made.
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("a.zqx"), QStringLiteral("data0")})
        EXPECT_EQ(ui::fileTypeNameForName(name), ui::fileTypeName(folder.file(name))) << name.toStdString();
    // The ForName variants work from the name alone, giving an icon for a file that does not exist
    // and creating nothing on disk.
    const QPixmap byName = ui::fileIconForName(QStringLiteral("不存在.zqx"), false);
    ASSERT_FALSE(byName.isNull());
    EXPECT_LE(byName.width(), 16);
    EXPECT_GT(ui::fileIconForName(QStringLiteral("b.png"), true).width(), byName.width());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("不存在.zqx"))));
}

TEST(Shell, HelpOpensTheFileOrSaysWhy)
{
    testutil::ProgramFolder folder;
    touch(folder.file(QStringLiteral("Ostrel.chm")));
    // A help file present in the program folder is opened through the shell and recorded, with no
    // box shown. A missing one returns false and shows a single exclamation box naming the file.
    EXPECT_TRUE(ui::WinHelp(nullptr, QStringLiteral("Ostrel.chm"), ui::helpContents));
    EXPECT_EQ(ui::script::openedDocuments(), QStringList{folder.file(QStringLiteral("Ostrel.chm"))});
    EXPECT_TRUE(ui::script::shown().isEmpty());
    EXPECT_FALSE(ui::WinHelp(nullptr, QStringLiteral("Missing.chm"), ui::helpPartialKey));
    ASSERT_EQ(ui::script::shown().size(), 1);
    EXPECT_TRUE(ui::script::last().prompt.contains(QStringLiteral("Missing.chm")));
    EXPECT_EQ(ui::iconOf(ui::script::last().style), ui::vbExclamation);
}

TEST(WindowUpdateLock, LocksCountAndTheLastReleaseRepaints)
{
    QWidget w;
    {
        // Each lock adds to the widget's count and turns updates off; only when the count is back
        // to zero are updates turned on again.
        ui::WindowUpdateLock outer(&w);
        EXPECT_FALSE(w.updatesEnabled());
        {
            ui::WindowUpdateLock inner(&w);
            EXPECT_EQ(ui::windowUpdateLocks(&w), 2);
        }
        EXPECT_FALSE(w.updatesEnabled()); // the inner release does not unlock the outer fill
    }
    EXPECT_TRUE(w.updatesEnabled());

    // The classic form: lock with the window, unlock with none.
    ui::LockWindowUpdate(&w);
    // LockWindowUpdate with a window takes one lock and with nullptr releases one, so two locks
    // need two releases; a release with none held changes nothing.
    ui::LockWindowUpdate(&w);
    ui::LockWindowUpdate(nullptr);
    EXPECT_FALSE(w.updatesEnabled());
    ui::LockWindowUpdate(nullptr);
    EXPECT_TRUE(w.updatesEnabled());
    ui::LockWindowUpdate(nullptr); // nothing held: harmless
    EXPECT_TRUE(w.updatesEnabled());

    // A window that goes away while locked leaves nothing behind.
    auto* gone = new QWidget;
    // Deleting a locked widget and then releasing leaves w's count at zero.
    ui::LockWindowUpdate(gone);
    delete gone;
    ui::LockWindowUpdate(nullptr);
    EXPECT_EQ(ui::windowUpdateLocks(&w), 0);
}

TEST(WindowHandles, StableWhileTheWidgetLives)
{
    // Null maps to handle 0 and handle 0 back to null.
    EXPECT_EQ(ui::windowHandle(nullptr), 0);
    EXPECT_EQ(ui::windowFromHandle(0), nullptr);
    auto* a = new QWidget;
    QWidget b;
    const ui::HWND ha = ui::windowHandle(a);
    // A widget gets a nonzero handle on first ask and the same one on each later ask; another
    // widget gets a different handle.
    EXPECT_NE(ha, 0);
    EXPECT_EQ(ui::windowHandle(a), ha);
    EXPECT_NE(ui::windowHandle(&b), ha);
    EXPECT_EQ(ui::windowFromHandle(ha), a);
    delete a;
    // After deletion the handle resolves to null, as does a handle never given out.
    EXPECT_EQ(ui::windowFromHandle(ha), nullptr);
    EXPECT_EQ(ui::windowFromHandle(12345), nullptr);
}

// A window is shown within the screen, whatever it holds: a list box filled after it was
// polished keeps to twenty characters, and what asks for more than the screen gets the screen.
TEST(Windows, AreShownWithinTheScreen)
{
    // availableGeometry leaves out panels and docks, so the whole frame must fit the usable area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    auto* combo = new QComboBox(&w);
    auto* tall = new QWidget(&w);
    // The child asks for twice the screen height, so the window has to be held to the screen
    // rather than sized to its minimum.
    tall->setMinimumSize(area.width() / 2, area.height() * 2);
    (new QVBoxLayout(&w))->addWidget(combo), w.layout()->addWidget(tall);
    w.ensurePolished();
    // The 300-character item comes after polishing, yet the combo's size hint must still stay
    // under half the screen width.
    combo->addItem(QString(300, u'x'));
    // Placed ten pixels from the right edge, the window hangs off the screen unless show() brings
    // it back inside.
    w.move(area.right() - 10, area.top() + 10);
    w.show();
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    EXPECT_LT(combo->sizeHint().width(), area.width() / 2);
}

} // namespace
