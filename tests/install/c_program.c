/* c_program.c - a C program built against the installed library through
 * pkg-config: round trips through the C interface and the core's table.
 * Exits 0 when everything checks out. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nuvreduc/capi.h>
#include <nuvreduc/core.h>

/* Counts failed checks over the whole run; main turns it into the exit status. */
static int failures = 0;

/* Records a failure and returns, so one run can report several. Code that depends on a checked
   result needs its own guard. */
static void check(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "c_program: FAILED: %s\n", what);
        ++failures;
    }
}

/* One message per version through an encoder and a decoder. */
static void round_trip(int version, const char *message) {
    nuvreduc_params params;
    memset(&params, 0, sizeof params);
    /* Only the version is chosen; every other parameter stays zero. */
    params.version = version;
    nuvreduc_error error;
    nuvreduc_encoder *encoder = NULL;
    nuvreduc_decoder *decoder = NULL;
    check(nuvreduc_encoder_create(&params, &encoder, &error) == NUVREDUC_OK, error.message);
    check(nuvreduc_decoder_create(&params, &decoder, &error) == NUVREDUC_OK, error.message);
    /* The checks above do not stop the function, so this keeps null handles away from the calls
       below. */
    if (!encoder || !decoder) return;

    /* Static storage keeps 64 KiB off the stack, and both round trips reuse it. */
    static uint8_t packets[1 << 16];
    size_t lengths[16];
    /* The 16 is the number of entries in `lengths` and must change with that array. */
    nuvreduc_packets out = {packets, sizeof packets, lengths, 16, 0, 0};
    const size_t length = strlen(message);
    check(nuvreduc_encoder_encode(encoder, message, length, &out, &error) == NUVREDUC_OK, error.message);

    static uint8_t text[1 << 16];
    size_t got = 0, offset = 0;
    /* Packets lie back to back without separators, so each start is the sum of the lengths before
       it: lengths of 20 and 9 would start at 0 and 20. The text position advances separately, by
       what each packet expanded to. */
    for (size_t i = 0; i < out.count; ++i) {
        size_t written = 0;
        check(nuvreduc_decoder_expand(decoder, packets + offset, lengths[i], text + got, sizeof text - got,
                                      &written, &error) == NUVREDUC_OK,
              error.message);
        offset += lengths[i];
        got += written;
    }
    /* The length comparison matters because `text` is static: the second call starts with the
       first call's identical message in it, so memcmp alone would pass even if nothing had been
       written. */
    check(got == length && memcmp(text, message, length) == 0, "message round trip");
    nuvreduc_encoder_destroy(encoder);
    nuvreduc_decoder_destroy(decoder);
}

int main(void) {
    /* Compares the string compiled in from the header with the one the linked library returns. */
    check(strcmp(nuvreduc_version_string(), NUVREDUC_VERSION_STRING) == 0, "library and header versions agree");
    const ReducerProcs *procs = nuvreduc_core_procs();
    /* The null test comes first so that a missing table is reported instead of dereferenced. */
    check(procs != NULL && procs->QueryDecoderSize(1, 15) == 32768, "the core's table answers");

    const char *message = "a message, a message, a message that repeats itself, a message";
    round_trip(1, message);
    round_trip(2, message);

    /* A whole container in memory, and a bad parameter refused. */
    nuvreduc_error error;
    /* Sizes the allocation from the library's own upper bound; `written` then holds the part
       really used, and only that goes to the decompressor. */
    size_t bound = nuvreduc_compress_bound(NULL, strlen(message));
    unsigned char *container = malloc(bound);
    size_t written = 0;
    check(nuvreduc_compress(NULL, message, strlen(message), container, bound, &written, &error) == NUVREDUC_OK,
          error.message);
    /* The message is 62 bytes, so 256 leave ample room. The result is compared by length and never
       treated as a terminated string. */
    char content[256];
    size_t got = 0;
    check(nuvreduc_decompress(container, written, content, sizeof content, &got, &error) == NUVREDUC_OK,
          error.message);
    check(got == strlen(message) && memcmp(content, message, got) == 0, "container round trip");
    free(container);

    nuvreduc_params bad;
    memset(&bad, 0, sizeof bad);
    bad.version = 7;
    nuvreduc_encoder *encoder = NULL;
    /* && evaluates left to right, so `encoder` is read after the call: a refusal must also leave
       no handle behind. */
    check(nuvreduc_encoder_create(&bad, &encoder, &error) == NUVREDUC_ERROR_BAD_PARAMETERS && encoder == NULL,
          "version 7 refused");

    if (failures == 0) printf("c_program: ok (library %s)\n", nuvreduc_version_string());
    return failures == 0 ? 0 : 1;
}
