/*
 * Opens names in a folder that other users may also write, without following a link there and
 * without blocking, and keeps what it opened only when it is a regular file with a single name.
 * openSharedFile does the opening; foreignAt and removeForeignName identify and clear what it
 * refuses; openShared and openBesideRegister build on all three and turn an errno into a Chinese
 * message through sharedFileError. For files beside a register, the register's FileAccess decides
 * which owners are accepted (besideRegister), and takeRegisterAccess and narrowBeside copy that
 * access onto a file this user owns before it is trusted. onRemoteFileSystem checks a file system
 * type, taken from the kernel or set for tests, against a table of network file systems.
 */
#include "platform/core/sharedfile.h"
#include "platform/core/errtext.h"
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat {

// O_TRUNC is held back so that nothing reached through a second name is emptied before it has been
// checked. O_NONBLOCK stops an open of a FIFO from waiting for the other end.
int openSharedFile(const char* path, int flags, mode_t mode)
{
    // truncated only once it is known to be a file of its own
    const bool truncate = flags & O_TRUNC;
    int fd;
    // A signal during open only restarts it, so the caller never sees EINTR.
    do
        fd = ::open(path, (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;   // what it is cannot be told: the cause, as it was
        ::close(fd);
        errno = err;
        return -1;
    }
    // Only a regular file with exactly one link passes. A FIFO, or a file with two names (st_nlink
    // 2), fails with ENXIO. A regular file whose count is 0 was unlinked after it was opened and
    // is reported as ENOENT.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        // no name left: removed since it was opened, as if it had not been there
        errno = st.st_nlink == 0 && S_ISREG(st.st_mode) ? ENOENT : ENXIO;
        return -1;
    }
    // The file is now known to be regular, so blocking mode is restored unless the caller asked
    // for O_NONBLOCK.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Truncation happens only here, after the checks, so a refused name is never emptied.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

Foreign foreignAt(const char* path)
{
    struct stat st;
    // A name that cannot be lstat'ed, including a missing one, counts as None, so this overload
    // never reports an error.
    if (::lstat(path, &st) != 0) return Foreign::None;
    if (S_ISLNK(st.st_mode)) return Foreign::Link;
    if (S_ISFIFO(st.st_mode)) return Foreign::Fifo;
    if (S_ISDIR(st.st_mode)) return Foreign::Folder;
    if (!S_ISREG(st.st_mode)) return Foreign::Device;
    // The link count is checked only for regular files, because every earlier kind has already
    // returned.
    return st.st_nlink > 1 ? Foreign::OtherName : Foreign::None;
}

Foreign foreignAt(const char* path, int err)
{
    const Foreign what = foreignAt(path);
    // The name may have been cleared between the refused open and this look, and then err decides.
    // For example, an open gets ELOOP, the link is then removed, lstat fails and gives None, so
    // Link is returned. ENXIO cannot tell a FIFO from a device and becomes Device.
    if (what != Foreign::None || (err != ELOOP && err != ENXIO && err != EISDIR))
        return what;
    return err == ELOOP ? Foreign::Link : err == EISDIR ? Foreign::Folder : Foreign::Device;
}

QString foreignText(Foreign what)
{
    switch (what) {
    case Foreign::Link: return QStringLiteral("指向别处的链接");
    case Foreign::Fifo: return QStringLiteral("管道（FIFO）");
    case Foreign::Device: return QStringLiteral("设备或套接字");
    case Foreign::Folder: return QStringLiteral("文件夹");
    case Foreign::OtherName: return QStringLiteral("另有其他名字的普通文件");
    case Foreign::None: break;
    }
    // None gives an empty string.
    return QString();
}

QString foreignNameText(const QString& path, Foreign what)
{
    if (what == Foreign::OtherName)
        return QStringLiteral("“%1”是普通文件，但另有其他名字（硬链接，可能是其他用户或文件夹的快照建立的），"
                              "程序不会使用它。它的其他名字可用“find / -samefile %1”找到。")
            .arg(path);
    return QStringLiteral("“%1”是%2，可能是其他用户放置的，程序不会使用它。").arg(path, foreignText(what));
}

bool removeForeignName(const char* path, int also)
{
    // The result is true only when something was actually removed. Links, FIFOs and devices are
    // unlinked whatever also says. rmdir fails on a folder that is not empty, so such a folder
    // stays.
    switch (foreignAt(path)) {
    case Foreign::None: return false;
    case Foreign::OtherName: return (also & SecondNames) && ::unlink(path) == 0;
    case Foreign::Folder: return (also & EmptyFolders) && ::rmdir(path) == 0;
    default: return ::unlink(path) == 0;
    }
}

int openShared(QFile& file, SharedAccess how, QString* why)
{
    const QByteArray path = QFile::encodeName(file.fileName());
    int flags = O_RDONLY;
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    int fd = -1;
    errno = 0;
    // For Replace, the name is cleared first and the file created with O_EXCL, so the result is
    // always a new file owned by this user. When unlink fails for any reason other than ENOENT, fd
    // stays -1 and the error is unlink's errno.
    if (how == SharedAccess::Replace) {
        flags = O_WRONLY | O_CREAT | O_EXCL;
        mode = QIODevice::WriteOnly;
        if (::unlink(path.constData()) == 0 || errno == ENOENT)
            fd = openSharedFile(path.constData(), flags);
    } else {
        if (how == SharedAccess::Append) {
            flags = O_WRONLY | O_APPEND | O_CREAT;
            mode = QIODevice::WriteOnly | QIODevice::Append;
        }
        fd = openSharedFile(path.constData(), flags);
        // Only Append clears a refused name and retries, and only once. Read never removes
        // anything.
        if (fd < 0 && how == SharedAccess::Append && (errno == ELOOP || errno == ENXIO)) {
            // the refusal is what the user is told when the name cannot be cleared
            const int refused = errno;
            if (removeForeignName(path.constData(), SecondNames))
                fd = openSharedFile(path.constData(), flags);
            else
                errno = refused;
        }
    }
    int err = fd < 0 ? errno : 0;
    // QFile takes ownership of the descriptor. When QFile cannot adopt it, the descriptor is
    // closed here and the error is reported as EIO.
    if (fd >= 0 && !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        err = EIO;
    }
    if (err && why)
        *why = sharedFileError(file.fileName(), err);
    return err;
}

QString sharedFileError(const QString& path, int err)
{
    // what lies at the name, rather than that this user may not use or remove it
    const Foreign what = foreignAt(QFile::encodeName(path).constData(), err);
    if (what != Foreign::None)
        return foreignNameText(path, what);
    switch (err) {
    case ENOENT: return QStringLiteral("文件未找到: %1").arg(path);
    case ENOTDIR: return QStringLiteral("路径未找到: %1").arg(path);
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("没有权限: %1").arg(path);
    case EEXIST: return QStringLiteral("“%1”已被占用，不能新建。").arg(path);
    default: return QStringLiteral("不能打开文件“%1”：%2。").arg(path, errnoText(err));
    }
}

bool isFileAt(int fd, int folder, const char* name)
{
    struct stat open, named;
    // The two must have the same device and inode. The name is not followed, so a link to the open
    // file does not match.
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

Beside besideRegister(const FileAccess& file, const FileAccess& reg)
{
    // Ownership is checked first, so a file whose owner may not use the register is a Stranger
    // even when its own access is narrow.
    if (!reg.mayReadWrite(file.st().st_uid))
        return Beside::Stranger;
    return file.within(reg) ? Beside::Trusted : Beside::TooOpen;
}

bool narrowBeside(int fd, const FileAccess& reg, int* unread)
{
    FileAccess file;
    const auto look = [&] {
        if (file.read(fd)) return true;
        if (unread) *unread = errno;
        return false;
    };
    if (!look())
        return false;
    // a stranger's file is left as it is
    if ((::geteuid() == 0 || file.st().st_uid == ::geteuid()) && besideRegister(file, reg) == Beside::TooOpen) {
        takeRegisterAccess(fd, reg);
        if (!look()) return false;
    }
    return besideRegister(file, reg) == Beside::Trusted;
}

bool takeRegisterAccess(int fd, const FileAccess& reg)
{
    // fails where this user is no member of the register's group: the group is named then
    (void)::fchown(fd, ::geteuid() == 0 ? reg.st().st_uid : uid_t(-1), reg.st().st_gid);
    struct stat st;
    return ::fstat(fd, &st) == 0 && reg.besideFile(st.st_uid, st.st_gid).apply(fd);
}

bool takeRegisterAccess(int fd, const QString& registerPath)
{
    FileAccess reg;
    // When the register's access cannot be read, the result is false and the file is left
    // unchanged.
    return reg.read(QFile::encodeName(registerPath).constData()) && takeRegisterAccess(fd, reg);
}

QString unreadAccessText(const QString& path, int err)
{
    return QStringLiteral("不能读取“%1”的访问权限（%2），程序不在数据库旁边打开、建立或写入任何文件。").arg(path, errnoText(err));
}

namespace {
// 0 means no type has been set, so statfs is asked on each call.
long g_fileSystemType = 0;
}

void setFileSystemType(long type) { g_fileSystemType = type; }

bool onRemoteFileSystem(const QString& path)
{
    long type = g_fileSystemType;
    struct statfs fs;
    if (type == 0) {
        // statfs is applied to the file's folder, so the file itself need not exist. When statfs
        // fails, the folder is treated as local.
        if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
            return false;
        type = long(fs.f_type);
    }
    // the kernel's magic numbers of file systems served from elsewhere
    static const unsigned long remote[] = {
        0x6969,       // NFS
        0x517B,       // SMB
        0xFF534D42,   // CIFS
        0xFE534D42,   // SMB2
        0x65735546,   // FUSE (sshfs, GlusterFS, ...)
        0x73757245,   // Coda
        0x5346414F,   // AFS
        0x6B414653,   // kAFS
        0x00C36400,   // Ceph
        0x01021997,   // 9P
        0x564C,       // NCP
        0x7461636F,   // OCFS2
        0x01161970,   // GFS2
        0x0BD00BD0,   // Lustre
        0x20030528,   // OrangeFS
        0x013111A8,   // IBRIX
        0x47504653,   // GPFS
    };
    // The type is cut to 32 bits, so a value that arrives sign-extended as a negative long still
    // matches its table entry.
    const unsigned long t = (unsigned long)type & 0xFFFFFFFFul;
    return std::find(std::begin(remote), std::end(remote), t) != std::end(remote);
}

int openBesideRegister(QFile& file, SharedAccess how, const QString& registerPath, QString* why)
{
    FileAccess reg;
    if (!reg.read(QFile::encodeName(registerPath).constData())) {
        const int err = errno;
        // ENOENT or ENOTDIR means there is no register to guard, so the file is opened as any
        // shared file.
        if (err == ENOENT || err == ENOTDIR)
            return openShared(file, how, why);   // no register: nothing beside one
        // whose a file there may be cannot be told
        if (why) *why = unreadAccessText(registerPath, err);
        return err;
    }
    // Root is exempt. Any other user needs both read and write (6) on the register before the name
    // is touched at all.
    if (::geteuid() != 0 && !reg.lets(::geteuid(), 6)) {
        // nothing made, emptied or written beside a register this user may only read
        if (why) *why = QStringLiteral("本用户无权写入数据库“%1”，因此不写“%2”。").arg(registerPath, file.fileName());
        return EACCES;
    }
    const QByteArray path = QFile::encodeName(file.fileName());
    const int flags = O_WRONLY | (how == SharedAccess::Replace ? 0 : O_APPEND);
    // a new file where the old one may go; where it may not (another user's, in a sticky
    // folder), the one there is emptied
    if (how == SharedAccess::Replace)
        ::unlink(path.constData());
    int fd = -1, err = 0;
    // Each attempt first opens an existing file, then creates one exclusively on ENOENT. EEXIST or
    // ENOENT means another process created or removed the name in between, so the loop tries
    // again. A refused name is cleared only on the first attempt. For example: attempt 0 gets
    // ELOOP and the link is removed; attempt 1 gets ENOENT, creates the file, and the loop ends.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = openSharedFile(path.constData(), flags);
        err = fd < 0 ? errno : 0;
        if (err == ENOENT) {
            // The file is created as 0600, so no one else can open it before takeRegisterAccess
            // gives it the register's access.
            fd = openSharedFile(path.constData(), flags | O_CREAT | O_EXCL, 0600);
            err = fd < 0 ? errno : 0;
        } else if ((err == ELOOP || err == ENXIO) && attempt == 0 && removeForeignName(path.constData(), SecondNames)) {
            continue;
        }
        if (err != EEXIST && err != ENOENT) break;
    }
    const auto strangers = [&](uid_t owner) {
        return QStringLiteral("“%1”是%2的文件，该用户无权读写数据库“%3”，这个文件可能是其他用户放置的，程序不会使用它。%4。")
            .arg(file.fileName(), userText(owner), registerPath, removalAdvice(file.fileName()));
    };
    FileAccess at;
    const struct stat& st = at.st();
    QString text;
    // what lies there, and whose: where that cannot be read, the cause
    const auto look = [&](bool known) {
        // A read failure records errno in err and the matching message in text.
        if (!known) text = unreadAccessText(file.fileName(), err = errno);
        return known;
    };
    if (fd >= 0 && look(at.read(fd))) {
        // this user's (any, as root, but a stranger's) given its access again, whatever umask made it
        const bool mine = st.st_uid == ::geteuid() ||
                          (::geteuid() == 0 && besideRegister(at, reg) != Beside::Stranger);
        if (mine && !takeRegisterAccess(fd, reg)) {
            err = errno;
        } else if (!mine || look(at.read(fd))) {
            const Beside trust = besideRegister(at, reg);
            if (trust == Beside::Stranger)
                text = strangers(st.st_uid);
            else if (trust == Beside::TooOpen)
                text = QStringLiteral("“%1”是%2的文件，但它的组、权限（%3）或访问控制列表（ACL）让无权读写数据库“%4”的用户也能读写它，"
                                      "程序不往里写。请%2或管理员用 chgrp、chmod、setfacl 使它的访问不宽于数据库。")
                           .arg(file.fileName(), userText(st.st_uid), QString::number(st.st_mode & 07777, 8), registerPath);
            else if (how == SharedAccess::Replace && ::ftruncate(fd, 0) != 0)
                err = errno;
        }
    } else if (fd < 0 && (err == EACCES || err == EPERM) && foreignAt(path.constData()) == Foreign::None &&
               look(at.read(path.constData())) && S_ISREG(st.st_mode)) {
        text = besideRegister(at, reg) == Beside::Stranger
                   ? strangers(st.st_uid)
                   : QStringLiteral("不能写入“%1”：它是%2的文件，它的组和权限（%3）不让本用户写入。请%2或管理员用 chgrp、chmod "
                                    "使它的组和权限与数据库“%4”的相同（程序新建的这类文件都是这样）。")
                         .arg(file.fileName(), userText(st.st_uid), QString::number(st.st_mode & 07777, 8), registerPath);
    }
    if (!text.isEmpty() || err) {
        if (fd >= 0) ::close(fd);
        if (why) *why = !text.isEmpty() ? text : sharedFileError(file.fileName(), err);
        // A message without an errno means the file was rejected, not unopenable, for example a
        // Stranger's file, and that is reported as EACCES.
        return err ? err : EACCES;
    }
    // Replace is opened without Append. Other modes match the O_APPEND already set on the
    // descriptor.
    if (!file.open(fd, QIODevice::WriteOnly | (how == SharedAccess::Replace ? QIODevice::NotOpen : QIODevice::Append),
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why) *why = sharedFileError(file.fileName(), EIO);
        return EIO;
    }
    return 0;
}

QString userText(uid_t uid)
{
    std::string name;
    gid_t group;
    // When the user database does not know the uid, only the number is shown.
    if (!userEntry(uid, &name, &group))
        return QStringLiteral("用户 %1").arg(uid);
    return QStringLiteral("用户 %1（%2）").arg(QString::fromLocal8Bit(name.c_str())).arg(uid);
}

QString removalAdvice(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st;
    // stat follows a link at the folder's path. When the folder is this user's, or the user is
    // root, the user can remove the file and is simply told to do so.
    const bool known = ::stat(QFile::encodeName(folder).constData(), &st) == 0;
    if (known && (st.st_uid == ::geteuid() || ::geteuid() == 0))
        return QStringLiteral("请删除它");   // this user may: no one to ask
    const QString owner = known ? userText(st.st_uid) : QString();
    // When the folder's owner cannot be found, the advice names only the folder.
    return owner.isEmpty() ? QStringLiteral("请文件夹“%1”的所有者或管理员删除它").arg(folder)
                           : QStringLiteral("请文件夹“%1”的所有者（%2）或管理员删除它").arg(folder, owner);
}

} // namespace plat
