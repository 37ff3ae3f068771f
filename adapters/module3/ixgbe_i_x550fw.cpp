// NAL module 3's X550-family firmware queries over host-interface commands:
// the opt-in query, the minimal security revision update, the minimal valid
// revision of a flash module, and the X550EM_a's NVM configuration write.
#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_i.h"
#include "src/efi2/nalos.h"
#include "src/flash/nalflash.h"

namespace {

// Builds small command messages on the stack, hands them to the adapter's firmware and turns the
// outcome into a NAL status or a bool. The opt-in query and the security revision update go
// through Exchange, which vets the reply that replaces the request. The NVM configuration write
// loads its payload into the host-interface RAM itself and asks for the status in a second step.
// The minimal valid revision sends no command at all: it is put together from two EEPROM words.
constexpr NAL_DEBUG_MASK kMaskEntry = NAL_DEBUG_ENTRY;
constexpr NAL_DEBUG_MASK kMaskFirmware = NAL_DEBUG_FLASH, kMaskFirmwareAnswer = NAL_DEBUG_FLASH_ERROR,
                         kMaskFailure = NAL_DEBUG_ERROR;
constexpr uint8_t kCmdOptIn = 0x3C, kCmdMinimalSecurityRevision = 0x3B, kCmdNvmConfiguration = 0x3A;
// A bit mask with bits 7, 9 and 20 set (0x80 + 0x200 + 0x100000), the same numbers as the Module
// column of kRevisionWords.
constexpr uint32_t kMinimalSecurityModules = 0x100280;
constexpr uint32_t kConfigurationHeaderBytes = 12;
// The data follows the header in the host-interface RAM; nothing may run past
// the RAM into the registers behind it.
constexpr uint32_t kConfigurationDataBytes = IXGBE_HI_MAX_BLOCK_BYTE_LENGTH - kConfigurationHeaderBytes;

struct RevisionWords {
  uint32_t Module;
  uint16_t Low, High;
};
// Module number, then the EEPROM word offsets of the low and high halves: module 7 has its low
// half in word 72 and its high half in word 73.
constexpr RevisionWords kRevisionWords[] = {{7, 72, 73}, {9, 70, 71}, {20, 74, 75}};

// A host-interface message of whole dwords with the command in byte 0 and the
// default checksum in byte 3.
struct Message {
  uint32_t Dwords[3];
  // Byte k sits in dword k / 4, lowest byte first: byte 9 is bits 8 to 15 of Dwords[2]. Valid k is
  // 0 to 11; nothing checks it.
  uint8_t Byte(uint32_t k) const { return (uint8_t)(Dwords[k / 4] >> (8 * (k % 4))); }
  void SetByte(uint32_t k, uint8_t v) {
    Dwords[k / 4] = (Dwords[k / 4] & ~(0xFFu << (8 * (k % 4)))) | ((uint32_t)v << (8 * (k % 4)));
  }
};

// Bytes not set here or by the caller go out as zero.
Message NewMessage(uint8_t command) {
  Message m = {};
  m.SetByte(0, command);
  m.SetByte(3, FW_DEFAULT_CHECKSUM);
  return m;
}

// Sends a message and checks the reply's command and status; false with the
// texts of the caller's name on any failure.
bool Exchange(ixgbe_hw *hw, const char *name, uint8_t command, Message *m, uint32_t length) {
  // The reply lands in the same dwords as the request, so the request is gone after this call and
  // the caller reads its answer from m.
  int32_t result = ixgbe_host_interface_command(hw, m->Dwords, length, IXGBE_HI_COMMAND_TIMEOUT, true);
  if (result != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskFirmware, "%s command sending failure: 0x%x \n", name, (uint32_t)result);
    return false;
  }
  // The command is compared before the status, since byte 2 means something only in a reply to
  // this very command.
  if (m->Byte(0) != command) {
    NalDebugPrint(kMaskFirmware, "%s FW returned bad command: 0x%x \n", name, m->Byte(0));
    return false;
  }
  if (m->Byte(2) != FW_CEM_RESP_STATUS_SUCCESS) {
    NalDebugPrint(kMaskFirmware, "%s FW return status: 0x%x \n", name, m->Byte(2));
    return false;
  }
  return true;
}

// Logs the status and hands it back unchanged, so a failure can be reported and returned in one
// expression.
NAL_STATUS FailSecurityRevision(NAL_STATUS status) {
  NalDebugPrint(kMaskFailure, "%s return error: %s \n", "_NalX550UpdateMinimalSecurityRevision",
                NalGetStatusCodeDescription(status));
  return status;
}

}  // namespace

// False covers an invalid handle and a failed exchange as well as a firmware "no"; the caller
// cannot tell them apart.
bool _NalX550IsOptInSupported(NAL_ADAPTER_HANDLE Handle) {
  static const char kName[] = "_NalX550IsOptInSupported";
  NalDebugPrint(kMaskEntry, "Entering %s\n", kName);
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return false;
  Message m = NewMessage(kCmdOptIn);
  // The && keeps byte 4 from being read unless Exchange has accepted the reply; otherwise it could
  // still be the request's zero.
  bool supported = Exchange(hw, kName, kCmdOptIn, &m, 8) && (m.Byte(4) & 1);
  NalDebugPrint(kMaskFirmwareAnswer, "%s return %s \n", kName, supported ? "TRUE" : "FALSE");
  return supported;
}

NAL_STATUS _NalX550UpdateMinimalSecurityRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Modules) {
  static const char kName[] = "_NalX550UpdateMinimalSecurityRevision";
  NalDebugPrint(kMaskEntry, "Entering %s\n", kName);
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // Only the exact mask 0x100280 gets past the two checks: a foreign bit such as 0x1 is an invalid
  // parameter, while a subset such as 0x80, or 0, is not implemented.
  if (Modules & ~kMinimalSecurityModules) {
    NalDebugPrint(kMaskFirmware, "Modules passed to function as an argument are not supported \n");
    return FailSecurityRevision(NAL_INVALID_PARAMETER);
  }
  if (Modules != kMinimalSecurityModules) {
    NalDebugPrint(kMaskFirmware, "No all supported Modules are selected \n");
    return FailSecurityRevision(NAL_NOT_IMPLEMENTED);
  }
  Message m = NewMessage(kCmdMinimalSecurityRevision);
  m.SetByte(1, 8);
  if (!Exchange(hw, kName, kCmdMinimalSecurityRevision, &m, sizeof(m.Dwords)))
    return FailSecurityRevision(NAL_HOST_IF_COMMAND_FAILED);
  // Runs only once the firmware has reported success. If it fails, the firmware's update is not
  // rolled back, although the caller gets an error.
  int32_t result = ixgbe_update_eeprom_checksum(hw);
  if (result != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskFirmware, "%s Failed to update checksum: 0x%x \n", kName, (uint32_t)result);
    return FailSecurityRevision(NAL_EEPROM_WRITE_FAILED);
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeGetMinimalValidRevision(NAL_ADAPTER_HANDLE Handle, uint32_t Module, uint32_t *Revision) {
  if (!_NalIxgbeGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Revision) return NAL_INVALID_PARAMETER;
  if (!NalIsFlashModuleSupported(Handle, Module) || !NalIsFlashModuleSigned(Handle, Module)) {
    NalDebugPrint(kMaskFirmware, "ERROR: Failed to get minimal valid revision, wrong module.\n");
    NalDebugPrint(kMaskFirmware, "ERROR: Failed to get minimal rollback version \n");
    return NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
  }
  // A module that passes the checks above but has no row here ends in the same read error as a
  // failed EEPROM read. *Revision is written only when both halves were read: low 0x0002 and high
  // 0x0001 give 0x00010002.
  for (const RevisionWords &r : kRevisionWords) {
    if (r.Module != Module) continue;
    uint16_t low = 0, high = 0;
    if (NalReadEeprom16(Handle, r.Low, &low) == NAL_SUCCESS && NalReadEeprom16(Handle, r.High, &high) == NAL_SUCCESS) {
      *Revision = low | (uint32_t)high << 16;
      return NAL_SUCCESS;
    }
    break;
  }
  NalDebugPrint(kMaskFirmware, "ERROR: Failed to get minimal rollback version \n");
  return NAL_EEPROM_READ_FAILED;
}

NAL_STATUS _NalIxgbeWriteNvmConfiguration(NAL_ADAPTER_HANDLE Handle, const uint8_t *Data, uint32_t Length,
                                          uint8_t Flag) {
  NalDebugPrint(kMaskEntry, "Entering _NalIxgbeWriteNvmConfiguration\n");
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  // The bound also keeps the header addition below from overflowing. A Length of 0 is accepted: no
  // data is written, but the command still runs.
  if (!Data || Length > kConfigurationDataBytes) return NAL_INVALID_PARAMETER;
  // The data goes into the RAM after the header, then the header runs the
  // command; the firmware takes the data where the header ends.
  for (uint32_t i = 0; i < (Length + 3) / 4; i++) {
    uint32_t dword = 0;
    // The last dword is padded with zeros and Data is never read past Length: 5 bytes make two
    // dwords, the second holding Data[4] in its low byte.
    for (uint32_t b = 0; b < 4 && 4 * i + b < Length; b++) dword |= (uint32_t)Data[4 * i + b] << (8 * b);
    IXGBE_WRITE_REG(hw, IXGBE_HI_DATA + 4 * i, dword);
  }
  Message m = NewMessage(kCmdNvmConfiguration);
  // Both sizes go in high byte first, unlike the data dwords. For Length 5 the total is 17, so
  // bytes 1 and 2 are 0x00 and 0x11, and bytes 8 and 9 are 0x00 and 0x05.
  const uint32_t total = Length + kConfigurationHeaderBytes;
  m.SetByte(1, (uint8_t)(total >> 8));
  m.SetByte(2, (uint8_t)total);
  m.SetByte(4, Flag);
  m.SetByte(8, (uint8_t)(Length >> 8));
  m.SetByte(9, (uint8_t)Length);
  uint8_t status = 0;
  // No reply is copied back here, hence the separate status query, which is skipped when the
  // command itself fails.
  if (ixgbe_host_interface_command(hw, m.Dwords, kConfigurationHeaderBytes, IXGBE_HI_COMMAND_TIMEOUT, false) !=
          IXGBE_SUCCESS ||
      ixgbe_get_hi_status(hw, &status) != IXGBE_SUCCESS) {
    NalDebugPrint(kMaskFirmware, "Failed to write byte 0x%X, breaking!\n", 0u);
    return NAL_FLASH_WRITE_FAILED;
  }
  return NAL_SUCCESS;
}

// The unnamed last argument is ignored; the null and size checks are left to the function called.
NAL_STATUS _NalIxgbeWriteNvmConfigurationWithFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t) {
  return _NalIxgbeWriteNvmConfiguration(Handle, (const uint8_t *)Buffer, Size, 1);
}

NAL_STATUS _NalIxgbeWriteNvmConfigurationWithoutFlag(NAL_ADAPTER_HANDLE Handle, void *Buffer, uint32_t Size, uint32_t) {
  return _NalIxgbeWriteNvmConfiguration(Handle, (const uint8_t *)Buffer, Size, 0);
}

// Leaves the caller's buffer and count untouched.
NAL_STATUS _NalIxgbeReadNvmConfigurationStub(NAL_ADAPTER_HANDLE, uint16_t, void *, uint32_t, uint32_t *) {
  return NAL_NOT_IMPLEMENTED;
}
