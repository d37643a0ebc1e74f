/* binding_cost.c - the baseline of the bindings' cost per call: the C
 * interface itself, one encode and one expand per message of P bytes, both
 * into room the caller keeps (the way a server loop would use it).
 *
 *   binding_cost FILE BYTES RUNS P...
 *
 * Prints "c caller-room VERSION P NS" per version and P: nanoseconds per
 * message (encode + expand of its packets), the median of RUNS runs over
 * the first BYTES bytes of FILE.  BindingCost.cs and BindingCost.java
 * print the same lines for the bindings. */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <nuvreduc/capi.h>

static double now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static int compare_doubles(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* One pass over the input; nanoseconds per message, or -1 on a failure. */
static double one_run(int version, const unsigned char *input, size_t length, size_t message) {
    nuvreduc_params params = {version, 0, 0, 0, 0, 0};
    nuvreduc_encoder *encoder = NULL;
    nuvreduc_decoder *decoder = NULL;
    nuvreduc_error error;
    if (nuvreduc_encoder_create(&params, &encoder, &error) || nuvreduc_decoder_create(&params, &decoder, &error))
        return fprintf(stderr, "binding_cost: %s\n", error.message), -1;
    static unsigned char packets[1 << 20], restored[1 << 20];
    size_t lengths[256];
    size_t messages = 0, restored_total = 0;
    const double start = now_ns();
    for (size_t at = 0; at + message <= length; at += message, ++messages) {
        nuvreduc_packets out = {packets, sizeof packets, lengths, 256, 0, 0};
        if (nuvreduc_encoder_encode(encoder, input + at, message, &out, &error))
            return fprintf(stderr, "binding_cost: %s\n", error.message), -1;
        size_t offset = 0;
        for (size_t i = 0; i < out.count; offset += lengths[i], ++i) {
            size_t written = 0;
            if (nuvreduc_decoder_expand(decoder, packets + offset, lengths[i], restored, sizeof restored, &written,
                                        &error))
                return fprintf(stderr, "binding_cost: %s\n", error.message), -1;
            restored_total += written;
        }
    }
    const double elapsed = now_ns() - start;
    nuvreduc_encoder_destroy(encoder);
    nuvreduc_decoder_destroy(decoder);
    if (restored_total != messages * message) return fprintf(stderr, "binding_cost: lost bytes\n"), -1;
    return elapsed / (double)messages;
}

int main(int argc, char **argv) {
    if (argc < 5) return fprintf(stderr, "usage: binding_cost FILE BYTES RUNS P...\n"), 2;
    const size_t limit = strtoul(argv[2], NULL, 10);
    const int runs = atoi(argv[3]);
    FILE *file = fopen(argv[1], "rb");
    unsigned char *input = malloc(limit);
    const size_t length = file && input ? fread(input, 1, limit, file) : 0;
    if (file) fclose(file);
    if (length == 0) return fprintf(stderr, "binding_cost: cannot read %s\n", argv[1]), 2;
    double *times = malloc(sizeof *times * (size_t)runs);
    for (int version = 1; version <= 2; ++version) {
        for (int p = 4; p < argc; ++p) {
            const size_t message = strtoul(argv[p], NULL, 10);
            if (one_run(version, input, length, message) < 0) return 1; /* warm-up */
            for (int r = 0; r < runs; ++r)
                if ((times[r] = one_run(version, input, length, message)) < 0) return 1;
            qsort(times, (size_t)runs, sizeof *times, compare_doubles);
            printf("c caller-room %d %zu %.1f\n", version, message, times[runs / 2]);
        }
    }
    free(times);
    free(input);
    return 0;
}
