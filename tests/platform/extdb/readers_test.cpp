// The readers of outside files over files made at run time.
#include "platform/extdb/codepage.h"
#include "platform/extdb/extdb.h"
#include "platform/extdb/sharedtexts.h"
#include "platform/core/vberror.h"
#include "tests/common/hostilexls.h"
#include "tests/common/raised.h"
#include "tests/common/sourcefiles.h"
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using testutil::dateCell;

namespace {

using testutil::errorOf;

// Holds what readTable collected from one table: the heading names, the row number the reader
// reported for each row it returned, and each row's cells taken by index for every column.
struct Read {
    QStringList columns;
    // Row numbers as the reader gives them: blank rows are not returned but still use up a number,
    // so the workbook test sees 1, 4, 5 rather than 1, 2, 3.
    QList<qint64> numbers;
    QList<QVariantList> rows;   // each as wide as the columns
};

// Opens by content, not by extension. A null source becomes vb::Error 1000, so a file no reader
// recognises fails the test the same way as a refused one; errors from openTable or next propagate
// unchanged.
Read readTable(const QString& path, const QString& table = u"sheet1"_s)
{
    Read out;
    std::unique_ptr<extdb::Source> src = extdb::open(path);
    if (!src)
        throw vb::Error(1000, u"unknown"_s);
    std::unique_ptr<extdb::Table> t = src->openTable(table);
    out.columns = t->columns();
    extdb::Row row;
    qint64 n = 0;
    // next fills row and n and returns false once the table is exhausted; each pass appends n and
    // one cell list.
    while (t->next(row, n)) {
        out.numbers << n;
        // emplaceBack returns a reference to the new list, so the cells are appended in place
        // rather than copied in afterwards.
        QVariantList& cells = out.rows.emplaceBack();
        for (int i = 0; i < out.columns.size(); ++i)
            cells << row.value(i);
    }
    return out;
}

// Turns a row into strings for whole-row comparisons; a null cell becomes "<null>" so it cannot be
// mistaken for an empty text.
QStringList texts(const QVariantList& row)
{
    QStringList out;
    for (const QVariant& v : row)
        out << (v.isNull() ? u"<null>"_s : v.toString());
    return out;
}

// The same table in each workbook format: headings, texts, numbers, dates, a blank row.
class WorkbookTest : public ::testing::TestWithParam<const char*> {
protected:
    testutil::ProgramFolder folder;
    // Builds the path from a base name plus the parameter as extension, so each instantiation
    // writes the same sheet once as .xlsx and once as .xls.
    QString file(const QString& base) { return folder.file(base + u'.' + QString::fromLatin1(GetParam())); }
};

TEST_P(WorkbookTest, HeadingsCellsAndBlankRows)
{
    // The heading row leaves its third cell empty, and data rows run two cells past the headings;
    // those columns get the names F3, F6 and F7 from their 1-based position.
    const QString path = file(u"设备"_s);
    testutil::writeSheet(path, QJsonArray{
        QJsonArray{u"设备编号"_s, u"设备名称"_s, QJsonValue(), u"资产原值"_s, u"出厂日期"_s},
        QJsonArray{u"A1B2C3001"_s, u"车床"_s, QJsonValue(), 12345678901234.0, dateCell(u"2003-05-06T00:00:00"_s, u"yyyy/m/d"_s)},
        QJsonArray{},
        QJsonArray{u"  "_s},
        QJsonArray{u"A1B2C3002"_s, QJsonValue(), u"x"_s, 1.5, dateCell(u"1998-01-02T10:30:00"_s, u"yyyy-mm-dd hh:mm"_s),
                   dateCell(u"2020-01-01T01:01:01"_s, u"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\""_s),
                   dateCell(u"2020-01-01T01:01:01"_s, u"h:mm:ss AM/PM"_s)},
        QJsonArray{u"A1B2C3003"_s, u"铣'床"_s, QJsonValue(), -42, u"98"_s, dateCell(u"2020-01-01T01:01:01"_s, u"mmmm/yy"_s),
                   dateCell(u"2020-01-01T01:01:01"_s, u"0.00_ "_s)}});
    const Read r = readTable(path);
    // Columns run to the last one holding a value in any row.
    EXPECT_EQ(r.columns, (QStringList{u"设备编号"_s, u"设备名称"_s, u"F3"_s, u"资产原值"_s, u"出厂日期"_s, u"F6"_s, u"F7"_s}));
    // Of the five rows written after the headings, the empty one and the one holding only two
    // spaces count as blank, leaving three.
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.numbers, (QList<qint64>{1, 4, 5}));   // blank rows are skipped, still counted
    // 12345678901234.0 comes back as integer digits, with no decimal point and no exponent; the
    // yyyy/m/d date keeps its time of day as 00:00:00.
    EXPECT_EQ(texts(r.rows[0]), (QStringList{u"A1B2C3001"_s, u"车床"_s, u"<null>"_s, u"12345678901234"_s,
                                             u"2003-05-06 00:00:00"_s, u"<null>"_s, u"<null>"_s}));
    // Chinese and time-only formats keep the whole date-time; a number format keeps the number.
    EXPECT_EQ(texts(r.rows[1]), (QStringList{u"A1B2C3002"_s, u"<null>"_s, u"x"_s, u"1.5"_s, u"1998-01-02 10:30:00"_s,
                                             u"2020-01-01 01:01:01"_s, u"2020-01-01 01:01:01"_s}));
    // A written "98" stays text, -42 stays an integer, and the mmmm/yy format still gives the full
    // date-time.
    EXPECT_EQ(texts(r.rows[2]), (QStringList{u"A1B2C3003"_s, u"铣'床"_s, u"<null>"_s, u"-42"_s, u"98"_s,
                                             u"2020-01-01 01:01:01"_s, u"43831.0423726852"_s}));

    // Sheets are found ignoring letter case; a missing one is error 3078.
    EXPECT_EQ(readTable(path, u"SHEET1"_s).rows.size(), 3);
    // The base name of the file is not a sheet name, so asking for it must fail, and the
    // description must name the table that was asked for.
    const vb::Error e = errorOf([&] { readTable(path, u"设备"_s); });
    EXPECT_EQ(e.number(), extdb::kErrNoSuchTable);
    EXPECT_TRUE(e.description().contains(u"设备"_s));
}

TEST_P(WorkbookTest, TruncatedFileIsRefused)
{
    const QString path = file(u"cut"_s);
    // Two hundred data rows make the file large enough that cutting it in half lands inside the
    // cell data rather than in a header.
    QJsonArray rows = testutil::arrays({QJsonArray{u"设备编号"_s, u"设备名称"_s}});
    for (int i = 0; i < 200; ++i)
        rows.append(QJsonArray{u"N%1"_s.arg(i), u"名称%1"_s.arg(i)});
    testutil::writeSheet(path, rows);
    const QByteArray whole = testutil::readBytes(path);
    testutil::writeBytes(path, whole.left(whole.size() / 2));
    const vb::Error e = errorOf([&] { readTable(path); });
    // Either number is accepted: a cut file may be refused as damaged, or not recognised at all,
    // in which case readTable throws 1000.
    EXPECT_TRUE(e.number() == extdb::kErrDamaged || e.number() == 1000) << e.description().toStdString();
}

// Runs every WorkbookTest once per format; GetParam yields the extension used by file().
INSTANTIATE_TEST_SUITE_P(Formats, WorkbookTest, ::testing::Values("xlsx", "xls"));

TEST(Readers, FilesAreKnownByContentNotName)
{
    testutil::ProgramFolder folder;
    const QString text = folder.file(u"text.xls"_s), book = folder.file(u"book.dat"_s);
    // The .xls file holds comma-separated text; sniff must look at the bytes and report Unknown,
    // and open then gives null instead of throwing.
    testutil::writeBytes(text, "设备编号,设备名称\r\nA,B\r\n");
    EXPECT_EQ(extdb::sniff(text), extdb::Format::Unknown);
    EXPECT_EQ(extdb::open(text), nullptr);
    EXPECT_EQ(extdb::open(folder.file(u"missing.xlsx"_s)), nullptr);
    testutil::writeSheet(folder.file(u"book.xls"_s), testutil::arrays({QJsonArray{u"a"_s}}));
    // A real .xls workbook renamed to .dat must still be recognised as Xls from its content.
    ASSERT_TRUE(QFile::rename(folder.file(u"book.xls"_s), book));
    EXPECT_EQ(extdb::sniff(book), extdb::Format::Xls);
    std::unique_ptr<extdb::Source> src = extdb::open(book);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->kind(), u"Excel 8.0"_s);
}

TEST(Readers, AccessTablesTypesAndNames)
{
    testutil::ProgramFolder folder;
    const QString path = folder.file(u"外部.mdb"_s);
    // writeSource builds an Access file from a JSON layout: a table name, columns given as name,
    // type and size, then rows where a JSON null is a Null value.
    testutil::writeSource(path, QJsonObject{
        {u"table"_s, u"Sheet1"_s},
        {u"columns"_s, QJsonArray{QJsonArray{u"设备编号"_s, u"TEXT"_s, 100}, QJsonArray{u"数量"_s, u"LONG"_s, 0},
                                  QJsonArray{u"原值"_s, u"DOUBLE"_s, 0}, QJsonArray{u"购进日期"_s, u"DATETIME"_s, 0},
                                  QJsonArray{u"在用"_s, u"BOOL"_s, 0}}},
        {u"rows"_s, QJsonArray{QJsonArray{u"SB-0001"_s, 7, 50000.0, u"2019-05-12T00:00:00"_s, true},
                               QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), false},
                               QJsonArray{u"SB-0002"_s, -3, 12.25, u"2020-11-03T14:30:00"_s, false}}}});
    std::unique_ptr<extdb::Source> src = extdb::open(path);
    ASSERT_TRUE(src);
    EXPECT_EQ(src->kind(), u"Microsoft Access"_s);
    EXPECT_EQ(src->tableNames(), QStringList{u"Sheet1"_s});
    const Read r = readTable(path);
    EXPECT_EQ(r.columns, (QStringList{u"设备编号"_s, u"数量"_s, u"原值"_s, u"购进日期"_s, u"在用"_s}));
    ASSERT_EQ(r.rows.size(), 3);   // a row with only a No value is not blank
    // A DOUBLE of 50000.0 reads as "50000", and a BOOL reads as "True" or "False".
    EXPECT_EQ(texts(r.rows[0]), (QStringList{u"SB-0001"_s, u"7"_s, u"50000"_s, u"2019-05-12 00:00:00"_s, u"True"_s}));
    EXPECT_EQ(texts(r.rows[2]), (QStringList{u"SB-0002"_s, u"-3"_s, u"12.25"_s, u"2020-11-03 14:30:00"_s, u"False"_s}));
    // The table was written as Sheet1; asking for sheet1 finds it, as with workbook sheets.
    EXPECT_EQ(readTable(path, u"sheet1"_s).rows.size(), 3);

    const QByteArray whole = testutil::readBytes(path);
    testutil::writeBytes(path, whole.left(whole.size() / 2));
    const vb::Error e = errorOf([&] { readTable(path); });
    // Unlike the workbook case, only kErrDamaged is accepted: the Access file is still recognised
    // from the half that remains.
    EXPECT_EQ(e.number(), extdb::kErrDamaged) << e.description().toStdString();
}

// Access 97 files keep their texts in the code page their header names, CP936 when none.
TEST(Readers, Jet3TextsInTheHeadersCodePage)
{
    testutil::ProgramFolder folder;
    struct Case {
        int codePage;
        QString name, value;
    } cases[] = {{0, u"设备名称"_s, u"主变压器"_s}, {936, u"设备名称"_s, u"真空断路器"_s}, {1252, u"Désignation"_s, u"Café"_s}};
    for (const Case& c : cases) {
        // Tags every failure inside the loop with the code page under test.
        SCOPED_TRACE(c.codePage);
        const QString path = folder.file(u"jet3-%1.mdb"_s.arg(c.codePage));
        testutil::writeSource(path, QJsonObject{
            {u"jet3_code_page"_s, c.codePage},
            {u"columns"_s, QJsonArray{QJsonArray{u"No"_s, u"TEXT"_s, 20}, QJsonArray{c.name, u"TEXT"_s, 50},
                                      QJsonArray{u"Qty"_s, u"LONG"_s, 0}, QJsonArray{u"Bought"_s, u"DATETIME"_s, 0}}},
            {u"rows"_s, QJsonArray{QJsonArray{u"SB-1"_s, c.value, 7, u"2019-05-12T08:30:00"_s},
                                   QJsonArray{u"SB-2"_s, QJsonValue(), QJsonValue(), QJsonValue()}}}});
        const Read r = readTable(path);
        EXPECT_EQ(r.columns, (QStringList{u"No"_s, c.name, u"Qty"_s, u"Bought"_s}));
        ASSERT_EQ(r.rows.size(), 2);
        EXPECT_EQ(texts(r.rows[0]), (QStringList{u"SB-1"_s, c.value, u"7"_s, u"2019-05-12 08:30:00"_s}));
        EXPECT_EQ(texts(r.rows[1]), (QStringList{u"SB-2"_s, u"<null>"_s, u"<null>"_s, u"<null>"_s}));
        // Bytes the code page does not know come as lone surrogates, which no column takes
        // (Windows' 1252 reads every byte).
        if (c.codePage == 1252)
            continue;
        QByteArray bytes = testutil::readBytes(path);
        // Requiring exactly one match means the replace changes only the second row's text and
        // nothing else in the file.
        ASSERT_EQ(bytes.count("SB-2"), 1);
        testutil::writeBytes(path, bytes.replace("SB-2", "SB\x81\xFF"));
        // The two bytes that the page cannot decode must come back as a lone surrogate; here byte
        // 0x81 reads as U+DC81, that is U+DC00 plus the byte's value.
        EXPECT_EQ(readTable(path).rows.value(1).value(0).toString().left(3), u"SB"_s + QChar(0xDC81));
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("MDB_JET3_CHARSET"));   // set only while a file opens
    // Windows numbers the converter knows by other names; and some it has no converter for.
    for (const unsigned page : {20866u, 21866u, 28591u, 28599u, 28605u, 28606u, 54936u, 51932u, 51949u, 20127u, 20932u, 50220u, 10007u})
        EXPECT_TRUE(extdb::CodePage(page).known()) << page;
    // These page numbers must report that they cannot be converted.
    for (const unsigned page : {10079u, 10001u, 28602u, 52936u, 57002u})
        EXPECT_FALSE(extdb::CodePage(page).known()) << page;
}

// Every page the converter reads gives "A1" for its own bytes of it; every number it does not
// read is refused naming it (Excel 5.0's CODEPAGE patched to each).
TEST(Readers, EveryCodePageReadsItsOwnA1OrIsRefusedNamingIt)
{
    // Pages in this set get the bytes given below for "A1", not the ASCII letters.
    const QSet<unsigned> ebcdic = {37, 500, 870, 875, 1026, 1047, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1147, 1148, 1149,
                                   20273, 20277, 20278, 20280, 20284, 20285, 20290, 20297, 20420, 20424, 20871, 21025};
    // The wide pages take "A" and "1" as two- or four-byte units, with the zero padding after the
    // letter for one byte order and before it for the other.
    const QHash<unsigned, QByteArray> wide = {{1200, QByteArray("A\0" "1\0", 4)}, {1201, QByteArray("\0A\0" "1", 4)},
                                              {12000, QByteArray("A\0\0\0" "1\0\0\0", 8)}, {12001, QByteArray("\0\0\0A\0\0\0" "1", 8)}};
    // The stored workbook names a page the converter refuses; its page record is rewritten for
    // each number tried.
    QByteArray book = testutil::readBytes(testutil::dataFile(u"data/hostile/xls5-codepage-10001.xls"_s));
    // Finds that record by its bytes; the 16-bit value four bytes past its start is the one
    // overwritten with each page tried.
    const qsizetype record = book.indexOf(QByteArray("\x42\x00\x02\x00\x11\x27", 6));
    ASSERT_GE(record, 0);
    // Counts the pages the converter can read, so the whole range from 0 to 65535 must yield
    // exactly 108.
    int read = 0;
    for (unsigned page = 0; page < 65536; ++page) {
        const extdb::CodePage cp(page);
        if (cp.known()) {
            ++read;
            // Picks the encoding of "A1" for this page: the page's entry in wide if it has one,
            // otherwise the EBCDIC bytes for pages in that set, otherwise plain ASCII.
            const QByteArray a1 = wide.value(page, ebcdic.contains(page) ? QByteArray("\xC1\xF1") : QByteArray("A1"));
            EXPECT_EQ(cp.text(a1), u"A1"_s) << page;
        } else if (page != 1200) {   // what an Excel 5.0 workbook says of Unicode texts it does not hold
            // Writes the page number little-endian into the one shared buffer; each loop pass
            // overwrites the value left by the one before.
            qToLittleEndian<quint16>(quint16(page), book.data() + record + 4);
            // openXlsData reads the workbook from memory, and the name passed in is only used in
            // messages; the refusal has to end with the sentence naming this page.
            const vb::Error e = errorOf([&] { extdb::openXlsData(book, u"p.xls"_s); });
            EXPECT_TRUE(e.description().endsWith(u"无法转换工作簿的代码页 %1"_s.arg(page))) << e.description().toStdString();
        }
    }
    EXPECT_EQ(read, 108);
}

// Access memos arrive whole, in the row, on a page of their own or along a chain of pages,
// in Jet 4 and in an Access 97 file's code page; a file cut inside the chain is refused
// naming the page, never read short.
TEST(Readers, AccessMemosArriveWholeOrTheFileIsRefused)
{
    testutil::ProgramFolder folder;
    const QString path = folder.file(u"memo.mdb"_s);
    const struct Case {
        // A negative value leaves jet3_code_page out of the layout, which makes writeSource write
        // a Jet 4 file instead.
        int jet3CodePage;   // -1: Jet 4
        QStringList memos;
        int pageSize, cutPages;
    } cases[] = {{-1, {QString(63377, u'设'), QString(1900, u'b'), u"短😀"_s}, 4096, 34}, {936, {QString(20000, u'设'), u"短"_s}, 2048, 24}};
    for (const Case& c : cases) {
        // Each case writes a one-column MEMO table to the same path, replacing the previous file.
        QJsonObject layout{{u"columns"_s, testutil::arrays({QJsonArray{u"备注"_s, u"MEMO"_s, 0}})}};
        QJsonArray rows;
        for (const QString& memo : c.memos)
            rows.append(QJsonArray{memo});
        layout.insert(u"rows"_s, rows);
        if (c.jet3CodePage >= 0)
            layout.insert(u"jet3_code_page"_s, c.jet3CodePage);
        testutil::writeSource(path, layout);
        const Read r = readTable(path);
        ASSERT_EQ(r.rows.size(), c.memos.size());
        for (int i = 0; i < c.memos.size(); ++i)
            EXPECT_EQ(r.rows[i].value(0).toString(), c.memos[i]) << i;
        // Keeps only the first cutPages pages: in the Jet 4 case 34 × 4096 = 139264 bytes, so page
        // 34 is the first one missing and must be the page the refusal names.
        testutil::writeBytes(path, testutil::readBytes(path).left(c.cutPages * c.pageSize));
        const vb::Error e = errorOf([&] { readTable(path); });
        EXPECT_TRUE(e.description().endsWith(u"第 1 行的 备注 列的长值页 %1 超出文件末尾"_s.arg(c.cutPages))) << e.description().toStdString();
    }
}

TEST(Readers, XlsxCellKinds)
{
    testutil::ProgramFolder folder;
    const QString path = folder.file(u"kinds.xlsx"_s);
    // The sheet starts at row 2 and column B, so row 2 is the heading row, and column A, empty
    // everywhere, gives no column.
    testutil::writeSource(path, testutil::xlsxPackage(
        u"<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"C2\" t=\"inlineStr\"><is><t>名称</t></is></c><c r=\"D2\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"B3\" t=\"str\"><f>A1</f><v>公式值</v></c><c r=\"C3\" s=\"1\"><v>37747</v></c>"
        "<c r=\"D3\" t=\"b\"><v>1</v></c></row>"
        "<row r=\"5\"><c r=\"B5\" s=\"2\"><v>1.0E+15</v></c><c r=\"C5\" s=\"3\"><v>0.5</v></c><c r=\"D5\" t=\"e\"><v>#N/A</v></c></row>"
        "<row r=\"6\"><c r=\"B6\"><v>12345678901234567890</v></c><c r=\"C6\" t=\"d\"><v>2003-05-06T07:08:09</v></c></row>"_s,
        u"<si><t>编号</t></si><si><r><t>数</t></r><r><t>量</t></r><rPh><t>shu</t></rPh></si>"_s,
        u"<workbookPr date1904=\"1\"/>"_s));
    const Read r = readTable(path);
    // 数量 is built from the two runs of its shared string; the phonetic run in rPh is left out.
    EXPECT_EQ(r.columns, (QStringList{u"编号"_s, u"名称"_s, u"数量"_s}));
    ASSERT_EQ(r.rows.size(), 3);
    // Rows 3, 5 and 6 of the sheet come back as 1, 3 and 4 counted from the heading, with the
    // missing row 4 still using up a number.
    EXPECT_EQ(r.numbers, (QList<qint64>{1, 3, 4}));
    // 37747 in the 1904 system; a custom date format; [Red] is no date.
    EXPECT_EQ(texts(r.rows[0]), (QStringList{u"公式值"_s, u"2007-05-07 00:00:00"_s, u"True"_s}));
    // 1.0E+15 is written out without an exponent; a 1904-system serial of 0.5 is noon on the first
    // day; the error cell #N/A reads as Null.
    EXPECT_EQ(texts(r.rows[1]), (QStringList{u"1000000000000000"_s, u"1904-01-01 12:00:00"_s, u"<null>"_s}));
    // A 20-digit integer keeps every digit, and a t="d" cell holding an ISO date-time reads as
    // that date-time.
    EXPECT_EQ(texts(r.rows[2]), (QStringList{u"12345678901234567890"_s, u"2003-05-06 07:08:09"_s, u"<null>"_s}));
}

// A sheet reads the same however its XML is written.
TEST(Readers, XlsxSheetWrittenAnyWayReadsAlike)
{
    testutil::ProgramFolder folder;
    // The baseline sheet: a shared and an inline heading, a text holding a line break, a number
    // written with a trailing zero, and a styled serial that reads as a date.
    const QString plain = u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>x\ny</v></c><c r=\"B2\"><v>2.50</v></c></row>"
                          "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" s=\"3\"><v>37747</v></c></row>"_s;
    // Each pair replaces its first text with the second in the sheet. The empty pair leaves the
    // sheet unchanged and serves as the control. The others add a comment before a row, CDATA with
    // a CR LF, character references, spaces around a number, a single-quoted attribute, and a
    // foreign namespaced element.
    const QList<QPair<QString, QString>> rewrites = {
        {QString(), QString()},
        {u"<row r=\"1\">"_s, u"<!-- c --><row r=\"1\">"_s},
        {u"<v>x\ny</v>"_s, u"<v><![CDATA[x]]>\r\ny</v>"_s},
        {u"<t>名称</t>"_s, u"<t>名&#31216;</t>"_s},
        {u"<v>2.50</v>"_s, u"<v> 2.5 </v>"_s},
        {u"s=\"3\""_s, u"s=\"&#51;\""_s},
        {u"<row r=\"3\">"_s, u"<row r='3' xmlns:q=\"urn:q\"><q:x q:y=\"1\"/>"_s},
    };
    for (const auto& [from, to] : rewrites) {
        SCOPED_TRACE(to.toStdString());
        const QString path = folder.file(u"written.xlsx"_s);
        testutil::writeSource(path, testutil::xlsxPackage(QString(plain).replace(from, to),
                                                          u"<si><t>编号</t></si><si><t>a&amp;b</t></si>"_s));
        const Read r = readTable(path);
        EXPECT_EQ(r.columns, (QStringList{u"编号"_s, u"名称"_s}));
        ASSERT_EQ(r.rows.size(), 2);
        // The CR LF inside the value must be read as a single line feed, and " 2.5 " and "2.50"
        // must both give 2.5.
        EXPECT_EQ(texts(r.rows[0]), (QStringList{u"x\ny"_s, u"2.5"_s}));
        EXPECT_EQ(texts(r.rows[1]), (QStringList{u"a&b"_s, u"2003-05-06 00:00:00"_s}));
    }
}

TEST(Readers, DamagedWorkbooksAreRefusedClearly)
{
    testutil::ProgramFolder folder;
    struct Case {
        const char16_t* name;
        QJsonObject layout;
        int number;
        const char16_t* says;
    };
    // A one-cell sheet whose only cell points at shared string 0, used as the body of the cases
    // that damage other parts.
    const QString row = u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"_s;
    QJsonObject huge = testutil::xlsxPackage(row, u"<si><t>a</t></si>"_s);
    // The "huge" key names the part whose entry is to claim a huge size in the written package.
    huge.insert(u"huge"_s, u"xl/worksheets/sheet1.xml"_s);
    // Returns a standard package whose xl/workbook.xml is replaced by the given text, so only the
    // workbook part is damaged.
    const auto withWorkbook = [&](const QString& workbook) {
        QJsonObject package = testutil::xlsxPackage(row, u"<si><t>a</t></si>"_s);
        QJsonObject parts = package.value(u"parts"_s).toObject();
        parts.insert(u"xl/workbook.xml"_s, workbook);
        package.insert(u"parts"_s, parts);
        return package;
    };
    // Streamed (the comment), each element declaring a namespace inside the one before.
    QString nested = u"<!-- -->"_s + row;
    // Sixty-five nested x elements, each declaring one more prefix, put 65 declarations in scope
    // at the innermost one, one more than the 64 the refusal names; the leading comment routes the
    // part to the streaming reader.
    for (int i = 0; i < 65; ++i)
        nested += u"<x xmlns:p%1=\"urn:p\">"_s.arg(i);
    // Each case gives the package, the error number expected, and a fragment its description has
    // to contain.
    const Case cases[] = {
        {u"zip of something else", QJsonObject{{u"parts"_s, QJsonObject{{u"readme.txt"_s, u"hello"_s}}}},
         extdb::kErrDamaged, u"不是Excel工作簿"},
        {u"shared string index out of range", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"_s, u"<si><t>a</t></si>"_s),
         extdb::kErrDamaged, u"共享字符串"},
        {u"shared string index not a number", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>x</v></c></row>"_s, u""_s),
         extdb::kErrDamaged, u"共享字符串"},
        {u"entry claiming a huge size", huge, extdb::kErrDamaged, u"超出"},
        {u"broken XML", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\"><v>1</v></row>"_s), extdb::kErrDamaged, u"sheet1.xml"},
        {u"rows out of order", testutil::xlsxPackage(u"<row r=\"3\"><c r=\"A3\"><v>1</v></c></row><row r=\"2\"/>"_s),
         extdb::kErrDamaged, u"行号 2 无效"},
        {u"row past the last", testutil::xlsxPackage(u"<row r=\"1048577\"><c><v>1</v></c></row>"_s), extdb::kErrDamaged,
         u"xl/worksheets/sheet1.xml 的第 1048577 行超出工作表的 1048576 行"},
        {u"undeclared prefix", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\"><v>1</v><y:f/></c></row>"_s),
         extdb::kErrDamaged, u"sheet1.xml"},
        {u"attribute repeated", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\" r=\"A1\"><v>1</v></c></row>"_s),
         extdb::kErrDamaged, u"sheet1.xml"},
        {u"document type declared", withWorkbook(u"<!DOCTYPE workbook><workbook><sheets/></workbook>"_s), extdb::kErrDamaged,
         u"部件 xl/workbook.xml: 含有文档类型声明"},
        {u"65 namespaces in scope", testutil::xlsxPackage(nested + QString(u"</x>"_s).repeated(65), u"<si><t>a</t></si>"_s),
         extdb::kErrDamaged, u"同时有效的命名空间声明多于 64 个"},
        {u"no sheet named sheet1", withWorkbook(u"<workbook><sheets/></workbook>"_s), extdb::kErrNoSuchTable, u"sheet1"},
        {u"end tag of another name", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\"><v>1</v></c></rw>"_s), extdb::kErrDamaged,
         u"部件 xl/worksheets/sheet1.xml 第 1 行: 开始标记与结束标记不匹配"},
        {u"prefix undeclared", testutil::xlsxPackage(u"<row r=\"1\"><z:c r=\"A1\"/></row>"_s), extdb::kErrDamaged,
         u"部件 xl/worksheets/sheet1.xml 第 1 行: 命名空间前缀“z”未声明"},
        {u"control character", testutil::xlsxPackage(u"<row r=\"1\"><c r=\"A1\"><v>\u0001</v></c></row>"_s), extdb::kErrDamaged,
         u"部件 xl/worksheets/sheet1.xml 第 1 行: 有XML不允许的字符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        const QString path = folder.file(u"bad.xlsx"_s);
        testutil::writeSource(path, c.layout);
        // Every case is written to the same path in turn; errorOf returns the vb::Error that
        // readTable threw.
        const vb::Error e = errorOf([&] { readTable(path); });
        EXPECT_EQ(e.number(), c.number);
        EXPECT_TRUE(e.description().contains(QString::fromUtf16(c.says))) << e.description().toStdString();
    }
}

// Texts of an .xls arrive whole and as written: long ones run over CONTINUE records, with
// other texts after them; characters outside the BMP; NUL; a lone surrogate (written as
// U+E000, then patched in the file); a text whose characters change width at a CONTINUE
// record, 16-bit to 8-bit and back (patched: the record's first byte says 8-bit, so each
// pair of its bytes reads as two Latin-1 characters and the text gains as many).
TEST(Readers, XlsTextsArriveAsWritten)
{
    testutil::ProgramFolder folder;
    // The text the last column should hold once the file is patched: a lone high surrogate between
    // X and Y.
    const QString lone = u"X"_s + QChar(0xD800) + u"Y"_s;
    // A text of 32767 characters and texts of 8300 characters that have to run over several
    // continuation records, with short texts between them; then a character outside the BMP, an
    // embedded NUL, and a placeholder for the lone surrogate.
    QStringList texts = {QString(32767, u'设'), u"在用"_s, QString(8300, u'a'), u"正常"_s, QString(8300, u'设'),
                               u"泵😀"_s, u"A"_s + QChar(0) + u"B"_s, u"X\uE000Y"_s};
    QJsonArray heading, row;
    for (int i = 0; i < texts.size(); ++i) {
        heading.append(u"T"_s + QString::number(i));
        row.append(texts[i]);
    }
    const QString path = folder.file(u"texts.xls"_s);
    // Two identical data rows; the texts are stored once and shared by both rows, which is why the
    // placeholder's bytes appear exactly once.
    testutil::writeSheet(path, QJsonArray{heading, row, row});
    QByteArray bytes = testutil::readBytes(path);
    const QByteArray mark("X\0\0\xE0Y\0", 6);
    ASSERT_EQ(bytes.count(mark), 1);
    // Changes the placeholder's high byte so that it reads as U+D800, something the writer would
    // not produce directly.
    bytes.replace(mark, QByteArray("X\0\0\xD8Y\0", 6));
    // head is where the first text's 16-bit character count sits, the count rewritten further
    // down.
    const qsizetype head = bytes.indexOf(QByteArray("\xFF\x7F\x01\xBE\x8B", 5));
    const qsizetype next = bytes.indexOf(QByteArray("\x01\xBE\x8B", 3), head + 5);   // a CONTINUE's first byte
    ASSERT_GE(head, 0);
    ASSERT_GE(next, 0);
    // The record header just before next has to be the expected two bytes, confirming the search
    // stopped at a record boundary and not inside the text.
    ASSERT_EQ(bytes.mid(next - 4, 2), QByteArray("\x3C\x00", 2));
    // before is how many 16-bit characters of the first text fit ahead of the continuation record.
    // pairs is the record's length, less its flag byte, halved: a record of 9 bytes would give 4
    // pairs.
    const int before = int(next - 4 - head - 3) / 2, pairs = (qFromLittleEndian<quint16>(bytes.constData() + next - 2) - 1) / 2;
    // Clearing the flag byte makes the reader take the continued part as 8-bit, so each 16-bit
    // character there reads as two Latin-1 characters.
    bytes[next] = 0;
    // The text gains pairs characters, so its stated count is raised by as many; the remaining
    // 16-bit characters after the switch still belong to the same text.
    qToLittleEndian<quint16>(quint16(32767 + pairs), bytes.data() + head);
    // The expected text: before characters unchanged, then each stored 设 read as its two bytes,
    // low first, U+00BE and U+008B, then the rest. The total is before + 2 × pairs + (32767 −
    // before − pairs) = 32767 + pairs.
    texts[0] = QString(before, u'设') + u"\u00BE\u008B"_s.repeated(pairs) + QString(32767 - before - pairs, u'设');
    testutil::writeBytes(path, bytes);
    const Read r = readTable(path, u"Sheet1"_s);
    ASSERT_EQ(r.rows.size(), 2);
    for (const QVariantList& cells : r.rows)
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(cells.value(i).toString(), i == texts.size() - 1 ? lone : texts[i]) << i;
}

// Compound files whose chains loop, repeat, run past the file or claim more than it holds
// are refused before anything larger than the file is allocated. A version 3 file's stream
// size is its low 32 bits: what the high ones hold is ignored.
TEST(Readers, DamagedCompoundFilesAreRefused)
{
    testutil::ProgramFolder folder;
    // A real workbook whose compound-file header and directory are patched in each case below.
    const QByteArray real = testutil::readBytes(testutil::dataFile(u"data/real/Test97.xls"_s));
    const auto get = [](const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    const auto put = [](QByteArray& b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    // Header fields that the cases below read and patch, named as the test uses them.
    const quint32 fat = get(real, 0x4C), dir = get(real, 0x30), miniFat = get(real, 0x3C);
    // The directory entry's name is stored as UTF-16, 16 bytes for these eight letters; the fields
    // at fixed offsets past it are its first sector (+0x74), its size (+0x78) and the size's high
    // 32 bits (+0x7C).
    const qsizetype workbook = real.indexOf(QByteArray(reinterpret_cast<const char*>(u"Workbook"), 16));
    ASSERT_GE(workbook, 0);
    // Byte offset of a sector's entry in the first allocation sector, with 512-byte blocks and
    // 4-byte entries: if fat were 1, sector 10's entry would sit at 2 × 512 + 40 = 1064.
    const auto fatEntry = [&](quint32 sector) { return (fat + 1) * 512 + 4 * qsizetype(sector); };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> patch;
        const char16_t* says;
    };
    const Case cases[] = {
        {"looped, 1 MB", [](QByteArray& b) { b = testutil::loopedWorkbook(b); }, u"分配表的扇区数 264523"},
        {"allocation sector listed twice", [&](QByteArray& b) { put(b, 0x2C, 2), put(b, 0x50, fat); }, u"重复"},
        {"DIF sector pointing at itself",
         [&](QByteArray& b) {
             // Appends 300 zeroed sectors so the sector numbers the patch writes below lie inside
             // the file.
             b.append(QByteArray(512 * 300, '\0'));
             const quint32 first = quint32(real.size() / 512), dif = first + 250;
             // Claims 237 allocation sectors: 109 listed in the header, 127 in the DIF sector, and
             // one more, which forces the reader to follow the DIF's next pointer.
             put(b, 0x2C, 109 + 127 + 1);
             for (int i = 1; i < 109; ++i)
                 put(b, 0x4C + 4 * i, first + quint32(i));
             put(b, 0x44, dif);
             for (int i = 0; i < 127; ++i)
                 put(b, (dif + 1) * 512 + 4 * i, first + 109 + quint32(i));
             // The DIF sector's last four bytes, its pointer to the next DIF sector, name the DIF
             // sector itself, closing a loop.
             put(b, (dif + 1) * 512 + 508, dif);
         },
         u"分配表目录的扇区"},
        {"directory chain looping", [&](QByteArray& b) { put(b, fatEntry(dir), dir); }, u"循环"},
        {"stream longer than the file", [&](QByteArray& b) { put(b, workbook + 0x78, 0x7FFFFFF0); }, u"超出文件"},
        {"mini-FAT chain pointing back",
         [&](QByteArray& b) { put(b, workbook + 0x78, 100), put(b, fatEntry(miniFat), miniFat); }, u"循环"},
        {"chain running past the file", [&](QByteArray& b) { put(b, fatEntry(get(b, workbook + 0x74)), 5000); }, u"文件之外"},
        {"size's high 32 bits set", [&](QByteArray& b) { put(b, workbook + 0x7C, 0x80000000); }, nullptr},
    };
    ASSERT_GT(workbook, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = real;
        c.patch(bytes);
        const QString path = folder.file(u"hostile.xls"_s);
        testutil::writeBytes(path, bytes);
        if (!c.says) {
            // Compares rows against the unpatched file, proving the high 32 bits of the size are
            // ignored, not merely tolerated.
            EXPECT_EQ(readTable(path, u"Sheet1-ASC"_s).rows, readTable(testutil::dataFile(u"data/real/Test97.xls"_s), u"Sheet1-ASC"_s).rows);
            continue;
        }
        const vb::Error e = errorOf([&] { readTable(path, u"Sheet1-ASC"_s); });
        EXPECT_EQ(e.number(), extdb::kErrDamaged);
        EXPECT_TRUE(e.description().contains(QString::fromUtf16(c.says))) << e.description().toStdString();
    }
}

// The first table of a file read as one text: its columns' count and last name, then each
// row's cells that hold a value, as "column=text", a run of equal rows as one with "*" and
// their number.
QString summary(const QString& path)
{
    // Opens the first table the file lists; the "|"-joined text makes a whole table comparable
    // with one string equality.
    std::unique_ptr<extdb::Source> src = extdb::open(path);
    std::unique_ptr<extdb::Table> t = src->openTable(src->tableNames().value(0));
    const QStringList& columns = t->columns();
    // The first entry is the column count and the last heading, for example "4 F4".
    QStringList out{QString::number(columns.size()) + u' ' + columns.value(columns.size() - 1)};
    QString last;
    qint64 repeats = 0;
    // Writes the pending run, if any: one row as it stands, or several as the row followed by "*"
    // and the count, so three equal rows "0=1" give "0=1*3".
    const auto flush = [&] {
        if (repeats)
            out << last + (repeats > 1 ? u"*"_s + QString::number(repeats) : QString());
    };
    extdb::Row row;
    qint64 n = 0;
    while (t->next(row, n)) {
        QStringList cells;
        for (int i = 0; i < columns.size(); ++i)
            if (const QVariant v = row.value(i); !v.isNull())
                cells << QString::number(i) + u'=' + v.toString();
        // Without the repeats check, a first row with no non-null cells would match the initial
        // empty last and be counted twice.
        if (repeats && cells.join(u',') == last) {
            ++repeats;
            continue;
        }
        flush();
        last = cells.join(u',');
        repeats = 1;
    }
    flush();
    return out.join(u'|');
}

// Files the fuzzers found or made to break a reader (tests/data/hostile, some written by
// make_hostile.py, and larger ones made here): each is refused with its reason, or read with exactly its values, in a
// moment and within bounds.
TEST(Readers, HostileFilesAreRefusedOrRead)
{
    testutil::ProgramFolder folder;
    // 200,000 attributes on one cell: read whole by the plain reader; a comment sends the
    // same sheet to the streaming one.
    QString attributes;
    // Two hundred thousand attributes on one cell: the plain reader must read it, while the
    // streaming reader refuses more than 64 on an element.
    for (int i = 0; i < 200000; ++i)
        attributes += u" a"_s + QString::number(i) + u"=\"1\""_s;
    const QString cells = u"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"%1><is><t>编号</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>"_s.arg(attributes);
    testutil::writeSource(folder.file(u"attributes.xlsx"_s), testutil::xlsxPackage(cells));
    testutil::writeSource(folder.file(u"attributes-streamed.xlsx"_s), testutil::xlsxPackage(u"<!-- -->"_s + cells));
    // Small files naming much: a part of a head, count times a unit, then a tail.
    const auto large = [&](const QString& name, const QString& part, const QJsonArray& repeated, const QString& sheet = QString()) {
        QJsonObject package = testutil::xlsxPackage(sheet);
        QJsonObject parts = package.value(u"parts"_s).toObject();
        parts.insert(part, repeated);
        package.insert(u"parts"_s, parts);
        testutil::writeSource(folder.file(name), package);
        return folder.file(name);
    };
    const QString sheet = u"xl/worksheets/sheet1.xml"_s, strings = u"xl/sharedStrings.xml"_s;
    const QString firstRow = u"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>甲</t></is></c>"
                         "<c r=\"B1\" t=\"inlineStr\"><is><t>乙</t></is></c></row>"_s;
    const QString tail = u"</sheetData></worksheet>"_s;
    // The "repeat" key makes the 32767-character row appear 12000 times, and the summary expects
    // each copy to read back whole.
    testutil::writeSource(folder.file(u"long-shared-string.xls"_s),
                          QJsonObject{{u"rows"_s, QJsonArray{QJsonArray{u"长"_s}, QJsonArray{QString(32767, u'x')}}}, {u"repeat"_s, 12000}});
    // The version 4 file with its stream's true size: 4096.
    QByteArray v4 = testutil::readBytes(testutil::dataFile(u"data/hostile/xls-v4-stream-size-2-63-plus-4096.xls"_s));
    // Clears one byte of the stream's stated size in a copy; the unpatched file is listed among
    // the cases as refused, and this copy has to read.
    v4[2 * 4096 + 128 + 0x7F] = 0;
    testutil::writeBytes(folder.file(u"v4.xls"_s), v4);
    // Row 1 of 300 holding a memo, turned to 4 bytes of a page its table's long values may not
    // use, or to a row starting inside its page's row offsets; row 74 starting inside them.
    QJsonArray rows = testutil::arrays({QJsonArray{QString(100, u'设')}});
    while (rows.size() < 300)
        rows.append(QJsonArray{QJsonValue()});
    testutil::writeSource(folder.file(u"memo.mdb"_s), QJsonObject{
        {u"columns"_s, testutil::arrays({QJsonArray{u"备注"_s, u"MEMO"_s, 0}})}, {u"rows"_s, rows},
        {u"more_tables"_s, QJsonArray{QJsonObject{{u"table"_s, u"其他"_s}, {u"columns"_s, testutil::arrays({QJsonArray{u"n"_s, u"LONG"_s, 0}})},
                                                  {u"rows"_s, testutil::arrays({QJsonArray{1}})}}}}});
    const QByteArray memo = testutil::readBytes(folder.file(u"memo.mdb"_s));
    const qsizetype head = memo.indexOf(QByteArray::fromHex("c800004000060000"));   // 200 bytes on page 6
    ASSERT_GE(head, 0);
    // Each file rewrites 16-bit values in a copy: the memo's length set to 4 with its page field
    // set to a page shifted left by 8, which the messages report as page 8, 3 or 1; or a row
    // offset set to point inside the page's own table of offsets.
    const QList<QPair<QString, QList<QPair<qsizetype, quint16>>>> patched = {
        {u"memo-8"_s, {{head, 4}, {head + 4, 8 << 8}}}, {u"memo-3"_s, {{head, 4}, {head + 4, 3 << 8}}},
        {u"memo-1"_s, {{head, 4}, {head + 4, 1 << 8}}}, {u"memo-inside"_s, {{6 * 4096 + 14, 14}}}, {u"rows"_s, {{5 * 4096 + 14 + 2 * 74, 34}}}};
    for (const auto& [name, writes] : patched) {
        QByteArray bytes = memo;
        for (const auto& [at, value] : writes)
            qToLittleEndian(value, bytes.data() + at);
        testutil::writeBytes(folder.file(name + u".mdb"_s), bytes);
    }
    // Serial 2958466 lies past 9999-12-31 in a date-styled cell, and the summary expects it back
    // as the plain number.
    testutil::writeSource(folder.file(u"date-past-9999.xlsx"_s), testutil::xlsxPackage(
        u"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>日期</t></is></c></row><row r=\"2\"><c r=\"A2\" s=\"3\"><v>2958466</v></c></row>"_s));
    // Texts ending in each letter CP1255 or CP1258 holds back (make_hostile.py), after a heading and some words.
    const auto held = [](const QStringList& words, const QString& letters) {
        QStringList out{u"1 "_s + words.first()};
        for (const QString& w : words.mid(1))
            out << u"0="_s + w;
        for (const QChar c : letters)
            out << u"0=x"_s + c;
        return out.join(u'|');
    };
    QString latin;
    for (char16_t c = u'A'; c <= u'~'; ++c)
        latin += QChar(c);
    const QString held1255 = held({u"שלום"_s, u"שלום"_s, u"אבגדהוז"_s, u"שלום עולם"_s}, u"װױײאבגדהוזחטיךכלםמןנסעףפץצקרשת"_s);
    const QString held1258 = held({u"h"_s, u"Vi\u00EA\u0323t"_s}, latin + u"ƒŒœŸ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂĂÄÅÆÇÈÉÊËÍÎÏĐÑÓÔƠÖ×ØÙÚÛÜƯßàáâăäåæçèéêëíîïđñóôơö÷øùúûüư₫ÿ"_s);
    struct Case {
        QString file;   // in tests/data/hostile, or made here (a path)
        QString says;   // the refusal's reason, or the summary of the table read
    };
    // Names without a slash refer to files in data/hostile; full paths refer to files made above.
    // A summary string means the file has to read, a message means it has to be refused.
    std::vector<Case> cases = {
        {u"xls-shared-string-index-past-the-end.xls"_s, u"单元格的共享字符串序号 4294967295 无效"_s},
        {u"xls-cell-past-the-last-column.xls"_s, u"工作表 Sheet1 第 1 行第 65536 列的单元格超出工作表的 256 列"_s},
        {u"xls-v4-stream-size-2-63-plus-4096.xls"_s, u"复合文件结构已损坏：工作簿流的长度 9223372036854779904 超出文件"_s},
        {folder.file(u"v4.xls"_s), u"2 设备名称|0=SB-1,1=车床"_s},
        {u"xlsx-16384-equal-headings.xlsx"_s, u"16384 a16383|0=x"_s},
        {u"xlsx-a-cell-at-XFD-in-every-row.xlsx"_s, u"16384 远|0=SB-2,16383=2.5|0=SB-3,16383=3.5|0=SB-4,16383=4.5"_s},
        {u"xlsx-value-nested-deeply.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 解压后超出其声明的大小 622783 字节"_s},
        {folder.file(u"attributes.xlsx"_s), u"1 编号|0=7"_s},
        {folder.file(u"attributes-streamed.xlsx"_s), u"部件 xl/worksheets/sheet1.xml: 有元素的属性多于 64 个"_s},
        {large(u"one-character-strings.xlsx"_s, strings, {u"<sst>"_s, u"<si><t>a</t></si>"_s, 15500000, u"<si><t>末</t></si></sst>"_s},
               u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>15500000</v></c></row>"
               "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"s\"><v>15499999</v></c></row>"_s),
         u"2 末|0=7,1=a"_s},
        {large(u"empty-strings.xlsx"_s, strings, {u"<sst><si><t>编号</t></si>"_s, u"<si/>"_s, 50000000, u"</sst>"_s},
               u"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\"><v>5</v></c></row>"
               "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>50000000</v></c></row>"_s),
         u"1 编号|0=5"_s},
        {large(u"small-cells.xlsx"_s, sheet, {firstRow, u"<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c><c><v>4</v></c></row>"_s, 1000000, tail}),
         u"4 F4|0=1,1=2,2=3,3=4*1000000"_s},
        {large(u"inline-strings.xlsx"_s, sheet,
               {firstRow, u"<row><c t=\"inlineStr\"><is><t>x</t></is></c><c t=\"inlineStr\"><is><t>y</t></is></c></row>"_s, 1000000, tail}),
         u"2 乙|0=x,1=y*1000000"_s},
        {large(u"whitespace-streamed.xlsx"_s, sheet, {firstRow + u"<!-- -->"_s, u" "_s, 300000000, tail}),
         u"部件 xl/worksheets/sheet1.xml: 有长于 4194304 字节的文本或标记"_s},
        {large(u"long-formula.xlsx"_s, sheet, {firstRow + u"<row r=\"2\"><c r=\"A2\"><f>"_s, u"1+"_s, 150000000, u"1</f><v>2</v></c></row>"_s + tail}),
         u"部件 xl/worksheets/sheet1.xml: 有长于 4194304 字节的文本或标记"_s},
        {large(u"16385-cells-in-a-row.xlsx"_s, sheet, {u"<worksheet><sheetData><row r=\"1\">"_s, u"<c><v>1</v></c>"_s, 16385, u"</row>"_s + tail}),
         u"xl/worksheets/sheet1.xml 第 1 行的单元格多于 16384 列"_s},
        {large(u"attributes-of-one-name.xlsx"_s, sheet, {u"<worksheet><sheetData><!-- -->"_s,
               u"<row r=\"1\"><c r=\"A1\" xmlns:p=\"urn:p\" p:r=\"1\"><v>1</v></c></row>"_s, 1, tail}),
         u"部件 xl/worksheets/sheet1.xml 第 1 行: 有元素的两个属性本地名相同"_s},
        {large(u"1048577-rows.xlsx"_s, sheet, {firstRow, u"<row><c><v>1</v></c></row>"_s, 1048576, tail}),
         u"xl/worksheets/sheet1.xml 的第 1048577 行超出工作表的 1048576 行"_s},
        {u"xlsx-240-MB-of-ASCII-shared-strings.xlsx"_s, summary(testutil::dataFile(u"data/real/deaths.xlsx"_s))},
        {u"xlsx-sheet-nested-3000000-deep.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 有嵌套深于 256 层的元素"_s},
        {u"xlsx-sheet-nested-3000000-deep-after-a-comment.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 有嵌套深于 256 层的元素"_s},
        {u"xlsx-shared-strings-nested-100000-deep.xlsx"_s, u"部件 xl/sharedStrings.xml: 有嵌套深于 256 层的元素"_s},
        {u"xlsx-styles-nested-100000-deep-after-a-comment.xlsx"_s, u"部件 xl/styles.xml: 有嵌套深于 256 层的元素"_s},
        {folder.file(u"date-past-9999.xlsx"_s), u"1 日期|0=2958466"_s},
        {folder.file(u"long-shared-string.xls"_s), u"1 长|0="_s + QString(32767, u'x') + u"*12000"_s},
        {u"mdb-usage-map-wrapping-round.mdb"_s, u"表 sheet1 的页面分配图无效"_s},
        {u"mdb-value-outside-its-page.mdb"_s, u"表 sheet1 第 1 行的 名称 列超出其数据页"_s},
        {u"mdb-memo-chain-looping-on-itself.mdb"_s, u"表 sheet1 第 1 行的 备注 列的长值回到已读过的页 6 第 0 行"_s},
        {u"mdb-memo-chain-looping-back.mdb"_s, u"表 sheet1 第 1 行的 备注 列的长值回到已读过的页 6 第 0 行"_s},
        {u"mdb-memo-read-by-two-rows.mdb"_s, u"表 sheet1 第 2 行的 备注 列的长值回到已读过的页 6 第 0 行"_s},
        {u"mdb-definition-continuing-on-itself.mdb"_s, u"表 sheet1 的定义回到已读过的页 4"_s},
        {u"mdb-256-columns.mdb"_s, u"表 sheet1 的定义有 256 列，超过 255 列"_s},
        {folder.file(u"memo.mdb"_s), u"1 备注|0="_s + QString(100, u'设')},
        {folder.file(u"memo-8.mdb"_s), u"表 sheet1 第 1 行的 备注 列的长值页 8 是表 其他 的页"_s},
        {folder.file(u"memo-3.mdb"_s), u"表 sheet1 第 1 行的 备注 列的长值页 3 是表 MSysObjects 的页"_s},
        {folder.file(u"memo-1.mdb"_s), u"表 sheet1 第 1 行的 备注 列的长值页 1 是页面分配图所在的页"_s},
        {folder.file(u"memo-inside.mdb"_s), u"表 sheet1 第 1 行的 备注 列的长值页 6 第 0 行始于该页的行位置表内"_s},
        {folder.file(u"rows.mdb"_s), u"表 sheet1 第 5 页的第 74 行始于该页的行位置表内"_s},
        {u"mdb-single-edge-values.mdb"_s, u"1 n|0=0.15|0=0.05|0=2633.639|0=0.3|0=34028235%1|0=-0.%2|0=0|0=16777216|0=123456790|0=0.0000001"_s
                                              .arg(QString(31, u'0'), QString(44, u'0') + u'1')},
        {u"mdb-double-nan.mdb"_s, u"表 sheet1 第 2 行的 n 列的数值 nan 无效"_s},
        {u"mdb-single-minus-infinity.mdb"_s, u"表 sheet1 第 1 行的 n 列的数值 -inf 无效"_s},
        {u"mdb-decimal-2-96.mdb"_s, u"表 sheet1 第 2 行的 n 列的 Decimal 值超出 96 位"_s},
        {u"xls5-codepage-10000.xls"_s, u"1 Café|0=Café • –"_s},
        {u"xls5-codepage-32768.xls"_s, u"1 Café|0=Café • –"_s},
        {u"xls5-codepage-10008.xls"_s, u"1 设备编号|0=设备·—©™…ü"_s},
        {u"xls5-codepage-65001.xls"_s, u"1 设备编号|0=Café • – 设备"_s},
        {u"xls5-codepage-936-a-pair-of-its-user-area.xls"_s, u"1 设备编号|0=设备\xE810编号"_s},   // as Windows reads it
        {u"xls5-codepage-10001.xls"_s, u"无法转换工作簿的代码页 10001"_s},
        {u"xls5-codepage-1255-held-letters.xls"_s, held1255},
        {u"xls5-codepage-1258-held-letters.xls"_s, held1258},
        {u"mdb-jet3-codepage-1255-held-letters.mdb"_s, held1255},
        {u"mdb-jet3-codepage-1258-held-letters.mdb"_s, held1258},
        {u"mdb-jet3-codepage-20866.mdb"_s, u"1 Имя|0=Привет!"_s},
        {u"mdb-jet3-codepage-720.mdb"_s, u"1 n|0=a"_s},
        {u"xls5-codepage-50229-lone-shift-out.xls"_s, u"1 n|0=x\xDC0E"_s},
        {u"mdb-jet3-codepage-50229-lone-shift-out.mdb"_s, u"1 n|0=x\xDC0E"_s},
        {u"xls5-codepage-10079-as-its-vendor-reads-it.xls"_s, u"无法转换工作簿的代码页 10079"_s},
        {u"mdb-jet3-codepage-10079-as-its-vendor-reads-it.mdb"_s, u"无法转换数据库的代码页 10079"_s},
        {u"xlsx-escape-look-alikes.xlsx"_s, u"1 n|0=_x0x41_|0=_x+041_|0=_x 041_|0=_x041 _|0=A"_s},
        {u"xlsx-sheet-pointing-at-the-workbook.xlsx"_s, u"工作表 Sheet1 指向的部件 xl/workbook.xml 不是工作表"_s},
        {u"xlsx-sheet-pointing-at-the-content-types.xlsx"_s, u"工作表 Sheet1 指向的部件 [Content_Types].xml 不是工作表"_s},
        {u"xls5-sheet-pointing-at-the-workbook.xls"_s, u"工作表 Sheet1 的起始位置无效"_s},
        {u"xlsx-bad-byte-on-line-4.xlsx"_s, u"部件 xl/worksheets/sheet1.xml 第 4 行: 内容的编码不正确"_s},
        {u"xlsx-bad-byte-on-line-5000.xlsx"_s, u"部件 xl/worksheets/sheet1.xml 第 5000 行: 内容的编码不正确"_s},
        {u"xlsx-attribute-repeated-on-line-3.xlsx"_s, u"部件 xl/worksheets/sheet1.xml 第 3 行: 有元素的两个属性本地名相同"_s},
        {u"xls5-codepage-936-after-the-sheet-list.xls"_s, u"1 设备编号|0=车床"_s},
        {u"xlsx-numbers-with-leading-zeros.xlsx"_s, u"1 n|0=12|0=-7|0=5|0=12.5|0=0.5|0=0*2|0=12345678901234567890|0=1000|0=0.1|0=7|0=-0.25"_s},
        {u"xlsx-sheet-stated-0xFFFFFFFF-bytes-without-zip64.xlsx"_s,
         u"部件 xl/worksheets/sheet1.xml 在压缩包的目录中声明 0xFFFFFFFF 字节，却没有 zip64 字段"_s},
        {u"xls5-nan.xls"_s, u"单元格 B2 的数值 nan 无效"_s},
        {u"xls5-infinity.xls"_s, u"单元格 A2 的数值 inf 无效"_s},
        {u"xlsx-booleans.xlsx"_s, u"1 n|0=True|0=False|0=True|0=False"_s},
        {u"xlsx-boolean-2.xlsx"_s, u"单元格 A3 的逻辑值 2 无效"_s},
        {u"xlsx-nan.xlsx"_s, u"单元格 A3 的数值 NaN 无效"_s},
        {u"xlsx-infinity.xlsx"_s, u"单元格 A2 的数值 -INF 无效"_s},
        {u"xlsx-two-parts-of-one-name-in-two-cases.xlsx"_s, u"部件 xl/Worksheets/Sheet1.xml 与 xl/worksheets/sheet1.xml 的名称只有大小写不同"_s},
        {u"xlsx-two-entries-of-one-name.xlsx"_s, u"有两个名为 xl/worksheets/sheet1.xml 的部件"_s},
        {u"xlsx-sheet-100-bytes-larger-than-stated.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 解压后超出其声明的大小 17796 字节"_s},
        {u"xlsx-sheet-stated-4-GB.xlsx"_s, u"部件 xl/worksheets/sheet1.xml 的大小 4294967280 超出限度"_s},
        {u"xlsx-sheet-wrong-crc.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 校验和(CRC)不符"_s},
        {u"xlsx-sheet-encrypted.xlsx"_s, u"部件 xl/worksheets/sheet1.xml: 已加密"_s},
        {u"xlsx-sheet-named-otherwise-in-its-local-header.xlsx"_s, u"部件 xl/worksheets/sheet1.xml 的文件头与压缩包的目录不一致"_s},
    };
    // Every character of a page beside the vendor's reading of it (make_hostile.py): each text
    // reads as the code points beside it say.
    for (const int page : {10000, 720, 932, 1255, 1361})
        for (const QString& file : {u"xls5-codepage-%1-as-its-vendor-reads-it.xls"_s, u"mdb-jet3-codepage-%1-as-its-vendor-reads-it.mdb"_s}) {
            // Column 1 of these files holds the character codes in hex, separated by spaces; the
            // expected summary rebuilds column 0 from them, so each text has to read exactly as
            // the codes beside it say.
            const Read r = readTable(testutil::dataFile(u"data/hostile/"_s + file.arg(page)));
            QStringList says{u"2 read"_s};
            for (const QVariantList& row : r.rows) {
                QString text;
                for (const QString& unit : row.value(1).toString().split(u' '))
                    text += QChar(unit.toUShort(nullptr, 16));
                says << u"0="_s + text + u",1="_s + row.value(1).toString();
            }
            cases.push_back({file.arg(page), says.join(u'|')});
        }
    // Elements nested inside the root of each part read, closed again, by the plain reader and
    // (after a comment) by Qt's: 255 deep are read, 256 and more refused.
    const QString seven = u"<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"_s;
    // The parts of a minimal package whose sheet holds only the heading 7; the depth cases nest
    // elements inside each of the listed parts in turn.
    const QJsonObject parts = testutil::xlsxPackage(seven).value(u"parts"_s).toObject();
    for (const QString& part : {sheet, strings, u"xl/styles.xml"_s, u"xl/workbook.xml"_s, u"xl/_rels/workbook.xml.rels"_s})
        for (const int depth : {255, 256, 100000, 3000000})
            for (const QString& comment : {QString(), u"<!-- -->"_s}) {
                const QString whole = parts.value(part).toString();
                // end is the start of the root's closing tag, and the nesting is inserted just
                // before it.
                const qsizetype end = whole.lastIndexOf(u"</"_s);
                // The array nests depth x elements, then closes them; the file name carries the
                // case count so that every variant gets its own file.
                cases.push_back({large(u"nested-%1-%2-%3.xlsx"_s.arg(cases.size()).arg(depth).arg(comment.size()), part,
                                       {comment + whole.left(end), u"<x>"_s, depth, QString(), u"</x>"_s, depth, whole.mid(end)}, seven),
                                 depth == 255 ? u"1 7"_s : u"部件 %1: 有嵌套深于 256 层的元素"_s.arg(part)});
            }
    // The number of files in data/hostile has to equal the cases that name one, so a file added
    // there without a case makes the test fail.
    EXPECT_EQ(QDir(testutil::dataFile(u"data/hostile"_s)).entryList(QDir::Files).size(),
              std::count_if(cases.begin(), cases.end(), [](const Case& c) { return !c.file.contains(u'/'); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString path = c.file.contains(u'/') ? c.file : testutil::dataFile(u"data/hostile/"_s + c.file);
        QString got;
        try {
            got = summary(path);
        } catch (const vb::Error& e) {
            EXPECT_EQ(e.number(), extdb::kErrDamaged);
            // Keeps only the text after the first "): " in the description, so the cases compare
            // the reason without what comes before it.
            got = e.description().mid(e.description().indexOf(u"): "_s) + 3);
        }
        EXPECT_TRUE(got == c.says) << got.toStdString();   // lone surrogates compared too
    }
    // Sheet names in the code page a CODEPAGE record after them names.
    EXPECT_EQ(extdb::open(testutil::dataFile(u"data/hostile/xls5-codepage-936-after-the-sheet-list.xls"_s))->tableNames(),
              QStringList{u"设备"_s});
}

// The shared texts give back each text as it came, whatever its characters and length
// (ones in one byte a character, in two, over the store's pieces, in memory or, past its
// budget, in its temporary file); one it cannot write there refuses the file with the cause.
TEST(Readers, SharedTextsKeepEveryText)
{
    // The last entry starts empty and is filled with scattered characters; the others cover empty,
    // blank, one-byte, two-byte and long texts.
    QStringList texts = {QString(), u"  "_s, u"é"_s, u"设备"_s, QString(40000, u'设'), QString(40000, u'é'), QString()};
    // x runs through a 32-bit linear congruential sequence that wraps on overflow; x % 20000 keeps
    // every character between U+4E00 and U+4E00 + 19999.
    for (quint32 i = 0, x = 1; i < 40000; ++i, x = x * 1103515245 + 12345)
        texts.last() += QChar(0x4E00 + x % 20000);   // scattered
    // Eighty long texts, alternating 20001 CJK characters and 30001 copies of a letter, enough to
    // pass the 1 MB budget and spread over several pieces.
    for (int i = 0; i < 80; ++i)
        texts << (i % 2 ? QString(20001, QChar(0x8BBE + i)) : QString(30001, QChar(u'a' + i % 26)));
    // The default budget, 1 MB, and 0 are tried, so the same texts are read from memory and from
    // the temporary file.
    for (const qint64 budget : {extdb::SharedTexts::kBudget, qint64(1) << 20, qint64(0)}) {
        extdb::SharedTexts store(budget);
        for (int i = 0; i < texts.size(); ++i)
            i % 3 == 1 && texts[i].toLatin1() == texts[i].toUtf8() ? store.appendLatin1(texts[i].toLatin1()) : store.append(texts[i]);
        ASSERT_EQ(store.size(), texts.size());
        // Reading back in reverse order checks that lookups do not rely on texts being read in the
        // order they were stored.
        for (int i = texts.size() - 1; i >= 0; --i) {
            EXPECT_EQ(store.text(i), texts[i]) << budget << " " << i;
            EXPECT_EQ(store.blank(i), texts[i].trimmed().isEmpty()) << i;
        }
    }
    // A default-built store with nothing added still has to hand back an empty text that counts as
    // blank.
    extdb::SharedTexts empty;   // nothing held yet
    empty.append(QString());
    EXPECT_TRUE(empty.text(0).isEmpty() && empty.blank(0));

    // 4 MB past a budget of 1 MB, in a child: the temporary folder, the file-size limit.
    QTemporaryDir own;
    // Each case gives the temporary folder, a file-size limit for the child, and the text the
    // child has to return.
    const struct {
        QString folder;
        rlim_t limit;
        QString says;
    } spills[] = {{own.path(), RLIM_INFINITY, u"read, the folder holds "_s},
                  {own.path(), 1 << 20, u"75 工作簿的共享字符串超过 1 MB，超出的部分须写入临时文件夹“%1”，但超出了文件大小的限制，无法读入该文件。"_s},
                  {own.path() + u"/missing"_s, RLIM_INFINITY, u"75 工作簿的共享字符串超过 1 MB，超出的部分须写入临时文件夹“%1”，但该文件夹不存在，无法读入该文件。"_s}};
    for (const auto& c : spills) {
        // inChild runs the lambda in a child process, so TMPDIR, the signal handler and the
        // resource limit never reach the test process.
        const QString said = testutil::inChild([&] {
            qputenv("TMPDIR", QFile::encodeName(c.folder));
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A 1 MB budget with four 1 MB ASCII texts pushes the texts past the budget into the
            // temporary file.
            extdb::SharedTexts store(1 << 20);
            for (int i = 0; i < 4; ++i)
                store.appendLatin1(QByteArray(1 << 20, char('a' + i)));
            // Reads back the third text, which has to come from the spilled data, and reports ",
            // lost" if it differs.
            const bool kept = store.text(2) == QString(1 << 20, u'c');
            // Lists what is left in the folder afterwards; the expected empty list means the
            // temporary file is gone once the store is destroyed.
            return u"read, the folder holds "_s + QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',') +
                   (kept ? QString() : u", lost"_s);
        });
        EXPECT_EQ(said.toStdString(), (c.says.contains(u"%1"_s) ? c.says.arg(c.folder) : c.says).toStdString());
    }
}

// Numbers never with an exponent, nor "0" for what is not 0: through numberText and, as the
// doubles of an Access table, through a reader.
TEST(Readers, NumbersAndSerialDates)
{
    // Decimal text with no exponent: 1e-25 is written out in full, 1.0 / 3 gives
    // 0.333333333333333, and 123456789012345678.0 gives the double's value 123456789012345680.
    const QList<QPair<double, QString>> numbers = {
        {3.0, u"3"_s}, {-0.0, u"0"_s}, {123456789012345678.0, u"123456789012345680"_s}, {0.1, u"0.1"_s}, {1.5e-7, u"0.00000015"_s},
        {1e-25, u"0.0000000000000000000000001"_s}, {1.5e-21, u"0.0000000000000000000015"_s}, {-3.3e-30, u"-0.0000000000000000000000000000033"_s},
        {1.2345678901234e-15, u"0.0000000000000012345678901234"_s}, {1.0 / 3, u"0.333333333333333"_s}, {-2.0 / 3e-6, u"-666666.666666667"_s},
        {1234567890123456.5, u"1234567890123456.5"_s}, {-9007199254740991.0, u"-9007199254740991"_s}};
    QJsonArray rows;
    for (const auto& [value, text] : numbers) {
        EXPECT_EQ(extdb::numberText(value), text);
        rows.append(QJsonArray{value});
    }
    // Not finite: what no number column takes, in every build.
    EXPECT_EQ(extdb::numberText(std::nan("")), u"nan"_s);
    EXPECT_EQ(extdb::numberText(-HUGE_VAL), u"-inf"_s);
    EXPECT_EQ(extdb::singleText(HUGE_VALF), u"inf"_s);
    testutil::ProgramFolder folder;
    // The same values are written as a DOUBLE column and have to read back as the same texts.
    testutil::writeSource(folder.file(u"n.mdb"_s), QJsonObject{{u"columns"_s, testutil::arrays({QJsonArray{u"n"_s, u"DOUBLE"_s, 0}})}, {u"rows"_s, rows}});
    const Read r = readTable(folder.file(u"n.mdb"_s));
    ASSERT_EQ(r.rows.size(), numbers.size());
    for (int i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(r.rows[i].value(0).toString(), numbers[i].second);
    // Access Decimal (scales 0 and 2) and Currency values, as stored then as read when they
    // differ: every digit, no double in between, less the zeros ending a fraction. A scale past
    // Access's 28 refuses the file.
    const QList<QStringList> exact = {
        {u"1234567890123456789"_s, u"12345678901234567.89"_s, u"922337203685477.5807"_s},
        {u"9999999999999999999999999999"_s, u"-99999999999999999999999999.99"_s, u"-922337203685477.5808"_s},
        {u"-123456789012345678"_s, u"1.50"_s, u"12.3400"_s, u"-123456789012345678"_s, u"1.5"_s, u"12.34"_s},
        {u"-0"_s, u"0.00"_s, u"-0.0001"_s, u"0"_s, u"0"_s, u"-0.0001"_s}};
    QJsonArray decimals;
    for (const QStringList& e : exact)
        decimals.append(QJsonArray::fromStringList(e.mid(0, 3)));
    // Column e gets scale 2 in one file and 29 in the other; only the 29 file is refused.
    for (int scale : {2, 29})
        testutil::writeSource(folder.file(u"d%1.mdb"_s.arg(scale)), QJsonObject{{u"rows"_s, decimals}, {u"columns"_s,
            QJsonArray{QJsonArray{u"d"_s, u"NUMERIC"_s, 0}, QJsonArray{u"e"_s, u"NUMERIC"_s, scale}, QJsonArray{u"m"_s, u"MONEY"_s, 0}}}});
    const Read d = readTable(folder.file(u"d2.mdb"_s));
    ASSERT_EQ(d.rows.size(), exact.size());
    for (int i = 0; i < exact.size(); ++i)
        EXPECT_EQ(texts(d.rows[i]), exact[i].mid(exact[i].size() - 3));
    EXPECT_TRUE(errorOf([&] { readTable(folder.file(u"d29.mdb"_s)); }).description().endsWith(u"e 列的小数位数 29 超过 28"_s));
    // Serials from 1900 or 1904, up to 9999: past it a serial reads as a number, in Access it is refused.
    const std::tuple<double, bool, QString> serials[] = {
        {1, false, u"1900-01-01 00:00:00"_s}, {59, false, u"1900-02-28 00:00:00"_s}, {61, false, u"1900-03-01 00:00:00"_s},
        {37747.75, false, u"2003-05-06 18:00:00"_s}, {0, true, u"1904-01-01 00:00:00"_s}, {-1, false, QString()},
        {2958465.99998843, false, u"9999-12-31 23:59:59"_s}, {2958465.999999999, false, QString()},
        {2957003, true, u"9999-12-31 00:00:00"_s}, {2957004, true, QString()},
        // A second's rounding below a day's end reads as the next day, the 29th of February 1900 as the 28th.
        {1 - 1e-8, false, u"1900-01-01 00:00:00"_s}, {2 - 1e-8, false, u"1900-01-02 00:00:00"_s}, {60, false, u"1900-02-28 00:00:00"_s},
        {60 - 1e-8, false, u"1900-02-28 00:00:00"_s}, {61 - 1e-8, false, u"1900-03-01 00:00:00"_s}, {59.5, false, u"1900-02-28 12:00:00"_s},
    };
    // 2958465.999999999 rounds up past the last second of 9999-12-31 and so gives an empty text,
    // while 2958465.99998843 is still 23:59:59.
    for (const auto& [serial, from1904, text] : serials)
        EXPECT_EQ(extdb::serialDateText(serial, from1904), text) << serial;
    // Writes a one-row DATETIME table holding the serial and returns its path.
    const auto dated = [&](double serial) {
        testutil::writeSource(folder.file(u"d.mdb"_s), QJsonObject{{u"columns"_s, testutil::arrays({QJsonArray{u"d"_s, u"DATETIME"_s, 0}})},
                                                              {u"rows"_s, testutil::arrays({QJsonArray{serial}})}});
        return folder.file(u"d.mdb"_s);
    };
    EXPECT_EQ(readTable(dated(2958465.99998843)).rows.value(0).value(0).toString(), u"9999-12-31 23:59:59"_s);
    // Where a workbook cell past 9999 reads as a number, the same value in an Access DATETIME
    // column refuses the file.
    EXPECT_TRUE(errorOf([&] { readTable(dated(2958466)); }).description().endsWith(u"的日期值无效"_s));
    // A serial is a wall-clock time: no daylight saving shifts it.
    qputenv("TZ", "Europe/Berlin");
    // tzset applies the TZ just set; 37803 falls in July, when Berlin is on summer time, and the
    // text still has to show midnight.
    tzset();
    EXPECT_EQ(extdb::serialDateText(37803, false), u"2003-07-01 00:00:00"_s);
}

} // namespace
