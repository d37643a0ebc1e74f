// module_entry.cpp - the exported entry `Load` and the five module procedures
//
// The host links the module by calling Load with its ModuleLink; from then on
// it reaches everything through the procedure table handed out there and the
// ReducerProcs table handed out by Open.  The module keeps exactly three
// things for the host: its HostServices pointer, the slot for the logging
// module's table (requested, stored, never read), and a data word whose
// address the host receives and the module never touches.
#include "nuvreduc.h"
#include "reducer_procs.h"

#if defined(_WIN32)
#define NUVREDUC_EXPORT __declspec(dllexport)
#else
#define NUVREDUC_EXPORT __attribute__((visibility("default")))
#endif

namespace nuvreduc::module {
namespace {

HostServices* gHostServices = nullptr;
void* gLogServices = nullptr;
uint32_t gModuleDataWord = 0;
// Six letters and two NUL bytes, as the host's module names are laid out.
constexpr char kLogModuleName[8] = {'Q', 'O', 'R', 'L', 'O', 'G', '\0', '\0'};

int32_t Unload(void* /*unused*/, ModuleLink* link) {
    link->procCount = 0;
    link->procTable = nullptr;
    link->moduleData = nullptr;
    return 0;
}

int32_t Open(void* /*unused*/, const ReducerProcs** tableSlot) {
    *tableSlot = &TheReducerProcs();
    // The host's answer does not matter: the module never logs.
    gHostServices->OpenModule(kLogModuleName, 0, &gLogServices);
    return 0;
}

int32_t Close(void* /*unused*/) { return 0; }

int32_t QueryInfo(void* /*unused*/, InfoRequest* request) {
    if (request == nullptr) return ERR_NULL_POINTER;
    // The length check comes first, so that a caller can learn the required
    // length without offering a buffer.
    if (request->bufferLength < MODULE_INFO_LENGTH) {
        request->bufferLength = MODULE_INFO_LENGTH;
        return ERR_BUFFER_TOO_SMALL;
    }
    ModuleInfo* info = request->buffer;
    if (info == nullptr) return ERR_NULL_POINTER;
    info->infoLength[0] = MODULE_INFO_LENGTH & 0xFF;
    info->infoLength[1] = MODULE_INFO_LENGTH >> 8;
    info->moduleClass = MODULE_INFO_CLASS;
    info->versionLow = REDUCER_V1;
    info->versionHigh = REDUCER_V2;
    request->bufferLength = MODULE_INFO_LENGTH;
    return 0;
}

int32_t LoadModule(ModuleLink* link);

constexpr ModuleProcs kModuleProcs = {LoadModule, Unload, Open, Close, QueryInfo};

int32_t LoadModule(ModuleLink* link) {
    link->procCount = MODULE_PROC_COUNT;
    link->procTable = &kModuleProcs;
    link->moduleData = &gModuleDataWord;
    gHostServices = link->hostServices;
    return 0;
}

}  // namespace
}  // namespace nuvreduc::module

extern "C" NUVREDUC_EXPORT int32_t Load(ModuleLink* link) { return nuvreduc::module::LoadModule(link); }
