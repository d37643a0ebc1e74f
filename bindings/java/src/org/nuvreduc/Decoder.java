// Decoder.java - packets in, the stream's bytes out, over one native decoder
package org.nuvreduc;

import java.nio.ByteBuffer;

/**
 * The receiving end of a stream: expands each packet, in the order the
 * Encoder wrote them, into the bytes it carries. A refused packet stops the
 * decoder until {@link #reset}. One call at a time, as for Encoder.
 */
public final class Decoder implements AutoCloseable {
    static {
        Nuvreduc.ensureLoaded();
    }

    private long handle;

    /** A decoder for a stream with the library's defaults. */
    public Decoder() { this(new Parameters()); }

    /** A decoder for the stream that an Encoder with these parameters writes. */
    public Decoder(Parameters parameters) { handle = create(parameters.toArray()); }

    public void reset() { reset(live()); }

    /** The bytes this decoder holds: the library's state and the binding's room for the calls that return new arrays. */
    public long memoryBytes() { return memory(live()); }

    public byte[] expand(byte[] packet) { return expand(packet, 0, packet.length); }

    /** The bytes that packet[offset .. offset + length) carries, as a new array. */
    public byte[] expand(byte[] packet, int offset, int length) {
        Nuvreduc.checkRange(packet, offset, length);
        return expandToNew(live(), packet, offset, length);
    }

    /**
     * Expands packet[offset .. offset + length) into output from
     * outputOffset; returns the bytes written. When they do not fit, throws
     * NuvreducException with BUFFER_TOO_SMALL and the bytes needed, and
     * holds them: the next call with no packet (null, 0, 0) and enough room
     * delivers them.
     */
    public int expand(byte[] packet, int offset, int length, byte[] output, int outputOffset) {
        if (packet != null || offset != 0 || length != 0) Nuvreduc.checkRange(packet, offset, length);
        Nuvreduc.checkRange(output, outputOffset, output.length - outputOffset);
        return expandToArray(live(), packet, offset, length, output, outputOffset, output.length - outputOffset);
    }

    /**
     * The same with direct buffers: the packet is packet's remaining bytes
     * (null for none), which it consumes; the bytes go to output from its
     * position, which it advances past them.
     */
    public int expand(ByteBuffer packet, ByteBuffer output) {
        if (packet != null && !packet.isDirect() || !output.isDirect()) {
            throw new IllegalArgumentException("direct buffers only");
        }
        int written = expandToBuffer(live(), packet, packet == null ? 0 : packet.position(),
                                     packet == null ? 0 : packet.remaining(), output, output.position(),
                                     output.remaining());
        if (packet != null) packet.position(packet.limit());
        output.position(output.position() + written);
        return written;
    }

    /** Frees the native decoder; a second close does nothing. */
    @Override
    public synchronized void close() {
        if (handle != 0) destroy(handle);
        handle = 0;
    }

    private long live() {
        if (handle == 0) throw new IllegalStateException("the decoder is closed");
        return handle;
    }

    private static native long create(int[] parameters);

    private static native void destroy(long handle);

    private static native void reset(long handle);

    private static native long memory(long handle);

    private static native byte[] expandToNew(long handle, byte[] packet, int offset, int length);

    private static native int expandToArray(long handle, byte[] packet, int offset, int length, byte[] output,
                                            int outputOffset, int capacity);

    private static native int expandToBuffer(long handle, ByteBuffer packet, int offset, int length, ByteBuffer output,
                                             int outputOffset, int capacity);
}
