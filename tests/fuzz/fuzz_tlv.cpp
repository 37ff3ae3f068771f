// The E810 TLV walk over an arbitrary NVM (the input, as little-endian words):
// it must end, stay inside the NVM, and only ever name a VPD area that holds
// the whole image.
#include <cstdint>

#include "tests/fuzz/fuzz_nal.h"
#include "vpdtool/nvmdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzznal::SetNvm(data, size);
  const uint32_t words = static_cast<uint32_t>(size / 2);
  uint16_t macBlock = 0, macBlockWords = 0, vpdOffset = 0;
  FindE810VpdTlvs(1, &macBlock, &macBlockWords, &vpdOffset);
  if (vpdOffset != 0) {
    if (static_cast<uint32_t>(vpdOffset) + VPD_IMAGE_WORDS > words) __builtin_trap();
    // The data follows a TLV header of type 0x2F whose length covers the image.
    const uint16_t type = static_cast<uint16_t>(data[2 * (vpdOffset - 2)] | data[2 * (vpdOffset - 2) + 1] << 8);
    const uint16_t length = static_cast<uint16_t>(data[2 * (vpdOffset - 1)] | data[2 * (vpdOffset - 1) + 1] << 8);
    if (type != 0x2F || length < VPD_IMAGE_WORDS) __builtin_trap();
  }
  if (macBlock != 0 && static_cast<uint32_t>(macBlock) + macBlockWords > words) __builtin_trap();

  // The readers over the same NVM, for every port count.
  MAC_SLOTS slots = {};
  char version[NVM_VERSION_TEXT_SIZE];
  for (uint16_t ports = 0; ports <= 5; ports++) {
    ReadE810NicData(1, macBlock, macBlockWords, ports, version, slots);
    ReadX710NicData(1, ports, version, slots, ports & 1);
    ReadX550NicData(1, ports, version, slots, ports & 1);
    ReadX540NicData(1, ports, nullptr, slots, ports & 1);
  }
  uint32_t capability = 0;
  GetX710CapabilityWord(1, &capability);
  return 0;
}
