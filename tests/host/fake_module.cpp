// fake_module.cpp - module files that misbehave in one chosen way, for the
// host layer's error paths.  FAKE_FAULT selects the fault; every variant also
// counts the procedure calls it receives in `fakeCalls`.
#include <cstring>

#include "nuvreduc.h"

// The variants are macros because the #if at the end compares them: the preprocessor reads an
// enumerator's name as 0.
#define FAULT_NONE 0
#define FAULT_NO_LOAD 1
#define FAULT_LOAD_FAILS 2
#define FAULT_OPEN_FAILS 3
#define FAULT_QUERY_INFO_FAILS 4
#define FAULT_OLD_VERSIONS 5
#define FAULT_SHORT_TABLE 6

// C linkage and default visibility let dlsym find the counters by their plain name.
extern "C" __attribute__((visibility("default"))) int fakeCalls[5];
int fakeCalls[5] = {};

namespace {

// These are the indices into fakeCalls. module_host_test.cpp reads the counters by number (1 is
// unload, 3 is close), so the order must stay.
enum { kLoad, kUnload, kOpen, kClose, kQueryInfo };

// The reducer stubs only fill the table with non-null entries. They return 0 or null and are not
// counted.
uint32_t NoSize(int32_t, uint32_t, uint32_t) { return 0; }
uint32_t NoDecoderSize(int32_t, uint32_t) { return 0; }
uint32_t NoInitEncoder(int32_t, RingWindow*, uint32_t, uint32_t, void*, uint32_t) { return 0; }
uint32_t NoInitDecoder(int32_t, RingWindow*, uint32_t, void*, uint32_t) { return 0; }
uint32_t NoCompress(int32_t, RingWindow*, PacketBuffer*) { return 0; }
const uint8_t* NoExpand(int32_t, const uint8_t*, uint32_t, RingWindow*) { return nullptr; }
uint32_t NoTake(RingWindow*, uint8_t**, uint32_t*) { return 0; }
const ReducerProcs kReducer = {NoSize, NoDecoderSize, NoInitEncoder, NoInitDecoder, NoCompress, NoExpand, NoTake};

// Declared ahead because FakeLoad hands out kProcs, and kProcs in turn names FakeLoad.
int32_t FakeLoad(ModuleLink* link);
int32_t FakeUnload(void*, ModuleLink* link) {
    ++fakeCalls[kUnload];
    // Clearing the pointer leaves the link with nothing that refers into a file that may be
    // unmapped next.
    link->procTable = nullptr;
    return 0;
}
int32_t FakeOpen(void*, const ReducerProcs** slot) {
    ++fakeCalls[kOpen];
    *slot = &kReducer;
    // The slot is filled even when Open fails, so a host has to go by the returned code and not by
    // the pointer.
    return FAKE_FAULT == FAULT_OPEN_FAILS ? 5 : 0;
}
int32_t FakeClose(void*) {
    ++fakeCalls[kClose];
    return 0;
}
int32_t FakeQueryInfo(void*, InfoRequest* request) {
    ++fakeCalls[kQueryInfo];
    // Returns after counting the call but before writing to the request, so the buffer keeps
    // whatever the host put there.
    if (FAKE_FAULT == FAULT_QUERY_INFO_FAILS) return ERR_NULL_POINTER;
    std::memset(request->buffer, 0, sizeof(ModuleInfo));
    request->buffer->infoLength[0] = MODULE_INFO_LENGTH;
    request->buffer->versionLow = 1;
    // With the fault the range is 1 to 1, without it 1 to 2.
    request->buffer->versionHigh = FAKE_FAULT == FAULT_OLD_VERSIONS ? 1 : 2;
    request->bufferLength = MODULE_INFO_LENGTH;
    return 0;
}

const ModuleProcs kProcs = {FakeLoad, FakeUnload, FakeOpen, FakeClose, FakeQueryInfo};

int32_t FakeLoad(ModuleLink* link) {
    ++fakeCalls[kLoad];
    // Only the count is false here: the table behind it still holds all five procedures.
    link->procCount = FAKE_FAULT == FAULT_SHORT_TABLE ? 3 : MODULE_PROC_COUNT;
    link->procTable = &kProcs;
    return FAKE_FAULT == FAULT_LOAD_FAILS ? 2 : 0;
}

}  // namespace

#if FAKE_FAULT == FAULT_NO_LOAD
// The file itself still loads in this variant; just the lookup of 'Load' finds nothing.
extern "C" __attribute__((visibility("default"))) int32_t Lord(ModuleLink* link) { return FakeLoad(link); }
#else
extern "C" __attribute__((visibility("default"))) int32_t Load(ModuleLink* link) { return FakeLoad(link); }
#endif
