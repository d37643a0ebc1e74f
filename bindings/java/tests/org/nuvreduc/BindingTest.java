// BindingTest.java - the Java binding against the native library (JUnit 5)
//
// nuvreduc.sample names the fixed input; nuvreduc.capiReference the folder
// where the C program tests/dll/dll_consumer.c wrote the containers and
// packets of the C interface for it.
package org.nuvreduc;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

class BindingTest {
    private static final int MESSAGE_BYTES = 256;
    private static final byte[] SAMPLE = read(Path.of(System.getProperty("nuvreduc.sample")));

    private static byte[] read(Path path) {
        try {
            return Files.readAllBytes(path);
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }

    private static Parameters make(int version, int level) {
        Parameters parameters = new Parameters(version);
        return level != 0 ? parameters.level(level) : parameters;
    }

    // The input in messages through an encoder, each packet through a decoder.
    private static byte[] streamRoundTrip(Parameters parameters, byte[] input, List<byte[]> packetsOut) {
        ByteArrayOutputStream restored = new ByteArrayOutputStream();
        try (Encoder encoder = new Encoder(parameters); Decoder decoder = new Decoder(parameters)) {
            for (int at = 0; at < input.length; at += MESSAGE_BYTES) {
                for (byte[] packet : encoder.encode(input, at, Math.min(MESSAGE_BYTES, input.length - at))) {
                    if (packetsOut != null) packetsOut.add(packet);
                    restored.writeBytes(decoder.expand(packet));
                }
            }
        }
        return restored.toByteArray();
    }

    private static final int[][] STREAMS = {{1, 0}, {1, 1}, {1, 5}, {1, 9}, {2, 0}, {2, 1}, {2, 2}};

    @Test
    void streamsAndContainersRoundTrip() {
        for (int[] stream : STREAMS) {
            Parameters parameters = make(stream[0], stream[1]);
            String name = parameters.toString();
            assertArrayEquals(SAMPLE, streamRoundTrip(parameters, SAMPLE, null), name);
            byte[] container = Nuvreduc.compress(SAMPLE, parameters);
            assertArrayEquals(SAMPLE, Nuvreduc.decompress(container), name);
            // Offsets and lengths select the bytes, on both sides.
            byte[] framed = new byte[container.length + 7];
            System.arraycopy(container, 0, framed, 3, container.length);
            assertArrayEquals(SAMPLE, Nuvreduc.decompress(framed, 3, container.length), name);
            assertArrayEquals(Arrays.copyOfRange(SAMPLE, 5, 1005),
                              Nuvreduc.decompress(Nuvreduc.compress(SAMPLE, 5, 1000, parameters)), name);
        }
    }

    @Test
    void directBuffersRoundTrip() {
        for (int version = 1; version <= 2; ++version) {
            Parameters parameters = new Parameters(version);
            ByteBuffer message = ByteBuffer.allocateDirect(SAMPLE.length);
            message.put(SAMPLE).flip();
            ByteBuffer packets = ByteBuffer.allocateDirect(2 * SAMPLE.length + 65536);
            ByteBuffer restored = ByteBuffer.allocateDirect(SAMPLE.length);
            int[] lengths = new int[1024];
            try (Encoder encoder = new Encoder(parameters); Decoder decoder = new Decoder(parameters)) {
                int count = encoder.encode(message, packets, lengths);
                assertFalse(message.hasRemaining());
                packets.flip();
                for (int i = 0; i < count; ++i) {
                    ByteBuffer packet = packets.slice();
                    packet.limit(lengths[i]);
                    decoder.expand(packet, restored);
                    packets.position(packets.position() + lengths[i]);
                }
            }
            byte[] bytes = new byte[restored.flip().remaining()];
            restored.get(bytes);
            assertArrayEquals(SAMPLE, bytes);
            assertThrows(IllegalArgumentException.class,
                         () -> new Encoder().encode(ByteBuffer.wrap(SAMPLE), packets, lengths));
        }
    }

    @Test
    void writesTheCInterfacesContainersAndPackets() throws IOException {
        Path reference = Path.of(System.getProperty("nuvreduc.capiReference"));
        Object[][] cases = {{"v1", 1, 0}, {"v2", 2, 0}, {"v1-level9", 1, 9}};
        for (Object[] c : cases) {
            Parameters parameters = make((Integer) c[1], (Integer) c[2]);
            assertArrayEquals(Files.readAllBytes(reference.resolve(c[0] + ".nuvr")),
                              Nuvreduc.compress(SAMPLE, parameters), (String) c[0]);
            List<byte[]> packets = new ArrayList<>();
            streamRoundTrip(parameters, SAMPLE, packets);
            ByteArrayOutputStream framed = new ByteArrayOutputStream();
            for (byte[] packet : packets) {
                framed.writeBytes(ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN).putInt(packet.length).array());
                framed.writeBytes(packet);
            }
            assertArrayEquals(Files.readAllBytes(reference.resolve(c[0] + ".packets")), framed.toByteArray(),
                              (String) c[0]);
        }
    }

    @Test
    void parametersHoldTheLibrarysDefaults() {
        // Zeros until resolved, as the C record; resolved by the library.
        Parameters version1 = new Parameters(1).resolve();
        assertEquals(0, new Parameters(1).windowLog());
        assertEquals(1, version1.version());
        assertTrue(version1.level() >= 1 && version1.windowLog() > 0 && version1.tableLog() > 0
                   && version1.maxPacket() > 0);
        try (Encoder encoder = new Encoder(new Parameters(1))) {
            assertEquals(version1.toString(), encoder.parameters().toString());
        }
        Parameters defaults = new Parameters().resolve();
        assertTrue(defaults.version() == 1 || defaults.version() == 2);
        assertThrows(NuvreducException.class, () -> new Parameters(3).resolve());
        try (Encoder encoder = new Encoder()) {
            assertEquals(defaults.toString(), encoder.parameters().toString());
        }
        int number = Nuvreduc.versionNumber();
        assertEquals(number / 10000 + "." + number / 100 % 100 + "." + number % 100, Nuvreduc.version());
    }

    @Test
    void tooSmallARoomLosesNothing() {
        Parameters parameters = new Parameters(1).maxPacket(1400);
        byte[] message = Arrays.copyOf(SAMPLE, 20000);
        List<byte[]> expected;
        try (Encoder twin = new Encoder(parameters)) {
            expected = twin.encode(message);
        }
        assertTrue(expected.size() > 1);
        try (Encoder encoder = new Encoder(parameters); Decoder decoder = new Decoder(parameters)) {
            NuvreducException refused = assertThrows(NuvreducException.class,
                () -> encoder.encode(message, 0, message.length, new byte[16], 0, new int[1]));
            assertEquals(NuvreducException.BUFFER_TOO_SMALL, refused.code());
            assertEquals(expected.stream().mapToInt(p -> p.length).sum(), refused.bytesNeeded());
            assertEquals(expected.size(), refused.packetsNeeded());
            // A new message is refused while the packets are held.
            assertEquals(NuvreducException.OUTPUT_PENDING,
                         assertThrows(NuvreducException.class, () -> encoder.encode(message)).code());

            byte[] room = new byte[(int) refused.bytesNeeded() + 10];
            int[] lengths = new int[(int) refused.packetsNeeded()];
            int count = encoder.encode(null, 0, 0, room, 10, lengths);
            assertEquals(expected.size(), count);
            ByteArrayOutputStream restored = new ByteArrayOutputStream();
            for (int i = 0, at = 10; i < count; at += lengths[i], ++i) {
                assertArrayEquals(expected.get(i), Arrays.copyOfRange(room, at, at + lengths[i]));
                final int from = at, length = lengths[i];
                NuvreducException held = assertThrows(NuvreducException.class,
                    () -> decoder.expand(room, from, length, new byte[3], 0));
                assertEquals(NuvreducException.BUFFER_TOO_SMALL, held.code());
                byte[] output = new byte[(int) held.bytesNeeded() + 1];
                assertEquals(held.bytesNeeded(), decoder.expand(null, 0, 0, output, 1));
                restored.write(output, 1, (int) held.bytesNeeded());
            }
            assertArrayEquals(message, restored.toByteArray());
        }
    }

    @Test
    void damagedAndEmptyPacketsStopTheDecoderUntilReset() {
        // A packet header with nothing behind it, and an empty packet, for each version.
        Object[][] cases = {{1, new byte[] {(byte) 0x80}}, {2, new byte[] {(byte) 0x80}}, {1, new byte[0]},
                            {2, new byte[0]}};
        for (Object[] c : cases) {
            Parameters parameters = new Parameters((Integer) c[0]);
            byte[] damaged = (byte[]) c[1];
            try (Encoder encoder = new Encoder(parameters); Decoder decoder = new Decoder(parameters)) {
                byte[] packet = encoder.encode(SAMPLE, 0, 4000).get(0);
                NuvreducException refused = assertThrows(NuvreducException.class, () -> decoder.expand(damaged));
                assertEquals(NuvreducException.PACKET_REFUSED, refused.code());
                assertEquals(Nuvreduc.codeName(refused.code()), refused.codeName());
                assertFalse(refused.getMessage().isEmpty());
                assertEquals(NuvreducException.STOPPED,
                             assertThrows(NuvreducException.class, () -> decoder.expand(packet)).code());
                decoder.reset();
                byte[] bytes = decoder.expand(packet);
                assertTrue(bytes.length > 0);
                assertArrayEquals(Arrays.copyOf(SAMPLE, bytes.length), bytes);
            }
        }
    }

    @Test
    void damagedContainersAndBadParametersAreRefused() {
        byte[] container = Nuvreduc.compress(SAMPLE);
        container[container.length / 2] ^= (byte) 0xFF;
        // Refused by the container's checks or, before them, by the decoder.
        int code = assertThrows(NuvreducException.class, () -> Nuvreduc.decompress(container)).code();
        assertTrue(code == NuvreducException.BAD_RECORD || code == NuvreducException.PACKET_REFUSED
                   || code == NuvreducException.CHECKSUM_MISMATCH || code == NuvreducException.LENGTH_MISMATCH,
                   "code " + code);
        assertEquals(NuvreducException.TRUNCATED,
                     assertThrows(NuvreducException.class, () -> Nuvreduc.decompress(container, 0, 10)).code());
        Parameters bad = new Parameters(1).windowLog(99);
        for (Runnable create : new Runnable[] {() -> new Encoder(bad), () -> new Decoder(bad),
                                               () -> Nuvreduc.compress(SAMPLE, bad)}) {
            NuvreducException refused = assertThrows(NuvreducException.class, create::run);
            assertEquals(NuvreducException.BAD_PARAMETERS, refused.code());
            assertEquals("bad parameters", refused.codeName());
        }
        assertThrows(IndexOutOfBoundsException.class, () -> Nuvreduc.compress(SAMPLE, 10, SAMPLE.length, null));
    }

    @Test
    void emptyMessagesAndNoPacketCarryNothing() {
        try (Encoder encoder = new Encoder(); Decoder decoder = new Decoder()) {
            // No packet, nothing held: nothing written, the stream goes on.
            assertEquals(0, decoder.expand(null, 0, 0, new byte[8], 0));
            for (byte[] packet : encoder.encode(new byte[0])) assertEquals(0, decoder.expand(packet).length);
            byte[] message = Arrays.copyOf(SAMPLE, 500);
            ByteArrayOutputStream restored = new ByteArrayOutputStream();
            for (byte[] packet : encoder.encode(message)) restored.writeBytes(decoder.expand(packet));
            assertArrayEquals(message, restored.toByteArray());
        }
        assertEquals(0, Nuvreduc.decompress(Nuvreduc.compress(new byte[0])).length);
    }

    @Test
    void memoryPerStreamGrowsWithTheWindow() {
        for (int version = 1; version <= 2; ++version) {
            // Version 1's links reach no further than its decoder's ring.
            Parameters small = new Parameters(version).windowLog(12).decoderWindowLog(12).tableLog(version == 1 ? 12 : 0);
            Parameters large = new Parameters(version).windowLog(15).decoderWindowLog(15);
            try (Encoder smallEncoder = new Encoder(small); Encoder largeEncoder = new Encoder(large);
                 Decoder smallDecoder = new Decoder(small); Decoder largeDecoder = new Decoder(large)) {
                assertTrue(smallDecoder.memoryBytes() >= 1 << 12 && largeDecoder.memoryBytes() >= 1 << 15);
                assertTrue(largeDecoder.memoryBytes() > smallDecoder.memoryBytes());
                assertTrue(largeEncoder.memoryBytes() > smallEncoder.memoryBytes());
            }
        }
    }

    @Test
    void closingTwiceIsHarmlessAndUseAfterwardsIsRefused() {
        Encoder encoder = new Encoder();
        Decoder decoder = new Decoder();
        encoder.close();
        encoder.close();
        decoder.close();
        decoder.close();
        assertThrows(IllegalStateException.class, () -> encoder.encode(SAMPLE));
        assertThrows(IllegalStateException.class, () -> decoder.expand(SAMPLE));
        assertThrows(IllegalStateException.class, decoder::reset);
    }

    @Test
    void twoStreamsOnTwoThreads() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try {
            List<Future<byte[]>> results = new ArrayList<>();
            for (int version = 1; version <= 2; ++version) {
                final int v = version;
                results.add(pool.submit(() -> {
                    byte[] restored = null;
                    for (int round = 0; round < 4; ++round) restored = streamRoundTrip(new Parameters(v), SAMPLE, null);
                    return restored;
                }));
            }
            for (Future<byte[]> result : results) assertArrayEquals(SAMPLE, result.get());
        } finally {
            pool.shutdown();
        }
    }
}
