#pragma once
// Files the program names in a folder that other users may write too (the database's
// folder). Another user may leave anything at such a name: a link to a file of this
// user's or to nowhere, a FIFO, a device, a folder, a second name of someone's file.
// These open a name without following a link there and without waiting, and use what
// they opened only when it is a regular file with this one name.
#include "platform/core/fileaccess.h"
#include <QString>
#include <sys/types.h>

class QFile;

namespace plat {

// open(2) with O_NOFOLLOW, O_NONBLOCK (taken off again once open) and O_CLOEXEC added.
// A link at the name fails with ELOOP; anything but a regular file with one name fails
// with ENXIO; where what was opened cannot be told (fstat fails), with fstat's errno.
int openSharedFile(const char* path, int flags, mode_t mode = 0666);

// What lies at a name that is no regular file with one name (lstat, not followed).
enum class Foreign { None, Link, Fifo, Device, Folder, OtherName };
Foreign foreignAt(const char* path);
// What lies there, or, where the name is clear again, what an open refused with err saw
// (ELOOP a link, EISDIR a folder, ENXIO a FIFO or device).
Foreign foreignAt(const char* path, int err);
// That in Chinese: "指向别处的链接", "管道（FIFO）" ...; "" for None.
QString foreignText(Foreign what);

// Removes what the name holds when openSharedFile refuses it: a link, a FIFO, a device;
// a regular file with other names only with SecondNames (its data stays under them),
// an empty folder only with EmptyFolders. Never a regular file with one name.
enum RemoveAlso { SecondNames = 1, EmptyFolders = 2 };
bool removeForeignName(const char* path, int also);

enum class SharedAccess {
    Read,      // an existing file
    Append,    // made when missing
    Replace,   // a new file of this user's in place of whatever the name held
};

// Opens file at its fileName(). For writing, what openSharedFile refuses at the name is
// removed once and the file made anew. Returns 0, or the errno with the reason in
// Chinese in *why.
int openShared(QFile& file, SharedAccess how, QString* why = nullptr);

// Why opening path failed with errno err, in Chinese: for a refused name, what lies
// there (looked at again now).
QString sharedFileError(const QString& path, int err);
// "“path”是<what>（可能是其他用户放置的），程序不会使用它。", with where to look for the
// other names of a file that has them.
QString foreignNameText(const QString& path, Foreign what);

// Whether the open fd is the file at name in folder (AT_FDCWD for a path), the name not
// followed through a link.
bool isFileAt(int fd, int folder, const char* name);

// ---- files beside a register ----
// A file beside a register that several users' copies share (its journals, the event
// log) may be read or written only by users who may read and write the register. Its
// owner must be root, the register's owner, or a user whom the register's access (its
// mode, and its access list where it has one) lets read and write it; and it may give
// no one else more than the register gives them (FileAccess::within).
enum class Beside {
    Trusted,
    Stranger,   // its owner may not read and write the register
    TooOpen,    // its owner may, but it lets others in whom the register does not
};
Beside besideRegister(const FileAccess& file, const FileAccess& reg);
// A file TooOpen that is this user's (any, as root) given the register's access (a
// Stranger's file is left as it is); whether it is Trusted now. Where its access cannot be
// read, false, with the errno in *unread.
bool narrowBeside(int fd, const FileAccess& reg, int* unread = nullptr);
// A file of this user's, made 0600, given the register's access: its group (and owner, as
// root) where this user may change them to those, and what the register gives each user
// and group (FileAccess::besideFile). False, with errno, where that cannot be done; the
// register at a path: where it cannot be read, the file is left as it is.
bool takeRegisterAccess(int fd, const FileAccess& reg);
bool takeRegisterAccess(int fd, const QString& registerPath);
// "不能读取“path”的访问权限（<errno>）…": why nothing is done beside a register whose
// access, or a file's there, cannot be read.
QString unreadAccessText(const QString& path, int err);
// Whether the file's folder is on a network file system (NFS, SMB/CIFS, AFS, Ceph, 9P,
// FUSE ...), where copies on other machines share no memory with this one. The file
// system's type (statfs's f_type) may be set for a test; 0 asks the kernel again.
bool onRemoteFileSystem(const QString& path);
void setFileSystemType(long type);
// Opens a file beside the register that the copies of every user of the register write (a
// log), for appending, or emptied with Replace; for a user the register does not let read
// and write it, and where the register's access or the file's cannot be read, nothing is
// made, emptied or written (with no register there, the file is opened as openShared does). One made here takes the register's access
// (takeRegisterAccess); one of this user's (any, as root) is given that access again;
// another user's is written only where it is Trusted. What lies at the name is handled as openShared does. Returns 0, or the errno
// with the reason, naming the file and its owner, in *why.
int openBesideRegister(QFile& file, SharedAccess how, const QString& registerPath, QString* why = nullptr);
// "用户 nobody（65534）"; the number alone names a user the user database does not know.
QString userText(uid_t uid);
// "请文件夹“<folder>”的所有者（用户 …）或管理员删除它"
QString removalAdvice(const QString& path);

} // namespace plat
