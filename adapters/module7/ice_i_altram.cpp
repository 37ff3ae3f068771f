// The firmware's AltRAM (2048 dwords) and its NVM configuration records.
#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "src/efi2/nalos.h"

namespace {

constexpr uint32_t kAltRamDwords = 2048;
// Either bit may be set alone or with the other: a read of field 0 through the flagged variant
// sends 2 | 1 = 3, a read of field 5 through the plain one sends 0.
constexpr uint8_t kNvmCfgFlagVariant1 = 2;
constexpr uint8_t kNvmCfgFlagAllFields = 1;
// Sizes are cast to 16 bits for the command, so a larger one has to be refused first: 0x10000
// would be sent as 0.
constexpr uint32_t kMaxNvmCfgBuffer = 0xFFFF;

// Index counts dwords, not bytes. With a size of 2048, 0x7FF is the last index accepted and 0x800
// is refused. `beyond` is the caller's format string and must hold one %x for the index; `failure`
// is the status for an index out of range, so that read and write can each report their own.
NAL_STATUS CheckAltRamIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Index, const char *beyond, NAL_STATUS failure) {
  uint32_t size = 0;
  if (NAL_ICE_SLOT_CALL(Handle, NalGetAltRamSize, &size)) {
    NalDebugPrint(NAL_DEBUG_GENERAL, "Failed to get AltRam size\n");
    return NAL_ALTRAM_READ_FAILED;
  }
  if (Index >= size) {
    NalDebugPrint(NAL_DEBUG_ERROR, beyond, Index);
    return failure;
  }
  return NAL_SUCCESS;
}

NAL_STATUS ReadNvmConfig(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                         uint32_t *ElementCount, bool Variant1) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Buffer || !ElementCount || Size > kMaxNvmCfgBuffer) return NAL_INVALID_PARAMETER;
  uint8_t flags = (uint8_t)((Variant1 ? kNvmCfgFlagVariant1 : 0) | (FieldId == 0 ? kNvmCfgFlagAllFields : 0));
  NAL_ICE_NVM_FRAME frame;
  // The frame holds the Tools queue and the NVM ownership together. When entering fails it has
  // already undone its own part, so a plain return is enough here.
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 0, &frame);
  if (status) return status;
  // The count goes in and out through a 16-bit copy, and the caller's value is replaced only when
  // the command succeeds.
  uint16_t count = (uint16_t)*ElementCount;
  if (ice_aq_read_nvm_cfg(hw, flags, FieldId, Buffer, (uint16_t)Size, &count, nullptr))
    status = NAL_AQ_COMMAND_FAILED;
  else
    *ElementCount = count;
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

NAL_STATUS WriteNvmConfig(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount,
                          bool Variant1) {
  ice_hw *hw = _NalIceGetHw(Handle);
  // An ownership already held is refused because nvm_owned does not say whether it was taken for
  // reading or writing, and the frame would reuse it as it is. A write therefore asks for write
  // ownership itself.
  if (!hw || !Buffer || hw->nvm_owned || Size > kMaxNvmCfgBuffer) return NAL_INVALID_PARAMETER;
  NAL_ICE_NVM_FRAME frame;
  NAL_STATUS status = _NalIceEnterNvmFrame(Handle, 1, &frame);
  if (status) return status;
  if (ice_aq_write_nvm_cfg(hw, Variant1 ? kNvmCfgFlagVariant1 : 0, Buffer, (uint16_t)Size, (uint16_t)ElementCount,
                           nullptr))
    status = NAL_AQ_COMMAND_FAILED;
  _NalIceLeaveNvmFrame(Handle, &frame);
  return status;
}

}  // namespace

// The size is in dwords: 2048 of them are 8192 bytes.
NAL_STATUS _NalIceGetAltRamSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!_NalIceGetHw(Handle) || !Size) return NAL_INVALID_PARAMETER;
  *Size = kAltRamDwords;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReadAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t *Value) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // The range is checked before the Tools queue is taken, so a bad index costs no queue reference
  // and sends no command.
  NAL_STATUS status = CheckAltRamIndex(Handle, Index, "_NalIceReadAltRam32: address: %x is beyond AltRAM size\n",
                                       NAL_ALTRAM_READ_FAILED);
  if (status) return status;
  status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  if (ice_aq_cmd_0902(hw, Index, Value, 0, nullptr)) {
    NalDebugPrint(NAL_DEBUG_ERROR, "_NalIceReadAltRam32: read failed at address: %x\n", Index);
    status = NAL_ALTRAM_READ_FAILED;
  }
  // Reached after success and failure alike, to balance the acquire. The status returned is that
  // of the command; the one from the release is dropped.
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceWriteAltRam32(NAL_ADAPTER_HANDLE Handle, uint32_t Index, uint32_t Value) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // Same order as the read: range, queue, command, release. Only the failure status and the
  // message differ.
  NAL_STATUS status = CheckAltRamIndex(Handle, Index, "_NalIceWriteAltRam32: address: %x is beyond AltRAM size\n",
                                       NAL_ALTRAM_WRITE_FAILED);
  if (status) return status;
  status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  if (ice_aq_cmd_0900(hw, Index, Value, 0, 0)) {
    NalDebugPrint(NAL_DEBUG_ERROR, "_NalIceWriteAltRam32: write failed at address: %x\n", Index);
    status = NAL_ALTRAM_WRITE_FAILED;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceReadNvmConfig(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                uint32_t *ElementCount) {
  return ReadNvmConfig(Handle, FieldId, Buffer, Size, ElementCount, false);
}

// Differs from _NalIceReadNvmConfig in flag bit 2 alone; the checks, the frame and the handling of
// the count are shared.
NAL_STATUS _NalIceReadNvmConfigWithFlag(NAL_ADAPTER_HANDLE Handle, uint16_t FieldId, void *Buffer, uint32_t Size,
                                        uint32_t *ElementCount) {
  return ReadNvmConfig(Handle, FieldId, Buffer, Size, ElementCount, true);
}

NAL_STATUS _NalIceWriteNvmConfig(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t ElementCount) {
  return WriteNvmConfig(Handle, Buffer, Size, ElementCount, false);
}

// Sends flag 2 where _NalIceWriteNvmConfig sends 0.
NAL_STATUS _NalIceWriteNvmConfigWithFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size,
                                         uint32_t ElementCount) {
  return WriteNvmConfig(Handle, Buffer, Size, ElementCount, true);
}
