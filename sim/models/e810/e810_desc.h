// The admin command descriptor of the simulated E810 (shared with the X710,
// sim/models/common/aq_desc.h), with the opcodes and return codes its firmware knows.
#pragma once

#include <cstdint>

#include "sim/models/common/aq_desc.h"

namespace sim::e810 {

using aq::AqDesc;
using aq::kFlagBuffer;
using aq::kFlagComplete;
using aq::kFlagDefault;
using aq::kFlagDone;
using aq::kFlagError;
using aq::kFlagLargeBuffer;
using aq::kFlagReadBuffer;

// Opcodes the firmware answers: the generic commands and these.
using namespace aq::generic;
constexpr uint16_t kOpReadMacAddresses = 0x0107;
constexpr uint16_t kOpWriteMacAddress = 0x0108;
constexpr uint16_t kOpPhyCaps = 0x0600;
constexpr uint16_t kOpLinkInfo = 0x0607;
constexpr uint16_t kOpTopology = 0x06E0;
constexpr uint16_t kOpNvmRead = 0x0701;
constexpr uint16_t kOpNvmErase = 0x0702;
constexpr uint16_t kOpNvmUpdate = 0x0703;
constexpr uint16_t kOpNvmChecksum = 0x0706;
constexpr uint16_t kOpWriteActivate = 0x0707;
constexpr uint16_t kOpNvmUpdateEmpr = 0x0709;
constexpr uint16_t kOpNvmPackageData = 0x070A;
constexpr uint16_t kOpNvmComponentTable = 0x070B;

// Firmware return codes (retval).
using aq::kRcEacces;
using aq::kRcEbusy;
using aq::kRcEfault;
using aq::kRcEinval;
using aq::kRcEnoent;
using aq::kRcEnomem;
using aq::kRcEnosys;
using aq::kRcEperm;
using aq::kRcOk;

// NVM command parameter bytes (0x0701 / 0x0703).
constexpr uint8_t kNvmFlagLast = 0x01;
constexpr uint8_t kNvmFlagFlashOnly = 0x80;
constexpr uint8_t kNvmFlagTlv = 0x40;  // 0x0703: the module field is a PFA TLV type
// Write-activate (0x0707) byte 19: the preservation level of the shadow-RAM
// commit (2, 4 or 6; the family commits with 6).
constexpr uint8_t kActivatePreserveMask = 0x06;

// Resources besides the NVM.
constexpr uint16_t kResourceGlobalConfig = 4;

}  // namespace sim::e810
