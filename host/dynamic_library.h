// dynamic_library.h - the platform's way of mapping a module file
#pragma once

#include <string>

#include "nuvreduc/stream.hpp"

namespace nuvreduc::host {

// The host layer's own failure, carried in a Status with the first of the
// codes that the library leaves to its callers.
inline constexpr ErrorCode kModuleUnusable = ErrorCode::kFirstCallerCode;

// Each returns nullptr on failure and then sets *status to an error of code
// kModuleUnusable whose message is the platform's cause.
void* OpenLibrary(const std::string& path, Status* status);
void* FindSymbol(void* library, const char* name, Status* status);
void CloseLibrary(void* library);

}  // namespace nuvreduc::host
