/*
 * host_example.c - a host that drives the module through its tables, in C
 *
 * Loads the module file, links it, opens the reducer table, then sends a
 * buffer through an encoder and a decoder of the chosen version, one packet
 * at a time, and checks that the bytes come back.  Usage:
 *
 *     host_example MODULE_FILE [VERSION]
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nuvreduc.h"

static void *gLogTable; /* the host's logging module; this host's is empty */

static int32_t OpenModule(const char *name, uint32_t value, void **slot) {
    (void)value;
    *slot = strcmp(name, "QORLOG") == 0 ? &gLogTable : NULL;
    return *slot ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s MODULE_FILE [VERSION]\n", argv[0]);
        return 1;
    }
    const int32_t version = argc > 2 ? atoi(argv[2]) : REDUCER_V1;

    /* 1. Map the file and link it. */
    void *file = dlopen(argv[1], RTLD_NOW);
    LoadFn load = NULL;
    if (file) *(void **)&load = dlsym(file, "Load"); /* POSIX's way to a function pointer */
    if (!load) {
        fprintf(stderr, "%s: %s\n", argv[1], dlerror());
        return 1;
    }
    HostServices services = {NULL, NULL, OpenModule};
    ModuleLink link;
    memset(&link, 0, sizeof link);
    link.hostServices = &services;
    load(&link);
    const ReducerProcs *r = NULL;
    link.procTable->Open(NULL, &r);

    /* 2. One zero-filled block per direction.  Version 1 takes
     *    (tableLog, windowLog) for the encoder and a decoder windowLog of at
     *    least tableLog; version 2 uses one windowLog on both sides. */
    const uint32_t maxPacket = 1400;
    const uint32_t a = version == REDUCER_V1 ? 12 : 14, b = 14;
    const uint32_t decoderLog = 14;
    void *encBlock = calloc(1, r->QueryEncoderSize(version, a, b));
    void *decBlock = calloc(1, r->QueryDecoderSize(version, decoderLog));
    RingWindow enc, dec;
    r->InitEncoder(version, &enc, a, b, encBlock, maxPacket);
    r->InitDecoder(version, &dec, decoderLog, decBlock, 0);

    /* 3. Some input: text with repeats. */
    static uint8_t input[200000], output[200000];
    for (size_t i = 0; i < sizeof input; ++i) input[i] = (uint8_t)("the quick brown fox "[i % 20] + (i / 4000) % 3);

    size_t fed = 0, got = 0, packed = 0;
    uint8_t packet[1400];
    while (got < sizeof input) {
        /* Append input at writePos, never beyond limitPos. */
        while (fed < sizeof input && enc.writePos != enc.limitPos) {
            enc.base[enc.writePos & enc.mask] = input[fed++];
            enc.writePos++;
        }
        PacketBuffer pb;
        memset(&pb, 0, sizeof pb);
        pb.data = packet;
        pb.capacity = sizeof packet;
        const uint32_t consumed = r->Compress(version, &enc, &pb);
        packed += pb.length;
        if (consumed == 0 && fed == sizeof input) {
            fprintf(stderr, "the encoder makes no progress\n");
            return 1;
        }

        /* The peer: expand the packet and collect its bytes. */
        if (!r->Expand(version, packet, pb.length, &dec)) {
            fprintf(stderr, "packet refused\n");
            return 1;
        }
        uint8_t *span[2];
        uint32_t spanLength[2];
        const uint32_t spans = r->TakePending(&dec, span, spanLength);
        for (uint32_t s = 0; s < spans; ++s) {
            if (got + spanLength[s] > sizeof output) return 1;
            memcpy(output + got, span[s], spanLength[s]);
            got += spanLength[s];
        }
    }
    const int same = memcmp(input, output, sizeof input) == 0;
    printf("version %d: %zu bytes -> %zu bytes of packets, %s\n", (int)version, sizeof input, packed,
           same ? "restored exactly" : "MISMATCH");

    /* 4. Let go. */
    link.procTable->Close(NULL);
    link.procTable->Unload(NULL, &link);
    dlclose(file);
    free(encBlock);
    free(decBlock);
    return same ? 0 : 1;
}
