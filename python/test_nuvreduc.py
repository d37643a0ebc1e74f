"""test_nuvreduc.py - unittest of the Python module nuvreduc.

Runs against whichever nuvreduc is on the path (the build's or an installed
one).  NUVREDUC_TOOL names the nuvreduc tool, whose containers the module
must read; without it that test is skipped."""
import array
import os
import random
import subprocess
import tempfile
import threading
import unittest

import nuvreduc

TEXT = b"".join(b"line %d of a text that repeats itself\n" % (i % 41) for i in range(3000))
RANDOM = random.Random(14).randbytes(50000)


class ContainerTest(unittest.TestCase):
    def test_round_trip_both_formats(self):
        for fmt in (0, 1, 2):
            for data in (b"", b"x", TEXT, RANDOM):
                with self.subTest(format=fmt, size=len(data)):
                    packed = nuvreduc.compress(data, format=fmt)
                    self.assertEqual(packed[:4], b"NUVR")
                    self.assertEqual(nuvreduc.decompress(packed), data)
        self.assertLess(len(nuvreduc.compress(TEXT)), len(TEXT) // 4)

    def test_every_level_round_trips(self):
        for level in range(1, 13):
            with self.subTest(level=level):
                self.assertEqual(nuvreduc.decompress(nuvreduc.compress(TEXT, format=1, level=level)), TEXT)
        with self.assertRaisesRegex(nuvreduc.Error, "level"):
            nuvreduc.compress(TEXT, format=1, level=13)
        for level in range(1, 4):
            with self.subTest(format=2, level=level):
                self.assertEqual(nuvreduc.decompress(nuvreduc.compress(TEXT, format=2, level=level)), TEXT)
        with self.assertRaisesRegex(nuvreduc.Error, "level"):
            nuvreduc.compress(TEXT, format=2, level=4)

    def test_parameters_reach_the_header(self):
        packed = nuvreduc.compress(TEXT, format=1, window_log=12, max_packet=1000)
        self.assertEqual((packed[5], packed[7], packed[10] | packed[11] << 8), (1, 12, 1000))
        self.assertEqual(nuvreduc.decompress(bytearray(packed)), TEXT)
        self.assertEqual(nuvreduc.decompress(memoryview(packed)), TEXT)

    def test_errors_are_value_errors_with_the_message(self):
        self.assertTrue(issubclass(nuvreduc.Error, ValueError))
        cases = [
            (lambda: nuvreduc.compress(TEXT, format=3), "version"),
            (lambda: nuvreduc.compress(TEXT, format=2, window_log=30), "windowLog"),
            (lambda: nuvreduc.compress(TEXT, max_packet=-1), "max_packet"),
            (lambda: nuvreduc.compress(TEXT, format=2, level=5), "level"),
            # Beyond a C long: still a parameter out of range, not a wrong type.
            (lambda: nuvreduc.compress(TEXT, window_log=2**70), "window_log"),
            (lambda: nuvreduc.Encoder(format=2**40), "format"),
            (lambda: nuvreduc.Decoder(max_packet=-2**70), "max_packet"),
            (lambda: nuvreduc.decompress(b"not a container"), ""),
            (lambda: nuvreduc.decompress(nuvreduc.compress(TEXT)[:-1]), ""),
        ]
        for call, word in cases:
            with self.assertRaises(nuvreduc.Error) as caught:
                call()
            self.assertIn(word, str(caught.exception))
        damaged = bytearray(nuvreduc.compress(TEXT))
        damaged[40] ^= 0x55
        with self.assertRaises(nuvreduc.Error):
            nuvreduc.decompress(damaged)
        for wrong in ("text, not bytes", None, 5):
            with self.assertRaises(TypeError):
                nuvreduc.compress(wrong)
        with self.assertRaises(TypeError):
            nuvreduc.compress(TEXT, format=1.0)

    def test_a_buffer_that_is_not_contiguous_is_a_buffer_error(self):
        strided = memoryview(nuvreduc.compress(TEXT))[::2]
        decoder = nuvreduc.Decoder()
        for call in (nuvreduc.compress, nuvreduc.decompress, nuvreduc.Encoder().encode, decoder.expand):
            with self.assertRaises(BufferError):
                call(strided)

    def test_decompress_refuses_content_beyond_max_length(self):
        packed = nuvreduc.compress(TEXT)
        self.assertEqual(nuvreduc.decompress(packed, max_length=len(TEXT)), TEXT)
        self.assertEqual(nuvreduc.decompress(packed, max_length=0), TEXT)  # zlib's "no limit"
        self.assertEqual(nuvreduc.decompress(packed, max_length=2**80), TEXT)
        with self.assertRaises(nuvreduc.Error) as caught:
            nuvreduc.decompress(packed, max_length=len(TEXT) - 1)
        self.assertIn("longer than", str(caught.exception))
        with self.assertRaises(nuvreduc.Error):
            nuvreduc.decompress(packed, max_length=-1)
        # Eight containers of 4 MiB of zeros: refused at the limit, without
        # building the 32 MiB first.
        zeros = nuvreduc.compress(bytes(4 << 20), format=2, window_log=16) * 8
        with self.assertRaises(nuvreduc.Error):
            nuvreduc.decompress(zeros, max_length=4096)

    def test_defaults_fit_the_window_and_errors_carry_their_code(self):
        self.assertEqual(nuvreduc.compress(TEXT[:3000], format=2)[7], 15)
        self.assertEqual(nuvreduc.compress(TEXT, format=1, table_log=11)[6], 11)
        damaged = bytearray(nuvreduc.compress(TEXT))
        damaged[-1] ^= 1
        cases = [
            (b"not a container", "not a container"),
            (nuvreduc.compress(TEXT)[:-1], "truncated container"),
            (bytes(damaged), "checksum mismatch"),
        ]
        for data, code in cases:
            with self.subTest(code=code):
                with self.assertRaises(nuvreduc.Error) as caught:
                    nuvreduc.decompress(data)
                self.assertEqual(caught.exception.code, code)
                self.assertNotIn("<memory>", str(caught.exception))
        with self.assertRaises(nuvreduc.Error) as caught:
            nuvreduc.compress(TEXT, format=3)
        self.assertEqual(caught.exception.code, "bad parameters")

    def test_any_contiguous_buffer_is_its_bytes(self):
        words = array.array("i", range(1000))
        self.assertEqual(nuvreduc.decompress(nuvreduc.compress(words)), words.tobytes())
        grid = memoryview(TEXT[:1200]).cast("B", (30, 40))
        self.assertEqual(nuvreduc.decompress(nuvreduc.compress(grid)), TEXT[:1200])

    def test_reads_a_container_the_tool_wrote(self):
        tool = os.environ.get("NUVREDUC_TOOL")
        if not tool:
            self.skipTest("NUVREDUC_TOOL not set")
        for fmt in (1, 2):
            with self.subTest(format=fmt), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "text")
                with open(path, "wb") as f:
                    f.write(TEXT)
                subprocess.run([tool, "-q", f"--format=v{fmt}", path], check=True)
                with open(path + ".nuvr", "rb") as f:
                    self.assertEqual(nuvreduc.decompress(f.read()), TEXT)
                # And the other way round: the tool reads the module's container.
                with open(path + ".2.nuvr", "wb") as f:
                    f.write(nuvreduc.compress(TEXT, format=fmt))
                out = subprocess.run([tool, "-dc", path + ".2.nuvr"], check=True, capture_output=True).stdout
                self.assertEqual(out, TEXT)


class StreamTest(unittest.TestCase):
    def test_messages_round_trip_with_history(self):
        for fmt, extra in ((1, {"table_log": 12}), (2, {"window_log": 16}), (0, {})):
            with self.subTest(format=fmt):
                encoder = nuvreduc.Encoder(format=fmt, max_packet=500, **extra)
                decoder = nuvreduc.Decoder(format=fmt, max_packet=500, **extra)
                self.assertEqual(encoder.params, decoder.params)
                sizes = []
                for i in range(20):
                    message = b"message %d: " % i + TEXT[i * 100:i * 100 + 2000]
                    packets = encoder.encode(message)
                    self.assertTrue(all(len(p) <= 500 for p in packets))
                    sizes.append(sum(map(len, packets)))
                    self.assertEqual(b"".join(decoder.expand(p) for p in packets), message)
                self.assertEqual(encoder.encode(b""), [])
                # Later messages code against the earlier ones.
                self.assertLess(sizes[-1], sizes[0])

    def test_reset_starts_both_ends_again(self):
        encoder, decoder = nuvreduc.Encoder(format=2), nuvreduc.Decoder(format=2)
        first = encoder.encode(TEXT[:3000])
        encoder.reset()
        self.assertEqual(encoder.encode(TEXT[:3000]), first)
        for p in first:
            decoder.expand(p)
        decoder.reset()
        self.assertEqual(b"".join(decoder.expand(p) for p in first), TEXT[:3000])

    def test_a_refused_packet_stops_the_decoder(self):
        decoder = nuvreduc.Decoder(format=1, table_log=10)
        # A stored packet whose length field claims more bytes than it holds.
        with self.assertRaises(nuvreduc.Error) as caught:
            decoder.expand(b"\x00\x80abc")
        self.assertIn("refused", str(caught.exception))
        with self.assertRaises(nuvreduc.Error) as caught:
            decoder.expand(nuvreduc.Encoder(format=1, table_log=10).encode(b"abc")[0])
        self.assertIn("stopped", str(caught.exception))
        with self.assertRaises(nuvreduc.Error):
            nuvreduc.Decoder(format=1, table_log=16)

    def test_damaged_and_empty_packets_are_refused_with_the_reason(self):
        packets = nuvreduc.Encoder(format=1).encode(TEXT[:20000])
        cases = [
            (b"", "empty"),
            (packets[0][:-1], "cut short"),
            (packets[0][:-5], "cut short"),
            (packets[0] + b"\0", "1 byte after its last token"),
        ]
        for packet, words in cases:
            with self.subTest(words=words, size=len(packet)):
                decoder = nuvreduc.Decoder(format=1)
                with self.assertRaises(nuvreduc.Error) as caught:
                    decoder.expand(packet)
                self.assertIn(words, str(caught.exception))
                self.assertEqual(caught.exception.code, "packet refused")
                with self.assertRaises(nuvreduc.Error) as caught:
                    decoder.expand(packets[0])
                self.assertEqual(caught.exception.code, "stopped by an earlier error")
        decoder = nuvreduc.Decoder(format=2)
        with self.assertRaises(nuvreduc.Error) as caught:
            decoder.expand(b"")
        self.assertIn("empty", str(caught.exception))

    def test_a_decoder_from_the_encoders_params_is_its_peer(self):
        for fmt in (1, 2):
            with self.subTest(format=fmt):
                encoder = nuvreduc.Encoder(format=fmt, max_packet=700)
                decoder = nuvreduc.Decoder(**encoder.params)
                self.assertEqual(decoder.params, encoder.params)
                self.assertEqual(b"".join(decoder.expand(p) for p in encoder.encode(TEXT)), TEXT)
        self.assertEqual(nuvreduc.Decoder(format=2).memory_bytes, 2**16 + 2**15 + 528)
        self.assertEqual(nuvreduc.Decoder().memory_bytes, 2**15)
        self.assertGreater(nuvreduc.Encoder().memory_bytes, 2**15)

    def test_threads_share_nothing(self):
        results = {}

        def work(index):
            encoder, decoder = nuvreduc.Encoder(format=2, window_log=16), nuvreduc.Decoder(format=2, window_log=16)
            out = b"".join(decoder.expand(p) for p in encoder.encode(RANDOM + TEXT))
            results[index] = out == RANDOM + TEXT

        threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, {i: True for i in range(4)})


if __name__ == "__main__":
    unittest.main()
