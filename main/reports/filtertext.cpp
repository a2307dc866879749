/*
 * Builds and checks the device filter's condition text. SimpleCondition renders one column
 * comparison, choosing quoting and validation by field type, and raises a vb::Error when the value
 * does not suit the column. AppendCondition, TypedConditions and the length and syntax checks work
 * on the multi-line conditions box, which ComposeFilter collapses into one line and joins by AND
 * with an IN clause for each coded column that has codes. The coded selections go to a
 * tab-separated text through ComplexFiltersText and come back through LoadComplexFilters, which
 * passes each code list through WholeCodes.
 */
#include "main/reports/filtertext.h"
#include "main/core/devicefilter.h"
#include "main/core/mdlmisc.h"
#include "main/core/strings.h"
#include "platform/core/format.h"
#include "platform/core/vberror.h"
#include "platform/core/vbrt.h"
#include "platform/dao/dao.h"
#include <QRegularExpression>

namespace ostrel {

namespace {

constexpr int kBadValue = 1073;

// Every refusal in SimpleCondition goes through here, so they all carry the same component error
// number and the message Str gives for kBadValue.
[[noreturn]] void refuse() { throw vb::Error(vb::componentError(kBadValue), Str(kBadValue)); }

bool isText(int type) { return type == dao::dbText || type == dao::dbChar || type == dao::dbMemo; }
bool isDate(int type) { return type == dao::dbDate || type == 22; }

QString bracket(const QString& column) { return QLatin1Char('[') + column + QLatin1Char(']'); }

} // namespace

QString FilterQuote(int fieldType)
{
    if (isDate(fieldType))
        return QStringLiteral("#");
    if (isText(fieldType))
        return QStringLiteral("'");
    return QString();
}

QString SimpleCondition(const QString& column, const QString& op, const QString& value, int fieldType)
{
    CheckTypedText(value, QStringLiteral("值"));
    const QString c = bracket(column);
    // An empty value is never quoted as a literal: "=" becomes a NULL test (text also matching
    // ''), and any other operator is allowed only on text columns.
    if (value.isEmpty()) {
        if (op == u"=")
            return isText(fieldType) ? QStringLiteral("((") + c + QStringLiteral("='') OR (") + c +
                                           QStringLiteral(" IS NULL))")
                                     : QLatin1Char('(') + c + QStringLiteral(" IS NULL)");
        if (!isText(fieldType))
            refuse();
        return QLatin1Char('(') + c + op + QStringLiteral("'')");
    }
    QString v = value;
    // Doubling the quote keeps the value inside its literal, e.g. O'Brien becomes 'O''Brien'.
    if (isText(fieldType))
        v.replace(QLatin1Char('\''), QStringLiteral("''"));
    else if (isDate(fieldType)) {
        // "#" delimits the date literal, so a value holding one is refused even when it would
        // otherwise parse as a date.
        if (v.contains(QLatin1Char('#')) || !vb::IsDate(v))
            refuse();
    } else if (!vb::IsNumeric(v)) {
        refuse();
    }
    const QString q = FilterQuote(fieldType);
    // E.g. column 价格, op ">", value "100" on a numeric field gives ([价格]>100), with no quote
    // because FilterQuote returns "" for numbers.
    return QLatin1Char('(') + c + op + q + v + q + QLatin1Char(')');
}

bool BoxIsBlank(const QString& box) { return vb::Trim(box).isEmpty(); }

QString AppendCondition(const QString& box, const QString& condition)
{
    return BoxIsBlank(box) ? condition : box + QStringLiteral("\r\n AND ") + condition;
}

QString TypedConditions(const QString& box)
{
    // The two inner replacements turn each line break into one blank, and the single pass over
    // double blanks only halves them, e.g. "a\r\nAND  b" gives "a AND b", while three blanks
    // become two.
    return vb::Trim(vb::Replace(vb::Replace(vb::Replace(box, u"\r\n", u" "), u"\n", u" "), u"  ", u" "));
}

// E.g. 65,546 characters holding 10 CR LF pairs count as 65,536 and pass, while one character more
// is refused.
void CheckTypedLength(const QString& box)
{
    // a line break counts one, as it does in the box and in the statement
    if (box.size() - box.count(u"\r\n") > kMaxTypedChars)
        throw vb::Error(1000, QStringLiteral("过滤条件太长！最多只能输入 %1 个字符。").arg(kMaxTypedChars));
}

void CheckTypedConditions(const QString& box)
{
    CheckTypedLength(box);
    const QString typed = TypedConditions(box);
    if (!typed.isEmpty())
        CheckUserFilter(typed, 0);   // alone, so that a refusal quotes nothing but the typed text
}

QString ComposeFilter(const QString& box, const FieldTable& coded)
{
    const QString simple = TypedConditions(box);
    QString filter = simple.isEmpty() ? QString() : QLatin1Char('(') + simple + QLatin1Char(')');
    // coded is indexed by field, then row: [0] caption, [1] type, [2] column, [3] codes; value(0)
    // yields an empty list when there is no caption field, so the loop then adds nothing.
    for (int i = 0; i < coded.value(0).size(); ++i) {
        const QString codes = coded[3][i];
        if (codes.isEmpty())
            continue;
        // Stored codes are ";"-separated, so "2;5" on column Dep_ID becomes ([Dep_ID] IN (2,5)).
        const QString part = QStringLiteral("([") + coded[2][i] + QStringLiteral("] IN (") +
                             QString(codes).replace(QLatin1Char(';'), QLatin1Char(',')) + QStringLiteral("))");
        filter = filter.isEmpty() ? part : filter + QStringLiteral(" AND ") + part;
    }
    return filter;
}

QString ComplexFiltersText(const FieldTable& coded)
{
    QStringList rows;
    for (int i = 0; i < coded.value(0).size(); ++i)
        rows << QStringList{coded[0][i], coded[1][i], coded[2][i], coded[3][i]}.join(QLatin1Char('\t'));
    // Rows are joined by CR alone; LoadComplexFilters accepts CR, LF or CR LF when reading them
    // back.
    return rows.join(QLatin1Char('\r'));
}

void LoadComplexFilters(const QString& text, FieldTable& coded)
{
    static const QRegularExpression rowBreak(QStringLiteral("\r\n|\r|\n"));
    if (text.isEmpty())
        return;
    for (const QString& row : text.split(rowBreak)) {
        const QStringList f = row.split(QLatin1Char('\t'));
        if (f.size() < 4)
            continue;
        // Rows are matched to coded columns by caption; when two rows name the same caption, the
        // later one's codes win.
        const int i = coded.value(0).indexOf(f[0]);
        if (i >= 0)
            coded[3][i] = WholeCodes(f[3]);
    }
}

QString WholeCodes(const QString& codes)
{
    // One to nine digits with an optional minus sign, so each kept code fits a 32-bit integer;
    // toLongLong drops leading zeros, e.g. " 007" is kept as "7" while "12a" is dropped.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    QStringList kept;
    for (const QString& c : codes.split(QLatin1Char(';')))
        if (whole.match(c.trimmed()).hasMatch())
            kept << QString::number(c.trimmed().toLongLong());
    return kept.join(QLatin1Char(';'));
}

} // namespace ostrel
