#!/usr/bin/env python3
"""compose_report.py - docs/benchmarks.md from its template and a run's output.

Fills the template's placeholders: @MACHINE@ (processor, cores, compiler,
library versions), @DATE@, @COMMIT@, @RUN_NOTE@ (duration and load), @RESULTS@ (nuvbench's Markdown, its own
title dropped), @CALLGRIND@ (callgrind.sh's table, if there is one),
@LEVELS@ (the targets of the version 1 levels, checked from the levels run's
CSV, and where level 9 stands among the peers), @I386@ (docs/bench/i386.md,
written by bench/i386.sh) and @LEVEL_RESULTS@ (that
run's tables).

usage: python3 bench/compose_report.py --results R.md --callgrind C.md --template T --output OUT
                                       [--levels L.md --levels-csv L.csv]
"""
import argparse
import csv
import datetime
import os
import platform
import subprocess


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def cpu_model():
    with open("/proc/cpuinfo") as handle:
        for line in handle:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def lscpu():
    fields = {}
    for line in run(["lscpu"]).splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    return fields


def machine():
    cpu = lscpu()
    with open("/proc/cpuinfo") as handle:
        info = dict(line.split(":", 1) for line in handle if ":" in line)
    family = info.get("cpu family\t", "?").strip()
    model = info.get("model\t\t", "?").strip()
    mhz = info.get("cpu MHz\t\t", "?").strip()
    caches = ", ".join(f"{name} {cpu[name]}" for name in ("L1d cache", "L2 cache", "L3 cache") if name in cpu)
    packages = ["liblz4-dev", "libzstd-dev", "zlib1g-dev", "liblzo2-dev", "libsnappy-dev"]
    # The native architecture's package: with the i386 peers installed too,
    # a bare name matches both.
    arch = run(["dpkg", "--print-architecture"]).strip()
    versions = ", ".join(f"{p} {run(['dpkg-query', '-W', '-f=${Version}', f'{p}:{arch}']) or '?'}"
                         for p in packages)
    compiler = run(["c++", "--version"]).splitlines()
    return "\n".join([
        f"- Processor: {cpu_model()} (family {family}, model {model}, {mhz} MHz as reported), "
        f"{os.cpu_count()} logical cores, {platform.machine()}",
        f"- Caches: {caches}",
        f"- Kernel: Linux {platform.release()}",
        f"- Compiler: {compiler[0] if compiler else 'unknown'}, Release build (-O3)",
        f"- Peer libraries (Debian packages): {versions}",
    ])


def results_body(path):
    lines = open(path).read().splitlines()
    # nuvbench's own title and machine line; the document has its own.
    while lines and (lines[0].startswith("# ") or lines[0].startswith("Machine:") or not lines[0].strip()):
        lines.pop(0)
    return "\n".join(line.replace("## ", "### ", 1) if line.startswith("## ") else
                     line.replace("### ", "#### ", 1) if line.startswith("### ") else line
                     for line in lines)


def level_rows(path):
    rows = {}
    with open(path, newline="") as handle:
        for row in csv.DictReader(handle):
            if row["available"] == "1" and row["round_trip_ok"] == "1" and row["runs"] != "0":
                rows[(row["file"], int(row["packet_bytes"]), row["codec"])] = row
    return rows


def fewer(rows, file, p, codec, base="v1"):
    """Per cent fewer packet bytes than `base`, and the time over base's."""
    ours, ref = rows[(file, p, codec)], rows[(file, p, base)]
    saved = 100.0 * (1 - int(ours["output_bytes"]) / int(ref["output_bytes"]))
    return saved, float(ref["compress_mbs"]) / float(ours["compress_mbs"])


def met(ok):
    return "met" if ok else "**not met**"


def levels_summary(path):
    """The targets of the levels and level 9 among the peers, from the CSV."""
    rows = level_rows(path)
    files = sorted({f for f, _, _ in rows}, key=lambda f: (f not in ("dickens", "xml"), f))
    sizes = sorted({p for _, p, _ in rows})
    out = []
    if ("dickens", 1000, "v1-2") in rows and ("xml", 1000, "v1-9") in rows:
        s2, t2 = fewer(rows, "dickens", 1000, "v1-2")
        s9d, t9d = fewer(rows, "dickens", 1000, "v1-9")
        s9x, t9x = fewer(rows, "xml", 1000, "v1-9")
        out += ["| target (P = 1000, first 3 MB) | measured | |", "|---|---|---|",
                f"| level 2: at least 10 % fewer bytes than level 1 on dickens | {s2:.1f} % fewer | {met(s2 >= 10)} |",
                f"| level 2: at most 1.25 times level 1's time on dickens | {t2:.2f} times | {met(t2 <= 1.25)} |",
                f"| level 9: at least 20 % fewer on dickens | {s9d:.1f} % fewer | {met(s9d >= 20)} |",
                f"| level 9: at least 42 % fewer on xml | {s9x:.1f} % fewer | {met(s9x >= 42)} |",
                f"| level 9: at least 0.1 times level 1's speed (dickens, xml) | {1 / t9d:.2f}, {1 / t9x:.2f} | "
                f"{met(1 / t9d >= 0.1 and 1 / t9x >= 0.1)} |"]
        mono = []
        for f in files:
            for p in sizes:
                series = [rows.get((f, p, f"v1-{level}")) for level in range(3, 9)]
                if None in series:
                    continue
                sizes_ok = all(int(a["output_bytes"]) >= int(b["output_bytes"]) for a, b in zip(series, series[1:]))
                if not sizes_ok:
                    mono.append(f"{f} at P = {p}")
        out.append("| levels 3 to 8: each at most as many bytes as the one before, every file and P | " +
                   ("every file" if not mono else "not on " + ", ".join(mono)) + f" | {met(not mono)} |")
        out.append("")
    # Level 9 among the peers: ratio and speeds per file at P = 1000.
    peers = ["lz4hc-12-stream", "deflate-9-sync", "zstd-1-flush", "zstd-3-flush", "zstd-9-flush", "zstd-19-flush"]
    for p in sizes:
        header = "| file | " + " | ".join(["v1", "v1-9"] + peers) + " |"
        out += [f"Ratio at P = {p} (packet bytes over input bytes; compression / decompression MB/s below it):", "",
                header, "|---|" + "---:|" * (len(peers) + 2)]
        for f in files:
            cells = []
            for codec in ["v1", "v1-9"] + peers:
                r = rows.get((f, p, codec))
                cells.append("" if r is None else
                             f"{float(r['ratio']):.3f}<br>{float(r['compress_mbs']):.3g} / "
                             f"{float(r['decompress_mbs']):.3g}")
            out.append(f"| {f} | " + " | ".join(cells) + " |")
        out.append("")
    return "\n".join(out)


def level_tables(path):
    """nuvbench's tables of the levels run, without its version 1 / 2 targets."""
    body = results_body(path)
    cut = body.find("### Targets")
    return body[:cut].rstrip() + "\n" if cut >= 0 else body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--callgrind", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--commit", default="unknown", help="the commit measured")
    parser.add_argument("--run-note", default="", help="duration and machine load of the run")
    parser.add_argument("--levels", help="nuvbench's Markdown of the levels run")
    parser.add_argument("--levels-csv", help="nuvbench's CSV of the levels run")
    args = parser.parse_args()
    callgrind = (open(args.callgrind).read().strip() if os.path.exists(args.callgrind)
                 else "Not counted in this run (bash bench/callgrind.sh).")
    text = open(args.template).read()
    text = text.replace("@MACHINE@", machine())
    text = text.replace("@DATE@", datetime.date.today().isoformat())
    text = text.replace("@COMMIT@", args.commit)
    text = text.replace("@RUN_NOTE@", args.run_note)
    text = text.replace("@RESULTS@", results_body(args.results))
    text = text.replace("@CALLGRIND@", callgrind)
    have_levels = args.levels_csv and os.path.exists(args.levels_csv)
    text = text.replace("@LEVELS@", levels_summary(args.levels_csv) if have_levels else "Not run.")
    text = text.replace("@LEVEL_RESULTS@", level_tables(args.levels) if have_levels else "Not run.")
    # The i386 comparison runs on its own (bench/i386.sh); its last section is kept.
    i386 = os.path.join(os.path.dirname(args.output), "bench", "i386.md")
    text = text.replace("@I386@", open(i386).read().strip() if os.path.exists(i386)
                        else "Not measured yet: `bash bench/i386.sh`.")
    with open(args.output, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
