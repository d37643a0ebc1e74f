// BindingCost.java - the Java binding's cost per call, beside binding_cost.c
//
//   java -cp nuvreduc.jar:. BindingCost FILE BYTES RUNS P...
//
// Prints "java VARIANT VERSION P NS" per variant, version and P:
// nanoseconds per message (encode + expand of its packets), the median of
// RUNS runs after a warm-up.  "caller-room" writes into byte arrays the
// caller keeps, as binding_cost.c does; "direct-buffers" into direct
// ByteBuffers; "new-arrays" returns a new array per packet and expansion.
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import org.nuvreduc.Decoder;
import org.nuvreduc.Encoder;
import org.nuvreduc.Parameters;

public final class BindingCost {
    private static final String[] VARIANTS = {"caller-room", "direct-buffers", "new-arrays"};

    private static double oneRun(String variant, int version, byte[] input, int length, int message) {
        Parameters parameters = new Parameters(version);
        byte[] packets = new byte[1 << 20];
        byte[] restored = new byte[1 << 20];
        ByteBuffer directInput = ByteBuffer.allocateDirect(length).put(input, 0, length);
        ByteBuffer directPackets = ByteBuffer.allocateDirect(1 << 20);
        ByteBuffer directRestored = ByteBuffer.allocateDirect(1 << 20);
        int[] lengths = new int[256];
        long messages = 0, restoredTotal = 0;
        try (Encoder encoder = new Encoder(parameters); Decoder decoder = new Decoder(parameters)) {
            long start = System.nanoTime();
            for (int at = 0; at + message <= length; at += message, ++messages) {
                if (variant.equals("caller-room")) {
                    int count = encoder.encode(input, at, message, packets, 0, lengths);
                    for (int i = 0, offset = 0; i < count; offset += lengths[i], ++i) {
                        restoredTotal += decoder.expand(packets, offset, lengths[i], restored, 0);
                    }
                } else if (variant.equals("direct-buffers")) {
                    directInput.limit(at + message).position(at);
                    directPackets.clear();
                    int count = encoder.encode(directInput, directPackets, lengths);
                    for (int i = 0, offset = 0; i < count; offset += lengths[i], ++i) {
                        directPackets.limit(offset + lengths[i]).position(offset);
                        directRestored.clear();
                        restoredTotal += decoder.expand(directPackets, directRestored);
                    }
                } else {
                    for (byte[] packet : encoder.encode(input, at, message)) restoredTotal += decoder.expand(packet).length;
                }
            }
            long elapsed = System.nanoTime() - start;
            if (restoredTotal != messages * message) throw new IllegalStateException("lost bytes");
            return (double) elapsed / messages;
        }
    }

    public static void main(String[] args) throws Exception {
        byte[] input = Files.readAllBytes(Path.of(args[0]));
        int length = (int) Math.min(input.length, Long.parseLong(args[1]));
        int runs = Integer.parseInt(args[2]);
        for (String variant : VARIANTS) {
            for (int version = 1; version <= 2; ++version) {
                for (int p = 3; p < args.length; ++p) {
                    int message = Integer.parseInt(args[p]);
                    oneRun(variant, version, input, length, message); // warm-up, and the JIT
                    double[] times = new double[runs];
                    for (int r = 0; r < runs; ++r) times[r] = oneRun(variant, version, input, length, message);
                    Arrays.sort(times);
                    System.out.printf("java %s %d %d %.1f%n", variant, version, message, times[runs / 2]);
                }
            }
        }
    }
}
