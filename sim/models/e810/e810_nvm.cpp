/*
 * Finds a record by type in the shadow RAM, hopping over length-prefixed entries within the words
 * given.
 */
#include "sim/models/e810/e810_nvm.h"

#include <algorithm>

namespace sim::e810 {

PfaTlv FindPfaTlv(const uint16_t *words, uint32_t count, uint16_t type) {
  if (count <= kWordPfaPointer) return {};
  const uint32_t pfa = words[kWordPfaPointer];
  if (pfa == 0 || pfa == 0x7FFF || pfa == 0xFFFF || pfa >= count) return {};
  const uint32_t end = std::min<uint32_t>(pfa + words[pfa], count);
  for (uint32_t at = pfa + 1; at + 1 < end;) {
    const uint32_t id = words[at], length = words[at + 1];
    if (id == type) return {at, length};
    // Skips type, length and data words, so even a record of length 0 moves the walk on by 2.
    at += length + 2;
  }
  return {};
}

}  // namespace sim::e810
