// module_host.cpp - the host side of the module link
#include "module_host.h"

#include <cstring>

#include "dynamic_library.h"

namespace nuvreduc::host {

namespace {

// Gives the Log slot a callable target that discards its text, so a module that did call it would
// not jump through a null pointer.
void IgnoreLogText(const char* /*text*/) {}

constexpr HostLogTable kLogTable = {IgnoreLogText};

// The host's module directory: the one module a reducer asks for.
int32_t OpenModule(const char* name, uint32_t /*value*/, void** tableSlot) {
    if (tableSlot == nullptr) return 1;
    // The null test must come first, since strcmp needs a valid string. An unknown or null name
    // clears the slot, so the caller is not left with a stale pointer.
    if (name != nullptr && std::strcmp(name, NUVREDUC_LOG_MODULE_NAME) == 0) {
        *tableSlot = const_cast<HostLogTable*>(&kLogTable);
        return 0;
    }
    *tableSlot = nullptr;
    return 1;
}

// One record shared by all loaded modules; it is not const because ModuleLink.hostServices points
// to a mutable HostServices.
HostServices gHostServices = {nullptr, nullptr, OpenModule};

Status Unusable(const std::string& path, const std::string& cause) {
    return Status::Error(kModuleUnusable, path + ": " + cause);
}

}  // namespace

const HostServices& TheHostServices() { return gHostServices; }
const HostLogTable& TheHostLogTable() { return kLogTable; }

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, Status* status) {
    Status ignored;
    Status& why = status ? *status : ignored;
    // From here each early return runs the destructor, which undoes only the steps that the
    // members record as done.
    std::unique_ptr<LoadedModule> m(new LoadedModule());
    m->path_ = path;

    Status cause;
    m->handle_ = OpenLibrary(path, &cause);
    if (!m->handle_) {
        why = Unusable(path, "cannot load module file: " + cause.message());
        return nullptr;
    }
    auto load = reinterpret_cast<LoadFn>(FindSymbol(m->handle_, NUVREDUC_LOAD_SYMBOL, &cause));
    if (!load) {
        why = Unusable(path, "no entry 'Load': " + cause.message());
        return nullptr;
    }

    // Must be set before Load runs, so that the module finds the host's services in the link it
    // receives.
    m->link_.hostServices = &gHostServices;
    if (const int32_t rc = load(&m->link_); rc != 0) {
        why = Unusable(path, "Load failed with code " + std::to_string(rc));
        return nullptr;
    }
    // A longer table is accepted, as only the first five slots are used; a count of 4 is refused.
    if (m->link_.procTable == nullptr || m->link_.procCount < MODULE_PROC_COUNT) {
        why = Unusable(path, "Load handed out " + std::to_string(m->link_.procCount) +
                                 " procedures, expected " + std::to_string(MODULE_PROC_COUNT));
        // With a null table the destructor skips Close and Unload, which it could not reach
        // reliably, and only unmaps the file.
        m->link_.procTable = nullptr;
        return nullptr;
    }
    const ModuleProcs& procs = *m->link_.procTable;
    if (!procs.Unload || !procs.Open || !procs.Close || !procs.QueryInfo) {
        why = Unusable(path, "the procedure table has an empty slot");
        m->link_.procTable = nullptr;
        return nullptr;
    }

    // On failure opened_ is still false, so the destructor calls Unload without Close.
    if (const int32_t rc = procs.Open(nullptr, &m->reducer_); rc != 0 || m->reducer_ == nullptr) {
        why = Unusable(path, rc != 0 ? "Open failed with code " + std::to_string(rc)
                                     : std::string("Open handed out no reducer table"));
        return nullptr;
    }
    m->opened_ = true;

    InfoRequest request{&m->info_, static_cast<uint16_t>(sizeof m->info_)};
    if (const int32_t rc = procs.QueryInfo(nullptr, &request); rc != 0) {
        why = Unusable(path, "QueryInfo failed with code " + std::to_string(rc));
        return nullptr;
    }
    // Joins the little-endian bytes whatever the host's byte order: 36 and 0 give 36, 36 and 1
    // give 292.
    const unsigned infoLength = m->info_.infoLength[0] | (m->info_.infoLength[1] << 8);
    if (request.bufferLength != MODULE_INFO_LENGTH || infoLength != MODULE_INFO_LENGTH) {
        why = Unusable(path, "the information record is " + std::to_string(infoLength) +
                                 " bytes, expected " + std::to_string(MODULE_INFO_LENGTH));
        return nullptr;
    }
    // The served range must cover both versions: 1 to 1 fails on its high end, 2 to 3 on its low
    // end.
    if (m->info_.versionLow > REDUCER_V1 || m->info_.versionHigh < REDUCER_V2) {
        why = Unusable(path, "the module serves versions " + std::to_string(m->info_.versionLow) + " to " +
                                 std::to_string(m->info_.versionHigh) + ", expected 1 to 2");
        return nullptr;
    }
    const ReducerProcs& r = *m->reducer_;
    if (!r.QueryEncoderSize || !r.QueryDecoderSize || !r.InitEncoder || !r.InitDecoder || !r.Compress ||
        !r.Expand || !r.TakePending) {
        why = Unusable(path, "the reducer table has an empty slot");
        return nullptr;
    }
    return m;
}

// The order matters: Close and Unload run code inside the mapped file, and Close is reached
// through the link that Unload receives. References from reducer() or procedures() must not be
// used afterwards.
LoadedModule::~LoadedModule() {
    if (link_.procTable != nullptr) {
        if (opened_) link_.procTable->Close(nullptr);
        link_.procTable->Unload(nullptr, &link_);
    }
    if (handle_) CloseLibrary(handle_);
}

}  // namespace nuvreduc::host
