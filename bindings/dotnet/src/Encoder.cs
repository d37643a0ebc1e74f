// Encoder.cs - messages in, packets out, over one native encoder
using System;
using System.Collections.Generic;

namespace Nuvreduc
{
    /// <summary>
    /// The sending end of a stream: each message becomes the packets that
    /// carry it, and the peer's Decoder, fed those packets in order, gives
    /// the message back.  One call at a time: an Encoder may move between
    /// threads but serves one of them at a time; separate Encoders run on
    /// separate threads freely.
    /// </summary>
    public sealed class Encoder : IDisposable
    {
        private readonly EncoderHandle handle;
        private readonly Parameters parameters;
        // Room for the list entry points: grown on demand and kept, so a
        // steady stream allocates only the packets it returns.
        private byte[] scratch;
        private UIntPtr[] scratchLengths;
        private UIntPtr[] callerLengths = new UIntPtr[0];

        /// <summary>An encoder with the library's defaults.</summary>
        public Encoder() : this(new Parameters()) { }

        public unsafe Encoder(Parameters parameters)
        {
            if (parameters == null) throw new ArgumentNullException("parameters");
            NativeParams native = parameters.ToNative();
            NativeError error;
            int code = Native.EncoderCreate(ref native, out handle, &error);
            if (code != ErrorCode.Ok)
            {
                handle.Dispose();
                throw NuvreducException.From(code, &error);
            }
            NativeParams resolved;
            code = Native.EncoderParams(handle, out resolved, &error);
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error);
            this.parameters = new Parameters(resolved);
            scratch = new byte[Math.Max(2 * (long)resolved.MaxPacket, 4096)];
            scratchLengths = new UIntPtr[16];
        }

        /// <summary>
        /// The bytes this encoder holds: the library's state and packet buffer,
        /// and the binding's room for the calls that return new arrays.
        /// </summary>
        public long MemoryBytes
        {
            get
            {
                return (long)Native.EncoderMemory(Handle) + scratch.Length +
                       (long)(scratchLengths.Length + callerLengths.Length) * UIntPtr.Size;
            }
        }

        /// <summary>The parameters in use, every default filled in.</summary>
        public Parameters Parameters { get { return parameters; } }

        /// <summary>Starts a new stream with the same parameters; clears a stop and any held packets.</summary>
        public unsafe void Reset()
        {
            NativeError error;
            int code = Native.EncoderReset(Handle, &error);
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error);
        }

        public List<byte[]> Encode(byte[] message)
        {
            if (message == null) throw new ArgumentNullException("message");
            return Encode(message, 0, message.Length);
        }

        /// <summary>The packets that carry message[offset .. offset + count), each its own array.</summary>
        public List<byte[]> Encode(byte[] message, int offset, int count)
        {
            Library.CheckRange(message, offset, count, "message");
            var packets = new List<byte[]>();
            int written = TryEncode(message, offset, count, scratch, 0, scratch.Length, scratchLengths);
            while (written < 0)
            {
                // Held by the library for a larger room: nothing is lost.
                scratch = new byte[Math.Max(scratch.Length, (int)neededBytes)];
                scratchLengths = new UIntPtr[Math.Max(scratchLengths.Length, (int)neededPackets)];
                written = TryEncode(null, 0, 0, scratch, 0, scratch.Length, scratchLengths);
            }
            int at = 0;
            for (int i = 0; i < written; ++i)
            {
                int length = (int)scratchLengths[i];
                var packet = new byte[length];
                Buffer.BlockCopy(scratch, at, packet, 0, length);
                packets.Add(packet);
                at += length;
            }
            return packets;
        }

        /// <summary>
        /// Encodes message[offset .. offset + count) into the caller's room:
        /// the packets' bytes one after another from packets[packetsOffset],
        /// their lengths into lengths[0 ..].  Returns the number of packets.
        /// When they do not fit, throws NuvreducException with
        /// ErrorCode.BufferTooSmall and the room needed, and holds the packets:
        /// the next call with no message (null, 0, 0) and enough room
        /// delivers them.
        /// </summary>
        public int Encode(byte[] message, int offset, int count, byte[] packets, int packetsOffset, int[] lengths)
        {
            if (message != null || offset != 0 || count != 0) Library.CheckRange(message, offset, count, "message");
            if (packets == null) throw new ArgumentNullException("packets");
            if (lengths == null) throw new ArgumentNullException("lengths");
            Library.CheckRange(packets, packetsOffset, packets.Length - packetsOffset, "packets");
            if (callerLengths.Length < lengths.Length) callerLengths = new UIntPtr[lengths.Length];
            int written = TryEncode(message, offset, count, packets, packetsOffset, packets.Length - packetsOffset,
                                    callerLengths, lengths.Length);
            if (written < 0) throw pending;
            for (int i = 0; i < written; ++i) lengths[i] = (int)callerLengths[i];
            return written;
        }

        // Set by TryEncode when it returns -1: the library holds the packets.
        private long neededBytes, neededPackets;
        private NuvreducException pending;

        private unsafe int TryEncode(byte[] message, int offset, int count, byte[] room, int roomOffset,
                                     int roomLength, UIntPtr[] lengths, int maxCount = -1)
        {
            NativeError error;
            NativePackets output;
            int code;
            fixed (byte* messageBytes = Library.Pinnable(message))
            fixed (byte* roomBytes = room)
            fixed (UIntPtr* lengthSlots = lengths)
            {
                output.Data = roomBytes + roomOffset;
                output.Capacity = (UIntPtr)roomLength;
                output.Lengths = lengthSlots;
                output.MaxCount = (UIntPtr)(maxCount < 0 ? lengths.Length : maxCount);
                output.Size = UIntPtr.Zero;
                output.Count = UIntPtr.Zero;
                code = Native.EncoderEncode(Handle, messageBytes + offset, (UIntPtr)count, &output, &error);
            }
            if (code == ErrorCode.Ok) return (int)output.Count;
            if (code != ErrorCode.BufferTooSmall) throw NuvreducException.From(code, &error);
            neededBytes = (long)output.Size;
            neededPackets = (long)output.Count;
            pending = NuvreducException.From(code, &error, neededBytes, neededPackets);
            return -1;
        }

        private EncoderHandle Handle
        {
            get
            {
                if (handle.IsClosed) throw new ObjectDisposedException("Encoder");
                return handle;
            }
        }

        public void Dispose()
        {
            handle.Dispose();
        }
    }
}
