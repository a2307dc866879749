// The records of a workbook stream: the globals (BOF, FILEPASS, CODEPAGE, DATEMODE,
// FORMAT, XF, BOUNDSHEET, SST), then each sheet's cells.
#include "platform/extdb/biff.h"
#include "platform/extdb/codepage.h"
#include "platform/extdb/extdb.h"
#include "platform/extdb/sharedtexts.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace extdb {
namespace {

// Record identifiers as read from each record's first two bytes; only those listed here are acted
// on, and every other record is passed over.
enum : quint16 {
    kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C,
    kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0,
    kMulBlank = 0x00BE, kSst = 0x00FC, kLabelSst = 0x00FD, kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205,
    kString = 0x0207, kArray = 0x0221, kTable = 0x0236, kRk = 0x027E, kFormat = 0x041E,
    kSharedFormula = 0x04BC, kBof = 0x0809,
};

// check() raises for any column at or above this, and number() relies on that to spell a column in
// at most two letters.
constexpr int kColumns = 256;   // what a BIFF5 or BIFF8 sheet holds

// Each byte is taken unsigned so a high byte does not sign-extend; le32 joins two halves, e.g.
// bytes 01 02 03 04 give 0x04030201.
quint16 le16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 le32(const char* p) { return quint32(le16(p)) | quint32(le16(p + 2)) << 16; }

// Copied rather than cast, so a double at any offset in a record is read without alignment
// trouble; the bytes are taken in the machine's own order.
double f64(const char* p)
{
    double d;
    std::memcpy(&d, p, 8);
    return d;
}

// Bit 1 set means the upper 30 bits are a signed integer, otherwise they are the top 30 bits of a
// double whose low bits are zero; bit 0 set divides by 100. For example rk 0x0000000F gives 15 >>
// 2 = 3, then 0.03.
double rkValue(quint32 rk)
{
    double d;
    if (rk & 2) {
        // The shift is on the signed value so negatives survive: 0xFFFFFFFE gives -2 >> 2 = -1.
        d = double(qint32(rk) >> 2);
    } else {
        // The two flag bits are masked off before the rest becomes the double's high word.
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return (rk & 1) ? d / 100 : d;
}

// Reads on across a record and the CONTINUE records after it. A string's characters
// that run into the next record go on after a byte that says how wide they are there.
class Parts {
public:
    // The parts are views into the book's stream, which must outlive this reader.
    explicit Parts(QVector<QByteArrayView> parts) : m_parts(std::move(parts)) {}

    // Settling first makes a fully read last part count as the end rather than as a part with
    // nothing left.
    bool atEnd()
    {
        settle();
        return m_part >= m_parts.size();
    }

    // With a null target the n bytes are skipped; false when the parts run out before n bytes,
    // with what was there already consumed.
    bool bytes(char* to, qint64 n)
    {
        while (n > 0) {
            settle();
            if (m_part >= m_parts.size())
                return false;
            // Plain fields cross record boundaries freely here; only chars() treats a boundary
            // specially.
            const qint64 take = qMin(n, m_parts[m_part].size() - m_at);
            if (to) {
                std::memcpy(to, m_parts[m_part].data() + m_at, size_t(take));
                to += take;
            }
            m_at += take;
            n -= take;
        }
        return true;
    }

    bool u8(quint8& v) { return bytes(reinterpret_cast<char*>(&v), 1); }
    bool u16(quint16& v)
    {
        char b[2];
        return bytes(b, 2) && (v = le16(b), true);
    }
    bool u32(quint32& v)
    {
        char b[4];
        return bytes(b, 4) && (v = le32(b), true);
    }

    // count characters, 16 bits wide or 8 (Latin-1), as written.
    bool chars(QString& out, int count, bool wide)
    {
        out.resize(count);
        for (int got = 0; got < count;) {
            // Only at a part boundary inside a string's characters is the next part's first byte a
            // width flag rather than data; bit 0 set means 16-bit characters from there on.
            if (m_part < m_parts.size() && m_at == m_parts[m_part].size()) {
                ++m_part;
                m_at = 0;
                quint8 flags = 0;
                if (!bytes(reinterpret_cast<char*>(&flags), 1))
                    return false;
                wide = flags & 1;
            }
            if (m_part >= m_parts.size())
                return false;
            const QByteArrayView part = m_parts[m_part];
            // Only whole characters of the current part are taken: 5 bytes left in wide mode give
            // 2, and the odd byte then gives take 0 on the next round.
            const qint64 take = qMin<qint64>(count - got, (part.size() - m_at) / (wide ? 2 : 1));
            if (take == 0)
                return false;   // half a character at a record's end
            const char* p = part.data() + m_at;
            for (qint64 i = 0; i < take; ++i)
                out[got + int(i)] = QChar(wide ? le16(p + 2 * i) : char16_t(quint8(p[i])));
            got += int(take);
            m_at += take * (wide ? 2 : 1);
        }
        return true;
    }

    // A BIFF8 string: its count (8 or 16 bits), flags, characters, runs and phonetic data.
    bool string(QString& out, bool shortCount)
    {
        quint8 count8 = 0, flags = 0;
        quint16 count = 0, runs = 0;
        quint32 extra = 0;
        // An 8-bit count (sheet names) or a 16-bit one; count8 is widened so both reach chars()
        // alike.
        if (!(shortCount ? (u8(count8) && ((count = count8), true)) : u16(count)) || !u8(flags))
            return false;
        // Flag 0x08 adds a count of rich-text runs, 4 bytes each; flag 0x04 adds a byte length of
        // phonetic data. Both come after the characters.
        if ((flags & 0x08) && !u16(runs))
            return false;
        if ((flags & 0x04) && !u32(extra))
            return false;
        // Skipping the runs and phonetic bytes leaves the reader at the next string's start, which
        // the shared-string loop depends on.
        return chars(out, count, flags & 1) && bytes(nullptr, 4 * qint64(runs)) && bytes(nullptr, extra);
    }

private:
    // Past the end of a part: on to the next.
    void settle()
    {
        // Loops so several empty parts in a row, such as zero-length CONTINUE records, are all
        // passed.
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
    }

    QVector<QByteArrayView> m_parts;
    int m_part = 0;
    qint64 m_at = 0;
};

} // namespace

// The globals are walked twice: once in BIFF5 only for CODEPAGE, so byte strings in FORMAT and
// BOUNDSHEET records ahead of it decode by the right page, then for everything else. Page 1252
// stands until a CODEPAGE record replaces it.
BiffBook::BiffBook(QByteArray stream, const QString& path)
    : m_stream(std::move(stream)), m_path(path), m_codePage(std::make_shared<const CodePage>(1252)),
      m_strings(std::make_shared<SharedTexts>())
{
    // Format index to whether its code is a date or time format; XFs are numbered by their order,
    // so a position in xfFormats is the XF index a cell names.
    QHash<int, bool> formats;
    QVector<int> xfFormats;
    Record r;
    // broken() does not return, so past it the first record is a BOF holding at least its version
    // field.
    if (!record(0, r) || r.id != kBof || r.data.size() < 2)
        broken(QStringLiteral("工作簿流不以BOF记录开始"));
    const quint16 version = le16(r.data.data());
    if (version != 0x0600 && version != 0x0500)
        broken(QStringLiteral("不支持的Excel版本 (%1)").arg(version, 4, 16, QLatin1Char('0')));
    m_biff8 = version == 0x0600;
    // BIFF8 texts are Unicode whatever it says; 1200 names no byte strings. The CODEPAGE record
    // may follow the sheet list and formats, whose byte strings it decodes too: found first.
    for (qint64 at = r.next; !m_biff8 && record(at, r) && r.id != kEof && r.id != kFilePass; at = r.next) {
        if (r.id != kCodePage || r.data.size() < 2 || le16(r.data.data()) == 1200)
            continue;
        const quint16 cp = le16(r.data.data());
        m_codePage = std::make_shared<const CodePage>(cp);
        if (!m_codePage->known())
            broken(QStringLiteral("无法转换工作簿的代码页 %1").arg(cp));
    }
    // Rereads the BOF so the second walk starts from the record after it.
    record(0, r);
    for (qint64 at = r.next; record(at, r) && r.id != kEof; at = r.next) {
        const char* d = r.data.data();
        const qsizetype len = r.data.size();
        if (r.id == kFilePass) {
            broken(QStringLiteral("工作簿有密码保护"));
        } else if (r.id == kDateMode && len >= 2) {
            m_date1904 = le16(d) == 1;
        } else if (r.id == kFormat && len >= 3) {
            QString code;
            if (m_biff8)
                Parts({r.data.sliced(2)}).string(code, false);
            else
                code = byteText(r.data.sliced(3).first(qMin<qsizetype>(quint8(d[2]), len - 3)));
            // A later FORMAT with the same index replaces the earlier entry.
            formats.insert(le16(d), dateFormatCode(code));
        } else if (r.id == kXf && len >= 4) {
            // Bytes 2-3 of an XF hold its format index.
            xfFormats << le16(d + 2);
        } else if (r.id == kBoundSheet && len >= 7) {
            // Worksheets only (type 0): charts and modules are no tables.
            if (quint8(d[5]) != 0)
                continue;
            QString name;
            if (m_biff8)
                Parts({r.data.sliced(6)}).string(name, true);
            else
                name = byteText(r.data.sliced(7).first(qMin<qsizetype>(quint8(d[6]), len - 7)));
            // The offset is the stream position of the sheet's BOF, which cells() starts from.
            m_sheets << Sheet{name, le32(d)};
        } else if (r.id == kSst && m_biff8) {
            // The SST's CONTINUE records are read through continued(); this walk then meets them
            // as records and passes over them.
            readStrings(at);
        }
    }
    // An XF whose format no FORMAT record defines falls back to the built-in formats.
    for (int f : std::as_const(xfFormats))
        m_dateXfs << (formats.contains(f) ? formats.value(f) : builtInDateFormat(f));
}

QStringList BiffBook::sheetNames() const
{
    QStringList out;
    for (const Sheet& s : m_sheets)
        out << s.name;
    return out;
}

// Cells are gathered by record position only; value() rereads each record when asked.
std::vector<BiffBook::Cell> BiffBook::cells(int index) const
{
    std::vector<Cell> out;
    const qint64 offset = m_sheets.at(index).offset;
    Record r;
    // The sheet record points at a worksheet's BOF (type 0x10), not the globals' nor a chart's.
    if (!record(offset, r) || r.id != kBof || r.data.size() < 4 || le16(r.data.data() + 2) != 0x0010)
        broken(QStringLiteral("工作表 %1 的起始位置无效").arg(m_sheets.at(index).name));
    // A column past the sheet's last is damage, not a far cell.
    const auto check = [&](const char* d, int column) {
        if (column >= kColumns)
            broken(QStringLiteral("工作表 %1 第 %2 行第 %3 列的单元格超出工作表的 %4 列")
                       .arg(m_sheets.at(index).name)
                       .arg(le16(d) + 1)
                       .arg(column + 1)
                       .arg(kColumns));
    };
    const auto add = [&](qint64 at, const char* d, int column, quint16 item) {
        check(d, column);
        // The row sits in the high 16 bits so sorting by key orders by row, then column: row 3,
        // column 2 gives 0x00030002.
        out.push_back(Cell{quint32(le16(d)) << 16 | quint32(column), quint32(at), item});
    };
    // Counts nested BOF and EOF pairs so an embedded chart's records are skipped and the sheet's
    // own EOF ends the walk.
    int depth = 1;
    for (qint64 at = r.next; depth > 0 && record(at, r); at = r.next) {
        const char* d = r.data.data();
        const qsizetype len = r.data.size();
        if (r.id == kBof) {
            ++depth;
            continue;
        }
        if (r.id == kEof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;   // an embedded chart
        // least is the fixed length each record needs before its fields are read here or in
        // value(); any other id is skipped by the default's continue.
        qsizetype least = 0;
        switch (r.id) {
        case kNumber: least = 14; break;
        case kRk: least = 10; break;
        case kBoolErr: least = 8; break;
        case kFormula: least = 16; break;
        case kLabelSst: least = 10; break;
        case kLabel:
        // A BIFF8 LABEL has a flags byte after its count: 6 + 2 + 1.
        case kRString: least = m_biff8 ? 9 : 8; break;
        case kBlank:
        case kMulRk:
        case kMulBlank: least = 6; break;
        default: continue;
        }
        if (len < least)
            broken(QStringLiteral("工作表 %1 的单元格记录不完整").arg(m_sheets.at(index).name));
        // Blank cells hold nothing; only their columns are checked.
        if (r.id == kBlank) {
            check(d, le16(d + 2));
        } else if (r.id == kMulBlank || r.id == kMulRk) {
            // A MULRK holds 6-byte items (XF and RK) between the first column and a 2-byte last
            // column, a MULBLANK 2-byte XFs: an 18-byte MULRK gives (18 - 6) / 6 = 2 items.
            const int first = le16(d + 2), count = int(len - 6) / (r.id == kMulRk ? 6 : 2);
            // Whichever is larger, the column the items reach or the stated last column, is
            // checked.
            check(d, qMax(first + count - 1, int(le16(d + len - 2))));
            for (int i = 0; r.id == kMulRk && i < count; ++i)
                add(at, d, first + i, quint16(i));
        } else {
            add(at, d, le16(d + 2), 0);
        }
    }
    // Rows in order; a cell written twice keeps its last value.
    std::stable_sort(out.begin(), out.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
    auto last = std::unique(out.rbegin(), out.rend(), [](const Cell& a, const Cell& b) { return a.key == b.key; });
    out.erase(out.begin(), last.base());
    return out;
}

// The cell must come from cells() of this book, whose length checks the field reads here rely on.
QVariant BiffBook::value(const Cell& cell) const
{
    Record r;
    record(cell.record, r);
    const char* d = r.data.data();
    switch (r.id) {
    case kNumber: return number(cell, le16(d + 4), f64(d + 6));
    case kRk: return number(cell, le16(d + 4), rkValue(le32(d + 6)));
    case kMulRk: {
        // Item i sits at 4 + 6i, its XF then its RK: item 2 is at byte 16.
        const char* item = d + 4 + 6 * cell.item;
        return number(cell, le16(item), rkValue(le32(item + 2)));
    }
    // Byte 7 nonzero marks an error code, which gives Null; otherwise byte 6 is the Boolean.
    case kBoolErr: return d[7] ? QVariant() : QVariant(d[6] ? QStringLiteral("True") : QStringLiteral("False"));
    case kFormula:
        // When bytes 12-13 are not 0xFFFF the result is a double; otherwise byte 6 gives its kind:
        // 0 a text in a following STRING record, 1 a Boolean in byte 8, anything else Null.
        if (le16(d + 12) != 0xFFFF)
            return number(cell, le16(d + 4), f64(d + 6));
        if (d[6] == 0)
            return formulaText(cell.record);
        if (d[6] == 1)
            return d[8] ? QStringLiteral("True") : QStringLiteral("False");
        return QVariant();
    case kLabelSst: return m_strings->text(sharedString(cell));
    default: {   // LABEL, RSTRING
        QString text;
        if (m_biff8) {
            if (!Parts({r.data.sliced(6)}).string(text, false))
                broken(QStringLiteral("文本单元格不完整"));
            return text;
        }
        // BIFF5 LABEL: a 16-bit byte count at 6 and the bytes from 8.
        const qsizetype count = le16(d + 6);
        if (count > r.data.size() - 8)
            broken(QStringLiteral("文本单元格不完整"));
        return byteText(r.data.sliced(8, count));
    }
    }
}

qint32 BiffBook::sharedString(const Cell& cell) const
{
    Record r;
    record(cell.record, r);
    if (r.id != kLabelSst)
        return -1;
    // A 32-bit index, checked against the table so text() only gets one in range.
    const quint32 i = le32(r.data.data() + 6);
    if (qint64(i) >= m_strings->size())
        broken(QStringLiteral("单元格的共享字符串序号 %1 无效").arg(i));
    return qint32(i);
}

bool BiffBook::record(qint64 at, Record& r) const
{
    // Fewer than 4 bytes left ends a walk quietly; a header whose length overruns the stream
    // raises.
    if (at < 0 || at + 4 > m_stream.size())
        return false;
    const char* p = m_stream.constData() + at;
    const quint16 len = le16(p + 2);
    if (at + 4 + len > m_stream.size())
        broken(QStringLiteral("工作簿记录不完整"));
    r.id = le16(p);
    r.data = QByteArrayView(p + 4, len);
    r.next = at + 4 + len;
    return true;
}

QVector<QByteArrayView> BiffBook::continued(qint64 at) const
{
    // The record and every CONTINUE straight after it, in order, for Parts to read across.
    QVector<QByteArrayView> parts;
    Record r;
    record(at, r);
    parts << r.data;
    while (record(r.next, r) && r.id == kContinue)
        parts << r.data;
    return parts;
}

// SST: counts, then the strings, running on over CONTINUE records.
void BiffBook::readStrings(qint64 at)
{
    Parts parts(continued(at));
    quint32 total = 0, unique = 0;
    // total is only read past; unique bounds the loop.
    if (!parts.u32(total) || !parts.u32(unique))
        broken(QStringLiteral("共享字符串表不完整"));
    auto strings = std::make_shared<SharedTexts>();
    QString text;
    // Also stops when the parts run out, so a table shorter than its count is kept as far as it
    // goes.
    for (quint32 i = 0; i < unique && !parts.atEnd(); ++i) {
        if (!parts.string(text, false))
            broken(QStringLiteral("共享字符串表的第 %1 项不完整").arg(i + 1));
        strings->append(text);
    }
    strings->squeeze();
    // The table replaces m_strings only once complete.
    m_strings = std::move(strings);
}

QString BiffBook::byteText(QByteArrayView bytes) const { return m_codePage->text(bytes); }

QVariant BiffBook::number(const Cell& cell, quint16 xf, double value) const
{
    if (!std::isfinite(value)) {
        // Column 27 gives 'A' + 0 and 'A' + 1, "AB"; column 255 gives "IV".
        const int column = int(cell.key & 0xFFFF);   // below 256: two letters at most
        const QString letters = (column >= 26 ? QString(QChar(u'A' + column / 26 - 1)) : QString()) + QChar(u'A' + column % 26);
        broken(QStringLiteral("单元格 %1%2 的数值 %3 无效").arg(letters).arg((cell.key >> 16) + 1).arg(value));
    }
    // An XF index past the XF list counts as no date format.
    if (xf < m_dateXfs.size() && m_dateXfs[xf]) {
        const QString date = serialDateText(value, m_date1904);
        // An empty date text falls back to the plain number.
        if (!date.isEmpty())
            return date;
    }
    return numberText(value);
}

// The text a formula gives: the STRING record after it (shared-formula, array and table
// records may come between).
QVariant BiffBook::formulaText(qint64 formula) const
{
    Record r;
    record(formula, r);
    // Any record other than those three means the formula has no text result, and Null is given.
    for (qint64 at = r.next; record(at, r); at = r.next) {
        if (r.id == kSharedFormula || r.id == kArray || r.id == kTable)
            continue;
        if (r.id != kString)
            return QVariant();
        QString text;
        if (m_biff8) {
            // A BIFF8 STRING may run on over CONTINUE records, hence continued().
            if (!Parts(continued(at)).string(text, false))
                broken(QStringLiteral("公式的文本结果不完整"));
            return text;
        }
        // BIFF5 STRING: a 16-bit byte count, then the bytes.
        if (r.data.size() < 2 || le16(r.data.data()) > r.data.size() - 2)
            broken(QStringLiteral("公式的文本结果不完整"));
        return byteText(r.data.sliced(2, le16(r.data.data())));
    }
    return QVariant();
}

// The book's path goes with every damage report so the error names the file.
void BiffBook::broken(const QString& what) const { damaged(m_path, what); }

} // namespace extdb
