// targets.h - the speed and ratio targets of versions 1 and 2, checked
// against the measured figures
//
// On each of the named files at each of the named packet sizes:
//   1. version 1 compresses at least as fast as LZ4 streaming and
//      decompresses at least half as fast as it;
//   2. version 2 compresses at least 0.8 times as fast as LZ4 streaming and
//      decompresses at least three times as fast as zstd level 1 with flush;
//   3. no peer is both faster (compression and decompression) and smaller
//      than version 1;
//   4. the same for version 2.
// Version 2 is checked in each window size it runs in.  memcpy is the
// physical limit, not a peer.
#pragma once

#include <iosfwd>
#include <vector>

#include "measurement.h"

namespace nuvbench {

// Writes the targets section; returns the number of checks not met (checks
// without figures, on files or sizes that were not run, are left out).
int WriteTargets(std::ostream& out, const std::vector<Measurement>& results);

// Against the codecs of the same class (libdeflate whole-buffer, zstd 1
// with a flush per packet), through the library's table and the module
// file's; returns the number of checks not met.
int WriteClassTargets(std::ostream& out, const std::vector<Measurement>& results);

}  // namespace nuvbench
