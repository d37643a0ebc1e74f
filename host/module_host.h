// module_host.h - loading the module file and linking it as its host does
//
// The module's real host maps the file by name, calls `Load` with a
// ModuleLink, calls `Open` for the reducer table and `QueryInfo` for the
// information record, and calls `Close` and `Unload` when it lets go.  This
// layer does the same on Linux (dlopen) and Windows (LoadLibrary), supplies
// the HostServices record with an OpenModule routine that knows the logging
// module "QORLOG", and reports every failure as a Status of code
// kModuleUnusable whose message names the file and the cause.
#pragma once

#include <memory>
#include <string>

#include "nuvreduc.h"
#include "dynamic_library.h"
#include "nuvreduc/stream.hpp"

namespace nuvreduc::host {

class LoadedModule {
public:
    // Loads, links and opens the module file at `path`.  On failure returns
    // nullptr and sets *status (if given) to kModuleUnusable with the
    // message "PATH: cause".
    static std::unique_ptr<LoadedModule> Open(const std::string& path, Status* status);

    ~LoadedModule();  // Close, Unload, then unmap the file
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const ReducerProcs& reducer() const { return *reducer_; }
    const ModuleProcs& procedures() const { return *link_.procTable; }
    const ModuleLink& link() const { return link_; }
    const ModuleInfo& info() const { return info_; }
    const std::string& path() const { return path_; }

private:
    LoadedModule() = default;

    std::string path_;
    void* handle_ = nullptr;
    ModuleLink link_{};
    const ReducerProcs* reducer_ = nullptr;
    ModuleInfo info_{};
    bool opened_ = false;
};

// The host's own services, as a module sees them through OpenModule.
struct HostLogTable {
    void (*Log)(const char* text);  // the module never calls it
};
const HostServices& TheHostServices();
const HostLogTable& TheHostLogTable();

}  // namespace nuvreduc::host
