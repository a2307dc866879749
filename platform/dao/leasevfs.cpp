// The engine's file system for a register under a claim (claim.h): the files of another
// file system (the default one, or the lock-less one), with each write to the register or
// its journals, each truncation and each removal of a journal first asking the claim whether
// its lease is current. A refused write fails as a disk error would (the engine rolls the
// transaction back), and the claim's reason is kept for the message the layer raises.
#include "platform/dao/claim.h"
#include <sqlite3.h>
#include <QFile>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace dao::detail {

namespace {

// A single mutex guards both the claims map and the wrappers that over builds.
std::mutex g_lock;
// The claims by the register's full name, as the engine names its files.
std::map<std::string, std::weak_ptr<Claim>>& claims()
{
    // The values are weak, so the map never keeps a claim alive. An ended claim looks up as null.
    static std::map<std::string, std::weak_ptr<Claim>> held;
    return held;
}

// Holds the reason for this thread's last refused write until takeLeaseRefusal takes it.
// raiseSqlite reads it after the engine reports the resulting I/O error.
thread_local QString t_refused;

// Maps a journal's name to its register's name by removing "-wal" or "-journal". This happens only
// when the flags mark a journal, or when they are zero as xDelete passes them. Example:
// "/d/a.db-wal" opened with SQLITE_OPEN_WAL looks up "/d/a.db". A main database opened with
// SQLITE_OPEN_MAIN_DB keeps its name even if it ends in "-journal".
std::shared_ptr<Claim> claimOf(const char* name, int flags)
{
    if (!name) return nullptr;
    std::string db = name;
    const bool journal = flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL);
    for (const char* tail : {"-wal", "-journal"}) {
        const size_t n = std::strlen(tail);
        // The size test stops a name that is only the suffix from being stripped to nothing.
        if ((journal || flags == 0) && db.size() > n && db.compare(db.size() - n, n, tail) == 0) {
            db.resize(db.size() - n);
            break;
        }
    }
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = claims().find(db);
    // Once the claim has ended, lock() yields null, and the file writes without asking.
    return it == claims().end() ? nullptr : it->second.lock();
}

// A file without a claim is never refused. A refusal overwrites any earlier reason this thread has
// not yet taken.
bool mayWrite(Claim* claim)
{
    QString why;
    if (!claim || claim->mayWrite(&why)) return true;
    t_refused = why;
    return false;
}

// base must come first, because the engine hands back the sqlite3_file* it allocated and of casts
// it to File. The real file's storage follows the File in the same block, which is sized in over.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    std::shared_ptr<Claim> claim;
};

File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return of(f)->real; }
const sqlite3_io_methods* m(sqlite3_file* f) { return real(f)->pMethods; }

// The claim was built with placement new in xOpen, and the engine frees the block without
// destructors, so it is destroyed by hand here.
int xClose(sqlite3_file* f)
{
    const int rc = m(f) ? m(f)->xClose(real(f)) : SQLITE_OK;
    of(f)->claim.~shared_ptr();
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) { return m(f)->xRead(real(f), buf, amt, off); }
int xWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
    // A refused write leaves the file untouched and returns SQLITE_IOERR_WRITE, so the engine
    // treats it as a failed disk write.
    return mayWrite(of(f)->claim.get()) ? m(f)->xWrite(real(f), buf, amt, off) : SQLITE_IOERR_WRITE;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return mayWrite(of(f)->claim.get()) ? m(f)->xTruncate(real(f), size) : SQLITE_IOERR_TRUNCATE;
}
// Syncs, locks and reads pass straight through. Only writes, truncations and deletions consult the
// claim.
int xSync(sqlite3_file* f, int flags) { return m(f)->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return m(f)->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int l) { return m(f)->xLock(real(f), l); }
int xUnlock(sqlite3_file* f, int l) { return m(f)->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return m(f)->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return m(f)->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return m(f)->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return m(f)->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** out)
{
    return m(f)->xShmMap(real(f), pg, sz, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return m(f)->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { m(f)->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return m(f)->xShmUnmap(real(f), del); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out)
{
    // Memory-mapped reads need version 3 methods. On older ones, *out is set to null, so the
    // engine reads through xRead instead.
    if (m(f)->iVersion >= 3) return m(f)->xFetch(real(f), off, amt, out);
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    return m(f)->iVersion >= 3 ? m(f)->xUnfetch(real(f), off, p) : SQLITE_OK;
}

// Chosen when the real file has version 2 or later methods with xShmMap, so WAL shared memory
// passes through to it.
const sqlite3_io_methods kMethods = {3,         xClose,     xRead,        xWrite,
                                     xTruncate, xSync,      xFileSize,    xLock,
                                     xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
                                     xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier,
                                     xShmUnmap, xFetch,     xUnfetch};
// Over files without shared memory (the lock-less file system's): the engine asks for none.
const sqlite3_io_methods kWithoutShm = {3,         xClose,     xRead,        xWrite,
                                        xTruncate, xSync,      xFileSize,    xLock,
                                        xUnlock,   xCheckReservedLock, xFileControl, xSectorSize,
                                        xDeviceCharacteristics, nullptr, nullptr, nullptr,
                                        nullptr,   xFetch,     xUnfetch};

// Each wrapper's pAppData holds the file system it wraps, as set in over.
sqlite3_vfs* base(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = of(f);
    // The real file lives in the bytes right after the File header, and they are zeroed before the
    // real open fills them.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, size_t(base(vfs)->szOsFile));
    // Only the main database, its WAL and its rollback journal carry a claim. Temporary and other
    // files are never refused.
    new (&file->claim) std::shared_ptr<Claim>(flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)
                                                  ? claimOf(name, flags)
                                                  : nullptr);
    const int rc = base(vfs)->xOpen(base(vfs), name, file->real, flags, outFlags);
    const sqlite3_io_methods* methods = file->real->pMethods;
    // If the real open left no methods, ours are null too, and the engine will not call xClose.
    // The claim is therefore released here.
    f->pMethods = !methods ? nullptr : methods->iVersion >= 2 && methods->xShmMap ? &kMethods : &kWithoutShm;
    if (!f->pMethods) file->claim.~shared_ptr();
    return rc;
}

int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    // Deleting a journal counts as a write. Flags of 0 let claimOf strip the journal suffix.
    if (!mayWrite(claimOf(name, 0).get())) return SQLITE_IOERR_DELETE;
    return base(vfs)->xDelete(base(vfs), name, syncDir);
}
int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) { return base(vfs)->xAccess(base(vfs), name, flags, out); }
int xFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out)
{
    return base(vfs)->xFullPathname(base(vfs), name, n, out);
}
void* xDlOpen(sqlite3_vfs* vfs, const char* name) { return base(vfs)->xDlOpen(base(vfs), name); }
void xDlError(sqlite3_vfs* vfs, int n, char* msg) { base(vfs)->xDlError(base(vfs), n, msg); }
void (*xDlSym(sqlite3_vfs* vfs, void* h, const char* sym))(void) { return base(vfs)->xDlSym(base(vfs), h, sym); }
void xDlClose(sqlite3_vfs* vfs, void* h) { base(vfs)->xDlClose(base(vfs), h); }
int xRandomness(sqlite3_vfs* vfs, int n, char* out) { return base(vfs)->xRandomness(base(vfs), n, out); }
int xSleep(sqlite3_vfs* vfs, int us) { return base(vfs)->xSleep(base(vfs), us); }
int xCurrentTime(sqlite3_vfs* vfs, double* t) { return base(vfs)->xCurrentTime(base(vfs), t); }
int xGetLastError(sqlite3_vfs* vfs, int n, char* out) { return base(vfs)->xGetLastError(base(vfs), n, out); }
int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* t)
{
    // The wrapper advertises version 2, so the engine may call this. It returns SQLITE_ERROR when
    // the real file system lacks the call.
    return base(vfs)->iVersion >= 2 && base(vfs)->xCurrentTimeInt64 ? base(vfs)->xCurrentTimeInt64(base(vfs), t)
                                                                       : SQLITE_ERROR;
}

// One over each file system it was asked for, made once.
const char* over(sqlite3_vfs* real)
{
    // Nodes of a std::map do not move, so each registered sqlite3_vfs and its name keep fixed
    // addresses. Entries are never removed.
    static std::map<sqlite3_vfs*, std::pair<sqlite3_vfs, std::string>> made;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = made.find(real);
    if (it != made.end()) return it->second.second.c_str();
    auto& [vfs, name] = made[real];
    // The name is the real file system's name behind a fixed prefix.
    name = std::string("ostrel-lease-") + real->zName;
    std::memset(&vfs, 0, sizeof vfs);
    vfs.iVersion = 2;
    // Each open file needs room for the File header plus the real file.
    vfs.szOsFile = int(sizeof(File)) + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = name.c_str();
    vfs.pAppData = real;
    vfs.xOpen = xOpen;
    vfs.xDelete = xDelete;
    vfs.xAccess = xAccess;
    vfs.xFullPathname = xFullPathname;
    vfs.xDlOpen = xDlOpen;
    vfs.xDlError = xDlError;
    vfs.xDlSym = xDlSym;
    vfs.xDlClose = xDlClose;
    vfs.xRandomness = xRandomness;
    vfs.xSleep = xSleep;
    vfs.xCurrentTime = xCurrentTime;
    vfs.xGetLastError = xGetLastError;
    vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    // The second argument, 0, keeps it from becoming the default. Only opens that name it go
    // through it.
    sqlite3_vfs_register(&vfs, 0);
    return name.c_str();
}

} // namespace

// Registers claim under the register's full path and returns the wrapper's name for opening it. A
// null baseName finds the default file system. A later call for the same path replaces the earlier
// claim.
const char* leasedFiles(const QString& registerPath, const std::shared_ptr<Claim>& claim, const char* baseName)
{
    sqlite3_vfs* real = sqlite3_vfs_find(baseName);
    const QByteArray path = QFile::encodeName(registerPath);
    std::string full(size_t(real->mxPathname) + 1, '\0');
    // The real file system completes the path so the key matches the names the engine later passes
    // to xOpen and xDelete. If that fails, the encoded path is used as given.
    if (real->xFullPathname(real, path.constData(), int(full.size()), &full[0]) != SQLITE_OK) full = path.toStdString();
    // Cuts the buffer back to its C-string length, so the trailing zeros do not become part of the
    // key.
    full.resize(std::strlen(full.c_str()));
    const char* name = over(real);
    std::lock_guard<std::mutex> lock(g_lock);
    // Ended claims are swept out on each registration, so the map does not grow with closed
    // registers.
    for (auto it = claims().begin(); it != claims().end();) it = it->second.expired() ? claims().erase(it) : std::next(it);
    claims()[full] = claim;
    return name;
}

// Returns an empty string when no write on this thread was refused since the last call.
QString takeLeaseRefusal() { return std::exchange(t_refused, QString()); }

} // namespace dao::detail
