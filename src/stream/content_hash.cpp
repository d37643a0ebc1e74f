// content_hash.cpp - XXH64 of the container's content
//
// xxhash is used in its header-only form, so the container needs the
// header from libxxhash-dev and no library of the target's architecture
// (the i386 build links nothing extra).
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <new>

#include "container_internal.hpp"

namespace nuvreduc::container {

namespace {

XXH64_state_t* State(unsigned char* storage) { return reinterpret_cast<XXH64_state_t*>(storage); }
const XXH64_state_t* State(const unsigned char* storage) { return reinterpret_cast<const XXH64_state_t*>(storage); }

}  // namespace

static_assert(sizeof(XXH64_state_t) <= 96, "ContentHash storage holds an XXH64 state");
static_assert(alignof(XXH64_state_t) <= 8, "ContentHash storage is aligned for an XXH64 state");

void ContentHash::reset() {
    new (state_) XXH64_state_t{};
    XXH64_reset(State(state_), 0);
}

void ContentHash::update(std::span<const uint8_t> bytes) { XXH64_update(State(state_), bytes.data(), bytes.size()); }

uint64_t ContentHash::digest() const { return XXH64_digest(State(state_)); }

uint64_t ContentHash::Of(std::span<const uint8_t> bytes) { return XXH64(bytes.data(), bytes.size(), 0); }

}  // namespace nuvreduc::container
