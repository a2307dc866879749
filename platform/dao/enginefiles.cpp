// The engine opens its files beside a database itself (its journals "-journal", "-wal"
// and "-shm"), in a folder other users may write. By itself it follows a link at those
// names (it writes into, truncates or makes the file the link points to), it resolves a
// link at the database's own name, and it uses, replays and removes whatever regular
// file lies at a journal's name, whoever made it. Its system calls are pointed here:
// - a name is opened without following a link and without waiting, only a regular file
//   with one name is used, and a link at the database's name is not resolved;
// - the journals are the names of a database it was asked to open with their endings
//   (not any name that ends like one, as the folder it syncs may);
// - a link, a FIFO, a device or an empty folder at a journal's name holds no journal: it
//   is removed and the journal made in its place;
// - a regular file there is a journal, whatever its names: it may hold commits not yet
//   in the database, so it is never removed; with a second name, or where users who may
//   not read and write the database could read or write it (plat::besideRegister), it
//   is neither used, replayed nor removed, and the database is refused;
// - a journal made here takes the database's group and no wider mode (the engine's own
//   fchmod and fchown are left out: it would give a new journal the database's mode
//   whatever its group);
// - where the database's access, or that of a file at a journal's name, cannot be read,
//   no journal is used, made or removed, and the database is refused with the cause;
// - a database this copy only reads gets no file beside it made, changed or removed: its
//   journals are opened for reading only, where they are;
// - a write-ahead journal the engine removes after folding it back (it is the last
//   connection, holding the file locked) but that this user may not remove (another
//   user's, in a sticky folder) is emptied instead, so it holds nothing stale.
// What was refused is kept for the message the layer raises.
#include "platform/core/errtext.h"
#include "platform/core/sharedfile.h"
#include "platform/dao/internal.h"
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <map>
#include <string>
#include <utility>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao::detail {

namespace {

const char* const kJournalEnds[] = {"-journal", "-wal", "-shm"};

// The databases the engine was asked to open, by the names it gives them: whether this
// copy writes one (opened it last other than read-only).
std::mutex g_databasesLock;
std::map<std::string, bool>& databases()
{
    static std::map<std::string, bool> names;
    return names;
}

// Whether path is a journal's name of a database the engine opens; its name in *db, and
// whether this copy writes it in *writes.
bool journalOf(const char* path, std::string* db, bool* writes = nullptr)
{
    const size_t n = std::strlen(path);
    std::lock_guard<std::mutex> lock(g_databasesLock);
    for (const char* tail : kJournalEnds) {
        const size_t t = std::strlen(tail);
        if (n <= t || std::strcmp(path + n - t, tail) != 0) continue;
        const auto it = databases().find(std::string(path, n - t));
        if (it == databases().end()) continue;
        db->assign(path, n - t);
        if (writes) *writes = it->second;
        return true;
    }
    return false;
}

bool endsWith(const char* path, const char* tail)
{
    const size_t n = std::strlen(path), t = std::strlen(tail);
    return n >= t && std::strcmp(path + n - t, tail) == 0;
}

struct Refusal {
    QByteArray path;
    int err = 0;
    plat::Foreign what = plat::Foreign::None;
    QString text;   // what the user is told, where it is not what lies at the name
    bool folder = false;   // no journal could be made in the folder
};
thread_local Refusal t_refused;

int refuse(const char* path, int err, const QString& text = QString())
{
    t_refused.path = path;
    t_refused.err = err;
    t_refused.what = plat::foreignAt(path, err);   // gone meanwhile: as the open saw it
    t_refused.text = t_refused.what == plat::Foreign::None ? text : QString();
    errno = err;
    return -1;
}

// "owner:group" of the register, for a chown the user is told to run.
QString ownerSpec(const struct stat& reg)
{
    const struct passwd* pw = ::getpwuid(reg.st_uid);
    const struct group* gr = ::getgrgid(reg.st_gid);
    return (pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(reg.st_uid)) + QLatin1Char(':') +
           (gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(reg.st_gid));
}

// Why the regular file at a journal's name is not used.
QString untrustedText(const char* path, const struct stat& st, plat::Beside how, const std::string& db)
{
    const QString name = QFile::decodeName(path), owner = plat::userText(st.st_uid);
    struct stat reg;
    if (how == plat::Beside::Stranger && ::stat(db.c_str(), &reg) == 0) {
        // that user's journals beside it: what an administrator gives the register's owner
        QStringList theirs;
        for (const char* tail : kJournalEnds) {
            const std::string journal = db + tail;
            struct stat other;
            if (::lstat(journal.c_str(), &other) == 0 && S_ISREG(other.st_mode) && other.st_uid == st.st_uid)
                theirs << QLatin1Char('\'') + QFile::decodeName(journal.c_str()) + QLatin1Char('\'');
        }
        return QStringLiteral("数据库的日志“%1”是%2的文件，而该用户现在无权读写数据库（可能是曾能写入数据库的用户留下的，"
                              "也可能是其他用户放置的）。它可能含有已提交而尚未并入数据库的更改，程序不会使用、恢复或删除它，"
                              "因此不打开数据库。要保留这些更改，请管理员用“chown %3 %4”把它交给数据库的所有者，"
                              "再由能写入数据库的用户打开一次程序；确认其中没有要保留的更改后，%5，再打开。")
            .arg(name, owner, ownerSpec(reg), theirs.join(QLatin1Char(' ')), plat::removalAdvice(name));
    }
    if (how == plat::Beside::TooOpen)
        return QStringLiteral("数据库的日志“%1”是%2的文件，但它的组、权限（%3）或访问控制列表（ACL）让无权读写数据库的"
                              "用户也能读写它，程序不会使用它，因此不打开数据库。请%2或管理员用 chgrp、chmod、setfacl "
                              "使它的访问不宽于数据库后再打开。")
            .arg(name, owner, QString::number(st.st_mode & 07777, 8));
    return QStringLiteral("数据库的日志“%1”是%2的文件，它的组和权限（%3）不让本用户读写它，因此不打开数据库。"
                          "请%2或管理员用 chgrp、chmod 使它的组和权限与数据库的相同后再打开。")
        .arg(name, owner, QString::number(st.st_mode & 07777, 8));
}

// Why a journal could not be made beside the database: the folder, never the journal.
QString folderText(const char* path, int err)
{
    const QString folder = QFileInfo(QFile::decodeName(path)).absolutePath();
    struct stat st;
    const bool known = ::stat(QFile::encodeName(folder).constData(), &st) == 0;
    const QString why = err == EROFS ? QStringLiteral("它在只读的文件系统上")
                                     : QStringLiteral("本用户没有这个文件夹的写入权限（文件夹属于%1，权限 %2）")
                                           .arg(known ? plat::userText(st.st_uid) : QStringLiteral("其他用户"),
                                                QString::number(known ? st.st_mode & 07777 : 0, 8));
    return QStringLiteral("本用户不能在数据库所在的文件夹“%1”中建立数据库的日志，因为%2，所以不能写入数据库。"
                          "请文件夹的所有者或管理员让能写入数据库的用户都能写入这个文件夹，或把数据库放到这样的文件夹中。")
        .arg(folder, why);
}

// Refuses path because the access of the register db, or of the file at path, cannot be
// read (errno): whose the file is, and who may write it, cannot be told.
int refuseUnread(const char* path, const std::string& db, bool registerToo)
{
    const int err = errno;
    return refuse(path, err, plat::unreadAccessText(QFile::decodeName(registerToo ? db.c_str() : path), err));
}

// Whether the journal at path may go: a regular file only where it is trusted.
bool mayRemoveJournal(const char* path, const std::string& db)
{
    struct stat st;
    plat::FileAccess file, reg;
    if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    const bool known = reg.read(db.c_str());
    if (!known || !file.read(path)) {
        refuseUnread(path, db, !known);
        return false;
    }
    const plat::Beside how = plat::besideRegister(file, reg);
    if (how == plat::Beside::Trusted)
        return true;
    refuse(path, EACCES, untrustedText(path, file.st(), how, db));
    return false;
}

// Refuses the regular file at path, or the open fd, that is no trusted journal; where it
// cannot be looked at, with why it cannot.
int refuseJournal(const char* path, int fd, int err, const plat::FileAccess& reg, const std::string& db)
{
    plat::FileAccess file;
    const bool known = fd >= 0 ? file.read(fd) : file.read(path);
    const int cause = errno;
    if (fd >= 0) ::close(fd);
    errno = cause;
    if (!known) return refuseUnread(path, db, false);
    return refuse(path, err, untrustedText(path, file.st(), plat::besideRegister(file, reg), db));
}

const int kJournalWaitMs = 1000, kJournalRetryMs = 2;

// A journal of a database this copy only reads: opened for reading where it is, made,
// changed and removed never.
int openJournalToRead(const char* path, const std::string& db)
{
    plat::FileAccess reg, file;
    struct stat st;
    if (!reg.read(db.c_str()))
        return refuseUnread(path, db, true);
    // a writer turning the file to its write-ahead journal makes the journal a moment
    // after, and gives it the register's access a moment after that
    int fd = plat::openSharedFile(path, O_RDONLY);
    for (int waited = 0; fd < 0 && (errno == ENOENT || errno == EACCES) && waited < kJournalWaitMs;
         waited += kJournalRetryMs) {
        ::usleep(kJournalRetryMs * 1000);
        fd = plat::openSharedFile(path, O_RDONLY);
    }
    if (fd >= 0) {
        if (!file.read(fd)) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return refuseUnread(path, db, false);
        }
        if (plat::besideRegister(file, reg) == plat::Beside::Trusted)
            return fd;
        return refuseJournal(path, fd, EACCES, reg, db);
    }
    const int refused = errno;
    if (refused == ENOENT)
        return refuse(path, ENOENT,
                      QStringLiteral("数据库“%1”还在使用预写日志（它被打开着时复制、或打开它的程序没有正常关闭），"
                                     "但旁边没有它的日志“%2”。本用户只能读数据库，读它须先建立这个文件，"
                                     "程序不为只读的用户建立任何文件，因此不打开数据库。请能写入数据库的用户打开一次程序再关闭"
                                     "（数据库就回到单一文件）后再打开。")
                          .arg(QFile::decodeName(db.c_str()), QFile::decodeName(path)));
    if ((refused == EACCES || refused == EPERM) && ::lstat(path, &st) == 0 && S_ISREG(st.st_mode))
        return refuseJournal(path, -1, refused, reg, db);
    return refuse(path, refused);
}

int openJournal(const char* path, int flags, mode_t mode, const std::string& db)
{
    plat::FileAccess reg;
    if (!reg.read(db.c_str()))
        return refuseUnread(path, db, true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // an existing journal first: a new one is made here, 0600 until it has its group
        int fd = plat::openSharedFile(path, flags & ~O_CREAT, mode);
        if (fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
            fd = plat::openSharedFile(path, flags | O_EXCL, 0600);
            if (fd >= 0) {
                if (plat::takeRegisterAccess(fd, reg)) return fd;
                const int err = errno;   // left 0600: no other copy may use it
                ::close(fd);
                ::unlink(path);
                return refuse(path, err);
            }
            if (errno == EEXIST)
                continue;   // another copy made it meanwhile
            const int err = errno;
            if (err == ENOSPC || err == EDQUOT) {
                // as where the folder allows none: the first write says so
                refuse(path, err, QStringLiteral("不能在数据库旁边建立它的日志“%1”（%2），这次更改未保存。请腾出磁盘空间后再试。")
                                      .arg(QFile::decodeName(path), plat::errnoText(err)));
                t_refused.folder = true;
                return -1;
            }
            struct stat st;
            if ((err == EACCES || err == EPERM || err == EROFS) && ::lstat(path, &st) != 0) {
                refuse(path, err, folderText(path, err));
                t_refused.folder = true;
                return -1;
            }
            errno = err;
        }
        if (fd >= 0) {
            int unread = 0;
            if (plat::narrowBeside(fd, reg, &unread)) {
                if (t_refused.path == path) t_refused = Refusal();   // the engine's second try, read-only
                return fd;
            }
            if (!unread) return refuseJournal(path, fd, EACCES, reg, db);
            ::close(fd);
            errno = unread;
            return refuseUnread(path, db, false);
        }
        const int refused = errno;
        if (refused == EACCES || refused == EPERM) {
            // another user's file, or another name of one: what it is, for the message
            struct stat st;
            plat::FileAccess file;
            if (::lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
                return refuse(path, refused);
            if (!file.read(path))
                return refuseUnread(path, db, false);
            const plat::Beside how = plat::besideRegister(file, reg);
            if (how == plat::Beside::Trusted && st.st_size == 0 && attempt < 2) {
                ::usleep(2000);   // just made by another copy, still 0600 until it has its group
                continue;
            }
            return refuse(path, refused, untrustedText(path, st, how, db));
        }
        if (refused != ELOOP && refused != ENXIO && refused != EISDIR)
            return -1;
        if (attempt > 0 || !plat::removeForeignName(path, plat::EmptyFolders))
            return refuse(path, refused);
    }
    return refuse(path, EEXIST);   // made and removed again and again meanwhile
}

int engineOpen(const char* path, int flags, int mode)
{
    // what the engine opens to fill a low descriptor, and for its random numbers
    if (std::strcmp(path, "/dev/null") == 0 || std::strcmp(path, "/dev/urandom") == 0)
        return ::open(path, flags, mode);
    std::string db;
    bool writes = true;
    if (journalOf(path, &db, &writes))
        return writes ? openJournal(path, flags, mode_t(mode), db) : openJournalToRead(path, db);
    int fd = plat::openSharedFile(path, flags, mode_t(mode));
    if (fd >= 0) {
        if (t_refused.path == path) t_refused = Refusal();   // the engine's second try, read-only
        return fd;
    }
    const int refused = errno;
    if (refused == EACCES || refused == EPERM) {
        if (plat::foreignAt(path) != plat::Foreign::None) return refuse(path, refused);
        errno = refused;
        return -1;
    }
    if (refused != ELOOP && refused != ENXIO && refused != EISDIR)
        return -1;
    if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT)) {
        // the folder of a file, opened to make its entries durable
        fd = ::open(path, flags | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    return refuse(path, refused);
}

int engineUnlink(const char* path)
{
    std::string db;
    bool writes = true;
    if (!journalOf(path, &db, &writes))
        return ::unlink(path);
    if (!writes) {
        errno = EACCES;
        return -1;
    }
    if (!mayRemoveJournal(path, db))
        return -1;   // with the errno of its refusal
    if (::unlink(path) == 0)
        return 0;
    const int err = errno;
    if ((err == EPERM || err == EACCES) && endsWith(path, "-wal")) {
        // folded back: emptied where it may not go
        const int fd = plat::openSharedFile(path, O_WRONLY);
        if (fd >= 0) {
            const bool emptied = ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
            ::close(fd);
            if (emptied) return 0;
        }
    }
    errno = err;
    return -1;
}

// Modes and owners of the files the engine makes are set where they are opened.
int engineFchmod(int, mode_t) { return 0; }
int engineFchown(int, uid_t, gid_t) { return 0; }

ssize_t engineReadlink(const char*, char*, size_t)
{
    errno = ELOOP;
    return -1;
}

} // namespace

void guardJournalsOf(const char* path, bool writes)
{
    sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    std::string full(size_t(vfs->mxPathname) + 1, '\0');
    if (vfs->xFullPathname(vfs, path, int(full.size()), &full[0]) != SQLITE_OK)
        full = path;
    full.resize(std::strlen(full.c_str()));
    std::lock_guard<std::mutex> lock(g_databasesLock);
    databases()[full] = writes;   // as the file was opened last
}

void removeJournalsOf(const QString& path)
{
    const QByteArray db = QFile::encodeName(path);
    for (const char* tail : kJournalEnds) {
        const QByteArray name = db + tail;
        if (mayRemoveJournal(name.constData(), db.toStdString()))
            ::unlink(name.constData());
    }
    forgetEngineRefusal();
}

void forgetEngineRefusal() { t_refused = Refusal(); }

bool engineRefusedFolder() { return !t_refused.path.isEmpty() && t_refused.folder; }

QString takeEngineRefusal()
{
    const Refusal r = std::exchange(t_refused, Refusal());
    if (r.path.isEmpty())
        return QString();
    if (!r.text.isEmpty())
        return r.text;
    const QString path = QFile::decodeName(r.path);
    std::string db;
    if (r.what == plat::Foreign::None)
        return QStringLiteral("不能打开数据库旁边的“%1”（%2），因此不打开数据库。")
            .arg(path, plat::errnoText(r.err));
    if (!journalOf(r.path.constData(), &db))
        return plat::foreignNameText(path, r.what);
    if (r.what == plat::Foreign::OtherName)
        return QStringLiteral("数据库的日志“%1”另有其他名字（硬链接，可能是其他用户或文件夹的快照建立的）。"
                              "日志里可能有已提交而尚未并入数据库的更改，程序不会删除或替换它，因此不打开数据库。"
                              "请用“find / -samefile %1”找到它的其他名字，删除后再打开。")
            .arg(path);
    return QStringLiteral("数据库的日志文件名“%1”处是%2，可能是其他用户放置的，里面没有日志，但本用户不能删除它，"
                          "因此不打开数据库。请删除它（或请放置它的用户、管理员删除）后再打开。")
        .arg(path, plat::foreignText(r.what));
}

void guardEngineFiles()
{
    static const bool guarded = [] {
        sqlite3_initialize();
        sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
        if (!vfs || vfs->iVersion < 3) return false;
        const std::pair<const char*, sqlite3_syscall_ptr> calls[] = {
            {"open", reinterpret_cast<sqlite3_syscall_ptr>(engineOpen)},
            {"unlink", reinterpret_cast<sqlite3_syscall_ptr>(engineUnlink)},
            {"fchmod", reinterpret_cast<sqlite3_syscall_ptr>(engineFchmod)},
            {"fchown", reinterpret_cast<sqlite3_syscall_ptr>(engineFchown)},
            {"readlink", reinterpret_cast<sqlite3_syscall_ptr>(engineReadlink)},
        };
        for (const auto& call : calls)
            if (vfs->xSetSystemCall(vfs, call.first, call.second) != SQLITE_OK) return false;
        return true;
    }();
    if (!guarded)
        raise(err::CannotOpen, QStringLiteral("数据库引擎的文件操作无法设置，为安全起见不打开数据库。"));
}

} // namespace dao::detail
