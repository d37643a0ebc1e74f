// fast_parse.h - the parse of the fast level (level 2), which writes its
// tokens as it goes
//
// The fast level keeps no links: the four-byte, three-byte and two-byte
// heads of the finder hold the nearest position alone.  Positions enter as
// the parse passes them, so it has nothing to undo: entries of positions a
// packet did not cover read as beyond reach (they lie ahead of every
// position that probes them) until the next call enters them again.
#pragma once

#include <stdint.h>

#include "match_finder.h"
#include "reducer1/token_writer.h"

namespace nuvreduc::levels {

// Parses from finder.start on and writes each token into `body` as it is
// chosen, for as long as the tokens fit in `roomBits` and the header can
// count them, or up to finder.end.  `body` needs 8 bytes of room past
// roomBits / 8 (the bit writer's stores), and the ring 8 bytes behind its
// end, which take a copy of its first 8 (the level's token space follows
// the ring, and the fast level keeps no tokens).  Returns the coded body
// for v1::FinishPacket.
v1::CodedBody ParseAndWriteFast(MatchFinder& finder, uint32_t roomBits, uint8_t* body);

}  // namespace nuvreduc::levels
