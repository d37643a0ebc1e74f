#!/usr/bin/env python3
"""chart.py - SVG charts of ratio against speed, one panel per packet size.

Reads the CSV that nuvbench writes and draws, for each packet size P, every
codec as one point: its ratio (packet bytes over input bytes, lower is
better) against its decompression speed, and a second chart against its
compression speed.  Each point sums all files of the run (total input over
the total of the per-file median times).  Plain SVG, no third-party packages.

memcpy is no codec: it is left out of the panels, which would otherwise
spread over two more decades of speed, and its speed is stated under the
title instead.  The ratio axis spans the points' ratios; labels that find no
free place beside their point are drawn further off with a leader line, and
points are slightly transparent, so that overlapping points stay readable.
The version 1 levels (v1, v1-2 .. v1-9), when present, are joined by a line
in level order.  Not drawn at all: the module file's runs (names ending in
-module), which are this module's own coders again through another table,
and the whole-buffer class anchors (-anchor), which are no packet codecs.

usage: python3 bench/chart.py RESULTS.csv OUT_DIR [PREFIX]
  PREFIX names the files PREFIX-ratio-vs-*.svg (default: ratio-vs-*.svg)
"""
import csv
import math
import sys
from collections import OrderedDict

COLOURS = {
    "v1": "#d62728", "v2-w15": "#1f77b4", "v2-w16": "#17becf", "lz4-stream": "#2ca02c",
    "lz4hc-12-stream": "#1b7a1b", "zstd-1-flush": "#9467bd", "zstd-3-flush": "#7b52ab",
    "zstd-9-flush": "#5e3c99", "zstd-19-flush": "#3f007d", "deflate-1-sync": "#8c564b",
    "deflate-9-sync": "#5a3422", "lzo1x-1": "#e377c2", "snappy": "#bcbd22", "memcpy": "#7f7f7f",
}
LEVELS = ["v1"] + [f"v1-{level}" for level in range(2, 10)]
for _level in range(2, 10):
    COLOURS[f"v1-{_level}"] = "#%02x%02x%02x" % (214 - 12 * _level, 39, 40)
OFF_CHART = {"memcpy"}
PANEL_W, PANEL_H = 470, 330
MARGIN_L, MARGIN_R, MARGIN_T, MARGIN_B = 58, 16, 34, 44


def load(path):
    sums = OrderedDict()  # (P, codec) -> [input, output, enc s, dec s, ours]
    with open(path, newline="") as handle:
        for row in csv.DictReader(handle):
            if row["available"] != "1" or row["round_trip_ok"] != "1" or row["runs"] == "0":
                continue
            if row["codec"].endswith(("-module", "-anchor")):
                continue
            key = (int(row["packet_bytes"]), row["codec"])
            entry = sums.setdefault(key, [0, 0, 0.0, 0.0, row["ours"] == "1"])
            size = int(row["input_bytes"])
            entry[0] += size
            entry[1] += int(row["output_bytes"])
            entry[2] += size / (float(row["compress_mbs"]) * 1e6)
            entry[3] += size / (float(row["decompress_mbs"]) * 1e6)
    points = OrderedDict()
    for (p, codec), (size, out, enc, dec, ours) in sums.items():
        points.setdefault(p, []).append({
            "codec": codec, "ratio": out / size, "comp": size / enc / 1e6, "dec": size / dec / 1e6,
            "ours": ours})
    return points


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def place_labels(candidates, bounds):
    """Greedy label placement: for each point, the first of a ring of offsets,
    nearest first, whose box stays inside `bounds` and overlaps no label placed
    before and no other point.  Returns (x, y, anchor, leader) per point;
    leader is True when the label sits far enough off to need a line."""
    placed = []
    offsets = [(dx, dy) for dy in (-6, 12, -18, 24, -30, 36) for dx in (8, -8)]
    offsets += [(dx, dy) for dy in (-44, 50, -58, 64, -72, 78, 0) for dx in (24, -24, 48, -48)]
    result = []
    for x, y, text in candidates:
        width, height = 5.8 * len(text), 11
        choice = offsets[0]
        for dx, dy in offsets:
            bx = x + dx if dx > 0 else x + dx - width
            box = (bx, y + dy - height + 2, bx + width, y + dy + 2)
            inside = bounds[0] <= box[0] and box[2] <= bounds[2] and bounds[1] <= box[1] and box[3] <= bounds[3]
            clash = not inside or any(not (box[2] < b[0] or box[0] > b[2] or box[3] < b[1] or box[1] > b[3]) for b in placed)
            clash = clash or any(box[0] - 4 < px < box[2] + 4 and box[1] - 4 < py < box[3] + 4
                                 for px, py, _ in candidates if (px, py) != (x, y))
            if not clash:
                choice = (dx, dy)
                break
        dx, dy = choice
        bx = x + dx if dx > 0 else x + dx - width
        placed.append((bx, y + dy - height + 2, bx + width, y + dy + 2))
        result.append((x + dx, y + dy, "start" if dx > 0 else "end", abs(dx) > 8 or abs(dy) > 12))
    return result


def panel(x0, y0, p, points, speed_key, lo, hi, ratio_lo, ratio_hi):
    out = []
    plot_w = PANEL_W - MARGIN_L - MARGIN_R
    plot_h = PANEL_H - MARGIN_T - MARGIN_B
    left, top = x0 + MARGIN_L, y0 + MARGIN_T

    def sx(v):
        return left + (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)) * plot_w

    def sy(r):
        return top + (ratio_hi - min(max(r, ratio_lo), ratio_hi)) / (ratio_hi - ratio_lo) * plot_h

    out.append(f'<text x="{x0 + PANEL_W / 2}" y="{y0 + 20}" class="title">P = {p} bytes</text>')
    out.append(f'<rect x="{left}" y="{top}" width="{plot_w}" height="{plot_h}" class="frame"/>')
    decade = 10 ** math.floor(math.log10(lo))
    while decade <= hi:
        for m in (1, 2, 5):
            v = decade * m
            if lo <= v <= hi:
                x = sx(v)
                out.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{top + plot_h}" class="grid"/>')
                label = f"{v:g}" if v < 1000 else f"{v / 1000:g}k"
                out.append(f'<text x="{x:.1f}" y="{top + plot_h + 15}" class="tick">{label}</text>')
        decade *= 10
    step = 0.1 if ratio_hi - ratio_lo > 0.35 else 0.05
    for i in range(int(math.ceil(ratio_lo / step - 1e-9)), int(math.floor(ratio_hi / step + 1e-9)) + 1):
        r = i * step
        y = sy(r)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" class="grid"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" class="ytick">{r:.2f}</text>')
    axis = "decompression" if speed_key == "dec" else "compression"
    out.append(f'<text x="{left + plot_w / 2}" y="{top + plot_h + 32}" class="axis">'
               f'{axis} MB/s (log scale)</text>')
    out.append(f'<text x="{x0 + 14}" y="{top + plot_h / 2}" class="axis" '
               f'transform="rotate(-90 {x0 + 14} {top + plot_h / 2})">ratio (lower is better)</text>')
    xy = [(sx(point[speed_key]), sy(point["ratio"]), point["codec"]) for point in points]
    by_codec = {point["codec"]: (x, y) for point, (x, y, _) in zip(points, xy)}
    curve = [by_codec[name] for name in LEVELS if name in by_codec]
    if len(curve) > 1:
        path = " ".join(f"{x:.1f},{y:.1f}" for x, y in curve)
        out.append(f'<polyline points="{path}" class="levels"/>')
    for point, (x, y, _) in zip(points, xy):
        colour = COLOURS.get(point["codec"], "#000000")
        radius = 6 if point["ours"] else 4
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{radius}" fill="{colour}" class="point">'
                   f'<title>{escape(point["codec"])}: ratio {point["ratio"]:.3f}, '
                   f'{point[speed_key]:.1f} MB/s</title></circle>')
    labels = place_labels(xy, (left, top, left + plot_w, top + plot_h))
    for point, (x, y, _), (lx, ly, anchor, leader) in zip(points, xy, labels):
        colour = COLOURS.get(point["codec"], "#000000")
        weight = ' font-weight="bold"' if point["ours"] else ""
        if leader:
            out.append(f'<line x1="{x:.1f}" y1="{y:.1f}" x2="{lx:.1f}" y2="{ly - 4:.1f}" class="leader"/>')
        out.append(f'<text x="{lx:.1f}" y="{ly:.1f}" class="label" fill="{colour}" text-anchor="{anchor}"'
                   f'{weight}>{escape(point["codec"])}</text>')
    return out


def chart(all_points, speed_key, title):
    sizes = list(all_points)
    points = {p: [pt for pt in all_points[p] if pt["codec"] not in OFF_CHART] for p in sizes}
    off = {pt["codec"]: [] for p in sizes for pt in all_points[p] if pt["codec"] in OFF_CHART}
    for p in sizes:
        for pt in all_points[p]:
            if pt["codec"] in off:
                off[pt["codec"]].append(f"{pt[speed_key]:.0f} MB/s at P = {p}")
    columns = 2
    rows = (len(sizes) + columns - 1) // columns
    speeds = [pt[speed_key] for p in sizes for pt in points[p]]
    lo = 10 ** math.floor(math.log10(max(min(speeds), 1e-3)))
    hi = 10 ** math.ceil(math.log10(max(speeds)))
    ratios = [pt["ratio"] for p in sizes for pt in points[p]]
    ratio_lo = max(0.0, math.floor(min(ratios) * 20 - 0.5) / 20)
    ratio_hi = min(1.05, math.ceil(max(ratios) * 20 + 0.5) / 20)
    width, height = columns * PANEL_W, rows * PANEL_H + 40
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif">',
           "<style>.title{font-size:14px;font-weight:bold;text-anchor:middle}"
           ".frame{fill:#fff;stroke:#444}.grid{stroke:#ddd}.tick{font-size:10px;text-anchor:middle}"
           ".ytick{font-size:10px;text-anchor:end}.axis{font-size:11px;text-anchor:middle}"
           ".label{font-size:10px}.point{stroke:#000;stroke-width:0.5;fill-opacity:0.8}"
           ".levels{fill:none;stroke:#d62728;stroke-width:1.2;stroke-opacity:0.6}"
           ".leader{stroke:#888;stroke-width:0.6}.note{font-size:11px;text-anchor:middle;fill:#555}</style>",
           f'<rect width="{width}" height="{height}" fill="#fff"/>',
           f'<text x="{width / 2}" y="20" class="title">{escape(title)}</text>']
    if off:
        note = "; ".join(f"{codec} (not plotted): " + ", ".join(where) for codec, where in off.items())
        out.append(f'<text x="{width / 2}" y="35" class="note">{escape(note)}</text>')
    for i, p in enumerate(sizes):
        out += panel((i % columns) * PANEL_W, 40 + (i // columns) * PANEL_H, p, points[p], speed_key, lo, hi,
                     ratio_lo, ratio_hi)
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    points = load(sys.argv[1])
    if not points:
        sys.exit("chart.py: no usable rows in " + sys.argv[1])
    prefix = sys.argv[3] + "-" if len(sys.argv) == 4 else ""
    for key, name, title in (("dec", "ratio-vs-decompression.svg", "Ratio against decompression speed, all files"),
                             ("comp", "ratio-vs-compression.svg", "Ratio against compression speed, all files")):
        with open(f"{sys.argv[2]}/{prefix}{name}", "w") as handle:
            handle.write(chart(points, key, title))


if __name__ == "__main__":
    main()
