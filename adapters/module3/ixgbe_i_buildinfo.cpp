// NAL module 3's firmware build information and receive-address count.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kRegBuildLow = 0x1603C, kRegBuildHigh = 0x16040;
constexpr uint32_t kRegBuildLow82598 = 0x16004, kRegBuildHigh82598 = 0x16008;
constexpr uint32_t kBuildKindFirst = 6, kBuildKindLast = 12;

struct BitField {
  uint8_t First;
  uint8_t Width;
};

// Fields of the later parts: bits 0-1, 2-5 (the build kind), 6-11, 13-18,
// 20-25, 26-30 and 31-56; flags in bits 12, 19 and 63.
constexpr BitField kFields[] = {{0, 2}, {2, 4}, {6, 6}, {13, 6}, {20, 6}, {26, 5}, {31, 26}};
constexpr uint8_t kFlags[] = {12, 19, 63};
// The 82598: bits 0-1, 2-5, 6-11, 12-21, a 14-bit field from bit 22 split
// 10/4, and two 7-bit fields from bits 36 and 43 whose top bit is a sign.
constexpr BitField kFields82598[] = {{0, 2}, {2, 4}, {6, 6}, {12, 10}, {22, 10}, {32, 4}, {36, 6}, {43, 6}};
constexpr uint8_t kFlags82598[] = {42, 49, 50};

uint32_t Bits(uint64_t value, BitField f) {
  return (uint32_t)NalReverseBits((value >> f.First) & ((1ull << f.Width) - 1), f.Width);
}

// Where a part keeps its build word and how the word is laid out. Only the
// later parts name the build kind, and only a known kind counts.
struct BuildLayout {
  uint32_t Low, High;
  const BitField *Fields;
  size_t FieldCount;
  const uint8_t *Flags;
  size_t FlagCount;
  bool CheckKind;
};

constexpr BuildLayout kLayout = {kRegBuildLow, kRegBuildHigh,  kFields, sizeof(kFields) / sizeof(kFields[0]),
                                 kFlags,       sizeof(kFlags), true};
constexpr BuildLayout kLayout82598 = {
    kRegBuildLow82598, kRegBuildHigh82598,  kFields82598, sizeof(kFields82598) / sizeof(kFields82598[0]),
    kFlags82598,       sizeof(kFlags82598), false};

static_assert(sizeof(kFields82598) / sizeof(kFields82598[0]) <=
                  sizeof(NAL_IXGBE_FIRMWARE_BUILD_INFO::Field) / sizeof(uint32_t),
              "every field of a layout has its place in the record");
static_assert(sizeof(kFlags) <= sizeof(NAL_IXGBE_FIRMWARE_BUILD_INFO::Flag), "every flag has its place");

// A build word of zero: the firmware has not written one.
NAL_STATUS GetBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record, const BuildLayout &layout) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Record) return NAL_INVALID_PARAMETER;
  const uint64_t raw = IXGBE_READ_REG(hw, layout.Low) | (uint64_t)IXGBE_READ_REG(hw, layout.High) << 32;
  if (raw == 0) return NAL_NOT_IMPLEMENTED;
  NAL_IXGBE_FIRMWARE_BUILD_INFO info;
  memset(&info, 0, sizeof(info));
  info.Raw = raw;
  for (size_t i = 0; i < layout.FieldCount; i++) info.Field[i] = Bits(raw, layout.Fields[i]);
  for (size_t i = 0; i < layout.FlagCount; i++) info.Flag[i] = (raw >> layout.Flags[i]) & 1;
  if (layout.CheckKind && (info.Field[1] < kBuildKindFirst || info.Field[1] > kBuildKindLast))
    return NAL_NOT_IMPLEMENTED;
  info.Valid = 1;
  memcpy(Record, &info, sizeof(info));
  return NAL_SUCCESS;
}

}  // namespace

NAL_STATUS _NalIxgbeGetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record) {
  return GetBuildInfo(Handle, Record, kLayout);
}

NAL_STATUS _NalIxgbe82598GetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record) {
  return GetBuildInfo(Handle, Record, kLayout82598);
}

uint32_t _NalIxgbeGetRarEntryCount(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  return hw ? ixgbe_get_num_rx_addrs(hw) : 0;
}
