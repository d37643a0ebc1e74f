#!/usr/bin/env python3
"""compose_report.py - docs/benchmarks.md from its template and a run's output.

Fills the template's placeholders: @MACHINE@ (processor, cores, compiler,
library versions), @DATE@, @COMMIT@, @RUN_NOTE@ (duration and load), @RESULTS@ (nuvbench's Markdown, its own
title dropped), @CALLGRIND@ (callgrind.sh's table, if there is one).

usage: python3 bench/compose_report.py --results R.md --callgrind C.md --template T --output OUT
"""
import argparse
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
    versions = ", ".join(f"{p} {run(['dpkg-query', '-W', '-f=${Version}', p]) or '?'}" for p in packages)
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--callgrind", required=True)
    parser.add_argument("--template", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--commit", default="unknown", help="the commit measured")
    parser.add_argument("--run-note", default="", help="duration and machine load of the run")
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
    with open(args.output, "w") as handle:
        handle.write(text)


if __name__ == "__main__":
    main()
