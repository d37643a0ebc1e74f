// Library.cs - the whole-buffer calls, the version, and the checks every
// entry point shares
using System;
using System.Runtime.InteropServices;

namespace Nuvreduc
{
    /// <summary>Whole .nuvr containers in memory, and the library's version.</summary>
    public static class Library
    {
        /// <summary>The linked native library's version, such as "1.0.0".</summary>
        public static string Version
        {
            get { return Marshal.PtrToStringAnsi(Native.VersionString()); }
        }

        /// <summary>major * 10000 + minor * 100 + patch of the linked native library.</summary>
        public static uint VersionNumber
        {
            get { return Native.VersionNumber(); }
        }

        /// <summary>The short name of an error code ("bad parameters").</summary>
        public static string CodeName(int code)
        {
            return NuvreducException.NameOf(code);
        }

        public static byte[] Compress(byte[] input, Parameters parameters = null)
        {
            if (input == null) throw new ArgumentNullException("input");
            return Compress(input, 0, input.Length, parameters);
        }

        /// <summary>input[offset .. offset + count) as one .nuvr container; null parameters for all defaults.</summary>
        public static unsafe byte[] Compress(byte[] input, int offset, int count, Parameters parameters = null)
        {
            CheckRange(input, offset, count, "input");
            NativeParams native = (parameters ?? new Parameters()).ToNative();
            ulong bound = (ulong)Native.CompressBound(ref native, (UIntPtr)count);
            if (bound == 0) (parameters ?? new Parameters()).Resolve(); // throws for what is out of range
            if (bound == 0 || bound > int.MaxValue)
                throw new ArgumentOutOfRangeException("count", "the container would not fit an array");
            var room = new byte[bound];
            NativeError error;
            UIntPtr written;
            int code;
            fixed (byte* inputBytes = input)
            fixed (byte* roomBytes = room)
            {
                code = Native.Compress(ref native, inputBytes + offset, (UIntPtr)count, roomBytes, (UIntPtr)room.Length,
                                       out written, &error);
            }
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error, (long)written);
            return Shrink(room, (long)written);
        }

        public static byte[] Decompress(byte[] container)
        {
            if (container == null) throw new ArgumentNullException("container");
            return Decompress(container, 0, container.Length);
        }

        /// <summary>The content of container[offset .. offset + count): one or more .nuvr containers one after another.</summary>
        public static unsafe byte[] Decompress(byte[] container, int offset, int count)
        {
            CheckRange(container, offset, count, "container");
            long capacity = Math.Max(4L * count, 4096);
            while (true)
            {
                var room = new byte[Math.Min(capacity, int.MaxValue)];
                NativeError error;
                UIntPtr written;
                int code;
                fixed (byte* inputBytes = container)
                fixed (byte* roomBytes = room)
                {
                    code = Native.Decompress(inputBytes + offset, (UIntPtr)count, roomBytes, (UIntPtr)room.Length,
                                             out written, &error);
                }
                if (code == ErrorCode.Ok) return Shrink(room, (long)written);
                if (code != ErrorCode.BufferTooSmall || (long)written > int.MaxValue || (long)written <= room.Length)
                    throw NuvreducException.From(code, &error, (long)written);
                capacity = (long)written;
            }
        }

        // An empty array pins to a null pointer, which the C interface reads
        // as no message or packet at all; an empty one is a byte of room.
        private static readonly byte[] OneByte = new byte[1];

        /// <summary>What to pin for these bytes: null stays null, an empty array gets a non-null address.</summary>
        internal static byte[] Pinnable(byte[] bytes)
        {
            return bytes != null && bytes.Length == 0 ? OneByte : bytes;
        }

        private static byte[] Shrink(byte[] room, long length)
        {
            if (length == room.Length) return room;
            var bytes = new byte[length];
            Buffer.BlockCopy(room, 0, bytes, 0, (int)length);
            return bytes;
        }

        internal static void CheckRange(byte[] bytes, int offset, int count, string name)
        {
            if (bytes == null) throw new ArgumentNullException(name);
            if (offset < 0 || count < 0 || offset > bytes.Length - count)
                throw new ArgumentOutOfRangeException(name, string.Format(
                    "offset {0} and count {1} do not lie within {2} bytes", offset, count, bytes.Length));
        }
    }
}
