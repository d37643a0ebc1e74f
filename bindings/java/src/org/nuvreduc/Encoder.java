// Encoder.java - messages in, packets out, over one native encoder
package org.nuvreduc;

import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;

/**
 * The sending end of a stream: each message becomes the packets that carry
 * it, and the peer's {@link Decoder}, fed those packets in order, gives the
 * message back. One call at a time: an Encoder may move between threads but
 * serves one of them at a time; separate Encoders run on separate threads
 * freely.
 */
public final class Encoder implements AutoCloseable {
    static {
        Nuvreduc.ensureLoaded();
    }

    private long handle;
    private final Parameters parameters;

    /** An encoder with the library's defaults. */
    public Encoder() { this(new Parameters()); }

    public Encoder(Parameters parameters) {
        handle = create(parameters.toArray());
        this.parameters = new Parameters(params(handle));
    }

    /**
     * The bytes this encoder holds: the library's state and packet buffer,
     * and the binding's room for the calls that return new arrays.
     */
    public long memoryBytes() { return memory(live()); }

    /** The parameters in use, every default filled in. */
    public Parameters parameters() { return parameters; }

    /** Starts a new stream with the same parameters; clears a stop and any held packets. */
    public void reset() { reset(live()); }

    public List<byte[]> encode(byte[] message) { return encode(message, 0, message.length); }

    /** The packets that carry message[offset .. offset + length), each its own array. */
    public List<byte[]> encode(byte[] message, int offset, int length) {
        Nuvreduc.checkRange(message, offset, length);
        return Arrays.asList(encodeToList(live(), message, offset, length));
    }

    /**
     * Encodes message[offset .. offset + length) into the caller's room: the
     * packets' bytes one after another from packets[packetsOffset], their
     * lengths into lengths[0 ..]. Returns the number of packets. When they do
     * not fit, throws NuvreducException with BUFFER_TOO_SMALL and the room
     * needed, and holds the packets: the next call with no message (null, 0,
     * 0) and enough room delivers them.
     */
    public int encode(byte[] message, int offset, int length, byte[] packets, int packetsOffset, int[] lengths) {
        if (message != null || offset != 0 || length != 0) Nuvreduc.checkRange(message, offset, length);
        Nuvreduc.checkRange(packets, packetsOffset, packets.length - packetsOffset);
        return encodeToArray(live(), message, offset, length, packets, packetsOffset, packets.length - packetsOffset,
                             lengths);
    }

    /**
     * The same with direct buffers: the message is message's remaining bytes
     * (null for none), which it consumes; the packets go to packets from its
     * position, which it advances past them.
     */
    public int encode(ByteBuffer message, ByteBuffer packets, int[] lengths) {
        if (message != null && !message.isDirect() || !packets.isDirect()) {
            throw new IllegalArgumentException("direct buffers only");
        }
        int count = encodeToBuffer(live(), message, message == null ? 0 : message.position(),
                                   message == null ? 0 : message.remaining(), packets, packets.position(),
                                   packets.remaining(), lengths);
        if (message != null) message.position(message.limit());
        int size = 0;
        for (int i = 0; i < count; ++i) size += lengths[i];
        packets.position(packets.position() + size);
        return count;
    }

    /** Frees the native encoder; a second close does nothing. */
    @Override
    public synchronized void close() {
        if (handle != 0) destroy(handle);
        handle = 0;
    }

    private long live() {
        if (handle == 0) throw new IllegalStateException("the encoder is closed");
        return handle;
    }

    private static native long create(int[] parameters);

    private static native void destroy(long handle);

    private static native void reset(long handle);

    private static native long memory(long handle);

    private static native int[] params(long handle);

    private static native byte[][] encodeToList(long handle, byte[] message, int offset, int length);

    private static native int encodeToArray(long handle, byte[] message, int offset, int length, byte[] packets,
                                            int packetsOffset, int capacity, int[] lengths);

    private static native int encodeToBuffer(long handle, ByteBuffer message, int offset, int length,
                                             ByteBuffer packets, int packetsOffset, int capacity, int[] lengths);
}
