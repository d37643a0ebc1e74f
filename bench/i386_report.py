#!/usr/bin/env python3
"""The i386 section of docs/benchmarks.md from the rounds of bench/i386.sh.

  i386_report.py --csv DIR [--note TEXT] [--compiler TEXT] > docs/bench/i386.md
  i386_report.py --splice docs/bench/i386.md docs/benchmarks.md

The first form reads DIR/round-N-ARCH.csv (nuvbench's CSV, ARCH x86_64 or
i386), takes each figure's median over the rounds, and prints the module
file and the peers side by side, the standings against the peers of the same
class on both architectures, and the verdict of the target: on each file, P
and coder the i386 standing at least 0.9 of the x86_64 standing.  The second
puts such a section between the i386 markers of benchmarks.md.
"""
import argparse
import csv
import glob
import os
import re
import statistics
import sys

ARCHES = ("x86_64", "i386")
FILES = ("dickens", "xml", "ooffice", "x-ray")
PACKETS = (1000, 4000)
TARGET = 0.9
BEGIN, END = "<!-- i386 section begins -->", "<!-- i386 section ends -->"

# Each standing: our coder, the peer, the phase (column of the CSV).
STANDINGS = (
    ("v1 decode", ("v1-module",), "libdeflate-6-anchor", "decompress_mbs"),
    ("v1 encode", ("v1-module",), "libdeflate-1-anchor", "compress_mbs"),
    ("v2 decode", ("v2-w15-module", "v2-w16-module"), "zstd-1-flush", "decompress_mbs"),
    ("v2 encode", ("v2-w15-module", "v2-w16-module"), "zstd-1-flush", "compress_mbs"),
)
SPEED_CODECS = ("v1-module", "v2-w15-module", "v2-w16-module", "libdeflate-1-anchor", "libdeflate-6-anchor",
                "zstd-1-flush")


def load(directory):
    """{(arch, file, P, codec, column): median over the rounds}, and the number of rounds."""
    samples = {}
    rounds = set()
    for path in glob.glob(os.path.join(directory, "round-*-*.csv")):
        match = re.fullmatch(r"round-(\d+)-(x86_64|i386)\.csv", os.path.basename(path))
        if not match:
            continue
        rounds.add(int(match.group(1)))
        for row in csv.DictReader(open(path)):
            for column in ("compress_mbs", "decompress_mbs"):
                key = (match.group(2), row["file"], int(row["packet_bytes"]), row["codec"], column)
                samples.setdefault(key, []).append(float(row[column]))
    return {key: statistics.median(values) for key, values in samples.items()}, len(rounds)


def speed(figures, arch, name, packets, codec, column):
    return figures.get((arch, name, packets, codec, column))


def standing(figures, arch, name, packets, ours, peer, column):
    a, b = speed(figures, arch, name, packets, ours, column), speed(figures, arch, name, packets, peer, column)
    return a / b if a and b else None


def fmt(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def mbs(value):
    return "–" if value is None else (f"{value:.0f}" if value >= 100 else f"{value:.1f}")


def speed_table(figures):
    head = ["file", "codec"]
    for packets in PACKETS:
        head += [f"P={packets} enc x86_64", "i386", "dec x86_64", "i386"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for name in FILES:
        for codec in SPEED_CODECS:
            cells = [name, codec]
            for packets in PACKETS:
                for column in ("compress_mbs", "decompress_mbs"):
                    cells += [mbs(speed(figures, arch, name, packets, codec, column)) for arch in ARCHES]
            lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def standing_table(figures):
    """The table and the cells: (file, P, coder, met or None)."""
    head = ["file, P"]
    for label, ours, peer, _ in STANDINGS:
        for coder in ours:
            head.append(f"{label} ({coder.replace('-module', '')} / {peer.replace('-anchor', '')})")
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    cells = []
    for name in FILES:
        for packets in PACKETS:
            row = [f"{name}, {packets}"]
            for label, ours, peer, column in STANDINGS:
                met = None
                for coder in ours:
                    x64 = standing(figures, "x86_64", name, packets, coder, peer, column)
                    x32 = standing(figures, "i386", name, packets, coder, peer, column)
                    ratio = x32 / x64 if x64 and x32 else None
                    if ratio is not None:
                        met = bool(met) or ratio >= TARGET
                    row.append(f"{fmt(x64)} → {fmt(x32)} ({fmt(ratio)})")
                cells.append((name, packets, label, met))
            lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines), cells


def report(directory, note, compiler):
    figures, rounds = load(directory)
    if not figures:
        sys.exit(f"i386_report: no round-N-ARCH.csv in {directory}")
    table, cells = standing_table(figures)
    met = [c for c in cells if c[3]]
    missed = [f"{name} P={packets} {label}" for name, packets, label, ok in cells if ok is False]
    absent = [c for c in cells if c[3] is None]
    verdict = f"**Target: {len(met)} of {len(cells)} cells met**"
    if missed:
        verdict += "; missed: " + ", ".join(missed)
    if absent:
        verdict += f"; {len(absent)} cells without figures"
    return f"""Both builds in one run on one core: `nuvbench` for x86_64 against Debian's amd64 peer libraries, and
for i386 (`-m32`, its module file built for the 80486 with `-march=i486 -mtune=generic`) against the same peers'
i386 packages (`scripts/packages/bench-i386.txt`, built by Debian for the i686). {note}. The machine is shared
and busy: each figure is the median over the {rounds} rounds of nuvbench's own median; differences of a few per
cent are noise. Compiler: {compiler}. Rerun with `bash bench/i386.sh`.

### Standing on each architecture

The standing is our speed over the peer's on the same architecture: the version 1 decoder over libdeflate level 6
and the exact version 1 encoder over libdeflate level 1 on the whole file in one call, version 2 over zstd level 1
with a flush per packet, all through the module file. Each cell is x86_64 → i386 standing, and in brackets the i386
standing over the x86_64 one; the target is at least {TARGET} in every file, P and coder (32 cells; version 2 counts as
met where either window meets it), the goal 1.0.

{table}

{verdict}. What was changed for i386, and what was tried and dropped, with figures: the section on i386 in
[speed-notes.md](speed-notes.md).

### Speeds side by side (MB/s of input)

{speed_table(figures)}
"""


def splice(section_path, document_path):
    # The section is written for docs/bench/; docs/benchmarks.md sits one folder up.
    section = open(section_path).read().strip().replace("](speed-notes.md)", "](bench/speed-notes.md)")
    text = open(document_path).read()
    block = f"{BEGIN}\n{section}\n{END}"
    if BEGIN in text and END in text:
        text = text[:text.index(BEGIN)] + block + text[text.index(END) + len(END):]
    else:
        anchor = "## More measurements and development notes"
        heading = "## The module file on i386\n\n"
        text = text.replace(anchor, heading + block + "\n\n" + anchor, 1) if anchor in text else \
            text + "\n" + heading + block + "\n"
    open(document_path, "w").write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--csv", help="the directory of bench/i386.sh's rounds")
    parser.add_argument("--note", default="", help="how the rounds ran")
    parser.add_argument("--compiler", default="", help="the compiler's name and version")
    parser.add_argument("--splice", nargs=2, metavar=("SECTION", "DOCUMENT"))
    args = parser.parse_args()
    if args.splice:
        splice(*args.splice)
    elif args.csv:
        sys.stdout.write(report(args.csv, args.note, args.compiler))
    else:
        parser.error("give --csv DIR or --splice SECTION DOCUMENT")


if __name__ == "__main__":
    main()
