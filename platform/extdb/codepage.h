#pragma once
// Byte texts in a Windows code page (Access 97 texts, Excel 5.0 byte strings), through the
// system's converter.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace extdb {

class CodePage {
public:
    // number as a file names it: a Windows code page identifier (the Mac ones among them),
    // Mac Roman also as 0x8000.
    explicit CodePage(unsigned number);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // Whether the system's converter knows it (by the name name() gives).
    bool known() const { return m_codec != reinterpret_cast<void*>(-1); }
    // The converter's name for it.
    const QByteArray& name() const { return m_name; }
    // The characters of bytes, every one (what the converter holds back for a combining mark
    // that may follow is taken after the last byte). A byte the code page does not know is kept as a lone
    // surrogate (U+DC00 and the byte), which no column takes: the row is refused, never
    // changed.
    QString text(QByteArrayView bytes) const;

private:
    QByteArray m_name;
    bool m_macChinese = false;   // GB 2312 pairs with Apple's own single bytes
    void* m_codec;               // iconv_t
};

} // namespace extdb
