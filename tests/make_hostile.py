#!/usr/bin/env python3
"""Writes the hand-made files of data/hostile: make_hostile.py [FOLDER]

From the real data/real/deaths.xlsx, each with one part changed: nesting, elements of no
known name opened DEPTH deep right inside the part's root, then closed again ("after a
comment" puts a comment before the root, read by Qt's XML reader); 240 MB, sixty more shared
strings of 4,000,000 letters "a" each, which no cell names.
Made whole: Access files (make_mdb.py) with Single edge values, numbers that are not finite
and a Decimal past 96 bits; Access 97 files (make_source.py) and Excel 5.0 workbooks in a code
page (texts ending in each letter glibc's CP1255 and CP1258 hold back for a combining mark that
may follow; a lone shift-out; a page's every character), or holding a number that is not
finite, or a sheet record at the workbook; .xlsx packages with booleans, numbers that are not
finite or written with leading zeros, escape look-alikes, a sheet relation at no worksheet, a
fault on a known line, and zips whose entries' names, sizes, checksums or flags are not what
their contents are.
"""
import io, math, os, re, struct, sys, warnings, zipfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_mdb, make_source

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


def mdb(kind, values):
    return make_mdb.build("sheet1", [make_mdb.Col("n", getattr(make_mdb, "T_" + kind), 0)], [[v] for v in values])


def compound(stream):
    """A compound file of 512-byte sectors holding the stream "Book", padded to 4096 bytes or
    more (up to 63 KB)."""
    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    stream = stream.ljust(max(4096, -(-len(stream) // 512) * 512), b"\0")
    sectors = len(stream) // 512
    head = bytes.fromhex("d0cf11e0a1b11ae1") + bytes(16) + struct.pack("<5H", 0x3E, 3, 0xFFFE, 9, 6) + bytes(10) \
        + struct.pack("<9I", 1, 1, 0, 4096, end, 0, end, 0, 0) + b"\xff" * 432
    fat = struct.pack("<128I", 0xFFFFFFFD, end, *range(3, 2 + sectors), end, *[free] * (126 - sectors))

    def entry(name, kind, child, start, size):
        n = (name + "\0").encode("utf-16-le")
        return n.ljust(64, b"\0") + struct.pack("<HBBIII", len(n), kind, 1, free, free, child) + bytes(36) \
            + struct.pack("<III", start, size, 0)
    return head + fat + entry("Root Entry", 5, 1, end, 0) + entry("Book", 2, free, 2, len(stream)) + bytes(256) + stream


def biff5(code_page, cells, name=b"Sheet1", late=False, offset=None):
    """An Excel 5.0 workbook naming code_page (None: naming none; late: after its sheet list),
    its sheet name holding cells (row, column, bytes or a float); offset: where its sheet
    record points instead of the sheet."""
    rec = lambda rid, data: struct.pack("<HH", rid, len(data)) + data
    bof = lambda kind: rec(0x0809, struct.pack("<4H", 0x0500, kind, 0, 0))
    sheet = bof(0x10) + b"".join(rec(0x0204, struct.pack("<4H", r, c, 0, len(v)) + v) if isinstance(v, bytes)
                                 else rec(0x0203, struct.pack("<3Hd", r, c, 0, v)) for r, c, v in cells)
    page = rec(0x0042, struct.pack("<H", code_page)) if code_page else b""
    head, tail = (bof(0x05), page) if late else (bof(0x05) + page, b"")
    at = len(head) + 15 + len(name) + len(tail) if offset is None else offset
    bound = rec(0x0085, struct.pack("<I3B", at, 0, 0, len(name)) + name)
    return compound(head + bound + tail + rec(0x000A, b"") + sheet + rec(0x000A, b""))


# The letters glibc's CP1255 and CP1258 keep back until the next byte shows no combining mark follows.
HELD = {1255: bytes(range(0xD4, 0xD7)) + bytes(range(0xE0, 0xFB)),
        1258: bytes(range(0x41, 0x7F)) + b"\x83\x8c\x9c\x9f" + bytes(b for b in range(0xA0, 0x100) if b not in b"\xcc\xd2\xde\xec\xf2")}
# Texts ending in them, after a heading and some words.
WORDS = {1255: ["שלום".encode("cp1255"), "שלום".encode("cp1255"), "אבגדהוז".encode("cp1255"), "שלום עולם".encode("cp1255")],
         1258: [b"h", b"Vi\xea\xf2t"]}
HELD_TEXTS = {cp: WORDS[cp] + [b"x" + bytes([b]) for b in HELD[cp]] for cp in HELD}


# Every character a page defines, beside its reading by the vendor's table (Python's codec):
# single bytes, the pairs of some lead bytes, 1255's letters with each point.
VENDOR = {10000: ("mac_roman", []), 10079: ("mac_iceland", []), 720: ("cp720", []), 932: ("cp932", [0x81, 0x82, 0x87, 0x88, 0xED, 0xFA]),
          1255: ("cp1255", []), 1361: ("johab", [0x84, 0x88, 0xD9, 0xE0])}


def vendor_rows(code_page):
    """Rows of up to 30 characters: their bytes, and the vendor's reading as hex code points."""
    codec, leads = VENDOR[code_page]
    codes = [bytes([b]) for b in range(0x20, 0x100) if b not in leads] + [bytes([a, b]) for a in leads for b in range(0x40, 0x100)] \
        + [bytes([a, b]) for a in range(0xE0, 0xFB) for b in range(0xC0, 0xD3) if code_page == 1255]
    read = [(c, c.decode(codec, "replace")) for c in codes]
    read = [(c, t) for c, t in read if "\ufffd" not in t]
    return [(b"".join(c for c, _ in read[i:i + 30]), " ".join("%04X" % ord(u) for _, t in read[i:i + 30] for u in t).encode())
            for i in range(0, len(read), 30)]


def jet3(code_page, heading, texts, text_cp=None):
    """An Access 97 file naming code_page: table sheet1, its column heading holding texts."""
    return make_source.jet3("sheet1", [make_mdb.Col(heading, make_mdb.T_TEXT, 50)], [[t] for t in texts], code_page, text_cp)


NS = "http://schemas.openxmlformats.org/"
RELATION = ('<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="rId1" '
            'Type="%sofficeDocument/2006/relationships/%%s" Target="%%s"/></Relationships>' % (NS, NS))


def package(rows, before=()):
    """The parts of a one-sheet .xlsx, other (name, rows) parts before the sheet."""
    sheet = "<worksheet><sheetData>%s</sheetData></worksheet>"
    return [("_rels/.rels", RELATION % ("officeDocument", "xl/workbook.xml")),
            ("xl/workbook.xml", '<workbook xmlns:r="%sofficeDocument/2006/relationships"><sheets>'
             '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % NS),
            ("xl/_rels/workbook.xml.rels", RELATION % ("worksheet", "worksheets/sheet1.xml"))] \
        + [(name, sheet % r) for name, r in before] + [(SHEET, sheet % rows)]


def column(values, kind="", cells=""):
    """Rows of column A headed "n", then values (of type kind); cells: more cells of row 2."""
    rows = '<row r="1"><c r="A1" t="inlineStr"><is><t>n</t></is></c></row>'
    for i, v in enumerate(values, 2):
        rows += '<row r="%d"><c r="A%d"%s><v>%s</v></c>%s</row>' % (i, i, kind and ' t="%s"' % kind, v, cells if i == 2 else "")
    return rows


def zipped(parts, crc=None, size=None, flag=None, local_name=None):
    """The zip of parts (texts or bytes), the last one's headers stating crc, size or flag, its local one local_name."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), text if isinstance(text, bytes) else text.encode(),
                       zipfile.ZIP_DEFLATED)
    data = bytearray(out.getvalue())
    for sig, fields in ((b"PK\x03\x04", (6, 14, 22)), (b"PK\x01\x02", (8, 16, 24))):
        at = data.rfind(sig)
        for value, offset, form in zip((flag, crc, size), fields, ("<H", "<I", "<I")):
            if value is not None:
                struct.pack_into(form, data, at + offset, value)
    if local_name:
        at = data.rfind(b"PK\x03\x04") + 30
        data[at:at + len(local_name)] = local_name.encode()
    return bytes(data)


def sheet_target(target):
    """A one-sheet package whose sheet's relation names target."""
    return [(name, RELATION % ("worksheet", target) if name.endswith(".xml.rels") else text) for name, text in package(column(["1"]))]


def on_line(line, sheet_data):
    """A sheet whose sheet_data (bytes) starts on line."""
    return zipped(package("")[:-1] + [(SHEET, b"<worksheet>" + b"        \n" * (line - 1) + b"<sheetData>" + sheet_data + b"</sheetData></worksheet>")])


ROWS = column(["1.5"] * 400)
SHEET_XML = package(ROWS)[-1][1].encode()
CASES = [("xl/Worksheets/Sheet1.xml", column(["1"], cells='<c r="B2"><v>999</v></c>'))]
MADE = {
    "mdb-single-edge-values.mdb": lambda: mdb("FLOAT", [0.15, 0.05, 2633.639, 0.3, 3.4028234663852886e38, -1.401298464324817e-45,
                                                      -0.0, 16777216.0, 123456789.0, 1e-7]),
    "mdb-double-nan.mdb": lambda: mdb("DOUBLE", [1.5, math.nan]),
    "mdb-single-minus-infinity.mdb": lambda: mdb("FLOAT", [-math.inf]),
    "mdb-decimal-2-96.mdb": lambda: mdb("NUMERIC", [str(2 ** 96 - 1), str(2 ** 96)]),
    "xls5-codepage-10000.xls": lambda: biff5(10000, [(0, 0, b"Caf\x8e"), (1, 0, b"Caf\x8e \xa5 \xd0")]),
    "xls5-codepage-32768.xls": lambda: biff5(0x8000, [(0, 0, b"Caf\x8e"), (1, 0, b"Caf\x8e \xa5 \xd0")]),
    "xls5-codepage-10008.xls": lambda: biff5(10008, [(0, 0, "设备编号".encode("gb2312")),
                                                     (1, 0, "设备".encode("gb2312") + b"\xa1\xa4\xa1\xaa\xfd\xfe\xff\x80")]),
    "xls5-codepage-65001.xls": lambda: biff5(65001, [(0, 0, "设备编号".encode()), (1, 0, "Café • – 设备".encode())]),
    "xls5-codepage-936-a-pair-of-its-user-area.xls": lambda: biff5(936, [(0, 0, "设备编号".encode("gbk")),
                                                                 (1, 0, "设备".encode("gbk") + b"\xd7\xfa" + "编号".encode("gbk"))]),
    "xls5-codepage-10001.xls": lambda: biff5(10001, [(0, 0, b"No"), (1, 0, b"1")]),
    "xls5-codepage-1255-held-letters.xls": lambda: biff5(1255, [(r, 0, t) for r, t in enumerate(HELD_TEXTS[1255])]),
    "xls5-codepage-1258-held-letters.xls": lambda: biff5(1258, [(r, 0, t) for r, t in enumerate(HELD_TEXTS[1258])]),
    "xls5-codepage-936-after-the-sheet-list.xls": lambda: biff5(936, [(0, 0, "设备编号".encode("gbk")), (1, 0, "车床".encode("gbk"))],
                                                                "设备".encode("gbk"), late=True),
    "mdb-jet3-codepage-1255-held-letters.mdb": lambda: jet3(1255, "שלום", HELD_TEXTS[1255][1:]),
    "mdb-jet3-codepage-1258-held-letters.mdb": lambda: jet3(1258, "h", HELD_TEXTS[1258][1:]),
    "mdb-jet3-codepage-20866.mdb": lambda: jet3(20866, "Имя", ["Привет!"], "koi8_r"),
    "mdb-jet3-codepage-720.mdb": lambda: jet3(720, "n", ["a"]),
    "xls5-nan.xls": lambda: biff5(None, [(0, 0, b"a"), (0, 1, b"b"), (1, 0, 1.0), (1, 1, math.nan)]),
    "xls5-infinity.xls": lambda: biff5(None, [(0, 0, b"a"), (1, 0, math.inf)]),
    "xlsx-booleans.xlsx": lambda: zipped(package(column(["1", "0", "true", " false "], "b"))),
    "xlsx-boolean-2.xlsx": lambda: zipped(package(column(["1", "2"], "b"))),
    "xlsx-nan.xlsx": lambda: zipped(package(column(["1", "NaN"]))),
    "xlsx-infinity.xlsx": lambda: zipped(package(column(["-INF"]))),
    "xlsx-numbers-with-leading-zeros.xlsx": lambda: zipped(package(column(
        ["00012", "-007", "+5", "+0012.50", "000.5", "-0", "-000.000", "0012345678901234567890", "+1E3", "0.10", "7.", "-.25"]))),
    "xlsx-two-parts-of-one-name-in-two-cases.xlsx": lambda: zipped(package(column(["1"], cells='<c r="B2"><v>1.5</v></c>'), CASES)),
    "xlsx-two-entries-of-one-name.xlsx": lambda: zipped(package(column(["1"], cells='<c r="B2"><v>1.5</v></c>'), [(SHEET, CASES[0][1])])),
    "xlsx-sheet-100-bytes-larger-than-stated.xlsx": lambda: zipped(package(ROWS), size=len(SHEET_XML) - 100),
    "xlsx-sheet-stated-4-GB.xlsx": lambda: zipped(package(ROWS), size=0xFFFFFFF0),
    "xlsx-sheet-stated-0xFFFFFFFF-bytes-without-zip64.xlsx": lambda: zipped(package(ROWS), size=0xFFFFFFFF),
    "xlsx-sheet-wrong-crc.xlsx": lambda: zipped(package(ROWS), crc=zlib.crc32(SHEET_XML) ^ 1),
    "xlsx-sheet-encrypted.xlsx": lambda: zipped(package(ROWS), flag=1),
    "xlsx-sheet-named-otherwise-in-its-local-header.xlsx": lambda: zipped(package(ROWS), local_name="xl/worksheets/sheet2.xml"),
    "xls5-codepage-50229-lone-shift-out.xls": lambda: biff5(50229, [(0, 0, b"n"), (1, 0, b"x\x0e")], b"S\x0e"),
    "mdb-jet3-codepage-50229-lone-shift-out.mdb": lambda: jet3(50229, "n", [b"x\x0e"], "ascii"),
    "xlsx-escape-look-alikes.xlsx": lambda: zipped(package("".join(
        '<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c></row>' % (i, i, t)
        for i, t in enumerate(["n", "_x0x41_", "_x+041_", "_x 041_", "_x041 _", "_x0041_"], 1)))),
    "xlsx-sheet-pointing-at-the-workbook.xlsx": lambda: zipped(sheet_target("/xl/workbook.xml")),
    "xlsx-sheet-pointing-at-the-content-types.xlsx": lambda: zipped(sheet_target("/[Content_Types].xml")),
    "xls5-sheet-pointing-at-the-workbook.xls": lambda: biff5(None, [(0, 0, b"n"), (1, 0, b"x")], offset=0),
    "xlsx-bad-byte-on-line-4.xlsx": lambda: on_line(4, b'<row r="1"><c r="A1" t="inlineStr"><is><t>\xff</t></is></c></row>'),
    "xlsx-bad-byte-on-line-5000.xlsx": lambda: on_line(5000, b'<row r="1"><c r="A1" t="inlineStr"><is><t>\xff</t></is></c></row>'),
    "xlsx-attribute-repeated-on-line-3.xlsx": lambda: on_line(3, b'<row r="1"><c r="A1" r="A1"><v>1</v></c></row>'),
}
for p in VENDOR:   # in Access 97 one row of two memos
    MADE["xls5-codepage-%d-as-its-vendor-reads-it.xls" % p] = lambda p=p: biff5(p, [(0, 0, b"bytes"), (0, 1, b"read")] + [
        (r, c, v) for r, row in enumerate(vendor_rows(p), 1) for c, v in enumerate(row)])
    MADE["mdb-jet3-codepage-%d-as-its-vendor-reads-it.mdb" % p] = lambda p=p: make_source.jet3(
        "sheet1", [make_mdb.Col("bytes", make_mdb.T_MEMO, 0), make_mdb.Col("read", make_mdb.T_MEMO, 0)],
        [[b"".join(r[0] for r in vendor_rows(p)), b" ".join(r[1] for r in vendor_rows(p))]], p, "ascii")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "data", "hostile")
    with zipfile.ZipFile(os.path.join(HERE, "data", "real", "deaths.xlsx")) as real:
        entries = [(i, real.read(i)) for i in real.infolist()]
    for name, (part, change) in FILES.items():
        with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for info, data in entries:
                z.writestr(zipfile.ZipInfo(info.filename, (1980, 1, 1, 0, 0, 0)),
                           change(data) if info.filename == part else data, zipfile.ZIP_DEFLATED)
    warnings.simplefilter("ignore")   # a duplicate name, made on purpose
    for name, make in MADE.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
