/*
 * Shared pieces of the file readers. A Row keeps only its non-null cells, in rising column order,
 * each holding either a value or an index into shared texts that is resolved when read;
 * Table::next skips rows whose cells are all blank. SheetTable reads a sheet once to find its
 * heading row and column span, keeping the later rows in an encoded buffer of up to 64 MiB for
 * fetch to replay; past that it rewinds and reads again after the heading. open picks a reader by
 * the file's first bytes. The number and date functions turn stored values into cell text without
 * exponents.
 */
#include "platform/extdb/extdb.h"
#include "platform/extdb/sharedtexts.h"
#include "platform/extdb/sheet.h"
#include "platform/core/vberror.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace extdb {

int Table::columnIndex(const QString& name) const
{
    // A linear scan where the first match wins; readHeading already makes the names distinct when
    // case-folded.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Row::value(int column) const
{
    // append keeps cells in rising column order, so a binary search finds the column; a column not
    // held reads as a null QVariant.
    const auto at = std::lower_bound(m_cells.cbegin(), m_cells.cend(), column,
                                     [](const Cell& c, int wanted) { return c.column < wanted; });
    return at != m_cells.cend() && at->column == column ? value(*at) : QVariant();
}

QVariant Row::value(const Cell& cell) const
{
    // A shared index is turned into text only here, through the row's SharedTexts, so rows need
    // not copy the texts.
    return cell.shared < 0 ? cell.value : QVariant(m_shared->text(cell.shared));
}

bool Row::blank(const Cell& cell) const
{
    return cell.shared < 0 ? isBlank(cell.value) : m_shared->blank(cell.shared);
}

void Row::append(int column, QVariant value)
{
    Q_ASSERT(m_cells.isEmpty() || column > m_cells.constLast().column);
    // Dropping Null loses nothing, since value(column) on a missing cell already gives Null.
    if (!value.isNull())
        m_cells.append({column, -1, std::move(value)});
}

void Row::appendShared(int column, qint32 index)
{
    Q_ASSERT(m_shared && (m_cells.isEmpty() || column > m_cells.constLast().column));
    m_cells.append({column, index, QVariant()});
}

void Row::append(int column, const Cell& cell)
{
    Q_ASSERT(m_cells.isEmpty() || column > m_cells.constLast().column);
    // The shared index is copied as is, so this row must share the same texts as the source row;
    // fetch calls share() before appending.
    m_cells.append({column, cell.shared, cell.value});
}

bool Table::next(Row& cells, qint64& number)
{
    // fetch counts skipped rows in number, so the numbers returned can jump: 1 then 3 when row 2
    // was blank.
    while (fetch(cells, number)) {
        for (const Row::Cell& c : cells.cells())
            if (!cells.blank(c))
                return true;
    }
    return false;
}

namespace {
// What the rows read while finding the columns may hold before they are read again instead.
constexpr qsizetype kBufferedBytes = 64 << 20;

// A row kept: its number, its cells' count, each cell's column and either its shared
// text (index * 2 + 1) or its text's length * 2 and the text.
void keepRow(QByteArray& to, qint64 number, const Row& row)
{
    // Example: row 5 with index 7 at column 2 and "ab" at column 3 writes 5, 2, 2, 15, 3, 4 and
    // then the four bytes of "ab". The low bit tells a shared index (odd) from a text length
    // (even).
    putNumber(to, quint64(number));
    putNumber(to, quint64(row.cells().size()));
    for (const Row::Cell& c : row.cells()) {
        putNumber(to, quint64(c.column));
        if (c.shared >= 0) {
            putNumber(to, quint64(c.shared) << 1 | 1);
            continue;
        }
        const QString text = c.value.toString();
        putNumber(to, quint64(text.size()) << 1);
        // The text is stored as raw UTF-16 units in host order; nextRaw copies them back the same
        // way.
        to.append(reinterpret_cast<const char*>(text.constData()), 2 * text.size());
    }
}
} // namespace

void SheetTable::readHeading()
{
    m_buffered.clear();
    Row cells, heading;
    qint64 row = 0;
    int first = -1, last = -1;
    bool keep = true;
    while (fetchRaw(row, cells)) {
        int rowFirst = -1, rowLast = -1;
        for (const Row::Cell& c : cells.cells()) {
            if (cells.blank(c))
                continue;
            if (rowFirst < 0)
                rowFirst = c.column;
            rowLast = c.column;
        }
        if (rowFirst < 0)
            continue;
        // The first non-blank row is the heading and is not buffered. Later rows are kept until
        // the buffer passes kBufferedBytes; the buffer is then dropped, and keep stays false for
        // the rest of the sheet.
        if (first < 0) {
            m_headingRow = row;
            heading = cells;
        } else if (keep) {
            keepRow(m_buffered, row, cells);
            // Only the first kept row's texts are recorded; nextRaw gives that one pointer to
            // every replayed row.
            if (!m_bufferedTexts)
                m_bufferedTexts = cells.shared();
            keep = m_buffered.size() <= kBufferedBytes;
            if (!keep)
                m_buffered = QByteArray();
        }
    // The heading counts too, so the columns run from the leftmost to the rightmost non-blank cell
    // of any row.
    first = first < 0 ? rowFirst : qMin(first, rowFirst);
        last = qMax(last, rowLast);
    }
    if (first < 0)
        return;
    m_first = first;
    QHash<int, QString> names;
    for (const Row::Cell& c : heading.cells())
        names.insert(c.column, heading.value(c).toString().trimmed());
    QSet<QString> taken;          // folded, as columnIndex compares
    QHash<QString, int> suffix;   // the number a repeated name tries next
    for (int i = first; i <= last; ++i) {
        QString name = names.value(i);
        // A missing heading is named by its place in the span: with first = 2, column 4 becomes
        // "F3".
        if (name.isEmpty())
            name = QStringLiteral("F") + QString::number(i - first + 1);
        const QString folded = name.toCaseFolded();
        // Example: headings "Name", "name", "Name" give "Name", "name1", "Name2", because the
        // counter for "name" moves on from 1 to 2.
        if (taken.contains(folded)) {
            int& n = suffix[folded];
            do
                ++n;
            while (taken.contains(folded + QString::number(n)));
            name += QString::number(n);
        }
        taken.insert(name.toCaseFolded());
        m_columns.append(name);
    }
    // If the buffer overflowed, the sheet is read again from the start through the heading row, so
    // the next fetchRaw gives the row after it.
    m_fromBuffer = keep;
    if (!keep) {
        rewind();
        while (fetchRaw(row, cells) && row < m_headingRow) {
        }
    }
}

bool SheetTable::nextRaw(qint64& sheetRow, Row& cells)
{
    if (!m_fromBuffer)
        return fetchRaw(sheetRow, cells);
    // m_nextBuffered keeps the read position between calls; reaching the buffer's end ends the
    // table.
    if (m_nextBuffered >= m_buffered.size())
        return false;
    const char* p = m_buffered.constData() + m_nextBuffered;
    sheetRow = qint64(takeNumber(p));
    cells.clear();
    cells.share(m_bufferedTexts);
    for (quint64 n = takeNumber(p); n > 0; --n) {
        const int column = int(takeNumber(p));
        const quint64 v = takeNumber(p);
        if (v & 1) {
            cells.appendShared(column, qint32(v >> 1));
            continue;
        }
        // v >> 1 is the count of UTF-16 units, and twice that many bytes follow.
        QString text(qsizetype(v >> 1), Qt::Uninitialized);
        memcpy(text.data(), p, size_t(2 * text.size()));
        p += 2 * text.size();
        cells.append(column, text);
    }
    m_nextBuffered = p - m_buffered.constData();
    return true;
}

bool SheetTable::fetch(Row& cells, qint64& number)
{
    // A sheet with no non-blank cell has no columns and gives no rows.
    if (m_columns.isEmpty())
        return false;
    qint64 row = 0;
    if (!nextRaw(row, m_raw))
        return false;
    cells.clear();
    cells.share(m_raw.shared());
    // Cells outside the span are dropped, and the rest shift so that column m_first becomes 0.
    for (const Row::Cell& c : m_raw.cells())
        if (c.column >= m_first && c.column - m_first < m_columns.size())
            cells.append(c.column - m_first, c);
    // Counted from the heading: the row just after it is 1.
    number = row - m_headingRow;
    return true;
}

Format sniff(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Format::Unknown;
    // Each check compares the leading bytes with a fixed signature. A file shorter than a
    // signature fails that check, and a file that fails every check is Unknown.
    const QByteArray head = f.read(32);
    if (head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        return Format::Xls;
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return Format::Xlsx;
    if (head.size() >= 20 && (head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16) ||
                              head.mid(4, 16) == QByteArray("Standard ACE DB\0", 16)))
        return Format::Mdb;
    return Format::Unknown;
}

std::unique_ptr<Source> open(const QString& path)
{
    switch (sniff(path)) {
    case Format::Xls: return openXls(path);
    case Format::Xlsx: return openXlsx(path);
    case Format::Mdb: return openMdb(path);
    case Format::Unknown: break;
    }
    return nullptr;
}

namespace {
// "%.*e" text ("-1.2340e-05") written out without its exponent, less the zeros ending a
// fraction.
QString withoutExponent(const char* scientific)
{
    // Example: "-1.2340e-05" gives the digits "12340" and exponent -5, then "1234", and so
    // "-0.00001234". Likewise "1.5e+00" splits into "1.5".
    const char* p = scientific;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    QByteArray digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exponent = *p ? std::atoi(p + 1) : 0;
    // At least one digit is kept, so a zero mantissa still prints "0".
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    QByteArray out;
    if (exponent < 0)
        out = "0." + QByteArray(-exponent - 1, '0') + digits;
    else if (exponent + 1 >= digits.size())
        out = digits + QByteArray(exponent + 1 - digits.size(), '0');
    else
        out = digits.left(exponent + 1) + '.' + digits.mid(exponent + 1);
    return QString::fromLatin1(negative ? "-" + out : out);
}
} // namespace

namespace {
// A value that is not finite as QString::number writes it ("nan", "inf", "-inf"), which no
// number column takes; "" for a finite one.
QString notFinite(double value)
{
    return std::isfinite(value) ? QString() : QString::number(value);
}
} // namespace

QString numberText(double value)
{
    if (const QString text = notFinite(value); !text.isEmpty())
        return text;
    // Whole values below 2^53 go through qint64; larger ones use fixed notation with no decimals,
    // which still shows every digit.
    if (value == std::floor(value)) {
        if (value == 0)
            return QStringLiteral("0");
        if (std::fabs(value) < 9007199254740992.0)   // 2^53: held exactly as an integer
            return QString::number(qint64(value));
        return QString::number(value, 'f', 0);
    }
    char s[40];
    // "%.14e" rounds to 15 significant digits, one before the point and fourteen after.
    std::snprintf(s, sizeof s, "%.14e", value);
    // Past 1E15 a fraction has few digits: all of them.
    if (std::atoi(std::strchr(s, 'e') + 1) >= 15)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return withoutExponent(s);
}

QString singleText(float value)
{
    if (const QString text = notFinite(value); !text.isEmpty())
        return text;
    if (value == 0)
        return QStringLiteral("0");
    char s[40];
    // The precision grows until strtof reads the same float back. For 0.15f, one digit gives
    // "2e-01" (0.2, which differs); two give "1.5e-01", which reads back, so the result is "0.15".
    for (int digits = 1;; ++digits) {   // 9 always read back
        std::snprintf(s, sizeof s, "%.*e", digits - 1, double(value));
        if (digits == 9 || std::strtof(s, nullptr) == value)
            return withoutExponent(s);
    }
}

QString serialDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)   // to 9999-12-31, checked below
        return QString();
    // The value is rounded to whole seconds before the day is split off, so 0.999999999 becomes
    // the next day's midnight. In the 1900 system, serial 59 is then shifted to day 60,
    // 1900-02-28, and serial 61 stays 1900-03-01.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    QDate base(1904, 1, 1);
    if (!date1904) {
        // Day 60 is the 29th of February 1900 that never was (read as the 28th); days
        // 1 to 59 count from the 31st of December 1899; a bare time is on day 0. The day is
        // the rounded serial's, as the time is.
        base = QDate(1899, 12, 30);
        if (seconds >= 86400 && seconds < 60 * 86400)
            seconds += 86400;
    }
    // Days and the time of day apart: a serial names a wall-clock time, in no time zone.
    return dayTimeText(base.addDays(seconds / 86400), int(seconds % 86400));
}

QString dayTimeText(const QDate& day, int seconds)
{
    // This catches serials whose day falls outside the range qDate formatting is given here;
    // seconds is expected to lie in 0 to 86399.
    if (day.year() < 1 || day.year() > 9999)
        return QString();
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", day.year(), day.month(), day.day(),
                  seconds / 3600, seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text);
}

bool isBlank(const QVariant& cell)
{
    // A null or invalid QVariant is blank, and so is one whose text is only white space.
    if (cell.isNull() || !cell.isValid())
        return true;
    return cell.toString().trimmed().isEmpty();
}

TableIndex::TableIndex(const QStringList& names)
{
    m_positions.reserve(names.size());
    // The loop runs from the end, so among names equal when folded the first one's position is
    // inserted last and kept.
    for (int i = int(names.size()) - 1; i >= 0; --i)
        m_positions.insert(names[i].toCaseFolded(), i);
}

int TableIndex::find(const QString& name) const
{
    const auto at = m_positions.constFind(name.toCaseFolded());
    if (at == m_positions.cend())
        throw vb::Error(kErrNoSuchTable, QStringLiteral("找不到输入表或查询 '%1'。").arg(name), QStringLiteral("DAO"));
    return *at;
}

void damaged(const QString& path, const QString& what)
{
    throw vb::Error(kErrDamaged, QStringLiteral("文件已损坏或格式不对(%1): %2").arg(QFileInfo(path).fileName(), what),
                    QStringLiteral("DAO"));
}

bool builtInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// y m d h s outside quotes, escapes and [colour] or [$-804] brackets ([h] [mm] [ss] count as
// time); the first section decides.
bool dateFormatCode(const QString& code)
{
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        // A quoted literal is skipped up to its closing quote; a quote never closed gives false.
        if (c == u'"') {
            i = code.indexOf(QLatin1Char('"'), i + 1);
            if (i < 0)
                return false;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // After a backslash, underscore or asterisk the next character is literal, so it is
            // skipped.
            ++i;
        } else if (c == u'[') {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            const QString inside = code.mid(i + 1, close - i - 1).toLower();
            // A bracket holding one of h, m or s repeated counts as elapsed time ("[hh]"); others
            // such as "[Red]" or "[$-804]" are skipped whole.
            if (!inside.isEmpty() && (inside.count(inside.at(0)) == inside.size()) &&
                (inside.at(0) == u'h' || inside.at(0) == u'm' || inside.at(0) == u's'))
                return true;
            i = close;
        } else if (c == u'y' || c == u'm' || c == u'd' || c == u'h' || c == u's') {
            return true;
        } else if (c == u';') {
            return false;
        }
    }
    return false;
}

} // namespace extdb
