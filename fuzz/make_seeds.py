#!/usr/bin/env python3
"""make_seeds.py - writes the seed corpora in fuzz/corpus/<target>/

Each target reads its parameters from the first bytes of an input (see the
comment at the top of fuzz/targets/<target>.cpp); the seeds are the format's
worked packets and a few small samples behind such parameter bytes.  Run from
anywhere; the files are small and committed.  The container seeds
(fuzz/corpus/container/) are small containers written by the stream layer's
ContainerWriter and are not made here.
"""
import os
import random
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

TEXT = (b"It was the best of times, it was the worst of times, it was the age of wisdom, "
        b"it was the age of foolishness, it was the epoch of belief, it was the epoch of "
        b"incredulity, it was the season of Light, it was the season of Darkness.\n")
RNG = random.Random(1)
NOISE = bytes(RNG.getrandbits(8) for _ in range(700))
SAMPLES = {
    "abc": b"abc" * 4,
    "hello": b"hello world, hello world",
    "run": b"a" * 600,
    "zeros": bytes(300),
    "text": TEXT,
    "noise": NOISE,
    "mixed": TEXT[:120] + NOISE[:200] + TEXT[:120] + b"\x00" * 64 + TEXT[40:200],
}

# Version 1 packets (hex) that the format documents, one per line of meaning.
V1_PACKETS = {
    "abc_coded": "04 00 C2 88 19 3B 03",
    "short_match_and_raw13": "04 00 F0 E4 05 FE FF CF 12 00",
    "stored_hi": "FD FF 68 69",
    "empty_coded": "00 00",
    "empty_stored": "FF FF",
    "zeros_before_stream": "04 00 00 16 16 16 00",
    "five_zero_literals": "05 00",
    "encoder_abc": "06 00 C2 88 19 5B 58 58 00",
    "encoder_one_byte": "FE FF 61",
}

# Version 2 first packets for windowLog 12, maxPacket 600 (XX: unwritten).
V2_FIRST_PACKETS = {
    "eight_zeros": "F2 08 00 00 08 00 F0 01 00 00 00 00",
    "one_byte": "F2 08 00 00 01 00 0E 01 00 00 00 00",
    "zeros_300": "F2 08 00 00 2C 01 F0 FF FF 95 00 00 00 00 00 00",
}


def unhex(text):
    return bytes.fromhex(text.replace(" ", ""))


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def packet_record(packet, take_pending=True):
    return bytes([0 if take_pending else 1]) + struct.pack("<H", len(packet)) + packet


def expand_v1_seeds():
    for name, packet in V1_PACKETS.items():
        write("expand_v1", name, bytes([0, 0]) + packet_record(unhex(packet)))
    # windowLog 10: a stored packet of exactly the ring, then one byte more
    # (refused), both starting 3 bytes before the ring's end and near 2^32.
    ring = 1024
    full = struct.pack("<H", 0xFFFF - ring) + bytes(RNG.getrandbits(8) for _ in range(ring))
    over = struct.pack("<H", 0xFFFF - ring - 1) + bytes(ring + 1)
    start = struct.pack("<I", 0xFFFFFFFF - ring * 4 - 2)
    write("expand_v1", "stored_ring_sized", bytes([0, 1]) + start + packet_record(full) + packet_record(over))
    # A short packet and a stored packet missing its last byte.
    write("expand_v1", "short_and_cut", bytes([3, 0]) + packet_record(b"\x04") + packet_record(unhex("FC FF 61 62")))
    # All worked packets in one stream without taking the output in between.
    stream = b"".join(packet_record(unhex(p), take_pending=False) for p in V1_PACKETS.values())
    write("expand_v1", "all_worked", bytes([5, 0]) + stream)


def expand_v2_seeds():
    for name, packet in V2_FIRST_PACKETS.items():
        write("expand_v2", name, bytes([8, 0]) + packet_record(unhex(packet)))
    # windowLog 12: a first packet, then empty ones and one with a raw tail.
    second = unhex("00 00 03 00 61 62 63")
    empty = unhex("00 00 00 00 00 00")
    write("expand_v2", "stream", bytes([8, 0]) + packet_record(unhex(V2_FIRST_PACKETS["eight_zeros"]))
          + packet_record(second) + packet_record(empty) + packet_record(unhex("00 00 05 00 61")))
    write("expand_v2", "near_wrap", bytes([8, 1]) + struct.pack("<I", 0xFFFFFFF0)
          + packet_record(unhex(V2_FIRST_PACKETS["zeros_300"])) + packet_record(second))


def roundtrip_seeds():
    for name, data in SAMPLES.items():
        # tableLog 12, encoder windowLog 14, decoder +0, maxPacket 2000, flags, repeat, seed
        write("roundtrip_v1", name, bytes([2, 8, 0]) + struct.pack("<H", 2000) + bytes([0, 0])
              + struct.pack("<I", 1) + data)
        write("roundtrip_v1", name + "_wrap_small", bytes([0, 4, 1]) + struct.pack("<H", 100) + bytes([3, 3])
              + struct.pack("<I", 2) + data)
        # windowLog 12, maxPacket 600, flags, repeat, seed
        write("roundtrip_v2", name, bytes([8]) + struct.pack("<H", 600) + bytes([0, 0]) + struct.pack("<I", 1)
              + data)
        write("roundtrip_v2", name + "_wrap_small", bytes([3]) + struct.pack("<H", 64) + bytes([1, 3])
              + struct.pack("<I", 2) + data)


def compress_seeds():
    for name, data in SAMPLES.items():
        write("compress_v1", name, bytes([2, 10]) + struct.pack("<H", 2000) + bytes([0])
              + struct.pack("<I", 3) + data)
        write("compress_v2", name, bytes([8]) + struct.pack("<H", 600) + bytes([1]) + struct.pack("<I", 3) + data)


if __name__ == "__main__":
    expand_v1_seeds()
    expand_v2_seeds()
    roundtrip_seeds()
    compress_seeds()
