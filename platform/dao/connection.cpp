// Connections to a database file: opening one (its checks, journal and order of text),
// closing it, and the readers that snapshots read on.
#include "platform/dao/internal.h"
#include "platform/dao/claim.h"
#include "platform/dao/closelock.h"
#include "platform/dao/sqlfunctions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unicode/uvernum.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace dao::detail {

namespace {
const size_t kIdleReaders = 4;
bool g_privateLocks = false;

// A lock another copy holds is tried for again every 2 ms until `ms` have passed. The
// engine's own wait backs off to 100 ms a try, so a copy that has waited long would keep
// losing the lock to copies taking it again at once.
const int kLockRetryMs = 2;

int retryLock(void* ms, int tries)
{
    using Clock = std::chrono::steady_clock;
    static thread_local Clock::time_point since;   // one wait at a time per thread
    if (tries == 0) since = Clock::now();
    if (Clock::now() - since >= std::chrono::milliseconds(reinterpret_cast<intptr_t>(ms))) return 0;
    ::usleep(kLockRetryMs * 1000);
    return 1;
}

} // namespace

void waitForLocks(sqlite3* h, int ms)
{
    if (ms > 0)
        sqlite3_busy_handler(h, retryLock, reinterpret_cast<void*>(intptr_t(ms)));
    else
        sqlite3_busy_handler(h, nullptr, nullptr);
}

namespace {
// Pages a connection keeps (SQLCipher decrypts every page it reads again): room for the
// device list of a 100,000-device file, so that the list read again finds its pages in
// memory. Only the idle reader parked last keeps them (see ~Reader).
const char* const kCacheSize = "PRAGMA cache_size=-16384";

// How long a close waits for another copy's close (see CloseLock).
const int kCloseWaitMs = 10000;

// The journal folds back into the file after each commit as far as readers allow. Past
// kRestartFrames a checkpoint waits boundedly for readers of older states, so that the
// next write starts the journal from its beginning again; while one holds out, it is
// tried again every kRetryFrames.
const int kCheckpointFrames = 1000;
const int kRestartFrames = 8192;
const int kRetryFrames = 2048;
const int kRestartWaitMs = 1000;

int afterCommit(void* data, sqlite3* h, const char* name, int frames)
{
    auto* d = static_cast<detail::DatabaseData*>(data);
    if (frames < kRestartFrames) d->restartAt = kRestartFrames;
    if (frames < kCheckpointFrames) return SQLITE_OK;
    // a reader of this copy's own cannot finish while its commit waits
    const bool ownReader = d->txReader || std::any_of(d->openSets.begin(), d->openSets.end(), [](auto* rs) {
                               return rs->reader || rs->keyReader;
                           });
    if (frames < d->restartAt || ownReader) {
        sqlite3_wal_checkpoint_v2(h, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    waitForLocks(h, kRestartWaitMs);
    const int rc = sqlite3_wal_checkpoint_v2(h, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    waitForLocks(h, DBEngine::busyTimeout());
    d->restartAt = rc == SQLITE_OK ? kRestartFrames : frames + kRetryFrames;
    return SQLITE_OK;
}

// The name the engine is given: a read-only connection reads another copy's shared memory
// of the write-ahead journal as it is, without making or writing it.
QByteArray engineName(const QByteArray& path, bool readOnly)
{
    if (!readOnly) return path;
    QByteArray uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            uri += c;
    }
    return uri + "?readonly_shm=1";
}

// A keyed connection to the file with the layer's functions, checked by a first read; in
// the engine's exclusive locking mode (no shared memory) where asked; each write asking the
// claim where there is one.
sqlite3* openHandle(const QString& path, int flags, const QByteArray& key, bool encrypted, bool mayRecover = true,
                    bool exclusive = false, const std::shared_ptr<Claim>& claim = nullptr)
{
    guardEngineFiles();
    sqlite3* h = nullptr;
    QByteArray u = QDir::toNativeSeparators(path).toUtf8();
    const bool readOnly = flags & SQLITE_OPEN_READONLY;
    forgetEngineRefusal();
    guardJournalsOf(u.constData(), !readOnly);
    const char* files = exclusive && g_privateLocks ? "unix-none" : nullptr;
    if (claim) files = leasedFiles(path, claim, files);
    int rc = sqlite3_open_v2(engineName(u, readOnly).constData(), &h, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, files);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(h);
        const QString refused = takeEngineRefusal();
        raise(err::CannotOpen, !refused.isEmpty() ? refused : QStringLiteral("无法打开数据库 '%1'。").arg(path));
    }
    sqlite3_extended_result_codes(h, 1);
    if (encrypted && !key.isEmpty()) sqlite3_key(h, key.constData(), key.size());
    // a copy that has the file exclusively keeps it for its life: no use waiting long; in a
    // network folder a copy of this machine has it (a reader too): none at all
    waitForLocks(h, claim ? 0 : exclusive ? kRestartWaitMs : DBEngine::busyTimeout());
    sqlite3_exec(h, kCacheSize, nullptr, nullptr, nullptr);
    if (exclusive) sqlite3_exec(h, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    registerFunctions(h);
    registerChecks(h);
    // The key is only checked by the first read. A writer opening rebuilds the journal's
    // shared memory, which a reader may not: one coming in at that moment reads again.
    for (int waited = 0;; waited += kLockRetryMs) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (st) sqlite3_finalize(st);
        if (sqlite3_extended_errcode(h) != SQLITE_READONLY_RECOVERY || waited >= kRestartWaitMs) break;
        ::usleep(kLockRetryMs * 1000);
    }
    // A journal refused while opening is one the engine takes for none (a rollback
    // journal it cannot open is not rolled back): the file is not used without it.
    const QString refusedOpening = takeEngineRefusal();
    if (rc == SQLITE_ROW && refusedOpening.isEmpty()) return h;
    if (!refusedOpening.isEmpty()) {
        sqlite3_close_v2(h);
        raise(err::CannotOpen, refusedOpening);
    }
    const int code = rc & 0xff;
    const int ext = sqlite3_extended_errcode(h);
    sqlite3_close_v2(h);
    if (code == SQLITE_NOTADB) {
        if (encrypted) raise(err::NotValidPassword, QStringLiteral("不是有效的密码: 不能打开数据库 '%1'。").arg(path));
        raise(err::NotADatabase, QStringLiteral("无法识别的数据库格式 '%1'。").arg(path));
    }
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        raise(err::Locked, QStringLiteral("数据库 '%1' 已被其他用户锁定，暂时不能打开。").arg(path));
    if (readOnly && (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_IOERR)) {
        // A journal left unfinished (a copy stopped in the middle of a write) is
        // recovered by a connection that may write, once; then the file opens read-only.
        // A user who may not write the file makes and changes nothing.
        if (!mayRecover || !mayWriteFile(path))
            raise(err::CannotOpen,
                  QStringLiteral("数据库“%1”旁边留有尚未并回的日志，须由能写入数据库的用户的程序并回后才能读取。"
                                 "本用户只能读数据库，程序不为只读的用户改动任何文件，因此不打开数据库。"
                                 "请能写入数据库的用户打开一次程序再关闭后再打开。")
                      .arg(path));
        try {
            sqlite3_close_v2(openHandle(path, SQLITE_OPEN_READWRITE, key, encrypted, false));
        } catch (const vb::Error& e) {
            raise(err::CannotOpen,
                  QStringLiteral("数据库 '%1' 留有未完成的日志，须能写入一次才能恢复，只读打开不能恢复它: %2")
                      .arg(path, e.description()));
        }
        return openHandle(path, flags, key, encrypted, false);
    }
    if (code == SQLITE_CORRUPT)
        raise(err::NotADatabase, QStringLiteral("数据库文件 '%1' 已损坏。").arg(path));
    if (code == SQLITE_CANTOPEN)
        raise(err::CannotOpen, QStringLiteral("无法打开数据库 '%1' 或它旁边的日志文件。").arg(path));
    raise(err::DiskIO, QStringLiteral("读取数据库 '%1' 时出错（I/O 错误 %2）。").arg(path).arg(ext));
}

// A value of the layer's own _dao_info table ("" when there is none).
QString infoValue(sqlite3* db, const char* key)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, "SELECT value FROM _dao_info WHERE key=?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return out;
}

} // namespace

void setEngineLocksPrivate(bool on) { g_privateLocks = on; }

// Whether this user may write the file (not: its folder).
bool mayWriteFile(const QString& path)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 ||
           (errno != EACCES && errno != EROFS && errno != EPERM);
}

// ICU's version: its order may change.
const char* const kChineseOrder = "zh-icu-" U_ICU_VERSION_SHORT;

bool chineseLocale(const QString& locale)
{
    return connectValue(locale, QStringLiteral("langid")).trimmed().compare(QLatin1String("0x0804"), Qt::CaseInsensitive) == 0;
}

// Text of a file made with the Chinese locale sorts in that locale's order. A file
// whose indexes were built in the earlier order is reindexed once, when it is first
// opened for writing; until then (read-only, or another copy busy) it keeps that order.
void chooseOrder(DatabaseData* d)
{
    if (!chineseLocale(infoValue(d->db, "locale"))) return;
    if (infoValue(d->db, "collation") != QLatin1String(kChineseOrder)) {
        if (d->readOnly) return;
        useChineseOrder(d->db);
        const QByteArray sql = QByteArrayLiteral("BEGIN IMMEDIATE; REINDEX NOCASE; "
                                                 "INSERT OR REPLACE INTO _dao_info VALUES ('collation', '") +
                               kChineseOrder + "'); COMMIT;";
        waitForLocks(d->db, 0);   // another copy writing: not now
        const int rc = sqlite3_exec(d->db, sql.constData(), nullptr, nullptr, nullptr);
        waitForLocks(d->db, DBEngine::busyTimeout());
        if (rc != SQLITE_OK) {
            sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
            forgetEngineRefusal();
            useCaseFoldOrder(d->db);
            return;
        }
    }
    useChineseOrder(d->db);
    d->chineseOrder = true;
}

std::shared_ptr<DatabaseData> openConnection(const QString& path, int flags, const QString& password, bool encrypted,
                                              bool exclusive, const std::shared_ptr<Claim>& claim)
{
    auto d = std::make_shared<DatabaseData>();
    d->path = path;
    d->readOnly = flags & SQLITE_OPEN_READONLY;
    d->flags = flags & ~SQLITE_OPEN_CREATE;
    d->key = password.toUtf8();
    d->encrypted = encrypted;
    d->exclusive = exclusive;
    d->claim = claim;
    d->db = openHandle(path, flags, d->key, encrypted, true, exclusive, claim);
    if (!d->readOnly) {
        // A write-ahead journal: readers see the last commit and never block a writer.
        // Another copy still using the old journal keeps it until both are closed. Where
        // no journal can be made (the folder), the file is read in the old mode, and the
        // first write says why it cannot be written.
        sqlite3_exec(d->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (engineRefusedFolder()) forgetEngineRefusal();
    }
    sqlite3_exec(
        d->db, "PRAGMA journal_mode",
        [](void* p, int, char** values, char**) {
            *static_cast<bool*>(p) = values[0] && qstricmp(values[0], "wal") == 0;
            return 0;
        },
        &d->wal, nullptr);
    if (d->wal) sqlite3_wal_hook(d->db, afterCommit, d.get());
    chooseOrder(d.get());
    // a journal refused once the file runs with the write-ahead journal (its first reads
    // above): the file is not opened, so that the copy says why before it goes on
    const QString refused = takeEngineRefusal();
    if (!refused.isEmpty()) {
        sqlite3_close_v2(d->db);
        d->db = nullptr;
        raise(err::CannotOpen, refused);
    }
    addOpenDatabase(d);
    return d;
}


int DatabaseData::close()
{
    if (!db) return SQLITE_OK;
    for (RecordsetData* rs : QList<RecordsetData*>(openSets)) rs->close();
    for (sqlite3_stmt* st : std::as_const(cache)) sqlite3_finalize(st);
    cache.clear();
    txReader.reset();
    for (sqlite3* r : readers) sqlite3_close_v2(r);
    readers.clear();
    // The last connection to the file folds the journal back into it and leaves one
    // file, in the old journal mode so that a read-only open adds no files beside it;
    // while another copy has it open, nothing changes. Copies closing at the same moment
    // would each find another still open and leave the journal to it: they close one at
    // a time, so the last finds itself alone.
    int folded = SQLITE_OK;
    std::optional<CloseLock> closing;
    if (!readOnly) {
        closing.emplace(path, kCloseWaitMs);
        waitForLocks(db, 0);
        char mode[8] = "";
        folded = sqlite3_exec(
            db, "PRAGMA journal_mode=DELETE",
            [](void* p, int, char** values, char**) {
                qstrncpy(static_cast<char*>(p), values[0] ? values[0] : "", 8);
                return 0;
            },
            mode, nullptr);
        if (folded == SQLITE_OK && qstricmp(mode, "delete") != 0) folded = SQLITE_BUSY;
        // Another copy still has it (a reader too): every commit goes into the file all
        // the same, so that no journal holds one the file lacks. A read first marks the
        // last commit, which a reader that may not write the shared memory takes as its
        // own mark at its next read; the checkpoint waits boundedly for readers of older ones.
        if (folded != SQLITE_OK && wal) {
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            waitForLocks(db, kRestartWaitMs);
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
            waitForLocks(db, 0);
            // The file still says it has a journal: should the others close meanwhile, the
            // engine would remove it at close, leaving a file a reader cannot open.
            int keep = 1;
            sqlite3_file_control(db, nullptr, SQLITE_FCNTL_PERSIST_WAL, &keep);
        }
    }
    const int closed = sqlite3_close_v2(db);
    db = nullptr;
    claim.reset();
    takeLeaseRefusal();   // what a copy that lost its claim could not write at close
    if (folded == SQLITE_OK) folded = closed;
    // a journal emptied where this user may not remove it (a sticky folder) holds nothing
    if (folded == SQLITE_OK && QFileInfo(path + QLatin1String("-wal")).size() > 0) folded = SQLITE_BUSY;
    return folded & 0xff;
}


Reader::~Reader()
{
    if (!h) return;
    if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    auto d = owner.lock();
    if (d && d->db && d->readers.size() < kIdleReaders) {
        // the reader back last is taken first and keeps its pages; the others let theirs go
        for (sqlite3* idle : d->readers) sqlite3_db_release_memory(idle);
        d->readers.push_back(h);
    } else {
        sqlite3_close_v2(h);
    }
}

std::shared_ptr<Reader> DatabaseData::snapshotReader()
{
    check();
    // with the old journal a reader holding its view would lock every writer out
    if (!wal || exclusive || txDepth > 0) return nullptr;
    if (inEngineTx && DBEngine::TransactionLevel() > 0) {
        if (!engineReadsShared()) {
            // what a writing transaction reads decides its writes: read under its lock
            join();
            return nullptr;
        }
        readConnection();
        return txReader;
    }
    // the reader is made only once it has its connection
    sqlite3* h = nullptr;
    if (!readers.empty()) {
        h = readers.back();
        readers.pop_back();
        waitForLocks(h, DBEngine::busyTimeout());
    } else {
        h = openHandle(path, flags, key, encrypted);
        if (chineseOrder) useChineseOrder(h);
    }
    auto r = std::make_shared<Reader>();
    r->h = h;
    r->owner = weak_from_this();
    execOn(r->h, "BEGIN");
    return r;
}

sqlite3* DatabaseData::readConnection()
{
    check();
    if (!wal || !inEngineTx || DBEngine::TransactionLevel() == 0 || txDepth > 0 || exclusive || !engineReadsShared()) {
        join();
        return db;
    }
    if (!txReader) {
        inEngineTx = false;   // a reader of its own, not the transaction's
        try {
            txReader = snapshotReader();
        } catch (...) {
            inEngineTx = true;
            throw;
        }
        inEngineTx = true;
    }
    return txReader->h;
}

} // namespace dao::detail
