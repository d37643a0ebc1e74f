// BindingCost.cs - the .NET binding's cost per call, beside binding_cost.c
//
//   mono BindingCost.exe FILE BYTES RUNS P...
//
// Prints "dotnet VARIANT VERSION P NS" per variant, version and P:
// nanoseconds per message (encode + expand of its packets), the median of
// RUNS runs after a warm-up.  "caller-room" writes into arrays the caller
// keeps, as binding_cost.c does; "new-arrays" returns a new array per packet
// and per expansion.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using Nuvreduc;

static class BindingCost
{
    static double OneRun(bool callerRoom, int version, byte[] input, int length, int message)
    {
        var parameters = new Parameters(version);
        var packets = new byte[1 << 20];
        var restored = new byte[1 << 20];
        var lengths = new int[256];
        long messages = 0, restoredTotal = 0;
        using (var encoder = new Encoder(parameters))
        using (var decoder = new Decoder(parameters))
        {
            var clock = Stopwatch.StartNew();
            for (int at = 0; at + message <= length; at += message, ++messages)
            {
                if (callerRoom)
                {
                    int count = encoder.Encode(input, at, message, packets, 0, lengths);
                    for (int i = 0, offset = 0; i < count; offset += lengths[i], ++i)
                        restoredTotal += decoder.Expand(packets, offset, lengths[i], restored, 0);
                }
                else
                {
                    foreach (byte[] packet in encoder.Encode(input, at, message))
                        restoredTotal += decoder.Expand(packet).Length;
                }
            }
            clock.Stop();
            if (restoredTotal != messages * message) throw new InvalidOperationException("lost bytes");
            return clock.Elapsed.TotalMilliseconds * 1e6 / messages;
        }
    }

    static int Main(string[] args)
    {
        byte[] input = File.ReadAllBytes(args[0]);
        int length = (int)Math.Min(input.Length, long.Parse(args[1]));
        int runs = int.Parse(args[2]);
        foreach (bool callerRoom in new[] { true, false })
            for (int version = 1; version <= 2; ++version)
                for (int p = 3; p < args.Length; ++p)
                {
                    int message = int.Parse(args[p]);
                    OneRun(callerRoom, version, input, length, message); // warm-up, and the JIT
                    var times = new List<double>();
                    for (int r = 0; r < runs; ++r) times.Add(OneRun(callerRoom, version, input, length, message));
                    times.Sort();
                    Console.WriteLine("dotnet {0} {1} {2} {3:F1}", callerRoom ? "caller-room" : "new-arrays", version,
                                      message, times[runs / 2]);
                }
        return 0;
    }
}
