// module.cpp - the Python module nuvreduc over the C++ stream and container API
//
//   compress(data, format=0, level=0, window_log=0, table_log=0, max_packet=0) -> bytes
//   decompress(data, max_length=0) -> bytes
//   Encoder(format=0, level=0, window_log=0, table_log=0, max_packet=0, decoder_window_log=0)
//       .encode(message) -> list[bytes], .reset(), .params, .memory_bytes
//   Decoder(same parameters).expand(packet) -> bytes, .reset(), .params, .memory_bytes
//
// A parameter of 0 means the library's default, and .params holds every
// parameter by the constructors' names, so Decoder(**encoder.params) is the
// encoder's peer.  Failures raise nuvreduc.Error, a ValueError, with the
// library's message and, in .code, the short name of its code ("packet
// refused", "checksum mismatch", ...).  An empty packet is refused like
// any damaged one.  The work runs
// with the GIL released; an Encoder or Decoder that another thread is using
// refuses the call instead of racing it.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "nuvreduc/one_shot.hpp"
#include "nuvreduc/stream.hpp"
#include "nuvreduc/version.h"

namespace py = pybind11;

namespace {

using nuvreduc::Status;
using nuvreduc::StreamParams;

class Error : public std::exception {
public:
    explicit Error(std::string message, std::string code = nuvreduc::ErrorCodeName(nuvreduc::ErrorCode::kBadParameters))
        : message_(std::move(message)), code_(std::move(code)) {}
    explicit Error(const Status& status) : Error(status.message(), nuvreduc::ErrorCodeName(status.code())) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& code() const { return code_; }

private:
    std::string message_;
    std::string code_;
};

// A bytes-like object's bytes, held for the duration of one call.  Any
// C-contiguous buffer will do, whatever its item type (an array('i') is
// its bytes), as for the standard library's codecs; another one raises the
// BufferError that Python's buffer protocol sets, as theirs do.
class Bytes {
public:
    explicit Bytes(const py::buffer& buffer) {
        if (PyObject_GetBuffer(buffer.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~Bytes() { PyBuffer_Release(&view_); }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    std::span<const uint8_t> span() const {
        return {static_cast<const uint8_t*>(view_.buf), static_cast<size_t>(view_.len)};
    }

private:
    Py_buffer view_{};
};

// Copies into a new Python object, so the GIL must be held here.
py::bytes ToBytes(std::span<const uint8_t> bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A parameter as the library takes it: any Python int, so that one too
// large for a C long is an Error like any other out-of-range value.
uint32_t Field(const py::int_& value, const char* name, uint32_t max = UINT32_MAX) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || v < 0 || static_cast<unsigned long long>(v) > max)
        throw Error(std::string(name) + " " + std::string(py::str(static_cast<py::handle>(value))) + " is out of range");
    return static_cast<uint32_t>(v);
}

StreamParams MakeParams(const py::int_& format, const py::int_& level, const py::int_& windowLog,
                        const py::int_& tableLog, const py::int_& maxPacket, const py::int_& decoderWindowLog) {
    StreamParams p;
    p.version = static_cast<int32_t>(Field(format, "format", INT32_MAX));
    p.level = Field(level, "level");
    p.windowLog = Field(windowLog, "window_log");
    p.tableLog = Field(tableLog, "table_log");
    p.maxPacket = Field(maxPacket, "max_packet");
    p.decoderWindowLog = Field(decoderWindowLog, "decoder_window_log");
    return p;
}

py::dict ParamsDict(const StreamParams& p) {
    py::dict d;
    d["format"] = p.version;
    d["level"] = p.level;
    d["window_log"] = p.windowLog;
    d["table_log"] = p.tableLog;
    d["max_packet"] = p.maxPacket;
    d["decoder_window_log"] = p.decoderWindowLog;
    return d;
}

void Check(const Status& status) {
    if (!status) throw Error(status);
}

// Marks an object in use while a call runs without the GIL; checked and set
// with the GIL held, so two threads cannot both pass.
class Busy {
public:
    explicit Busy(bool* flag) : flag_(flag) {
        if (*flag_) throw Error("in use by another thread", "in use");
        *flag_ = true;
    }
    ~Busy() { *flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool* flag_;
};

// What the Encoder and the Decoder share: creation from the parameters,
// reset, the resolved parameters and the in-use flag.
template <typename Stream>
class StreamObject {
public:
    StreamObject(const py::int_& format, const py::int_& level, const py::int_& windowLog, const py::int_& tableLog,
                 const py::int_& maxPacket, const py::int_& decoderWindowLog) {
        Status status;
        auto stream =
            Stream::Create(MakeParams(format, level, windowLog, tableLog, maxPacket, decoderWindowLog), &status);
        Check(status);
        stream_.emplace(std::move(*stream));
    }

    void reset() {
        Busy busy(&busy_);
        stream_->reset();
    }
    py::dict params() const { return ParamsDict(stream_->params()); }
    size_t memoryBytes() const { return stream_->memoryBytes(); }

protected:
    std::optional<Stream> stream_;
    bool busy_ = false;
};

class PyEncoder : public StreamObject<nuvreduc::Encoder> {
public:
    using StreamObject::StreamObject;

    py::list encode(const py::buffer& message) {
        // Taken before the buffer is requested; if Bytes then throws, the destructor clears the
        // flag again.
        Busy busy(&busy_);
        Bytes input(message);
        std::vector<std::vector<uint8_t>> packets;
        Status status;
        {
            // Only the C++ call runs without the GIL. The block ends before Check and the list,
            // and input outlives it, because raising, building Python objects and releasing the
            // buffer need the GIL back.
            py::gil_scoped_release release;
            status = stream_->encode(input.span(), &packets);
        }
        Check(status);
        py::list list;
        // One bytes object for each packet, since expand() takes one whole packet at a time and
        // joined packets would lose their boundaries.
        for (const auto& packet : packets) list.append(ToBytes(packet));
        return list;
    }
};

class PyDecoder : public StreamObject<nuvreduc::Decoder> {
public:
    using StreamObject::StreamObject;

    // Same order as encode(): mark busy, pin the buffer, expand without the GIL, then report or
    // copy. On an error, whatever is in out is dropped.
    py::bytes expand(const py::buffer& packet) {
        Busy busy(&busy_);
        Bytes input(packet);
        std::vector<uint8_t> out;
        Status status;
        {
            py::gil_scoped_release release;
            status = stream_->expand(input.span(), &out);
        }
        Check(status);
        return ToBytes(out);
    }
};

py::bytes Compress(const py::buffer& data, const py::int_& format, const py::int_& level, const py::int_& windowLog,
                   const py::int_& tableLog, const py::int_& maxPacket) {
    const StreamParams params = MakeParams(format, level, windowLog, tableLog, maxPacket, py::int_(0));
    Bytes input(data);
    std::vector<uint8_t> out;
    Status status;
    {
        py::gil_scoped_release release;
        status = nuvreduc::container::Compress(input.span(), params, &out);
    }
    Check(status);
    return ToBytes(out);
}

// zlib's max_length: 0 is no limit, a negative one is refused, and one
// beyond 64 bits limits nothing that memory could hold.
uint64_t MaxLength(const py::int_& value) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow > 0) return UINT64_MAX;
    if (overflow < 0 || v < 0) throw Error("max_length must not be negative");
    return v == 0 ? UINT64_MAX : static_cast<uint64_t>(v);
}

py::bytes Decompress(const py::buffer& data, const py::int_& maxLength) {
    const uint64_t limit = MaxLength(maxLength);
    Bytes input(data);
    std::vector<uint8_t> out;
    Status status;
    {
        py::gil_scoped_release release;
        status = nuvreduc::container::Decompress(input.span(), limit, &out);
    }
    Check(status);
    return ToBytes(out);
}

}  // namespace

PYBIND11_MODULE(nuvreduc, m) {
    m.doc() = "Streaming compression: packets of two formats and the .nuvr container";
    m.attr("__version__") = NUVREDUC_VERSION_STRING;
    // Error instances carry the code's name in .code.
    static py::exception<Error> errorType(m, "Error", PyExc_ValueError);
    errorType.attr("code") = py::none();
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Error& e) {
            py::object error = py::handle(errorType.ptr())(e.what());
            error.attr("code") = e.code();
            PyErr_SetObject(errorType.ptr(), error.ptr());
        }
    });

    m.def("compress", &Compress, py::arg("data"), py::arg("format") = 0, py::arg("level") = 0,
          py::arg("window_log") = 0, py::arg("table_log") = 0, py::arg("max_packet") = 0,
          "Compresses data into a .nuvr container; 0 means the library's default, and a version 2 window is fitted "
          "to the data's length.");
    m.def("decompress", &Decompress, py::arg("data"), py::arg("max_length") = 0,
          "Checks and expands a whole .nuvr container; content longer than max_length (when not 0) raises Error "
          "as soon as the decoding passes it.");

    py::class_<PyEncoder>(m, "Encoder", "Turns messages into packets, keeping history from message to message.")
        .def(py::init<py::int_, py::int_, py::int_, py::int_, py::int_, py::int_>(), py::arg("format") = 0,
             py::arg("level") = 0, py::arg("window_log") = 0, py::arg("table_log") = 0, py::arg("max_packet") = 0,
             py::arg("decoder_window_log") = 0)
        .def("encode", &PyEncoder::encode, py::arg("message"),
             "Returns the packets that carry the message; the peer can expand all of it from them.")
        .def("reset", &PyEncoder::reset, "Starts a new stream with the same parameters.")
        .def_property_readonly("params", &PyEncoder::params)
        .def_property_readonly("memory_bytes", &PyEncoder::memoryBytes,
                               "The bytes the encoder holds: its state block and its packet buffer.");

    py::class_<PyDecoder>(m, "Decoder", "Turns the packets of an Encoder with the same parameters back into bytes.")
        .def(py::init<py::int_, py::int_, py::int_, py::int_, py::int_, py::int_>(), py::arg("format") = 0,
             py::arg("level") = 0, py::arg("window_log") = 0, py::arg("table_log") = 0, py::arg("max_packet") = 0,
             py::arg("decoder_window_log") = 0)
        .def("expand", &PyDecoder::expand, py::arg("packet"),
             "Expands one whole packet; a damaged, cut or empty one raises Error and stops the decoder until reset.")
        .def("reset", &PyDecoder::reset, "Starts a new stream with the same parameters.")
        .def_property_readonly("params", &PyDecoder::params)
        .def_property_readonly("memory_bytes", &PyDecoder::memoryBytes, "The bytes the decoder holds: its state block.");
}
