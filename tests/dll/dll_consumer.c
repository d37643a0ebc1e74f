/* dll_consumer.c - a C program that uses the shared library as a user of
 * it would: through capi.h, linked against libnuvreduc.so or, on Windows,
 * against the import library of nuvreduc.dll (its functions dllimport).
 *
 *   dll_consumer INPUT [DIR]
 *
 * Round-trips INPUT through both versions and a version 1 level, as one
 * container and as a stream of messages, and with DIR writes each
 * container (NAME.nuvr) and each stream's packets (NAME.packets: a 4-byte
 * little-endian length before each packet) there, for comparison with
 * another build's.  Exits 0 when everything checks out. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nuvreduc/capi.h>

/* Reads the input whole, then puts it through the library once per parameter set, first as one
   container and then as a stream cut into messages, and compares what comes back byte for byte.
   Checks share one failure counter and let the run go on, so one run can show several failures,
   and main turns the counter into the exit status. A null FILE pointer makes a round trip run
   without writing. */
enum { kMessage = 256 };

typedef struct stream_case {
    const char *name;
    nuvreduc_params params;
} stream_case;

static int failures = 0;

static void check(int ok, const char *name, const char *what) {
    if (!ok) {
        fprintf(stderr, "dll_consumer: %s: FAILED: %s\n", name, what);
        ++failures;
    }
}

/* Returns a buffer that the caller frees, or NULL if the file cannot be opened or memory runs out.
   An empty file gives a non-null buffer and length 0. */
static unsigned char *read_file(const char *path, size_t *length) {
    FILE *file = fopen(path, "rb");
    if (!file) return NULL;
    size_t capacity = 1 << 16, size = 0;
    unsigned char *bytes = malloc(capacity);
    size_t got;
    while (bytes && (got = fread(bytes + size, 1, capacity - size, file)) > 0) {
        size += got;
        /* A full buffer has to grow before the next fread, which would otherwise be asked for 0
           bytes and end the loop as if at the end of the file. A file of 100000 bytes fills 65536,
           doubles to 131072 and then takes the other 34464. */
        if (size == capacity) bytes = realloc(bytes, capacity *= 2);
    }
    fclose(file);
    *length = size;
    return bytes;
}

/* Binary mode keeps Windows from turning 0x0A into 0x0D 0x0A, which would spoil a comparison
   between builds. NULL stands both for no directory given and for a file that could not be opened. */
static FILE *open_output(const char *dir, const char *name, const char *suffix) {
    if (!dir) return NULL;
    char path[1024];
    snprintf(path, sizeof path, "%s/%s%s", dir, name, suffix);
    FILE *file = fopen(path, "wb");
    if (!file) fprintf(stderr, "dll_consumer: cannot write %s\n", path);
    return file;
}

/* Shifts rather than a copy from memory give the same bytes on any host: 300 is written as 2C 01
   00 00. */
static void write_le32(FILE *file, size_t value) {
    const unsigned char bytes[4] = {(unsigned char)value, (unsigned char)(value >> 8),
                                    (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
    fwrite(bytes, 1, 4, file);
}

/* The input in messages of kMessage bytes through an encoder, each packet
 * through a decoder, which must give the input back. */
static void stream_round_trip(const stream_case *c, const unsigned char *input, size_t length, FILE *packets_file) {
    nuvreduc_error error;
    nuvreduc_encoder *encoder = NULL;
    nuvreduc_decoder *decoder = NULL;
    check(nuvreduc_encoder_create(&c->params, &encoder, &error) == NUVREDUC_OK, c->name, error.message);
    check(nuvreduc_decoder_create(&c->params, &decoder, &error) == NUVREDUC_OK, c->name, error.message);
    /* The extra byte keeps the size above zero for an empty input, for which malloc may return
       NULL. */
    unsigned char *restored = malloc(length + 1);
    size_t restored_length = 0;
    /* Static, so 256 KiB stay off the stack. The buffer is reused for each message, so its packets
       are written out and decoded before the next encode. */
    static unsigned char packets[1 << 18];
    static size_t lengths[256];
    for (size_t at = 0; encoder && decoder && at < length; at += kMessage) {
        /* The last message takes what is left: 600 bytes go in as 256, 256 and 88. */
        const size_t message = length - at < kMessage ? length - at : kMessage;
        nuvreduc_packets out = {packets, sizeof packets, lengths, 256, 0, 0};
        if (nuvreduc_encoder_encode(encoder, input + at, message, &out, &error) != NUVREDUC_OK) {
            check(0, c->name, error.message);
            break;
        }
        size_t offset = 0;
        for (size_t i = 0; i < out.count; ++i) {
            size_t written = 0;
            if (packets_file) {
                write_le32(packets_file, lengths[i]);
                fwrite(packets + offset, 1, lengths[i], packets_file);
            }
            if (nuvreduc_decoder_expand(decoder, packets + offset, lengths[i], restored + restored_length,
                                        length - restored_length, &written, &error) != NUVREDUC_OK) {
                check(0, c->name, error.message);
                /* The break leaves only the packet loop; moving at to the end makes the message
                   loop stop too. */
                at = length;
                break;
            }
            offset += lengths[i];
            restored_length += written;
        }
    }
    /* After an early stop the restored length falls short, so this fails as well. The length is
       compared first, so memcmp reads only bytes that were restored. */
    check(restored_length == length && memcmp(restored, input, length) == 0, c->name, "stream round trip");
    free(restored);
    nuvreduc_encoder_destroy(encoder);
    nuvreduc_decoder_destroy(decoder);
}

static void container_round_trip(const stream_case *c, const unsigned char *input, size_t length,
                                 FILE *container_file) {
    nuvreduc_error error;
    const size_t bound = nuvreduc_compress_bound(&c->params, length);
    unsigned char *container = malloc(bound);
    unsigned char *restored = malloc(length + 1);
    size_t written = 0, got = 0;
    check(nuvreduc_compress(&c->params, input, length, container, bound, &written, &error) == NUVREDUC_OK, c->name,
          error.message);
    if (container_file) fwrite(container, 1, written, container_file);
    check(nuvreduc_decompress(container, written, restored, length + 1, &got, &error) == NUVREDUC_OK, c->name,
          error.message);
    check(got == length && memcmp(restored, input, length) == 0, c->name, "container round trip");
    free(container);
    free(restored);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dll_consumer INPUT [DIR]\n");
        return 2;
    }
    size_t length = 0;
    unsigned char *input = read_file(argv[1], &length);
    if (!input) {
        fprintf(stderr, "dll_consumer: cannot read %s\n", argv[1]);
        return 2;
    }
    const char *dir = argc > 2 ? argv[2] : NULL;
    /* The macro was compiled in from the header, while the function answers from the library in
       use, so a mix of two builds shows here. */
    check(strcmp(nuvreduc_version_string(), NUVREDUC_VERSION_STRING) == 0, "version", "library and header agree");

    /* The initialisers are positional and depend on the field order of nuvreduc_params, version
       first. */
    const stream_case cases[] = {
        {"v1", {1, 0, 0, 0, 0, 0}},
        {"v2", {2, 0, 0, 0, 0, 0}},
        {"v1-level9", {1, 9, 0, 0, 0, 0}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        FILE *container_file = open_output(dir, cases[i].name, ".nuvr");
        FILE *packets_file = open_output(dir, cases[i].name, ".packets");
        container_round_trip(&cases[i], input, length, container_file);
        stream_round_trip(&cases[i], input, length, packets_file);
        if (container_file) fclose(container_file);
        if (packets_file) fclose(packets_file);
    }

    /* A refusal crosses the library boundary with its code and message. */
    nuvreduc_params bad = {7, 0, 0, 0, 0, 0};
    /* Starts as NULL because the check below also requires that a refused create leaves no encoder
       behind. */
    nuvreduc_encoder *encoder = NULL;
    nuvreduc_error error;
    check(nuvreduc_encoder_create(&bad, &encoder, &error) == NUVREDUC_ERROR_BAD_PARAMETERS && encoder == NULL &&
              error.code == NUVREDUC_ERROR_BAD_PARAMETERS && error.message[0] != '\0',
          "version 7", "refused");
    free(input);
    if (failures == 0) printf("dll_consumer: %s ok\n", nuvreduc_version_string());
    return failures == 0 ? 0 : 1;
}
