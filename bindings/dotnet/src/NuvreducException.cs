// NuvreducException.cs - a failure of the library: its code, the code's name
// and the library's message
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Nuvreduc
{
    /// <summary>The codes of the C interface (nuvreduc/capi.h); the library may add others.</summary>
    public static class ErrorCode
    {
        public const int Ok = 0;
        public const int BadParameters = 1;
        public const int OutOfMemory = 2;
        public const int PacketRefused = 3;
        public const int Overrun = 4;
        public const int NoProgress = 5;
        public const int BadPacket = 6;
        public const int SinkFailed = 7;
        public const int Stopped = 8;
        public const int NullPointer = 20;
        public const int BufferTooSmall = 21;
        public const int OutputPending = 22;
        public const int BadContainer = 23; // no longer returned: the container's errors have the codes below
        public const int Internal = 24;
        public const int NotAContainer = 25;
        public const int UnknownFormatVersion = 26;
        public const int BadHeader = 27;
        public const int Truncated = 28;
        public const int BadRecord = 29;
        public const int LengthMismatch = 30;
        public const int ChecksumMismatch = 31;
        public const int TrailingData = 32;
    }

    /// <summary>
    /// What the library refused or failed at.  With ErrorCode.BufferTooSmall,
    /// BytesNeeded and PacketsNeeded give the room the held output needs; the
    /// next call without input and with that room delivers it.
    /// </summary>
    [Serializable]
    public class NuvreducException : Exception
    {
        public int Code { get; private set; }
        public string CodeName { get; private set; }
        public long BytesNeeded { get; private set; }
        public long PacketsNeeded { get; private set; }

        public NuvreducException(int code, string codeName, string message, long bytesNeeded, long packetsNeeded)
            : base(message)
        {
            Code = code;
            CodeName = codeName;
            BytesNeeded = bytesNeeded;
            PacketsNeeded = packetsNeeded;
        }

        internal static unsafe NuvreducException From(int code, NativeError* error, long bytesNeeded = 0,
                                                      long packetsNeeded = 0)
        {
            string message = MessageOf(error);
            return new NuvreducException(code, NameOf(code), message.Length > 0 ? message : NameOf(code),
                                         bytesNeeded, packetsNeeded);
        }

        internal static string NameOf(int code)
        {
            return Marshal.PtrToStringAnsi(Native.CodeName(code));
        }

        private static unsafe string MessageOf(NativeError* error)
        {
            byte* text = error->Message;
            int length = 0;
            while (length < NativeError.MessageBytes && text[length] != 0) ++length;
            return new string((sbyte*)text, 0, length, Encoding.UTF8);
        }
    }
}
