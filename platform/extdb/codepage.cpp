#include "platform/extdb/codepage.h"
#include <QtEndian>
#include <cerrno>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <utility>
#include <vector>

namespace extdb {

// Where a page's own table reads otherwise than the converter that reads the rest of it.
struct OwnBytes {
    // Bytes, or pairs (lead << 8 | trail), as the page reads them: in a page of single bytes
    // over what the converter gives, in others where the converter has nothing. A lone
    // surrogate is a byte the page leaves undefined.
    std::vector<std::pair<quint16, char16_t>> codes;
    std::vector<std::pair<char16_t, char16_t>> read;   // in the others: a character the converter gives, and the page's
};

namespace {

// IBM's tables of the DOS pages turn 1A, 1C and 7F round; Windows reads them as they are.
OwnBytes dos(std::vector<std::pair<quint16, char16_t>> more = {})
{
    more.insert(more.begin(), {{0x1A, 0x001A}, {0x1C, 0x001C}, {0x7F, 0x007F}});
    return {std::move(more), {}};
}
const OwnBytes kDos = dos();
const OwnBytes kDosMicro = dos({{0xE6, 0x00B5}});
const OwnBytes kDos720 = dos({{0x80, 0x0080}, {0x81, 0x0081}, {0x84, 0x0084}, {0x86, 0x0086}, {0x8D, 0x008D}, {0x8E, 0x008E},
                             {0x8F, 0x008F}, {0x90, 0x0090}});
const OwnBytes kDos852 = dos({{0xAA, 0x00AC}});
const OwnBytes kDos864 = dos({{0x25, 0x066A}, {0x9F, 0xDC9F}, {0xD7, 0xFEC1}, {0xD8, 0xFEC5}, {0xF1, 0x0651}});
const OwnBytes kDos869 = dos({{0x88, 0x00B7}, {0xEF, 0x0384}});
// IBM's later tables of the EBCDIC pages, where Windows keeps the earlier characters.
const OwnBytes kEbcdic1026{{{0x9A, 0x00AA}}, {}};
const OwnBytes kEbcdic273{{{0xBC, 0x203E}}, {}};
const OwnBytes kEbcdic424{{{0xB3, 0x00B7}, {0xBC, 0x00AF}}, {}};
// Windows Japanese: the bytes Windows reads that Shift-JIS leaves out; the DOS controls as
// they are.
const OwnBytes kWindowsJapanese{{{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}},
                                {{0x001C, 0x001A}, {0x007F, 0x001C}, {0x001A, 0x007F}}};
// ISO-2022-KR: a backslash, not a won sign, and the DOS controls as they are.
const OwnBytes kIso2022Korean{{}, {{0x20A9, 0x005C}, {0x001C, 0x001A}, {0x007F, 0x001C}, {0x001A, 0x007F}}};
// Mac Simplified Chinese: GB 2312 with Apple's own single bytes and two pairs.
const OwnBytes kMacChinese{{{0x80, 0x00FC}, {0xA0, 0x00A0}, {0xFD, 0x00A9}, {0xFE, 0x2122}, {0xFF, 0x2026}},
                           {{0x30FB, 0x00B7}, {0x2015, 0x2014}}};
// Johab: a backslash, not a won sign; the jamo of a lone final consonant.
const OwnBytes kJohab{{{0x8441, 0x3000}, {0x8442, 0x3131}, {0x8443, 0x3132}, {0x8444, 0x3133}, {0x8445, 0x3134},
                       {0x8446, 0x3135}, {0x8447, 0x3136}, {0x8448, 0x3137}, {0x8449, 0x3139}, {0x844A, 0x313A},
                       {0x844B, 0x313B}, {0x844C, 0x313C}, {0x844D, 0x313D}, {0x844E, 0x313E}, {0x844F, 0x313F},
                       {0x8450, 0x3140}, {0x8451, 0x3141}, {0x8453, 0x3142}, {0x8455, 0x3145},
                       {0x8456, 0x3146}, {0x8457, 0x3147}, {0x8458, 0x3148}, {0x8459, 0x314A}, {0x845A, 0x314B},
                       {0x845B, 0x314C}, {0x845C, 0x314D}, {0x845D, 0x314E}},
                      {{0x20A9, 0x005C}}};

struct Page {
    QByteArray converter;   // ICU's name, or glibc's
    const OwnBytes* own = nullptr;
    bool glibc = false;
};

// The converter that reads a code page as Windows numbers them by the page's own table; an
// empty name when none here does.
Page page(unsigned number)
{
    // ISO 8859 parts ICU has (28602 would be part 12, which never was; ICU lacks part 16).
    if (number >= 28591 && number <= 28605 && number != 28602)
        return {"ISO-8859-" + QByteArray::number(number - 28590)};
    switch (number) {
    // Windows' own tables: the ANSI pages, 874 and the East Asian ones.
    case 874: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
        return {"windows-" + QByteArray::number(number)};
    case 932: return {"windows-932", &kWindowsJapanese};
    // The DOS pages by IBM's tables, Windows' own bytes beside them.
    case 737: case 775: case 850: case 855: case 857: case 858: case 866:
        return {"ibm-" + QByteArray::number(number), &kDos};
    case 437: case 860: case 861: case 862: case 863: case 865:
        return {"ibm-" + QByteArray::number(number), &kDosMicro};
    case 720: return {"ibm-720", &kDos720};
    case 852: return {"ibm-852", &kDos852};
    case 864: return {"ibm-864", &kDos864};
    case 869: return {"ibm-869", &kDos869};
    // The EBCDIC pages by IBM's tables (Windows numbers some of them 20000 higher).
    case 37: case 500: case 870: case 875: case 1047:
    case 1140: case 1141: case 1142: case 1143: case 1144: case 1145: case 1146: case 1147: case 1148: case 1149:
    case 20277: case 20278: case 20280: case 20284: case 20285: case 20290: case 20297: case 20420: case 20871: case 21025:
        return {"ibm-" + QByteArray::number(number % 20000)};
    case 1026: return {"ibm-1026", &kEbcdic1026};
    case 20273: return {"ibm-273", &kEbcdic273};
    case 20424: return {"ibm-424", &kEbcdic424};
    case 708: return {"ASMO-708"};
    case 1200: return {"UTF-16LE"};
    case 1201: return {"UTF-16BE"};
    case 0x8000:
    case 10000: return {"macos-0_2-10.2"};
    case 10006: return {"macos-6_2-10.4"};
    case 10007:
    case 10017: return {"macos-7_3-10.2"};   // Apple's one table for Cyrillic and Ukrainian
    case 10029: return {"macos-29-10.2"};
    case 10081: return {"macos-35-10.2"};
    case 12000: return {"UTF-32LE"};
    case 12001: return {"UTF-32BE"};
    case 20127: return {"US-ASCII"};
    case 20866: return {"KOI8-R"};
    case 21866: return {"KOI8-U"};
    case 51932: return {"EUC-JP"};
    case 20949:
    case 51949: return {"EUC-KR"};
    case 38598: return {"ISO-8859-8-I"};
    case 50220:
    case 50221:
    case 50222: return {"ISO_2022,locale=ja,version=3"};
    case 50225: return {"ISO_2022,locale=ko,version=0", &kIso2022Korean};
    case 50227: return {"ISO_2022,locale=zh,version=0"};
    case 50229: return {"ISO_2022,locale=zh,version=1"};
    case 54936: return {"gb18030"};
    case 65000: return {"UTF-7"};
    case 65001: return {"UTF-8"};
    case 0x8001: return {"windows-1252"};
    // ICU has no Johab nor ISO 8859-16, and only IBM's EUC-CN and EUC-JP (user areas, C1 controls, Microsoft's
    // characters): glibc's are the standards' own.
    case 1361: return {"JOHAB", &kJohab, true};
    case 10008: return {"EUC-CN", &kMacChinese, true};
    case 20936:
    case 51936: return {"EUC-CN", nullptr, true};
    case 20932: return {"EUC-JP", nullptr, true};
    case 28606: return {"ISO-8859-16", nullptr, true};
    }
    return {};
}

// What the page's own table reads for a byte or pair the converter lacks; 0 when nothing.
char16_t ownCode(const OwnBytes* own, quint16 code)
{
    if (own)
        for (const auto& [c, read] : own->codes)
            if (c == code)
                return read;
    return 0;
}

// Every byte the page does not define, one lone surrogate each, or what the page's own
// table reads for it.
void ownOrKept(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
               UConverterCallbackReason reason, UErrorCode* error)
{
    if (reason > UCNV_IRREGULAR)
        return;   // reset, close, clone
    *error = U_ZERO_ERROR;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t own = ownCode(static_cast<const OwnBytes*>(context), uchar(bytes[i]));
        const UChar c = own ? own : UChar(0xDC00 | uchar(bytes[i]));
        ucnv_cbToUWriteUChars(args, &c, 1, 0, error);
    }
}

// The bytes as lone surrogates, every one.
QString kept(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(0xDC00 | uchar(bytes[i]));
    return text;
}

// The page's own characters where the converter gives others, each read once.
void readOwn(QString& text, const OwnBytes* own)
{
    if (!own || own->read.empty())
        return;
    for (QChar& c : text)
        for (const auto& [given, read] : own->read)
            if (c == given) {
                c = read;
                break;
            }
}

} // namespace

CodePage::CodePage(unsigned number)
{
    const Page p = page(number);
    m_own = p.own;
    if (p.glibc) {
        m_iconv = iconv_open("UTF-16LE", p.converter.constData());
    } else if (!p.converter.isEmpty()) {
        UErrorCode error = U_ZERO_ERROR;
        m_icu = ucnv_open(p.converter.constData(), &error);
        ucnv_setToUCallBack(m_icu, ownOrKept, m_own, nullptr, nullptr, &error);
        const UConverterType type = U_SUCCESS(error) ? ucnv_getType(m_icu) : UCNV_UNSUPPORTED_CONVERTER;
        if (U_FAILURE(error)) {
            ucnv_close(m_icu);
            m_icu = nullptr;
        } else if (type == UCNV_SBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII) {
            // A page of single bytes is read from a table of its 256 characters, the page's own
            // bytes over the converter's.
            m_bytes.resize(256);
            for (int b = 0; b < 256; ++b) {
                const char byte = char(b);
                const QString one = icuText(QByteArrayView(&byte, 1));
                const char16_t own = ownCode(m_own, quint16(b));
                m_bytes[b] = QChar(own ? own : one.size() == 1 ? one[0].unicode() : char16_t(0xDC00 | b));
            }
            ucnv_close(m_icu);
            m_icu = nullptr;
        }
    }
    if (known())
        m_name = p.converter;
}

CodePage::~CodePage()
{
    ucnv_close(m_icu);
    if (m_iconv != reinterpret_cast<void*>(-1))
        iconv_close(iconv_t(m_iconv));
}

QString CodePage::text(QByteArrayView bytes) const
{
    if (bytes.isEmpty())
        return QString();
    if (!m_bytes.isEmpty()) {
        QString text(bytes.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (const char b : bytes)
            *out++ = m_bytes[uchar(b)];
        return text;
    }
    return m_icu ? icuText(bytes) : iconvText(bytes);
}

QString CodePage::icuText(QByteArrayView bytes) const
{
    // One UTF-16 unit a byte at most in all but a few pages' rare codes: those are read again.
    QString text(bytes.size(), Qt::Uninitialized);
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(m_icu, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()), bytes.data(),
                                        int32_t(bytes.size()), &error);
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(n);
            continue;
        }
        if (U_FAILURE(error))
            return kept(bytes);
        text.truncate(n);
        readOwn(text, m_own);
        return text;
    }
}

QString CodePage::iconvText(QByteArrayView bytes) const
{
    const iconv_t codec = iconv_t(m_iconv);
    iconv(codec, nullptr, nullptr, nullptr, nullptr);
    QByteArray units(bytes.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t left = size_t(bytes.size());
    char* out = units.data();
    size_t room = size_t(units.size());
    while (left) {
        if (iconv(codec, &in, &left, &out, &room) != size_t(-1))
            break;
        if (errno == E2BIG || room < 2) {   // room for what iconv refuses too
            const qsizetype used = out - units.data();
            units.resize(units.size() * 2);
            out = units.data() + used;
            room = size_t(units.size() - used);
            continue;
        }
        if (!left)
            break;   // an error with no input left ends the text
        // A pair or a byte the page defines and the converter does not, or a byte kept.
        const char16_t pair = left >= 2 ? ownCode(m_own, quint16(uchar(in[0]) << 8 | uchar(in[1]))) : 0;
        const char16_t own = pair ? pair : ownCode(m_own, uchar(*in));
        qToLittleEndian<quint16>(own ? own : char16_t(0xDC00 | uchar(*in)), out);
        out += 2;
        room -= 2;
        const size_t step = pair ? 2 : 1;
        in += step;
        left -= step;
    }
    QString text((out - units.data()) / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(units.constData(), text.size(), text.data());
    readOwn(text, m_own);
    return text;
}

} // namespace extdb
