// core_procs.cpp - nuvreduc_core_procs: the linked core's operations table
//
// Part of the static and shared libraries only: the module file exports
// Load alone and hands its table out through Open.
#include "nuvreduc/core.h"

#include "reducer_procs.h"

extern "C" const ReducerProcs* nuvreduc_core_procs(void) { return &nuvreduc::module::TheReducerProcs(); }
