# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""The two Windows ANSI code pages the Windows build is tested in, and what
Windows makes of typed text in each: the bytes WideCharToMultiByte writes
without best fit, "?" for a character the code page does not hold.

Wine takes the code page from the Unix locale of each process; the runner
sets the locale, and hands the program every operand as UTF-8 text, which
Wine turns into UTF-16 as Windows would hand it over.
"""

import locale
import os

LOCALES = {932: "ja_JP.UTF-8", 1252: "en_US.UTF-8"}

# Bytes that Python's cp1252 leaves undefined; Windows maps each to the C1
# control of the same number, both ways.
CP1252_C1 = {chr(x): bytes([x]) for x in (0x81, 0x8D, 0x8F, 0x90, 0x9D)}


def _ibm_forms():
    """Code page 932 holds 398 characters twice: as NEC-selected IBM
    extensions (lead bytes ED and EE) and as IBM extensions (FA to FC).
    Windows writes the IBM form; Python's cp932 writes the other, for ⅰ to ⅹ,
    ￤ (U+FFE4), ＇ (U+FF07), ＂ (U+FF02) and the kanji alike."""
    forms = {}
    for lead in (0xFA, 0xFB, 0xFC):
        for trail in range(0x40, 0xFD):
            try:
                forms[bytes([lead, trail]).decode("cp932")] = bytes([lead, trail])
            except UnicodeDecodeError:
                pass
    return forms


IBM_FORMS = _ibm_forms()


def decode(data, code_page):
    """The text that `data` spells in the code page, or None."""
    if code_page == 1252:
        swap = {v: k for k, v in CP1252_C1.items()}
        parts = [swap.get(bytes([x])) or bytes([x]).decode("cp1252", "ignore") for x in data]
        return "".join(parts) if all(parts) else None
    try:
        return data.decode("cp932")
    except UnicodeDecodeError:
        return None


def _encode_char(ch, code_page):
    if code_page == 1252 and ch in CP1252_C1:
        return CP1252_C1[ch]
    try:
        data = ch.encode(f"cp{code_page}")
    except UnicodeEncodeError:
        return b"?"
    if code_page == 932 and data[0] in (0xED, 0xEE):
        data = IBM_FORMS[ch]
    # A mapping that does not lead back to the character is a best fit
    # (Python's cp932 writes U+00AC as the bytes of U+FFE2): none is made.
    return data if decode(data, code_page) == ch else b"?"


def encode(text, code_page):
    """The bytes of `text` in the code page, as the program receives them."""
    return b"".join(_encode_char(ch, code_page) for ch in text)


class Typed(str):
    """An operand as the user types it: text, which reaches the program as
    its bytes in the code page of the run."""


def raw_bytes(arg):
    return arg.encode("latin-1") if isinstance(arg, str) else arg


def command_argument(arg, code_page):
    """What the runner puts on the Unix command line for an operand: typed
    text as it is, bytes as the text they spell in the code page."""
    text = arg if isinstance(arg, Typed) else decode(raw_bytes(arg), code_page)
    return text.encode("utf-8")


def untypable(args, code_page):
    """Why a case cannot run in the code page, or None: an operand whose
    bytes are no text of the code page cannot be typed there."""
    for arg in args:
        if isinstance(arg, Typed):
            continue
        data = raw_bytes(arg)
        text = decode(data, code_page)
        if text is None or encode(text, code_page) != data:
            return f"an operand holds bytes that are no text of code page {code_page}"
    return None


def enter_locale(code_page):
    """Sets the locale that gives Wine the code page, for every program
    started from here on; returns why it cannot, or None."""
    name = LOCALES[code_page]
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
    except locale.Error:
        return (f"--code-page {code_page}: the locale {name} is missing; generate it "
                f"(Debian: uncomment it in /etc/locale.gen and run locale-gen)")
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)
    os.environ["LC_ALL"] = os.environ["LANG"] = name
    return None
