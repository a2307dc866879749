#!/usr/bin/env python3
"""Writes the hand-made files of data/hostile: make_hostile.py [FOLDER]

From the real data/real/deaths.xlsx, each with one part changed: nesting, elements of no
known name opened DEPTH deep right inside the part's root, then closed again ("after a
comment" puts a comment before the root, read by Qt's XML reader); 240 MB, sixty more shared
strings of 4,000,000 letters "a" each, which no cell names.
Made whole: Access files (make_mdb.py) with Single edge values, numbers that are not finite
and a Decimal past 96 bits; Excel 5.0 workbooks in a code page, or holding a number that is
not finite; .xlsx packages with booleans, numbers that are not finite, and zips whose
entries' names, sizes, checksums or flags are not what their contents are.
"""
import math, os, re, struct, sys, zipfile, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mdb

HERE = os.path.dirname(os.path.abspath(__file__))
SHEET, STRINGS, STYLES = "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"


def nested(depth, comment=False):
    def change(xml):
        prolog = xml.index(b"?>") + 2 if xml.startswith(b"<?") else 0
        inside = xml.index(b">", xml.index(b"<", prolog)) + 1
        head = xml[:prolog] + (b"<!-- -->" if comment else b"") + xml[prolog:inside]
        return head + b"<x>" * depth + b"</x>" * depth + xml[inside:]
    return change


def more_strings(xml):
    xml = re.sub(rb'uniqueCount="(\d+)"', lambda m: b'uniqueCount="%d"' % (int(m.group(1)) + 60), xml)
    end = xml.rindex(b"</sst>")
    return xml[:end] + (b"<si><t>" + b"a" * 4000000 + b"</t></si>") * 60 + xml[end:]


FILES = {
    "xlsx-sheet-nested-3000000-deep.xlsx": (SHEET, nested(3000000)),
    "xlsx-sheet-nested-3000000-deep-after-a-comment.xlsx": (SHEET, nested(3000000, True)),
    "xlsx-shared-strings-nested-100000-deep.xlsx": (STRINGS, nested(100000)),
    "xlsx-styles-nested-100000-deep-after-a-comment.xlsx": (STYLES, nested(100000, True)),
    "xlsx-240-MB-of-ASCII-shared-strings.xlsx": (STRINGS, more_strings),
}


def mdb(columns, rows):
    return make_mdb.build("sheet1", [make_mdb.Col(n, getattr(make_mdb, "T_" + t), size) for n, t, size in columns], rows)


SINGLES = [0.15, 0.05, 2633.639, 0.3, 3.4028234663852886e38, -1.401298464324817e-45, -0.0, 16777216.0, 123456789.0, 1e-7]


def compound(stream):
    """A compound file of 512-byte sectors holding the stream "Book" (padded to 4096 bytes)."""
    stream = stream.ljust(4096, b"\0")
    free, end = 0xFFFFFFFF, 0xFFFFFFFE
    head = bytearray(512)
    head[0:8] = bytes.fromhex("d0cf11e0a1b11ae1")
    struct.pack_into("<HHHHH", head, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIII", head, 44, 1, 1, 0, 4096, end, 0, end, 0)
    struct.pack_into("<I", head, 76, 0)
    head[80:512] = b"\xff" * 432
    fat = [0xFFFFFFFD, end] + [n + 1 for n in range(2, 9)] + [end]
    fat = struct.pack("<128I", *(fat + [free] * (128 - len(fat))))

    def entry(name, kind, child, start, size):
        e = bytearray(128)
        n = name.encode("utf-16-le") + b"\0\0"
        e[0:len(n)] = n
        struct.pack_into("<HBBIII", e, 64, len(n), kind, 1, free, free, child)
        struct.pack_into("<II", e, 116, start, size)
        return bytes(e)
    directory = entry("Root Entry", 5, 1, end, 0) + entry("Book", 2, free, 2, len(stream)) + bytes(256)
    return bytes(head) + fat + directory + stream


def biff5(code_page, cells):
    """An Excel 5.0 workbook stream: globals naming code_page (None: no CODEPAGE record), then
    sheet "Sheet1" with cells (row, column, bytes or a float) from row 0."""
    def rec(rid, data):
        return struct.pack("<HH", rid, len(data)) + data
    bof = lambda kind: rec(0x0809, struct.pack("<HHHH", 0x0500, kind, 0, 0))
    sheet = bof(0x10)
    for r, c, v in cells:
        if isinstance(v, bytes):
            sheet += rec(0x0204, struct.pack("<HHHH", r, c, 0, len(v)) + v)
        else:
            sheet += rec(0x0203, struct.pack("<HHHd", r, c, 0, v))
    sheet += rec(0x000A, b"")
    globals_ = bof(0x05) + (rec(0x0042, struct.pack("<H", code_page)) if code_page is not None else b"")
    name = b"Sheet1"
    bound = lambda at: rec(0x0085, struct.pack("<IBBB", at, 0, 0, len(name)) + name)
    size = len(globals_) + len(bound(0)) + 4
    return compound(globals_ + bound(size) + rec(0x000A, b"") + sheet)


def xls5(code_page, heading, text):
    return biff5(code_page, [(0, 0, heading), (1, 0, text)])


def package(sheet_rows, sheets=None):
    """The parts of a one-sheet .xlsx, the sheet holding sheet_rows; sheets: other
    (name, xml) entries, written before the sheet."""
    ns = "http://schemas.openxmlformats.org/"
    parts = [("_rels/.rels", '<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="rId1" '
              'Type="%sofficeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (ns, ns)),
             ("xl/workbook.xml", '<workbook xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships">'
              '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (ns, ns)),
             ("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="rId1" '
              'Type="%sofficeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (ns, ns))]
    parts += sheets or []
    parts.append(("xl/worksheets/sheet1.xml", "<worksheet><sheetData>%s</sheetData></worksheet>" % sheet_rows))
    return parts


def one_column(heading, values, kind=""):
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>%s</t></is></c></row>' % heading
    for i, v in enumerate(values, 2):
        rows += '<row r="%d"><c r="A%d"%s><v>%s</v></c></row>' % (i, i, kind and ' t="%s"' % kind, v)
    return rows


SHEET_TWO_CASES = '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>' \
                  '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>%s</v></c></row>'


def zipped(parts, patch=None):
    """The zip of parts; patch(data, name) changes what the headers of a part say."""
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), text.encode(), zipfile.ZIP_DEFLATED)
    data = bytearray(out.getvalue())
    if patch:
        patch(data)
    return bytes(data)


def headers(data, name):
    """The offsets of the local and the central header of the entry name."""
    found = []
    for sig, name_at, length_at in ((b"PK\x03\x04", 30, 26), (b"PK\x01\x02", 46, 28)):
        at = data.find(sig)
        while at >= 0:
            n = struct.unpack_from("<H", data, at + length_at)[0]
            if data[at + name_at:at + name_at + n] == name.encode():
                found.append((sig, at))
            at = data.find(sig, at + 4)
    return found


def change_headers(name, crc=None, size=None, flag=None, local_name=None):
    def patch(data):
        for sig, at in headers(data, name):
            local = sig == b"PK\x03\x04"
            if crc is not None:
                struct.pack_into("<I", data, at + (14 if local else 16), crc)
            if size is not None:
                struct.pack_into("<I", data, at + (22 if local else 24), size)
            if flag is not None:
                struct.pack_into("<H", data, at + (6 if local else 8), flag)
            if local and local_name:
                data[at + 30:at + 30 + len(local_name)] = local_name.encode()
    return patch


SHEET = "xl/worksheets/sheet1.xml"
ROWS = one_column("n", ["1.5"] * 400)
SHEET_SIZE = len(package(ROWS)[-1][1])
MADE = {
    "mdb-single-edge-values.mdb": lambda: mdb([("s", "FLOAT", 0)], [[v] for v in SINGLES]),
    "mdb-double-nan.mdb": lambda: mdb([("d", "DOUBLE", 0)], [[1.5], [math.nan]]),
    "mdb-single-minus-infinity.mdb": lambda: mdb([("s", "FLOAT", 0)], [[-math.inf]]),
    "mdb-decimal-2-96.mdb": lambda: mdb([("d", "NUMERIC", 0)], [["79228162514264337593543950335"], ["79228162514264337593543950336"]]),
    "xls5-codepage-10000.xls": lambda: xls5(10000, b"Caf\x8e", b"Caf\x8e \xa5 \xd0"),
    "xls5-codepage-32768.xls": lambda: xls5(0x8000, b"Caf\x8e", b"Caf\x8e \xa5 \xd0"),
    "xls5-codepage-10008.xls": lambda: xls5(10008, "设备编号".encode("gb2312"), "设备".encode("gb2312") + b"\xa1\xa4\xa1\xaa\xfd\xfe\xff\x80"),
    "xls5-codepage-65001.xls": lambda: xls5(65001, "设备编号".encode(), "Café • – 设备".encode()),
    "xls5-codepage-936-a-pair-it-lacks.xls": lambda: xls5(936, "设备编号".encode("gbk"), "设备".encode("gbk") + b"\xd7\xfa" + "编号".encode("gbk")),
    "xls5-codepage-10001.xls": lambda: xls5(10001, b"No", b"1"),
    "xls5-nan.xls": lambda: biff5(None, [(0, 0, b"a"), (0, 1, b"b"), (1, 0, 1.0), (1, 1, math.nan)]),
    "xls5-infinity.xls": lambda: biff5(None, [(0, 0, b"a"), (1, 0, math.inf)]),
    "xlsx-booleans.xlsx": lambda: zipped(package(one_column("b", ["1", "0", "true", " false "], "b"))),
    "xlsx-boolean-2.xlsx": lambda: zipped(package(one_column("b", ["1", "2"], "b"))),
    "xlsx-nan.xlsx": lambda: zipped(package(one_column("n", ["1", "NaN"]))),
    "xlsx-infinity.xlsx": lambda: zipped(package(one_column("n", ["-INF"]))),
    "xlsx-two-parts-of-one-name-in-two-cases.xlsx":
        lambda: zipped(package(SHEET_TWO_CASES % "1.5", [("xl/Worksheets/Sheet1.xml", "<worksheet><sheetData>%s</sheetData></worksheet>" % (SHEET_TWO_CASES % "999"))])),
    "xlsx-two-entries-of-one-name.xlsx":
        lambda: zipped(package(SHEET_TWO_CASES % "1.5", [(SHEET, "<worksheet><sheetData>%s</sheetData></worksheet>" % (SHEET_TWO_CASES % "999"))])),
    "xlsx-sheet-100-bytes-larger-than-stated.xlsx": lambda: zipped(package(ROWS), change_headers(SHEET, size=SHEET_SIZE - 100)),
    "xlsx-sheet-stated-4-GB.xlsx": lambda: zipped(package(ROWS), change_headers(SHEET, size=0xFFFFFFF0)),
    "xlsx-sheet-wrong-crc.xlsx": lambda: zipped(package(ROWS), change_headers(SHEET, crc=zlib.crc32(package(ROWS)[-1][1].encode()) ^ 1)),
    "xlsx-sheet-encrypted.xlsx": lambda: zipped(package(ROWS), change_headers(SHEET, flag=1)),
    "xlsx-sheet-named-otherwise-in-its-local-header.xlsx": lambda: zipped(package(ROWS), change_headers(SHEET, local_name="xl/worksheets/sheet2.xml")),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "data", "hostile")
    with zipfile.ZipFile(os.path.join(HERE, "data", "real", "deaths.xlsx")) as real:
        entries = [(i, real.read(i)) for i in real.infolist()]
    for name, (part, change) in FILES.items():
        with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for info, data in entries:
                z.writestr(zipfile.ZipInfo(info.filename, (1980, 1, 1, 0, 0, 0)),
                           change(data) if info.filename == part else data, zipfile.ZIP_DEFLATED)
    import warnings
    warnings.simplefilter("ignore")   # a duplicate name, made on purpose
    for name, make in MADE.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
