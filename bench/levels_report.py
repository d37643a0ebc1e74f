#!/usr/bin/env python3
"""levels_report.py - docs/bench/levels.md from one levels run of bench/run.sh.

Reads nuvbench's CSV of the levels (every file at P = 1000 and 16000), the CSV
of the format's limit (v1-limit at P = 1000), the CSV of version 2's levels
(P = 1000) and the CSV of the tool's file mode (bench/levels_file_mode.sh),
and writes the page: each target of the levels stated met or not, then the
figures behind it.  Sections of the page written by hand (a heading this
script does not write) are kept, after the generated ones.

usage: levels_report.py --packets L.csv --limit LIMIT.csv --v2 V2.csv --file-mode F.csv --output levels.md
                        [--commit C] [--note TEXT]
"""
import argparse
import csv
from collections import defaultdict

LEVELS = list(range(1, 13))
BINARIES = ("nuvbench-executable", "core-objects.a")
V2_LEVELS = ("v2-w16", "v2-w16-2", "v2-w16-3")
# Version 2 level 3's targets: savings against level 1 at P = 1000.
V2_TARGETS = (("dickens", 0.020), ("xml", 0.085), ("source-code", 0.065))


def codec(level):
    return "v1" if level == 1 else f"v1-{level}"


def read_packets(paths):
    """(file, P, codec) -> (output bytes, compress MB/s, input bytes)."""
    rows = {}
    for path in paths:
        with open(path) as f:
            for r in csv.DictReader(f):
                if r["round_trip_ok"] != "1":
                    continue
                rows[(r["file"], int(r["packet_bytes"]), r["codec"])] = (
                    int(r["output_bytes"]), float(r["compress_mbs"]), int(r["input_bytes"]))
    return rows


def read_file_mode(path):
    """(file, max_packet) -> {level: (output bytes, seconds)}, and input sizes."""
    rows = defaultdict(dict)
    sizes = {}
    with open(path) as f:
        for r in csv.DictReader(f):
            rows[(r["file"], r["max_packet"])][int(r["level"])] = (int(r["output_bytes"]),
                                                                   float(r["compress_seconds"]))
            sizes[r["file"]] = int(r["input_bytes"])
    return rows, sizes


def kept_sections(path, generated):
    """The sections of an earlier page whose headings this script does not write."""
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        return []
    kept = []
    for part in text.split("\n## ")[1:]:
        heading = part.split("\n", 1)[0].strip()
        if not any(heading.startswith(g) for g in generated):
            kept.append("## " + part.rstrip("\n"))
    return kept


def met(ok):
    return "**met**" if ok else "**not met**"


def savings(rows, f, p, c):
    base = rows[(f, p, "v1")][0]
    return 1 - rows[(f, p, c)][0] / base


def order_failures(series):
    """Places where a level writes more than the one below it (or than level 1)."""
    bad = []
    for level in LEVELS[1:]:
        if series[level] > series[level - 1]:
            bad.append(f"{level} > {level - 1}")
        if series[level] > series[1]:
            bad.append(f"{level} > 1")
    return bad


def savings_row(rows, f, p, codecs, base, saved, with_bytes=False):
    """A table row of one file: the base codec's ratio, every other's savings against it, each with its MB/s."""
    cells = []
    for c in codecs:
        r = rows.get((f, p, c))
        if r is None:
            cells.append("")
            continue
        figure = f"{r[0] / r[2]:.3f} ratio" if c == base else f"{100 * saved(rows, f, p, c):.2f} %"
        cells.append((f"{r[0]:,}<br>" if with_bytes else "") + f"{figure}<br>{r[1]:.3g}")
    return f"| {f} | " + " | ".join(cells) + " |"


def v2_savings(rows2, f, p, c):
    return 1 - rows2[(f, p, c)][0] / rows2[(f, p, "v2-w16")][0]


def v2_target_row(rows2, P):
    """Version 2 level 3 against its targets, level 2 the faster, and level 3 never above level 2."""
    cells, ok = [], True
    for f, target in V2_TARGETS:
        if (f, P, "v2-w16-3") not in rows2:
            cells.append(f"{f}: not measured")
            ok = False
            continue
        s3, s2 = v2_savings(rows2, f, P, "v2-w16-3"), v2_savings(rows2, f, P, "v2-w16-2")
        ok = ok and s3 >= target
        cells.append(f"{f} {100 * s3:.2f} % (level 2: {100 * s2:.2f} %)")
    files = sorted({f for f, p, c in rows2 if p == P and c == "v2-w16-3"})
    slowest = min(files, key=lambda f: rows2[(f, P, "v2-w16-3")][1])
    speed = rows2[(slowest, P, "v2-w16-3")][1]
    above = [f for f in files if rows2[(f, P, "v2-w16-3")][0] > rows2[(f, P, "v2-w16-2")][0]]
    slower2 = [f for f in files if rows2[(f, P, "v2-w16-2")][1] < rows2[(f, P, "v2-w16-3")][1]]
    cells.append(f"lowest speed {slowest}: {speed:.1f} MB/s")
    cells.append("level 3 above level 2 on " + ", ".join(above) if above else "level 3 at or below level 2 on every file")
    cells.append("level 2 slower than level 3 on " + ", ".join(slower2) if slower2 else "level 2 the faster on every file")
    ok = ok and speed >= 1 and not above and not slower2
    return ("| version 2 level 3: a search over version 2's choices, at least 2.0 / 8.5 / 6.5 % below level 1 on "
            f"dickens / xml / source code, at least 1 MB/s, level 2 the fast choice (P = {P}) | "
            f"{'; '.join(cells)} | {met(ok)} |")


def v2_table(rows2, P):
    out = [f"## Version 2 levels, P = {P}", "",
           "Bytes and savings against level 1 (`v2-w16`), compression MB/s:", "",
           "| file | " + " | ".join(V2_LEVELS) + " |", "|---|" + "---:|" * len(V2_LEVELS)]
    files = sorted({f for f, p, _ in rows2 if p == P}, key=lambda f: (f == "source-code", f))
    for f in files:
        out.append(savings_row(rows2, f, P, V2_LEVELS, "v2-w16", v2_savings, with_bytes=True))
    out.append("")
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--packets", required=True)
    ap.add_argument("--limit", required=True)
    ap.add_argument("--v2", required=True)
    ap.add_argument("--file-mode", required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("--commit", default="unknown")
    ap.add_argument("--note", default="", help="the machine's load during the run")
    args = ap.parse_args()

    rows = read_packets([args.packets])
    # Only the limit itself from its run: level 1's speed is the packet
    # run's, so that every speed ratio compares codecs timed side by side.
    rows.update({k: v for k, v in read_packets([args.limit]).items() if k[2] == "v1-limit"})
    rows2 = read_packets([args.v2])
    modes, sizes = read_file_mode(args.file_mode)
    files = sorted({f for f, _, _ in rows}, key=lambda f: (f in BINARIES, f))
    packets = sorted({p for _, p, _ in rows})
    P = 1000
    out = [
        "# Levels",
        "",
        f"One run of `bash bench/run.sh` (commit {args.commit}): the first 3,000,000 bytes of each corpus file and two",
        "binaries of the same build (`nuvbench-executable`, the benchmark program; `core-objects.a`, the core's static",
        "library, object code), single-threaded on one core, every packet expanded by the module's decoder. The packet",
        "benchmark sends messages of P bytes, one packet each; the tool's file mode compresses the same bytes as one",
        "file, with packets cut by their capacity and three packets' worth pending. `v1-limit` is the format's limit, the",
        "exact shortest path over every repeat of each packet (a benchmark reference, far too slow for a level);",
        "`v1-greedy4` a greedy parse on chains of depth 4, the fast level's reference on binary input. Version 2's",
        "levels (`v2-w16` is level 1, windowLog 16) run at P = 1000 on the corpus files and `source-code`, this tree's",
        "C++ sources joined.",
        "Savings are bytes fewer than level 1's." + (f" {args.note}" if args.note else ""),
        "",
        "## Targets",
        "",
        "| target | measured | |",
        "|---|---|---|",
    ]

    # 1. Order of the levels, both modes.
    bad = []
    for f in files:
        for p in packets:
            if all((f, p, codec(l)) in rows for l in LEVELS):
                series = {l: rows[(f, p, codec(l))][0] for l in LEVELS}
                bad += [f"{f} P={p}: {b}" for b in order_failures(series)]
    out.append("| no level below level 1, each at least as good as the one below: packet benchmark, every file, "
               f"P = {', '.join(map(str, packets))} | {'none out of order' if not bad else '; '.join(bad)} | "
               f"{met(not bad)} |")
    bad_files = []
    for (f, mp), series in sorted(modes.items()):
        if all(l in series for l in LEVELS):
            bad_files += [f"{f} --max-packet {mp}: {b}"
                          for b in order_failures({l: series[l][0] for l in LEVELS})]
    out.append("| the same in the tool's file mode, `--max-packet 1000` and the default | "
               f"{'none out of order' if not bad_files else '; '.join(bad_files)} | {met(not bad_files)} |")
    # Level 2 on binaries.
    ok2 = True
    cells = []
    for f in BINARIES:
        if (f, P, "v1-greedy4") not in rows:
            continue
        s2, sg = savings(rows, f, P, "v1-2"), savings(rows, f, P, "v1-greedy4")
        t = rows[(f, P, "v1")][1] / rows[(f, P, "v1-2")][1]
        ok2 = ok2 and s2 >= 0.75 * sg and t <= 1.25
        cells.append(f"{f}: {100 * s2:.1f} % against {100 * sg:.1f} % ({s2 / sg:.2f}), {t:.2f} times level 1's time")
    out.append("| level 2 on binary input: at least 0.75 of a greedy depth-4 parse's savings, at most 1.25 times "
               f"level 1's time (P = {P}) | {'; '.join(cells)} | {met(ok2 and bool(cells))} |")

    # 2. Level 9 against the limit; 3. level 12.
    def against_limit(level):
        parts, ok_ratio, ok_speed, worst = [], True, True, 1.0
        for f in files:
            if (f, P, "v1-limit") not in rows:
                continue
            s, sl = savings(rows, f, P, codec(level)), savings(rows, f, P, "v1-limit")
            excess = rows[(f, P, codec(level))][0] / rows[(f, P, "v1-limit")][0] - 1
            speed = rows[(f, P, codec(level))][1]
            parts.append((f, s, sl, excess, speed, rows[(f, P, "v1")][1]))
        return parts

    parts9 = against_limit(9)
    ok9r = all(s >= 0.95 * sl for _, s, sl, _, _, _ in parts9)
    ok9s = all(v >= 0.1 * v1 for _, _, _, _, v, v1 in parts9)
    worst9 = min(parts9, key=lambda x: x[1] / x[2])
    d9 = {f: (s, sl) for f, s, sl, _, _, _ in parts9}
    text9 = f"lowest {worst9[0]}: {worst9[1] / worst9[2]:.3f}"
    for f in ("dickens", "xml"):
        if f in d9:
            text9 += f"; {f} {100 * d9[f][0]:.1f} % of {100 * d9[f][1]:.1f} %"
    out.append(f"| level 9: at least 0.95 of the limit's savings on every file (P = {P}) | {text9} | {met(ok9r)} |")
    slow9 = min(parts9, key=lambda x: x[4] / x[5])
    out.append(f"| level 9: at least 0.1 of level 1's speed | lowest {slow9[0]}: {slow9[4] / slow9[5]:.3f} "
               f"({slow9[4]:.1f} MB/s) | {met(ok9s)} |")
    parts12 = against_limit(12)
    over = [f"{f} +{100 * e:.2f} %" for f, _, _, e, _, _ in parts12 if e > 0.001]
    out.append("| level 12: within 0.1 % of the limit's bytes on every file | "
               f"{'every file' if not over else 'over on ' + ', '.join(over)} | {met(not over)} |")
    slow12 = min(parts12, key=lambda x: x[4])
    out.append(f"| level 12: at least 2 MB/s | lowest {slow12[0]}: {slow12[4]:.1f} MB/s | {met(slow12[4] >= 2)} |")
    out.append(v2_target_row(rows2, P))
    out.append("")

    # The packet benchmark: bytes and speed per level.
    for p in packets:
        out += [f"## Packet benchmark, P = {p}", "",
                "Savings against level 1 and compression MB/s" +
                (" (v1-limit: P = 1000 only, one run)" if p == P else "") + ":", ""]
        codecs = [codec(l) for l in LEVELS] + ["v1-greedy4"] + (["v1-limit"] if p == P else [])
        out.append("| file | " + " | ".join(codecs) + " |")
        out.append("|---|" + "---:|" * len(codecs))
        for f in files:
            out.append(savings_row(rows, f, p, codecs, "v1", savings))
        out.append("")

    # The tool's file mode.
    out += ["## The tool's file mode", "",
            "`nuvreduc --format=v1 -L [--max-packet 1000] -c FILE`: bytes written (one run; the output decompressed "
            "and compared):", ""]
    out.append("| file | max packet | " + " | ".join(f"-{l}" for l in LEVELS) + " |")
    out.append("|---|---|" + "---:|" * len(LEVELS))
    for (f, mp), series in sorted(modes.items(), key=lambda x: ((x[0][0] in BINARIES), x[0])):
        out.append(f"| {f} | {mp} | " + " | ".join(f"{series[l][0]:,}" for l in LEVELS if l in series) + " |")
    out.append("")

    out += v2_table(rows2, P)
    generated = ("Targets", "Packet benchmark", "The tool's file mode", "Version 2 levels")
    for section in kept_sections(args.output, generated):
        out += [section, ""]
    with open(args.output, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
