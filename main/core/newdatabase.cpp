/*
 * Builds a new, password-protected database file. CreateNewDatabase refuses a path that already
 * exists, creates the file and lays out every table from schema::tables() through CreateTable. It
 * then seeds the SysInfo table inside one transaction with base-data placeholders, a discard
 * state, the first user and a numbering rule. Any failure after the file exists closes and removes
 * that file and rethrows, so a half-built database is not left behind. GeneratePassword supplies
 * the first user's password when none is given, and the result carries the path, name and password
 * actually used.
 */
#include "main/core/newdatabase.h"
#include "main/core/defaultrule.h"
#include "main/core/mdlmisc.h"
#include "main/core/password.h"
#include "main/core/schema.h"
#include "main/core/strings.h"
#include "main/core/usrinfos.h"
#include "platform/dao/dao.h"
#include "platform/dao/transaction.h"
#include <QDir>
#include <QFileInfo>
#include <openssl/rand.h>

namespace ostrel {

// Fields are appended to the table definition before it is appended to the database. Indexes are
// added afterwards by SQL because they need the table to exist. Only Text fields get a size
// (others pass -1), and Text and Memo fields accept empty strings rather than refusing them.
void CreateTable(dao::Database& db, const schema::Table& t)
{
    dao::TableDef td = db.CreateTableDef(QString::fromUtf16(t.name));
    for (const schema::Field& f : t.fields) {
        dao::Field fd = td.CreateField(QString::fromUtf16(f.name), f.kind, f.kind == schema::Text ? f.size : -1);
        fd.setRequired(f.required);
        if (f.kind == schema::Text || f.kind == schema::Memo)
            fd.setAllowZeroLength(true);
        td.Fields().Append(fd);
    }
    db.TableDefs().Append(td);
    for (const schema::Index& ix : t.indexes)
        db.Execute(QStringLiteral("CREATE ") + (ix.unique ? QStringLiteral("UNIQUE ") : QString()) +
                   QStringLiteral("INDEX ") + SqlName(QString::fromUtf16(ix.name)) + QStringLiteral(" ON ") +
                   SqlName(QString::fromUtf16(t.name)) + QStringLiteral(" (") +
                   SqlName(QString::fromUtf16(ix.column)) + QStringLiteral(");"));
}

namespace {

// Appends one SysInfo row and saves it at once; a null memo leaves the Memo field unset, while an
// empty but non-null one is written.
void addRow(dao::Recordset& rs, int id, const QString& type, int no, const QString& value, const QString& memo)
{
    rs.AddNew();
    rs.Fields(QStringLiteral("ID")).setValue(id);
    rs.Fields(QStringLiteral("Type")).setValue(type);
    rs.Fields(QStringLiteral("No")).setValue(no);
    rs.Fields(QStringLiteral("Value")).setValue(value);
    if (!memo.isNull())
        rs.Fields(QStringLiteral("Memo")).setValue(memo);
    rs.Update();
}

} // namespace

QString GeneratePassword(int length)
{
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // n excludes the string's terminating zero, so it counts the 55 symbols.
    const int n = int(sizeof(kAlphabet)) - 1;
    QString out;
    while (out.size() < length) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1)
            qFatal("no random bytes for a password");
        // Rejection sampling: with n = 55, 256 % 55 = 36, so only bytes 0..219 are used and each
        // symbol comes from exactly four byte values; bytes 220..255 are drawn again.
        if (b < 256 - 256 % n) // no bias
            out.append(QLatin1Char(kAlphabet[b % n]));
    }
    return out;
}

NewDatabaseResult CreateNewDatabase(const QString& folder, const QString& adminName, const QString& adminPassword)
{
    NewDatabaseResult r;
    r.path = QDir(folder).absoluteFilePath(QStringLiteral("Ostrel.mdb"));
    r.adminName = adminName;
    // An empty password means one is generated; the password used is returned so the caller can
    // show it.
    r.adminPassword = adminPassword.isEmpty() ? GeneratePassword() : adminPassword;
    if (HasOuterBlanks(r.adminPassword))
        throw vb::Error(kErrPasswordBlanks, Str(1094));
    // Checked before creating, so the cleanup below, which removes only a file this call created,
    // never deletes an existing database.
    if (QFileInfo::exists(r.path))
        throw vb::Error(dao::err::DatabaseExists, QStringLiteral("数据库文件[") + QDir::toNativeSeparators(r.path) +
                                                      QStringLiteral("]已经存在,不能覆盖。"));
    dao::Database db;
    try {
        db = dao::DBEngine::CreateDatabase(r.path, QString::fromLatin1(dao::dbLangChineseSimplified) +
                                                       QStringLiteral(";pwd=") + schema::databasePassword());
        for (const schema::Table& t : schema::tables())
            CreateTable(db, t);
        dao::Transaction tx;
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("SysInfo"), dao::dbOpenDynaset);
        int id = 0;
        // IDs are numbered from 1 in the order the rows are added.
        for (const QString& type : schema::baseDataTypes())
            addRow(rs, ++id, type, 0, QStringLiteral("未指定"), QString());
        // The discard command sets a device's condition to code 4.
        addRow(rs, ++id, QStringLiteral("State"), 4, QStringLiteral("报废"), QString());
        // An empty department line: every department.
        const QString memo = HashPassword(r.adminPassword) + QLatin1Char('\r') + QLatin1Char('\r') +
                             QStringLiteral("-1;-1;-1;-1;-1;-1;-1;-1;-1");
        addRow(rs, ++id, QStringLiteral("Users"), 3, adminName, memo);
        // A rule that numbers the first device at once.
        addRow(rs, ++id, QStringLiteral("CodeRule"), 0, QString(), DefaultCodeRule());
        rs.Close();
        KeepKeyMarks(db);
        tx.commit();
        db.Close();
    } catch (...) {
        // only a file made here (a refused create leaves what was there alone)
        if (!db.isNothing()) {
            // A failing Close is swallowed so the file is still removed and the original error,
            // not the close error, is rethrown.
            try {
                db.Close();
            } catch (...) {
            }
            dao::RemoveDatabaseFile(r.path);
        }
        throw;
    }
    return r;
}

} // namespace ostrel
