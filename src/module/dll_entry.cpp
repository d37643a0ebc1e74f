// dll_entry.cpp - the entry point of NUVREDUC.dll for process and thread
// attach and detach notifications
//
// The module file is built without a C runtime, so there is no runtime
// start-up to run and nothing to tear down: the module has no constructors,
// no thread-local data and no resources of its own, and its few globals are
// zero-initialised by the loader.  The entry therefore ignores every
// notification and reports success, so that loading never fails here.  The
// linker names this function as the image's entry point.
//
// Windows builds only; the Linux module file has no counterpart.
#if !defined(_WIN32)
#error "dll_entry.cpp belongs to the Windows build of the module file"
#endif

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) { return TRUE; }
