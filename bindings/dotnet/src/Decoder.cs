// Decoder.cs - packets in, the stream's bytes out, over one native decoder
using System;

namespace Nuvreduc
{
    /// <summary>
    /// The receiving end of a stream: expands each packet, in the order the
    /// Encoder wrote them, into the bytes it carries.  A refused packet
    /// stops the decoder until Reset.  One call at a time, as for Encoder.
    /// </summary>
    public sealed class Decoder : IDisposable
    {
        private readonly DecoderHandle handle;
        private byte[] scratch = new byte[1 << 16];

        /// <summary>A decoder for a stream with the library's defaults.</summary>
        public Decoder() : this(new Parameters()) { }

        /// <summary>A decoder for the stream that an Encoder with these parameters writes.</summary>
        public unsafe Decoder(Parameters parameters)
        {
            if (parameters == null) throw new ArgumentNullException("parameters");
            NativeParams native = parameters.ToNative();
            NativeError error;
            int code = Native.DecoderCreate(ref native, out handle, &error);
            if (code != ErrorCode.Ok)
            {
                handle.Dispose();
                throw NuvreducException.From(code, &error);
            }
        }

        /// <summary>
        /// The bytes this decoder holds: the library's state and the binding's
        /// room for the calls that return new arrays.
        /// </summary>
        public long MemoryBytes
        {
            get { return (long)Native.DecoderMemory(Handle) + scratch.Length; }
        }

        public unsafe void Reset()
        {
            NativeError error;
            int code = Native.DecoderReset(Handle, &error);
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error);
        }

        public byte[] Expand(byte[] packet)
        {
            if (packet == null) throw new ArgumentNullException("packet");
            return Expand(packet, 0, packet.Length);
        }

        /// <summary>The bytes that packet[offset .. offset + count) carries, as a new array.</summary>
        public byte[] Expand(byte[] packet, int offset, int count)
        {
            Library.CheckRange(packet, offset, count, "packet");
            long needed;
            int written = TryExpand(packet, offset, count, scratch, 0, scratch.Length, out needed);
            if (written < 0)
            {
                // Held by the library for a larger room: nothing is lost.
                scratch = new byte[needed];
                written = TryExpand(null, 0, 0, scratch, 0, scratch.Length, out needed);
            }
            var bytes = new byte[written];
            Buffer.BlockCopy(scratch, 0, bytes, 0, written);
            return bytes;
        }

        /// <summary>
        /// Expands packet[offset .. offset + count) into output from
        /// outputOffset; returns the bytes written.  When they do not fit,
        /// throws NuvreducException with ErrorCode.BufferTooSmall and the
        /// bytes needed, and holds them: the next call with no packet (null,
        /// 0, 0) and enough room delivers them.
        /// </summary>
        public int Expand(byte[] packet, int offset, int count, byte[] output, int outputOffset)
        {
            if (packet != null || offset != 0 || count != 0) Library.CheckRange(packet, offset, count, "packet");
            if (output == null) throw new ArgumentNullException("output");
            Library.CheckRange(output, outputOffset, output.Length - outputOffset, "output");
            long needed;
            int written = TryExpand(packet, offset, count, output, outputOffset, output.Length - outputOffset,
                                    out needed);
            if (written < 0)
                throw new NuvreducException(ErrorCode.BufferTooSmall, NuvreducException.NameOf(ErrorCode.BufferTooSmall),
                                            string.Format("{0} bytes needed, {1} given", needed,
                                                          output.Length - outputOffset), needed, 0);
            return written;
        }

        // -1 and the bytes needed when they do not fit; the library holds them.
        private unsafe int TryExpand(byte[] packet, int offset, int count, byte[] room, int roomOffset, int roomLength,
                                     out long needed)
        {
            NativeError error;
            UIntPtr written;
            int code;
            fixed (byte* packetBytes = Library.Pinnable(packet))
            fixed (byte* roomBytes = room)
            {
                code = Native.DecoderExpand(Handle, packetBytes + offset, (UIntPtr)count, roomBytes + roomOffset,
                                            (UIntPtr)roomLength, out written, &error);
            }
            needed = (long)written;
            if (code == ErrorCode.Ok) return (int)written;
            if (code == ErrorCode.BufferTooSmall) return -1;
            throw NuvreducException.From(code, &error);
        }

        private DecoderHandle Handle
        {
            get
            {
                if (handle.IsClosed) throw new ObjectDisposedException("Decoder");
                return handle;
            }
        }

        public void Dispose()
        {
            handle.Dispose();
        }
    }
}
