// Nuvreduc.java - whole .nuvr containers in memory, the library's version,
// and the loading of the native library
package org.nuvreduc;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/**
 * Whole containers and the version. The native library nuvreduc_jni is
 * loaded from java.library.path when it is there, otherwise from inside the
 * jar (org/nuvreduc/native/OS-ARCH/), through a temporary file.
 */
public final class Nuvreduc {
    private Nuvreduc() {}

    static final String LIBRARY = "nuvreduc_jni";
    /** "path" or "jar": where the native library was found. */
    static String loadedFrom;

    static {
        load();
    }

    /** Makes sure the native library is loaded; every class of the binding calls it first. */
    static void ensureLoaded() {}

    private static void load() {
        try {
            System.loadLibrary(LIBRARY);
            loadedFrom = "path";
            return;
        } catch (UnsatisfiedLinkError notOnPath) {
            // Not on java.library.path: the copy inside the jar.
        }
        String file = System.mapLibraryName(LIBRARY);
        String resource = "native/" + platform() + "/" + file;
        try (InputStream in = Nuvreduc.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new UnsatisfiedLinkError("no " + LIBRARY + " on java.library.path and no " + resource
                                               + " in the jar");
            }
            Path dir = Files.createTempDirectory("nuvreduc");
            Path copy = dir.resolve(file);
            Files.copy(in, copy, StandardCopyOption.REPLACE_EXISTING);
            System.load(copy.toAbsolutePath().toString());
            loadedFrom = "jar";
            copy.toFile().deleteOnExit();
            dir.toFile().deleteOnExit();
        } catch (IOException e) {
            throw new UnsatisfiedLinkError("cannot unpack " + resource + ": " + e);
        }
    }

    /** linux-x64, windows-x64, ...: the folder of the native library inside the jar. */
    static String platform() {
        String os = System.getProperty("os.name").toLowerCase();
        String arch = System.getProperty("os.arch");
        String osName = os.startsWith("windows") ? "windows" : os.startsWith("mac") ? "macos" : "linux";
        String archName = arch.equals("amd64") || arch.equals("x86_64") ? "x64" : arch;
        return osName + "-" + archName;
    }

    /** The linked native library's version, such as "0.1.0". */
    public static native String version();

    /** major * 10000 + minor * 100 + patch of the linked native library. */
    public static native int versionNumber();

    /** The short name of an error code ("bad parameters"). */
    public static native String codeName(int code);

    public static byte[] compress(byte[] input) { return compress(input, 0, input.length, null); }

    public static byte[] compress(byte[] input, Parameters parameters) {
        return compress(input, 0, input.length, parameters);
    }

    /** input[offset .. offset + length) as one .nuvr container; null parameters for all defaults. */
    public static byte[] compress(byte[] input, int offset, int length, Parameters parameters) {
        checkRange(input, offset, length);
        return compress0((parameters != null ? parameters : new Parameters()).toArray(), input, offset, length);
    }

    public static byte[] decompress(byte[] container) { return decompress(container, 0, container.length); }

    /** The content of container[offset .. offset + length): one or more containers one after another. */
    public static byte[] decompress(byte[] container, int offset, int length) {
        checkRange(container, offset, length);
        return decompress0(container, offset, length);
    }

    static void checkRange(byte[] bytes, int offset, int length) {
        if (bytes == null) throw new NullPointerException("bytes");
        if (offset < 0 || length < 0 || offset > bytes.length - length) {
            throw new IndexOutOfBoundsException("offset " + offset + " and length " + length
                                                + " do not lie within " + bytes.length + " bytes");
        }
    }

    static native int[] resolve(int[] parameters);

    private static native byte[] compress0(int[] parameters, byte[] input, int offset, int length);

    private static native byte[] decompress0(byte[] input, int offset, int length);
}
