/*
 * nuvreduc.h - the binary interface of the NUVREDUC data-reduction module
 *
 * A host loads the module file (NUVREDUC.dll on its Windows CE i386 client,
 * NUVREDUC.so on Linux), resolves its one export `Load`, and from then on
 * reaches everything through two tables of function pointers:
 *
 *   ModuleProcs   - Load, Unload, Open, Close, QueryInfo (handed out by Load)
 *   ReducerProcs  - sizing, initialisation, Compress, Expand, TakePending
 *                   (handed out by Open)
 *
 * The module allocates nothing. For each direction of a stream the host asks
 * for a state block size, allocates the block zero-filled, and initialises it
 * together with a RingWindow that the module fills in.
 *
 * Layout: on i386 every record has exactly the widths and offsets of the
 * original host's ABI.  On 64-bit builds fields that hold addresses become
 * native pointers and every other field keeps its width; natural C alignment
 * does the rest.  Both layouts are pinned by the static assertions at the end
 * of this file.
 *
 * Plain C, usable from C and C++.  All procedures use the platform's default
 * C calling convention.
 */
#ifndef NUVREDUC_H
#define NUVREDUC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Algorithm numbers.  Only the low 8 bits of a version argument count. */
#define REDUCER_V1 1
#define REDUCER_V2 2

/* Result codes of the module procedures (0 is success). */
#define ERR_BUFFER_TOO_SMALL 1004
#define ERR_NULL_POINTER 1011

/*
 * Limits that a host keeps.  The reducer operations check none of them and
 * report no errors; outside them the result is whatever the operation's own
 * fallback gives (0 from the sizing operations, a packet that carries less).
 *
 * The arguments a and b of QueryEncoderSize and InitEncoder, per version:
 *   version 1: a = tableLog, the match table of 2^a entries
 *                  (NUVREDUC_V1_MIN_LOG to NUVREDUC_V1_MAX_LOG);
 *              b = windowLog of the encoder's input ring of 2^b bytes
 *                  (no range of its own: it only bounds the pending input).
 *   version 2: a = windowLog (NUVREDUC_V2_MIN_WINDOW_LOG to
 *                  NUVREDUC_V2_MAX_WINDOW_LOG), the same on both sides;
 *              b is not used.
 * The windowLog of QueryDecoderSize and InitDecoder: version 1
 * NUVREDUC_V1_MIN_LOG to NUVREDUC_V1_MAX_LOG and at least the encoder's
 * tableLog (distances reach back almost 2^tableLog bytes); version 2 the
 * encoder's windowLog.  Only the low 8 bits of each of these count.
 */
#define NUVREDUC_V1_MIN_LOG 10
#define NUVREDUC_V1_MAX_LOG 15
#define NUVREDUC_V2_MIN_WINDOW_LOG 4
#define NUVREDUC_V2_MAX_WINDOW_LOG 31

/*
 * PacketBuffer.capacity for Compress.  Version 1 needs at least 2 bytes (a
 * 2-byte buffer gets the empty coded packet and consumes nothing) and uses
 * at most 32769: a stored packet of 32767 bytes, the most its 15-bit count
 * holds, behind its 2-byte header; more room is used as 32769.  Version 2
 * needs at least 10 bytes for the first packet of a stream (it carries a
 * 4-byte prefix) and 6 for every later one, and one packet counts at most
 * 65535 bytes of input, coded and raw.
 */
#define NUVREDUC_V1_MIN_CAPACITY 2
#define NUVREDUC_V1_MAX_CAPACITY 32769
#define NUVREDUC_V2_MIN_CAPACITY 6
#define NUVREDUC_V2_MIN_FIRST_CAPACITY 10
#define NUVREDUC_V2_MAX_PACKET_INPUT 65535

/* Name of the host's logging module, which Open requests and never calls. */
#define NUVREDUC_LOG_MODULE_NAME "QORLOG"

/* Length of the information record and the values QueryInfo writes. */
#define MODULE_INFO_LENGTH 36
#define MODULE_INFO_CLASS 9
#define MODULE_PROC_COUNT 5

/*
 * One power-of-two ring of stream bytes inside a caller-owned state block.
 * Positions are running 32-bit counts that wrap at 2^32; the byte of
 * position p lives at base[p & mask].  Bytes [readPos, writePos) are pending.
 */
typedef struct RingWindow {
    uint8_t *base;     /* ring byte 0 */
    uint32_t size;     /* 2^windowLog */
    uint32_t mask;     /* size - 1 */
    uint32_t readPos;  /* first byte not yet consumed */
    uint32_t writePos; /* next byte to be written */
    uint32_t limitPos; /* advances with every byte consumed */
} RingWindow;

/* The caller's output descriptor for Compress. */
typedef struct PacketBuffer {
    uint32_t reserved[3]; /* never touched by the module */
    uint8_t *data;        /* where the packet is written */
    uint16_t capacity;    /* room at data, in bytes */
    uint16_t length;      /* set by Compress: bytes of the packet */
} PacketBuffer;

/* The information record that QueryInfo fills in (36 bytes). */
typedef struct ModuleInfo {
    uint8_t infoLength[2]; /* 16-bit little-endian, 36 */
    uint8_t unused2;       /* not written */
    uint8_t moduleClass;   /* 9 */
    uint8_t versionLow;    /* lowest algorithm number served */
    uint8_t versionHigh;   /* highest algorithm number served */
    uint8_t unused6[30];   /* not written */
} ModuleInfo;

typedef struct InfoRequest {
    ModuleInfo *buffer;    /* the caller's record */
    uint16_t bufferLength; /* its length in bytes; QueryInfo writes back 36 */
} InfoRequest;

/* Host routine: stores the service table of module `name` into *tableSlot. */
typedef int32_t (*OpenModuleFn)(const char *name, uint32_t value, void **tableSlot);

typedef struct HostServices {
    void *reserved0;
    void *reserved1;
    OpenModuleFn OpenModule;
} HostServices;

typedef struct ModuleProcs ModuleProcs;
typedef struct ReducerProcs ReducerProcs;

/* The host-owned record that Load fills in and Unload clears. */
typedef struct ModuleLink {
    uint32_t reserved0;
    uint16_t procCount; /* in its own 32-bit slot; the two bytes after it are not touched */
    const ModuleProcs *procTable;
    void *moduleData;
    uint32_t reserved1[5];
    HostServices *hostServices;
} ModuleLink;

/* Module procedures.  The first argument of 1 to 4 is never read. */
typedef int32_t (*LoadFn)(ModuleLink *link);
typedef int32_t (*UnloadFn)(void *unused, ModuleLink *link);
typedef int32_t (*OpenFn)(void *unused, const ReducerProcs **tableSlot);
typedef int32_t (*CloseFn)(void *unused);
typedef int32_t (*QueryInfoFn)(void *unused, InfoRequest *request);

struct ModuleProcs {
    LoadFn Load;
    UnloadFn Unload;
    OpenFn Open;
    CloseFn Close;
    QueryInfoFn QueryInfo;
};

/*
 * Reducer operations.  `version` selects the algorithm by its low 8 bits:
 * the sizing operations answer 0 for anything but 1 and 2; every other
 * routed operation treats 1 as version 1 and any other value as version 2.
 */
typedef uint32_t (*QueryEncoderSizeFn)(int32_t version, uint32_t a, uint32_t b);
typedef uint32_t (*QueryDecoderSizeFn)(int32_t version, uint32_t a);
typedef uint32_t (*InitEncoderFn)(int32_t version, RingWindow *window, uint32_t a, uint32_t b,
                                  void *memory, uint32_t maxPacket);
typedef uint32_t (*InitDecoderFn)(int32_t version, RingWindow *window, uint32_t windowLog,
                                  void *memory, uint32_t extra);
/* Returns the number of ring bytes consumed into the packet. */
typedef uint32_t (*CompressFn)(int32_t version, RingWindow *window, PacketBuffer *packet);
/* Returns the address just past the last packet byte read, or NULL for a
 * packet that is refused (nothing written, writePos unchanged). */
typedef const uint8_t *(*ExpandFn)(int32_t version, const uint8_t *data, uint32_t dataLength,
                                   RingWindow *window);
/* Returns the number of spans filled: 0, 1 or 2. */
typedef uint32_t (*TakePendingFn)(RingWindow *window, uint8_t *spanStart[2], uint32_t spanLength[2]);

struct ReducerProcs {
    QueryEncoderSizeFn QueryEncoderSize;
    QueryDecoderSizeFn QueryDecoderSize;
    InitEncoderFn InitEncoder;
    InitDecoderFn InitDecoder;
    CompressFn Compress;
    ExpandFn Expand;
    TakePendingFn TakePending;
};

/* The module file's one export. */
#define NUVREDUC_LOAD_SYMBOL "Load"

/* ------------------------------------------------------------------------ */
/* Layout pins                                                               */
/* ------------------------------------------------------------------------ */

#if defined(__cplusplus)
#define NUVREDUC_STATIC_ASSERT(e, m) static_assert(e, m)
#else
#define NUVREDUC_STATIC_ASSERT(e, m) _Static_assert(e, m)
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
/* The original i386 layout. */
NUVREDUC_STATIC_ASSERT(sizeof(RingWindow) == 24, "RingWindow is 24 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, size) == 4, "RingWindow.size");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, mask) == 8, "RingWindow.mask");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, readPos) == 12, "RingWindow.readPos");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, writePos) == 16, "RingWindow.writePos");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, limitPos) == 20, "RingWindow.limitPos");
NUVREDUC_STATIC_ASSERT(sizeof(PacketBuffer) == 20, "PacketBuffer is 20 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, data) == 12, "PacketBuffer.data");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, capacity) == 16, "PacketBuffer.capacity");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, length) == 18, "PacketBuffer.length");
NUVREDUC_STATIC_ASSERT(sizeof(ModuleLink) == 40, "ModuleLink is 40 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, procCount) == 4, "ModuleLink.procCount");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, procTable) == 8, "ModuleLink.procTable");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, moduleData) == 12, "ModuleLink.moduleData");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, reserved1) == 16, "ModuleLink reserved words");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, hostServices) == 36, "ModuleLink.hostServices");
NUVREDUC_STATIC_ASSERT(sizeof(HostServices) == 12, "HostServices is 12 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(HostServices, OpenModule) == 8, "HostServices.OpenModule");
NUVREDUC_STATIC_ASSERT(sizeof(InfoRequest) == 8, "InfoRequest is 8 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(InfoRequest, bufferLength) == 4, "InfoRequest.bufferLength");
NUVREDUC_STATIC_ASSERT(sizeof(ModuleProcs) == 20, "ModuleProcs has 5 slots");
NUVREDUC_STATIC_ASSERT(sizeof(ReducerProcs) == 28, "ReducerProcs has 7 slots");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
/* 64-bit: native pointers, natural alignment. */
NUVREDUC_STATIC_ASSERT(sizeof(RingWindow) == 32, "RingWindow is 32 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, size) == 8, "RingWindow.size");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, mask) == 12, "RingWindow.mask");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, readPos) == 16, "RingWindow.readPos");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, writePos) == 20, "RingWindow.writePos");
NUVREDUC_STATIC_ASSERT(offsetof(RingWindow, limitPos) == 24, "RingWindow.limitPos");
NUVREDUC_STATIC_ASSERT(sizeof(PacketBuffer) == 32, "PacketBuffer is 32 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, data) == 16, "PacketBuffer.data");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, capacity) == 24, "PacketBuffer.capacity");
NUVREDUC_STATIC_ASSERT(offsetof(PacketBuffer, length) == 26, "PacketBuffer.length");
NUVREDUC_STATIC_ASSERT(sizeof(ModuleLink) == 56, "ModuleLink is 56 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, procCount) == 4, "ModuleLink.procCount");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, procTable) == 8, "ModuleLink.procTable");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, moduleData) == 16, "ModuleLink.moduleData");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, reserved1) == 24, "ModuleLink reserved words");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleLink, hostServices) == 48, "ModuleLink.hostServices");
NUVREDUC_STATIC_ASSERT(sizeof(HostServices) == 24, "HostServices is 24 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(HostServices, OpenModule) == 16, "HostServices.OpenModule");
NUVREDUC_STATIC_ASSERT(sizeof(InfoRequest) == 16, "InfoRequest is 16 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(InfoRequest, bufferLength) == 8, "InfoRequest.bufferLength");
NUVREDUC_STATIC_ASSERT(sizeof(ModuleProcs) == 40, "ModuleProcs has 5 slots");
NUVREDUC_STATIC_ASSERT(sizeof(ReducerProcs) == 56, "ReducerProcs has 7 slots");
#endif
NUVREDUC_STATIC_ASSERT(sizeof(ModuleInfo) == MODULE_INFO_LENGTH, "ModuleInfo is 36 bytes");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleInfo, moduleClass) == 3, "ModuleInfo.moduleClass");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleInfo, versionLow) == 4, "ModuleInfo.versionLow");
NUVREDUC_STATIC_ASSERT(offsetof(ModuleInfo, versionHigh) == 5, "ModuleInfo.versionHigh");

/* The limits fit the 16-bit fields that carry them. */
NUVREDUC_STATIC_ASSERT(NUVREDUC_V1_MAX_CAPACITY <= UINT16_MAX, "PacketBuffer.capacity holds version 1's room");
NUVREDUC_STATIC_ASSERT(NUVREDUC_V1_MAX_CAPACITY - 2 == 0x7FFF, "a stored packet's length fits in 15 bits");
NUVREDUC_STATIC_ASSERT(NUVREDUC_V2_MAX_PACKET_INPUT == UINT16_MAX, "codedCount and rawCount are 16 bits");

#undef NUVREDUC_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* NUVREDUC_H */
