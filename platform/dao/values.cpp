// The engine's errors, the column types, and values between QVariant and SQLite.
#include "platform/dao/internal.h"
#include "platform/dao/claim.h"
#include "platform/core/errtext.h"
#include "platform/core/format.h"
#include "platform/core/vbrt.h"
#include "platform/dao/sqlfunctions.h"
#include <cerrno>
#include <cmath>
#include <optional>

namespace dao::detail {

namespace {
// Source given to every error raise throws.
const QString kSource = QStringLiteral("DAO");
// Both out-of-space and quota-exceeded count as a full disk.
bool diskFull(int err) { return err == ENOSPC || err == EDQUOT; }
// The error a function of the layer raised inside a statement, until the statement reports it.
thread_local std::optional<vb::Error> t_pending;
} // namespace

[[noreturn]] void raise(int number, const QString& text)
{
    throw vb::Error(number, text, kSource);
}

[[noreturn]] void raiseNothing()
{
    raise(err::ObjectNotSet, vb::Error::runtimeText(vb::errObjectNotSet));
}

[[noreturn]] void raiseClosed()
{
    raise(err::ObjectInvalid, QStringLiteral("对象无效或已不再设置(已关闭)。"));
}

[[noreturn]] void raiseNoCurrent()
{
    raise(err::NoCurrentRecord, QStringLiteral("无当前记录。"));
}

// The engine error for an SQLite result code.
[[noreturn]] void raiseSqlite(sqlite3* db, int rc, const QString& context)
{
    // With a connection, its last message is used. Without one, only the generic text for rc is
    // used.
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // A failure inside jet_check reaches here as an SQLite error carrying the same text. When the
    // text matches, the original vb::Error is rethrown with its own number. The pending error is
    // cleared either way, so a stale one cannot match a later failure.
    if (t_pending) {
        vb::Error e = *t_pending;
        t_pending.reset();
        if (e.description() == msg) throw e;
    }
    // ext keeps the extended code for the constraint cases, and code keeps the primary code from
    // the low byte. For example, SQLITE_CONSTRAINT_UNIQUE (2067) & 0xff is 19, SQLITE_CONSTRAINT.
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    const int code = rc & 0xff;
    const int sys = db ? sqlite3_system_errno(db) : 0;   // the failed system call's errno
    // a write this copy may no longer make: the register is another's now
    const QString lost = takeLeaseRefusal();
    // A write refused by the lease reaches here as an I/O error, and the claim's reason replaces
    // the disk message.
    if (!lost.isEmpty() && code == SQLITE_IOERR) raise(err::InUse, lost);
    // For open, I/O and read-only failures, a reason from takeEngineRefusal wins over the generic
    // messages below.
    if (code == SQLITE_CANTOPEN || code == SQLITE_IOERR || code == SQLITE_READONLY) {
        // a name beside the file that the engine was refused: what lies there
        const QString refused = takeEngineRefusal();
        if (!refused.isEmpty()) raise(err::CannotOpen, refused);
    }
    // the statement is the program's text around what the user typed: messages do not quote it
    Q_UNUSED(context);
    // The prefix tests further down still see the start of SQLite's message.
    msg = vb::Excerpt(msg, 0, 200);
    // The primary code decides first. Only codes not handled here go on to matching the message
    // text.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        raise(err::Locked, QStringLiteral("数据库已被其他用户锁定，暂时不能读写，请稍后再试。"));
    case SQLITE_CONSTRAINT:
        // A NOT NULL failure, a unique or primary-key failure, and any other constraint each get
        // their own error.
        if (ext == SQLITE_CONSTRAINT_NOTNULL)
            raise(err::RequiredNull, QStringLiteral("字段不能包含 Null 值: %1").arg(msg));
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            raise(err::DuplicateKey,
                  QStringLiteral("更改未能保存: 会在索引、主关键字或关系中造成重复的值(%1)。").arg(msg));
        raise(3317, QStringLiteral("一个或多个值违反了表的规则，更改未能保存: %1").arg(msg));
    case SQLITE_NOTADB:
        raise(err::NotADatabase, QStringLiteral("无法识别的数据库格式。"));
    case SQLITE_CORRUPT:
        raise(err::NotADatabase, QStringLiteral("数据库文件已损坏或不是数据库。"));
    case SQLITE_CANTOPEN:
        // An open that failed on a full disk falls through to the disk-error case. Any other
        // failed open is a plain cannot-open.
        if (!diskFull(sys)) raise(err::CannotOpen, QStringLiteral("无法打开数据库文件或它旁边的日志文件。"));
        [[fallthrough]];
    case SQLITE_FULL:
        // SQLITE_FULL without a matching errno still reports the text for ENOSPC.
        raise(err::DiskIO, QStringLiteral("读写磁盘时出错: %1。").arg(plat::errnoText(diskFull(sys) ? sys : ENOSPC)));
    case SQLITE_READONLY:
    case SQLITE_PERM:
        raise(err::NotUpdatable, QStringLiteral("不能更新。数据库或对象为只读。"));
    case SQLITE_IOERR:
        if (diskFull(sys)) raise(err::DiskIO, QStringLiteral("读写磁盘时出错: %1。").arg(plat::errnoText(sys)));
        // Other I/O errors show the extended code, which tells, say, a failed write from a failed
        // read.
        raise(err::DiskIO, QStringLiteral("读写磁盘时出错（I/O 错误 %1）。").arg(ext));
    default:
        break;
    }
    // These match SQLite's English prefixes, and 14, 15 and 17 are their lengths, so "no such
    // table: t1" names t1.
    if (msg.startsWith(QLatin1String("no such table:")))
        raise(err::NoSuchTable, QStringLiteral("找不到输入表或查询 '%1'。").arg(msg.mid(14).trimmed()));
    if (msg.startsWith(QLatin1String("no such column:")))
        raise(err::TooFewParameters,
              QStringLiteral("参数不足。表达式中的名称 '%1' 不是字段名。").arg(msg.mid(15).trimmed()));
    if (msg.startsWith(QLatin1String("no such function:")))
        raise(err::UndefinedFunction, QStringLiteral("表达式中有未定义的函数: %1").arg(msg.mid(17).trimmed()));
    if (msg.contains(QLatin1String("already exists"))) {
        if (msg.startsWith(QLatin1String("index")))
            raise(err::IndexExists, QStringLiteral("索引已经存在: %1").arg(msg));
        raise(err::TableExists, QStringLiteral("对象已经存在: %1").arg(msg));
    }
    // SQLite's parser holds 100 entries, its trees 1000 levels, its joins 64 tables
    if (msg == QLatin1String("parser stack overflow") || msg.startsWith(QLatin1String("Expression tree is too large")) ||
        msg.startsWith(QLatin1String("at most 64 tables in a join")))
        raise(err::QueryTooComplex, QStringLiteral("查询过于复杂: 嵌套或连接太多，数据库引擎无法执行。"));
    if (msg.contains(QLatin1String("syntax error")) || msg.contains(QLatin1String("ambiguous")))
        raise(err::SyntaxInExpression, QStringLiteral("查询表达式语法错误: %1").arg(msg));
    // errors of the Jet functions keep the runtime's numbers
    struct Runtime { const char* prefix; int number; };
    // The Jet functions fail with runtime message texts. A message starting with one of them keeps
    // the runtime's error number.
    static const Runtime runtime[] = {{"无效的过程调用或参数", 5}, {"除数为零", 11}, {"无效使用 Null", 94},
                                      {"无效的模式字符串", 93}};
    for (const Runtime& r : runtime)
        if (msg.startsWith(QString::fromUtf8(r.prefix))) raise(r.number, msg);
    if (msg.startsWith(QStringLiteral("类型不匹配")))
        raise(3464, QStringLiteral("条件表达式中数据类型不匹配: %1").arg(msg));
    // Anything left unmatched becomes a generic engine error carrying SQLite's message.
    raise(err::Generic, QStringLiteral("数据库引擎错误: %1").arg(msg));
}

// Returns true on a row and false when done. Any other result is raised.
bool stepRow(sqlite3_stmt* st)
{
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) raiseSqlite(sqlite3_db_handle(st), rc);
    return rc == SQLITE_ROW;
}

// Removes one enclosing pair only: "[a]" gives a, while "[a" and "a]" stay as they are.
QString stripBrackets(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(u'[') && n.endsWith(u']'))
        n = n.mid(1, n.size() - 2);
    return n;
}

// For the text types, 255 is the character limit coerce applies when a field has no size. Memo and
// long binary give 0, meaning no limit.
int defaultSize(int type)
{
    switch (type) {
    case dbBoolean: case dbByte: return 1;
    case dbInteger: return 2;
    case dbLong: case dbSingle: return 4;
    case dbCurrency: case dbDouble: case dbDate: return 8;
    case dbText: case dbChar: return 255;
    case dbGUID: return 16;
    case dbBinary: return 255;
    default: return 0;
    }
}

// Text compares without case, and dates are stored as text in the form parseStoredDate reads.
QString declaredType(int type)
{
    switch (type) {
    case dbText: case dbMemo: case dbChar: case dbGUID: return QStringLiteral("TEXT COLLATE NOCASE");
    case dbDate: return QStringLiteral("TEXT");
    case dbBoolean: case dbByte: case dbInteger: case dbLong: return QStringLiteral("INTEGER");
    case dbCurrency: case dbSingle: case dbDouble: return QStringLiteral("REAL");
    case dbBinary: case dbLongBinary: return QStringLiteral("BLOB");
    default: return QString();
    }
}

// INT is tested first, so "BIGINT" is dbLong. A type containing both TEXT and DATE is dbText,
// because text is tested before dates. Example: "VARCHAR(10)" gives dbText and "DATETIME" gives
// dbDate. An unknown type gives 0.
int typeFromDeclared(const QString& decl)
{
    QString d = decl.toUpper();
    if (d.contains(QLatin1String("INT"))) return dbLong;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return dbText;
    if (d.contains(QLatin1String("BLOB"))) return dbLongBinary;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return dbDouble;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) return dbDate;
    return 0;
}

// A local date and time. Qt works out the zone's offset for every local QDateTime,
// which costs microseconds; the offset of a day is kept instead, unless it changes
// within that day.
QDateTime localDateTime(const QDate& date, const QTime& time)
{
    // No real offset equals INT_MIN, so it marks a day whose offset changes.
    constexpr int kVaries = INT_MIN;
    thread_local QHash<qint64, int> offsets;
    const qint64 day = date.toJulianDay();
    auto it = offsets.constFind(day);
    if (it == offsets.constEnd()) {
        // The cache belongs to this thread and is dropped whole past 50000 days, which bounds its
        // size.
        if (offsets.size() > 50000) offsets.clear();
        QDateTime first(date, QTime(0, 0)), last(date, QTime(23, 59, 59));
        // A day whose offset differs between 00:00 and 23:59:59, as on a daylight-saving change,
        // gets kVaries. Such a day goes through Qt's own per-value local time.
        int offset = first.isValid() && last.isValid() && first.offsetFromUtc() == last.offsetFromUtc()
                         ? first.offsetFromUtc()
                         : kVaries;
        it = offsets.insert(day, offset);
    }
    if (*it == kVaries) return QDateTime(date, time);
    // On a day with one offset, the result uses a fixed offset rather than local time.
    return QDateTime(date, time, Qt::OffsetFromUTC, *it);
}

// Fast reading of the stored date text "yyyy-MM-dd HH:mm:ss".
QDateTime parseStoredDate(const char* s, int n)
{
    auto dig = [&](int i) { return s[i] >= '0' && s[i] <= '9'; };
    // Only the exact 19-character form passes. Anything else returns an invalid QDateTime so the
    // caller can try a slower reading.
    if (n == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') {
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
            if (!dig(i)) return QDateTime();
        auto num = [&](int i, int len) { int v = 0; for (int k = 0; k < len; ++k) v = v * 10 + (s[i + k] - '0'); return v; };
        // A field out of range, such as month 13, makes the date invalid, and the result is
        // invalid too.
        QDate date(num(0, 4), num(5, 2), num(8, 2));
        QTime time(num(11, 2), num(14, 2), num(17, 2));
        if (date.isValid() && time.isValid())
            return localDateTime(date, time);
    }
    return QDateTime();
}

QString colText(sqlite3_stmt* st, int c)
{
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    // The byte count keeps embedded zero bytes. A NULL column gives a null QString.
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, c)) : QString();
}

// Reads a declared column default. Example: "'abc'" gives abc, " 12 " gives 12.0, and "TRUE" gives
// -1. Anything else, such as an expression, gives no value.
QVariant defaultFromText(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return QVariant();
    if (t.size() >= 2 && (t.startsWith(u'"') || t.startsWith(u'\'')) && t.endsWith(t[0]))
        return t.mid(1, t.size() - 2);
    bool ok = false;
    double d = t.toDouble(&ok);
    if (ok) return d;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return -1;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
    return QVariant();
}

namespace {

// Under the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double roundHalfEven(double d) { return std::nearbyint(d); }

[[noreturn]] void raiseOverflow(const FieldDef& f)
{
    raise(err::Overflow, QStringLiteral("数值字段溢出: 字段 '%1'。").arg(f.name));
}

[[noreturn]] void raiseMismatch(const FieldDef& f, const QVariant& v)
{
    // a number too large for any column ("1e400" read as a number) overflows
    if (v.typeId() == QMetaType::Double && std::isinf(v.toDouble()))
        raiseOverflow(f);
    raise(err::TypeMismatch, QStringLiteral("类型不匹配: 字段 '%1' 不能接受值 '%2'。").arg(f.name, vb::Excerpt(vb::CStr(v))));
}

// Booleans give -1 or 0. Numbers and parsable text give their value. Anything non-finite or of
// another type returns false, and the callers then raise a mismatch.
bool numberOf(const QVariant& v, double* out)
{
    switch (v.typeId()) {
    case QMetaType::Bool: *out = v.toBool() ? -1 : 0; return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::UChar:
    case QMetaType::SChar:
        *out = v.toDouble();
        return std::isfinite(*out);
    case QMetaType::QString: case QMetaType::QByteArray: {
        QString s = v.toString().trimmed();
        if (vb::PlainNumber(s, out))
            return true;
        bool ok = false;
        double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return false;
        *out = d;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// A value as the field keeps it (the type Value() returns); refuses what the type cannot take.
QVariant coerce(const FieldDef& f, const QVariant& v)
{
    // Null strings and byte arrays go on into the switch. Every other null or invalid value stores
    // Null.
    if (!v.isValid() || v.isNull()) {
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) return QVariant();
    }
    switch (f.type) {
    case dbText: case dbMemo: case dbChar: case dbGUID: {
        // Byte arrays are read as UTF-8, and other values use the runtime's string conversion.
        QString s = v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : vb::CStr(v);
        // The limit is f.size if set, else the type's default, so a dbText field with no size
        // takes 255 UTF-16 units. Memo has no length check.
        int limit = f.size > 0 ? f.size : defaultSize(f.type);
        // Characters that cannot be stored are refused before the length check.
        const qsizetype bad = vb::UnstorableChar(s);
        if (bad >= 0)
            raise(err::TypeMismatch, QStringLiteral("类型不匹配: 字段 '%1' 不能接受含有字符 %2 的文本。")
                                         .arg(f.name, vb::CharCode(s, bad)));
        if (f.type != dbMemo && limit > 0 && s.size() > limit)
            raise(err::FieldTooSmall,
                  QStringLiteral("字段 '%1' 太小，不能接受要添加的数据量(最多 %2 个字符)。")
                      .arg(f.name, QString::number(limit)));
        return s;
    }
    case dbBoolean: {
        // yes, no, on, off, true and false are accepted in any case after trimming. Other text
        // must read as a number, where nonzero means true.
        if (v.typeId() == QMetaType::QString) {
            QString s = v.toString().trimmed().toLower();
            if (s == u"true" || s == u"yes" || s == u"on") return true;
            if (s == u"false" || s == u"no" || s == u"off") return false;
        }
        double d;
        if (!numberOf(v, &d)) raiseMismatch(f, v);
        return d != 0;
    }
    case dbByte: case dbInteger: case dbLong: {
        double d;
        if (!numberOf(v, &d)) raiseMismatch(f, v);
        // Rounding comes before the range check, so 32767.5 becomes 32768 and overflows a
        // dbInteger, while 2.5 stores as 2.
        d = roundHalfEven(d);
        // The ranges are Byte 0..255, Integer -32768..32767, and Long the signed 32-bit range.
        double lo = f.type == dbByte ? 0 : f.type == dbInteger ? -32768 : -2147483648.0;
        double hi = f.type == dbByte ? 255 : f.type == dbInteger ? 32767 : 2147483647.0;
        if (d < lo || d > hi)
            raise(err::Overflow,
                  QStringLiteral("数值字段溢出: 字段 '%1' 不能接受 %2。").arg(f.name, vb::Excerpt(vb::CStr(v))));
        return int(d);
    }
    case dbCurrency: case dbSingle: case dbDouble: {
        double d;
        if (!numberOf(v, &d)) raiseMismatch(f, v);
        if (f.type == dbCurrency) {
            // The magnitude is checked first, then the value is rounded to four decimals: 1.23456
            // becomes 1.2346.
            if (std::fabs(d) > 922337203685477.0)
                raiseOverflow(f);
            d = std::nearbyint(d * 10000.0) / 10000.0;
        }
        // Passing through float drops precision, so 0.1 becomes 0.10000000149011612. A value
        // beyond float's range becomes infinite and overflows on the next line.
        if (f.type == dbSingle) d = double(float(d));
        if (!std::isfinite(d)) raiseOverflow(f);
        return d;
    }
    case dbDate: {
        // Blank text is a mismatch for a date, not Null.
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()) raiseMismatch(f, v);
        bool ok = false;
        QDateTime d = vb::toDate(v, &ok);
        // Years outside 100..9999 are refused.
        if (!ok || d.date().year() < 100 || d.date().year() > 9999) raiseMismatch(f, v);
        QTime t = d.time();
        // A value without milliseconds and not in UTC is kept as is. Otherwise it is rebuilt from
        // its date and whole seconds through localDateTime.
        if (t.msec() == 0 && d.timeSpec() != Qt::UTC) return d;
        return localDateTime(d.date(), QTime(t.hour(), t.minute(), t.second()));
    }
    case dbBinary: case dbLongBinary:
        // Text is stored as its UTF-8 bytes.
        if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
        if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
        raiseMismatch(f, v);
    default:
        // Field types without a case return the value unchanged.
        return v;
    }
}

// Binds by the value's own type. The column type only decides whether a byte array goes in as a
// blob or as text.
void bindValue(sqlite3_stmt* st, int i, int type, const QVariant& v)
{
    // As in coerce, a null string or byte array is bound as text, not as NULL.
    if (!v.isValid() || (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // true binds as -1, matching Jet's booleans and coerce's numbering.
        sqlite3_bind_int(st, i, v.toBool() ? -1 : 0);
        return;
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Short:
        sqlite3_bind_int64(st, i, v.toLongLong());
        return;
    case QMetaType::Double: case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        return;
    case QMetaType::QDateTime: case QMetaType::QDate: {
        QByteArray u = vb::dateToStored(v.toDateTime()).toUtf8();
        sqlite3_bind_text(st, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        // type 0, meaning no known column type, keeps the bytes as a blob.
        if (type == dbLongBinary || type == dbBinary || type == 0)
            sqlite3_bind_blob(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        return;
    }
    default: {
        QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, i, u.constData(), u.size(), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Reads by the field's type first. When the stored class does not fit that type, it falls back to
// the stored class, so a Long column holding text returns the text.
QVariant readColumn(sqlite3_stmt* st, int c, int type)
{
    int t = sqlite3_column_type(st, c);
    if (t == SQLITE_NULL) return QVariant();
    switch (type) {
    case dbText: case dbMemo: case dbChar: case dbGUID:
        return colText(st, c);
    case dbBoolean:
        // Any nonzero integer reads back as true, including the -1 stored for true.
        return sqlite3_column_int64(st, c) != 0;
    case dbByte: case dbInteger: case dbLong:
        if (t == SQLITE_INTEGER) return int(sqlite3_column_int64(st, c));
        break;
    case dbCurrency: case dbSingle: case dbDouble:
        if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) return sqlite3_column_double(st, c);
        break;
    case dbDate:
        if (t == SQLITE_TEXT) {
            // The stored form is tried first, then the runtime's general date reading. Text that
            // is no date comes back as text.
            QDateTime d = parseStoredDate(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c));
            if (d.isValid()) return d;
            bool ok = false;
            QString s = colText(st, c);
            d = vb::toDate(s, &ok);
            return ok ? QVariant(d) : QVariant(s);
        }
        break;
    case dbBinary: case dbLongBinary:
        if (t == SQLITE_BLOB || t == SQLITE_TEXT)
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
        break;
    default:
        break;
    }
    switch (t) {
    case SQLITE_INTEGER: {
        qint64 n = sqlite3_column_int64(st, c);
        // Integers that fit in an int come back as int, and larger ones as qlonglong.
        if (n >= INT_MIN && n <= INT_MAX) return int(n);
        return qlonglong(n);
    }
    case SQLITE_FLOAT: return sqlite3_column_double(st, c);
    case SQLITE_TEXT: return colText(st, c);
    // Blobs come back as bytes.
    default: return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    }
}

// LongLong maps to dbDouble, and any type not listed maps to dbText.
int typeOfValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return dbBoolean;
    case QMetaType::Int: return dbLong;
    case QMetaType::LongLong: case QMetaType::Double: return dbDouble;
    case QMetaType::QDateTime: return dbDate;
    case QMetaType::QByteArray: return dbLongBinary;
    default: return dbText;
    }
}

namespace {

// jet_check(value, type, size, allowZeroLength, name): the value as a column of that
// type stores it, or the error Update would raise.
void fnCheck(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // The arguments come in the order of the signature above. The name is used only in messages.
    FieldDef f;
    f.type = sqlite3_value_int(argv[1]);
    f.size = sqlite3_value_int(argv[2]);
    f.allowZeroLength = sqlite3_value_int(argv[3]) != 0;
    f.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[4])));
    try {
        QVariant v = coerce(f, sqlValue(argv[0]));
        // The zero-length rule applies only to non-null text, so Null passes here.
        if (isTextType(f.type) && !f.allowZeroLength && v.isValid() && v.toString().isEmpty())
            raise(err::ZeroLength, QStringLiteral("字段 '%1' 不能是零长度字符串。").arg(f.name));
        // Results take the forms bindValue uses: -1 or 0 for booleans, stored text for dates, and
        // blobs for bytes.
        switch (v.typeId()) {
        case QMetaType::UnknownType: sqlite3_result_null(ctx); break;
        case QMetaType::Bool: sqlite3_result_int(ctx, v.toBool() ? -1 : 0); break;
        case QMetaType::Int: sqlite3_result_int64(ctx, v.toLongLong()); break;
        case QMetaType::Double: sqlite3_result_double(ctx, v.toDouble()); break;
        case QMetaType::QByteArray: {
            QByteArray b = v.toByteArray();
            sqlite3_result_blob(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray u = (v.typeId() == QMetaType::QDateTime ? vb::dateToStored(v.toDateTime()) : v.toString()).toUtf8();
            sqlite3_result_text(ctx, u.constData(), u.size(), SQLITE_TRANSIENT);
            break;
        }
        }
    } catch (const vb::Error& e) {
        // The error is kept for this thread before SQLite gets its text. raiseSqlite rethrows it
        // when the same text comes back, so the caller sees the field's own error number.
        t_pending = e;
        QByteArray u = e.description().toUtf8();
        sqlite3_result_error(ctx, u.constData(), u.size());
    }
}

} // namespace

void registerChecks(sqlite3* db)
{
    // SQLITE_DETERMINISTIC allows the function inside CHECK constraints and indexed expressions.
    sqlite3_create_function_v2(db, "jet_check", 5, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnCheck, nullptr,
                               nullptr, nullptr);
}

} // namespace dao::detail
