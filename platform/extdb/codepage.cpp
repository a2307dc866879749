#include "platform/extdb/codepage.h"
#include <QtEndian>
#include <cerrno>
#include <iconv.h>

namespace extdb {
namespace {

// The converter's name for a code page as Windows numbers them; "" when it has none.
QByteArray converterName(unsigned number)
{
    // ISO 8859 parts (28602 would be part 12, which never was).
    if (number >= 28591 && number <= 28606 && number != 28602)
        return "ISO-8859-" + QByteArray::number(number - 28590);
    switch (number) {
    case 37: return "IBM037";
    case 708: return "ASMO-708";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 0x8000:
    case 10000: return "MACINTOSH";
    case 10008: return "EUC-CN";
    case 10017: return "MACUKRAINIAN";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20106: return "ISO646-DE";
    case 20107: return "ISO646-SE";
    case 20108: return "ISO646-NO";
    case 20127: return "ASCII";
    case 20261: return "T.61-8BIT";
    case 20269: return "ISO_6937";
    case 20273: case 20277: case 20278: case 20280: case 20284: case 20285: case 20290: case 20297:
    case 20420: case 20423: case 20424: case 20871: case 20880: case 20905:
        return "IBM" + QByteArray::number(number - 20000);
    case 20866: return "KOI8-R";
    case 20932:
    case 51932: return "EUC-JP";
    case 20936:
    case 51936: return "EUC-CN";
    case 20949:
    case 51949: return "EUC-KR";
    case 21025: return "IBM1025";
    case 21866: return "KOI8-U";
    case 38598: return "ISO-8859-8";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 50227: return "ISO-2022-CN";
    case 50229: return "ISO-2022-CN-EXT";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    case 0x8001: return "CP1252";
    }
    // The OEM, ANSI and IBM pages below 20000 go by their number (CP437, CP1252, CP10007...).
    return number < 20000 ? "CP" + QByteArray::number(number) : QByteArray();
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
      m_codec(m_name.isEmpty() ? iconv_t(-1) : iconv_open("UTF-16LE", m_name.constData()))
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
    const auto grow = [&] {
        const qsizetype used = out - units.data();
        units.resize(units.size() * 2);
        out = units.data() + used;
        room = size_t(units.size() - used);
    };
    // What the converter holds back after the last byte given (CP1255 and CP1258 keep a letter
    // until they see no combining mark follows), written out; the state starts again.
    const auto flush = [&] {
        while (iconv(codec, nullptr, nullptr, &out, &room) == size_t(-1) && errno == E2BIG)
            grow();
    };
    while (left) {
        if (iconv(codec, &in, &left, &out, &room) != size_t(-1))
            break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        flush();   // the letters before the byte come first
        if (room < 2)
            grow();
        const char16_t own = m_macChinese ? macChineseByte(uchar(*in)) : 0;
        qToLittleEndian<quint16>(own ? own : quint16(0xDC00 | uchar(*in)), out);
        out += 2;
        room -= 2;
        ++in;
        --left;
    }
    flush();
    QString text((out - units.data()) / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(units.constData(), text.size(), text.data());
    if (m_macChinese)   // where Apple's pairs differ from GB 2312's
        text.replace(QChar(0x30FB), QChar(0x00B7)).replace(QChar(0x2015), QChar(0x2014));
    return text;
}

} // namespace extdb
