/*
 * Checks the vb string and number helpers (trimming, Split/Join/Replace, half-to-even rounding,
 * integer conversion with overflow errors, comparison and InStr) and the texts plat::errnoText
 * gives for errno values. Each test calls the helpers directly, and errors are expected as thrown
 * vb::Error.
 */
#include "platform/core/errtext.h"
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <gtest/gtest.h>
#include "platform/core/vberror.h"
#include "platform/core/vbrt.h"

namespace {

TEST(Runtime, TrimRemovesBlanksOnly)
{
    EXPECT_EQ(vb::Trim(QStringLiteral("  设备 编号  ")), QStringLiteral("设备 编号"));
    EXPECT_EQ(vb::LTrim(QStringLiteral("  a  ")), QStringLiteral("a  "));
    EXPECT_EQ(vb::RTrim(QStringLiteral("  a  ")), QStringLiteral("  a"));
    // Only spaces are trimmed: tabs and line breaks survive, and an all-space string becomes
    // empty.
    EXPECT_EQ(vb::Trim(QStringLiteral("\ta\r\n")), QStringLiteral("\ta\r\n"));
    EXPECT_EQ(vb::Trim(QStringLiteral("   ")), QString());
}

TEST(Runtime, SplitAndJoin)
{
    EXPECT_TRUE(vb::Split(QString(), QStringLiteral(";")).isEmpty());
    // Empty pieces are kept, so two separators give three items, while an empty input gives no
    // items at all.
    EXPECT_EQ(vb::Split(QStringLiteral(";;"), QStringLiteral(";")), (QStringList{"", "", ""}));
    EXPECT_EQ(vb::Split(QStringLiteral("1000;1000;8000"), QStringLiteral(";")), (QStringList{"1000", "1000", "8000"}));
    // A count of 2 stops after the first piece and leaves the rest unsplit.
    EXPECT_EQ(vb::Split(QStringLiteral("a;b;c;d"), QStringLiteral(";"), 2), (QStringList{"a", "b;c;d"}));
    // The fourth argument makes the separator match ignore case; by default X and x differ.
    EXPECT_EQ(vb::Split(QStringLiteral("aXbxc"), QStringLiteral("x"), -1, true), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(vb::Split(QStringLiteral("aXbxc"), QStringLiteral("x")), (QStringList{"aXb", "c"}));
    EXPECT_EQ(vb::Split(QStringLiteral("a b"), QString()), (QStringList{"a b"}));
    EXPECT_EQ(vb::Split(QStringLiteral("a\r\nb"), QStringLiteral("\r\n")), (QStringList{"a", "b"}));
    const QString memo = QStringLiteral("pwd\r1;2\r-1;0;0");
    EXPECT_EQ(vb::Join(vb::Split(memo, QStringLiteral("\r")), QStringLiteral("\r")), memo);
    // Replace: left to right, what it puts in never matched again
    EXPECT_EQ(vb::Replace(QStringLiteral("\r\na\r\n\r\n"), u"\r\n", u"\n"), QStringLiteral("\na\n\n"));
    EXPECT_EQ(vb::Replace(QStringLiteral("a     b"), u"  ", u" "), QStringLiteral("a   b"));
    EXPECT_EQ(vb::Replace(QStringLiteral("ab"), u"", u"x"), QStringLiteral("ab"));
}

TEST(Runtime, RoundingHalvesToEven)
{
    // Ties go to the even neighbour, negatives included; 2.4999 is no tie.
    EXPECT_EQ(vb::Round(2.5), 2.0);
    EXPECT_EQ(vb::Round(3.5), 4.0);
    EXPECT_EQ(vb::Round(-2.5), -2.0);
    EXPECT_EQ(vb::Round(-3.5), -4.0);
    EXPECT_EQ(vb::Round(2.4999), 2.0);
    EXPECT_DOUBLE_EQ(vb::Round(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(vb::Round(0.135, 2), 0.14);
    // The double nearest 1.005 lies just below it, so it rounds down to 1.0, while 0.135's lies
    // just above and rounds up.
    EXPECT_DOUBLE_EQ(vb::Round(1.005, 2), 1.0);
    EXPECT_DOUBLE_EQ(vb::Round(1.2345678, 4), 1.2346);
    EXPECT_THROW(vb::Round(1.0, -1), vb::Error);

    // CInt and CLng round half to even before converting; 32767.5 rounds to 32768, outside CInt's
    // range, so errOverflow is thrown.
    EXPECT_EQ(vb::CInt(2.5), 2);
    EXPECT_EQ(vb::CInt(3.5), 4);
    EXPECT_EQ(vb::CLng(-0.5), 0);
    EXPECT_EQ(vb::CLng(2147483647.0), 2147483647);
    try {
        vb::CInt(32767.5);
        FAIL() << "no overflow";
    } catch (const vb::Error& e) {
        EXPECT_EQ(e.number(), vb::errOverflow);
    }
    // 3e9 is past the 32-bit range and NaN has no integer value, so both throw.
    EXPECT_THROW(vb::CLng(3e9), vb::Error);
    EXPECT_THROW(vb::CLng(std::nan("")), vb::Error);
}

TEST(Runtime, ComparisonAndSearch)
{
    // StrComp ignores case unless its third argument is false, and returns -1, 0 or 1.
    EXPECT_EQ(vb::StrComp(QStringLiteral("Admin"), QStringLiteral("ADMIN")), 0);
    EXPECT_NE(vb::StrComp(QStringLiteral("Admin"), QStringLiteral("ADMIN"), false), 0);
    EXPECT_EQ(vb::StrComp(QStringLiteral("a"), QStringLiteral("b")), -1);
    EXPECT_EQ(vb::StrComp(QStringLiteral("b"), QStringLiteral("A")), 1);
    EXPECT_TRUE(vb::sameText(QStringLiteral("codeRule"), QStringLiteral("CODERULE")));
    // Positions are 1-based with 0 for not found. Starting at 3 finds the second colon at 4, a
    // start past the text finds nothing, and start 0 throws.
    EXPECT_EQ(vb::InStr(QStringLiteral("Name:value"), QStringLiteral(":")), 5);
    EXPECT_EQ(vb::InStr(6, QStringLiteral("a:b:c"), QStringLiteral(":")), 0);
    EXPECT_EQ(vb::InStr(3, QStringLiteral("a:b:c"), QStringLiteral(":")), 4);
    EXPECT_EQ(vb::InStr(QStringLiteral("ABC"), QStringLiteral("b"), true), 2);
    EXPECT_EQ(vb::InStr(QStringLiteral("ABC"), QStringLiteral("b")), 0);
    EXPECT_THROW(vb::InStr(0, QStringLiteral("a"), QStringLiteral("a")), vb::Error);
}

} // namespace

// Every errno the file layer meets is said in Chinese words of its own; any other by number.
TEST(Runtime, ErrnosAreSaidInChinese)
{
    // Each code must give its own text with no Latin letters or digits and at least one CJK
    // character; the set catches two codes sharing a text.
    const int known[] = {ENOSPC, EDQUOT, EIO, EACCES, EPERM, EROFS, ENAMETOOLONG, ELOOP,
                         EMFILE, ENFILE, ESTALE, ETIMEDOUT, ENOLCK, EBUSY};
    QSet<QString> said;
    for (int err : known) {
        const QString text = plat::errnoText(err);
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]")))) << err << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << err;
        said.insert(text);
    }
    EXPECT_EQ(said.size(), int(std::size(known)));
    // A code outside the list falls back to a fixed template carrying the number.
    EXPECT_EQ(plat::errnoText(EHOSTDOWN), QStringLiteral("系统错误（错误号 %1）").arg(EHOSTDOWN));
}
