#!/usr/bin/env python3
"""make_sample.py - writes samples/sample.txt, the demo's input.

A deterministic, made-up service log of about 256 KiB: request lines with
timestamps, addresses, paths and timings, interleaved with operator notes in
plain English.  Generated from a fixed seed with a small linear congruential
generator, so the file is the same on every machine and Python version.
Run: python3 samples/make_sample.py > samples/sample.txt
"""
import sys

state = 20261222


def rand(n):
    global state
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF
    return (state >> 8) % n


def pick(items):
    return items[rand(len(items))]


LEVELS = ["INFO"] * 12 + ["DEBUG"] * 5 + ["WARN"] * 2 + ["ERROR"]
COMPONENTS = ["gateway", "session", "ring", "packer", "store", "auth", "scheduler", "metrics"]
METHODS = ["GET"] * 6 + ["POST"] * 3 + ["PUT", "DELETE"]
PATHS = ["/api/v1/streams", "/api/v1/streams/{id}", "/api/v1/streams/{id}/packets", "/api/v1/health",
         "/api/v1/users/{id}", "/api/v1/users/{id}/sessions", "/static/app.js", "/static/style.css",
         "/api/v1/metrics", "/api/v1/config"]
STATUS = [200] * 14 + [201, 204, 304, 400, 404, 500]
AGENTS = ["client/4.2 (CE; i386)", "client/4.1 (CE; i386)", "probe/1.0", "browser/118.0 (X11; Linux)"]
EVENTS = [
    "opened stream {id} with windowLog {w}",
    "closed stream {id} after {n} packets",
    "packet {n} of stream {id} took {ms} ms",
    "ring for stream {id} wrapped at position {pos}",
    "retrying upload of block {id} (attempt {a} of 5)",
    "cache hit for key user:{id}:profile",
    "cache miss for key user:{id}:profile, loading from store",
    "scheduled compaction of segment {id} in {ms} ms",
    "user {id} signed in from 10.{a}.{b}.{c}",
    "token for user {id} expires in {n} seconds",
]
SUBJECTS = ["The overnight batch", "The second gateway", "Our test client", "The new packer",
            "The storage node in rack four", "The scheduler", "A customer in the east region"]
VERBS = ["dropped", "retried", "compressed", "delayed", "rejected", "replayed", "split"]
OBJECTS = ["several large uploads", "the first packet of each stream", "every message above 4 KiB",
           "requests without a session token", "the nightly export", "a burst of health checks"]
REASONS = ["because the ring was full", "after the window size was lowered", "while the link was slow",
           "until the operator restarted it", "without reporting an error", "as the design intends"]
FOLLOWUPS = ["We will keep an eye on it tomorrow.", "No action is needed for now.",
             "The fix is in review and should land this week.", "Please check the dashboard before noon.",
             "This matches what we saw last month.", "A longer write-up follows in the weekly report."]


def fill(template):
    return template.format(id=rand(5000), w=pick([10, 12, 14, 15, 16]), n=rand(900) + 1, ms=rand(250),
                           pos=rand(1 << 20), a=rand(5) + 1, b=rand(256), c=rand(256))


def timestamp(t):
    return "2026-12-%02d %02d:%02d:%02d.%03d" % (1 + t // 86400 % 28, t // 3600 % 24, t // 60 % 60, t % 60,
                                               rand(1000))


def main(out):
    t = 3 * 86400 + 7 * 3600
    size = 0
    while size < 256 * 1024:
        t += rand(4)
        roll = rand(100)
        if roll < 60:
            path = pick(PATHS).replace("{id}", str(rand(800)))
            line = '%s %-5s gateway 10.%d.%d.%d "%s %s" %d %d bytes %d ms "%s"\n' % (
                timestamp(t), pick(LEVELS), rand(4), rand(256), rand(256), pick(METHODS), path, pick(STATUS),
                rand(60000), rand(400), pick(AGENTS))
        elif roll < 96:
            line = "%s %-5s %s %s\n" % (timestamp(t), pick(LEVELS), pick(COMPONENTS), fill(pick(EVENTS)))
        else:
            line = "# note: %s %s %s %s. %s\n" % (pick(SUBJECTS), pick(VERBS), pick(OBJECTS), pick(REASONS),
                                                 pick(FOLLOWUPS))
        out.write(line)
        size += len(line)


if __name__ == "__main__":
    main(sys.stdout)
