// Native.cs - the C interface (nuvreduc/capi.h) as P/Invoke declarations
//
// "nuvreduc" is libnuvreduc.so on Linux and nuvreduc.dll on Windows.  Every
// record is blittable and every buffer a pointer into a pinned array, so a
// call copies no bytes on its way in or out.
using System;
using System.Runtime.InteropServices;
using System.Security;

namespace Nuvreduc
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeParams
    {
        public int Version;
        public uint Level;
        public uint WindowLog;
        public uint TableLog;
        public uint MaxPacket;
        public uint DecoderWindowLog;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct NativeError
    {
        public const int MessageBytes = 256;
        public int Code;
        public fixed byte Message[MessageBytes];
    }

    [StructLayout(LayoutKind.Sequential)]
    internal unsafe struct NativePackets
    {
        public byte* Data;
        public UIntPtr Capacity;
        public UIntPtr* Lengths;
        public UIntPtr MaxCount;
        public UIntPtr Size;
        public UIntPtr Count;
    }

    // No security stack walk per call on .NET Framework: the calls are the
    // library's own, made from this assembly only.
    [SuppressUnmanagedCodeSecurity]
    internal static unsafe class Native
    {
        private const string Library = "nuvreduc";

        [DllImport(Library, EntryPoint = "nuvreduc_code_name")]
        public static extern IntPtr CodeName(int code);
        [DllImport(Library, EntryPoint = "nuvreduc_version_string")]
        public static extern IntPtr VersionString();
        [DllImport(Library, EntryPoint = "nuvreduc_version_number")]
        public static extern uint VersionNumber();
        [DllImport(Library, EntryPoint = "nuvreduc_params_resolve")]
        public static extern int ParamsResolve(ref NativeParams parameters, out NativeParams resolved,
                                               NativeError* error);

        [DllImport(Library, EntryPoint = "nuvreduc_encoder_create")]
        public static extern int EncoderCreate(ref NativeParams parameters, out EncoderHandle encoder,
                                               NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_encoder_destroy")]
        public static extern void EncoderDestroy(IntPtr encoder);
        [DllImport(Library, EntryPoint = "nuvreduc_encoder_reset")]
        public static extern int EncoderReset(EncoderHandle encoder, NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_encoder_params")]
        public static extern int EncoderParams(EncoderHandle encoder, out NativeParams parameters,
                                               NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_encoder_memory")]
        public static extern UIntPtr EncoderMemory(EncoderHandle encoder);
        [DllImport(Library, EntryPoint = "nuvreduc_encoder_encode")]
        public static extern int EncoderEncode(EncoderHandle encoder, byte* message, UIntPtr length,
                                               NativePackets* output, NativeError* error);

        [DllImport(Library, EntryPoint = "nuvreduc_decoder_create")]
        public static extern int DecoderCreate(ref NativeParams parameters, out DecoderHandle decoder,
                                               NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_decoder_destroy")]
        public static extern void DecoderDestroy(IntPtr decoder);
        [DllImport(Library, EntryPoint = "nuvreduc_decoder_reset")]
        public static extern int DecoderReset(DecoderHandle decoder, NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_decoder_memory")]
        public static extern UIntPtr DecoderMemory(DecoderHandle decoder);
        [DllImport(Library, EntryPoint = "nuvreduc_decoder_expand")]
        public static extern int DecoderExpand(DecoderHandle decoder, byte* packet, UIntPtr length, byte* output,
                                               UIntPtr capacity, out UIntPtr written, NativeError* error);

        [DllImport(Library, EntryPoint = "nuvreduc_compress_bound")]
        public static extern UIntPtr CompressBound(ref NativeParams parameters, UIntPtr length);
        [DllImport(Library, EntryPoint = "nuvreduc_compress")]
        public static extern int Compress(ref NativeParams parameters, byte* input, UIntPtr length, byte* output,
                                          UIntPtr capacity, out UIntPtr written, NativeError* error);
        [DllImport(Library, EntryPoint = "nuvreduc_decompress")]
        public static extern int Decompress(byte* input, UIntPtr length, byte* output, UIntPtr capacity,
                                            out UIntPtr written, NativeError* error);
    }

    /// <summary>Owns one native encoder; released once, however often disposed.</summary>
    internal sealed class EncoderHandle : SafeHandle
    {
        private EncoderHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            Native.EncoderDestroy(handle);
            return true;
        }
    }

    /// <summary>Owns one native decoder; released once, however often disposed.</summary>
    internal sealed class DecoderHandle : SafeHandle
    {
        private DecoderHandle() : base(IntPtr.Zero, true) { }
        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }
        protected override bool ReleaseHandle()
        {
            Native.DecoderDestroy(handle);
            return true;
        }
    }
}
