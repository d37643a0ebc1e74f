// NuvreducException.java - a failure of the library: its code, the code's
// name and the library's message
package org.nuvreduc;

/**
 * What the library refused or failed at. With {@link #BUFFER_TOO_SMALL},
 * {@link #bytesNeeded()} and {@link #packetsNeeded()} give the room the held
 * output needs; the next call without input and with that room delivers it.
 */
public class NuvreducException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    // The codes of the C interface (nuvreduc/capi.h); the library may add others.
    public static final int OK = 0;
    public static final int BAD_PARAMETERS = 1;
    public static final int OUT_OF_MEMORY = 2;
    public static final int PACKET_REFUSED = 3;
    public static final int OVERRUN = 4;
    public static final int NO_PROGRESS = 5;
    public static final int BAD_PACKET = 6;
    public static final int SINK_FAILED = 7;
    public static final int STOPPED = 8;
    public static final int NULL_POINTER = 20;
    public static final int BUFFER_TOO_SMALL = 21;
    public static final int OUTPUT_PENDING = 22;
    /** No longer returned: the container's errors have the codes below. */
    public static final int BAD_CONTAINER = 23;
    public static final int INTERNAL = 24;
    public static final int NOT_A_CONTAINER = 25;
    public static final int UNKNOWN_FORMAT_VERSION = 26;
    public static final int BAD_HEADER = 27;
    public static final int TRUNCATED = 28;
    public static final int BAD_RECORD = 29;
    public static final int LENGTH_MISMATCH = 30;
    public static final int CHECKSUM_MISMATCH = 31;
    public static final int TRAILING_DATA = 32;

    private final int code;
    private final String codeName;
    private final long bytesNeeded;
    private final long packetsNeeded;

    public NuvreducException(int code, String codeName, String message, long bytesNeeded, long packetsNeeded) {
        super(message);
        this.code = code;
        this.codeName = codeName;
        this.bytesNeeded = bytesNeeded;
        this.packetsNeeded = packetsNeeded;
    }

    public int code() { return code; }

    /** The short name of the code, such as "bad parameters". */
    public String codeName() { return codeName; }

    public long bytesNeeded() { return bytesNeeded; }

    public long packetsNeeded() { return packetsNeeded; }
}
