# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Cases of the Windows build made for one ANSI code page (932 or 1252):
text as a user types it, which reaches the program as the code page's bytes,
and "?" for each character the code page does not hold, never a look-alike.

Each group is a function of the code page; the expected bytes are the typed
text encoded as Windows encodes it (code_pages.encode), and where a file is
named, it opens when the name that arrives spells a file of the case.
"""

import functools

import batch_cases
import cases as c
from case_types import Case, boundary_path
from code_pages import Typed as T
from code_pages import decode, encode


def opened(name, files, code_page):
    """The fixture that the name typed as `name` opens, or None: the bytes
    that arrive spell a file name in the code page (a "?" spells none)."""
    text = decode(encode(name, code_page), code_page)
    path = text.replace("\\", "/")
    return path if path in files and "?" not in text else None


def page_or_nothing(title, name, files, code_page):
    found = opened(name, files, code_page)
    return c.page_file(title, found) if found else []


def redirect_or_nothing(url, seconds, name, files, code_page):
    found = opened(name, files, code_page)
    return c.redirect_file(url, seconds, found) if found else []


def file_or_failure(title, charset, name, files, code_page):
    found = opened(name, files, code_page)
    if found:
        return c.file_page(title, charset, found)
    return c.file_page_failed(title, charset, encode(name, code_page))


# ----------------------------------------------------------- look-alikes
#
# Characters that look like the ASCII ones the commands and HTML give a
# meaning to.  Code page 1252 holds none of the full-width forms, and 932
# holds them as double-byte characters of their own; 932 holds neither the
# yen sign nor accented letters, which 1252 holds.  Under neither code page
# does one become the ASCII character.

FULL_WIDTH_HASH = "＃"
BODY_FIELDS = ["background", "bgcolor", "text", "link", "vlink", "alink"]


def lookalike_cases(code_page):
    e = functools.partial(encode, code_page=code_page)
    script = "＜script＞alert(1)＜/script＞"
    hover = "＂onmouseover＝alert(1)"
    files = {"a.txt": b"the ASCII-named file\n", "ａ.txt": b"the full-width-named file\n",
             "sub¥a.txt": b"the file with a yen sign in its name\n", "sub/a.txt": b"sub/a.txt\n"}
    hash_ = T(FULL_WIDTH_HASH)
    cases = [
        Case("full-width <script> in a title", ["header", T(script), "UTF-8"],
             [c.head(e(script), "UTF-8")]),
        Case('full-width " and = in a link address', ["href", T(hover), "0", "0", "x"],
             [c.anchor(e(hover), "", False, "x")]),
        Case("full-width # in four BODY places", ["body", hash_, hash_, "#", hash_, "#", hash_],
             [c.body_attrs(background=e(FULL_WIDTH_HASH), bgcolor=e(FULL_WIDTH_HASH),
                           link=e(FULL_WIDTH_HASH), alink=e(FULL_WIDTH_HASH))]),
        Case("full-width sys ver", [T("ｓｙｓ"), T("ｖｅｒ")], [c.NO_COMMAND]),
        Case("full-width keyword", [T("ｂｒ"), "3"], [c.NO_COMMAND]),
        Case("full-width second keyword of data", ["data", T("ａｒｉｇｎ")], [c.NO_COMMAND]),
        Case("full-width second keyword of list", ["list", T("ｔｘｔｄｅｃ")], []),
        Case("accented letter in a keyword", [T("sýs"), "ver"], [c.NO_COMMAND]),
        Case("full-width file name beside an ASCII one", ["page", "T", T("ａ.txt")],
             page_or_nothing("T", "ａ.txt", files, code_page), files=files),
        Case("full-width file name, failure line", ["file", "T", "C", T("ａ.txt")],
             file_or_failure("T", "C", "ａ.txt", files, code_page), files=files),
        # Under 932 a best fit would make the yen sign a backslash, a folder.
        Case("yen sign in a file name", ["page", "T", T("sub¥a.txt")],
             page_or_nothing("T", "sub¥a.txt", files, code_page), files=files),
        Case("full-width name of the program's folder", ["sys", "ver"], [c.SYSTEM_ERROR],
             program="ｓｙｓ．ｅｘｅ/tool"),
    ]
    for field in BODY_FIELDS:
        operands = [hash_ if f == field else "#" for f in BODY_FIELDS]
        cases.append(Case(f"full-width # as {field.upper()}", ["body"] + operands,
                          [c.body_attrs(**{field: e(FULL_WIDTH_HASH)})]))
    return cases


# -------------------------------------------------------- Japanese text

JAPANESE_FILES = {
    "メモ.txt": "日本語のメモ\n二行目\n".encode("cp932"),
    "ソース.txt": b"source\n",    # ソ is 83 5C: its second byte is a backslash
    "表.txt": b"table\n",         # 95 5C
    "資料/一覧.txt": b"list\n",
}


def japanese_cases(code_page):
    e = functools.partial(encode, code_page=code_page)
    f = JAPANESE_FILES
    kanji_width = len(e("漢"))
    cases = [
        # The title arrives as the bytes the txtdec list stores for 線無し.
        Case("header 線無し", ["header", T("線無し"), "Shift_JIS"],
             [c.head(c.TXT_DEC_J[0] if code_page == 932 else b"???", "Shift_JIS")]),
        Case("header ソース表示", ["header", T("ソース表示"), "Shift_JIS"],
             [c.head(e("ソース表示"), "Shift_JIS")]),
        Case("page-ref message", ["page-ref", T("次.html"), "3", T("移動しました")],
             [c.redirect_message(e("次.html"), "3", e("移動しました"))]),
        Case("body colours", ["body", T("白"), T("黒")], [c.body_colors(e("白"), e("黒"))]),
        Case("body-bg five", ["body-bg", T("背景.png"), T("黒"), T("青"), T("紫"), T("赤")],
             [c.body_image(e("背景.png"), e("黒"), e("青"), e("紫"), e("赤"))]),
        Case("body six", ["body", "#", T("白"), "#", T("青"), "#", "#"],
             [c.body_attrs(bgcolor=e("白"), link=e("青"))]),
        Case("href link text", ["href", T("目次.html"), "1", "0", T("目次へ戻る")],
             [c.anchor(e("目次.html"), "_blank", False, e("目次へ戻る"))]),
    ]
    for name in ["メモ.txt", "ソース.txt", "表.txt", "資料\\一覧.txt"]:
        cases += [
            Case(f"page {name}", ["page", T("題"), T(name)],
                 page_or_nothing(e("題"), name, f, code_page), files=f),
            Case(f"file {name}", ["file", T("題"), "Shift_JIS", T(name)],
                 file_or_failure(e("題"), "Shift_JIS", name, f, code_page), files=f),
        ]
    cases += [
        Case("file missing", ["file", "T", "C", T("無い.txt")],
             c.file_page_failed("T", "C", e("無い.txt"))),
        Case("page-ref2 ソース.txt", ["page-ref2", "u", "1", T("ソース.txt")],
             redirect_or_nothing("u", "1", "ソース.txt", f, code_page), files=f),
        Case("program in a Japanese folder", ["sys", "ver"], [c.VERSION],
             program="日本語のフォルダ/sys.exe"),
        Case("kestrolo.exe in a Japanese folder", ["sys", "ver"], [c.VERSION],
             program="日本語/kestrolo.exe"),
        # ピ is 83 73, whose second byte is "s": under 932 the bytes of the
        # path hold "sys.exe", and the guard looks at bytes.
        Case("program under ピys.exe", ["sys", "ver"],
             [c.VERSION if code_page == 932 else c.SYSTEM_ERROR], program="ピys.exe/tool"),
        # The guard's 254 bytes are bytes of the path in the code page.
        Case("Japanese folders, name ends at byte 254", ["sys", "ver"], [c.VERSION],
             program=boundary_path("sys.exe", 254, fill="漢", width=kanji_width)),
        Case("Japanese folders, name ends at byte 255", ["sys", "ver"], [c.SYSTEM_ERROR],
             program=boundary_path("sys.exe", 255, fill="漢", width=kanji_width)),
    ]
    return cases


GROUPS = {
    "lookalike": lookalike_cases,
    "japanese": japanese_cases,
    "batch": batch_cases.batch_cases,
}


def groups(code_page):
    """The groups above, each made for `code_page`."""
    return {name: functools.partial(make, code_page) for name, make in GROUPS.items()}
