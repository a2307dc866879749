#include "platform/extdb/codepage.h"
#include <QtEndian>
#include <cerrno>
#include <iconv.h>

namespace extdb {
namespace {

QByteArray converterName(unsigned number)
{
    switch (number) {
    case 0x8000:
    case 10000: return "MACINTOSH";
    case 10008: return "EUC-CN";
    case 10017: return "MACUKRAINIAN";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 0x8001: return "CP1252";
    case 65001: return "UTF-8";
    default: return "CP" + QByteArray::number(number);
    }
}

// The single bytes Mac Simplified Chinese adds to GB 2312; 0 for any other.
char16_t macChineseByte(uchar byte)
{
    switch (byte) {
    case 0x80: return 0x00FC;
    case 0xA0: return 0x00A0;
    case 0xFD: return 0x00A9;
    case 0xFE: return 0x2122;
    case 0xFF: return 0x2026;
    default: return 0;
    }
}

} // namespace

CodePage::CodePage(unsigned number)
    : m_name(converterName(number)), m_macChinese(number == 10008),
      m_codec(iconv_open("UTF-16LE", m_name.constData()))
{
}

CodePage::~CodePage()
{
    if (known())
        iconv_close(iconv_t(m_codec));
}

QString CodePage::text(QByteArrayView bytes) const
{
    const iconv_t codec = iconv_t(m_codec);
    iconv(codec, nullptr, nullptr, nullptr, nullptr);
    QByteArray units(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t left = size_t(bytes.size());
    char* out = units.data();
    size_t room = size_t(units.size());
    while (left) {
        if (iconv(codec, &in, &left, &out, &room) != size_t(-1))
            break;
        if (errno == E2BIG || room < 2) {
            const qsizetype used = out - units.data();
            units.resize(units.size() * 2);
            out = units.data() + used;
            room = size_t(units.size() - used);
            continue;
        }
        const char16_t own = m_macChinese ? macChineseByte(uchar(*in)) : 0;
        qToLittleEndian<quint16>(own ? own : quint16(0xDC00 | uchar(*in)), out);
        out += 2;
        room -= 2;
        ++in;
        --left;
        iconv(codec, nullptr, nullptr, nullptr, nullptr);
    }
    QString text((out - units.data()) / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(units.constData(), text.size(), text.data());
    if (m_macChinese)   // where Apple's pairs differ from GB 2312's
        text.replace(QChar(0x30FB), QChar(0x00B7)).replace(QChar(0x2015), QChar(0x2014));
    return text;
}

} // namespace extdb
