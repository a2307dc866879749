/*
 * Turns a set of column choices into a printed device list. The catalogue from ParseDeviceFields
 * gives each caption its Dev_Info column. PrintQuery selects and sorts those columns under the
 * filter that PrintCondition builds. PrintDeviceList then copies each row into a temporary table,
 * writing coded columns as their looked-up text, and hands that table to PrintList. The choices
 * also travel as text, one "caption;kind;selected" line each, which ParsePrintColumns reads and
 * PrintColumnsText writes; kind 0 is a plain column, kind 1 a coded one.
 */
#include "main/reports/ui/devicelistprint.h"
#include "main/core/mdlmisc.h"
#include "main/core/strings.h"
#include "main/core/devicefilter.h"
#include "main/reports/devicefields.h"
#include "main/reports/ui/printlist.h"
#include "platform/core/format.h"
#include "platform/core/vbrt.h"
#include "platform/dao/jetsql.h"
#include <QDateTime>
#include <QRegularExpression>

namespace ostrel {

namespace {

constexpr int kNothingChosen = 1074;
const QString kGroupCaption = QStringLiteral("设备组别");

// A chosen column: its heading, kind and Dev_Info column.
struct Chosen {
    QString heading;
    qint32 kind = 0;
    QString column;
    QString type;   // coded: the SysInfo Type
};

// The catalogue entry of a caption of the given kind: its column (and Type), or false.
bool catalogueEntry(const QString& caption, qint32 kind, QString* column = nullptr, QString* type = nullptr)
{
    FieldTable normal, coded;
    ParseDeviceFields(normal, coded);
    // Kind 0 reads the plain table, whose row 1 holds the column; kind 1 reads the coded table,
    // whose row 2 holds the column and row 1 the Type. Both tables are parsed again on every call.
    const FieldTable& t = kind == 0 ? normal : coded;
    if (kind != 0 && kind != 1)
        return false;
    const int i = t[0].indexOf(caption);
    if (i < 0)
        return false;
    if (column)
        *column = kind == 0 ? t[1][i] : t[2][i];
    if (type && kind == 1)
        *type = t[1][i];
    return true;
}

// Only selected columns are taken, in list order. A caption the catalogue lacks still yields an
// entry, with an empty column, because the lookup's result is not checked here.
QList<Chosen> chosenColumns(const PrintColumns& columns)
{
    QList<Chosen> chosen;
    const QStringList headings = PrintHeadings(columns);
    for (const PrintColumn& c : columns) {
        if (!c.selected)
            continue;
        Chosen ch;
        // PrintHeadings gives one heading per selected column in the same order, so the count
        // chosen so far indexes it.
        ch.heading = headings[chosen.size()];
        ch.kind = c.kind;
        catalogueEntry(c.caption, c.kind, &ch.column, &ch.type);
        chosen.append(ch);
    }
    return chosen;
}

bool isTextType(int type) { return type == dao::dbText || type == dao::dbChar || type == dao::dbMemo; }

} // namespace

PrintColumns DefaultPrintColumns()
{
    FieldTable normal, coded;
    ParseDeviceFields(normal, coded);
    PrintColumns l;
    // Every catalogue column is offered, plain ones first and none of them selected.
    for (const QString& c : normal[0])
        l.append({c, 0, false});
    for (const QString& c : coded[0])
        l.append({c, 1, false});
    return l;
}

void ParsePrintColumns(const QString& text, PrintColumns& into)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    for (const QString& line : text.split(lineBreak)) {
        const QStringList f = line.split(QLatin1Char(';'));
        // A line with fewer than three fields throws, and an empty line counts as one field.
        // Entries appended before it stay in into, and the column dialog shows them before passing
        // the error on.
        if (f.size() < 3)
            throw vb::Error::runtime(vb::errSubscript);
        const double kind = vb::Val(f[1]);
        // Kinds other than 0 and 1, and captions the catalogue lacks, are skipped without error.
        if ((kind != 0 && kind != 1) || !catalogueEntry(f[0], qint32(kind)))
            continue;
        into.append({f[0], qint32(kind), vb::Val(f[2]) != 0});
    }
}

QString PrintColumnsText(const PrintColumns& columns)
{
    QStringList lines;
    for (const PrintColumn& c : columns)
        lines << c.caption + QLatin1Char(';') + QString::number(c.kind) + QLatin1Char(';') +
                     QLatin1Char(c.selected ? '1' : '0');
    // Lines are joined with CR LF and no trailing break, e.g. "Name;0;1\r\nGroup;1;0", which the
    // reader's pattern splits back.
    return lines.join(QStringLiteral("\r\n"));
}

QString PrintCondition(const QString& viewWhere, const QString& filterText, const QString& departIds)
{
    QString condition = viewWhere;
    // viewWhere is taken as already holding its WHERE, or as empty. For viewWhere "", filter "A=1"
    // and a department condition D, the result is " Where (A=1) AND D".
    if (!filterText.trimmed().isEmpty()) {
        CheckUserFilter(filterText, kListWrapping);
        const QString filter = QLatin1Char('(') + filterText + QLatin1Char(')');
        condition = condition.isEmpty() ? QStringLiteral(" Where ") + filter : condition + QStringLiteral(" AND ") + filter;
    }
    const QString departs = DepartCondition(departIds);
    if (!departs.isEmpty())
        condition = condition.isEmpty() ? QStringLiteral(" WHERE ") + departs : condition + QStringLiteral(" AND ") + departs;
    return condition;
}

QStringList PrintHeadings(const PrintColumns& columns)
{
    bool plainGroup = false;
    for (const PrintColumn& c : columns)
        plainGroup = plainGroup || (c.selected && c.kind == 0 && c.caption == kGroupCaption);
    QStringList headings;
    for (const PrintColumn& c : columns)
        if (c.selected)
            headings << (plainGroup ? PrintHeading(c) : c.caption);
    return headings;
}

QString PrintHeading(const PrintColumn& column)
{
    return column.kind == 1 && column.caption == kGroupCaption ? QStringLiteral("所属组别") : column.caption;
}

QString PrintQuery(const PrintColumns& columns, const QString& condition)
{
    QStringList names;
    // E.g. columns X and Y give "SELECT [X],[Y] FROM [Dev_Info]", then the condition, then " ORDER
    // BY [X],[Y]", so rows sort by every chosen column in order.
    for (const Chosen& c : chosenColumns(columns))
        names << QLatin1Char('[') + c.column + QLatin1Char(']');
    const QString list = names.join(QLatin1Char(','));
    return QStringLiteral("SELECT ") + list + QStringLiteral(" FROM [Dev_Info]") + condition +
           QStringLiteral(" ORDER BY ") + list;
}

void PrintDeviceList(const PrintColumns& columns, const QString& viewWhere, const QString& filterText,
                     const QString& departIds)
{
    const QList<Chosen> chosen = chosenColumns(columns);
    if (chosen.isEmpty())
        throw vb::Error(vb::componentError(kNothingChosen), Str(kNothingChosen));
    QList<CodeTable> codes;
    for (const Chosen& c : chosen) {
        // There is one code table per chosen column at the same index. Plain columns, and coded
        // ones without a Type, get an empty table.
        codes.append(c.kind == 1 && !c.type.isEmpty() ? CodeList(c.type, false) : CodeTable());
    }

    const QString condition = PrintCondition(viewWhere, filterText, departIds);
    // Held while the query is opened and read.
    const dao::jetsql::WrappedNesting ours(kPrintWrapping);
    dao::Recordset query = RequireDatabase().OpenRecordset(PrintQuery(columns, condition), dao::dbOpenSnapshot);
    RecordsetCloser closeQuery(query);

    TempPrintDatabase tmp;
    for (int i = 0; i < chosen.size(); ++i) {
        // Plain columns keep the query's field type; coded columns hold looked-up text. Every text
        // type is stored as kPrintTextType.
        const int type = chosen[i].kind == 0 ? query.Fields(i).Type() : dao::dbText;
        AppendField(tmp.table(), chosen[i].heading, qint16(isTextType(type) ? kPrintTextType : type));
    }
    dao::Recordset rows = tmp.Create();
    RecordsetCloser closeRows(rows);
    {
        RowBatches batches;
        for (; !query.Eof(); query.MoveNext()) {
            rows.AddNew();
            for (int i = 0; i < chosen.size(); ++i) {
                const QVariant v = query.Fields(i).Value();
                rows.Fields(i).setValue(chosen[i].kind == 0 ? v : QVariant(LookupCode(codes[i], v, false)));
            }
            rows.Update();
            // Rows are counted in batches as they are added. The enclosing scope ends the batching
            // before the query is closed and the list printed.
            batches.added();
        }
        batches.finish();
    }
    // The query is closed before printing, while rows stays open because PrintList reads from it.
    CloseRecordset(query);
    PrintList(QStringLiteral("设备清单"), QDateTime::currentDateTime(), nullptr, &rows);
}

} // namespace ostrel
