// Parameters.cs - the parameters of one stream, as both ends must agree on
// them
namespace Nuvreduc
{
    /// <summary>
    /// A stream's parameters.  A new instance holds the library's defaults
    /// for its version, asked of the library itself; change what differs.
    /// A field set to 0 again means the library's default.
    /// </summary>
    public sealed class Parameters
    {
        public int Version { get; private set; }
        /// <summary>The encoder's effort: version 1 from 1 to the highest level, version 2 only 1.</summary>
        public uint Level { get; set; }
        public uint WindowLog { get; set; }
        /// <summary>Version 1 only.</summary>
        public uint TableLog { get; set; }
        /// <summary>The largest packet in bytes.</summary>
        public uint MaxPacket { get; set; }
        /// <summary>The decoder's ring for version 1; version 2 uses WindowLog.</summary>
        public uint DecoderWindowLog { get; set; }

        /// <summary>The library's defaults, its default version included.</summary>
        public Parameters() : this(0) { }

        /// <summary>The defaults of a stream of this version (1 or 2; 0 for the library's default).</summary>
        public Parameters(int version)
        {
            Version = version;
            Assign(Resolve());
        }

        internal Parameters(NativeParams resolved)
        {
            Assign(resolved);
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

        /// <summary>Checked, with every default filled in; throws for values out of range.</summary>
        internal unsafe NativeParams Resolve()
        {
            NativeParams native = ToNative();
            NativeParams resolved;
            NativeError error;
            int code = Native.ParamsResolve(ref native, out resolved, &error);
            if (code != ErrorCode.Ok) throw NuvreducException.From(code, &error);
            return resolved;
        }

        private void Assign(NativeParams native)
        {
            Version = native.Version;
            Level = native.Level;
            WindowLog = native.WindowLog;
            TableLog = native.TableLog;
            MaxPacket = native.MaxPacket;
            DecoderWindowLog = native.DecoderWindowLog;
        }

        public override string ToString()
        {
            return string.Format("version {0} level {1} windowLog {2} tableLog {3} maxPacket {4} decoderWindowLog {5}",
                                 Version, Level, WindowLog, TableLog, MaxPacket, DecoderWindowLog);
        }
    }
}
