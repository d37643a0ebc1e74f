// status.cpp - the names of the stream layer's error codes
#include "nuvreduc/stream.hpp"

namespace nuvreduc {

// Gives a short fixed phrase for an error code of the stream layer through one switch. The phrases
// are string literals, so the pointer returned stays valid for the whole run and is not to be
// freed.
const char* ErrorCodeName(ErrorCode code) {
    switch (code) {
        case ErrorCode::kOk: return "ok";
        case ErrorCode::kBadParameters: return "bad parameters";
        case ErrorCode::kOutOfMemory: return "out of memory";
        case ErrorCode::kPacketRefused: return "packet refused";
        case ErrorCode::kOverrun: return "decoder ring overrun";
        case ErrorCode::kNoProgress: return "encoder made no progress";
        case ErrorCode::kBadPacket: return "bad packet length";
        case ErrorCode::kSinkFailed: return "sink stopped the stream";
        case ErrorCode::kContentTooLong: return "content too long";
        case ErrorCode::kStopped: return "stopped by an earlier error";
        case ErrorCode::kMovedFrom: return "moved from";
        case ErrorCode::kBadMagic: return "not a container";
        case ErrorCode::kUnknownFormatVersion: return "unknown container format version";
        case ErrorCode::kBadHeader: return "bad container header";
        case ErrorCode::kTruncated: return "truncated container";
        case ErrorCode::kBadRecord: return "bad container record";
        case ErrorCode::kLengthMismatch: return "content length mismatch";
        case ErrorCode::kChecksumMismatch: return "checksum mismatch";
        case ErrorCode::kTrailingData: return "data after the container";
        case ErrorCode::kReadFailed: return "read failed";
        case ErrorCode::kFileError: return "file error";
        // Marks where the callers' codes begin and is no error itself, so it leaves the switch and
        // shares the answer below with values that have no case. There is no default label, so a
        // compiler that warns about unhandled enumerators can point at a code added without a
        // phrase.
        case ErrorCode::kFirstCallerCode: break;
    }
    return "caller's own code";
}


}  // namespace nuvreduc
