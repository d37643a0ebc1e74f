/* capi.h - the C interface to the stream layer: encoders, decoders and the
 * .nuvr container for any language with a C foreign-function interface
 *
 * An encoder turns messages into packets, a decoder turns packets back into
 * bytes; both keep their history from call to call, as the two ends of one
 * stream.  Packets carry no length of their own: the caller keeps each
 * packet's length beside it and hands the packets to the decoder in the
 * order written.
 *
 * Every function returns NUVREDUC_OK (0) or an error code and, when `error`
 * is not null, fills it in with the code and a message in words.  Nothing
 * is thrown.  Every pointer argument is checked: a null pointer is an error
 * (NUVREDUC_ERROR_NULL_POINTER) except where a function says otherwise, and
 * a null data pointer is accepted only with a length of 0.  An encoder or a
 * decoder serves one call at a time; separate ones may run on separate
 * threads. */
#ifndef NUVREDUC_CAPI_H
#define NUVREDUC_CAPI_H

#include <stddef.h>
#include <stdint.h>

#include "nuvreduc/export.h"
#include "nuvreduc/version.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    NUVREDUC_OK = 0,
    /* From the stream layer. */
    NUVREDUC_ERROR_BAD_PARAMETERS = 1,  /* version, level, windowLog, tableLog or maxPacket out of range */
    NUVREDUC_ERROR_OUT_OF_MEMORY = 2,
    NUVREDUC_ERROR_PACKET_REFUSED = 3,  /* the decoder refused a packet */
    NUVREDUC_ERROR_OVERRUN = 4,         /* a packet expanded to more than the decoder's ring holds */
    NUVREDUC_ERROR_NO_PROGRESS = 5,     /* the encoder consumed nothing although input was pending */
    NUVREDUC_ERROR_BAD_PACKET = 6,      /* the encoder reported a packet length outside its buffer */
    NUVREDUC_ERROR_SINK_FAILED = 7,     /* the caller's sink asked to stop */
    NUVREDUC_ERROR_STOPPED = 8,         /* an earlier error stopped this encoder or decoder: reset it */
    /* From this interface. */
    NUVREDUC_ERROR_NULL_POINTER = 20,
    NUVREDUC_ERROR_BUFFER_TOO_SMALL = 21, /* the sizes needed are written back; nothing is lost */
    NUVREDUC_ERROR_OUTPUT_PENDING = 22,   /* output held from a call whose buffer was too small */
    NUVREDUC_ERROR_BAD_CONTAINER = 23,    /* no longer returned: the container's errors have the codes below */
    NUVREDUC_ERROR_INTERNAL = 24,
    /* From the .nuvr container, one code for each way it fails to check out. */
    NUVREDUC_ERROR_NOT_A_CONTAINER = 25,        /* the first bytes are not "NUVR" */
    NUVREDUC_ERROR_UNKNOWN_FORMAT_VERSION = 26, /* a container format this library does not know */
    NUVREDUC_ERROR_BAD_HEADER = 27,             /* header check mismatch, reserved byte set, parameters out of range */
    NUVREDUC_ERROR_TRUNCATED = 28,              /* the input ends inside the header, a record or the end record */
    NUVREDUC_ERROR_BAD_RECORD = 29,             /* a record longer than maxPacket, or not its packet's length */
    NUVREDUC_ERROR_LENGTH_MISMATCH = 30,        /* the content is not as long as the end record says */
    NUVREDUC_ERROR_CHECKSUM_MISMATCH = 31,      /* the content's XXH64 differs from the end record's */
    NUVREDUC_ERROR_TRAILING_DATA = 32           /* bytes after an end record that start no container */
};

/* What went wrong: the code again and a NUL-terminated message, cut short to
 * fit. */
typedef struct nuvreduc_error {
    int code;
    char message[256];
} nuvreduc_error;

/* A short name for a code ("bad parameters"); never null. */
NUVREDUC_API const char *nuvreduc_code_name(int code);

/* The version of the linked library, which may differ from the header's
 * NUVREDUC_VERSION_STRING when linked at run time. */
NUVREDUC_API const char *nuvreduc_version_string(void);
NUVREDUC_API unsigned nuvreduc_version_number(void);

/* The parameters of one stream, as both ends must agree on them, in the
 * order of the C++ StreamParams.  A zero field means the library's default:
 * a zero-filled record is a default stream, version 1 at level 5 (tableLog
 * 15, windowLog 15, maxPacket 16384).  level: the encoder's effort
 * (version 1: 1..12, version 2: 1..3; 0: 5 and 1).  tableLog: version 1
 * only.  decoderWindowLog: the decoder's ring (version 1; version 2 uses
 * windowLog), derived when 0.
 *
 * Memory per stream and direction with the defaults: version 1, a 32 KiB
 * decoder ring; version 2, windowLog 16 for an encoder or decoder (98,832
 * bytes each).  nuvreduc_compress, which knows its input's length, takes
 * the smallest version 2 window that serves it, up to windowLog 24
 * (25,166,352 bytes); the container records it.  nuvreduc_encoder_memory
 * and nuvreduc_decoder_memory give the figure of a live handle. */
typedef struct nuvreduc_params {
    int32_t version; /* 1 or 2; 0: 1 */
    uint32_t level;
    uint32_t windowLog;
    uint32_t tableLog;
    uint32_t maxPacket;
    uint32_t decoderWindowLog;
} nuvreduc_params;

/* Checks `params` and writes them to *resolved with every default filled
 * in: maxPacket then says how large one packet can be. */
NUVREDUC_API int nuvreduc_params_resolve(const nuvreduc_params *params, nuvreduc_params *resolved,
                                         nuvreduc_error *error);

/* Where packets or expanded bytes go, one span at a time, valid during the
 * call only.  Return 0 to go on; anything else stops the encoder or decoder
 * with NUVREDUC_ERROR_SINK_FAILED. */
typedef int (*nuvreduc_sink)(void *context, const uint8_t *bytes, size_t length);

typedef struct nuvreduc_encoder nuvreduc_encoder;
typedef struct nuvreduc_decoder nuvreduc_decoder;

/* Packets written into caller-supplied room: their bytes one after another
 * at data, their lengths at lengths.  The caller sets data, capacity,
 * lengths and maxCount; the encoder sets size and count, the bytes and
 * packets written, or, with NUVREDUC_ERROR_BUFFER_TOO_SMALL, the bytes and
 * packets needed. */
typedef struct nuvreduc_packets {
    uint8_t *data;
    size_t capacity;
    size_t *lengths;
    size_t maxCount;
    size_t size;
    size_t count;
} nuvreduc_packets;

/* Creates an encoder; `params` may be null for all defaults.  On failure
 * *encoder is set to null. */
NUVREDUC_API int nuvreduc_encoder_create(const nuvreduc_params *params, nuvreduc_encoder **encoder,
                                         nuvreduc_error *error);
/* Frees an encoder; null is accepted. */
NUVREDUC_API void nuvreduc_encoder_destroy(nuvreduc_encoder *encoder);
/* Starts a new stream with the same parameters; clears a stop and any held
 * packets. */
NUVREDUC_API int nuvreduc_encoder_reset(nuvreduc_encoder *encoder, nuvreduc_error *error);
/* The parameters in use, every default filled in. */
NUVREDUC_API int nuvreduc_encoder_params(const nuvreduc_encoder *encoder, nuvreduc_params *params,
                                         nuvreduc_error *error);

/* Encodes one message into the packets that carry it, and hands them to
 * `sink`.  The peer can expand every byte of the message from them. */
NUVREDUC_API int nuvreduc_encoder_encode_to(nuvreduc_encoder *encoder, const void *message, size_t length,
                                            nuvreduc_sink sink, void *context, nuvreduc_error *error);

/* The same into `out`.  When the packets do not fit (bytes or count), the
 * call returns NUVREDUC_ERROR_BUFFER_TOO_SMALL with the sizes needed in
 * out->size and out->count and keeps the packets: the next call with a
 * null message (null, 0) and enough room delivers them.  A call with a
 * message while packets are held (an empty one too: a non-null pointer of
 * length 0 is an empty message, which makes no packet) fails with
 * NUVREDUC_ERROR_OUTPUT_PENDING.  nuvreduc_encoder_bound gives room that
 * is always enough, so that no retry is needed. */
NUVREDUC_API int nuvreduc_encoder_encode(nuvreduc_encoder *encoder, const void *message, size_t length,
                                         nuvreduc_packets *out, nuvreduc_error *error);

/* Creates a decoder for the stream that an encoder with `params` writes;
 * `params` may be null for all defaults.  On failure *decoder is set to
 * null. */
NUVREDUC_API int nuvreduc_decoder_create(const nuvreduc_params *params, nuvreduc_decoder **decoder,
                                         nuvreduc_error *error);
NUVREDUC_API void nuvreduc_decoder_destroy(nuvreduc_decoder *decoder);
NUVREDUC_API int nuvreduc_decoder_reset(nuvreduc_decoder *decoder, nuvreduc_error *error);

/* Expands one whole packet and hands its bytes to `sink`.  A refused packet
 * stops the decoder until it is reset.
 *
 * Refused (NUVREDUC_ERROR_PACKET_REFUSED, with the reason in the message):
 * an empty packet (no packet of either format is shorter than 2 bytes); a
 * version 1 packet whose tokens need bits beyond its end (cut short) or
 * that holds bytes after the byte with its last token's last bit, or after
 * its stored bytes (the link's framing is off), which no encoder writes; a
 * stored packet longer than the ring or than its bytes; a version 2 packet whose fields or coded
 * steps do not decode.  Version 1 has no check of its own beyond that: a
 * packet damaged without changing its length expands into wrong bytes, and
 * only a check of the link (or the container's XXH64) can catch it. */
NUVREDUC_API int nuvreduc_decoder_expand_to(nuvreduc_decoder *decoder, const void *packet, size_t length,
                                            nuvreduc_sink sink, void *context, nuvreduc_error *error);

/* The same into out[0 .. capacity); *written gets the bytes written.  When
 * they do not fit, NUVREDUC_ERROR_BUFFER_TOO_SMALL with the bytes needed in
 * *written, and the bytes are kept for the next call with a null packet
 * (null, 0), as for nuvreduc_encoder_encode.  A call with a null packet and
 * no bytes kept writes nothing and succeeds; a non-null packet of length 0
 * is an empty packet, refused as above.  nuvreduc_decoder_bound gives a
 * capacity that is always enough. */
NUVREDUC_API int nuvreduc_decoder_expand(nuvreduc_decoder *decoder, const void *packet, size_t length,
                                         void *out, size_t capacity, size_t *written, nuvreduc_error *error);

/* Room that is always enough, so that a caller can size its buffers once:
 * nuvreduc_encoder_bound, the bytes (*bytes) and packets (*count) of the
 * packets of one message of `length` bytes; nuvreduc_decoder_bound, the
 * bytes one packet can expand to (*bytes).  Both fail only on a null
 * pointer, or with NUVREDUC_ERROR_BAD_PARAMETERS when the bound passes a
 * size_t. */
NUVREDUC_API int nuvreduc_encoder_bound(const nuvreduc_encoder *encoder, size_t length, size_t *bytes, size_t *count,
                                        nuvreduc_error *error);
NUVREDUC_API int nuvreduc_decoder_bound(const nuvreduc_decoder *decoder, size_t *bytes, nuvreduc_error *error);

/* The bytes an encoder or a decoder holds on the heap: its state block, and
 * the encoder's packet buffer (packets or bytes held for a too small
 * buffer not counted); 0 for null. */
NUVREDUC_API size_t nuvreduc_encoder_memory(const nuvreduc_encoder *encoder);
NUVREDUC_API size_t nuvreduc_decoder_memory(const nuvreduc_decoder *decoder);

/* A whole .nuvr container in memory; `params` may be null for all
 * defaults.  nuvreduc_compress_bound gives room that is always enough for
 * `length` bytes with these parameters (0 when they are out of range or the
 * bound does not fit a size_t).  nuvreduc_decompress takes concatenated
 * containers as one content.  With too little room both calls return
 * NUVREDUC_ERROR_BUFFER_TOO_SMALL and the bytes needed in *written.
 * nuvreduc_decompress decodes straight into `out` and stops as soon as the
 * content passes capacity, so it holds no more than one decoder's state;
 * the bytes needed are those the containers' end records declare (SIZE_MAX
 * when that passes a size_t), and end records that declare no more than
 * capacity for content that passes it give NUVREDUC_ERROR_LENGTH_MISMATCH. */
NUVREDUC_API size_t nuvreduc_compress_bound(const nuvreduc_params *params, size_t length);
NUVREDUC_API int nuvreduc_compress(const nuvreduc_params *params, const void *input, size_t length, void *out,
                                   size_t capacity, size_t *written, nuvreduc_error *error);
NUVREDUC_API int nuvreduc_decompress(const void *input, size_t length, void *out, size_t capacity,
                                     size_t *written, nuvreduc_error *error);

#ifdef __cplusplus
}
#endif

#endif /* NUVREDUC_CAPI_H */
