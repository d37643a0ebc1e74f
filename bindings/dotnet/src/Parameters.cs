// Parameters.cs - the parameters of one stream, as both ends must agree on
// them
namespace Nuvreduc
{
    /// <summary>
    /// A stream's parameters.  Every field left at 0 means the library's
    /// default, as in the C interface's zero-filled record, so that the
    /// library keeps choosing what depends on the input (Library.Compress
    /// fits a version 2 window to the input's length); Resolve() gives them
    /// all filled in, asked of the library.  Both ends of a stream must use
    /// the same.
    /// </summary>
    public sealed class Parameters
    {
        /// <summary>1 or 2; 0 for the library's default version.</summary>
        public int Version { get; set; }
        /// <summary>The encoder's effort (the decoder ignores it).</summary>
        public uint Level { get; set; }
        public uint WindowLog { get; set; }
        /// <summary>Version 1 only.</summary>
        public uint TableLog { get; set; }
        /// <summary>The largest packet in bytes.</summary>
        public uint MaxPacket { get; set; }
        /// <summary>The decoder's ring for version 1; version 2 uses WindowLog.</summary>
        public uint DecoderWindowLog { get; set; }

        /// <summary>The library's default stream.</summary>
        public Parameters() { }

        /// <summary>The library's defaults for a stream of this version.</summary>
        public Parameters(int version)
        {
            Version = version;
        }

        internal Parameters(NativeParams native)
        {
            Version = native.Version;
            Level = native.Level;
            WindowLog = native.WindowLog;
            TableLog = native.TableLog;
            MaxPacket = native.MaxPacket;
            DecoderWindowLog = native.DecoderWindowLog;
        }

        internal NativeParams ToNative()
        {
            NativeParams native;
            native.Version = Version;
            native.Level = Level;
            native.WindowLog = WindowLog;
            native.TableLog = TableLog;
            native.MaxPacket = MaxPacket;
            native.DecoderWindowLog = DecoderWindowLog;
            return native;
        }

        /// <summary>Checked, with every default filled in; throws NuvreducException for values out of range.</summary>
        public unsafe Parameters Resolve()
        {
            NativeParams native = ToNative();
            NativeParams resolved;
            NativeError error;
            int code = Native.ParamsResolve(ref native, out resolved, &error);
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error);
            return new Parameters(resolved);
        }

        public override string ToString()
        {
            return string.Format("version {0} level {1} windowLog {2} tableLog {3} maxPacket {4} decoderWindowLog {5}",
                                 Version, Level, WindowLog, TableLog, MaxPacket, DecoderWindowLog);
        }
    }
}
