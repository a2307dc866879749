#pragma once
// Byte texts in a Windows code page (Access 97 texts, Excel 5.0 byte strings), read by the
// page's own table: ICU's converters; glibc's for Johab, GB 2312 and JIS, whose
// standard tables ICU lacks.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct UConverter;

namespace extdb {

struct OwnBytes;

class CodePage {
public:
    // number as a file names it: a Windows code page identifier (the Mac ones among them),
    // Mac Roman also as 0x8000, Windows Latin 1 as 0x8001.
    explicit CodePage(unsigned number);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Whether a converter here reads the page by its own table.
    bool known() const { return !m_bytes.isEmpty() || m_icu || m_iconv != reinterpret_cast<void*>(-1); }
    // The converter's name for it; "" when none.
    const QByteArray& name() const { return m_name; }
    // The characters of bytes, one for each byte or code, none composed. A byte the page does
    // not define is kept as a lone surrogate (U+DC00 and the byte), which no column takes:
    // the row is refused, never changed.
    QString text(QByteArrayView bytes) const;

private:
    QString icuText(QByteArrayView bytes) const;
    QString iconvText(QByteArrayView bytes) const;

    QByteArray m_name;
    const OwnBytes* m_own = nullptr;   // where the page's table differs from the converter's
    QString m_bytes;                   // a page of single bytes: the character of each
    UConverter* m_icu = nullptr;
    void* m_iconv = reinterpret_cast<void*>(-1);   // iconv_t
};

} // namespace extdb
