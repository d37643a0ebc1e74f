// Parameters.java - the parameters of one stream, as both ends must agree on
// them
package org.nuvreduc;

/**
 * A stream's parameters. A new instance holds the library's defaults for
 * its version, asked of the library itself; change what differs. A field
 * set to 0 again means the library's default.
 */
public final class Parameters {
    private int version;
    private int level;
    private int windowLog;
    private int tableLog;
    private int maxPacket;
    private int decoderWindowLog;

    /** The library's defaults, its default version included. */
    public Parameters() { this(0); }

    /** The defaults of a stream of this version (1 or 2; 0 for the library's default). */
    public Parameters(int version) {
        this.version = version;
        assign(Nuvreduc.resolve(toArray()));
    }

    Parameters(int[] resolved) { assign(resolved); }

    public int version() { return version; }
    /** The encoder's effort: version 1 from 1 to the highest level, version 2 only 1. */
    public int level() { return level; }
    public int windowLog() { return windowLog; }
    /** Version 1 only. */
    public int tableLog() { return tableLog; }
    /** The largest packet in bytes. */
    public int maxPacket() { return maxPacket; }
    /** The decoder's ring for version 1; version 2 uses windowLog. */
    public int decoderWindowLog() { return decoderWindowLog; }

    public Parameters level(int value) { level = value; return this; }
    public Parameters windowLog(int value) { windowLog = value; return this; }
    public Parameters tableLog(int value) { tableLog = value; return this; }
    public Parameters maxPacket(int value) { maxPacket = value; return this; }
    public Parameters decoderWindowLog(int value) { decoderWindowLog = value; return this; }

    /** The record's fields in the C interface's order; the native side reads them so. */
    int[] toArray() { return new int[] {version, level, windowLog, tableLog, maxPacket, decoderWindowLog}; }

    private void assign(int[] fields) {
        version = fields[0];
        level = fields[1];
        windowLog = fields[2];
        tableLog = fields[3];
        maxPacket = fields[4];
        decoderWindowLog = fields[5];
    }

    @Override
    public String toString() {
        return "version " + version + " level " + level + " windowLog " + windowLog + " tableLog " + tableLog
            + " maxPacket " + maxPacket + " decoderWindowLog " + decoderWindowLog;
    }
}
