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

template <size_t NF, size_t NG>
void Decode(uint64_t raw, const BitField (&fields)[NF], const uint8_t (&flags)[NG],
            NAL_IXGBE_FIRMWARE_BUILD_INFO *info) {
  memset(info, 0, sizeof(*info));
  info->Raw = raw;
  for (size_t i = 0; i < NF; i++) info->Field[i] = Bits(raw, fields[i]);
  for (size_t i = 0; i < NG; i++) info->Flag[i] = (raw >> flags[i]) & 1;
}

uint64_t ReadBuild(ixgbe_hw *hw, uint32_t low, uint32_t high) {
  return IXGBE_READ_REG(hw, low) | (uint64_t)IXGBE_READ_REG(hw, high) << 32;
}

}  // namespace

NAL_STATUS _NalIxgbeGetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Record) return NAL_INVALID_PARAMETER;
  const uint64_t raw = ReadBuild(hw, kRegBuildLow, kRegBuildHigh);
  if (raw == 0) return NAL_NOT_IMPLEMENTED;
  NAL_IXGBE_FIRMWARE_BUILD_INFO info;
  Decode(raw, kFields, kFlags, &info);
  if (info.Field[1] < kBuildKindFirst || info.Field[1] > kBuildKindLast) return NAL_NOT_IMPLEMENTED;
  info.Valid = 1;
  memcpy(Record, &info, sizeof(info));
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbe82598GetFirmwareBuildInfo(NAL_ADAPTER_HANDLE Handle, void *Record) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Record) return NAL_INVALID_PARAMETER;
  const uint64_t raw = ReadBuild(hw, kRegBuildLow82598, kRegBuildHigh82598);
  if (raw == 0) return NAL_NOT_IMPLEMENTED;
  NAL_IXGBE_FIRMWARE_BUILD_INFO info;
  Decode(raw, kFields82598, kFlags82598, &info);
  info.Valid = 1;
  memcpy(Record, &info, sizeof(info));
  return NAL_SUCCESS;
}

uint32_t _NalIxgbeGetRarEntryCount(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  return hw ? ixgbe_get_num_rx_addrs(hw) : 0;
}
