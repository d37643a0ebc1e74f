// dynamic_library.h - the platform's way of mapping a module file
#pragma once

#include <string>

namespace nuvreduc::host {

// Each returns nullptr on failure and then sets *error to the platform's cause.
void* OpenLibrary(const std::string& path, std::string* error);
void* FindSymbol(void* library, const char* name, std::string* error);
void CloseLibrary(void* library);

}  // namespace nuvreduc::host
