// report.h - the figures as Markdown tables and as CSV
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "measurement.h"

namespace nuvbench {

// Per file: one row per codec, for each packet size compression and
// decompression speed and ratio; then the sum over all files; then the state
// memory of each codec.
void WriteMarkdownTables(std::ostream& out, const std::vector<Measurement>& results);

// One line per codec, file and packet size.
void WriteCsv(std::ostream& out, const std::vector<Measurement>& results);

}  // namespace nuvbench
