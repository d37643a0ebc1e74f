// cpu_paths.h - the tables of the linked core's instruction-set paths
//
// A path's coders are the portable coders' own templates instantiated inside
// functions compiled for that instruction set (files named *_<path>.cpp
// beside the portable code), never a second copy of a coder.  Files of a
// path are built into the libraries only, never into the module file.
#pragma once

#include "nuvreduc.h"

#ifndef NUVREDUC_DISPATCH_X86_64
#define NUVREDUC_DISPATCH_X86_64 0
#endif

namespace nuvreduc::dispatch {

#if NUVREDUC_DISPATCH_X86_64
// Compress and Expand of processors with BMI2.
const ReducerProcs& Bmi2Procs();
#endif

}  // namespace nuvreduc::dispatch
