/*
 * Holds the program-wide database and messaging objects and the helpers that build SQL from
 * values, keep keys from being given twice, and read the SysInfo code lists. GetNewID reads a
 * table's highest key and its mark in KeyMarks and raises the mark inside one transaction. The
 * deletion helpers call KeepKeyMarks before deleting, so a deleted key is not given out again.
 * SysInfoText, StoreSysInfo, CodeList and CodeValue read or write SysInfo rows by Type, and
 * LookupCode reads the tables CodeList returns. Helpers that need gDatabase reach it through
 * RequireDatabase, so OpenMainDatabase must run before them.
 */
#include "main/core/mdlmisc.h"
#include "main/core/devicetable.h"
#include "main/core/newdatabase.h"
#include "main/core/schema.h"
#include "main/core/strings.h"
#include "platform/core/app.h"
#include "platform/core/format.h"
#include "platform/core/vbrt.h"
#include "platform/dao/retry.h"
#include "platform/dao/transaction.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

QString gAppName;
dao::Database gDatabase;
cindral::Hub* gMsgHub = nullptr;
cindral::Messenger* gMessenger = nullptr;

namespace {

// A blank column name means the [Value] column.
QString columnOrValue(const QString& column) { return column.isEmpty() ? QStringLiteral("Value") : column; }

} // namespace

bool NumberOf(const QVariant& v, double* out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    double d = 0;
    // Numeric and bool variants convert directly, with true as 1. Every other type goes through
    // its trimmed text, so " 12 " gives 12 and "abc" gives false.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool: case QMetaType::Short:
        d = v.toDouble(&ok);
        break;
    default:
        d = v.toString().trimmed().toDouble(&ok);
        break;
    }
    // On failure, *out keeps its old value.
    if (ok && out)
        *out = d;
    return ok;
}

bool SameValue(const QVariant& a, const QVariant& b)
{
    double x = 0, y = 0;
    // Numbers compare by value, so "3", " 3.0" and 3 are all equal. When either side is not a
    // number, the texts are compared exactly.
    if (NumberOf(a, &x) && NumberOf(b, &y))
        return x == y;
    return a.toString() == b.toString();
}

dao::Database& RequireDatabase()
{
    // Raises errObjectNotSet while gDatabase holds no database.
    if (gDatabase.isNothing())
        throw vb::Error::runtime(vb::errObjectNotSet);
    return gDatabase;
}

void CloseRecordset(dao::Recordset& rs)
{
    try {
        if (!rs.isNothing()) {
            // A pending AddNew or Edit is cancelled so the pending row is dropped rather than
            // saved. All errors are swallowed, because this runs on clean-up paths.
            if (rs.EditMode() != dao::dbEditNone)
                rs.CancelUpdate();
            rs.Close();
        }
    } catch (...) {
    }
}

void InvalidInput(const QString& label)
{
    throw vb::Error(1000, QStringLiteral("数据不合法！") + label);
}

void CheckTypedText(const QString& text, const QString& label)
{
    // UnstorableChar gives the index of the first bad character, or a negative number when there
    // is none.
    if (vb::UnstorableChar(text) >= 0)
        InvalidInput(label);
}

QVariant AmountOf(const QString& text, const QString& label)
{
    // A box of blanks stores Null rather than 0.
    if (text.trimmed().isEmpty())
        return QVariant();
    double d = 0;
    if (!vb::WholeNumber(text, &d))
        InvalidInput(label);
    return d;
}

void SetFieldAs(const dao::Field& field, const QVariant& value, const QString& label)
{
    try {
        field.setValue(value);
    } catch (const vb::Error& e) {
        // The engine's message names the column as 字段 'Name'. The first such mention is replaced
        // by the label, and the error keeps its number and source; a message that does not name
        // the column is rethrown unchanged.
        const QString column = QStringLiteral("字段 '%1'").arg(field.Name());
        QString text = e.description();
        const qsizetype at = text.indexOf(column);
        if (at < 0)
            throw;
        throw vb::Error(e.number(), text.replace(at, column.size(), QStringLiteral("字段 '%1'").arg(label)), e.source());
    }
}

int TextColumnSize(const QString& table, const QString& column)
{
    const dao::Field f = RequireDatabase().TableDefs().Item(table).Fields().Item(column);
    // Non-text columns and text columns of size 0 both give 0, meaning no limit.
    return f.Type() == dao::dbText && f.Size() > 0 ? f.Size() : 0;
}

QString SqlText(const QString& value)
{
    QString s = value;
    // For example, O'Neil becomes 'O''Neil'.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString SqlNumber(const QVariant& value)
{
    double d = 0;
    // Null, non-numeric text, infinity and NaN all raise error 13.
    if (!NumberOf(value, &d) || !std::isfinite(d))
        throw vb::Error::runtime(vb::errTypeMismatch);
    // Whole values below 2^53 in magnitude convert to qint64 exactly, so 3.0 prints as "3". Other
    // values use 17 significant digits, so the text reads back as the same double; 2.5 stays
    // "2.5".
    if (d == std::floor(d) && std::fabs(d) < 9.007199254740992e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 17);
}

QString LiteralLikePattern(const QString& filter)
{
    QString pattern;
    pattern.reserve(filter.size());
    for (const QChar c : filter) {
        // For example, "a*b#[c" becomes "a[*]b[#][[]c", while "?" and "]" pass unchanged.
        if (c == QLatin1Char('*') || c == QLatin1Char('#') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

QString SqlName(const QString& name)
{
    // Names holding either bracket are refused, since a "]" would end the bracketed name early.
    if (name.isEmpty() || name.contains(QLatin1Char(']')) || name.contains(QLatin1Char('[')))
        throw vb::Error::runtime(vb::errInvalidCall);
    return QLatin1Char('[') + name + QLatin1Char(']');
}

void OpenMainDatabase()
{
    const QString path = plat::appFile(QStringLiteral("Ostrel.mdb"));
    // opening writes nothing: key marks are kept where keys are taken and rows deleted
    gDatabase = dao::DBEngine::OpenDatabase(path, false, false, schema::connectString());
}

namespace {

// The highest key of table.column; 0 for an empty table.
qint64 highestKey(dao::Database& db, const QString& table, const QString& column)
{
    // The TOP 1 with a descending sort reads the highest key. An empty table or a Null top value
    // counts as 0, and a fractional key is floored.
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT TOP 1 ") + SqlName(column) + QStringLiteral(" FROM ") +
                                             SqlName(table) + QStringLiteral(" ORDER BY ") + SqlName(column) +
                                             QStringLiteral(" DESC;"),
                                         dao::dbOpenSnapshot);
    RecordsetCloser closer(rs);
    if (rs.Eof() || rs.Fields(0).Value().isNull())
        return 0;
    double d = 0;
    if (!NumberOf(rs.Fields(0).Value(), &d))
        throw vb::Error::runtime(vb::errTypeMismatch);
    return qint64(std::floor(d));
}

QString markRow(const QString& table, const QString& column)
{
    // Both names go through SqlText, so a quote in them cannot end the literal.
    return QStringLiteral(" WHERE [TableName]=") + SqlText(table) + QStringLiteral(" AND [ColumnName]=") + SqlText(column) +
           QLatin1Char(';');
}

// The mark of table.column: the highest of its rows (a copy without indexes may hold two);
// -1 without one. A register made before marks were kept gets its table KeyMarks here,
// inside the caller's transaction.
qint64 markOf(dao::Database& db, const QString& table, const QString& column)
{
    const QString sql = QStringLiteral("SELECT [LastKey] FROM [KeyMarks]") + markRow(table, column);
    dao::Recordset rs;
    try {
        // A missing KeyMarks table is created inside the caller's transaction, and the column
        // counts as having no mark yet.
        rs = db.OpenRecordset(sql, dao::dbOpenSnapshot);
    } catch (const vb::Error& e) {
        if (e.number() != dao::err::NoSuchTable)
            throw;
        CreateTable(db, schema::keyMarks());
        return -1;
    }
    RecordsetCloser closer(rs);
    qint64 mark = -1;
    // Duplicate rows are folded together by taking the largest LastKey.
    for (; !rs.Eof(); rs.MoveNext())
        mark = std::max(mark, qint64(rs.Fields(0).Value().toLongLong()));
    return mark;
}

// Sets the mark of table.column, which is `old` now (markOf).
void storeMark(dao::Database& db, const QString& table, const QString& column, qint64 old, qint64 mark)
{
    // GetNewID hands keys out as qint32, so a mark beyond that range raises error 6 before
    // anything is written.
    if (mark > std::numeric_limits<qint32>::max())
        throw vb::Error::runtime(vb::errOverflow);
    // old is -1 exactly when markOf found no row, so the mark is inserted the first time and
    // updated afterwards.
    if (old >= 0)
        db.Execute(QStringLiteral("UPDATE [KeyMarks] SET [LastKey]=") + QString::number(mark) + markRow(table, column));
    else
        db.Execute(QStringLiteral("INSERT INTO [KeyMarks] ([TableName],[ColumnName],[LastKey]) VALUES (") +
                   SqlText(table) + QLatin1Char(',') + SqlText(column) + QLatin1Char(',') + QString::number(mark) +
                   QStringLiteral(");"));
}

} // namespace

QVariant GetNewID(const QString& table, const QString& column)
{
    dao::Database& db = RequireDatabase();
    dao::Transaction tx;   // no other copy takes a key between the reads and the raised mark
    const qint64 highest = highestKey(db, table, column);
    const qint64 mark = markOf(db, table, column);
    // For example, keys up to 41 with mark 45 (rows 42 to 45 deleted) give 46, and an empty table
    // without a mark gives max(-1, 0) + 1 = 1.
    const qint64 next = std::max(mark, highest) + 1;
    storeMark(db, table, column, mark, next);
    tx.commit();
    return QVariant(qint32(next));
}

void RaiseKeyMark(const QString& table, const QString& column, qint64 key)
{
    dao::Database& db = RequireDatabase();
    dao::Transaction tx;
    const qint64 mark = markOf(db, table, column);
    // The mark only ever rises here; a key at or below it leaves KeyMarks unchanged.
    if (key > mark)
        storeMark(db, table, column, mark, key);
    tx.commit();
}

void KeepKeyMarks(dao::Database& db, const QStringList& tables)
{
    for (const schema::Table& t : schema::tables()) {
        const QString table = QString::fromUtf16(t.name);
        // Tables without a key column are skipped, and names match case-insensitively; an empty
        // list means every schema table.
        if (!t.key || (!tables.isEmpty() && !tables.contains(table, Qt::CaseInsensitive)))
            continue;
        const QString column = QString::fromUtf16(t.key);
        const qint64 mark = markOf(db, table, column), highest = highestKey(db, table, column);
        // Only a mark behind the highest key is raised, so an empty table without a mark gets a
        // row with LastKey 0.
        if (mark < highest)
            storeMark(db, table, column, mark, highest);
    }
}

QString LookupCode(const CodeTable& table, const QVariant& no, bool indexed)
{
    if (no.isNull() || !no.isValid())
        return QString();
    // In the pair form, the first code equal to `no` by SameValue wins; a table without both rows
    // gives "".
    if (!indexed) {
        if (table.size() < 2)
            return QString();
        for (int i = 0; i < table[0].size(); ++i)
            if (SameValue(table[0][i], no))
                return table[1].value(i);
        return QString();
    }
    double d = 0;
    if (!NumberOf(no, &d))
        throw vb::Error::runtime(vb::errTypeMismatch);
    // In the indexed form, the code is rounded, so 2.6 reads entry 3. A code outside the row, or
    // an empty table, raises a subscript error.
    const qint64 code = qRound64(d);
    if (table.isEmpty() || code < 0 || code >= table[0].size())
        throw vb::Error::runtime(vb::errSubscript);
    return table[0][int(code)];
}

QString SysInfoText(const QString& type, const QString& defaultText, dao::Database* database, const QString& column)
{
    const QString col = columnOrValue(column);
    // The database is chosen and the query opened inside the lambda, so each retry starts afresh.
    return dao::retryLocked([&] {
        dao::Database& db = database && !database->isNothing() ? *database : RequireDatabase();
        // When several rows share the Type, the one with the lowest ID wins.
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT TOP 1 * FROM [SysInfo] WHERE Type=") +
                                                 SqlText(type) + QStringLiteral(" ORDER BY [ID];"),
                                             dao::dbOpenSnapshot);
        QString result = defaultText;
        if (!rs.Eof())
            result = rs.Fields(col).Value().toString();
        rs.Close();
        return result;
    });
}

void StoreSysInfo(const QString& type, const QString& value, const QString& column)
{
    dao::Transaction tx;   // no other copy adds the row or takes its key meanwhile
    dao::Recordset rs = RequireDatabase().OpenRecordset(QStringLiteral("SELECT TOP 1 * FROM [SysInfo] WHERE Type=") +
                                                            SqlText(type) + QStringLiteral(" ORDER BY [ID];"),
                                                        dao::dbOpenDynaset);
    // A missing row is added with the next SysInfo ID, taken while this transaction is open,
    // together with its Type.
    if (rs.Eof()) {
        const QVariant id = GetNewID(QStringLiteral("SysInfo"), QStringLiteral("ID"));
        rs.AddNew();
        rs.Fields(QStringLiteral("ID")).setValue(id);
        rs.Fields(QStringLiteral("Type")).setValue(type);
    } else {
        rs.Edit();
    }
    rs.Fields(columnOrValue(column)).setValue(value);
    rs.Update();
    rs.Close();
    tx.commit();
}

CodeTable CodeList(const QString& type, bool indexed)
{
    constexpr qint64 kMaxIndexedCode = 1000000;
    dao::Recordset rs = RequireDatabase().OpenRecordset(
        QStringLiteral("SELECT [No], [Value] FROM [SysInfo] WHERE [Type]=") + SqlText(type) +
            QStringLiteral(" ORDER BY [No];"),
        dao::dbOpenSnapshot);
    QList<QPair<QVariant, QString>> rows;
    while (!rs.Eof()) {
        rows.append({rs.Fields(0).Value(), rs.Fields(1).Value().toString()});
        rs.MoveNext();
    }
    rs.Close();
    if (rows.isEmpty())
        return CodeTable();
    if (!indexed) {
        CodeTable t(2);
        for (const auto& r : rows) {
            t[0].append(r.first.toString());
            t[1].append(r.second);
        }
        return t;
    }
    double highest = 0;
    // Rows are sorted by No, so the last one holds the highest code. It must be a number from 0 to
    // 1000000, or a subscript error is raised.
    if (!NumberOf(rows.last().first, &highest) || highest < 0 || highest > kMaxIndexedCode)
        throw vb::Error::runtime(vb::errSubscript);
    CodeTable t(1);
    // For example, codes 0, 2 and 5 give six entries, with entries 1, 3 and 4 left "".
    t[0] = QStringList(int(highest) + 1, QString());
    for (const auto& r : rows) {
        double c = 0;
        // Codes that are not numbers are skipped, and a fractional code is truncated by int().
        if (NumberOf(r.first, &c) && c >= 0 && c <= highest)
            t[0][int(c)] = r.second;
    }
    return t;
}

QString CodeValue(const QString& type, const QVariant& no)
{
    // Null, invalid or empty codes give "" without a query; any other code that is not a number
    // raises error 13 in SqlNumber.
    if (no.isNull() || !no.isValid() || no.toString().isEmpty())
        return QString();
    dao::Recordset rs = RequireDatabase().OpenRecordset(
        QStringLiteral("SELECT TOP 1 [Value] FROM [SysInfo] WHERE [Type]=") + SqlText(type) +
            QStringLiteral(" AND [No]=") + SqlNumber(no) + QStringLiteral(";"),
        dao::dbOpenSnapshot);
    const QString result = rs.Eof() ? QString() : rs.Fields(0).Value().toString();
    rs.Close();
    return result;
}

void DeleteDeviceRows(qint32 devId, const std::function<void(const QString&)>& status)
{
    dao::Database& db = RequireDatabase();
    dao::Transaction tx;
    // The device is checked inside the transaction, before any marks are raised or rows deleted.
    devices::RequireDevice(devId);
    // Marks are raised before the deletes so that the keys of the deleted rows are not given out
    // again.
    KeepKeyMarks(db);
    dao::TableDefs defs = db.TableDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const dao::TableDef td = defs.Item(i);
        const QString name = td.Name();
        if (status)
            status(QStringLiteral("搜索数据表:") + name + QStringLiteral(".."));
        bool hasDevId = false;
        const dao::Fields fields = td.Fields();
        // Column names are compared case-insensitively; tables without a Dev_ID column are left
        // alone.
        for (int f = 0; f < fields.Count() && !hasDevId; ++f)
            hasDevId = fields.Item(f).Name().compare(QLatin1String("Dev_ID"), Qt::CaseInsensitive) == 0;
        if (hasDevId)
            db.Execute(QStringLiteral("DELETE * FROM ") + SqlName(name) + QStringLiteral(" WHERE [Dev_ID]=") +
                       QString::number(devId) + QStringLiteral(";"));
    }
    tx.commit();
}

void ClearDeviceTables(const std::function<void(const QString&)>& status)
{
    dao::Database& db = RequireDatabase();
    dao::Transaction tx;
    KeepKeyMarks(db);
    // The list of tables is fixed; SysInfo and KeyMarks are not in it, so codes and marks survive.
    for (const QString& table : QStringLiteral("Checks;Dev_Docs;Dev_Info;Discard;Maintain;Transfer").split(QLatin1Char(';'))) {
        if (status)
            status(table);
        db.Execute(QStringLiteral("DELETE * FROM ") + SqlName(table) + QLatin1Char(';'));
    }
    tx.commit();
}

namespace {

// Where a history row is: "table where Dev_ID=devId AND ID=id", the table a plain name.
QString historyRow(qint32 devId, qint32 id, const QString& table)
{
    if (table.isEmpty())
        throw vb::Error::runtime(vb::errInvalidCall);
    // The table name is spliced without brackets, so only letters, digits and "_" are allowed, and
    // an empty name is refused.
    for (QChar c : table)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            throw vb::Error::runtime(vb::errInvalidCall);
    return table + QStringLiteral(" where Dev_ID=") + QString::number(devId) + QStringLiteral(" AND ") +
           QStringLiteral("ID=") + QString::number(id);
}

} // namespace

void DeleteHistoryRecord(qint32 devId, qint32 id, const QString& table)
{
    const QString row = historyRow(devId, id, table);
    dao::Transaction tx;
    // Only the named table's mark is raised before its row is deleted.
    KeepKeyMarks(RequireDatabase(), {table});
    // Execute returns the number of rows affected. Zero means the row was already gone, and the
    // error is raised before the commit.
    if (RequireDatabase().Execute(QStringLiteral("Delete from ") + row) == 0) {
        const int gone = table.compare(QLatin1String("Dev_Docs"), Qt::CaseInsensitive) == 0 ? 1080 : 1095;
        throw vb::Error(vb::componentError(gone), Str(gone));
    }
    tx.commit();
}

bool HistoryRecordStored(qint32 devId, qint32 id, const QString& table)
{
    dao::Recordset rs =
        RequireDatabase().OpenRecordset(QStringLiteral("SELECT ID FROM ") + historyRow(devId, id, table), dao::dbOpenSnapshot);
    // Finding any row means the record is stored.
    const bool found = !rs.Eof();
    rs.Close();
    return found;
}

} // namespace ostrel
