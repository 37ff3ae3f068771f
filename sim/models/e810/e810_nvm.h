// The NVM of the simulated E810: the store shared with the X710
// (sim/models/common/aq_nvm.h) with the E810's flash sizes and factory parameters.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/models/common/aq_nvm.h"

namespace sim::e810 {

using aq::ComputeSrChecksum;
using aq::IsBankSignature;
using aq::kBank0Offset;
using aq::kBank1Offset;
using aq::kChecksumSkipWords;
using aq::kChecksumTarget;
using aq::kSrBytes;
using aq::kSrWords;
using aq::kWordAltPointer;
using aq::kWordChecksum;
using aq::kWordControl;
using aq::kWordVpdPointer;
using aq::NvmStore;
using aq::VerifySrChecksum;

constexpr uint32_t kDefaultFlashSize = 0x1000000;  // 16 MiB
constexpr uint32_t kMinFlashSize = 0x200000;       // the factory layout needs 2 MiB
constexpr aq::FlashLimits kFlashLimits = {"E810", kBank1Offset + kSrBytes, kDefaultFlashSize};

constexpr uint32_t kWordPfaPointer = 0x40;

// A TLV of the PFA area (word 0x40 names its start, the area's first word its
// length): where the TLV of `type` begins, 0 when the area is absent or holds
// none. The walk never leaves the area or the shadow RAM.
struct PfaTlv {
  uint32_t at = 0;      // the type word; the data follows its length word
  uint32_t length = 0;  // data words
  uint32_t data() const { return at + 2; }
};
PfaTlv FindPfaTlv(const uint16_t *words, uint32_t count, uint16_t type);

struct FactoryParams {
  uint8_t mac[6] = {};  // port 0's address; port i has mac + i
  uint32_t ports = 1;   // entries of the MAC block
  uint16_t device_id = 0;
  uint32_t flash_size = kDefaultFlashSize;
  uint32_t sr_bank = 0;  // which shadow-RAM bank holds the valid copy
  bool blank = false;    // an erased flash: no valid bank
  // The configuration words nothing reads filled with the pattern; without
  // it they stay erased, as in an image a programmer writes in little time.
  bool pattern = true;
};

// The factory flash image (layout in e810_factory_image.cpp).
std::vector<uint8_t> BuildFactoryImage(const FactoryParams &params);

}  // namespace sim::e810
