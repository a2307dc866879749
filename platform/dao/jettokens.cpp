// The tokens of a Jet statement, and the literals and names the translation writes.
#include "platform/core/vberror.h"
#include "platform/core/vbrt.h"
#include "platform/dao/jetparser.h"

namespace dao::jetsql {

namespace detail {

namespace {

// Source given to every engine error this file throws through fail.
const QString kSource = QStringLiteral("DAO");

// Any code unit above 0x7f may start a bare name, whether or not Qt counts it as a letter, so
// non-ASCII names need no brackets.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() > 0x7f;
}
// Later characters of a bare name may also be digits, so "a1" is one name, while "1a" is refused
// in the number branch.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.unicode() > 0x7f;
}

} // namespace

namespace {
// Count of wrapped levels for each thread, raised and lowered only by WrappedNesting.
thread_local int t_wrapped = 0;
} // namespace

// Zero when no WrappedNesting object is alive on the calling thread.
int wrappedNesting() { return t_wrapped; }

[[noreturn]] void fail(int number, const QString& text)
{
    throw vb::Error(number, text, kSource);
}

// Each token records its start offset in s. The list always ends with a Token left at its default
// type, placed at pos n, so the parser can look one past the last real token. The first malformed
// literal or unknown character throws.
QVector<Token> tokenize(const QString& s)
{
    QVector<Token> out;
    int i = 0;
    const int n = s.size();
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.pos = i;
        // Both quote marks make a String token, and a literal ends only at the mark that opened
        // it, so 'a"b' keeps its double quote.
        if (c == u'\'' || c == u'"') {
            // A text literal; the quote doubled stands for itself.
            QChar q = c;
            QString v;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == q) {
                    // Example: the input 'it''s' gives the text it's. The doubled pair is consumed
                    // as two characters and the scan goes on.
                    if (i + 1 < n && s[i + 1] == q) { v += q; i += 2; continue; }
                    ++i;
                    closed = true;
                    break;
                }
                v += s[i++];
            }
            // Reaching the end inside a literal is an error, with the excerpt starting at the
            // opening quote.
            if (!closed)
                fail(3075, QStringLiteral("查询表达式中的字符串缺少结束引号: %1").arg(vb::Excerpt(s, t.pos)));
            t.type = Tok::String;
            t.text = v;
        } else if (c == u'[') {
            // A bracketed name runs to the first ']' with no escape, so "[a b]" gives the Bracket
            // text "a b".
            int e = s.indexOf(u']', i + 1);
            if (e < 0)
                fail(3075, QStringLiteral("查询表达式中的名称缺少 \"]\": %1").arg(vb::Excerpt(s, t.pos)));
            t.type = Tok::Bracket;
            t.text = s.mid(i + 1, e - i - 1);
            if (t.text.isEmpty())
                fail(3075, QStringLiteral("查询表达式中的名称为空: []"));
            i = e + 1;
        } else if (c == u'#') {
            int e = s.indexOf(u'#', i + 1);
            if (e < 0)
                fail(3075, QStringLiteral("查询表达式中的日期缺少结束 \"#\": %1").arg(vb::Excerpt(s, t.pos)));
            t.type = Tok::Date;
            // Only the text between the two '#' marks is kept, trimmed and unchecked: "# 1/2/2000
            // #" gives "1/2/2000".
            t.text = s.mid(i + 1, e - i - 1).trimmed();
            i = e + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int b = i;
            while (i < n && s[i].isDigit()) ++i;
            if (i < n && s[i] == u'.') { ++i; while (i < n && s[i].isDigit()) ++i; }
            // The exponent is taken only when digits follow the 'e' and its optional sign.
            // Otherwise i stays at the 'e', and the name-start check below refuses it, so "1e" and
            // "1e+" fail while "2.5E-3" is accepted.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int k = i + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
                if (k < n && s[k].isDigit()) {
                    i = k;
                    while (i < n && s[i].isDigit()) ++i;
                }
            }
            // A number running straight into a name, as in "12abc", is an error rather than two
            // tokens.
            if (i < n && isNameStart(s[i]))
                fail(3075, QStringLiteral("查询表达式中的数字不合法: %1").arg(vb::Excerpt(s, b)));
            t.type = Tok::Number;
            t.text = s.mid(b, i - b);
        } else if (isNameStart(c)) {
            int b = i;
            while (i < n && isNameChar(s[i])) ++i;
            // Reserved words also come out as Name tokens, because this tokenizer never consults
            // isReserved.
            t.type = Tok::Name;
            t.text = s.mid(b, i - b);
        } else {
            // Two-character operators are tried first, so "<=" is not split into "<" and "=".
            static const QString two[] = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                          QStringLiteral("!=")};
            t.type = Tok::Op;
            bool done = false;
            for (const QString& op : two) {
                if (s.mid(i, 2) == op) { t.text = op; i += 2; done = true; break; }
            }
            if (!done) {
                // Any character outside this set is refused. For example, "!" alone fails, though
                // "!=" is accepted above.
                static const QString ones = QStringLiteral("=<>+-*/\\&(),.;^");
                if (!ones.contains(c))
                    fail(3075, QStringLiteral("查询表达式中有不能识别的字符 \"%1\"。").arg(c));
                t.text = c;
                ++i;
            }
        }
        out.push_back(t);
    }
    Token end;
    end.pos = n;
    out.push_back(end);
    return out;
}

// Matching is exact, so the caller must pass the word already lowered.
bool isReserved(const QString& lower)
{
    static const QStringList words = {
        QStringLiteral("select"), QStringLiteral("from"), QStringLiteral("where"), QStringLiteral("order"),
        QStringLiteral("by"), QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"),
        QStringLiteral("like"), QStringLiteral("is"), QStringLiteral("in"), QStringLiteral("between"),
        QStringLiteral("mod"), QStringLiteral("as"), QStringLiteral("on"), QStringLiteral("inner"),
        QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("join"), QStringLiteral("outer"),
        QStringLiteral("asc"), QStringLiteral("desc"), QStringLiteral("group"), QStringLiteral("having"),
        QStringLiteral("union"), QStringLiteral("into"), QStringLiteral("values"), QStringLiteral("set"),
        QStringLiteral("top"), QStringLiteral("distinct"), QStringLiteral("all"), QStringLiteral("xor"),
        QStringLiteral("eqv"), QStringLiteral("imp"), QStringLiteral("null"), QStringLiteral("true"),
        QStringLiteral("false")};
    return words.contains(lower);
}

} // namespace detail

// Doubles each single quote inside the text, the inverse of the tokenizer's rule: it's becomes
// 'it''s'.
QString quoteText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

// Adds brackets without escaping anything. The tokenizer reads a bracketed name only up to its
// first ']'.
QString quoteName(const QString& name)
{
    return QStringLiteral("[") + name + QStringLiteral("]");
}

// The destructor takes back exactly m_levels. Once all objects on a thread are gone, the count
// returns to where it began.
WrappedNesting::WrappedNesting(int levels) : m_levels(levels) { detail::t_wrapped += levels; }

WrappedNesting::~WrappedNesting() { detail::t_wrapped -= m_levels; }

} // namespace dao::jetsql
