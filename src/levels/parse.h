// parse.h - turning one call's pending input into tokens
#pragma once

#include <stdint.h>

#include "level_state.h"
#include "match_finder.h"

namespace nuvreduc::levels {

// Parses the positions from finder.start on into tokens (see token_cost.h),
// entering the positions it passes into the chains on the way.  A parse
// stops once its tokens hold more than `budget` bits (what the packet has
// room for) or it reaches finder.end: a packet cut by its capacity then
// leaves its tail unparsed, so the work and the entries of a call are what
// the packet covers, give or take a token.  `parse` is the price-and-step
// space of the optimal parse (2 * (n + 1) words), unused by the greedy
// parse.  Returns the number of tokens.
uint32_t ParseGreedy(MatchFinder& finder, const LevelSettings& settings, uint32_t budget, uint32_t* tokens);
uint32_t ParseOptimal(MatchFinder& finder, const LevelSettings& settings, uint32_t budget, uint32_t* parse,
                      uint32_t* tokens);

}  // namespace nuvreduc::levels
