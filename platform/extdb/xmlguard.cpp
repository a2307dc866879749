/*
 * Checks an XML part as it arrives in pieces, keeping all state between calls so that feed can be
 * called once per read, in order. The first read of at least two bytes picks one-byte or two-byte
 * units. One-byte input goes through scan, which counts lines and checks UTF-8, and then through
 * step, a character state machine over text, tags, quoted values, comments, CDATA and processing
 * instructions. step counts each element's attributes and namespace declarations, keeps open
 * elements on a stack, and uses seen to spot repeated local names. The first refusal sticks: later
 * feeds return it unchanged.
 */
#include "platform/extdb/xmlguard.h"
#include <cstring>

namespace extdb {

QString XmlGuard::feed(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    if (!m_started && n >= 2) {
        // UTF-16 starts with its byte order mark or with '<' in two bytes.
        const uchar a = uchar(p[0]), b = uchar(p[1]);
        // Example: bytes FE FF or 00 3C start big-endian UTF-16, FF FE or 3C 00 start
        // little-endian, and anything else is read a byte at a time.
        m_bigEndian = (a == 0xFE && b == 0xFF) || (a == 0 && b == '<');
        m_unitBytes = m_bigEndian || (a == 0xFF && b == 0xFE) || (a == '<' && b == 0) ? 2 : 1;
        // UTF-8 checking stays off for two-byte units and for a declaration that names another
        // encoding, whose bytes scan would otherwise refuse.
        m_checkUtf8 = m_unitBytes == 1 && !otherEncoding(bytes);
        m_started = true;
    }
    // The loop ends at the first failure, so nothing after a refusal is read.
    for (qsizetype i = 0; i < n && m_failure.isEmpty(); ++i) {
        if (m_unitBytes == 1) {
            if (m_state == Text) {
                // In text only '<' changes the state, so the run up to the next '<' is counted
                // into m_token and scanned as a block instead of stepped byte by byte. The '<'
                // itself then falls through to the per-byte path below, with i moved onto it.
                const void* open = memchr(p + i, '<', size_t(n - i));
                const qsizetype to = open ? static_cast<const char*>(open) - p : n;
                m_token += to - i;
                if (m_token > kMaxToken)
                    m_failure = tooLong();
                scan(p + i, p + to);
                // With no '<' left, the rest of the read is plain text and the loop is done; the
                // run's length stays in m_token for the next read.
                if (!open || !m_failure.isEmpty())
                    break;
                i = to;
            }
            scan(p + i, p + i + 1);
            if (m_failure.isEmpty())
                step(uchar(p[i]));
        } else if (m_pendingByte < 0) {
            // A unit split across two reads keeps its first byte in m_pendingByte until the next
            // byte arrives.
            m_pendingByte = uchar(p[i]);
        } else {
            const uchar b = uchar(p[i]);
            // Example: big-endian 00 3C and little-endian 3C 00 both give u'<'.
            const char16_t c = char16_t(m_bigEndian ? m_pendingByte << 8 | b : b << 8 | m_pendingByte);
            // Lines are counted here because scan runs only for one-byte units.
            m_line += c == u'\n';
            step(c);
            m_pendingByte = -1;
        }
    }
    return m_failure;
}

void XmlGuard::scan(const char* from, const char* to)
{
    // A lead byte from C2 to F4 sets how many continuation bytes must follow and the range the
    // first of them must fall in; each later continuation must be 80 to BF.
    for (const char* p = from; p < to && m_failure.isEmpty(); ++p) {
        const uchar b = uchar(*p);
        m_line += b == '\n';
        // ASCII outside a sequence needs no check. An ASCII byte while a continuation is due fails
        // the range test below.
        if (!m_checkUtf8 || (b < 0x80 && !m_utf8Left))
            continue;
        bool ok = true;
        if (m_utf8Left) {
            ok = b >= m_utf8Low && b <= m_utf8High;
            --m_utf8Left;
            // Only the first continuation has a narrowed range. Example: E0 A0 80 passes, while E0
            // 80 80 fails at its second byte.
            m_utf8Low = 0x80, m_utf8High = 0xBF;
        } else if (b >= 0xC2 && b <= 0xF4) {
            // The second byte's range keeps out long forms, surrogates and what is past U+10FFFF.
            m_utf8Left = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
            m_utf8Low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            m_utf8High = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        } else {
            // A continuation byte with no lead, and C0, C1 and F5 to FF, never start a sequence.
            ok = false;
        }
        if (!ok) {
            m_failure = QStringLiteral("内容的编码不正确");
            m_failureLine = m_line;
        }
    }
}

bool XmlGuard::otherEncoding(QByteArrayView start)
{
    if (!start.startsWith("<?xml"))
        return false;
    // Only the declaration up to '?>' is searched. When this read holds no '?>', the view is empty
    // and UTF-8 is checked.
    const QByteArrayView declaration = start.first(qMax<qsizetype>(0, start.indexOf("?>")));
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return false;
    const QByteArray rest = declaration.sliced(at + 8).toByteArray().toLower();
    // The test is case-insensitive through toLower. Example: encoding="ISO-8859-1" leaves
    // ="iso-8859-1", which names neither form, so the result is true.
    return !rest.contains("utf-8") && !rest.contains("utf8");
}

QString XmlGuard::tooLong() { return QStringLiteral("有长于 %1 字节的文本或标记").arg(kMaxToken); }

QString XmlGuard::tooDeep() { return QStringLiteral("有嵌套深于 %1 层的元素").arg(kMaxDepth); }

bool XmlGuard::seen(quint64 hash)
{
    // Uses open addressing with linear probing over 2 * kMaxAttributes slots. A slot stamped with
    // an older generation counts as empty, so a new element clears the table without touching it.
    // step calls this only while the element has at most kMaxAttributes attributes, so at least
    // half the slots are free and the probe always ends.
    for (size_t i = hash % m_names.size();; i = (i + 1) % m_names.size()) {
        if (m_generations[i] != m_generation) {
            m_generations[i] = m_generation;
            m_names[i] = hash;
            return false;
        }
        if (m_names[i] == hash)
            return true;
    }
}

void XmlGuard::step(char16_t c)
{
    static const char16_t kDeclaration[] = u"xmlns";
    // These are the start value and multiplier of a 64-bit xor-then-multiply hash over the
    // attribute name's code units.
    constexpr quint64 kHashStart = 14695981039346656037ull, kHashStep = 1099511628211ull;
    const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
    // A '<' in text starts a new token of one unit, and every other unit adds its width. A tag,
    // comment or text run longer than kMaxToken bytes is therefore refused.
    m_token = m_state == Text && c == u'<' ? m_unitBytes : m_token + m_unitBytes;
    if (m_token > kMaxToken)
        m_failure = tooLong();
    switch (m_state) {
    case Text:
        if (c == u'<')
            m_state = Open;
        break;
    case Open:
        // m_run restarts for matching after "<!" and for the closing of a comment, CDATA section
        // or processing instruction.
        m_run = 0;
        if (c == u'/') {
            m_state = EndTag;
        } else if (c == u'!') {
            m_state = Bang;
        } else if (c == u'?') {
            m_state = Pi;
        } else {
            // The element's name, never a declaration.
            if (m_open.size() >= size_t(kMaxDepth))
                m_failure = tooDeep();
            // Depth counts elements still open; m_open gets one entry for each start tag that
            // ended without '/'.
            m_state = Tag;
            m_attributes = m_declarations = 0;
            // Each element gets a new generation so that seen forgets the last element's names. On
            // wrap-around to 0 every stamp is cleared, since a slot stamped long ago could
            // otherwise match the current generation again.
            if (++m_generation == 0)
                m_generations.fill(0), m_generation = 1;
            m_inName = true;
            // A value of -1 keeps the element's own name from ever matching "xmlns"; the first
            // attribute name resets the hash and m_nameAt.
            m_nameAt = -1;
            m_lastDeclares = false;
        }
        break;
    case Tag:
        if (c == u'"' || c == u'\'') {
            m_state = Quoted;
            m_quote = c;
        } else if (c == u'>') {
            if (m_inScope + m_declarations > kMaxNamespaces)
                m_failure = QStringLiteral("同时有效的命名空间声明多于 %1 个").arg(kMaxNamespaces);
            // A self-closing tag opens no scope, so its declarations are checked but not kept.
            if (m_previous != u'/') {
                m_open.push_back(m_declarations);
                m_inScope += m_declarations;
            }
            m_state = Text;
            m_token = 0;
        } else if (space || c == u'=') {
            // A name ends at a space or '='. It declares a namespace when its first five units
            // were "xmlns", which covers both "xmlns" and "xmlns:p".
            if (m_inName)
                m_lastDeclares = m_nameAt == 5;
            m_inName = false;
            if (c == u'=') {
                if (++m_attributes > kMaxAttributes)
                    m_failure = QStringLiteral("有元素的属性多于 %1 个").arg(kMaxAttributes);
                else if (!m_lastDeclares && seen(m_hash))
                    m_failure = QStringLiteral("有元素的两个属性本地名相同"), m_failureLine = m_line;
                // Declarations skip the repeated-name check and count toward the scope limit
                // instead.
                m_declarations += m_lastDeclares;
                m_lastDeclares = false;
            }
        } else {
            if (!m_inName) {
                m_inName = true;
                m_nameAt = 0;
                m_hash = kHashStart;
            }
            // A ':' restarts the hash, so only the local name after the last colon is hashed; a:id
            // and b:id count as one name.
            m_hash = c == u':' ? kHashStart : (m_hash ^ c) * kHashStep;
            // After five matches m_nameAt stays at 5, whatever follows.
            if (m_nameAt >= 0 && m_nameAt < 5)
                m_nameAt = c == kDeclaration[m_nameAt] ? m_nameAt + 1 : -1;
        }
        break;
    case Quoted:
        if (c == m_quote)
            m_state = Tag;
        break;
    case EndTag:
        if (c == u'>') {
            // An end tag with no open element leaves the counts alone.
            if (!m_open.empty()) {
                m_inScope -= m_open.back();
                m_open.pop_back();
            }
            m_state = Text;
            m_token = 0;
        }
        break;
    case Bang: {
        // "<!--" or "<![CDATA["; anything else declares a document type.
        if (m_run == 0)
            m_cdata = c == u'[';
        const char16_t* wanted = m_cdata ? u"[CDATA[" : u"--";
        // Example: "<!DOCTYPE" has 'D' where "--" wants '-', so it is refused. "<![CDATA[" matches
        // all seven units and enters CData.
        if (c != wanted[m_run]) {
            m_failure = QStringLiteral("含有文档类型声明");
        } else if (wanted[++m_run] == 0) {
            m_state = m_cdata ? CData : Comment;
            m_run = 0;
        }
        break;
    }
    case Comment:
    case CData:
    case Pi: {
        // Ends at "-->", "]]>" or "?>".
        const char16_t last = m_state == Comment ? u'-' : m_state == CData ? u']' : u'?';
        // m_run counts the closing characters just before. "-->" reaches '>' with m_run 2 and "?>"
        // with 1, while a '>' after fewer, as in "->", stays inside.
        if (c == u'>' && m_run >= (m_state == Pi ? 1 : 2)) {
            m_state = Text;
            m_token = 0;
        }
        m_run = c == last ? m_run + 1 : 0;
        break;
    }
    }
    // m_previous lets a '>' that follows '/' close an empty element without opening a scope.
    m_previous = c;
}

} // namespace extdb
