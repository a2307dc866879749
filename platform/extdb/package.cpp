/*
 * Reads the parts of a zip package, held either in a file at path or as bytes in memory, through
 * libzip, and reports failures through damaged with the archive's path and a message in the user's
 * language. Archive::openZip has to run first, since has, entry and open all use the zip it
 * leaves. When libzip gives only an error code, wrongHeaders walks the central directory itself to
 * name the offending part. Parts are read either as a QIODevice (EntryDevice, from Archive::entry)
 * or through EntryInput, and both check the bytes read against the part's stated size and a
 * caller's cap. readRelations parses a part's relationships file and ends with Archive::check,
 * which reports device and XML faults.
 */
#include "platform/extdb/package.h"
#include "platform/extdb/extdb.h"
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtEndian>
#include <algorithm>

namespace extdb {
namespace {

// What libzip's error code says, in the user's language.
QString zipFailure(int code)
{
    // Codes that a user could not tell apart share one message, e.g. a missing and a wrong
    // password both report encryption; any code not listed gets the general message.
    switch (code) {
    case ZIP_ER_CRC: return QStringLiteral("校验和(CRC)不符");
    case ZIP_ER_INCONS: return QStringLiteral("压缩包的目录与部件的文件头不一致");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("已加密");
    case ZIP_ER_EXISTS: return QStringLiteral("有两个同名的部件");
    case ZIP_ER_NOZIP: return QStringLiteral("不是zip压缩包");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("压缩方式不受支持");
    case ZIP_ER_ZLIB: return QStringLiteral("压缩的数据已损坏");
    case ZIP_ER_EOF: return QStringLiteral("文件意外结束");
    case ZIP_ER_MEMORY: return QStringLiteral("内存不足");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT: return QStringLiteral("无法打开文件");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return QStringLiteral("读取文件出错");
    default: return QStringLiteral("压缩包已损坏");
    }
}

// What an entry read so far says is wrong: more than its headers state (-1: state none), or
// than its cap; "" when nothing is.
QString overrun(qint64 read, qint64 stated, qint64 cap)
{
    // Example: stated 100 and read 120 gives the stated-size message even when cap is larger;
    // stated -1 goes straight to the cap test, so read 5000 with cap 4096 reports the limit.
    if (stated >= 0 && read > stated)
        return QStringLiteral("解压后超出其声明的大小 %1 字节").arg(stated);
    return read > cap ? QStringLiteral("超出大小限度") : QString();
}

// Opens the archive of a file or of its bytes in memory; flags as zip_open takes them.
zip_t* openWith(const Archive& archive, int flags, zip_error_t* error)
{
    // Only a null buffer means the archive lives at path; an empty but non-null buffer is still
    // opened from memory.
    if (archive.buffer.isNull()) {
        int code = 0;
        // zip_open gives back only an int code, so it is put into error, and both branches report
        // through the same zip_error_t.
        zip_t* zip = zip_open(QFile::encodeName(archive.path).constData(), flags, &code);
        zip_error_init_with_code(error, code);
        return zip;
    }
    // A freep of 0 leaves the bytes owned by the caller, so archive.buffer has to stay alive as
    // long as the zip is open.
    zip_source_t* src = zip_source_buffer_create(archive.buffer.constData(), zip_uint64_t(archive.buffer.size()), 0, error);
    zip_t* zip = src ? zip_open_from_source(src, flags, error) : nullptr;
    // An opened zip takes over the source, but a failed zip_open_from_source leaves it with the
    // caller, so it is freed here.
    if (src && !zip)
        zip_source_free(src);
    return zip;
}

// What QXmlStreamReader found wrong, in the user's language: its words looked up ("%1" and
// "%2" stand for what the part holds), or, for words it may have that are not here, its kind.
QString xmlFault(const QXmlStreamReader& xml)
{
    struct Fault {
        QRegularExpression qt;
        const char16_t* ours;
    };
    static const QList<Fault> faults = [] {
        const std::pair<const char*, const char16_t*> words[] = {
            {"Extra content at end of document.", u"文档结束之后还有内容"},
            {"Invalid entity value.", u"实体值无效"},
            {"Invalid XML character.", u"有XML不允许的字符"},
            {"Sequence ']]>' not allowed in content.", u"内容中不允许出现“]]>”"},
            {"Encountered incorrectly encoded content.", u"内容的编码不正确"},
            {"Namespace prefix '%1' not declared", u"命名空间前缀“%1”未声明"},
            {"Illegal namespace declaration.", u"命名空间声明无效"},
            {"Attribute '%1' redefined.", u"属性“%1”重复出现"},
            {"Unexpected character '%1' in public id literal.", u"公共标识符中有意外的字符“%1”"},
            {"Invalid XML version string.", u"XML版本字符串无效"},
            {"Unsupported XML version.", u"不支持的XML版本"},
            {"The standalone pseudo attribute must appear after the encoding.", u"standalone 须在 encoding 之后"},
            {"%1 is an invalid encoding name.", u"“%1”不是有效的编码名称"},
            {"Encoding %1 is unsupported", u"不支持编码“%1”"},
            {"Standalone accepts only yes or no.", u"standalone 只能是 yes 或 no"},
            {"Invalid attribute in XML declaration.", u"XML声明中有无效的属性"},
            {"Premature end of document.", u"文档意外结束"},
            {"Invalid document.", u"文档无效"},
            {"Expected %1, but got '%2'.", u"应为 %1，却是“%2”"},
            {"Unexpected ''.", u"有XML不允许的字符"},   // what Qt does not show: a control character
            {"Unexpected '%1'.", u"意外的“%1”"},
            {"Expected character data.", u"应为字符数据"},
            {"Opening and ending tag mismatch.", u"开始标记与结束标记不匹配"},
            {"Entity '%1' not declared.", u"实体“%1”未声明"},
            {"Reference to unparsed entity '%1'.", u"引用了未解析的实体“%1”"},
            {"Reference to external entity '%1' in attribute value.", u"属性值中引用了外部实体“%1”"},
            {"Invalid character reference.", u"字符引用无效"},
            {"Invalid XML name.", u"XML名称无效"},
            {"Invalid processing instruction name.", u"处理指令名称无效"},
            {"%1 is an invalid processing instruction name.", u"“%1”不是有效的处理指令名称"},
            {"Start tag expected.", u"应为开始标记"},
            {"XML declaration not at start of document.", u"XML声明不在文档开头"},
            {"%1 is an invalid PUBLIC identifier.", u"“%1”不是有效的公共标识符"},
            {"NDATA in parameter entity declaration.", u"参数实体声明中有 NDATA"},
            {"Entity expands to more characters than the entity expansion limit.", u"实体展开后的字符超出限度"},
        };
        QList<Fault> out;
        for (const auto& [qt, ours] : words) {
            // escape turns "%1" into "\%1", which the next line replaces with a capture group,
            // e.g. "Attribute '%1' redefined." matches "Attribute 'x' redefined." and captures x.
            QString pattern = QRegularExpression::escape(QString::fromLatin1(qt));
            pattern.replace(QLatin1String("\\%1"), QLatin1String("(.*)")).replace(QLatin1String("\\%2"), QLatin1String("(.*)"));
            out.append({QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')), ours});
        }
        return out;
    }();
    // What the part holds, a character that does not show as U+ and its number.
    const auto shown = [](const QString& text) {
        QString out;
        for (const QChar c : text)
            out += c.isPrint() ? QString(c) : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        return out;
    };
    const QString said = xml.errorString();
    // The first match in list order wins, which is why "Unexpected ''." comes before "Unexpected
    // '%1'.", whose group would also match an empty name.
    for (const Fault& f : faults) {
        const QRegularExpressionMatch m = f.qt.match(said);
        if (!m.hasMatch())
            continue;
        const QString ours = QString::fromUtf16(f.ours);
        // lastCapturedIndex is 0 for a wording with no placeholder, so the message is used as it
        // stands.
        switch (m.lastCapturedIndex()) {
        case 0: return ours;
        case 1: return ours.arg(shown(m.captured(1)));
        default: return ours.arg(shown(m.captured(1)), shown(m.captured(2)));
        }
    }
    // Reached only when the reader's wording matches no entry in the list.
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("文档意外结束");
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("有意外的元素");
    default: return QStringLiteral("XML格式不正确");
    }
}

// A zip header's CRC, compressed and uncompressed sizes (12 bytes from its CRC) and offset (a
// central header's of the local one; 0 for a local header), each stated 0xFFFFFFFF read from
// the zip64 field in extra; false when that field does not hold it.
bool headerValues(QByteArrayView fields, quint32 offset, QByteArrayView extra, quint64 (&out)[4])
{
    // fields are the 12 bytes from the CRC, so out holds CRC, compressed size, uncompressed size
    // and offset, in that order.
    out[0] = qFromLittleEndian<quint32>(fields.data());
    out[1] = qFromLittleEndian<quint32>(fields.data() + 4);
    out[2] = qFromLittleEndian<quint32>(fields.data() + 8);
    out[3] = offset;
    QByteArrayView zip64;
    // Walks extra as id and size records; the size is clipped to the bytes left, so a short last
    // record cannot be read past, and a later 0x0001 record replaces an earlier one.
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = qFromLittleEndian<quint16>(extra.data() + at), size = qFromLittleEndian<quint16>(extra.data() + at + 2);
        if (id == 0x0001)
            zip64 = extra.sliced(at + 4, qMin<qsizetype>(size, extra.size() - at - 4));
        at += 4 + size;
    }
    qsizetype used = 0;
    // The zip64 field holds only the values stated 0xFFFFFFFF, each 8 bytes, e.g. when only the
    // compressed size is, its first 8 bytes are that size; a local header passes offset 0, so its
    // offset is never looked up.
    for (const int i : {2, 1, 3}) {   // the order the field holds them in
        if (out[i] != 0xFFFFFFFFu)
            continue;
        if (zip64.size() < used + 8)
            return false;
        out[i] = qFromLittleEndian<quint64>(zip64.data() + used);
        used += 8;
    }
    return true;
}

// Example: "word/document.xml" gives "word/"; a name with no slash gives an empty folder.
QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Example: target "/media/a.png" gives "media/a.png"; folder "word/" and target
// "../customXml/item.xml" give "customXml/item.xml" once cleanPath folds the "..".
QString resolve(const QString& folder, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

} // namespace

EntryDevice::EntryDevice(zip_file_t* file, qint64 stated, qint64 cap) : m_file(file), m_stated(stated), m_cap(cap)
{
    // Opened at construction so that readers can use it at once; the destructor closes m_file,
    // which the device owns.
    QIODevice::open(QIODevice::ReadOnly);
}

EntryDevice::~EntryDevice()
{
    close();
    zip_fclose(m_file);
}

qint64 EntryDevice::readData(char* data, qint64 maxSize)
{
    // A failure sticks, so every later read fails too, and a reader cannot go on past an overrun.
    if (!m_failure.isEmpty())
        return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (n < 0) {
        m_failure = zipFailure(zip_error_code_zip(zip_file_get_error(m_file)));
        return -1;
    }
    m_read += n;
    // Sizes are checked before m_guard sees the bytes; a non-empty string from feed fails the read
    // the same way.
    m_failure = overrun(m_read, m_stated, m_cap);
    if (m_failure.isEmpty())
        m_failure = m_guard.feed(QByteArrayView(data, n));
    return m_failure.isEmpty() ? n : -1;
}

Archive::~Archive()
{
    // zip_discard closes without writing anything back, as the archive is only read.
    if (zip)
        zip_discard(zip);
}

void Archive::openZip()
{
    zip_error_t error;
    zip_error_init(&error);
    // code is kept before zip_error_fini, since the tests below need it.
    zip = openWith(*this, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    // Two entries of one name: opened again without the checks, to name it.
    if (!zip && code == ZIP_ER_EXISTS) {
        zip_error_init(&error);
        // Without ZIP_CHECKCONS libzip opens the archive despite the duplicate, so checkNames can
        // report the name involved.
        zip = openWith(*this, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (zip)
            checkNames();
    }
    // A duplicate reported by the first open is still reported here, even when the reopen
    // succeeded.
    if (!zip || code == ZIP_ER_EXISTS) {
        // libzip names no part; the headers may tell which.
        const QString wrong = code == ZIP_ER_INCONS || code == ZIP_ER_NOENT ? wrongHeaders() : QString();
        damaged(path, wrong.isEmpty() ? zipFailure(code) : wrong);
    }
    // Run on each opened archive, since names that differ only in case cannot be told apart by the
    // ZIP_FL_NOCASE lookups in has and open.
    checkNames();
}

QString Archive::wrongHeaders() const
{
    QFile file(path);
    const bool inMemory = !buffer.isNull();
    if (!inMemory && !file.open(QIODevice::ReadOnly))
        return QString();
    const qint64 size = inMemory ? buffer.size() : file.size();
    const auto read = [&](qint64 at, qint64 n) {
        if (at < 0 || at >= size || n <= 0)
            return QByteArray();
        if (inMemory)
            return buffer.mid(at, n);
        file.seek(at);
        return file.read(qMin(n, size - at));
    };
    const auto u16 = [](const QByteArray& b, qsizetype at) { return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0; };
    const auto u32 = [](const QByteArray& b, qsizetype at) { return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0u; };
    // The end of the central directory lies in the last 64 KB and 22 bytes.
    const qint64 tailAt = qMax<qint64>(0, size - 65557);
    const QByteArray tail = read(tailAt, size - tailAt);
    // lastIndexOf takes the signature nearest the end of the file.
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06"));
    if (end < 0)
        return QString();
    // The end record holds the directory's size at 12 and its offset at 16.
    const QByteArray directory = read(u32(tail, end + 16), u32(tail, end + 12));
    // Each central header has 46 fixed bytes, with the CRC at 16 and the local header's offset at
    // 42; the walk stops at the first bytes without the signature.
    for (qsizetype at = 0; at + 46 <= directory.size() && directory.sliced(at, 4) == "PK\x01\x02";) {
        const int nameSize = u16(directory, at + 28), extraSize = u16(directory, at + 30);
        const QByteArray name = directory.mid(at + 46, nameSize);
        const QString part = QString::fromUtf8(name);
        quint64 central[4], local[4];
        if (!headerValues(QByteArrayView(directory).sliced(at + 16, 12), u32(directory, at + 42),
                          directory.mid(at + 46 + nameSize, extraSize), central))
            return QStringLiteral("部件 %1 在压缩包的目录中声明 0xFFFFFFFF 字节，却没有 zip64 字段").arg(part);
        const qint64 offset = qint64(central[3]);
        const QByteArray head = read(offset, 30);
        const bool isHead = head.size() == 30 && head.startsWith("PK\x03\x04");
        // The local extra field follows the 30 fixed bytes and the name, whose length is at 26.
        if (isHead && !headerValues(QByteArrayView(head).sliced(14, 12), 0, read(offset + 30 + u16(head, 26), u16(head, 28)), local))
            return QStringLiteral("部件 %1 的文件头声明 0xFFFFFFFF 字节，却没有 zip64 字段").arg(part);
        // As libzip compares them: method, time, name, and CRC and sizes unless a data
        // descriptor follows the data with them (then the local header may hold zeros).
        const bool described = (u16(head, 6) & 8) && local[0] == 0 && local[1] == 0 && local[2] == 0;
        // Method is at 8 in the local header and 10 in the central one; time and date at 10 and
        // 12.
        if (!isHead || read(offset + 30, u16(head, 26)) != name || u16(head, 8) != u16(directory, at + 10) ||
            u32(head, 10) != u32(directory, at + 12) || (!std::equal(local, local + 3, central) && !described))
            return QStringLiteral("部件 %1 的文件头与压缩包的目录不一致").arg(part);
        // The next header follows the name, the extra field and the comment, whose length is at
        // 32.
        at += 46 + nameSize + extraSize + u16(directory, at + 32);
    }
    return QString();
}

bool Archive::has(const QString& name) const
{
    return zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<EntryDevice> Archive::entry(const QString& name, qint64 cap) const
{
    qint64 stated = 0;
    zip_file_t* f = open(name, cap, stated);
    // open has already reported a missing or unreadable part through damaged.
    return std::make_unique<EntryDevice>(f, stated, cap);
}

zip_file_t* Archive::open(const QString& name, qint64 cap, qint64& stated) const
{
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        damaged(path, QStringLiteral("缺少部件 %1").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0)
        damaged(path, QStringLiteral("部件 %1: %2").arg(name, zipFailure(zip_error_code_zip(zip_get_error(zip)))));
    // The size is capped at cap + 1 so it fits in qint64 and still exceeds cap: a part of 2^63 + 5
    // bytes with cap 1000 gives 1001, and the message below shows st.size itself; -1 when libzip
    // knows no size.
    stated = (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(cap) + 1)) : -1;
    if (stated > cap)
        damaged(path, QStringLiteral("部件 %1 的大小 %2 超出限度").arg(name, QString::number(st.size)));
    zip_file_t* f = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!f)
        damaged(path, QStringLiteral("部件 %1: %2").arg(name, zipFailure(zip_error_code_zip(zip_get_error(zip)))));
    return f;
}

void Archive::checkNames() const
{
    // Keyed by case-folded name and holding the first spelling seen, e.g. "Word/A.xml" then
    // "word/a.xml" reports both names.
    QHash<QString, QString> folded;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        const QString other = folded.value(name.toCaseFolded());
        if (!other.isNull())
            damaged(path, other == name ? QStringLiteral("有两个名为 %1 的部件").arg(name)
                                        : QStringLiteral("部件 %1 与 %2 的名称只有大小写不同").arg(other, name));
        folded.insert(name.toCaseFolded(), name);
    }
}

void Archive::check(const QXmlStreamReader& xml, const EntryDevice& dev, const QString& name) const
{
    // A device failure is reported in preference to the XML error, which can follow from reads it
    // cut short.
    if (!dev.failure().isEmpty())
        damaged(path, dev.failureLine() ? QStringLiteral("部件 %1 第 %2 行: %3").arg(name, QString::number(dev.failureLine()), dev.failure())
                                        : QStringLiteral("部件 %1: %2").arg(name, dev.failure()));
    if (xml.hasError())
        damaged(path, QStringLiteral("部件 %1 第 %2 行: %3").arg(name, QString::number(xml.lineNumber()), xmlFault(xml)));
}

// The part is opened in the initializer, so a missing or oversized part is reported before the
// constructor body runs.
EntryInput::EntryInput(const Archive& zip, const QString& name, qint64 cap)
    : m_zip(zip), m_name(name), m_cap(cap), m_file(zip.open(name, cap, m_stated))
{
}

EntryInput::~EntryInput() { zip_fclose(m_file); }

qint64 EntryInput::read(char* to, qint64 n)
{
    // A part that cannot be read to its end is for QXmlStreamReader to judge, as far
    // as it reads.
    const zip_int64_t got = zip_fread(m_file, to, zip_uint64_t(n));
    if (got < 0)
        notPlain();
    m_read += got;
    // The running total is checked on each read, so a part that inflates past its stated size or
    // cap is refused mid-stream.
    if (const QString wrong = overrun(m_read, m_stated, m_cap); !wrong.isEmpty())
        refuse(wrong);
    return got;
}

void EntryInput::rewind()
{
    // The new handle is opened before the old is closed, and open refreshes m_stated; m_read is
    // reset so the checks count from the start again.
    zip_file_t* f = m_zip.open(m_name, m_cap, m_stated);
    zip_fclose(m_file);
    m_file = f;
    m_read = 0;
}

void EntryInput::refuse(const QString& what) { damaged(m_zip.path, QStringLiteral("部件 %1: %2").arg(m_name, what)); }

// Only an attribute named id that has a namespace counts, e.g. a prefixed r:id; a plain id is
// ignored.
QString relationId(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == u"id" && !a.namespaceUri().isEmpty())
            return a.value().toString();
    return QString();
}

QHash<QString, Relation> readRelations(const Archive& zip, const QString& part)
{
    QHash<QString, Relation> out;
    // Example: part "word/document.xml" gives "word/_rels/document.xml.rels"; a part at the root
    // gives "_rels/<name>.rels".
    const QString rels = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) +
                         QStringLiteral(".rels");
    // A part without a relationships file has no relations, which is not an error.
    if (!zip.has(rels))
        return out;
    auto dev = zip.entry(rels, kMaxPartSize);
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        // External targets are not parts of the package, so they are left out.
        if (a.value(QLatin1String("TargetMode")) == u"External")
            continue;
        const QString type = a.value(QLatin1String("Type")).toString();
        // Only the last segment of Type is kept, and Target is resolved against the part's folder;
        // a repeated Id replaces the earlier entry.
        out.insert(a.value(QLatin1String("Id")).toString(), {type.mid(type.lastIndexOf(QLatin1Char('/')) + 1),
                                                resolve(folderOf(part), a.value(QLatin1String("Target")).toString())});
    }
    // Checked after the loop, which also ends when the reader hits an error, so device and XML
    // faults are reported here and not mistaken for a short file.
    zip.check(xml, *dev, rels);
    return out;
}

} // namespace extdb
