#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The htmlpieces authors
# SPDX-License-Identifier: MIT
"""Makes the start-up, instruction and page tables of the docs from the
benchmarks, for the commit checked out, and writes each into the docs
between its two marker lines:

    <!-- generated: NAME -->
    ...
    <!-- end generated: NAME -->

NAME is startup, instructions or pages.  Only the lines between a pair are
rewritten (indented as the opening marker is); a file without a pair for a
table is left alone, with a warning.  A file whose path has a folder "ja" or
ends in ".ja.md" gets the Japanese table.

    bench/tables.py [--only NAMES] [--rounds N] [--pages-folder DIR]
                    [--allow-dirty] [FILE...]

FILE defaults to doc/benchmarks.md and doc/ja/benchmarks.md.  The release
build (build/release) is made from the tree, and the tables name the commit
(git rev-parse --short HEAD); with uncommitted changes to tracked files the
script refuses, unless --allow-dirty, when the tables say so.  --only runs
some of the benchmarks (a comma-separated list); the others' tables are not
touched.  The page benchmark takes about two minutes and 1.6 GiB in its
folder (default: a temporary one).
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES = ["startup", "instructions", "pages"]
DEFAULT_FILES = ["doc/benchmarks.md", "doc/ja/benchmarks.md"]
ENV = "bench/environment"


def git(*words):
    return subprocess.run(["git", *words], cwd=ROOT, stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()


def commit_name(allow_dirty):
    commit = git("rev-parse", "--short", "HEAD")
    if git("status", "--porcelain", "--untracked-files=no"):
        if not allow_dirty:
            raise SystemExit("tables.py: the tree has uncommitted changes; commit them (or pass "
                             "--allow-dirty, and the tables say so)")
        print("tables.py: warning: uncommitted changes; the tables say so", file=sys.stderr)
        return commit, True
    return commit, False


def machine():
    model, cores = "unknown processor", os.cpu_count()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return {"cpu": model, "cores": cores, "kernel": os.uname().release,
            "load": os.getloadavg()[0]}


def release_build():
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL,
                   check=True)
    subprocess.run(["cmake", "--build", "--preset", "release"], cwd=ROOT,
                   stdout=subprocess.DEVNULL, check=True)
    return os.path.join(ROOT, "build", "release", "sys.exe")


# ------------------------------------------------------------- measuring

def measure_startup(program, rounds):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([sys.executable, "bench/startup/startup.py", "--rounds", str(rounds),
                        "--env", ENV, "--json", out.name, program], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        with open(out.name) as f:
            return json.load(f)


INSTRUCTION_LINE = re.compile(r"^(.*?)\s+(\d+)\s+([\d.]+)(?:\s+([\d.]+|-))?(\s+>.*)?$")


def measure_instructions(program):
    out = subprocess.run(["bash", "bench/instructions.sh", "--env", ENV, program], cwd=ROOT,
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    rows = []
    for line in out.splitlines()[2:]:
        m = INSTRUCTION_LINE.match(line)
        if m:
            rows.append({"command": m[1], "count": int(m[2]), "glibc": float(m[3]),
                         "musl": float(m[4]) if m[4] not in (None, "-") else None})
    return rows


PAGE_LINE = re.compile(r"^(.*?)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([<>]=) ([\d.]+)\s+(ok|MISSED)$")


def measure_pages(folder):
    done = subprocess.run(["bash", "bench/pages.sh"] + ([folder] if folder else []), cwd=ROOT,
                          stdout=subprocess.PIPE, text=True)
    if done.returncode not in (0, 1):  # 1: a target missed, which the table shows
        raise SystemExit(f"bench/pages.sh failed with status {done.returncode}")
    rows, memory = [], False
    for line in done.stdout.splitlines():
        memory |= line.startswith("peak resident memory")
        m = PAGE_LINE.match(line)
        if m:
            rows.append({"what": ("memory: " if memory else "") + m[1].strip(),
                         "ratio": float(m[4]), "sign": m[5], "target": float(m[6]),
                         "ok": m[7] == "ok"})
    return rows


# ---------------------------------------------------------------- tables

TEXT = {
    "en": {
        "startup_head": ["command", "floor µs", "musl C µs", "glibc C µs", "sys.exe µs",
                         "/ floor", "/ glibc"],
        "median": "median of the nine",
        "file_size": " (2 KiB)",
        "instructions_head": ["command", "instructions", "/ glibc C", "/ musl C"],
        "minimal": {"minimal C program (static glibc, one write)":
                    "minimal C program (static glibc, one write)",
                    "minimal C program (static musl, one write)":
                    "minimal C program (static musl, one write)"},
        "pages_head": ["measure", "ratio (target)"],
        "missed": "missed",
        "also": ", ",
        "bracket": "{} ({})",
        "dirty": " with uncommitted changes",
        "startup_caption": "Commit {commit}{dirty}: `python3 bench/startup/startup.py --rounds "
                           "{rounds} --env bench/environment build/release/sys.exe`, median of "
                           "{rounds} interleaved rounds, on {machine}.",
        "instructions_caption": "Commit {commit}{dirty}: `bash bench/instructions.sh --env "
                                "bench/environment build/release/sys.exe` (callgrind; the counts "
                                "do not depend on the machine's load).",
        "pages_caption": "Commit {commit}{dirty}: one run of `bash bench/pages.sh`, each ratio "
                         "the range of `page` and `file`, on {machine}.",
        "machine": "{cpu} ({cores} cores, Linux {kernel}, load average {load:.1f})",
    },
    "ja": {
        "startup_head": ["コマンド", "下限 µs", "musl C µs", "glibc C µs", "sys.exe µs",
                         "下限比", "glibc 比"],
        "median": "9 コマンドの中央値",
        "file_size": "（2 KiB）",
        "instructions_head": ["コマンド", "命令数", "glibc C 比", "musl C 比"],
        "minimal": {"minimal C program (static glibc, one write)":
                    "最小の C プログラム（glibc を静的リンク、write 1 回）",
                    "minimal C program (static musl, one write)":
                    "最小の C プログラム（musl を静的リンク、write 1 回）"},
        "pages_head": ["測定項目", "比（目標）"],
        "missed": "未達",
        "also": "、",
        "bracket": "{}（{}）",
        "dirty": "（未コミットの変更あり）",
        "startup_caption": "コミット {commit}{dirty}、`python3 bench/startup/startup.py --rounds "
                           "{rounds} --env bench/environment build/release/sys.exe` による "
                           "{rounds} 回の交互実行の中央値。測定環境: {machine}。",
        "instructions_caption": "コミット {commit}{dirty}、`bash bench/instructions.sh --env "
                                "bench/environment build/release/sys.exe` による（callgrind で"
                                "数えるため、負荷に左右されない）。",
        "pages_caption": "コミット {commit}{dirty}、`bash bench/pages.sh` 1 回の結果。比は "
                         "`page` と `file` の範囲。測定環境: {machine}。",
        "machine": "{cpu}（{cores} コア、Linux {kernel}、ロードアベレージ {load:.1f}）",
    },
}

# The page benchmark's rows, two at a time (page, file), in the table's order.
PAGE_ROWS = [
    ("native page, to /dev/null", {"en": "native `page` / `file` to /dev/null, times cat",
                                   "ja": "ネイティブ版の `page` / `file`、/dev/null へ（cat 比）"}),
    ("native page, through a pipe", {"en": "native `page` / `file` through a pipe, times cat",
                                     "ja": "ネイティブ版の `page` / `file`、パイプ経由（cat 比）"}),
    ("native page, to a regular file",
     {"en": "native `page` / `file` to a regular file, times cat",
      "ja": "ネイティブ版の `page` / `file`、通常ファイルへ（cat 比）"}),
    ("Windows text page, to /dev/null",
     {"en": "Windows text `page` / `file` to /dev/null, times cat",
      "ja": "Windows テキスト版の `page` / `file`、/dev/null へ（cat 比）"}),
    ("unix2dos / Windows text page",
     {"en": "unix2dos, times the Windows text `page` / `file`",
      "ja": "unix2dos の所要時間（Windows テキスト版の `page` / `file` 比）"}),
    ("memory: ", {"en": "peak memory, times cat", "ja": "最大常駐メモリ（cat 比）"}),
]


def markdown(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return lines


def startup_table(figures, lang, info):
    t = TEXT[lang]
    rows, to_floor, to_glibc = [], [], []
    for c in figures["commands"]:
        us = c["programs"][0]
        to_floor.append(us / c["floor"])
        to_glibc.append(us / c["glibc"])
        label = f"`{' '.join(c['command'])}`" + (t["file_size"] if c["command"][0] == "file" else "")
        rows.append([label, f"{c['floor']:.1f}",
                     f"{c['musl']:.1f}" if c["musl"] is not None else "-",
                     f"{c['glibc']:.1f}", f"{us:.1f}", f"{to_floor[-1]:.3f}",
                     f"{to_glibc[-1]:.3f}"])
    rows.append([t["median"], "", "", "", "", f"{statistics.median(to_floor):.3f}",
                 f"{statistics.median(to_glibc):.3f}"])
    caption = t["startup_caption"].format(rounds=figures["rounds"], **info)
    return [caption, ""] + markdown(t["startup_head"], rows)


def instructions_table(rows, lang, info):
    t = TEXT[lang]
    body = []
    for r in rows:
        name = t["minimal"].get(r["command"], f"`{r['command']}`")
        body.append([name, f"{r['count']:,}", f"{r['glibc']:.3f}",
                     f"{r['musl']:.3f}" if r["musl"] is not None else "-"])
    return [t["instructions_caption"].format(**info), ""] + markdown(t["instructions_head"], body)


def pages_table(rows, lang, info):
    t = TEXT[lang]
    body = []
    for prefix, label in PAGE_ROWS:
        # The first "page" or "file" names the command; "a regular file" is a sink.
        pair = [r for r in rows
                if re.sub(r"\b(page|file)\b", "page", r["what"], count=1).startswith(prefix)]
        if not pair:
            continue
        low, high = min(r["ratio"] for r in pair), max(r["ratio"] for r in pair)
        sign = "≤" if pair[0]["sign"] == "<=" else "≥"
        missed = "" if all(r["ok"] for r in pair) else t["also"] + t["missed"]
        shown = [f"{x:.0f}" if x >= 10 else f"{x:.2f}" for x in (low, high)]
        figure = shown[0] if shown[0] == shown[1] else "–".join(shown)
        target = f"{sign} {pair[0]['target']:g}{missed}"
        body.append([label[lang], t["bracket"].format(figure, target)])
    return [t["pages_caption"].format(**info), ""] + markdown(t["pages_head"], body)


# ------------------------------------------------------------- the docs

def language(path):
    parts = os.path.normpath(path).split(os.sep)
    return "ja" if "ja" in parts[:-1] or path.endswith(".ja.md") else "en"


def replace_between(text, name, lines):
    """`text` with the lines between the markers of `name` replaced; None
    when the file has no such pair."""
    start = re.compile(r"^([ \t]*)<!-- generated: " + re.escape(name) + r" -->[ \t]*$", re.M)
    end = re.compile(r"^[ \t]*<!-- end generated: " + re.escape(name) + r" -->[ \t]*$", re.M)
    m = start.search(text)
    if not m:
        return None
    n = end.search(text, m.end())
    if not n:
        raise SystemExit(f"tables.py: '<!-- generated: {name} -->' has no end marker")
    indent = m[1]
    block = "".join(indent + line + "\n" if line else "\n" for line in lines)
    return text[:m.end()] + "\n" + block + text[n.start():]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", metavar="FILE")
    parser.add_argument("--only", default=",".join(NAMES))
    parser.add_argument("--rounds", type=int, default=2000)
    parser.add_argument("--pages-folder")
    parser.add_argument("--allow-dirty", action="store_true")
    args = parser.parse_args()
    wanted = [n for n in args.only.split(",") if n]
    for name in wanted:
        if name not in NAMES:
            raise SystemExit(f"tables.py: no table {name!r} (tables: {', '.join(NAMES)})")
    files = [os.path.abspath(f) for f in args.files] or [os.path.join(ROOT, f)
                                                         for f in DEFAULT_FILES]
    for path in files:
        if not os.path.isfile(path):
            raise SystemExit(f"tables.py: no file {path}")

    commit, dirty = commit_name(args.allow_dirty)
    program = release_build()
    info = {"commit": commit, "machine_info": machine()}
    figures = {}
    if "startup" in wanted:
        figures["startup"] = measure_startup(program, args.rounds)
    if "instructions" in wanted:
        figures["instructions"] = measure_instructions(program)
    if "pages" in wanted:
        figures["pages"] = measure_pages(args.pages_folder)

    makers = {"startup": startup_table, "instructions": instructions_table, "pages": pages_table}
    for path in files:
        lang = language(path)
        t = TEXT[lang]
        fill = {"commit": commit, "dirty": t["dirty"] if dirty else "",
                "machine": t["machine"].format(**info["machine_info"])}
        with open(path, encoding="utf-8") as f:
            text = f.read()
        written = []
        for name in wanted:
            changed = replace_between(text, name, makers[name](figures[name], lang, fill))
            if changed is None:
                print(f"tables.py: warning: {path} has no markers for {name}", file=sys.stderr)
            else:
                text = changed
                written.append(name)
        if written:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            print(f"{path}: {', '.join(written)} for commit {commit}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
