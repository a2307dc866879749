/*
 * Builds and shows Qt's own file dialog from a FileDialogRequest, converting a Windows-form filter
 * into Qt's form. GetOpenFileName and GetSaveFileName fix the mode and pass the request to run.
 * When scripting is on, run records the request and answers from a queue filled by answerFile and
 * answerFileCancel, without showing anything. Otherwise prepareFileDialog sets the dialog up, and
 * run returns its first selected file or the empty text.
 */
#include "platform/ui/filedialog.h"
#include "platform/core/events.h"
#include "platform/core/msgbox.h"
#include "platform/ui/shell.h"
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QQueue>
#include <QRegularExpression>
#include <QStyle>

namespace ui {
namespace {
struct Answer {
    QString path;
    bool cancelled = false;
};
struct FileScript {
    QQueue<Answer> answers;
    QList<FileDialogRequest> asked;
};
// The queued answers and recorded requests are kept through script::serviceState and shared by
// every scripted call here.
FileScript& fileScript() { return script::serviceState<FileScript>(); }

QString run(FileDialogRequest r, QWidget* parent)
{
    if (script::enabled()) {
        FileScript& s = fileScript();
        s.asked.append(r);
        // An empty queue answers as a cancel, giving the empty text.
        if (s.answers.isEmpty())
            return QString();
        const Answer a = s.answers.dequeue();
        return a.cancelled ? QString() : a.path;
    }
    // With no parent given, the active window owns the dialog.
    QFileDialog dlg(parent ? parent : QApplication::activeWindow(), r.title);
    prepareFileDialog(dlg, r);
    const bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    DoEvents();
    return ok ? dlg.selectedFiles().constFirst() : QString();
}
} // namespace

void prepareFileDialog(QFileDialog& dlg, const FileDialogRequest& r)
{
    // Qt's own dialog, told the entries' icons and types by their names: the desktop's and
    // Qt's default ones read a file whose name does not tell its type.
    static NameIconProvider byName;
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setIconProvider(&byName);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString filters = qtFilter(r.filter);
    if (!filters.isEmpty()) {
        const QStringList list = filters.split(QStringLiteral(";;"));
        dlg.setNameFilters(list);
        // filterIndex is 1-based; an index outside 1 to the filter count selects no filter.
        if (r.filterIndex >= 1 && r.filterIndex <= list.size())
            dlg.selectNameFilter(list.at(r.filterIndex - 1));
    }
    QString name = r.fileName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo named(name);
    // A name with a folder sets the start folder from itself, and initialFolder is used only when
    // it has none. Example: "C:\data\a.txt" becomes C:/data/a.txt, which starts in C:/data with
    // a.txt selected.
    if (!name.isEmpty() && name.contains(QLatin1Char('/')))
        dlg.setDirectory(named.absolutePath());
    else if (!r.initialFolder.isEmpty())
        dlg.setDirectory(QString(r.initialFolder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!name.isEmpty())
        dlg.selectFile(named.fileName());
    // Save dialogs ask before overwriting an existing file.
    if (r.save)
        dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    // the side bar wide enough for its entries
    if (auto* side = dlg.findChild<QListView*>(QStringLiteral("sidebar")))
        side->setMinimumWidth(side->sizeHintForColumn(0) + 2 * side->frameWidth() +
                              side->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, side));
}

QString qtFilter(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts come as description and pattern pairs; an odd last part stands as its own pattern
    // list.
    for (int i = 0; i < parts.size(); i += 2) {
        QString text = parts.at(i).trimmed();
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1).trimmed() : text;
        if (text.isEmpty() && patterns.isEmpty())
            continue;
        QStringList globs;
        // Example: "Pictures|*.jpg; *.png" gives "Pictures (*.jpg *.png)".
        for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            globs.append(p.trimmed());
        // A pair with no patterns matches every file.
        if (globs.isEmpty())
            globs.append(QStringLiteral("*"));
        // Qt reads the patterns from the last brackets; strip any the text already has.
        static const QRegularExpression brackets(QStringLiteral("\\s*[(（][^()（）]*[)）]\\s*$"));
        // Example: "Text files (*.txt)" loses its brackets here and gets them back from the
        // pattern part, which avoids showing them twice. Full-width brackets are stripped too.
        text.remove(brackets);
        // An empty description shows the patterns themselves.
        if (text.isEmpty())
            text = globs.join(QLatin1Char(' '));
        out.append(text + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return out.join(QStringLiteral(";;"));
}

QString GetOpenFileName(const FileDialogRequest& request, QWidget* parent)
{
    FileDialogRequest r = request;
    r.save = false;
    return run(r, parent);
}

QString GetSaveFileName(const FileDialogRequest& request, QWidget* parent)
{
    FileDialogRequest r = request;
    r.save = true;
    return run(r, parent);
}

namespace script {
void answerFile(const QString& path) { fileScript().answers.enqueue({path, false}); }
void answerFileCancel() { fileScript().answers.enqueue({QString(), true}); }
QList<FileDialogRequest> fileDialogs() { return fileScript().asked; }
void clearFileDialogs() { fileScript() = FileScript{}; }
} // namespace script

} // namespace ui
