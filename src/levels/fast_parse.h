// fast_parse.h - the parse of the fast level (level 2)
//
// The fast level keeps no links: the four-byte heads of the finder serve as
// two-way buckets, and the three-byte and two-byte heads hold the nearest
// position alone.  Positions enter as the parse passes them, so it has
// nothing to undo: entries of positions a packet did not cover read as
// beyond reach (they lie ahead of every position that probes them) until
// the next call enters them again.
#pragma once

#include <stdint.h>

#include "match_finder.h"

namespace nuvreduc::levels {

// Parses from finder.start on, as the other parses do (parse.h): stops once
// the tokens hold more than `budget` bits or at finder.end.  Returns the
// number of tokens.
uint32_t ParseFast(MatchFinder& finder, uint32_t budget, uint32_t* tokens);

}  // namespace nuvreduc::levels
