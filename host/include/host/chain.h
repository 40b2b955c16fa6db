// The attachment chain rule, one definition for the host and for the modules that edit chains.
//
// An object's word +36 names the first object attached to it, whose +36 names the next, 0 ending
// the chain. The same word has a second use: an object carried at +38 or +40 of another points
// back to its carrier with it. So the word names the next chain member only when that object is in
// no layer (stacking position 0) and no group (parent 0) and does not carry the object the walk
// comes from; anything else (a carrier, a linked object, a group member) ends the chain. A walk
// also stops at an object it has already met and after kMaxChainLength members (corrupt data).
#pragma once

#include <cstdint>
#include <vector>

#include "host/object.h"

namespace hostchain {

constexpr int kMaxChainLength = 4096;

// True when `next` (with its header) follows `from` in `from`'s chain.
inline bool FollowsInChain(int16_t from, int16_t next, const ObjectHeader* nextHeader) {
  if (next < 3 || next == from || !nextHeader) return false;
  if (nextHeader->stackingPosition != 0 || nextHeader->parent != 0) return false;
  return nextHeader->attachedObject != from && nextHeader->attachedObject2 != from;
}

// The chain of `object`, in order. `headerOf(n)` answers object n's header or null.
template <typename HeaderOf>
std::vector<int16_t> ChainOf(int16_t object, HeaderOf headerOf) {
  std::vector<int16_t> out;
  const ObjectHeader* h = headerOf(object);
  int16_t current = object;
  while (h && static_cast<int>(out.size()) < kMaxChainLength) {
    int16_t next = h->attachedTo;
    const ObjectHeader* nh = next >= 3 ? headerOf(next) : nullptr;
    if (!FollowsInChain(current, next, nh)) break;
    bool seen = next == object;
    for (int16_t m : out) seen = seen || m == next;
    if (seen) break;
    out.push_back(next);
    current = next;
    h = nh;
  }
  return out;
}

}  // namespace hostchain
