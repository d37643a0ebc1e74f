// NuvreducTests.cs - the .NET binding against the native library (NUnit 2.6)
//
// NUVREDUC_SAMPLE names the fixed input; NUVREDUC_CAPI_REFERENCE the folder
// where the C program tests/dll/dll_consumer.c wrote the containers and
// packets of the C interface for it.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Nuvreduc.Tests
{
    [TestFixture]
    public class NuvreducTests
    {
        private const int MessageBytes = 256;
        private static readonly byte[] Sample = File.ReadAllBytes(Environment.GetEnvironmentVariable("NUVREDUC_SAMPLE"));

        private static Parameters Make(int version, uint level)
        {
            var parameters = new Parameters(version);
            if (level != 0) parameters.Level = level;
            return parameters;
        }

        // The input in messages through an encoder, each packet through a decoder.
        private static byte[] StreamRoundTrip(Parameters parameters, byte[] input, List<byte[]> packetsOut = null)
        {
            var restored = new MemoryStream();
            using (var encoder = new Encoder(parameters))
            using (var decoder = new Decoder(parameters))
            {
                for (int at = 0; at < input.Length; at += MessageBytes)
                {
                    foreach (byte[] packet in encoder.Encode(input, at, Math.Min(MessageBytes, input.Length - at)))
                    {
                        if (packetsOut != null) packetsOut.Add(packet);
                        byte[] bytes = decoder.Expand(packet);
                        restored.Write(bytes, 0, bytes.Length);
                    }
                }
            }
            return restored.ToArray();
        }

        [TestCase(1, 0u)]
        [TestCase(1, 1u)]
        [TestCase(1, 5u)]
        [TestCase(1, 9u)]
        [TestCase(2, 0u)]
        [TestCase(2, 1u)]
        [TestCase(2, 2u)]
        public void StreamsAndContainersRoundTrip(int version, uint level)
        {
            Parameters parameters = Make(version, level);
            CollectionAssert.AreEqual(Sample, StreamRoundTrip(parameters, Sample));
            byte[] container = Library.Compress(Sample, parameters);
            CollectionAssert.AreEqual(Sample, Library.Decompress(container));
            // Offsets and counts select the bytes, on both sides.
            var framed = new byte[container.Length + 7];
            Buffer.BlockCopy(container, 0, framed, 3, container.Length);
            CollectionAssert.AreEqual(Sample.Skip(5).Take(1000).ToArray(),
                                      Library.Decompress(Library.Compress(Sample, 5, 1000, parameters)));
            CollectionAssert.AreEqual(Sample, Library.Decompress(framed, 3, container.Length));
        }

        [TestCase("v1", 1, 0u)]
        [TestCase("v2", 2, 0u)]
        [TestCase("v1-level9", 1, 9u)]
        public void WritesTheCInterfacesContainersAndPackets(string name, int version, uint level)
        {
            string reference = Environment.GetEnvironmentVariable("NUVREDUC_CAPI_REFERENCE");
            Parameters parameters = Make(version, level);
            CollectionAssert.AreEqual(File.ReadAllBytes(Path.Combine(reference, name + ".nuvr")),
                                      Library.Compress(Sample, parameters));
            var packets = new List<byte[]>();
            StreamRoundTrip(parameters, Sample, packets);
            var framed = new MemoryStream();
            foreach (byte[] packet in packets)
            {
                framed.Write(BitConverter.GetBytes(packet.Length), 0, 4); // little-endian here
                framed.Write(packet, 0, packet.Length);
            }
            CollectionAssert.AreEqual(File.ReadAllBytes(Path.Combine(reference, name + ".packets")), framed.ToArray());
        }

        [Test]
        public void ParametersHoldTheLibrarysDefaults()
        {
            // Zeros until resolved, as the C record; resolved by the library.
            Parameters version1 = new Parameters(1).Resolve();
            Assert.AreEqual(0u, new Parameters(1).WindowLog);
            Assert.AreEqual(1, version1.Version);
            Assert.That(version1.Level >= 1 && version1.WindowLog > 0 && version1.TableLog > 0 && version1.MaxPacket > 0);
            using (var encoder = new Encoder(new Parameters(1)))
                Assert.AreEqual(version1.ToString(), encoder.Parameters.ToString());
            Parameters defaults = new Parameters().Resolve();
            Assert.That(defaults.Version == 1 || defaults.Version == 2);
            using (var encoder = new Encoder()) Assert.AreEqual(defaults.ToString(), encoder.Parameters.ToString());
            Assert.Throws<NuvreducException>(() => new Parameters(3).Resolve());
            StringAssert.StartsWith(Library.Version, NativeVersionString());
            Assert.That(Library.VersionNumber > 0);
        }

        private static string NativeVersionString()
        {
            uint number = Library.VersionNumber;
            return string.Format("{0}.{1}.{2}", number / 10000, number / 100 % 100, number % 100);
        }

        [Test]
        public void TooSmallARoomLosesNothing()
        {
            var parameters = new Parameters(1) { MaxPacket = 1400 };
            byte[] message = Sample.Take(20000).ToArray();
            List<byte[]> expected;
            using (var twin = new Encoder(parameters)) expected = twin.Encode(message);
            Assert.That(expected.Count > 1);

            using (var encoder = new Encoder(parameters))
            using (var decoder = new Decoder(parameters))
            {
                var room = new byte[16];
                var lengths = new int[1];
                var refused = Assert.Throws<NuvreducException>(() => encoder.Encode(message, 0, message.Length, room, 0, lengths));
                Assert.AreEqual(ErrorCode.BufferTooSmall, refused.Code);
                Assert.AreEqual(expected.Sum(p => p.Length), refused.BytesNeeded);
                Assert.AreEqual(expected.Count, refused.PacketsNeeded);
                // A new message is refused while the packets are held.
                Assert.AreEqual(ErrorCode.OutputPending,
                                Assert.Throws<NuvreducException>(() => encoder.Encode(message)).Code);

                room = new byte[refused.BytesNeeded + 10];
                lengths = new int[refused.PacketsNeeded];
                int count = encoder.Encode(null, 0, 0, room, 10, lengths);
                Assert.AreEqual(expected.Count, count);
                var restored = new MemoryStream();
                for (int i = 0, at = 10; i < count; at += lengths[i], ++i)
                {
                    CollectionAssert.AreEqual(expected[i], room.Skip(at).Take(lengths[i]).ToArray());
                    var small = new byte[3];
                    var held = Assert.Throws<NuvreducException>(() => decoder.Expand(room, at, lengths[i], small, 0));
                    Assert.AreEqual(ErrorCode.BufferTooSmall, held.Code);
                    var output = new byte[held.BytesNeeded + 1];
                    Assert.AreEqual(held.BytesNeeded, decoder.Expand(null, 0, 0, output, 1));
                    restored.Write(output, 1, (int)held.BytesNeeded);
                }
                CollectionAssert.AreEqual(message, restored.ToArray());
            }
        }

        // A packet header with nothing behind it, and an empty packet.
        [TestCase(1, new byte[] { 0x80 })]
        [TestCase(2, new byte[] { 0x80 })]
        [TestCase(1, new byte[0])]
        [TestCase(2, new byte[0])]
        public void DamagedAndEmptyPacketsStopTheDecoderUntilReset(int version, byte[] damaged)
        {
            var parameters = new Parameters(version);
            using (var encoder = new Encoder(parameters))
            using (var decoder = new Decoder(parameters))
            {
                byte[] packet = encoder.Encode(Sample, 0, 4000)[0];
                var refused = Assert.Throws<NuvreducException>(() => decoder.Expand(damaged));
                Assert.AreEqual(ErrorCode.PacketRefused, refused.Code);
                Assert.AreEqual(Library.CodeName(refused.Code), refused.CodeName);
                Assert.IsNotEmpty(refused.Message);
                Assert.AreEqual(ErrorCode.Stopped, Assert.Throws<NuvreducException>(() => decoder.Expand(packet)).Code);
                decoder.Reset();
                byte[] bytes = decoder.Expand(packet);
                Assert.That(bytes.Length > 0);
                CollectionAssert.AreEqual(Sample.Take(bytes.Length).ToArray(), bytes);
            }
        }

        [Test]
        public void DamagedContainersAndBadParametersAreRefused()
        {
            byte[] container = Library.Compress(Sample);
            container[container.Length / 2] ^= 0xFF;
            // Refused by the container's checks or, before them, by the decoder.
            int code = Assert.Throws<NuvreducException>(() => Library.Decompress(container)).Code;
            Assert.That(code == ErrorCode.BadRecord || code == ErrorCode.PacketRefused ||
                        code == ErrorCode.ChecksumMismatch || code == ErrorCode.LengthMismatch, "code " + code);
            Assert.AreEqual(ErrorCode.Truncated,
                            Assert.Throws<NuvreducException>(() => Library.Decompress(container, 0, 10)).Code);
            var bad = new Parameters(1) { WindowLog = 99 };
            foreach (TestDelegate create in new TestDelegate[] {
                         () => new Encoder(bad), () => new Decoder(bad), () => Library.Compress(Sample, bad) })
            {
                var refused = Assert.Throws<NuvreducException>(create);
                Assert.AreEqual(ErrorCode.BadParameters, refused.Code);
                Assert.AreEqual("bad parameters", refused.CodeName);
            }
            Assert.Throws<ArgumentOutOfRangeException>(() => Library.Compress(Sample, 10, Sample.Length));
        }

        [Test]
        public void EmptyMessagesAndNoPacketCarryNothing()
        {
            using (var encoder = new Encoder())
            using (var decoder = new Decoder())
            {
                // No packet, nothing held: nothing written, the stream goes on.
                Assert.AreEqual(0, decoder.Expand(null, 0, 0, new byte[8], 0));
                foreach (byte[] packet in encoder.Encode(new byte[0])) Assert.IsEmpty(decoder.Expand(packet));
                byte[] message = Sample.Take(500).ToArray();
                CollectionAssert.AreEqual(message, encoder.Encode(message).SelectMany(p => decoder.Expand(p)).ToArray());
            }
            CollectionAssert.IsEmpty(Library.Decompress(Library.Compress(new byte[0])));
        }

        [Test]
        public void MemoryPerStreamGrowsWithTheWindow()
        {
            foreach (int version in new[] { 1, 2 })
            {
                // Version 1's links reach no further than its decoder's ring.
                var small = new Parameters(version) { WindowLog = 12, DecoderWindowLog = 12, TableLog = version == 1 ? 12u : 0u };
                var large = new Parameters(version) { WindowLog = 15, DecoderWindowLog = 15 };
                using (Encoder smallEncoder = new Encoder(small), largeEncoder = new Encoder(large))
                using (Decoder smallDecoder = new Decoder(small), largeDecoder = new Decoder(large))
                {
                    Assert.That(smallDecoder.MemoryBytes >= 1 << 12 && largeDecoder.MemoryBytes >= 1 << 15);
                    Assert.That(largeDecoder.MemoryBytes > smallDecoder.MemoryBytes);
                    Assert.That(largeEncoder.MemoryBytes > smallEncoder.MemoryBytes);
                }
            }
        }

        [Test]
        public void DisposingTwiceIsHarmlessAndUseAfterwardsIsRefused()
        {
            var encoder = new Encoder();
            var decoder = new Decoder();
            encoder.Dispose();
            encoder.Dispose();
            decoder.Dispose();
            decoder.Dispose();
            Assert.Throws<ObjectDisposedException>(() => encoder.Encode(Sample));
            Assert.Throws<ObjectDisposedException>(() => decoder.Expand(Sample));
            Assert.Throws<ObjectDisposedException>(() => decoder.Reset());
        }

        [Test]
        public void TwoStreamsOnTwoThreads()
        {
            var results = new byte[2][];
            var threads = new Thread[2];
            for (int i = 0; i < 2; ++i)
            {
                int version = i + 1;
                threads[i] = new Thread(() => {
                    byte[] restored = null;
                    for (int round = 0; round < 4; ++round) restored = StreamRoundTrip(new Parameters(version), Sample);
                    results[version - 1] = restored;
                });
                threads[i].Start();
            }
            foreach (Thread thread in threads) thread.Join();
            CollectionAssert.AreEqual(Sample, results[0]);
            CollectionAssert.AreEqual(Sample, results[1]);
        }
    }
}
