// Databases and the engine: statements, transactions, opening and creating files.
#include "platform/dao/internal.h"
#include "platform/dao/claim.h"
#include "platform/core/sharedfile.h"
#include "platform/dao/sqlfunctions.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao {

namespace {
// Busy wait in milliseconds that setBusyTimeout applies to every live connection; it starts at
// 5000 and is never below 0.
int g_busyMs = 5000;
// Zero means no engine transaction is open. Each joined database's txDepth catches up to this
// value lazily, in join.
int g_level = 0;   // the engine's transaction level
// endOfEngineTransaction clears this once the level is back to 0. While it is set, joinToRead does
// not make a database join for a read.
bool g_sharedReads = false;   // the engine's transaction was begun with dbReadsShared
} // namespace

namespace detail {

bool engineReadsShared() { return g_sharedReads; }

// Compiles the SQL as UTF-8 with its exact byte length. On failure it finalizes any partial
// statement before raising, so nothing is left prepared. The caller owns the statement it gets
// back.
sqlite3_stmt* prepareOn(sqlite3* db, const QString& sql)
{
    QByteArray u = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, u.constData(), u.size(), &st, nullptr);
    if (rc != SQLITE_OK) {
        if (st) sqlite3_finalize(st);
        raiseSqlite(db, rc, sql);
    }
    return st;
}

// Runs the SQL with no row callback; the error it raises quotes the SQL read as Latin-1.
void execOn(sqlite3* db, const char* sql)
{
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) raiseSqlite(db, rc, QString::fromLatin1(sql));
}

// Raises this connection's nesting to the engine level. Example: g_level 3 and txDepth 0 give
// BEGIN, then SAVEPOINT dao_tx1, then SAVEPOINT dao_tx2, leaving txDepth at 3. So savepoint
// dao_txN is what CommitTrans and Rollback release or roll back when leaving level N+1.
void DatabaseData::join()
{
    // Only connections that BeginTrans marked join; others keep running in autocommit.
    if (!inEngineTx) return;
    while (txDepth < g_level) {
        // The first level opens the real transaction. A writable connection claims the write lock
        // at once with IMMEDIATE; a read-only one cannot, so it uses a deferred BEGIN.
        if (txDepth == 0)
            execOn(db, readOnly ? "BEGIN" : "BEGIN IMMEDIATE");
        else
            execOn(db, QStringLiteral("SAVEPOINT dao_tx%1").arg(txDepth).toLatin1().constData());
        // Counted only after each statement succeeds, so a raise leaves txDepth at the levels
        // actually opened.
        ++txDepth;
    }
}

// Under dbReadsShared a read does not make the database join. Once a write has joined it, txDepth
// already matches and reads run inside the transaction anyway.
void DatabaseData::joinToRead()
{
    if (!g_sharedReads) join();
}

// The check and join come before preparing, so the statement runs inside the engine transaction.
sqlite3_stmt* DatabaseData::prepare(const QString& sql)
{
    check();
    join();
    return prepareOn(db, sql);
}

// Statements are cached by their SQL text, and the cache keeps them. The join happens before the
// lookup, so a cache hit still joins the transaction.
sqlite3_stmt* DatabaseData::cached(const QString& sql)
{
    check();
    join();
    auto it = cache.constFind(sql);
    if (it != cache.constEnd()) return *it;
    sqlite3_stmt* st = prepare(sql);
    cache.insert(sql, st);
    return st;
}

// Steps past any rows and discards them, so a statement that returns rows (such as SELECT
// count(*)) also works. Any final code other than SQLITE_DONE raises.
void DatabaseData::exec(const QString& sql)
{
    Stmt st(prepare(sql));
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) raiseSqlite(db, rc, sql);
}

// The name is bound as a parameter and compared with NOCASE, so "orders" finds "Orders".
bool DatabaseData::hasTable(const QString& name)
{
    Stmt st(readPrepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE")));
    QByteArray u = name.toUtf8();
    sqlite3_bind_text(st.s, 1, u.constData(), u.size(), SQLITE_TRANSIENT);
    return stepRow(st.s);
}

// _dao_fields serves as the marker. IF NOT EXISTS lets the creation run where only _dao_tables is
// already there.
void DatabaseData::ensureCatalogue()
{
    if (hasTable(QStringLiteral("_dao_fields"))) return;
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _dao_tables (name TEXT PRIMARY KEY COLLATE NOCASE, "
                        "attributes INTEGER, vrule TEXT, vtext TEXT)"));
    exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _dao_fields (tbl TEXT COLLATE NOCASE, pos INTEGER, "
                        "name TEXT COLLATE NOCASE, type INTEGER, size INTEGER, attributes INTEGER, "
                        "required INTEGER, allowzero INTEGER, vrule TEXT, vtext TEXT, defval TEXT, "
                        "PRIMARY KEY (tbl, name))"));
}

// Hides the engine's sqlite_ tables and the _dao_ catalogue tables, whatever their case.
QStringList DatabaseData::tableNames()
{
    check();
    QStringList names;
    Stmt st(readPrepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")));
    while (stepRow(st.s)) {
        QString n = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
        if (n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            n.startsWith(QLatin1String("_dao_"), Qt::CaseInsensitive))
            continue;
        names << n;
    }
    // The exact comparison breaks ties among names compareNoCase ranks equal, so the order is
    // total. For example, "A" comes before "a" because 'A' is 65 and 'a' is 97.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int c = compareNoCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// CommitTrans calls this on every open recordset just before the outermost COMMIT.
void DatabaseData::drainKeys()
{
    for (RecordsetData* rs : openSets) rs->drainKeys();
}

// Rollback calls this on every open recordset before rolling back.
void DatabaseData::detachAll()
{
    for (RecordsetData* rs : openSets) rs->detach();
}

// ---- engine-wide state ----

namespace {
// Weak pointers, so this registry never keeps a database alive.
std::vector<std::weak_ptr<DatabaseData>>& openDatabases()
{
    static std::vector<std::weak_ptr<DatabaseData>> list;
    return list;
}

// Drops entries that have expired or whose connection is closed (db null), then returns strong
// references. Engine-wide loops therefore walk a snapshot that stays valid while they run.
std::vector<std::shared_ptr<DatabaseData>> liveDatabases()
{
    std::vector<std::shared_ptr<DatabaseData>> out;
    auto& list = openDatabases();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const std::weak_ptr<DatabaseData>& w) {
                                  auto p = w.lock();
                                  return !p || !p->db;
                              }),
               list.end());
    for (auto& w : list)
        if (auto p = w.lock()) out.push_back(p);
    return out;
}
} // namespace

void addOpenDatabase(const std::shared_ptr<DatabaseData>& d) { openDatabases().push_back(d); }

// Parses "key=value;key=value". The key is trimmed and matched without regard to case; the value
// is returned untrimmed, and the first match wins. For example, ";PWD=abc;" with key "pwd" gives
// "abc". An empty result is ambiguous, so *found tells "pwd=" apart from a missing key.
QString connectValue(const QString& connect, const QString& key, bool* found)
{
    if (found) *found = false;
    const QStringList parts = connect.split(u';');
    for (const QString& p : parts) {
        int eq = p.indexOf(u'=');
        if (eq < 0) continue;
        if (p.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            if (found) *found = true;
            return p.mid(eq + 1);
        }
    }
    return QString();
}

} // namespace detail

using namespace detail;

namespace {

// Drops every pwd part and keeps the others verbatim, including parts with no '='. For example,
// "db;pwd=x;langid=2052" splits into three parts, loses "pwd=x", and rejoins as "db;langid=2052".
QString withoutPassword(const QString& connect)
{
    QStringList keep;
    for (const QString& p : connect.split(u';')) {
        int eq = p.indexOf(u'=');
        if (eq >= 0 && p.left(eq).trimmed().compare(QLatin1String("pwd"), Qt::CaseInsensitive) == 0) continue;
        keep << p;
    }
    return keep.join(u';');
}

} // namespace

// ---- Database ----

namespace {

// The columns of the database's tables, for the translation.
struct TableSchema : jetsql::Schema {
    // Not owned; the schema only lives for the duration of one translate call.
    DatabaseData* d;
    explicit TableSchema(DatabaseData* data) : d(data) {}
    // Reports a column of the table's definition. A stored size of 0 or less falls back to
    // defaultSize for the type.
    bool column(const QString& table, const QString& name, jetsql::ColumnInfo* out) const override
    {
        auto info = d->table(table);
        int i = info ? info->find(name) : -1;
        if (i < 0) return false;
        const FieldDef& f = info->fields[i];
        out->name = f.name;
        out->type = f.type;
        out->size = f.size > 0 ? f.size : defaultSize(f.type);
        out->allowZeroLength = f.allowZeroLength;
        return true;
    }
    // Gives an empty list for a table the database does not know.
    QStringList columns(const QString& table) const override
    {
        QStringList out;
        if (auto info = d->table(table))
            for (const FieldDef& f : info->fields) out << f.name;
        return out;
    }
};

} // namespace

Database::Database() = default;

#define DB_CHECK() if (!d) raiseNothing(); d->check()

// Unlike Updatable, these do not call d->check(); they raise only on an empty handle.
QString Database::Name() const { if (!d) raiseNothing(); return d->path; }
QString Database::Connect() const { if (!d) raiseNothing(); return d->connect; }
bool Database::Updatable() const { DB_CHECK(); return !d->readOnly; }

// Tells a table name from SQL by the leading run of letters. "  Select * from t" gives "select",
// so it is a query. "[Orders]" gives an empty word, so it is a table name.
Recordset Database::OpenRecordset(const QString& source, int type, int options, int)
{
    DB_CHECK();
    QString src = source.trimmed();
    bool isQuery = false;
    {
        int i = 0;
        while (i < src.size() && src[i].isLetter()) ++i;
        QString first = src.left(i).toLower();
        isQuery = first == u"select" || first == u"delete" || first == u"update" || first == u"insert" ||
                  first == u"create" || first == u"drop";
    }
    auto rs = std::make_shared<RecordsetData>();
    rs->db = d;
    rs->source = source;
    rs->options = options;
    if (!isQuery) {
        QString name = stripBrackets(src);
        auto info = d->table(name);
        // d->table would find the catalogue tables, so the _dao_ prefix is refused here as if they
        // did not exist.
        if (!info || name.startsWith(QLatin1String("_dao_"), Qt::CaseInsensitive))
            raise(err::NoSuchTable, QStringLiteral("找不到输入表或查询 '%1'。").arg(name));
        // A table name defaults to dbOpenTable and a query to dbOpenDynaset; an explicit type
        // passes the check below.
        if (type == 0) type = dbOpenTable;
        // Quotes info->name, the name as the database stores it, not the spelling that was asked
        // for.
        src = QStringLiteral("SELECT * FROM ") + jetsql::quoteName(info->name);
    } else if (type == 0) {
        type = dbOpenDynaset;
    }
    if (type != dbOpenTable && type != dbOpenDynaset && type != dbOpenSnapshot && type != dbOpenForwardOnly)
        raise(err::NotSupported, QStringLiteral("无效的参数: 记录集类型 %1。").arg(type));
    rs->type = type;
    const bool live = type == dbOpenTable || type == dbOpenDynaset;
    bool wantUpdate = live && !(options & dbReadOnly) && !d->readOnly;
    TableSchema schema(d.get());
    // tables and dynasets are read by their keys, also when they cannot be written
    rs->tr = jetsql::translate(src, live, &schema);
    if (rs->tr.kind != jetsql::Kind::Select)
        raise(err::InvalidOperation, QStringLiteral("无效的操作: 不能用操作查询打开记录集。"));
    // Writes need the translation to expose a row id, besides the caller and the database allowing
    // them.
    rs->updatable = wantUpdate && rs->tr.hasRowid;
    rs->open();
    return Recordset(rs);
}

int Database::Execute(const QString& sql, int)
{
    DB_CHECK();
    TableSchema schema(d.get());
    jetsql::Translation t = jetsql::translate(sql, false, &schema);
    if (t.kind == jetsql::Kind::Select)
        raise(err::SelectInExecute, QStringLiteral("不能执行选择查询。"));
    if (d->readOnly) raise(err::NotUpdatable, QStringLiteral("不能更新。数据库或对象为只读。"));
    // DROP TABLE goes through TableDefs().Delete rather than the engine SQL, and reports 0 records
    // affected.
    if (t.kind == jetsql::Kind::DropTable) {
        TableDefs().Delete(t.table);
        d->recordsAffected = 0;
        return 0;
    }
    // Statements naming catalogue or engine tables are refused as if those tables did not exist;
    // DROP INDEX is exempt.
    if (!t.table.isEmpty() && t.kind != jetsql::Kind::DropIndex &&
        (t.table.startsWith(QLatin1String("_dao_"), Qt::CaseInsensitive) ||
         t.table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)))
        raise(err::NoSuchTable, QStringLiteral("找不到输入表或查询 '%1'。").arg(t.table));
    // The cached statement is stepped once and reset at once, so it is ready for reuse whether the
    // step succeeded or not.
    sqlite3_stmt* st = d->cached(t.sql);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // A failing index statement leaves the cache; other failing statements stay cached.
        if (t.kind == jetsql::Kind::CreateIndex || t.kind == jetsql::Kind::DropIndex) {
            d->cache.remove(t.sql);
            sqlite3_finalize(st);
        }
        raiseSqlite(d->db, rc, sql);
    }
    int n = 0;
    // Only DELETE, UPDATE and INSERT count rows. Any other successful statement is finalized and
    // dropped from the cache, and the database data is invalidated.
    if (t.kind == jetsql::Kind::Delete || t.kind == jetsql::Kind::Update || t.kind == jetsql::Kind::Insert)
        n = sqlite3_changes(d->db);
    else {
        d->cache.remove(t.sql);
        sqlite3_finalize(st);
        d->invalidate();
    }
    d->recordsAffected = n;
    return n;
}

int Database::RecordsAffected() const { DB_CHECK(); return d->recordsAffected; }

dao::TableDefs Database::TableDefs() const
{
    DB_CHECK();
    dao::TableDefs t;
    t.db = d;
    return t;
}

// The definition is only bound to the database here. Linked tables are refused; the unnamed third
// argument is ignored.
TableDef Database::CreateTableDef(const QString& name, int attributes, const QString&, const QString& connect)
{
    DB_CHECK();
    if (!connect.isEmpty()) raise(err::NotSupported, QStringLiteral("数据库引擎不支持链接表。"));
    TableDef t;
    t.d->info.name = name;
    t.d->info.attributes = attributes;
    t.d->db = d;
    return t;
}

void Database::Close()
{
    if (!d) raiseNothing();
    if (!d->db) raiseClosed();
    d->close();
}

// close() returns the code from folding the journal back into the file. A refusal the engine
// recorded wins; otherwise BUSY or LOCKED become Locked, and any other failure becomes DiskIO.
// takeEngineRefusal also clears the stored refusal.
void Database::CloseToOneFile()
{
    if (!d) raiseNothing();
    if (!d->db) raiseClosed();
    const int folded = d->close();
    const QString refused = takeEngineRefusal();
    if (folded != SQLITE_OK && !refused.isEmpty()) raise(err::CannotOpen, refused);
    if (folded == SQLITE_BUSY || folded == SQLITE_LOCKED)
        raise(err::Locked, QStringLiteral("数据库 '%1' 还被其他连接打开着，它的日志未能并回文件。").arg(d->path));
    if (folded != SQLITE_OK)
        raise(err::DiskIO, QStringLiteral("数据库 '%1' 的日志未能并回文件。").arg(d->path));
}

// ---- DBEngine ----

Database DBEngine::OpenDatabase(const QString& name, bool exclusive, bool readOnly, const QString& connect)
{
    QFileInfo fi(name);
    // A dangling link counts as existing, so the open below reports it instead of FileNotFound.
    if (!fi.exists() && !fi.isSymLink()) raise(err::FileNotFound, QStringLiteral("找不到文件 '%1'。").arg(name));
    if (fi.isDir() && !fi.isSymLink()) raise(err::CannotOpen, plat::foreignNameText(name, plat::Foreign::Folder));
    QFile f(name);
    QString why;
    if (plat::openShared(f, plat::SharedAccess::Read, &why) != 0) raise(err::CannotOpen, why);
    QByteArray head = f.read(16);
    qint64 size = f.size();
    f.close();
    bool plain = head == QByteArray("SQLite format 3\0", 16);
    // A file with the 16-byte SQLite header is plain. Any other file must be a non-empty multiple
    // of 512 bytes and is opened as not plain. So a 4096-byte file without the header passes, and
    // a 1000-byte one raises NotADatabase.
    if (size == 0 || (!plain && size % 512 != 0))
        raise(err::NotADatabase, QStringLiteral("无法识别的数据库格式 '%1'。").arg(name));
    QString password = connectValue(connect, QStringLiteral("pwd"));
    // a file this user may not write opens read-only, as the engine opens a read-only file
    readOnly = readOnly || !mayWriteFile(name);
    // Copies on other machines share no memory: a register in a network folder is had by
    // one copy at a time, under its claim and the engine's exclusive locking.
    const bool remote = plat::onRemoteFileSystem(name);
    // Only a writable open on a remote file system takes a claim. A read-only one just raises if
    // someone else holds it.
    std::shared_ptr<Claim> claim;
    if (remote && readOnly) Claim::refuseIfClaimed(name);
    if (remote && !readOnly) claim = std::make_shared<Claim>(name);
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    std::shared_ptr<DatabaseData> d;
    try {
        d = openConnection(name, flags, password, !plain, exclusive || remote, claim);
        d->connect = withoutPassword(connect);
        if (exclusive || remote) {
            // A short transaction that reads the schema makes a locked or unreadable file fail
            // here, at open, rather than at first use.
            d->exec(QString::fromLatin1(readOnly ? "BEGIN" : "BEGIN EXCLUSIVE"));
            d->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            d->exec(QStringLiteral("COMMIT"));
        }
    } catch (const vb::Error& e) {
        if (d) d->close();
        if (remote && e.number() == err::Locked) raise(err::InUse, networkInUseText(name));
        throw;
    }
    return Database(d);
}

namespace {
// The new, empty file of a database, made here so that no one else may open it before it
// has the access it is given: accessOf's group and no wider mode (as its journals get).
void makeNewFile(const QString& name, const QString& accessOf)
{
    const QByteArray path = QFile::encodeName(name);
    const bool copied = !accessOf.isEmpty();
    // O_EXCL makes an existing file raise DatabaseExists. A copied access starts at 0600 until
    // takeRegisterAccess gives it accessOf's; otherwise the mode is 0644 under the umask.
    const int fd = plat::openSharedFile(path.constData(), O_RDWR | O_CREAT | O_EXCL, copied ? 0600 : 0644);
    if (fd < 0) {
        if (errno == EEXIST) raise(err::DatabaseExists, QStringLiteral("数据库 '%1' 已经存在。").arg(name));
        raise(err::CannotOpen, plat::sharedFileError(name, errno));
    }
    if (copied) plat::takeRegisterAccess(fd, accessOf);
    ::close(fd);
}
} // namespace

Database DBEngine::CreateDatabase(const QString& name, const QString& locale, int, const QString& accessOf)
{
    QFileInfo fi(name);
    if (fi.exists() || fi.isSymLink()) raise(err::DatabaseExists, QStringLiteral("数据库 '%1' 已经存在。").arg(name));
    if (!fi.absoluteDir().exists()) raise(err::CannotOpen, QStringLiteral("'%1' 不是一个有效的路径。").arg(name));
    bool found = false;
    QString langid = connectValue(locale, QStringLiteral("langid"), &found);
    // A non-blank locale must carry a langid key or mention pwd. So "abc" raises NotSupported,
    // while "pwd=x" passes.
    if (!locale.trimmed().isEmpty() && !found && !locale.contains(QLatin1String("pwd"), Qt::CaseInsensitive))
        raise(err::NotSupported, QStringLiteral("无效的区域设置参数 '%1'。").arg(locale));
    QString password = connectValue(locale, QStringLiteral("pwd"));
    // The file is made before the connection. Any failure afterwards closes the connection and
    // deletes the file and its journals.
    makeNewFile(name, accessOf);
    std::shared_ptr<DatabaseData> d;
    try {
        d = openConnection(name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, password, true);
        d->connect = withoutPassword(locale);
        // The catalogue and locale rows are written in one transaction, so a failed creation
        // leaves no half-written catalogue before the file is removed.
        atomically(d.get(), [&] {
            d->ensureCatalogue();
            d->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS _dao_info (key TEXT PRIMARY KEY, value TEXT)"));
            Stmt st(d->prepare(QStringLiteral("INSERT OR REPLACE INTO _dao_info VALUES ('locale', ?1)")));
            QByteArray u = d->connect.toUtf8();
            sqlite3_bind_text(st.s, 1, u.constData(), u.size(), SQLITE_TRANSIENT);
            int rc = sqlite3_step(st.s);
            if (rc != SQLITE_DONE) raiseSqlite(d->db, rc);
            if (chineseLocale(d->connect))
                d->exec(QStringLiteral("INSERT OR REPLACE INTO _dao_info VALUES ('collation', '%1')")
                            .arg(QLatin1String(kChineseOrder)));
        });
        chooseOrder(d.get());
    } catch (...) {
        if (d) d->close();
        RemoveDatabaseFile(name);
        throw;
    }
    return Database(d);
}

// removeJournalsOf removes only the journals that mayRemoveJournal allows. Then the "-close" file
// goes, and finally the database file.
void RemoveDatabaseFile(const QString& path)
{
    removeJournalsOf(path);
    QFile::remove(path + QLatin1String("-close"));
    QFile::remove(path);
}

void DBEngine::BeginTrans(int reads)
{
    // Each open database joins at its first statement, a read too (BEGIN IMMEDIATE there,
    // so a writer elsewhere waits boundedly, then 3228); one that is not used is not locked.
    if (g_level == 0) {
        // Only the outermost call sets the read mode and marks databases. A nested call's argument
        // is ignored, and a database opened during the transaction is not marked.
        g_sharedReads = reads == dbReadsShared;
        for (auto& d : liveDatabases()) d->inEngineTx = true;
    }
    ++g_level;
}

namespace {
void endOfEngineTransaction()
{
    // Nested levels leave the databases in the transaction; only reaching 0 ends it.
    if (g_level > 0) return;
    g_sharedReads = false;
    for (auto& d : liveDatabases()) d->endTransaction();
}
} // namespace

// Acts only on databases whose depth equals the current level, so those that never joined are
// skipped. At g_level 2, each joined database releases dao_tx1 and drops to depth 1. At g_level 1
// it drains keys and then commits.
void DBEngine::CommitTrans()
{
    if (g_level == 0)
        raise(err::NotInTransaction, QStringLiteral("没有开始事务就提交或回滚事务。"));
    int level = g_level - 1;
    for (auto& d : liveDatabases()) {
        if (d->txDepth != g_level) continue;
        if (level == 0) d->drainKeys();
        if (level == 0)
            d->exec(QStringLiteral("COMMIT"));
        else
            d->exec(QStringLiteral("RELEASE dao_tx%1").arg(level));
        --d->txDepth;
    }
    g_level = level;
    endOfEngineTransaction();
}

void DBEngine::Rollback()
{
    if (g_level == 0)
        raise(err::NotInTransaction, QStringLiteral("没有开始事务就提交或回滚事务。"));
    int level = g_level - 1;
    // Every database is still processed, and the level still lowered, before the first error is
    // rethrown.
    std::optional<vb::Error> first;
    for (auto& d : liveDatabases()) {
        if (d->txDepth != g_level) continue;
        d->detachAll();
        try {
            // In autocommit the engine has already ended the transaction, so issuing ROLLBACK
            // again would itself fail.
            if (sqlite3_get_autocommit(d->db)) {
                // the engine rolled it back itself (a write refused, a full disk)
            } else if (level == 0) {
                execOn(d->db, "ROLLBACK");
            } else {
                // ROLLBACK TO keeps the savepoint open, so RELEASE follows to remove it.
                execOn(d->db, QStringLiteral("ROLLBACK TO dao_tx%1").arg(level).toLatin1().constData());
                execOn(d->db, QStringLiteral("RELEASE dao_tx%1").arg(level).toLatin1().constData());
            }
        } catch (const vb::Error& e) {
            if (!first) first = e;
        }
        // Done even when the statements raised, so depths stay in step with g_level.
        --d->txDepth;
        d->invalidate();
    }
    g_level = level;
    endOfEngineTransaction();
    if (first) throw *first;
}

int DBEngine::TransactionLevel() { return g_level; }

void DBEngine::setBusyTimeout(int milliseconds)
{
    // A negative value becomes 0, which is also applied to every live connection.
    g_busyMs = std::max(0, milliseconds);
    for (auto& d : liveDatabases()) waitForLocks(d->db, g_busyMs);
}

int DBEngine::busyTimeout() { return g_busyMs; }

} // namespace dao
