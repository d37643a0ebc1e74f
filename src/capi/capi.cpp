// capi.cpp - the C interface over the C++ stream and container layers
//
// Every entry checks its arguments, then runs the C++ call inside Guard,
// which turns a thrown exception (only bad_alloc is expected) into an error
// code, so nothing is ever thrown across the interface.  Output that does
// not fit the caller's buffer is held in the handle and delivered by the
// next call, so nothing that the stream already produced is lost.
#include "nuvreduc/capi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nuvreduc/container.hpp"
#include "nuvreduc/one_shot.hpp"
#include "nuvreduc/stream.hpp"

// Lets C callers compress and expand messages packet by packet, or whole buffers at once as
// containers. Arguments are checked first, parameters and spans are converted to their C++ forms,
// and the resulting Status becomes an int code with an optional message. Streaming calls share
// state through the handle: encoding or expanding with a buffer fills the held vectors and then
// delivers from them, while the sink variants bypass them. Undelivered output blocks new input
// until it is fetched with a null message or packet, or dropped by a reset. The container calls
// keep nothing between calls.
struct nuvreduc_encoder {
    explicit nuvreduc_encoder(nuvreduc::Encoder made) : encoder(std::move(made)) {}
    nuvreduc::Encoder encoder;
    std::vector<uint8_t> heldBytes;  // packets that did not fit, one after another
    std::vector<size_t> heldLengths;
};

// Wraps one decoder with the output of at most one packet. A non-empty held means that packet's
// bytes still await delivery, and both expand calls refuse a new packet until then.
struct nuvreduc_decoder {
    explicit nuvreduc_decoder(nuvreduc::Decoder made) : decoder(std::move(made)) {}
    nuvreduc::Decoder decoder;
    std::vector<uint8_t> held;  // expanded bytes that did not fit
};

namespace {

using nuvreduc::ErrorCode;
using nuvreduc::Status;
using nuvreduc::StreamParams;

// Returns the code whether or not the caller passed an error struct, so callers can write return
// Report(...) in one step.
int Report(nuvreduc_error* error, int code, const std::string& message) {
    if (error) {
        error->code = code;
        // The text goes in as an argument to "%s", so a percent sign in it is not read as a
        // format. A message longer than the array is cut and still ends in a null byte.
        std::snprintf(error->message, sizeof error->message, "%s", message.c_str());
    }
    return code;
}

int Ok(nuvreduc_error* error) { return Report(error, NUVREDUC_OK, ""); }

int CodeOf(ErrorCode code) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new ErrorCode. Any value without a return of its own leaves the switch and becomes the
    // internal error.
    switch (code) {
        case ErrorCode::kOk: return NUVREDUC_OK;
        case ErrorCode::kBadParameters: return NUVREDUC_ERROR_BAD_PARAMETERS;
        case ErrorCode::kOutOfMemory: return NUVREDUC_ERROR_OUT_OF_MEMORY;
        case ErrorCode::kPacketRefused: return NUVREDUC_ERROR_PACKET_REFUSED;
        case ErrorCode::kOverrun: return NUVREDUC_ERROR_OVERRUN;
        case ErrorCode::kNoProgress: return NUVREDUC_ERROR_NO_PROGRESS;
        case ErrorCode::kBadPacket: return NUVREDUC_ERROR_BAD_PACKET;
        case ErrorCode::kSinkFailed: return NUVREDUC_ERROR_SINK_FAILED;
        // Decompression into a buffer that is too small reports the same code as the delivery
        // functions do, so a C caller handles one "too small" case everywhere.
        case ErrorCode::kContentTooLong: return NUVREDUC_ERROR_BUFFER_TOO_SMALL;
        // Both states share one C code, so only the message text can tell them apart.
        case ErrorCode::kStopped:
        case ErrorCode::kMovedFrom: return NUVREDUC_ERROR_STOPPED;
        case ErrorCode::kBadMagic: return NUVREDUC_ERROR_NOT_A_CONTAINER;
        case ErrorCode::kUnknownFormatVersion: return NUVREDUC_ERROR_UNKNOWN_FORMAT_VERSION;
        case ErrorCode::kBadHeader: return NUVREDUC_ERROR_BAD_HEADER;
        case ErrorCode::kTruncated: return NUVREDUC_ERROR_TRUNCATED;
        case ErrorCode::kBadRecord: return NUVREDUC_ERROR_BAD_RECORD;
        case ErrorCode::kLengthMismatch: return NUVREDUC_ERROR_LENGTH_MISMATCH;
        case ErrorCode::kChecksumMismatch: return NUVREDUC_ERROR_CHECKSUM_MISMATCH;
        case ErrorCode::kTrailingData: return NUVREDUC_ERROR_TRAILING_DATA;
        case ErrorCode::kReadFailed:  // the C API reads only memory
        case ErrorCode::kFileError:   // and opens no file
        case ErrorCode::kFirstCallerCode: break;
    }
    return NUVREDUC_ERROR_INTERNAL;
}

int FromStatus(const Status& status, nuvreduc_error* error) {
    // A Status tests true on success. The success path also writes to the error struct, so a
    // reused struct does not keep the code of an earlier failure.
    return status ? Ok(error) : Report(error, CodeOf(status.code()), status.message());
}

int NullPointer(nuvreduc_error* error, const char* what) {
    return Report(error, NUVREDUC_ERROR_NULL_POINTER, std::string(what) + " is null");
}

// A data pointer may be null only with a length of 0.
bool BadSpan(const void* data, size_t length) { return data == nullptr && length != 0; }

std::span<const uint8_t> Bytes(const void* data, size_t length) {
    // Length 0 gives an empty span whatever the pointer is, so null and non-null empty inputs look
    // alike from here on. A function that treats null specially must test the raw pointer itself.
    return length == 0 ? std::span<const uint8_t>() : std::span(static_cast<const uint8_t*>(data), length);
}

// Runs the body and passes its code through. Only exceptions are translated here; a failing Status
// has already been reported by the body.
template <typename Body>
int Guard(nuvreduc_error* error, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Report(error, NUVREDUC_ERROR_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        return Report(error, NUVREDUC_ERROR_INTERNAL, "internal error");
    }
}

StreamParams ToStream(const nuvreduc_params* params) {
    StreamParams p;
    // Null params mean the defaults of StreamParams, which is how the create and compress calls
    // accept a null pointer.
    if (params == nullptr) return p;
    p.version = params->version;
    p.level = params->level;
    p.windowLog = params->windowLog;
    p.tableLog = params->tableLog;
    p.maxPacket = params->maxPacket;
    p.decoderWindowLog = params->decoderWindowLog;
    return p;
}

nuvreduc_params FromStream(const StreamParams& p) {
    // The values are matched to the fields by position, so their order must follow the declaration
    // of nuvreduc_params. A field added there needs a place both here and in ToStream.
    return nuvreduc_params{p.version, p.level, p.windowLog, p.tableLog, p.maxPacket, p.decoderWindowLog};
}

nuvreduc::ByteSink SinkOf(nuvreduc_sink sink, void* context) {
    // The C sink returns 0 to go on, the C++ sink returns true to go on, hence the comparison. The
    // context pointer is only passed along, so what it points to must outlive the call.
    return [sink, context](std::span<const uint8_t> bytes) { return sink(context, bytes.data(), bytes.size()) == 0; };
}

// Builds the C++ instance, then the handle around it; *handle stays null on
// failure.
template <typename Stream, typename Handle>
int Create(const nuvreduc_params* params, Handle** handle, nuvreduc_error* error) {
    *handle = nullptr;
    return Guard(error, [&] {
        Status status;
        auto made = Stream::Create(ToStream(params), &status);
        // The handle is allocated only after the stream exists, so a refused parameter set leaves
        // nothing to free.
        if (!made) return FromStatus(status, error);
        *handle = new (std::nothrow) Handle(std::move(*made));
        // The nothrow new answers a failed allocation with null instead of an exception, so it is
        // reported here and not by Guard.
        if (*handle == nullptr) return Report(error, NUVREDUC_ERROR_OUT_OF_MEMORY, "out of memory");
        return Ok(error);
    });
}

int DeliverPackets(nuvreduc_encoder* encoder, nuvreduc_packets* out, nuvreduc_error* error) {
    // Size and count are set before the room is tested, so a refused caller learns what to
    // allocate. With packets of 700 and 500 bytes held and a capacity of 1000, the call reports
    // size 1200 and count 2, copies nothing and keeps both packets for the next call.
    out->size = encoder->heldBytes.size();
    out->count = encoder->heldLengths.size();
    if (out->size > out->capacity || out->count > out->maxCount)
        return Report(error, NUVREDUC_ERROR_BUFFER_TOO_SMALL,
                      "the packets need " + std::to_string(out->size) + " bytes and " + std::to_string(out->count) +
                          " lengths; room for " + std::to_string(out->capacity) + " and " +
                          std::to_string(out->maxCount) + " given");
    // A size of 0 may come with a null data pointer, which memcpy must not be given. With a larger
    // size, capacity is non-zero too, and the entry has already refused a null pointer for that.
    if (out->size != 0) std::memcpy(out->data, encoder->heldBytes.data(), out->size);
    std::copy(encoder->heldLengths.begin(), encoder->heldLengths.end(), out->lengths);
    // The packets are dropped only once copied. Clearing a vector keeps its allocation, so later
    // messages can reuse it.
    encoder->heldBytes.clear();
    encoder->heldLengths.clear();
    return Ok(error);
}

// Delivers all or nothing. With 300 bytes held and a capacity of 256, it sets written to 300,
// returns the too-small code and leaves held as it was, so a second call with room for 300
// succeeds if the vector outlives the first.
int DeliverBytes(std::vector<uint8_t>* held, void* out, size_t capacity, size_t* written, nuvreduc_error* error) {
    *written = held->size();
    if (held->size() > capacity)
        return Report(error, NUVREDUC_ERROR_BUFFER_TOO_SMALL,
                      "the output needs " + std::to_string(held->size()) + " bytes; room for " +
                          std::to_string(capacity) + " given");
    if (!held->empty()) std::memcpy(out, held->data(), held->size());
    held->clear();
    return Ok(error);
}

}  // namespace

extern "C" {

const char* nuvreduc_code_name(int code) {
    // The names are string literals: the result is never null, and the caller must not free it.
    switch (code) {
        case NUVREDUC_OK: return "ok";
        case NUVREDUC_ERROR_BAD_PARAMETERS: return "bad parameters";
        case NUVREDUC_ERROR_OUT_OF_MEMORY: return "out of memory";
        case NUVREDUC_ERROR_PACKET_REFUSED: return "packet refused";
        case NUVREDUC_ERROR_OVERRUN: return "decoder ring overrun";
        case NUVREDUC_ERROR_NO_PROGRESS: return "encoder made no progress";
        case NUVREDUC_ERROR_BAD_PACKET: return "bad packet length";
        case NUVREDUC_ERROR_SINK_FAILED: return "sink stopped the stream";
        case NUVREDUC_ERROR_STOPPED: return "stopped by an earlier error";
        case NUVREDUC_ERROR_NULL_POINTER: return "null pointer";
        case NUVREDUC_ERROR_BUFFER_TOO_SMALL: return "buffer too small";
        case NUVREDUC_ERROR_OUTPUT_PENDING: return "output pending";
        case NUVREDUC_ERROR_BAD_CONTAINER: return "bad container";
        case NUVREDUC_ERROR_INTERNAL: return "internal error";
        case NUVREDUC_ERROR_NOT_A_CONTAINER: return "not a container";
        case NUVREDUC_ERROR_UNKNOWN_FORMAT_VERSION: return "unknown container format version";
        case NUVREDUC_ERROR_BAD_HEADER: return "bad container header";
        case NUVREDUC_ERROR_TRUNCATED: return "truncated container";
        case NUVREDUC_ERROR_BAD_RECORD: return "bad container record";
        case NUVREDUC_ERROR_LENGTH_MISMATCH: return "content length mismatch";
        case NUVREDUC_ERROR_CHECKSUM_MISMATCH: return "checksum mismatch";
        case NUVREDUC_ERROR_TRAILING_DATA: return "data after the container";
        default: return "unknown code";
    }
}

const char* nuvreduc_version_string(void) { return NUVREDUC_VERSION_STRING; }
unsigned nuvreduc_version_number(void) { return NUVREDUC_VERSION_NUMBER; }

int nuvreduc_params_resolve(const nuvreduc_params* params, nuvreduc_params* resolved, nuvreduc_error* error) {
    // Null is refused here, although the create calls take it as a request for the defaults.
    if (params == nullptr) return NullPointer(error, "params");
    if (resolved == nullptr) return NullPointer(error, "resolved");
    return Guard(error, [&] {
        StreamParams p;
        Status status = nuvreduc::ResolveParams(ToStream(params), &p);
        // The result goes through a local and is stored only on success, so a failure leaves the
        // caller's struct untouched, and params and resolved may point to the same struct.
        if (status) *resolved = FromStream(p);
        return FromStatus(status, error);
    });
}

int nuvreduc_encoder_create(const nuvreduc_params* params, nuvreduc_encoder** encoder, nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    return Create<nuvreduc::Encoder>(params, encoder, error);
}

void nuvreduc_encoder_destroy(nuvreduc_encoder* encoder) { delete encoder; }

int nuvreduc_encoder_reset(nuvreduc_encoder* encoder, nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    // Held packets belong to the stream being abandoned, so they go with it; left in place, they
    // would make the next message fail as output pending.
    encoder->encoder.reset();
    encoder->heldBytes.clear();
    encoder->heldLengths.clear();
    return Ok(error);
}

int nuvreduc_encoder_params(const nuvreduc_encoder* encoder, nuvreduc_params* params, nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    if (params == nullptr) return NullPointer(error, "params");
    *params = FromStream(encoder->encoder.params());
    return Ok(error);
}

int nuvreduc_encoder_encode_to(nuvreduc_encoder* encoder, const void* message, size_t length, nuvreduc_sink sink,
                               void* context, nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    if (BadSpan(message, length)) return NullPointer(error, "message");
    if (sink == nullptr) return NullPointer(error, "sink");
    // Sending a new message to the sink now would let its packets overtake the held ones. Here a
    // null message of length 0 is encoded as an empty message; it does not ask for held packets as
    // it does in nuvreduc_encoder_encode.
    if (!encoder->heldLengths.empty())
        return Report(error, NUVREDUC_ERROR_OUTPUT_PENDING, "packets of an earlier message are not yet taken");
    return Guard(error, [&] {
        return FromStatus(encoder->encoder.encode(Bytes(message, length), SinkOf(sink, context)), error);
    });
}

int nuvreduc_encoder_encode(nuvreduc_encoder* encoder, const void* message, size_t length, nuvreduc_packets* out,
                            nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    if (BadSpan(message, length)) return NullPointer(error, "message");
    if (out == nullptr) return NullPointer(error, "out");
    if (BadSpan(out->data, out->capacity)) return NullPointer(error, "out->data");
    if (BadSpan(out->lengths, out->maxCount)) return NullPointer(error, "out->lengths");
    out->size = out->count = 0;
    // A null message asks for held packets only; any other, even an empty
    // one, is a message to encode.
    const bool deliverOnly = message == nullptr;
    if (!encoder->heldLengths.empty() && !deliverOnly)
        return Report(error, NUVREDUC_ERROR_OUTPUT_PENDING,
                      "packets of an earlier message are not yet taken: call again with a null message");
    return Guard(error, [&] {
        // Encoding is skipped when packets are held, since the check above lets only a null
        // message get this far with any. A null message with nothing held delivers zero packets
        // and succeeds.
        if (encoder->heldLengths.empty() && !deliverOnly) {
            Status status = encoder->encoder.encode(Bytes(message, length), [encoder](std::span<const uint8_t> packet) {
                // Packets are joined without separators, so packet i starts at the sum of the
                // lengths before it. Both vectors must therefore grow and be cleared together.
                encoder->heldBytes.insert(encoder->heldBytes.end(), packet.begin(), packet.end());
                encoder->heldLengths.push_back(packet.size());
                return true;
            });
            // A message that fails part way delivers none of its packets. Those already collected
            // are dropped so that they are not handed out later as pending output.
            if (!status) {
                encoder->heldBytes.clear();
                encoder->heldLengths.clear();
                return FromStatus(status, error);
            }
        }
        return DeliverPackets(encoder, out, error);
    });
}

int nuvreduc_decoder_create(const nuvreduc_params* params, nuvreduc_decoder** decoder, nuvreduc_error* error) {
    if (decoder == nullptr) return NullPointer(error, "decoder");
    return Create<nuvreduc::Decoder>(params, decoder, error);
}

void nuvreduc_decoder_destroy(nuvreduc_decoder* decoder) { delete decoder; }

int nuvreduc_decoder_reset(nuvreduc_decoder* decoder, nuvreduc_error* error) {
    if (decoder == nullptr) return NullPointer(error, "decoder");
    decoder->decoder.reset();
    decoder->held.clear();
    return Ok(error);
}

int nuvreduc_decoder_expand_to(nuvreduc_decoder* decoder, const void* packet, size_t length, nuvreduc_sink sink,
                               void* context, nuvreduc_error* error) {
    if (decoder == nullptr) return NullPointer(error, "decoder");
    if (BadSpan(packet, length)) return NullPointer(error, "packet");
    if (sink == nullptr) return NullPointer(error, "sink");
    // Bytes sent to the sink now would arrive ahead of the held bytes of an earlier packet.
    if (!decoder->held.empty())
        return Report(error, NUVREDUC_ERROR_OUTPUT_PENDING, "bytes of an earlier packet are not yet taken");
    return Guard(error, [&] {
        return FromStatus(decoder->decoder.expand(Bytes(packet, length), SinkOf(sink, context)), error);
    });
}

int nuvreduc_decoder_expand(nuvreduc_decoder* decoder, const void* packet, size_t length, void* out,
                            size_t capacity, size_t* written, nuvreduc_error* error) {
    if (decoder == nullptr) return NullPointer(error, "decoder");
    if (BadSpan(packet, length)) return NullPointer(error, "packet");
    if (BadSpan(out, capacity)) return NullPointer(error, "out");
    if (written == nullptr) return NullPointer(error, "written");
    *written = 0;
    // A null packet asks for held bytes only (none held: nothing to do).
    // Any other is a packet, and an empty one is refused as the stream
    // refuses it: no packet of either format is empty.
    const bool deliverOnly = packet == nullptr;
    if (!decoder->held.empty() && !deliverOnly)
        return Report(error, NUVREDUC_ERROR_OUTPUT_PENDING,
                      "bytes of an earlier packet are not yet taken: call again with a null packet");
    return Guard(error, [&] {
        // Held is empty whenever a packet is expanded, so it never mixes the output of two
        // packets. After a too-small error the packet must not be passed again: the decoder has
        // already taken it, and a null packet fetches its bytes.
        if (decoder->held.empty() && !deliverOnly) {
            Status status = decoder->decoder.expand(Bytes(packet, length), &decoder->held);
            if (!status) {
                // Bytes produced before the failure are discarded, leaving nothing pending and
                // written at 0.
                decoder->held.clear();
                return FromStatus(status, error);
            }
        }
        return DeliverBytes(&decoder->held, out, capacity, written, error);
    });
}

int nuvreduc_encoder_bound(const nuvreduc_encoder* encoder, size_t length, size_t* bytes, size_t* count,
                           nuvreduc_error* error) {
    if (encoder == nullptr) return NullPointer(error, "encoder");
    if (bytes == nullptr) return NullPointer(error, "bytes");
    if (count == nullptr) return NullPointer(error, "count");
    const nuvreduc::PacketsBound bound = nuvreduc::MessagePacketsBound(encoder->encoder.params(), length);
    // UINT64_MAX is tested separately because where size_t has 64 bits it equals SIZE_MAX and
    // would pass the first comparison.
    if (bound.bytes > SIZE_MAX || bound.count > SIZE_MAX || bound.bytes == UINT64_MAX)
        return Report(error, NUVREDUC_ERROR_BAD_PARAMETERS,
                      "the packets of a message of " + std::to_string(length) + " bytes have no bound in a size_t");
    *bytes = static_cast<size_t>(bound.bytes);
    *count = static_cast<size_t>(bound.count);
    return Ok(error);
}

int nuvreduc_decoder_bound(const nuvreduc_decoder* decoder, size_t* bytes, nuvreduc_error* error) {
    if (decoder == nullptr) return NullPointer(error, "decoder");
    if (bytes == nullptr) return NullPointer(error, "bytes");
    *bytes = nuvreduc::PacketExpansionBound(decoder->decoder.params());
    return Ok(error);
}

// Counts what the inner encoder reports, without the held vectors of the handle. A null handle
// gives 0.
size_t nuvreduc_encoder_memory(const nuvreduc_encoder* encoder) { return encoder ? encoder->encoder.memoryBytes() : 0; }
size_t nuvreduc_decoder_memory(const nuvreduc_decoder* decoder) { return decoder ? decoder->decoder.memoryBytes() : 0; }

size_t nuvreduc_compress_bound(const nuvreduc_params* params, size_t length) {
    const uint64_t bound = nuvreduc::container::CompressBound(ToStream(params), length);
    // A return of 0 means that the bound does not fit: with a 32-bit size_t, a bound of 2^32 bytes
    // or more gives 0, not a truncated value.
    return bound > SIZE_MAX ? 0 : static_cast<size_t>(bound);
}

int nuvreduc_compress(const nuvreduc_params* params, const void* input, size_t length, void* out, size_t capacity,
                      size_t* written, nuvreduc_error* error) {
    if (BadSpan(input, length)) return NullPointer(error, "input");
    if (BadSpan(out, capacity)) return NullPointer(error, "out");
    if (written == nullptr) return NullPointer(error, "written");
    *written = 0;
    return Guard(error, [&] {
        std::vector<uint8_t> container;
        const Status status = nuvreduc::container::Compress(Bytes(input, length), ToStream(params), &container);
        if (!status) return FromStatus(status, error);
        // The container is a local vector, so after a too-small error it is gone. Written then
        // tells the size needed, and the caller must compress again with that much room.
        return DeliverBytes(&container, out, capacity, written, error);
    });
}

int nuvreduc_decompress(const void* input, size_t length, void* out, size_t capacity, size_t* written,
                        nuvreduc_error* error) {
    if (BadSpan(input, length)) return NullPointer(error, "input");
    if (BadSpan(out, capacity)) return NullPointer(error, "out");
    if (written == nullptr) return NullPointer(error, "written");
    *written = 0;
    // Decoded straight into `out`: nothing beyond capacity is held.
    return Guard(error, [&] {
        uint64_t content = 0;
        const std::span<uint8_t> room = capacity == 0 ? std::span<uint8_t>() : std::span(static_cast<uint8_t*>(out), capacity);
        const Status status = nuvreduc::container::DecompressInto(Bytes(input, length), room, &content);
        // On the too-long error written carries the reported content length, so a caller with room
        // for 100 bytes and a content of 250 reads 250 and can retry with the whole input. After
        // any other failure it stays 0.
        if (status.ok() || status.code() == ErrorCode::kContentTooLong)
            *written = content > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(content);
        return FromStatus(status, error);
    });
}

}  // extern "C"
