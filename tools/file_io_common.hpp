// file_io_common.hpp - what the tool's file layers for each system share
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nuvreduc/container.hpp"

namespace nuvreduc::tool {

constexpr size_t kOutputBufferBytes = 1 << 18;

// The error of InputFile::checkUnchanged: the file's size at open, the
// bytes read and its size now.
Status ChangedWhileRead(const std::string& name, uint64_t sizeAtOpen, uint64_t bytesRead, uint64_t sizeNow);

// What each system's layer provides for the shared commit and abandon:
// closing a handle (an error names `name`), and removing the temporary
// file of that name in `folder` (a handle, or -1 where names are paths),
// which the signal handler then forgets.
Status CloseFile(intptr_t handle, const std::string& name);
void RemoveTemp(intptr_t folder, const std::string& tempName);

}  // namespace nuvreduc::tool
