// NAL module 5: receive-side scaling, wake-up filters, FCoE receive
// filtering and the constant answers of the offload slots.
#include "adapters/module5/i40e_fwreg.h"
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "adapters/module5/i40e_switch.h"
#include <string.h>

namespace {

// Spreads received packets over eight queues, arms the wake-up registers, switches FCoE receive
// filtering, and answers a set of driver slots with fixed values. Setting up RSS runs in a set
// order: capability check, switch SEIDs if they are not known yet, key and lookup table, hash
// enables, and last the queue map of the main VSI. The X722 gets its key and table through admin
// commands, other devices through registers. What the methods share sits in the i40e_hw record:
// the capabilities, the PF number, the first queue and the main VSI's SEID. Register access
// through the firmware is wrapped in _NalI40eOnToolsAq.
constexpr uint32_t kRssQueues = 8;
constexpr uint32_t kRssLut = 0x240000;
constexpr uint32_t kRssKey = 0x244800;
constexpr NAL_DEBUG_MASK kRssMask = 0x100000;  // the offload and RSS messages
// Key and table registers hold one dword each and sit 128 bytes apart: table dword 5 is at
// 0x240000 + 5 x 128 = 0x240280.
constexpr uint32_t kRssStride = 128;
constexpr uint32_t kRssKeyDwords = 13;
constexpr uint32_t kRssCtl = 0x1C0AC0;
// Set for a 512-entry table and cleared for any other size; it must agree with the number of
// entries written.
constexpr uint32_t kRssCtlTable512 = 1u << 16;
constexpr uint32_t kRssCtlFcoe = 1u << 18;
constexpr uint32_t kHashEnableLo = 0x80000000u;
constexpr uint32_t kHashEnableHi = 0x7A1E;
constexpr uint32_t kSupportedOffloads = 0x9E120DD;

// Any fixed key serves; this one spreads the bytes.
constexpr uint8_t kRssKeyBytes[kRssKeyDwords * 4] = {
    0x6D, 0x5A, 0x56, 0xDA, 0x25, 0x5B, 0x0E, 0xC2, 0x41, 0x67, 0x25, 0x3D, 0x43, 0xA3, 0x8F, 0xB0, 0xD0, 0xCA,
    0x2B, 0xCB, 0xAE, 0x7B, 0x30, 0xB4, 0x77, 0xCB, 0x2D, 0xA3, 0x80, 0x30, 0xF2, 0x0C, 0x6A, 0x42, 0xB7, 0x3B,
    0xBE, 0xAC, 0x01, 0xFA, 0x39, 0x1C, 0x57, 0x82, 0x5D, 0xC6, 0x0B, 0x48, 0x3E, 0x91, 0xA7, 0x14};

// Wake-up registers; in flash mode 0 each PF has its own at 4 x PF.
constexpr uint32_t kWakeUpControl = 0xB8080;
constexpr uint32_t kWakeUpEnable = 0x6B200;
constexpr uint32_t kWakeUpGlobal = 0x6C800;
constexpr uint32_t kWakeUpFilter = 0x6B400;
constexpr uint32_t kWakeUpStatus = 0x6B600;

// In normal flash mode PF 3 gets offset 12; in any other mode every PF gets 0 and uses the base
// registers. The hardware record is dereferenced here, so callers check it first.
uint32_t WakeUpOffset(NAL_ADAPTER_HANDLE Handle) {
  return _NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_NORMAL ? 4u * _NalI40eGetHw(Handle)->pf_id : 0;
}

// Adds bits and keeps those already set. When the read fails nothing is written, so a register is
// never rebuilt from the zero that value starts with.
NAL_STATUS SetBits(NAL_ADAPTER_HANDLE Handle, uint32_t reg, uint32_t bits) {
  uint32_t value = 0;
  NAL_STATUS status = _NalI40eAqReadMacRegister32(Handle, reg, &value);
  return status ? status : _NalI40eAqWriteMacRegister32(Handle, reg, value | bits);
}

}  // namespace

NAL_STATUS _NalI40eGetRssHwSpecs(NAL_ADAPTER_HANDLE Handle, uint32_t *Queues, uint32_t *TableSize) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Queues || !TableSize) return NAL_INVALID_PARAMETER;
  // Both outputs stay untouched unless the call succeeds.
  if (!hw->func_caps.rss) {
    NalDebugPrint(kRssMask, "RSS is not supported by this device.\n");
    return NAL_NOT_IMPLEMENTED;
  }
  *Queues = kRssQueues;
  *TableSize = hw->func_caps.rss_table_size;
  return NAL_SUCCESS;
}

uint32_t _NalI40eGetRssRedirectionTableEntry(NAL_ADAPTER_HANDLE Handle, uint32_t Index) {
  uint32_t value = 0;
  // Undoes the packing of _NalI40eSetupRss, four one-byte entries per register: index 6 is
  // register 1, byte 2, so a shift of 16. The mask keeps the address within 128 registers, so
  // index 512 wraps to entry 0.
  NalReadMacRegister32(Handle, kRssLut + kRssStride * ((Index >> 2) & 127), &value);
  return (value >> (8 * (Index & 3))) & 0xFF;
}

namespace {

// The X722 takes the key and the PF's lookup table through the firmware.
NAL_STATUS ProgramRssByFirmware(NAL_ADAPTER_HANDLE Handle, uint16_t Seid, uint32_t Size) {
  uint8_t key[kRssKeyDwords * 4];
  memcpy(key, kRssKeyBytes, sizeof(key));
  i40e_status sc = I40E_SUCCESS;
  if (_NalI40eOnToolsAq(
          Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0b02(h, 0x0B02, Seid, false, key, nullptr); }, &sc)) {
    NalDebugPrint(kRssMask, "ERROR: failed to setup RSS Key (SC %d)\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  // A table of size 0 still asks for one byte, so a null result can only mean that memory ran out.
  uint8_t *lut = (uint8_t *)NAL_ALLOC(Size ? Size : 1);
  if (!lut) return NAL_RESOURCE_ALLOCATION_FAILED;
  // One byte per entry, dealing the queues out in turn: entry 7 is queue 7, entry 8 is queue 0
  // again, entry 10 is queue 2.
  for (uint32_t k = 0; k < Size; ++k) lut[k] = (uint8_t)(k & 7);
  NAL_STATUS status = _NalI40eOnToolsAq(
      Handle, [&](i40e_hw *h) { return i40e_aq_cmd_0b03(h, 0x0B03, Seid, true, lut, (uint16_t)Size, nullptr); }, &sc);
  // Released before the status is looked at, so the failing and the successful exit both leave
  // nothing allocated.
  NAL_FREE(lut);
  if (status) {
    NalDebugPrint(kRssMask, "ERROR: failed to setup RSS LUT (SC %d)\n", sc);
    return NAL_AQ_COMMAND_FAILED;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Programs the key and the lookup table (entries k AND 7), the hash enables
// and the VSI's queue mapping (8 queues).
NAL_STATUS _NalI40eSetupRss(NAL_ADAPTER_HANDLE Handle, bool Enable) {
  NalDebugPrint(kRssMask, "Entering %s.\n", "_NalI40eSetupRss");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!hw->func_caps.rss) {
    NalDebugPrint(kRssMask, "RSS is not supported by this device.\n");
    return NAL_NOT_IMPLEMENTED;
  }
  const bool x722 = _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I40E_X722;
  // Enabling needs the main VSI's SEID for the key and the queue map, and zero means that the
  // switch has not been read yet. Disabling touches only the hash enables and does without it.
  if (Enable && !hw->main_vsi_seid && _NalI40eGetSwitchConfiguration(Handle)) return NAL_AQ_COMMAND_FAILED;
  const uint32_t size = hw->func_caps.rss_table_size;
  // Done ahead of the block below, not inside it, because ProgramRssByFirmware makes its own
  // _NalI40eOnToolsAq calls. A failure here leaves the hash enables as they were.
  if (Enable && x722) {
    NAL_STATUS status = ProgramRssByFirmware(Handle, hw->main_vsi_seid, size);
    if (status) return status;
  }
  // The control and hash-enable registers are written through the firmware,
  // which answers only while the Tools queue is ours.
  NAL_STATUS status = _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) {
    // Clearing the two hash-enable words is all that disabling does: key, table, control register
    // and queue map keep their contents.
    if (!Enable) {
      i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_LO, 0);
      i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_HI, 0);
      return I40E_SUCCESS;
    }
    uint32_t ctl = i40e_read_reg_via_fw(hw, kRssCtl);
    // Only bit 16 changes, so the FCoE bit that _NalI40eEnableRxFcoeFiltering sets in the same
    // register survives.
    ctl = size == 512 ? (ctl | kRssCtlTable512) : (ctl & ~kRssCtlTable512);
    i40e_write_reg_via_fw(hw, kRssCtl, ctl);
    if (!x722) {
      for (uint32_t i = 0; i < kRssKeyDwords; ++i) {
        const uint8_t *k = kRssKeyBytes + 4 * i;
        // The first byte of each group lands in the low bits. The cast on the fourth keeps its
        // shift by 24 out of the sign bit of an int.
        wr32(hw, kRssKey + kRssStride * i, k[0] | (k[1] << 8) | (k[2] << 16) | ((uint32_t)k[3] << 24));
      }
      // Four entries fill a register, so 128 entries take 32 registers and 512 take all 128, which
      // is also the upper bound.
      for (uint32_t i = 0; i < size / 4 && i < 128; ++i) {
        uint32_t entry = 0;
        // Register 0 becomes 0x03020100, register 1 becomes 0x07060504, and register 2 repeats
        // register 0.
        for (uint32_t b = 0; b < 4; ++b) entry |= ((4 * i + b) & 7) << (8 * b);
        wr32(hw, kRssLut + kRssStride * i, entry);
      }
    }
    // The enables follow the key and the table, so that on a first setup hashing does not start on
    // contents not yet written.
    i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_LO, kHashEnableLo);
    i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_HI, kHashEnableHi);
    return I40E_SUCCESS;
  });
  if (status || !Enable) return status;
  // The VSI spreads its traffic over 8 queues.
  uint8_t context[I40E_VSI_CONTEXT_SIZE] = {};
  if (_NalI40eGetVsiParameters(Handle, hw->main_vsi_seid, context)) return NAL_AQ_COMMAND_FAILED;
  uint16_t map = (uint16_t)(context[I40E_VSI_QUEUE_MAP_BYTE] | (context[I40E_VSI_QUEUE_MAP_BYTE + 1] << 8));
  // Bits 9 to 11 hold the queue count as a power of two: 3 stands for 8 queues. The other bits are
  // kept, so 0x0001 becomes 0x0601.
  map = (uint16_t)((map & ~0x0E00u) | (3u << 9));
  // The first two bytes name the sections an update applies. Naming the queue section alone keeps
  // the rest of the context just read from being applied again.
  context[0] = (uint8_t)I40E_VSI_SECTION_QUEUES;
  context[1] = 0;
  context[I40E_VSI_QUEUE_MAP_BYTE] = (uint8_t)map;
  context[I40E_VSI_QUEUE_MAP_BYTE + 1] = (uint8_t)(map >> 8);
  return _NalI40eUpdateVsiParameters(Handle, hw->main_vsi_seid, context) ? NAL_AQ_COMMAND_FAILED : NAL_SUCCESS;
}

NAL_STATUS _NalI40eSetWakeUpFilter(NAL_ADAPTER_HANDLE Handle, uint32_t Mask) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  const uint32_t k = WakeUpOffset(Handle);
  // Each step runs only if the one before succeeded, so the filter code is written last, after the
  // enable bits are in place.
  NAL_STATUS status = SetBits(Handle, kWakeUpControl + k, 1);
  if (!status) status = SetBits(Handle, kWakeUpEnable + k, 1u << 5);
  // No PF offset here: every PF reaches the same register.
  if (!status) status = SetBits(Handle, kWakeUpGlobal, 1);
  // Mask 2 gives code 2, 0xF00FF gives 11, and any other mask, zero included, gives 1.
  const uint32_t code = Mask == 2 ? 2 : Mask == 0xF00FF ? 11 : 1;
  if (!status) status = _NalI40eAqWriteMacRegister32(Handle, kWakeUpFilter + k, code);
  return status;
}

NAL_STATUS _NalI40eClearWakeUpStatus(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  return _NalI40eAqWriteMacRegister32(Handle, kWakeUpStatus + WakeUpOffset(Handle), 0xFFFFFFFFu);
}

NAL_STATUS _NalI40eReadWakeUpStatus(NAL_ADAPTER_HANDLE Handle, uint32_t *Status) {
  if (!Status) return NAL_INVALID_PARAMETER;
  uint32_t value = 0;
  NAL_STATUS status = NalReadMacRegister32(Handle, kWakeUpStatus, &value);
  if (status) return status;
  // Bits 0 and 1 count only while bit 2 is set: 7 adds 3, but 3 adds nothing. They are ORed in, so
  // the caller must initialise *Status.
  if (value & 4) *Status |= value & 3;
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eEnableRxFcoeFiltering(NAL_ADAPTER_HANDLE Handle, uint8_t Enable) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  return _NalI40eOnToolsAq(Handle, [&](i40e_hw *hw) {
    if (!Enable) {
      // Drops bits 4 and 5 and leaves the other packet types alone; the registers changed by
      // enabling are not put back.
      i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_HI, i40e_read_reg_via_fw(hw, I40E_PFQF_HENA_HI) & ~0x30u);
      return I40E_SUCCESS;
    }
    i40e_write_reg_via_fw(hw, kRssCtl, i40e_read_reg_via_fw(hw, kRssCtl) | kRssCtlFcoe);
    // _NalI40eSetupRss writes this word whole, with bit 5 clear or, when disabling, as zero.
    // Filtering therefore has to be enabled after it to stay in force.
    i40e_write_reg_via_fw(hw, I40E_PFQF_HENA_HI, i40e_read_reg_via_fw(hw, I40E_PFQF_HENA_HI) | 0x30u);
    wr32(hw, 0x269BA4, rd32(hw, 0x269BA4) & ~0x4u);
    wr32(hw, 0x245700, rd32(hw, 0x245700) & ~0xEEu);
    // One dword per PF: PF 2 uses 0x205808.
    const uint32_t vsi = 0x205800 + 4u * hw->pf_id;
    wr32(hw, vsi, rd32(hw, vsi) | 0x800u);
    return I40E_SUCCESS;
  });
}

NAL_STATUS _NalI40eSetDefaultOffloadModes(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  _NalHandleToStructurePointer(Handle)->OffloadModesSupported = kSupportedOffloads;
  return NAL_SUCCESS;
}

bool _NalI40eIsFeatureSupportedFalse(NAL_ADAPTER_HANDLE) { return false; }

uint32_t _NalI40eGetFirstQueueIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  // Turns a queue number of this function into a device-wide one: queue 3 with first_queue 64 is
  // 67. Without a hardware record the number comes back unchanged.
  return hw ? Queue + hw->first_queue : Queue;
}

// The output byte is not written, so a caller must go by the status.
NAL_STATUS _NalI40eCheckOverheating(NAL_ADAPTER_HANDLE, uint8_t *) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering %s\n", "_NalI40eCheckOverheating");
  return NAL_RESOURCE_UNAVAILABLE;
}

uint32_t _NalI40eGetMsixVectorMask(NAL_ADAPTER_HANDLE) { return 0xFFFFFFFFu; }

uint32_t _NalI40eGetRxFilterCount(NAL_ADAPTER_HANDLE, uint32_t) { return 0; }

NAL_STATUS _NalI40eAnswerNotImplementedEtherType(NAL_ADAPTER_HANDLE, uint8_t, uint8_t, uint16_t, uint8_t) {
  return NAL_NOT_IMPLEMENTED;
}

NAL_STATUS _NalI40eAnswerNotImplementedDce(NAL_ADAPTER_HANDLE, uint8_t, uint8_t *) { return NAL_NOT_IMPLEMENTED; }

NAL_STATUS _NalI40eAnswerSuccess(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

uint32_t _NalI40eGetPrivateRecordSize(NAL_ADAPTER_HANDLE) { return 52; }
