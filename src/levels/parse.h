// parse.h - turning one call's pending input into tokens
#pragma once

#include <stdint.h>

#include "level_state.h"
#include "match_finder.h"

namespace nuvreduc::levels {

// Parses the positions finder.start .. finder.end - 1 into tokens (see
// token_cost.h), entering every position into the chains on the way.
// `parse` is the price-and-step space of the optimal parse (2 * (n + 1)
// words), unused by the other parses.  Returns the number of tokens.
uint32_t ParseGreedy(MatchFinder& finder, const LevelSettings& settings, uint32_t* tokens);
uint32_t ParseFast(MatchFinder& finder, uint32_t* tokens);
uint32_t ParseOptimal(MatchFinder& finder, const LevelSettings& settings, uint32_t* parse, uint32_t* tokens);

}  // namespace nuvreduc::levels
