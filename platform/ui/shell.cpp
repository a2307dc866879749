/*
 * Opens files and addresses with the desktop's handlers, and gives a file's icon and type name
 * either from the file itself or from its name alone. shellOpen resolves relative paths through
 * plat::appFile and returns shell-style result codes. With scripting on, it records what it would
 * open and returns queued results instead. NameIconProvider gives the file dialog icons and types
 * taken from names only, and WinHelp opens a help file through shellOpen and reports a failure in
 * a message box.
 */
#include "platform/ui/shell.h"
#include "platform/core/app.h"
#include "platform/core/msgbox.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QQueue>
#include <QUrl>

namespace ui {
namespace {
struct ShellScript {
    QQueue<int> results;
    QStringList opened;
};
ShellScript& shellScript() { return script::serviceState<ShellScript>(); }

bool isUrl(const QString& path)
{
    const int colon = path.indexOf(QStringLiteral("://"));
    return colon > 1 && !path.left(colon).contains(QLatin1Char('/')) && !path.left(colon).contains(QLatin1Char('\\'));
}

// Paths may come written with "\" between folders.
QString absolute(const QString& path)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Relative paths are taken from plat::appFile rather than the current folder.
    return QFileInfo(p).isRelative() ? plat::appFile(p) : p;
}
} // namespace

int shellOpen(const QString& path)
{
    if (path.trimmed().isEmpty())
        return shellFileNotFound;
    QUrl url;
    if (isUrl(path.trimmed())) {
        url = QUrl(path.trimmed());
    } else {
        const QFileInfo fi(absolute(path));
        // A missing file in an existing folder gives shellFileNotFound; a missing folder gives
        // shellPathNotFound.
        if (!fi.exists())
            return fi.absoluteDir().exists() ? shellFileNotFound : shellPathNotFound;
        if (!fi.isReadable())
            return shellAccessDenied;
        url = QUrl::fromLocalFile(fi.absoluteFilePath());
    }
    if (script::enabled()) {
        ShellScript& s = shellScript();
        s.opened.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
        // Without queued results, every scripted open succeeds.
        return s.results.isEmpty() ? int(shellOpened) : s.results.dequeue();
    }
    // A failed openUrl is reported as shellNoAssociation, whatever its cause.
    return QDesktopServices::openUrl(url) ? int(shellOpened) : int(shellNoAssociation);
}

QPixmap fileIcon(const QString& path, bool large)
{
    const QFileInfo fi(absolute(path));
    // An empty path or a missing file gives a null pixmap.
    if (path.trimmed().isEmpty() || !fi.exists())
        return QPixmap();
    static QFileIconProvider provider;
    const QIcon icon = provider.icon(fi);
    if (icon.isNull())
        return QPixmap();
    // Large icons are 32 pixels square and small ones 16.
    const int side = large ? 32 : 16;
    return icon.pixmap(side, side);
}

namespace {
QString typeNameOf(const QMimeType& type, const QString& suffix)
{
    // An unknown or default type is named from the suffix. Example: suffix "dat" gives "DAT 文件",
    // and no suffix gives "文件".
    if (!type.isValid() || type.isDefault()) {
        if (suffix.isEmpty())
            return QStringLiteral("文件");
        return suffix.toUpper() + QStringLiteral(" 文件");
    }
    const QString comment = type.comment();
    return comment.isEmpty() ? suffix.toUpper() + QStringLiteral(" 文件") : comment;
}

const QMimeDatabase& mimeDatabase()
{
    static const QMimeDatabase db;
    return db;
}
} // namespace

QString fileTypeName(const QString& path)
{
    const QFileInfo fi(absolute(path));
    if (path.trimmed().isEmpty() || !fi.exists())
        return QString();
    if (fi.isDir())
        return QStringLiteral("文件夹");
    // MatchExtension takes the type from the name alone, so the file's contents are not read.
    return typeNameOf(mimeDatabase().mimeTypeForFile(fi, QMimeDatabase::MatchExtension), fi.suffix());
}

namespace {
const QFileIconProvider& plainIcons()
{
    static const QFileIconProvider provider;
    return provider;
}

QIcon iconForName(const QString& name)
{
    const QMimeType type = mimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // Tries the theme's icon for the type, then its generic icon, then the plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon.isNull() ? plainIcons().icon(QAbstractFileIconProvider::File) : icon;
}
} // namespace

QPixmap fileIconForName(const QString& name, bool large)
{
    const QIcon icon = iconForName(name);
    const int side = large ? 32 : 16;
    return icon.isNull() ? QPixmap() : icon.pixmap(side, side);
}

QString fileTypeNameForName(const QString& name)
{
    return typeNameOf(mimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension), QFileInfo(name).suffix());
}

QIcon NameIconProvider::icon(IconType type) const { return plainIcons().icon(type); }

QIcon NameIconProvider::icon(const QFileInfo& info) const
{
    // a folder's own icon would be read from a file inside it
    return info.isDir() ? plainIcons().icon(Folder) : iconForName(info.fileName());
}

QString NameIconProvider::type(const QFileInfo& info) const
{
    // Folders keep the base provider's type name; files are named by their names.
    return info.isDir() ? QAbstractFileIconProvider::type(info) : fileTypeNameForName(info.fileName());
}

bool WinHelp(QWidget* owner, const QString& helpFile, int command, quint32 data)
{
    Q_UNUSED(owner);
    Q_UNUSED(command);
    Q_UNUSED(data);
    const int r = shellOpen(helpFile);
    // Only a result above 32 counts as opened.
    if (r > 32)
        return true;
    const QString shown = QDir::toNativeSeparators(absolute(helpFile));
    // shellNoAssociation means the file was found but could not be opened; every other failure is
    // shown as not found, with the path in native separators.
    ui::MsgBox(r == shellNoAssociation ? QStringLiteral("无法打开帮助文件：") + shown
                                       : QStringLiteral("找不到帮助文件：") + shown,
               vbExclamation);
    return false;
}

namespace script {
void answerShell(int result) { shellScript().results.enqueue(result); }
QStringList openedDocuments() { return shellScript().opened; }
} // namespace script

} // namespace ui
