// .xlsx: the XML parts of its zip package (package.h). The workbook is found through the
// package relations, its sheets through the workbook's; cells read as the sheet streams by.
#include "platform/extdb/extdb.h"
#include "platform/extdb/package.h"
#include "platform/extdb/plainxml.h"
#include "platform/extdb/sharedtexts.h"
#include "platform/extdb/sheet.h"
#include "platform/core/vberror.h"
#include <QDateTime>
#include <QHash>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace extdb {
namespace {

// These cap the bytes read from a part, and the highest row number and column count a sheet may
// use; anything past them is refused.
constexpr qint64 kMaxStringsSize = qint64(256) << 20;  // shared strings
constexpr qint64 kMaxSheetSize = qint64(2048) << 20;   // a sheet
constexpr qint64 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// "_xHHHH_" escapes decoded: exactly four hex digits, no sign, space or "0x".
void unescape(QString& text)
{
    // True when at starts a whole escape: seven characters whose last is an underscore, with four
    // ASCII hex digits after "_x".
    const auto escape = [&](qsizetype at) {
        if (at + 7 > text.size() || text.at(at + 6) != u'_')
            return false;
        for (qsizetype i = at + 2; i < at + 6; ++i)
            if (text.at(i).unicode() >= 0x80 || !std::isxdigit(text.at(i).unicode()))
                return false;
        return true;
    };
    qsizetype at = text.indexOf(QLatin1String("_x"));
    while (at >= 0) {
        if (escape(at)) {
            // The four checked digits become one UTF-16 code unit; "_x0041_" becomes "A".
            const uint code = text.mid(at + 2, 4).toUInt(nullptr, 16);
            text.replace(at, 7, QChar(char16_t(code)));
            // The search resumes after the decoded character, so that character never opens a new
            // escape. "_x005F_x0041_" gives "_x0041_" as literal text.
            at = text.indexOf(QLatin1String("_x"), at + 1);
        } else {
            // Not an escape, so the search moves past this "_x".
            at = text.indexOf(QLatin1String("_x"), at + 2);
        }
    }
}

// The text of the element just started and of every element inside it, read without
// recursion (QXmlStreamReader's own reading recurses once per level of nesting).
QString elementText(QXmlStreamReader& xml)
{
    QString text;
    // depth counts open elements. The loop ends when the starting element closes, or earlier at
    // the end or an error of the input, and returns whatever text was read.
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference: text += xml.text(); break;
        default: break;
        }
    }
    return text;
}

// Text of a string item: its <t> runs, phonetic runs left out; "_xHHHH_" escapes decoded.
QString readRichText(QXmlStreamReader& xml)
{
    // The item ends at the end element that bears its own name.
    const QString end = xml.name().toString();
    QString text;
    // This counts the open rPh elements, so text is taken only outside every phonetic run.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && !phonetic)
                text += elementText(xml);
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    unescape(text);
    return text;
}

// A short value of a plain sheet as UTF-16, on the stack when ASCII.
class Wide {
public:
    explicit Wide(QByteArrayView bytes)
    {
        // Any byte at or above 0x80 sends the whole value through UTF-8 decoding. Otherwise each
        // byte widens to one unit in the inline buffer, which needs no heap up to 32 characters.
        for (char c : bytes)
            if (uchar(c) >= 0x80) {
                m_text = QString::fromUtf8(bytes);
                return;
            }
        m_ascii.resize(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            m_ascii[i] = char16_t(bytes[i]);
    }
    // A null m_text marks the ASCII case, empty input included.
    QStringView view() const { return m_text.isNull() ? QStringView(m_ascii.constData(), m_ascii.size()) : QStringView(m_text); }

private:
    QVarLengthArray<char16_t, 32> m_ascii;
    QString m_text;
};

// Digits only, at most nine: their value; else -1.
int smallNumber(QByteArrayView bytes)
{
    // Nine digits keep the value below 10^9, well inside an int. Empty input or any non-digit
    // gives -1, so callers fall back to the slower, checked reading.
    if (bytes.isEmpty() || bytes.size() > 9)
        return -1;
    int n = 0;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// As readRichText, from PlainXml, into text.
void plainRichText(PlainXml& xml, QString& text)
{
    const QByteArrayView name = xml.name();
    // The name is copied because the view into the reader's buffer need not stay valid once the
    // reader moves on.
    const QVarLengthArray<char, 16> end(name.begin(), name.end());
    text.truncate(0);   // its memory kept
    int phonetic = 0;
    for (;;) {
        const PlainXml::Token t = xml.next();
        if (t == PlainXml::Start) {
            if (xml.named("rPh")) {
                ++phonetic;
            } else if (xml.named("t") && !phonetic) {
                // The text of the run and of whatever it holds.
                for (int depth = 1; depth > 0;) {
                    const PlainXml::Token u = xml.next();
                    if (u == PlainXml::Text)
                        PlainXml::decode(xml.text(), text);
                    // Elements nested in the run are followed by depth, and their text is kept as
                    // well.
                    depth += u == PlainXml::Start ? 1 : u == PlainXml::End ? -1 : 0;
                }
            }
        } else if (t == PlainXml::End) {
            if (xml.named("rPh"))
                --phonetic;
            else if (xml.name() == QByteArrayView(end.data(), end.size()))
                break;
        }
    }
    unescape(text);
}

// A string item as most are written, <si/> or <si><t>TEXT</t></si> with nothing in the text
// but characters and references, taken whole from what lies ahead of xml into strings (text
// decoded when it must be); false (nothing taken) for any other.
bool plainItem(PlainXml& xml, QString& text, SharedTexts& strings)
{
    // Only bytes the reader already holds are examined. On false the reader has not moved, and the
    // caller reads the item token by token.
    const QByteArrayView ahead = xml.ahead();
    if (ahead.startsWith("<si/>")) {
        xml.skip(5);
        strings.append(QStringView());
        return true;
    }
    if (!ahead.startsWith("<si><t>"))
        return false;
    // end is the first '<' after "<si><t>". For "<si><t>abc</t></si>", end is 10 and raw is "abc",
    // and skip(19) then steps over the whole item.
    const qsizetype end = find(ahead, '<', 7);
    // qMax keeps the slice length from going negative when no '<' follows.
    const QByteArrayView raw = ahead.sliced(7, qMax<qsizetype>(end, 7) - 7);
    // "</t></si>" must follow the text at once, and a '>' inside the text is left to the full
    // reader.
    if (end < 0 || !ahead.sliced(end).startsWith("</t></si>") || find(raw, '>') >= 0)
        return false;
    // ASCII with no reference, escape or carriage return is its own text.
    bool ascii = raw.indexOf("_x") < 0;
    // Only plain ASCII, with no '&', '\r' or "_x", is stored as it stands; anything else goes
    // through decode and unescape.
    for (qsizetype i = 0; ascii && i < raw.size(); ++i)
        ascii = uchar(raw[i]) < 0x80 && raw[i] != '&' && raw[i] != '\r';
    if (ascii) {
        strings.appendLatin1(raw);
    } else {
        text.truncate(0);
        PlainXml::decode(raw, text);
        unescape(text);
        strings.append(text);
    }
    xml.skip(end + 9);
    return true;
}

// A number written plainly (a sign, digits and at most one point, as a spreadsheet writes
// what it shows) as the spreadsheet shows it: no "+", no zeros leading the whole part or
// ending the fraction, "0" for any zero; t itself when it is written so. Null for any other
// writing (an exponent, "NaN", ...).
QString plainNumber(const QString& t)
{
    // start skips one sign. Any character other than a digit or a first point makes the result
    // null, so "1e3" and "1.2.3" are refused.
    const qsizetype start = t.startsWith(u'-') || t.startsWith(u'+') ? 1 : 0;
    qsizetype point = -1;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (t[i] == u'.' && point < 0)
            point = i;
        else if (t[i] < u'0' || t[i] > u'9')
            return QString();
    }
    const qsizetype wholeEnd = point < 0 ? t.size() : point;
    // For "007.50", point is 3, first moves to 2 and last back to 5, giving "7.5". "-0.0" keeps no
    // digit and gives "0", ".5" gives "0.5", and "+3" gives "3".
    qsizetype first = start, last = t.size();   // the digits kept: [first, wholeEnd) and the fraction to last
    while (first < wholeEnd && t[first] == u'0')
        ++first;
    while (point >= 0 && last > point + 1 && t[last - 1] == u'0')
        --last;
    const bool hasFraction = point >= 0 && last > point + 1;
    // The count is of the characters on both sides of the point, so "." or "-" alone gives null.
    if (wholeEnd - start + (point < 0 ? 0 : t.size() - point - 1) == 0)
        return QString();   // no digit at all
    if (first == wholeEnd && !hasFraction)
        return QStringLiteral("0");
    const bool keepZero = first == wholeEnd;   // one 0 before the point: "0.5"
    // t is kept unchanged only when it has no '+', no extra leading zero (just one 0 when the
    // whole part is zero), and either no point or a fraction ending in a nonzero digit.
    if (t[0] != u'+' && (keepZero ? wholeEnd - start == 1 : first == start) && (point < 0 || (hasFraction && last == t.size())))
        return t;
    QString out = t[0] == u'-' ? QStringLiteral("-") : QString();
    out += keepZero ? QStringLiteral("0") : t.sliced(first, wholeEnd - first);
    if (hasFraction)
        out += t.sliced(point, last - point);
    return out;
}


class XlsxTable : public SheetTable {
public:
    XlsxTable(std::shared_ptr<const Archive> zip, const QString& part, std::shared_ptr<const SharedTexts> strings,
              const QVector<bool>& dateStyles, bool date1904)
        : m_zip(std::move(zip)), m_part(part), m_strings(std::move(strings)), m_dateStyles(dateStyles), m_date1904(date1904)
    {
        // Read by PlainXml as it streams by; when it is not plain, by QXmlStreamReader.
        try {
            // The plain reader is tried first. A NotPlain thrown while it is built or while the
            // heading is read hands the sheet to QXmlStreamReader.
            m_input = std::make_unique<EntryInput>(*m_zip, part, kMaxSheetSize);
            m_plain.emplace(*m_input);
            readHeading();
            return;
        } catch (const NotPlain&) {
        }
        // The reader is released before the input it was built on. With m_plain empty, rewind
        // opens a fresh device, and the heading is read again from the start.
        m_plain.reset();
        m_input.reset();
        rewind();
        readHeading();
    }

protected:
    bool fetchRaw(qint64& sheetRow, Row& cells) override
    {
        cells.clear();
        // The row is handed the shared strings so that a cell stored as an index can be resolved.
        cells.share(m_strings);
        if (m_plain) {
            // Tokens are passed over until the next row element; Done means the sheet is over.
            for (PlainXml::Token t; (t = m_plain->next()) != PlainXml::Done;)
                if (t == PlainXml::Start && m_plain->named("row")) {
                    readPlainRow(sheetRow, cells);
                    return true;
                }
            return false;
        }
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() && m_xml.name() == u"row") {
                readRow(sheetRow, cells);
                return true;
            }
        }
        // The loop ends at the end of the sheet or on a read error, and check raises in the second
        // case.
        m_zip->check(m_xml, *m_dev, m_part);
        return false;
    }

    void rewind() override
    {
        // Row numbers must rise, so the count restarts with the sheet.
        m_row = 0;
        if (m_plain) {
            m_plain->restart();
            return;
        }
        auto dev = m_zip->entry(m_part, kMaxSheetSize);
        // The reader is pointed at the new device before the move releases the old one, so it
        // never holds a destroyed device.
        m_xml.setDevice(dev.get());
        m_dev = std::move(dev);
    }

private:
    void startRow(QStringView r, qint64& sheetRow)
    {
        // A row without r follows the previous one. An r that is not a number becomes 0, which the
        // rising check below refuses.
        qint64 number = m_row + 1;
        if (!r.isEmpty()) {
            bool ok = false;
            number = r.toLongLong(&ok);
            if (!ok)
                number = 0;
        }
        if (number > kMaxRows)
            damaged(m_zip->path, QStringLiteral("%1 的第 %2 行超出工作表的 %3 行").arg(m_part).arg(number).arg(kMaxRows));
        // Row numbers must rise strictly: after row 5, r="5" or r="3" is refused.
        if (number <= m_row)
            damaged(m_zip->path, QStringLiteral("%1 的行号 %2 无效").arg(m_part, r.toString()));
        m_row = number;
        sheetRow = number;
    }

    void readRow(qint64& sheetRow, Row& cells)
    {
        startRow(m_xml.attributes().value(QLatin1String("r")), sheetRow);
        // Starting at -1 puts a first cell without a reference in column 0.
        int column = -1;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == u"row")
                return;
            if (m_xml.isStartElement() && m_xml.name() == u"c") {
                const QXmlStreamAttributes a = m_xml.attributes();
                column = cellColumn(a.value(QLatin1String("r")), column);
                readCell(a, column, cells);
            }
        }
        m_zip->check(m_xml, *m_dev, m_part);
    }

    void readPlainRow(qint64& sheetRow, Row& cells)
    {
        const QByteArrayView r = m_plain->attribute("r");
        const int number = smallNumber(r);
        // Plain digits above the previous row and within the cap take the fast path. An empty,
        // long, odd or out-of-order r goes to startRow for its default and its messages.
        if (number > m_row && number <= kMaxRows)
            m_row = sheetRow = number;
        else
            startRow(Wide(r).view(), sheetRow);
        int column = -1;
        for (;;) {
            const PlainXml::Token t = m_plain->next();
            if (t == PlainXml::End && m_plain->named("row"))
                return;
            // A row nested inside a row is not plain.
            if (t == PlainXml::Start && m_plain->named("row"))
                notPlain();
            if (t == PlainXml::Start && m_plain->named("c")) {
                column = cellColumn(Wide(m_plain->attribute("r")).view(), column);
                readPlainCell(column, cells);
            }
        }
    }

    // The column of the cell just started, from 0: its reference, or the next one.
    int cellColumn(QStringView ref, int previous)
    {
        // A cell without a reference takes the next column, which must still lie inside the sheet.
        if (ref.isEmpty() && previous + 1 >= kMaxColumns)
            damaged(m_zip->path, QStringLiteral("%1 第 %2 行的单元格多于 %3 列").arg(m_part).arg(m_row).arg(kMaxColumns));
        if (ref.isEmpty())
            return previous + 1;
        int column = 0, i = 0;
        // The letters read as bijective base 26: "A" is 1, "Z" is 26 and "AB" is 1 * 26 + 2 = 28,
        // which is column 27 from 0. The loop stops once past the cap, so the sum cannot overflow,
        // and the row digits after the letters are ignored.
        for (; i < ref.size() && ref.at(i).isLetter() && column <= kMaxColumns; ++i)
            column = column * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        // A reference with no letter, a column past the cap, or a column not right of the previous
        // cell is refused, because columns must rise within a row.
        if (i == 0 || column > kMaxColumns || column - 1 <= previous)
            damaged(m_zip->path, QStringLiteral("%1 的单元格引用 %2 无效").arg(m_part, ref.toString()));
        return column - 1;
    }

    void readCell(const QXmlStreamAttributes& a, int column, Row& cells)
    {
        QString v, inlineText;
        bool hasV = false, hasInline = false;
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isEndElement() && m_xml.name() == u"c")
                break;
            if (!m_xml.isStartElement())
                continue;
            if (m_xml.name() == u"v") {
                v = elementText(m_xml);
                hasV = true;
            } else if (m_xml.name() == u"is") {
                inlineText = readRichText(m_xml);
                hasInline = true;
            } else {
                // Other children of the cell, such as a formula, are passed over whole.
                m_xml.skipCurrentElement();
            }
        }
        m_zip->check(m_xml, *m_dev, m_part);
        const QStringView type = a.value(QLatin1String("t"));
        // A shared-string cell is stored by its index, and every other cell goes through
        // cellValue. A missing s attribute reads as style 0.
        if (type == u"s" && hasV)
            cells.appendShared(column, sharedIndex(v, a.value(QLatin1String("r"))));
        else
            cells.append(column, cellValue(type, a.value(QLatin1String("r")), a.value(QLatin1String("s")).toInt(),
                                           hasV ? &v : nullptr, hasInline ? &inlineText : nullptr));
    }

    // As readCell, from PlainXml. The attributes are taken before the content moves the
    // reader on.
    void readPlainCell(int column, Row& cells)
    {
        using Small = QVarLengthArray<char, 24>;
        const auto copy = [](QByteArrayView a) { return Small(a.begin(), a.end()); };
        const auto view = [](const Small& a) { return QByteArrayView(a.data(), a.size()); };
        // The type and reference are copied because the attribute views do not outlast reading the
        // content; s is used at once.
        const Small type = copy(m_plain->attribute("t")), ref = copy(m_plain->attribute("r"));
        const QByteArrayView s = m_plain->attribute("s");
        int style = smallNumber(s);
        // A style that is not plain digits is read the slow way, and a failed read gives 0.
        if (style < 0)
            style = Wide(s).view().toInt();
        QVarLengthArray<char, 64> v;
        bool hasV = false, hasInline = false;
        // skipped holds the depth inside an unknown child element, whose tokens are passed over
        // until it closes.
        for (int skipped = 0;;) {
            const PlainXml::Token t = m_plain->next();
            if (skipped) {
                skipped += t == PlainXml::Start ? 1 : t == PlainXml::End ? -1 : 0;
                continue;
            }
            if (t == PlainXml::End && m_plain->named("c"))
                break;
            if (t != PlainXml::Start)
                continue;
            if (m_plain->named("v")) {
                hasV = true;
                v.clear();
                PlainXml::Token u;
                // Text tokens are read until the closing </v>; an element inside the value is not
                // plain.
                while ((u = m_plain->next()) == PlainXml::Text) {
                    v.clear();
                    v.append(m_plain->text().data(), m_plain->text().size());
                }
                if (u != PlainXml::End)
                    notPlain();
            } else if (m_plain->named("is")) {
                plainRichText(*m_plain, m_text);
                hasInline = true;
            } else {
                skipped = 1;
            }
        }
        const QByteArrayView value(v.data(), v.size());
        if (hasV && equals(view(type), "s")) {
            const int index = smallNumber(value);
            // A plain index within range is used as it is. Anything else goes to sharedIndex,
            // which decodes and checks it and raises on a bad one.
            cells.appendShared(column, index >= 0 && index < m_strings->size() ? index
                                                                               : sharedIndex(PlainXml::decode(value), Wide(view(ref)).view()));
            return;
        }
        // The value is decoded from its raw bytes only here, then follows the same path as the
        // full reader's cells.
        const QString text = hasV ? PlainXml::decode(value) : QString();
        cells.append(column, cellValue(Wide(view(type)).view(), Wide(view(ref)).view(), style, hasV ? &text : nullptr,
                                       hasInline ? &m_text : nullptr));
    }

    // The shared string a cell of type "s" names by its value v.
    qint32 sharedIndex(const QString& v, QStringView ref) const
    {
        bool ok = false;
        // The index is read as 64 bits, so a huge value fails the range check rather than
        // wrapping.
        const qint64 index = v.trimmed().toLongLong(&ok);
        if (!ok || index < 0 || index >= m_strings->size())
            damaged(m_zip->path, QStringLiteral("单元格 %1 的共享字符串序号 %2 无效").arg(ref.toString(), v));
        return qint32(index);
    }

    // A cell's value from its type, style and <v> or inline text (null when absent); a
    // shared string is not read here.
    QVariant cellValue(QStringView type, QStringView ref, int style, const QString* value, const QString* inlineText)
    {
        if (type == u"inlineStr")
            return inlineText ? QVariant(*inlineText) : QVariant();
        // A cell typed "e", an "s" cell without a value, or any cell without <v> is empty.
        if (!value || type == u"e" || type == u"s")
            return QVariant();
        const QString& v = *value;
        if (type == u"str")
            return v;
        // "1" or "true" and "0" or "false" become the texts True and False; any other value is
        // refused.
        if (type == u"b") {
            const QString b = v.trimmed();
            if (b == u"1" || b == u"true")
                return QStringLiteral("True");
            if (b == u"0" || b == u"false")
                return QStringLiteral("False");
            damaged(m_zip->path, QStringLiteral("单元格 %1 的逻辑值 %2 无效").arg(ref.toString(), b));
        }
        if (type == u"d") {
            // An ISO date-time becomes "yyyy-MM-dd HH:mm:ss", and one that does not parse is kept
            // as written.
            const QDateTime d = QDateTime::fromString(v.trimmed(), Qt::ISODate);
            return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : v;
        }
        const QString t = v.trimmed();
        if (t.isEmpty())
            return QVariant();
        // style indexes the cellXfs list that loadShared read; an index outside that list is not a
        // date style.
        const bool dateStyle = style >= 0 && style < m_dateStyles.size() && m_dateStyles.at(style);
        // Written plainly: a whole number keeps every digit, even past a double's; a fraction of
        // at most 15 digits reads as written, as numberText would give it back.
        const QString plain = plainNumber(t);
        // The digit count leaves out the point and any sign, so "-0.125" has 4. A whole number is
        // exact at any length, and "3.14159265358979" (15 digits) is exact too, while 16 or more
        // digits go through a double.
        const bool exact = !plain.isNull() && (!plain.contains(u'.') || plain.size() - (plain.startsWith(u'-') ? 2 : 1) <= 15);
        if (exact && !dateStyle)
            return plain;
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            damaged(m_zip->path, QStringLiteral("单元格 %1 的数值 %2 无效").arg(ref.toString(), t));
        // A date style turns the serial number into date text; an empty result falls back to the
        // number.
        if (dateStyle) {
            const QString date = serialDateText(d, m_date1904);
            if (!date.isEmpty())
                return date;
        }
        // An exact number keeps its written digits, even under a date style that gave no date.
        return exact ? plain : numberText(d);
    }

    std::shared_ptr<const Archive> m_zip;
    QString m_part;
    std::shared_ptr<const SharedTexts> m_strings;
    QVector<bool> m_dateStyles;
    bool m_date1904;
    std::unique_ptr<EntryInput> m_input;
    // m_plain is built on *m_input and declared after it, so it is destroyed first; m_xml is
    // declared after m_dev for the same reason.
    std::optional<PlainXml> m_plain;
    QString m_text;   // an inline text, its memory kept from cell to cell
    std::unique_ptr<EntryDevice> m_dev;
    QXmlStreamReader m_xml;
    // This is the last row number given, 0 before the first, and each new row must rise past it.
    qint64 m_row = 0;
};

class XlsxSource : public Source {
public:
    explicit XlsxSource(std::shared_ptr<Archive> zip) : m_zip(std::move(zip))
    {
        // This usual place of the workbook is used unless the package relations name an
        // officeDocument part.
        QString workbook = QStringLiteral("xl/workbook.xml");
        for (const Relation& r : readRelations(*m_zip, QStringLiteral("")))
            if (r.type == u"officeDocument")
                workbook = r.target;
        if (!m_zip->has(workbook))
            damaged(m_zip->path, QStringLiteral("不是Excel工作簿"));
        // The workbook's relations give the shared strings and styles parts, and the sheet targets
        // by relation id.
        const QHash<QString, Relation> rels = readRelations(*m_zip, workbook);
        for (const Relation& r : rels) {
            if (r.type == u"sharedStrings")
                m_stringsPart = r.target;
            else if (r.type == u"styles")
                m_stylesPart = r.target;
        }
        auto dev = m_zip->entry(workbook, kMaxPartSize);
        QXmlStreamReader xml(dev.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // Extensions hold workbookPr elements of their own, without the date system.
            if (xml.name() == u"workbookPr" && xml.attributes().hasAttribute(QLatin1String("date1904"))) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                m_date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                // A sheet is listed only when its relation id names a worksheet relation. A
                // missing id finds an empty relation, so that sheet is left out.
                const Relation r = rels.value(relationId(xml.attributes()));
                if (r.type == u"worksheet") {
                    m_names.append(xml.attributes().value(QLatin1String("name")).toString());
                    m_parts.append(r.target);
                }
            }
        }
        m_zip->check(xml, *dev, workbook);
        // A sheet's part is a worksheet's: not the workbook, nor a part it names for another
        // use, nor the package's own.
        const QStringList others = {workbook, m_stringsPart, m_stylesPart, QStringLiteral("[Content_Types].xml")};
        // Parts are compared ignoring letter case, as parts are named.
        for (int i = 0; i < m_parts.size(); ++i)
            if (others.contains(m_parts[i], Qt::CaseInsensitive) || m_parts[i].endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
                damaged(m_zip->path, QStringLiteral("工作表 %1 指向的部件 %2 不是工作表").arg(m_names[i], m_parts[i]));
        // The index is built once the names are final, and openTable looks names up through it.
        m_index.emplace(m_names);
    }

    QString kind() const override { return QStringLiteral("Excel 12.0 Xml"); }
    QStringList tableNames() const override { return m_names; }

    std::unique_ptr<Table> openTable(const QString& name) override
    {
        const int i = m_index->find(name);
        // Shared strings and styles are read once, when the first table opens, and every table
        // then shares them.
        loadShared();
        return std::make_unique<XlsxTable>(m_zip, m_parts[i], m_strings, m_dateStyles, m_date1904);
    }

private:
    void loadShared()
    {
        if (m_sharedLoaded)
            return;
        // Read by PlainXml as it streams by; when it is not plain, by QXmlStreamReader.
        auto strings = std::make_shared<SharedTexts>();
        // Without a shared strings part the list stays empty and neither reader runs.
        bool stringsRead = m_stringsPart.isEmpty();
        if (!stringsRead) {
            try {
                EntryInput input(*m_zip, m_stringsPart, kMaxStringsSize);
                PlainXml xml(input);
                QString text;
                // t starts as Start only so the loop is entered; the loop ends when the reader
                // gives Done.
                for (PlainXml::Token t = PlainXml::Start; t != PlainXml::Done;) {
                    // At depth 1, directly inside the root, the whole-item fast path is tried
                    // before the next token is taken.
                    if (xml.depth() == 1 && plainItem(xml, text, *strings))
                        continue;
                    t = xml.next();
                    if (t == PlainXml::Start && xml.named("si")) {
                        plainRichText(xml, text);
                        strings->append(text);
                    }
                }
                stringsRead = true;
            } catch (const NotPlain&) {
                // Strings appended before NotPlain go with the old object, so the full reader
                // below starts again from item 0.
                strings = std::make_shared<SharedTexts>();
            }
        }
        if (!stringsRead) {
            auto dev = m_zip->entry(m_stringsPart, kMaxStringsSize);
            QXmlStreamReader xml(dev.get());
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == u"si")
                    strings->append(readRichText(xml));
            }
            m_zip->check(xml, *dev, m_stringsPart);
        }
        strings->squeeze();
        m_strings = std::move(strings);
        if (!m_stylesPart.isEmpty()) {
            QHash<int, bool> custom;
            QVector<int> xfs;
            auto dev = m_zip->entry(m_stylesPart, kMaxPartSize);
            QXmlStreamReader xml(dev.get());
            bool inCellXfs = false;
            while (!xml.atEnd()) {
                xml.readNext();
                // Each custom format id maps to whether its code is a date format.
                if (xml.isStartElement() && xml.name() == u"numFmt") {
                    custom.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  dateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
                } else if (xml.isStartElement() && xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
                    inCellXfs = false;
                } else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
                    xfs.append(xml.attributes().value(QLatin1String("numFmtId")).toInt());
                }
            }
            m_zip->check(xml, *dev, m_stylesPart);
            for (int id : std::as_const(xfs))
                m_dateStyles.append(custom.contains(id) ? custom.value(id) : builtInDateFormat(id));
        }
        m_sharedLoaded = true;
    }

    std::shared_ptr<Archive> m_zip;
    QStringList m_names, m_parts;
    std::optional<TableIndex> m_index;
    QString m_stringsPart, m_stylesPart;
    bool m_date1904 = false;
    bool m_sharedLoaded = false;
    std::shared_ptr<const SharedTexts> m_strings;
    QVector<bool> m_dateStyles;
};

std::unique_ptr<Source> openArchive(std::shared_ptr<Archive> zip)
{
    // The zip is opened and checked before any part is read.
    zip->openZip();
    return std::make_unique<XlsxSource>(std::move(zip));
}

} // namespace

std::unique_ptr<Source> openXlsx(const QString& path)
{
    auto zip = std::make_shared<Archive>();
    zip->path = path;
    return openArchive(std::move(zip));
}

std::unique_ptr<Source> openXlsxData(const QByteArray& bytes, const QString& name)
{
    auto zip = std::make_shared<Archive>();
    // The name stands in messages where a path would, and the bytes are the archive.
    zip->path = name;
    zip->buffer = bytes;
    return openArchive(std::move(zip));
}

} // namespace extdb
