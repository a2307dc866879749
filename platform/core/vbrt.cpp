/*
 * Provides string and number helpers in the manner of a VB runtime, over Qt strings. Trimming
 * removes spaces only; Replace, Split and Join work on delimiters; Round and the integer
 * conversions round halves to even and raise runtime Errors for bad or out-of-range input; StrComp
 * and InStr compare and search using 1-based positions. UnstorableChar finds a NUL or an unpaired
 * surrogate, and Excerpt uses it, with CharCode available for naming the unit, to make a short
 * printable piece of text.
 */
#include "platform/core/vbrt.h"
#include "platform/core/vberror.h"
#include <cmath>
#include <limits>

namespace vb {

// Only U+0020 is removed, so "\t a" is returned unchanged.
QString LTrim(const QString& s)
{
    int i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString RTrim(const QString& s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

QString Replace(const QString& s, QStringView find, QStringView with)
{
    // An empty find string returns s unchanged instead of matching at every position.
    qsizetype at = find.isEmpty() ? -1 : s.indexOf(find);
    if (at < 0)
        return s;
    QString out;
    out.reserve(s.size());
    qsizetype from = 0;
    // Matches are taken left to right without overlap, with the search resuming after each match:
    // Replace("aaa", "aa", "b") gives "ba".
    for (; at >= 0; at = s.indexOf(find, from)) {
        out.append(QStringView(s).mid(from, at - from)).append(with);
        from = at + find.size();
    }
    return out.append(QStringView(s).mid(from));
}

QStringList Split(const QString& s, const QString& delimiter, int limit, bool ignoreCase)
{
    // An empty string gives no parts, even with a delimiter. A negative limit means no limit.
    if (s.isEmpty() || limit == 0)
        return {};
    if (delimiter.isEmpty() || limit == 1)
        return {s};
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QStringList parts;
    int from = 0;
    for (;;) {
        // With limit n, splitting stops after n-1 parts and the last part holds the rest:
        // Split("a,b,c", ",", 2) gives ["a", "b,c"].
        if (limit > 0 && parts.size() == limit - 1)
            break;
        const int at = s.indexOf(delimiter, from, cs);
        if (at < 0)
            break;
        parts.append(s.mid(from, at - from));
        from = at + delimiter.size();
    }
    parts.append(s.mid(from));
    return parts;
}

QString Join(const QStringList& parts, const QString& delimiter) { return parts.join(delimiter); }

namespace {
double halfEven(double x)
{
    // nearbyint rounds halves to even under the default rounding mode.
    return std::nearbyint(x);
}
} // namespace

double Round(double value, int decimals)
{
    // A negative number of decimals is rejected as an invalid call.
    if (decimals < 0)
        throw Error::runtime(errInvalidCall, QStringLiteral("Round"));
    if (!std::isfinite(value) || decimals == 0)
        return std::isfinite(value) ? halfEven(value) : value;
    // Beyond 15 decimals the value is returned unchanged.
    if (decimals > 15)
        return value;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // From 2^53 upward every double is already a whole number, so there is nothing to round.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0)
        return value;
    // Decide the half on the decimal text of the scaled value, so that 2.675 (held as
    // 2.67499999...) and 0.125 round the way the digits read.
    const double r = halfEven(scaled);
    const double diff = std::fabs(scaled - std::trunc(scaled));
    // A fraction within a relative 1e-9 of 0.5 counts as an exact half. For example, 2.675*100 is
    // 267.49999999999997, which counts as a half; 267 is odd, so 268 is chosen, giving 2.68.
    // 0.125*100 is 12.5; 12 is even, giving 0.12.
    if (std::fabs(diff - 0.5) < 1e-9 * std::max(1.0, std::fabs(scaled))) {
        const double down = std::trunc(scaled);
        const double up = down + (scaled < 0 ? -1.0 : 1.0);
        // For negative values, fmod(-12, 2) is -0.0, which compares equal to 0.0, so -0.125 gives
        // -0.12.
        return (std::fmod(down, 2.0) == 0.0 ? down : up) / scale;
    }
    return r / scale;
}

namespace {
template <class T>
T wholeNumber(double value, const char* who)
{
    if (std::isnan(value))
        throw Error::runtime(errTypeMismatch, QString::fromLatin1(who));
    // The value is rounded before the range check, so for qint16 32767.5 becomes 32768 and
    // overflows, while -32768.5 becomes -32768 and fits. Infinities fail the range check.
    const double r = halfEven(value);
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        throw Error::runtime(errOverflow, QString::fromLatin1(who));
    return T(r);
}
} // namespace

qint16 CInt(double value) { return wholeNumber<qint16>(value, "CInt"); }
qint32 CLng(double value) { return wholeNumber<qint32>(value, "CLng"); }

int StrComp(const QString& a, const QString& b, bool ignoreCase)
{
    const int c = QString::compare(a, b, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // Any sign from QString::compare is narrowed to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int InStr(int start, const QString& s, const QString& what, bool ignoreCase)
{
    if (start < 1)
        throw Error::runtime(errInvalidCall, QStringLiteral("InStr"));
    // Positions are 1-based. A start past the end plus one finds nothing, and an empty search
    // string returns start itself: InStr(3, "abc", "") gives 3.
    if (start > s.size() + 1)
        return 0;
    if (what.isEmpty())
        return start;
    const int at = s.indexOf(what, start - 1, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return at < 0 ? 0 : at + 1;
}

qsizetype UnstorableChar(const QString& s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.isNull())
            return i;
        // A high surrogate followed by a low one is a valid pair and is skipped as one character.
        // Any other surrogate, or a NUL, returns its index: "a" followed by a lone U+D800 gives 1.
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return i;
    }
    return -1;
}

QString CharCode(const QString& s, qsizetype at)
{
    // The code is of one UTF-16 unit, so a surrogate is shown on its own, for example as U+D800.
    return QStringLiteral("U+%1").arg(s.at(at).unicode(), 4, 16, QLatin1Char('0')).toUpper();
}

QString Excerpt(const QString& s, qsizetype from, qsizetype length)
{
    while (from < s.size() && s.at(from).isSpace())
        ++from;
    QString out = s.mid(from, length);
    // A high surrogate cut off from its pair by the length limit is dropped rather than replaced.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    // Each pass replaces the first unstorable unit it finds, so the loop ends when none are left.
    for (qsizetype i = UnstorableChar(out); i >= 0; i = UnstorableChar(out))
        out[i] = QChar::ReplacementCharacter;
    for (QChar& c : out)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    // The ellipsis is added only when s continues past the excerpt, counting from after the
    // skipped leading spaces.
    if (from + length < s.size())
        out += QChar(0x2026);
    return out;
}

} // namespace vb
