// Register access through the mapped BAR, the firmware's state (running,
// recovery mode, version, API level, lockdown) and the texts of the hardware
// code's statuses and of the firmware's return codes.
#include <stdio.h>
#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// Reads and writes 32-bit registers through the mapped window and answers questions about the
// adapter's firmware. State lives in the ice_hw block that _NalIceGetHw finds behind the handle:
// some answers are plain fields of it, others come straight from a register. The version and
// capability queries send an admin command instead, between a claim and a release of the Tools
// queue, and then read what the block holds. The opening in ice_i.cpp uses the recovery code and
// the API check to decide whether it may go on.
constexpr uint32_t kRegisterWindow = 0x800000;
// A read that yields this value counts as failed, so a register that really holds 0xDEADBEEF
// cannot be told apart from one that does not answer.
constexpr uint32_t kDeadBeef = 0xDEADBEEF;
// This pair is only printed. The limits that accept or refuse a firmware are written out in
// _NalIceCheckFwApiSupport, so changing the pair changes the message and nothing else.
constexpr uint32_t kSupportedApiMajor = 1;
constexpr uint32_t kSupportedApiMinor = 5;

struct StatusText {
  ice_status status;
  const char *text;
};

// clang-format off
constexpr StatusText kStatusTexts[] = {
    {0, "Success"},
    {-1, "Invalid Parameter"},
    {-2, "Not implemented"},
    {-3, "Not ready"},
    {-4, "Not supported"},
    {-5, "Bad pointer"},
    {-6, "Invalid size"},
    {-7, "Timeout"},
    {-8, "Device not supported"},
    {-9, "Reset failed"},
    {-10, "Wrong FW API ver"},
    {-11, "No memory"},
    {-12, "Wrong configuration"},
    {-13, "Out of range"},
    {-14, "Already exists"},
    {-15, "Does not exist"},
    {-16, "In use"},
    {-17, "Max limit"},
    {-18, "Reset ongoing"},
    {-19, "HW Table error"},
    {-50, "NVM Error"},
    {-51, "NVM Checksum error"},
    {-52, "Buffer is too short"},
    {-53, "NVM Blank mode"},
    {-100, "Admin Queue error"},
    {-101, "Admin Queue timeout"},
    {-102, "Admin Queue is full"},
    {-103, "Admin Queue no work"},
    {-104, "Admin Queue is empty"},
};
// clang-format on

// clang-format off
constexpr const char *kAqErrorTexts[] = {
    "Success",
    "Operation not permitted",
    "No such element",
    "Bad opcode",
    "Operation Interrupted",
    "I/O error",
    "No such resource",
    "Arg too long",
    "Try again",
    "Out of memory",
    "Permission Denied",
    "Bad Address",
    "Device or resource busy",
    "object already exists",
    "Invalid argument",
    "Not a typewriter",
    "No space left or allocation failure",
    "Function not implemented",
    "Parameter out of range",
    "Cmd flushed due to prev cmd error",
    "Descriptor contains a bad pointer",
    "Op not allowed in current dev mode",
    "File too big",
    "SB-IOSF completion unsuccessful",
    "Missing security manifest",
    "Bad RSA signature",
    "SVN number prohibits this package",
    "Manifest hash mismatch",
    "Buffer hash mismatches manifest",
    "BMC Update in progress",
};
// clang-format on

}  // namespace

// Returns null for a zero handle, and also for an adapter whose block is not allocated yet or was
// freed by TearDown, so callers test the result before using it.
ice_hw *_NalIceGetHw(NAL_ADAPTER_HANDLE Handle) {
  if (!Handle) return nullptr;
  return (ice_hw *)_NalHandleToStructurePointer(Handle)->AdapterInterface;
}

const char *_NalIceGetStatusText(ice_status Status) {
  // The codes have gaps (-19 is followed by -50), so the table is searched by value and not
  // indexed.
  for (const StatusText &row : kStatusTexts)
    if (row.status == Status) return row.text;
  return "Unknown Status returned";
}

const char *_NalIceGetAqErrorText(uint32_t Code) {
  // Here the code is the index: the 30 texts cover 0 to 29, and 30 or more gets the fallback. A
  // new text must go at the position equal to its code.
  if (Code < sizeof(kAqErrorTexts) / sizeof(kAqErrorTexts[0])) return kAqErrorTexts[Code];
  return "Unknown ICE AQ error";
}

// A null hw is looked up as code 0 and therefore reads "Success".
const char *_NalIceGetLastAqErrorText(ice_hw *hw) { return _NalIceGetAqErrorText(hw ? hw->adminq.sq_last_status : 0); }

// On a bad offset *Value stays as the caller set it, but on the 0xDEADBEEF failure it already
// holds that value. Callers that ignore the status depend on this difference.
NAL_STATUS _NalIceReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  if (Offset >= kRegisterWindow) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_DMA | NAL_DEBUG_INIT | NAL_DEBUG_REGISTER_READ,
                  "Cannot access register 0x%08X - Offset is out of the range\n", Offset);
    return NAL_INVALID_MAC_REGISTER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  *Value = NalReadMappedMemory32(Handle, adapter->RegisterSetAddress + Offset);
  if (*Value == kDeadBeef) {
    NalDebugPrint(NAL_DEBUG_ERROR | NAL_DEBUG_DMA | NAL_DEBUG_INIT | NAL_DEBUG_REGISTER_READ,
                  "Cannot access register 0x%08X - (Register returned 0xDEADBEEF value)\n", Offset);
    return NAL_INVALID_MAC_REGISTER;
  }
  return NAL_SUCCESS;
}

// Offsets are limited as for reads, but a refusal is not logged and the written value is not read
// back.
NAL_STATUS _NalIceWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (Offset >= kRegisterWindow) return NAL_INVALID_MAC_REGISTER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NalWriteMappedMemory32(Handle, adapter->RegisterSetAddress + Offset, Value);
  return NAL_SUCCESS;
}

// Writes 0 when the firmware is marked alive and the admin queue is up, else 1. Both marks are set
// in BringUp after ice_init_hw succeeds.
NAL_STATUS _NalIceGetFirmwareStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Status) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Status) return NAL_INVALID_PARAMETER;
  *Status = (hw->fw_alive && hw->ctlq_up[0]) ? 0 : 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFirmwareRecoveryMode(NAL_ADAPTER_HANDLE Handle, uint8_t *Code) {
  if (!Code) return NAL_INVALID_PARAMETER;
  uint32_t state = 0, status = 0;
  _NalIceReadMacRegister32(Handle, 0x83048, &state);
  // Bits 16 to 23 select the code: 0x000B0000 gives 11 and so code 1, 0x00330000 gives 51 and so
  // code 4.
  uint32_t byte = (state >> 16) & 0xFF;
  if (byte == 11 || byte == 48) {
    *Code = 1;
  } else if (byte == 12 || byte == 49) {
    *Code = 2;
  } else if (byte == 51) {
    *Code = 4;
  } else {
    _NalIceReadMacRegister32(Handle, 0xB6134, &status);
    // Reached only if the first register named no mode. Low bits 4 to 7 give 5, 2 and 3 give 6, 0
    // and 1 give 0. The test for 5 must come first, because 6 and 7 also have bit 1 set.
    if ((status & 7) > 3)
      *Code = 5;
    else if (status & 2)
      *Code = 6;
    else
      *Code = 0;
  }
  return NAL_SUCCESS;
}

bool _NalIceIsRecoveryMode(NAL_ADAPTER_HANDLE Handle) {
  uint8_t code = 0;
  _NalIceGetFirmwareRecoveryMode(Handle, &code);
  // Code 5 is reported by the query above but does not count as recovery mode here, so the opening
  // does not apply its recovery limits to it.
  return code != 0 && code != 5;
}

// Text must have room for 64 bytes. If the command fails it becomes an empty string, but if the
// queue cannot be claimed it is left untouched.
NAL_STATUS _NalIceGetFirmwareVersion(NAL_ADAPTER_HANDLE Handle, char *Text) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !Text) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint32_t debug = 0;
  _NalIceReadMacRegister32(Handle, 0x75750, &debug);
  if (ice_aq_get_fw_version(hw, nullptr)) {
    Text[0] = 0;
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to fetch firmware version\n");
    status = NAL_AQ_COMMAND_FAILED;
  } else {
    // The format leaves a trailing space when bit 0 of the debug register is clear, for example
    // "FW:1.7 API:1.5.2 " against "FW:1.7 API:1.5.2 DBG".
    snprintf(Text, 64, "FW:%d.%d API:%d.%d.%d %s", hw->fw_maj_ver, hw->fw_min_ver, hw->api_maj_ver, hw->api_min_ver,
             hw->api_patch, (debug & 1) ? "DBG" : "");
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceCheckFwApiSupport(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The version text on the stack: an opening must not fail for 64 bytes of
  // pool memory under another name.
  char text[64] = {};
  // The text itself is not used. The call is made for the version fields in hw, which the tests
  // below compare.
  NAL_STATUS status = _NalIceGetFirmwareVersion(Handle, text);
  if (status) {
    NalDebugPrintUnprefixed("Could not get FW version.");
    return status;
  }
  NalDebugPrintUnprefixed("Detected AQ API version: %d.%d, SW supported version: %d.%d.\n", hw->api_maj_ver,
                          hw->api_min_ver, kSupportedApiMajor, kSupportedApiMinor);
  if (hw->api_maj_ver >= 2) {
    NalDebugPrintUnprefixed(
        "The application for the device stopped because the NVM image is newer than the expected.\n"
        "You must install the most recent version of the network software.\n");
    return NAL_NVM_NEWER_THAN_EXPECTED_STOP;
  }
  // With major version 1, minors 3 to 7 pass: 1.8 is reported as newer and 1.2 as older. BringUp
  // treats each nonzero status as a failed opening, so these two results end it as well.
  if (hw->api_maj_ver == 1 && hw->api_min_ver >= 8) {
    NalDebugPrintUnprefixed(
        "The application for the device detected a newer version of the NVM image than expected.\n"
        "Please install the most recent version of the network software.\n");
    return NAL_NVM_NEWER_THAN_EXPECTED;
  }
  if (hw->api_maj_ver == 1 && hw->api_min_ver < 3) {
    NalDebugPrintUnprefixed(
        "The application for the device detected an older version of the NVM image than expected.\n"
        "Please update the NVM image.\n");
    return NAL_NVM_OLDER_THAN_EXPECTED;
  }
  return NAL_SUCCESS;
}

// Asks the device again on each call, so the lockdown queries below do not answer from an old
// list. The queue is given back whether or not the command worked.
NAL_STATUS _NalIceRefreshDeviceCapabilities(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  if (ice_list_caps(hw, ice_aqc_opc_list_dev_caps)) status = NAL_AQ_COMMAND_FAILED;
  _NalIceReleaseToolsAq(Handle);
  return status;
}

NAL_STATUS _NalIceGetFwLockdownSupport(NAL_ADAPTER_HANDLE Handle, uint8_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  // Success here also proves that the hardware block exists, which is why it is used below without
  // a null test.
  NAL_STATUS status = _NalIceRefreshDeviceCapabilities(Handle);
  if (status) return status;
  *Value = _NalIceGetHw(Handle)->dev_caps.common_cap.fw_lockdown_support;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceGetFwLockdownStatus(NAL_ADAPTER_HANDLE Handle, uint8_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceRefreshDeviceCapabilities(Handle);
  if (status) return status;
  *Value = _NalIceGetHw(Handle)->dev_caps.common_cap.fw_lockdown_status;
  return NAL_SUCCESS;
}

// The second argument is ignored. This function fills the NalGetHwFlag slot, so whichever flag is
// asked for, the answer is the slow mode; without a hardware block it is false.
bool _NalIceIsSlowMode(NAL_ADAPTER_HANDLE Handle, uint32_t) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw && hw->slow_mode;
}

uint8_t _NalIceGetPfNumber(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  return hw ? hw->pf_id : 0;
}

uint32_t _NalIceGetPfPortNumber(NAL_ADAPTER_HANDLE Handle) {
  uint32_t value = 0;
  // One 32-bit register per PF: PF 3 reads 0x1D2400 + 12 = 0x1D240C. The low three bits are the
  // port.
  _NalIceReadMacRegister32(Handle, 0x1D2400 + 4u * _NalIceGetPfNumber(Handle), &value);
  return value & 7;
}
