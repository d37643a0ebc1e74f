/* nuvreduc_jni.c - the Java binding's native side: each native method of
 * org.nuvreduc.{Nuvreduc,Encoder,Decoder} is one call of the C interface.
 *
 * Java arrays are reached as critical regions (no copy on the common VMs)
 * for the duration of the C call alone, and direct buffers by address, so a
 * message's bytes are read where they are.  Packets and expanded bytes go
 * straight into the caller's array or buffer, or, for the entry points that
 * return new arrays, into room the stream keeps and from there once into
 * each new array. */
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <nuvreduc/capi.h>

/* From javac -h: the compiler checks each definition against its method. */
#include "org_nuvreduc_Decoder.h"
#include "org_nuvreduc_Encoder.h"
#include "org_nuvreduc_Nuvreduc.h"

/* Carries calls from Java to the C interface and turns its error codes into Java exceptions. A
   create call allocates a jni_stream and hands its address to Java as a long; the later calls turn
   that long back into the pointer, and destroy frees it. Calls that return new arrays work in the
   room the stream keeps, enlarge it when the library reports it too small, and ask again with a
   null input for the output held back. The other calls write into the caller's array or direct
   buffer and report the size needed through the exception. JNI_OnLoad must have run first, since
   the exception and array classes are cached there. */
enum { kParamFields = 6 };

/* One encoder or decoder with the room of its array-returning calls. */
typedef struct jni_stream {
    /* One of the two ends is set and the other stays null from calloc; free_stream hands both to
       their destroy calls. */
    nuvreduc_encoder *encoder;
    nuvreduc_decoder *decoder;
    /* Output of the array-returning calls, overwritten by the next one. grow_room may move it, so
       a copy of this pointer must not be kept across a growth. */
    uint8_t *room;
    size_t capacity;
    /* Packet lengths of the latest encode. The calls that write into the caller's memory use this
       array too, because a size_t and a Java int can differ in width. A decoder leaves it null. */
    size_t *lengths;
    /* Counted in elements, whereas capacity is in bytes. */
    size_t max_count;
} jni_stream;

/* Written once in JNI_OnLoad and only read afterwards. */
static jclass exception_class;
static jmethodID exception_init;
static jclass byte_array_class;

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved) {
    (void)reserved;
    JNIEnv *env;
    if ((*vm)->GetEnv(vm, (void **)&env, JNI_VERSION_1_8) != JNI_OK) return JNI_ERR;
    jclass exception = (*env)->FindClass(env, "org/nuvreduc/NuvreducException");
    jclass byte_array = (*env)->FindClass(env, "[B");
    if (!exception || !byte_array) return JNI_ERR;
    /* FindClass gives local references, which end when JNI_OnLoad returns, so global ones are
       kept. Holding the class also keeps it loaded, and with it the constructor's method ID valid. */
    exception_class = (*env)->NewGlobalRef(env, exception);
    byte_array_class = (*env)->NewGlobalRef(env, byte_array);
    /* The constructor takes the code, its name, the message, the bytes needed and the packets
       needed, in the order throw_error passes them. A mismatch with the Java class makes the
       library fail to load. */
    exception_init = (*env)->GetMethodID(env, exception, "<init>", "(ILjava/lang/String;Ljava/lang/String;JJ)V");
    return exception_init ? JNI_VERSION_1_8 : JNI_ERR;
}

/* Only leaves the exception pending; the C code runs on, so callers must return to Java without
   further work that relies on success. The two sizes are 0 where they say nothing. */
static void throw_error(JNIEnv *env, int code, const nuvreduc_error *error, size_t bytes_needed,
                        size_t packets_needed) {
    /* A null error or an empty message falls back to the code's name, so the exception has a text
       in either case. */
    const char *message = error && error->message[0] ? error->message : nuvreduc_code_name(code);
    jstring name = (*env)->NewStringUTF(env, nuvreduc_code_name(code));
    jstring text = (*env)->NewStringUTF(env, message);
    if (!name || !text) return; /* OutOfMemoryError pending */
    jobject thrown = (*env)->NewObject(env, exception_class, exception_init, (jint)code, name, text,
                                       (jlong)bytes_needed, (jlong)packets_needed);
    /* A null here means the construction itself failed and has left its own exception pending. */
    if (thrown) (*env)->Throw(env, (jthrowable)thrown);
}

/* For failures of malloc, calloc and realloc. Java sees the binding's own exception with the
   out-of-memory code, not an OutOfMemoryError. */
static void throw_out_of_memory(JNIEnv *env) {
    nuvreduc_error error = {NUVREDUC_ERROR_OUT_OF_MEMORY, "no memory for the binding's room"};
    throw_error(env, NUVREDUC_ERROR_OUT_OF_MEMORY, &error, 0, 0);
}

/* The Java record (version, level, windowLog, tableLog, maxPacket,
 * decoderWindowLog) as the C one, and back. */
static int read_params(JNIEnv *env, jintArray fields, nuvreduc_params *params) {
    jint values[kParamFields];
    (*env)->GetIntArrayRegion(env, fields, 0, kParamFields, values);
    /* An array of fewer than six ints raises an index exception in the copy. params is then left
       unset, and the caller returns at once on the 0. */
    if ((*env)->ExceptionCheck(env)) return 0;
    params->version = values[0];
    params->level = (uint32_t)values[1];
    params->windowLog = (uint32_t)values[2];
    params->tableLog = (uint32_t)values[3];
    params->maxPacket = (uint32_t)values[4];
    params->decoderWindowLog = (uint32_t)values[5];
    return 1;
}

/* The field order must stay the same as in read_params and in the Java record. Null is returned,
   with the exception pending, when the array cannot be made. */
static jintArray write_params(JNIEnv *env, const nuvreduc_params *params) {
    const jint values[kParamFields] = {params->version, (jint)params->level, (jint)params->windowLog,
                                       (jint)params->tableLog, (jint)params->maxPacket,
                                       (jint)params->decoderWindowLog};
    jintArray fields = (*env)->NewIntArray(env, kParamFields);
    if (fields) (*env)->SetIntArrayRegion(env, fields, 0, kParamFields, values);
    return fields;
}

/* No check is made: the handle must come from a create call and not have been destroyed. A handle
   of 0 becomes null, which free_stream accepts but the other calls would dereference. */
static jni_stream *stream_of(jlong handle) { return (jni_stream *)(intptr_t)handle; }

/* Frees the stream and whichever end it holds; null is accepted. */
static void free_stream(jni_stream *stream) {
    if (!stream) return;
    nuvreduc_encoder_destroy(stream->encoder);
    nuvreduc_decoder_destroy(stream->decoder);
    free(stream->room);
    free(stream->lengths);
    free(stream);
}

/* Room of at least `bytes` bytes and `count` lengths; 0 when out of memory. */
static int grow_room(JNIEnv *env, jni_stream *stream, size_t bytes, size_t count) {
    /* Room only grows, and to exactly the size asked for. A request of 0 bytes or 0 lengths leaves
       that part as it is, which lets a caller grow just one of them. */
    if (bytes > stream->capacity) {
        /* The result goes into a local first: when realloc fails the old block is still valid and
           still owned by the stream. */
        uint8_t *room = realloc(stream->room, bytes);
        if (!room) return throw_out_of_memory(env), 0;
        stream->room = room;
        stream->capacity = bytes;
    }
    /* Should this part fail after the bytes have grown, the stream is still consistent, since each
       size is stored together with its pointer. */
    if (count > stream->max_count) {
        size_t *lengths = realloc(stream->lengths, count * sizeof *lengths);
        if (!lengths) return throw_out_of_memory(env), 0;
        stream->lengths = lengths;
        stream->max_count = count;
    }
    return 1;
}

/* The handle of a stream whose end the library made (`code`) with room of
 * `bytes` bytes and `count` lengths; 0, the stream freed and the error
 * thrown, when either failed. */
static jlong handle_of(JNIEnv *env, jni_stream *stream, int code, const nuvreduc_error *error, size_t bytes,
                       size_t count) {
    /* The room is only grown once the library call has succeeded. grow_room throws its own
       exception, so throw_error below is kept for a failed code and two exceptions are never
       raised for one failure. */
    if (code != NUVREDUC_OK || !grow_room(env, stream, bytes, count)) {
        free_stream(stream);
        if (code != NUVREDUC_OK) throw_error(env, code, error, 0, 0);
        return 0;
    }
    return (jlong)(intptr_t)stream;
}

/* Where an empty array points: the C interface reads a null pointer as no
 * message or packet at all, and an empty array is an empty one. */
static uint8_t one_byte[1];

/* A Java array's bytes as a critical region; null for a null array. */
static uint8_t *pin(JNIEnv *env, jbyteArray array) {
    if (!array) return NULL;
    /* The shared byte stands in for an empty array, so that no critical region is taken and the
       pointer is not null. unpin recognises it by its address. */
    if ((*env)->GetArrayLength(env, array) == 0) return one_byte;
    return (*env)->GetPrimitiveArrayCritical(env, array, NULL);
}

/* Does nothing for a null array, a failed pin or the shared byte, so it can be called whatever pin
   returned. Mode 0 copies changes back if the VM had made a copy, as output arrays need; JNI_ABORT
   drops the copy and suits arrays that were only read. */
static void unpin(JNIEnv *env, jbyteArray array, uint8_t *bytes, jint mode) {
    if (array && bytes && bytes != one_byte) (*env)->ReleasePrimitiveArrayCritical(env, array, bytes, mode);
}

/* Gives the start of the buffer whatever its position is, which is why the callers add an offset
   of their own. JNI also returns null for a buffer that is not direct. */
static uint8_t *address_of(JNIEnv *env, jobject buffer) {
    return buffer ? (*env)->GetDirectBufferAddress(env, buffer) : NULL;
}

/* The bytes are copied, so the stream's room can be reused right after. Returns null with an
   exception pending when the array cannot be made. */
static jbyteArray new_array(JNIEnv *env, const uint8_t *bytes, size_t length) {
    jbyteArray array = (*env)->NewByteArray(env, (jsize)length);
    if (array && length) (*env)->SetByteArrayRegion(env, array, 0, (jsize)length, (const jbyte *)bytes);
    return array;
}

/* ---- org.nuvreduc.Nuvreduc ---- */

JNIEXPORT jstring JNICALL Java_org_nuvreduc_Nuvreduc_version(JNIEnv *env, jclass cls) {
    (void)cls;
    return (*env)->NewStringUTF(env, nuvreduc_version_string());
}

JNIEXPORT jint JNICALL Java_org_nuvreduc_Nuvreduc_versionNumber(JNIEnv *env, jclass cls) {
    (void)env, (void)cls;
    return (jint)nuvreduc_version_number();
}

JNIEXPORT jstring JNICALL Java_org_nuvreduc_Nuvreduc_codeName(JNIEnv *env, jclass cls, jint code) {
    (void)cls;
    return (*env)->NewStringUTF(env, nuvreduc_code_name(code));
}

JNIEXPORT jintArray JNICALL Java_org_nuvreduc_Nuvreduc_resolve(JNIEnv *env, jclass cls, jintArray fields) {
    (void)cls;
    nuvreduc_params params, resolved;
    nuvreduc_error error;
    if (!read_params(env, fields, &params)) return NULL;
    /* error is only read when the code is not OK. */
    const int code = nuvreduc_params_resolve(&params, &resolved, &error);
    if (code != NUVREDUC_OK) return throw_error(env, code, &error, 0, 0), NULL;
    return write_params(env, &resolved);
}

JNIEXPORT jbyteArray JNICALL Java_org_nuvreduc_Nuvreduc_compress0(JNIEnv *env, jclass cls, jintArray fields,
                                                                   jbyteArray input, jint offset, jint length) {
    (void)cls;
    nuvreduc_params params;
    nuvreduc_error error;
    if (!read_params(env, fields, &params)) return NULL;
    const size_t bound = nuvreduc_compress_bound(&params, (size_t)length);
    /* A bound of 0 carries no reason, so the parameters are resolved again to find one. If they
       are refused, that code is thrown; if they resolve, the length is taken as the cause and the
       buffer code is thrown. */
    if (bound == 0) {
        const int code = nuvreduc_params_resolve(&params, &params, &error);
        return throw_error(env, code != NUVREDUC_OK ? code : NUVREDUC_ERROR_BUFFER_TOO_SMALL, &error, 0, 0), NULL;
    }
    /* Sized for the worst case, so one attempt is enough. The Java array is made afterwards at the
       exact length written. */
    uint8_t *room = malloc(bound);
    if (!room) return throw_out_of_memory(env), NULL;
    size_t written = 0;
    uint8_t *bytes = pin(env, input);
    const int code = nuvreduc_compress(&params, bytes + offset, (size_t)length, room, bound, &written, &error);
    unpin(env, input, bytes, JNI_ABORT);
    /* Making the array and throwing wait until the input is unpinned, because JNI bars such calls
       inside a critical region. If the array cannot be made, container is null and its exception
       is pending, and the room is still freed below. */
    jbyteArray container = code == NUVREDUC_OK ? new_array(env, room, written) : NULL;
    if (code != NUVREDUC_OK) throw_error(env, code, &error, written, 0);
    free(room);
    return container;
}

JNIEXPORT jbyteArray JNICALL Java_org_nuvreduc_Nuvreduc_decompress0(JNIEnv *env, jclass cls, jbyteArray input,
                                                                     jint offset, jint length) {
    (void)cls;
    /* A first guess of four times the input, but at least 4096: 100 bytes start with 4096, 2000
       bytes with 8000. */
    size_t capacity = (size_t)length * 4 > 4096 ? (size_t)length * 4 : 4096;
    /* A guess that is too small costs one more round at the size the library reports. With 2000
       bytes that expand to 50000, the first round tries 8000, gets 50000 back in written, and the
       second round uses that. */
    for (;;) {
        uint8_t *room = malloc(capacity);
        if (!room) return throw_out_of_memory(env), NULL;
        size_t written = 0;
        nuvreduc_error error;
        uint8_t *bytes = pin(env, input);
        const int code = nuvreduc_decompress(bytes + offset, (size_t)length, room, capacity, &written, &error);
        unpin(env, input, bytes, JNI_ABORT);
        jbyteArray content = NULL;
        /* Being too small is not thrown when the size reported is larger than the room just tried
           and fits a Java array index. Requiring a larger size makes each new round use more room
           than the last, so the loop cannot repeat itself. */
        if (code == NUVREDUC_OK) {
            content = new_array(env, room, written);
        } else if (code != NUVREDUC_ERROR_BUFFER_TOO_SMALL || written <= capacity || written > INT32_MAX) {
            throw_error(env, code, &error, written, 0);
        }
        free(room);
        /* After a too-small result, a pending exception tells a final failure from one worth
           another round. content is null in the failure cases. */
        if (code != NUVREDUC_ERROR_BUFFER_TOO_SMALL || (*env)->ExceptionCheck(env)) return content;
        capacity = written;
    }
}

/* ---- org.nuvreduc.Encoder ---- */

JNIEXPORT jlong JNICALL Java_org_nuvreduc_Encoder_create(JNIEnv *env, jclass cls, jintArray fields) {
    (void)cls;
    /* Zeroed because maxPacket is read below even when the encoder could not be made; the room
       asked for is then 0. */
    nuvreduc_params params, resolved = {0};
    nuvreduc_error error;
    if (!read_params(env, fields, &params)) return 0;
    /* Zeroed memory matters: free_stream and the first realloc in grow_room rely on null pointers
       and zero sizes. */
    jni_stream *stream = calloc(1, sizeof *stream);
    if (!stream) return throw_out_of_memory(env), 0;
    int code = nuvreduc_encoder_create(&params, &stream->encoder, &error);
    /* Asks the finished encoder, because the caller's fields need not hold the packet size in its
       resolved form. */
    if (code == NUVREDUC_OK) code = nuvreduc_encoder_params(stream->encoder, &resolved, &error);
    /* Two packets' worth: a message usually fits without growing. */
    return handle_of(env, stream, code, &error, 2 * (size_t)resolved.maxPacket, 16);
}

JNIEXPORT void JNICALL Java_org_nuvreduc_Encoder_destroy(JNIEnv *env, jclass cls, jlong handle) {
    (void)env, (void)cls;
    /* The handle is dead after this, and the Java object must not pass it to another call. */
    free_stream(stream_of(handle));
}

JNIEXPORT void JNICALL Java_org_nuvreduc_Encoder_reset(JNIEnv *env, jclass cls, jlong handle) {
    (void)cls;
    nuvreduc_error error;
    /* The library's encoder is reset, while the room and lengths keep the size they have grown to. */
    const int code = nuvreduc_encoder_reset(stream_of(handle)->encoder, &error);
    if (code != NUVREDUC_OK) throw_error(env, code, &error, 0, 0);
}

JNIEXPORT jlong JNICALL Java_org_nuvreduc_Encoder_memory(JNIEnv *env, jclass cls, jlong handle) {
    (void)env, (void)cls;
    const jni_stream *stream = stream_of(handle);
    /* Adds the binding's room and its length array to the library's own figure. The jni_stream
       structure itself is not counted. */
    return (jlong)(nuvreduc_encoder_memory(stream->encoder) + stream->capacity +
                   stream->max_count * sizeof *stream->lengths);
}

JNIEXPORT jintArray JNICALL Java_org_nuvreduc_Encoder_params(JNIEnv *env, jclass cls, jlong handle) {
    (void)cls;
    nuvreduc_params params;
    nuvreduc_error error;
    const int code = nuvreduc_encoder_params(stream_of(handle)->encoder, &params, &error);
    if (code != NUVREDUC_OK) return throw_error(env, code, &error, 0, 0), NULL;
    return write_params(env, &params);
}

JNIEXPORT jobjectArray JNICALL Java_org_nuvreduc_Encoder_encodeToList(JNIEnv *env, jclass cls, jlong handle,
                                                                      jbyteArray message, jint offset,
                                                                      jint length) {
    (void)cls;
    jni_stream *stream = stream_of(handle);
    nuvreduc_error error;
    /* The last two fields are results: the bytes and the packets produced or, when the room is too
       small, those needed. */
    nuvreduc_packets out = {stream->room, stream->capacity, stream->lengths, stream->max_count, 0, 0};
    uint8_t *bytes = pin(env, message);
    int code = nuvreduc_encoder_encode(stream->encoder, bytes + offset, (size_t)length, &out, &error);
    unpin(env, message, bytes, JNI_ABORT);
    if (code == NUVREDUC_ERROR_BUFFER_TOO_SMALL) {
        /* Held by the library for a larger room: nothing is lost. */
        if (!grow_room(env, stream, out.size, out.count)) return NULL;
        /* Built afresh, since grow_room may have moved both arrays and has changed their sizes. */
        nuvreduc_packets more = {stream->room, stream->capacity, stream->lengths, stream->max_count, 0, 0};
        /* A null message with length 0 encodes nothing new but fetches the packets held back.
           Passing the message again would present it to the encoder a second time. */
        code = nuvreduc_encoder_encode(stream->encoder, NULL, 0, &more, &error);
        out = more;
    }
    if (code != NUVREDUC_OK) return throw_error(env, code, &error, 0, 0), NULL;
    jobjectArray packets = (*env)->NewObjectArray(env, (jsize)out.count, byte_array_class, NULL);
    /* The packets lie end to end in the room: lengths of 100 and 60 put them at offsets 0 and 100. */
    const uint8_t *at = stream->room;
    /* The pointer must advance before i does, as it needs the length of the packet just copied. A
       null packets array skips the loop and is returned with its exception pending. */
    for (size_t i = 0; packets && i < out.count; at += stream->lengths[i], ++i) {
        /* The local reference is dropped in each round, so a message of many packets does not pile
           up references until the method returns. */
        jbyteArray packet = new_array(env, at, stream->lengths[i]);
        if (!packet) return NULL;
        (*env)->SetObjectArrayElement(env, packets, (jsize)i, packet);
        (*env)->DeleteLocalRef(env, packet);
    }
    return packets;
}

/* One encode into the caller's room; its lengths into the Java array. */
static jint encode_into(JNIEnv *env, jni_stream *stream, const uint8_t *message, size_t length, uint8_t *room,
                        size_t capacity, jintArray lengths, int *code, nuvreduc_error *error,
                        nuvreduc_packets *out) {
    /* The Java array's length caps the number of packets, so the results will fit when they are
       copied into it. */
    const size_t max_count = (size_t)(*env)->GetArrayLength(env, lengths);
    /* Only the lengths can grow here, as the packets go to the caller's room. On -1 an exception
       is pending and neither *code nor *out has been set. */
    if (!grow_room(env, stream, 0, max_count)) return -1;
    /* Uses the Java array's count, not stream->max_count, which may be larger from an earlier
       call. */
    nuvreduc_packets packets = {room, capacity, stream->lengths, max_count, 0, 0};
    *code = nuvreduc_encoder_encode(stream->encoder, message, length, &packets, error);
    *out = packets;
    /* Means only that the encode was attempted; whether it succeeded is in *code. */
    return 0;
}

/* Second half of the encode calls that write into the caller's memory. The array variant runs it
   after unpinning, because it throws and writes to a Java array. */
static jint finish_encode_into(JNIEnv *env, jni_stream *stream, jintArray lengths, int code,
                               const nuvreduc_error *error, const nuvreduc_packets *out) {
    if (code != NUVREDUC_OK) {
        /* The sizes needed go into the exception only when the room was too small, so that the
           Java side can come back with enough; for other codes they are 0. */
        const int too_small = code == NUVREDUC_ERROR_BUFFER_TOO_SMALL;
        return throw_error(env, code, error, too_small ? out->size : 0, too_small ? out->count : 0), 0;
    }
    /* Copied one at a time because each size_t must be narrowed to a Java int. */
    for (size_t i = 0; i < out->count; ++i) {
        const jint length = (jint)stream->lengths[i];
        (*env)->SetIntArrayRegion(env, lengths, (jsize)i, 1, &length);
    }
    return (jint)out->count;
}

JNIEXPORT jint JNICALL Java_org_nuvreduc_Encoder_encodeToArray(JNIEnv *env, jclass cls, jlong handle,
                                                               jbyteArray message, jint offset, jint length,
                                                               jbyteArray packets, jint packets_offset,
                                                               jint capacity, jintArray lengths) {
    (void)cls;
    jni_stream *stream = stream_of(handle);
    nuvreduc_error error;
    nuvreduc_packets out;
    int code = NUVREDUC_OK;
    uint8_t *bytes = pin(env, message);
    uint8_t *room = pin(env, packets);
    /* A null message stays null, with no offset added, so Java can fetch packets held back by an
       earlier call that had too little room. */
    const jint grown = encode_into(env, stream, bytes ? bytes + offset : NULL, (size_t)length,
                                   room + packets_offset, (size_t)capacity, lengths, &code, &error, &out);
    /* Mode 0 gets the packets back into the Java array even where the VM handed out a copy. Both
       arrays are released before the outcome is looked at, so no path leaves one pinned. */
    unpin(env, packets, room, 0);
    unpin(env, message, bytes, JNI_ABORT);
    /* The exception is already pending, and code and out do not describe an encode. */
    if (grown < 0) return 0;
    return finish_encode_into(env, stream, lengths, code, &error, &out);
}

JNIEXPORT jint JNICALL Java_org_nuvreduc_Encoder_encodeToBuffer(JNIEnv *env, jclass cls, jlong handle,
                                                                jobject message, jint offset, jint length,
                                                                jobject packets, jint packets_offset,
                                                                jint capacity, jintArray lengths) {
    (void)cls;
    jni_stream *stream = stream_of(handle);
    nuvreduc_error error;
    nuvreduc_packets out;
    int code = NUVREDUC_OK;
    /* A direct buffer's memory does not move, so nothing is pinned and nothing has to be released. */
    uint8_t *bytes = address_of(env, message);
    if (encode_into(env, stream, bytes ? bytes + offset : NULL, (size_t)length,
                    address_of(env, packets) + packets_offset, (size_t)capacity, lengths, &code, &error, &out) < 0)
        return 0;
    return finish_encode_into(env, stream, lengths, code, &error, &out);
}

/* ---- org.nuvreduc.Decoder ---- */

JNIEXPORT jlong JNICALL Java_org_nuvreduc_Decoder_create(JNIEnv *env, jclass cls, jintArray fields) {
    (void)cls;
    nuvreduc_params params;
    nuvreduc_error error;
    if (!read_params(env, fields, &params)) return 0;
    jni_stream *stream = calloc(1, sizeof *stream);
    if (!stream) return throw_out_of_memory(env), 0;
    const int code = nuvreduc_decoder_create(&params, &stream->decoder, &error);
    /* Starts with 65536 bytes of room and no lengths, as expanding a packet gives a single run of
       bytes. */
    return handle_of(env, stream, code, &error, 1 << 16, 0);
}

JNIEXPORT void JNICALL Java_org_nuvreduc_Decoder_destroy(JNIEnv *env, jclass cls, jlong handle) {
    (void)env, (void)cls;
    free_stream(stream_of(handle));
}

JNIEXPORT void JNICALL Java_org_nuvreduc_Decoder_reset(JNIEnv *env, jclass cls, jlong handle) {
    (void)cls;
    nuvreduc_error error;
    /* As with the encoder, the room keeps its size over a reset. */
    const int code = nuvreduc_decoder_reset(stream_of(handle)->decoder, &error);
    if (code != NUVREDUC_OK) throw_error(env, code, &error, 0, 0);
}

JNIEXPORT jlong JNICALL Java_org_nuvreduc_Decoder_memory(JNIEnv *env, jclass cls, jlong handle) {
    (void)env, (void)cls;
    const jni_stream *stream = stream_of(handle);
    /* No length array is counted, since a decoder never asks for one. */
    return (jlong)(nuvreduc_decoder_memory(stream->decoder) + stream->capacity);
}

JNIEXPORT jbyteArray JNICALL Java_org_nuvreduc_Decoder_expandToNew(JNIEnv *env, jclass cls, jlong handle,
                                                                   jbyteArray packet, jint offset, jint length) {
    (void)cls;
    jni_stream *stream = stream_of(handle);
    nuvreduc_error error;
    size_t written = 0;
    uint8_t *bytes = pin(env, packet);
    int code = nuvreduc_decoder_expand(stream->decoder, bytes + offset, (size_t)length, stream->room,
                                       stream->capacity, &written, &error);
    unpin(env, packet, bytes, JNI_ABORT);
    /* written then holds the size needed, which is what the room is grown to. */
    if (code == NUVREDUC_ERROR_BUFFER_TOO_SMALL) {
        /* Held by the library for a larger room: nothing is lost. */
        if (!grow_room(env, stream, written, 0)) return NULL;
        /* Null and 0 ask for the output held back, and the pointer and capacity are read again
           because growing may have changed both. */
        code = nuvreduc_decoder_expand(stream->decoder, NULL, 0, stream->room, stream->capacity, &written, &error);
    }
    if (code != NUVREDUC_OK) return throw_error(env, code, &error, 0, 0), NULL;
    /* Copied out, because the next call on this decoder overwrites the room. */
    return new_array(env, stream->room, written);
}

/* On failure written travels in the exception as the bytes needed. The callers set it to 0
   beforehand, so it reads 0 if the library reported no size. */
static jint finish_expand(JNIEnv *env, int code, const nuvreduc_error *error, size_t written) {
    if (code != NUVREDUC_OK) return throw_error(env, code, error, written, 0), 0;
    return (jint)written;
}

JNIEXPORT jint JNICALL Java_org_nuvreduc_Decoder_expandToArray(JNIEnv *env, jclass cls, jlong handle,
                                                               jbyteArray packet, jint offset, jint length,
                                                               jbyteArray output, jint output_offset,
                                                               jint capacity) {
    (void)cls;
    nuvreduc_error error;
    size_t written = 0;
    uint8_t *bytes = pin(env, packet);
    uint8_t *room = pin(env, output);
    /* A null packet is passed on as null to fetch output held back after a call with too little
       room. */
    const int code = nuvreduc_decoder_expand(stream_of(handle)->decoder, bytes ? bytes + offset : NULL,
                                             (size_t)length, room + output_offset, (size_t)capacity, &written,
                                             &error);
    /* The output is released with mode 0 to keep what was written, the packet without copying
       back, and only then may finish_expand throw. */
    unpin(env, output, room, 0);
    unpin(env, packet, bytes, JNI_ABORT);
    return finish_expand(env, code, &error, written);
}

JNIEXPORT jint JNICALL Java_org_nuvreduc_Decoder_expandToBuffer(JNIEnv *env, jclass cls, jlong handle,
                                                                jobject packet, jint offset, jint length,
                                                                jobject output, jint output_offset,
                                                                jint capacity) {
    (void)cls;
    nuvreduc_error error;
    size_t written = 0;
    /* Works on the buffers' own memory as encodeToBuffer does, so the result can be reported
       straight after the call. */
    uint8_t *bytes = address_of(env, packet);
    const int code = nuvreduc_decoder_expand(stream_of(handle)->decoder, bytes ? bytes + offset : NULL,
                                             (size_t)length, address_of(env, output) + output_offset,
                                             (size_t)capacity, &written, &error);
    return finish_expand(env, code, &error, written);
}
