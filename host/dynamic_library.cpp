// dynamic_library.cpp - dlopen here, LoadLibrary on Windows
#include "dynamic_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nuvreduc::host {

namespace {
Status Unusable(std::string cause) { return Status::Error(kModuleUnusable, std::move(cause)); }
}  // namespace

#if defined(_WIN32)

namespace {
// Returns an empty system text as the bare code, so code 5 without a text gives "error 5".
// Trailing dots and line ends are cut.
std::string LastErrorText() {
    // Read first, since later API calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char text[256] = {};
    // IGNORE_INSERTS leaves placeholders such as %1 unexpanded, as no arguments are passed for
    // them.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   code, 0, text, sizeof text, nullptr);
    std::string s(text, n);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s.empty() ? "error " + std::to_string(code) : s;
}
}  // namespace

// Writes *status only on failure; on success the caller's value stays.
void* OpenLibrary(const std::string& path, Status* status) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) *status = Unusable(LastErrorText());
    return reinterpret_cast<void*>(h);
}

void* FindSymbol(void* library, const char* name, Status* status) {
    FARPROC p = GetProcAddress(static_cast<HMODULE>(library), name);
    if (!p) *status = Unusable(LastErrorText());
    return reinterpret_cast<void*>(p);
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

void* OpenLibrary(const std::string& path, Status* status) {
    // A bare name would be searched for on the library path; a module file is
    // always named by its path.
    const std::string named = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols from resolving references in libraries loaded later.
    void* h = dlopen(named.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) *status = Unusable(dlerror());
    return h;
}

void* FindSymbol(void* library, const char* name, Status* status) {
    // Discards any older error, so that the dlerror below can only describe this lookup.
    dlerror();
    void* p = dlsym(library, name);
    if (!p) {
        // Read once, because dlerror clears the error it returns. It is null when the symbol
        // exists but its address is null.
        const char* cause = dlerror();
        *status = Unusable(cause ? cause : std::string("symbol ") + name + " is null");
    }
    return p;
}

void CloseLibrary(void* library) { dlclose(library); }

#endif

}  // namespace nuvreduc::host
