# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""The end-to-end cases, one row each, grouped by command family.

A case names the command line (operands after the keyword), the fixture
files it needs (written into its working folder) and the exact output, as a
list of byte strings and File(name) pieces, in the native convention.
"""

import os

from case_types import Case, File, Stream, Symlink, b, boundary_path, write_sparse


# The texts of the system, as they stand in its description.
SYSTEM_ERROR = b"System Error!!\n"
NO_COMMAND = b"No Command\n"
VERSION = b"Ver 1.00,00,00,00\n"
DEFAULT_BODY = (b'<BODY TEXT="#000000" LINK="#000000" VLINK="#000000" ALINK="#000000" '
                b'BGCOLOR="#FFFFFF">\n')
TAIL = b"</DIV>\n</BODY>\n</HTML>\n"


def head(title, charset):
    return (b"<!DOCTYPE html>\n"
            b'<HTML LANG="ja">\n'
            b"<HEAD>\n"
            b'<META HTTP-EQUIV="Content-Style-Type" CONTENT="text/css">\n'
            b'<META HTTP-EQUIV="Content-Script-Type" CONTENT="text/javascript">\n'
            b'<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=' + b(charset) + b'">\n'
            b"<TITLE>" + b(title) + b"</TITLE>\n"
            b"</HEAD>\n")


# ---------------------------------------------------------------- front end

def front_cases():
    deep = "d" * 200
    ver = ["sys", "ver"]
    return [
        Case("sys.exe", ver, [VERSION]),
        Case("kestrolo.exe", ver, [VERSION], program="kestrolo.exe"),
        Case("name ending in sys.exe", ver, [VERSION], program="mysys.exe"),
        Case("name only in a folder", ver, [VERSION], program="sys.exe.d/tool"),
        Case("capital name", ver, [SYSTEM_ERROR], program="SYS.EXE"),
        Case("capital S only", ver, [SYSTEM_ERROR], program="Sys.exe"),
        Case("other name", ver, [SYSTEM_ERROR], program="tool"),
        Case("other name without a keyword", [], [SYSTEM_ERROR], program="tool"),
        Case("other name, valid command", ["header", "t", "c"], [SYSTEM_ERROR], program="x.exe"),
        # The path the system reports decides, not the name typed.
        Case("symbolic link named tool", ver, [VERSION], program=Symlink("tool", "sys.exe")),
        Case("symbolic link named sys.exe to tool", ver, [SYSTEM_ERROR],
             program=Symlink("link/sys.exe", "tool")),
        # The link's target is longer than the guard looks at: it is read
        # only as far as the guard looks.
        Case("symbolic link to a long path, name ends at byte 254", ver, [VERSION],
             program=Symlink("long-254", boundary_path("sys.exe", 254, fill="l"))),
        Case("symbolic link to a long path, name ends at byte 255", ver, [SYSTEM_ERROR],
             program=Symlink("long-255", boundary_path("sys.exe", 255, fill="l"))),
        Case("first argument names nothing accepted", ver, [VERSION], argv0="tool"),
        Case("first argument sys.exe, program tool", ver, [SYSTEM_ERROR], program="tool",
             argv0="/usr/bin/sys.exe"),
        Case("no keyword", [], [NO_COMMAND]),
        Case("keyword case", ["SYS", "VER"], [VERSION]),
        Case("second keyword case", ["sys", "Ver"], [VERSION]),
        Case("sys alone", ["sys"], [NO_COMMAND]),
        Case("sys other word", ["sys", "version"], [NO_COMMAND]),
        Case("sys ver, too many", ["sys", "ver", "x"], [NO_COMMAND]),
        Case("unknown keyword", ["bogus"], [NO_COMMAND]),
        Case("underscore for hyphen", ["page_ref", "u"], [NO_COMMAND]),
        Case("trailing blank", ["sys ", "ver"], [NO_COMMAND]),
        Case("empty keyword", [""], [NO_COMMAND]),
        Case("list other word", ["list", "frame"], []),
        Case("select other word", ["select", ""], []),
        Case("list alone", ["list"], [NO_COMMAND]),
        # "arign" is the keyword of the ALIGN list; "align" is not one.
        Case("data align", ["data", "align"], [NO_COMMAND]),
        Case("data txtdec", ["data", "txtdec"], [NO_COMMAND]),
        Case("data alone", ["data"], [NO_COMMAND]),
        Case("header, one operand", ["header", "t"], [NO_COMMAND]),
        Case("page, three operands", ["page", "t", "a", "b"], [NO_COMMAND]),
        Case("href, three operands", ["href", "u", "1", "1"], [NO_COMMAND]),
        Case("body, one operand", ["body", "x"], [NO_COMMAND]),
        Case("body, three operands", ["body", "x", "y", "z"], [NO_COMMAND]),
        Case("body, four operands", ["body", "1", "2", "3", "4"], [NO_COMMAND]),
        Case("body, seven operands", ["body"] + ["#"] * 7, [NO_COMMAND]),
        Case("body-bg alone", ["body-bg"], [NO_COMMAND]),
        Case("nine words", ["sys", "ver", "1", "2", "3", "4", "5", "6"], [NO_COMMAND]),
        Case("many words", ["br"] * 40, [NO_COMMAND]),
        # The guard looks at the first 254 bytes of the path only.
        Case("long path, name ends at byte 254", ver, [VERSION],
             program=boundary_path("sys.exe", 254)),
        Case("long path, name ends at byte 255", ver, [SYSTEM_ERROR],
             program=boundary_path("sys.exe", 255)),
        Case("long path, name far past 254", ver, [SYSTEM_ERROR],
             program=f"{deep}/{deep}/sys.exe"),
    ]


# --------------------------------------------------------- lists and selects

ALIGN = ["CENTER", "LEFT", "RIGHT"]
FRAME = ["void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border"]
RULES = ["NONE", "ROWS", "COLS", "GROUPS", "ALL"]
BODY = ["ALINK", "BACKGROUND", "BGCOLOR", "BGPROPERTIES", "BOTTOMMARGIN", "LEFTMARGIN", "LINK",
        "MARGINHEIGHT", "MARGINWIDTH", "RIGHTMARGIN", "SCROLL", "TEXT", "TOPMARGIN", "VLINK"]
BODY2 = ["BGCOLOR", "TEXT", "LINK", "VLINK", "ALINK"]
TABLE = ["border", "bordercolor", "bordercolordark", "bordercolorlight", "frame", "rules",
         "background", "bgcolor", "align", "cellpadding", "cellspacing", "width", "height",
         "hspace", "vspace", "summary", "style"]
TR = ["BORDERCOLOR", "BORDERCOLORDARK", "BORDERCOLORLIGHT", "BACKGROUND", "BGCOLOR", "ALIGN",
      "VALIGN", "CHAR", "CHAROFF", "HEIGHT"]
TD = ["COLSPAN", "ROWSPAN", "HEADERS", "SCOPE", "ABBR", "AXIS", "BORDERCOLOR", "BORDERCOLORDARK",
      "BORDERCOLORLIGHT", "BACKGROUND", "BGCOLOR", "ALIGN", "VALIGN", "HEIGHT", "WIDTH", "NOWRAP",
      "CHAR", "CHAROFF"]
INPUT_TYPE = ["TEXT", "PASSWORD", "FILE", "CHECKBOX", "RADIO", "HIDDEN", "SUBMIT", "RESET",
              "IMAGE", "BUTTON", "SEARCH", "TEL", "URL", "EMAIL", "DATE", "TIME", "NUMBER",
              "RANGE", "COLOR", "DATETIME-LOCAL", "MONTH", "WEEK"]
VALIGN = ["BASELINE", "BOTTOM", "CENTER", "MIDDLE", "TOP"]
TXT_DEC = ["none", "underline", "overline", "line-through", "underline solid",
           "underline double", "underline dotted", "underline dashed", "underline wavy",
           "underline red", "blink"]
# Shift_JIS labels, byte for byte.
TXT_DEC_J = [bytes.fromhex(h) for h in [
    "90FC96B382B5",              # 線無し
    "89BA90FC",                  # 下線
    "8FE390FC",                  # 上線
    "91C582BF8FC182B590FC",      # 打ち消し線
    "89BA90FC81458EC090FC",      # 下線・実線
    "89BA90FC814593F18F6490FC",  # 下線・二重線
    "89BA90FC8145935F90FC",      # 下線・点線
    "89BA90FC8145946A90FC",      # 下線・破線
    "89BA90FC8145946790FC",      # 下線・波線
    "89BA90FC814590D4",          # 下線・赤
    "8375838A8393834E",          # ブリンク
]]


def option(value, text):
    return b'  <OPTION VALUE="' + b(value) + b'">' + b(text) + b"</OPTION>\n"


def select(name, entries):
    out = b'<SELECT NAME="' + b(name) + b'" SIZE="1">\n' + option("---", "---")
    for e in entries:
        out += option(e.upper(), e.upper())
    return out + b"</SELECT>\n"


TXTDEC_SELECT = (b'<SELECT NAME="txtdec" SIZE="1">\n'
                 + b"".join(option(v, t) for v, t in zip(TXT_DEC, TXT_DEC_J))
                 + b"</SELECT>\n")


def lines(entries):
    return b"".join(b(e) + b"\n" for e in entries)


def list_cases():
    selects = [("sel_body", "body", BODY), ("sel_body2", "body", BODY2),
               ("sel_align", "align", ALIGN), ("sel_frame", "frame", FRAME),
               ("sel_rules", "rules", RULES), ("sel_table", "table", TABLE),
               ("sel_tr", "tr", TR), ("sel_td", "td", TD), ("sel_valign", "valign", VALIGN),
               ("sel_input_type", "intype", INPUT_TYPE)]
    data = [("body", BODY), ("body2", BODY2), ("frame", FRAME), ("rules", RULES),
            ("arign", ALIGN), ("table", TABLE), ("tr", TR), ("td", TD),
            ("input_type", INPUT_TYPE), ("valign", VALIGN)]
    cases = [Case(k, [k], [select(n, e)]) for k, n, e in selects]
    cases += [Case("SEL_FRAME", ["SEL_FRAME"], [select("frame", FRAME)])]
    cases += [Case(f"data {k}", ["data", k], [lines(e.upper() for e in entries)])
              for k, entries in data]
    cases += [
        Case("data txt-dec", ["data", "txt-dec"], [lines(TXT_DEC)]),
        Case("data txt-dec_j", ["data", "txt-dec_j"], [lines(TXT_DEC_J)]),
        Case("data TXT-DEC_J", ["DATA", "TXT-DEC_J"], [lines(TXT_DEC_J)]),
        Case("list txtdec", ["list", "txtdec"], [TXTDEC_SELECT]),
        Case("select TXTDEC", ["Select", "TXTDEC"], [TXTDEC_SELECT]),
    ]
    return cases


# ---------------------------------------------------------------- BODY tags

def body_colors(bg, *colors):
    c = colors * 4 if len(colors) == 1 else colors
    return (b'<BODY BGCOLOR="' + b(bg) + b'" TEXT="' + b(c[0]) + b'" LINK="' + b(c[1])
            + b'" VLINK="' + b(c[2]) + b'" ALINK="' + b(c[3]) + b'">\n')


def body_image(bg, *colors):
    return body_colors(bg, *colors).replace(b"<BODY BGCOLOR=", b"<BODY BACKGROUND=", 1)


def body_attrs(**present):
    out = b"<BODY"
    for field in ["background", "bgcolor", "text", "link", "vlink", "alink"]:
        if field in present:
            out += b" " + field.upper().encode() + b'="' + b(present[field]) + b'"'
    return out + b">\n"


def body_cases():
    six = ["bg.png", "#FFFFFF", "#000000", "#0000FF", "#800080", "#FF0000"]
    return [
        Case("body alone", ["body"], [body_colors("#FFFFFF", "#000000")]),
        Case("body two", ["body", "#EEEEEE", "red"], [body_colors("#EEEEEE", "red")]),
        Case("body two, # is a value", ["body", "#", "#123456"], [body_colors("#", "#123456")]),
        Case("body five", ["body", "1", "2", "3", "4", "5"], [body_colors("1", "2", "3", "4", "5")]),
        Case("body five, # kept", ["body", "#", "#", "a", "#", "#"],
             [body_colors("#", "#", "a", "#", "#")]),
        Case("body-bg two", ["body-bg", "img/a.png", "#333"], [body_image("img/a.png", "#333")]),
        Case("body-bg two, empty image", ["body-bg", "", "#333"], [body_image("", "#333")]),
        Case("body-bg five", ["BODY-BG", "i", "t", "l", "v", "a"],
             [body_image("i", "t", "l", "v", "a")]),
        Case("body six, all given", ["body"] + six,
             [body_attrs(background=six[0], bgcolor=six[1], text=six[2], link=six[3],
                         vlink=six[4], alink=six[5])]),
        Case("body six, all #", ["body"] + ["#"] * 6, [b"<BODY>\n"]),
        Case("body six, one colour", ["body", "#", "#FFFFFF", "#", "#", "#", "#"],
             [body_attrs(bgcolor="#FFFFFF")]),
        Case("body six, last only", ["body", "#", "#", "#", "#", "#", "x"], [body_attrs(alink="x")]),
        Case("body six, ## and blank #", ["body", "#", "#", "##", " #", "#", "#"],
             [body_attrs(text="##", link=" #")]),
        Case("body six, empty operand", ["body", "", "#", "", "t", "", "#"], [body_attrs(link="t")]),
        Case("body six, bytes kept", ["body", '"<&%s\xff', "#", "#", "#", "#", "%d"],
             [body_attrs(background='"<&%s\xff', alink="%d")]),
    ]


# ------------------------------------------------------- links and breaks

TARGETS = ["", "_blank", "_top", "_self", "_parent"]


def anchor(address, target, plain, text):
    style = b"" if plain else b' STYLE="text-decoration:none;"'
    return (b'<A HREF="' + b(address) + b'" TARGET="' + b(target) + b'"' + style + b">"
            + b(text) + b"</A>\n")


def link_cases():
    cases = [Case(f"href target {i}", ["href", "u.html", str(i), "1", "go"],
                  [anchor("u.html", t, True, "go")]) for i, t in enumerate(TARGETS)]
    cases += [
        Case("href target 5", ["href", "u", "5", "1", "t"], [anchor("u", "", True, "t")]),
        Case("href target -1", ["href", "u", "-1", "1", "t"], [anchor("u", "", True, "t")]),
        Case("href target 2^32+1", ["href", "u", "4294967297", "1", "t"],
             [anchor("u", "_blank", True, "t")]),
        Case("href target text", ["href", "u", "top", "1", "t"], [anchor("u", "", True, "t")]),
        Case("href target 4, flag 0", ["href", "u", "4", "0", "t"],
             [anchor("u", "_parent", False, "t")]),
        Case("href flag -1", ["href", "u", "1", "-1", "t"], [anchor("u", "_blank", True, "t")]),
        Case("href flag 2", ["href", "u", "1", "2", "t"], [anchor("u", "_blank", True, "t")]),
        Case("href flag text", ["href", "u", "1", "no", "t"], [anchor("u", "_blank", False, "t")]),
        Case("href flag 0px", ["href", "u", " 3", "0px", "t"], [anchor("u", "_self", False, "t")]),
        Case("href empty address", ["href", "", "0", "1", ""], [anchor("", "", True, "")]),
        Case("href bytes kept", ["HREF", 'a?b=1&c="%s"', "1", "1", "<b>%d\xe4</b>"],
             [anchor('a?b=1&c="%s"', "_blank", True, "<b>%d\xe4</b>")]),
        Case("br 3", ["br", "3"], [b"<BR><BR><BR>"]),
        Case("br 1", ["BR", "+1"], [b"<BR>"]),
        Case("br 0", ["br", "0"], []),
        Case("br -2", ["br", "-2"], []),
        Case("br text", ["br", "many"], []),
        Case("br 20000", ["br", "20000"], [b"<BR>" * 20000]),
        Case("br 2^32+2", ["br", "4294967298"], [b"<BR><BR>"]),
    ]
    return cases


# --------------------------------------------------------------- head block

def head_cases():
    return [
        Case("header", ["header", "Hello", "UTF-8"], [head("Hello", "UTF-8")]),
        Case("header empty values", ["header", "", ""], [head("", "")]),
        Case("header markup and %s", ["Header", "<b>A&B</b> %s %d 100%", 'x"y'],
             [head("<b>A&B</b> %s %d 100%", 'x"y')]),
        Case("header Shift_JIS", ["header", "\x83\x65\x83\x58\x83\x67", "Shift_JIS"],
             [head("\x83\x65\x83\x58\x83\x67", "Shift_JIS")]),
        Case("header line end in title", ["header", "a\nb", "c"], [head("a\nb", "c")]),
    ]


# -------------------------------------------------------------------- pages

def redirect(url):
    return (b"<!DOCTYPE html>\n"
            b'<HTML LANG="ja">\n'
            b"<HEAD>\n"
            b'<META HTTP-EQUIV="refresh" CONTENT="0;URL=' + b(url) + b'">\n'
            b"<TITLE>Reflesh</TITLE>\n"
            b"</HEAD>\n"
            + DEFAULT_BODY +
            b'<DIV ALIGN="center">\n'
            b"<P>Reflesh</P>\n"
            + TAIL)


def refresh_top(url, seconds):
    return (b"<!DOCTYPE html>\n"
            b'<HTML LANG="ja">\n'
            b"<HEAD>\n"
            b'<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n'
            b'<META HTTP-EQUIV="refresh" CONTENT="' + b(seconds) + b";URL=" + b(url) + b'">\n'
            b"<TITLE>Reflesh</TITLE>\n"
            b"</HEAD>\n"
            + DEFAULT_BODY +
            b'<DIV ALIGN="center">\n')


def redirect_message(url, seconds, message):
    return refresh_top(url, seconds) + b"<P>" + b(message) + b"</P>\n" + TAIL


def redirect_file(url, seconds, name):
    return [refresh_top(url, seconds) + b"<P><PRE>", File(name), b"</PRE></P>\n" + TAIL]


def page_file(title, name):
    return [head(title, "UTF-8") + DEFAULT_BODY, File(name), b"</BODY>\n</HTML>\n"]


def file_page(title, charset, name, body=DEFAULT_BODY):
    return [head(title, charset) + body + b'<DIV ALIGN="center">\n<PRE>\n', File(name),
            b"</PRE>\n" + TAIL]


def file_page_failed(title, charset, path, body=DEFAULT_BODY):
    return [head(title, charset) + body + b'<DIV ALIGN="center">\n<PRE>\n'
            + b"Can't File Open [" + b(path) + b"]\n"]


FIXTURES = {
    "text.txt": b"line one\nline two\n",
    "empty.txt": b"",
    "abc.txt": b"abc",
    "crlf.txt": b"first\r\nsecond\r\nlone\rcr\r\n",
    "ctrlz.txt": b"before\n\x1aafter\n",
    # CR LF lines of every length to 99 bytes: a CR before its LF at every
    # place of a step, the CR and its LF on either side of a step's edge.
    "crlf-lines.txt": b"".join(b"x" * n + b"\r\n" for n in range(100)),
    # A 0x1A within the first 16 bytes of a text with LFs only.
    "ctrlz-lf.txt": b"a\x1a" + b"b" * 40 + b"\n" + b"more text\n" * 8,
    "bytes.txt": b"nul\x00ff\xff high\x80\xfe\n\x00",
    "markup.txt": b"<b>bold</b> & <script>x()</script>\n%s %d\n",
}


def numbered_lines(count, width):
    """Lines that all differ, so that a byte lost or sent twice shows."""
    return b"".join(b"%0*d\n" % (width, i) for i in range(count))


def mark_at(at, size):
    """Numbered lines of `size` bytes with a 0x1A at byte `at`."""
    data = bytearray(numbered_lines(size // 8 + 1, 7)[:size])
    data[at] = 0x1A
    return bytes(data)


def cr_at_block_ends():
    """A CR as the last byte of every block size a reader may take, and as
    the last byte of the file."""
    data = bytearray(numbered_lines(150000, 6)[:(1 << 20) + 5])
    for size in (1 << 12, 1 << 14, 1 << 16, 1 << 17, 1 << 18, 1 << 20):
        data[size - 1] = 0x0D
    return bytes(data) + b"\r"


# Larger than every buffer of the copy, in either line-end convention.
LARGE_FIXTURES = {
    "dense.txt": b"a\nbc\n\n" * (1 << 18) + b"end\n",  # 2 MiB of short lines
    "ctrlz-late.txt": b"kept\r\n\x1a" + numbered_lines(10000, 6) + b"not kept\n",
    # Among the last bytes of the first 64 KiB block, past its last 16-byte step.
    "ctrlz-65530.txt": mark_at(65530, 65552),
    "cr-ends.txt": cr_at_block_ends(),
    "numbered.txt": numbered_lines(400000, 7),
}


def make_directory(folder):
    os.mkdir(os.path.join(folder, "folder"))


def page_cases():
    f = dict(FIXTURES)
    cases = [
        Case("page-ref", ["page-ref", "next.html"], [redirect("next.html")]),
        Case("page-ref empty url", ["page-ref", ""], [redirect("")]),
        Case("page-ref bytes kept", ["PAGE-REF", 'a.html?x="1"&y=<%s>'],
             [redirect('a.html?x="1"&y=<%s>')]),
        Case("page-ref message", ["page-ref", "n.html", "3", "Moved"],
             [redirect_message("n.html", "3", "Moved")]),
        Case("page-ref odd delay", ["page-ref", "n", "-x%d", '<i>"%s"&</i>'],
             [redirect_message("n", "-x%d", '<i>"%s"&</i>')]),
        Case("page-ref empty values", ["page-ref", "", "", ""], [redirect_message("", "", "")]),
    ]
    for name in FIXTURES:
        cases += [
            Case(f"page-ref2 {name}", ["page-ref2", "u", "5", name],
                 redirect_file("u", "5", name), files=f),
            Case(f"page {name}", ["page", "T", name], page_file("T", name), files=f),
            Case(f"file {name}", ["file", "T", "EUC-JP", name], file_page("T", "EUC-JP", name),
                 files=f),
            Case(f"file attrs {name}", ["file", "T", "C", 'BGCOLOR="red"', name],
                 file_page("T", "C", name, b'<BODY BGCOLOR="red">\n'), files=f),
        ]
    unopenable = [("missing", "missing.txt"), ("empty path", ""), ("directory", "folder")]
    for label, path in unopenable:
        cases += [
            Case(f"page-ref2 {label}", ["page-ref2", "u", "1", path], [], prepare=make_directory),
            Case(f"page {label}", ["page", "T", path], [], prepare=make_directory),
            Case(f"file {label}", ["file", "T", "C", path], file_page_failed("T", "C", path),
                 prepare=make_directory),
            Case(f"file attrs {label}", ["file", "T", "C", "", path],
                 file_page_failed("T", "C", path, b"<BODY >\n"), prepare=make_directory),
        ]
    large = dict(LARGE_FIXTURES)
    for name in LARGE_FIXTURES:
        cases += [
            Case(f"page {name}", ["page", "T", name], page_file("T", name), files=large),
            Case(f"file {name}", ["file", "T", "C", name], file_page("T", "C", name), files=large),
        ]
    # With standard input closed the file may get descriptor 0.
    cases += [
        Case(f"{keyword}, standard input closed", [keyword] + operands, want, files=f,
             stdin_closed=True)
        for keyword, operands, want in [
            ("page", ["T", "text.txt"], page_file("T", "text.txt")),
            ("file", ["T", "C", "text.txt"], file_page("T", "C", "text.txt")),
            ("page-ref2", ["u", "1", "text.txt"], redirect_file("u", "1", "text.txt")),
        ]
    ]
    # A read error on the first read ends the copy; the closing lines follow.
    mem = "/proc/self/mem"
    f["nothing"] = b""
    cases += [
        Case("page-ref2 read error", ["page-ref2", "u", "1", mem], redirect_file("u", "1", "nothing"),
             files=f),
        Case("page read error", ["page", "T", mem], page_file("T", "nothing"), files=f),
        Case("file read error", ["file", "T", "C", mem], file_page("T", "C", "nothing"), files=f),
        Case("values with % and quotes", ["file", '%s"t', "%d", '"%s" x=\'%\'', "text.txt"],
             file_page('%s"t', "%d", "text.txt", b'<BODY "%s" x=\'%\'>\n'), files=f),
        Case("page title with %", ["page", "100%s", "text.txt"], page_file("100%s", "text.txt"),
             files=f),
        Case("failure line keeps the path", ["file", "T", "C", "no such/%s\"<.txt"],
             file_page_failed("T", "C", "no such/%s\"<.txt")),
        large_file_case(),
    ]
    return cases


def large_file_case():
    """A file larger than every buffer: its size and last bytes arrive."""
    zeros = 200 * 1024 * 1024
    tail = b"\r\nlast line\n"

    def prepare(folder):
        write_sparse(os.path.join(folder, "large.txt"), zeros, tail)

    top = head("T", "C") + DEFAULT_BODY + b'<DIV ALIGN="center">\n<PRE>\n'
    bottom = b"</PRE>\n" + TAIL

    def conv(data, convention):
        return data.replace(b"\n", b"\r\n") if convention == "windows" else data

    def copied_tail(convention):
        return conv(tail.replace(b"\r", b"") if convention == "windows" else tail, convention)

    return Case("file large", ["file", "T", "C", "large.txt"], prepare=prepare,
                want=Stream(size=lambda c: len(conv(top, c)) + zeros + len(copied_tail(c))
                            + len(conv(bottom, c)),
                            head=lambda c: conv(top, c) + b"\0" * 64,
                            tail=lambda c: copied_tail(c) + conv(bottom, c)))


GROUPS = {
    "front": front_cases,
    "lists": list_cases,
    "body": body_cases,
    "links": link_cases,
    "head": head_cases,
    "pages": page_cases,
}
