#include "platform/extdb/package.h"
#include "platform/extdb/extdb.h"
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace extdb {
namespace {

// What libzip's error code says, in the user's language.
QString zipFailure(int code)
{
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
    if (stated >= 0 && read > stated)
        return QStringLiteral("解压后超出其声明的大小 %1 字节").arg(stated);
    return read > cap ? QStringLiteral("超出大小限度") : QString();
}

// Opens the archive of a file or of its bytes in memory; flags as zip_open takes them.
zip_t* openWith(const Archive& archive, int flags, zip_error_t* error)
{
    if (archive.buffer.isNull()) {
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive.path).constData(), flags, &code);
        zip_error_init_with_code(error, code);
        return zip;
    }
    zip_source_t* src = zip_source_buffer_create(archive.buffer.constData(), zip_uint64_t(archive.buffer.size()), 0, error);
    zip_t* zip = src ? zip_open_from_source(src, flags, error) : nullptr;
    if (src && !zip)
        zip_source_free(src);
    return zip;
}

QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

QString resolve(const QString& folder, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

} // namespace

EntryDevice::EntryDevice(zip_file_t* file, qint64 stated, qint64 cap) : m_file(file), m_stated(stated), m_cap(cap)
{
    QIODevice::open(QIODevice::ReadOnly);
}

EntryDevice::~EntryDevice()
{
    close();
    zip_fclose(m_file);
}

qint64 EntryDevice::readData(char* data, qint64 maxSize)
{
    if (!m_failure.isEmpty())
        return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
    if (n < 0) {
        m_failure = zipFailure(zip_error_code_zip(zip_file_get_error(m_file)));
        return -1;
    }
    m_read += n;
    m_failure = overrun(m_read, m_stated, m_cap);
    if (m_failure.isEmpty())
        m_failure = m_guard.feed(QByteArrayView(data, n));
    return m_failure.isEmpty() ? n : -1;
}

Archive::~Archive()
{
    if (zip)
        zip_discard(zip);
}

void Archive::openZip()
{
    zip_error_t error;
    zip_error_init(&error);
    zip = openWith(*this, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    // Two entries of one name: opened again without the checks, to name it.
    if (!zip && code == ZIP_ER_EXISTS) {
        zip_error_init(&error);
        zip = openWith(*this, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (zip)
            checkNames();
    }
    if (!zip || code == ZIP_ER_EXISTS)
        damaged(path, zipFailure(code));
    checkNames();
}

bool Archive::has(const QString& name) const
{
    return zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<EntryDevice> Archive::entry(const QString& name, qint64 cap) const
{
    qint64 stated = 0;
    zip_file_t* f = open(name, cap, stated);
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
    if (!dev.failure().isEmpty())
        damaged(path, QStringLiteral("部件 %1: %2").arg(name, dev.failure()));
    if (xml.hasError())
        damaged(path, QStringLiteral("部件 %1 第 %2 行: %3").arg(name, QString::number(xml.lineNumber()), xml.errorString()));
}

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
    if (const QString wrong = overrun(m_read, m_stated, m_cap); !wrong.isEmpty())
        refuse(wrong);
    return got;
}

void EntryInput::rewind()
{
    zip_file_t* f = m_zip.open(m_name, m_cap, m_stated);
    zip_fclose(m_file);
    m_file = f;
    m_read = 0;
}

void EntryInput::refuse(const QString& what) { damaged(m_zip.path, QStringLiteral("部件 %1: %2").arg(m_name, what)); }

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
    const QString rels = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) +
                         QStringLiteral(".rels");
    if (!zip.has(rels))
        return out;
    auto dev = zip.entry(rels, kMaxPartSize);
    QXmlStreamReader xml(dev.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == u"External")
            continue;
        const QString type = a.value(QLatin1String("Type")).toString();
        out.insert(a.value(QLatin1String("Id")).toString(), {type.mid(type.lastIndexOf(QLatin1Char('/')) + 1),
                                                resolve(folderOf(part), a.value(QLatin1String("Target")).toString())});
    }
    zip.check(xml, *dev, rels);
    return out;
}

} // namespace extdb
