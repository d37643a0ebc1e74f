// Parameters.java - the parameters of one stream, as both ends must agree on
// them
package org.nuvreduc;

/**
 * A stream's parameters. Every field left at 0 means the library's default,
 * as in the C interface's zero-filled record, so that the library keeps
 * choosing what depends on the input ({@link Nuvreduc#compress} fits a
 * version 2 window to the input's length); {@link #resolve()} gives them all
 * filled in, asked of the library. Both ends of a stream must use the same.
 */
public final class Parameters {
    private int version;
    private int level;
    private int windowLog;
    private int tableLog;
    private int maxPacket;
    private int decoderWindowLog;

    /** The library's default stream. */
    public Parameters() {}

    /** The library's defaults for a stream of this version. */
    public Parameters(int version) { this.version = version; }

    Parameters(int[] fields) {
        version = fields[0];
        level = fields[1];
        windowLog = fields[2];
        tableLog = fields[3];
        maxPacket = fields[4];
        decoderWindowLog = fields[5];
    }

    /** 1 or 2; 0 for the library's default version. */
    public int version() { return version; }
    /** The encoder's effort (the decoder ignores it). */
    public int level() { return level; }
    public int windowLog() { return windowLog; }
    /** Version 1 only. */
    public int tableLog() { return tableLog; }
    /** The largest packet in bytes. */
    public int maxPacket() { return maxPacket; }
    /** The decoder's ring for version 1; version 2 uses windowLog. */
    public int decoderWindowLog() { return decoderWindowLog; }

    public Parameters version(int value) { version = value; return this; }
    public Parameters level(int value) { level = value; return this; }
    public Parameters windowLog(int value) { windowLog = value; return this; }
    public Parameters tableLog(int value) { tableLog = value; return this; }
    public Parameters maxPacket(int value) { maxPacket = value; return this; }
    public Parameters decoderWindowLog(int value) { decoderWindowLog = value; return this; }

    /** Checked, with every default filled in; throws NuvreducException for values out of range. */
    public Parameters resolve() { return new Parameters(Nuvreduc.resolve(toArray())); }

    /** The record's fields in the C interface's order; the native side reads them so. */
    int[] toArray() { return new int[] {version, level, windowLog, tableLog, maxPacket, decoderWindowLog}; }

    @Override
    public String toString() {
        return "version " + version + " level " + level + " windowLog " + windowLog + " tableLog " + tableLog
            + " maxPacket " + maxPacket + " decoderWindowLog " + decoderWindowLog;
    }
}
