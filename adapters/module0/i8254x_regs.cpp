// NAL module 0: register access (memory-mapped and through I/O ports), the
// adapter's MAC address, and the small identity slots.
#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "adapters/module0/i8254x_i.h"
#include "src/efi2/nalos.h"
#include "src/nalcsr.h"

namespace {

constexpr NAL_DEBUG_MASK kInitMask = NAL_DEBUG_INIT;
constexpr uint32_t kReloadDelayMs = 100;
// The I/O window is a pair of ports: the register offset goes to the base, its data passes at base
// plus 4.
constexpr uint32_t kIoDataOffset = 4;
// The largest frame the MAC takes; the ICH/PCH parts (NAL types 50-60) take
// less, and with PHY type 7 only a standard frame.
constexpr uint32_t kLargestPacket = 16367;
constexpr uint32_t kLargestIchPacket = 9216;
constexpr uint32_t kIchPhy7Packet = 1500;
constexpr uint32_t E1000_PBA = 0x01000;

// From is the offset callers use, To the one an 82542 decodes: a request for 0x2800 goes to 0x110.
// Offsets not in the table stay as they are.
struct RegisterAlias {
  uint32_t From;
  uint32_t To;
};

// The 82542 keeps these registers elsewhere.
// clang-format off
constexpr RegisterAlias k82542Map[] = {
    {0x2160, 0x168},  {0x2168, 0x160},  {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x110},
    {0x2804, 0x114},  {0x2808, 0x118},  {0x2810, 0x120},  {0x2818, 0x128},  {0x2820, 0x108},
    {0x2900, 0x138},  {0x2904, 0x13C},  {0x2908, 0x140},  {0x2910, 0x148},  {0x2918, 0x150},
    {0x3410, 0x8010}, {0x3800, 0x420},  {0x3804, 0x424},  {0x3808, 0x428},  {0x3810, 0x430},
    {0x3818, 0x438},  {0x3820, 0x440},  {0x5200, 0x200},  {0x5400, 0x40},   {0x5600, 0x600},
};
// clang-format on

// The offset as the device decodes it, or false when it lies outside the
// window the family maps.
bool TranslateOffset(const NAL_ADAPTER_STRUCTURE *adapter, uint32_t *offset) {
  if (*offset >= NAL_I8254X_REGISTER_WINDOW) return false;
  // This range is refused before the alias step: 0x2410 passes here, although its 82542 alias
  // 0x8000 lies inside the range.
  if (adapter->MacType < NAL_MAC_TYPE_82543_2 && *offset >= 0x5800 && *offset <= 0xFFFF) return false;
  if (adapter->MacType == NAL_MAC_TYPE_82542) {
    for (const RegisterAlias &alias : k82542Map) {
      if (alias.From == *offset) {
        *offset = alias.To;
        break;
      }
    }
  }
  return true;
}

}  // namespace

// Offset is this call's own copy, which TranslateOffset rewrites to the decoded place before it is
// added to the mapped base. On a refused offset Value is not written.
NAL_STATUS _NalI8254xReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!TranslateOffset(adapter, &Offset)) return NAL_INVALID_MAC_REGISTER;
  *Value = NalReadMappedMemory32(Handle, adapter->RegisterSetAddress + Offset);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!TranslateOffset(adapter, &Offset)) return NAL_INVALID_MAC_REGISTER;
  NalWriteMappedMemory32(Handle, adapter->RegisterSetAddress + Offset, Value);
  return NAL_SUCCESS;
}

// Writes the offset to the address port, then reads the data port. The offset written last decides
// which register the data port reaches, so nothing else may use the pair in between. The offset
// goes out as given; the 82542 aliases apply only to mapped access.
NAL_STATUS _NalI8254xReadMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->IoPortBase == 0) return NAL_IO_FAILURE;
  if (Offset >= NAL_I8254X_REGISTER_WINDOW) return NAL_INVALID_MAC_REGISTER;
  NalWritePort32(Handle, adapter->IoPortBase, Offset);
  *Value = NalReadPort32(Handle, adapter->IoPortBase + kIoDataOffset);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xWriteMacRegister32PortIo(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->IoPortBase == 0) return NAL_IO_FAILURE;
  if (Offset >= NAL_I8254X_REGISTER_WINDOW) return NAL_INVALID_MAC_REGISTER;
  NalWritePort32(Handle, adapter->IoPortBase, Offset);
  NalWritePort32(Handle, adapter->IoPortBase + kIoDataOffset, Value);
  return NAL_SUCCESS;
}

// Relies on the numeric order of NAL_MAC_TYPE: everything from the 82580 up, plus ICH_PCH_5 to
// ICH_PCH_10 with both ends. A new type inherits its answer from where it is placed.
bool _NalI8254xHasCsrWindow(NAL_MAC_TYPE Type) {
  return Type >= NAL_MAC_TYPE_82580 || (Type >= NAL_MAC_TYPE_ICH_PCH_5 && Type <= NAL_MAC_TYPE_ICH_PCH_10);
}

NAL_STATUS _NalI8254xConfigureCsrViaPciIo(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!_NalI8254xHasCsrWindow(adapter->MacType)) {
    NalDebugPrint(kInitMask, "Access to CSR via I/O PCI is not supported for this device\n");
    return NAL_RESOURCE_UNAVAILABLE;
  }
  _NalSetPciCsrWindow(adapter);
  NalDebugPrint(kInitMask, "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
  return NAL_SUCCESS;
}

// Tests the window by setting it up and reading STATUS through it, so asking has a side effect:
// the window stays configured even when the answer is false after a bad read.
bool _NalI8254xIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kInitMask, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  if (_NalI8254xConfigureCsrViaPciIo(Handle) != NAL_SUCCESS) return false;
  uint32_t status = 0;
  const NAL_STATUS result = _NalReadCsrThroughPciConfig(Handle, E1000_STATUS, &status);
  NalDebugPrint(kInitMask, "CSR via PCI I/O: STATUS #%08X\n", status);
  // All ones is what a PCI read gives when no device answers, and 0 is taken as a dead read too.
  if (result != NAL_SUCCESS || status == 0 || status == 0xFFFFFFFFu) {
    NalDebugPrint(kInitMask, "CSR via PCI I/O: STATUS RD error (#%08x)\n", result);
    return false;
  }
  return true;
}

uint64_t _NalI8254xGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return 0;
  if (PhysicalAddress) *PhysicalAddress = _NalHandleToStructurePointer(Handle)->RegisterSetPhysicalAddress;
  return _NalHandleToStructurePointer(Handle)->RegisterSetAddress;
}

uint16_t _NalI8254xGetPortIoBase(NAL_ADAPTER_HANDLE Handle) {
  return NAL_IS_HANDLE_VALID(Handle) ? _NalHandleToStructurePointer(Handle)->IoPortBase : 0;
}

uint32_t _NalI8254xGetModuleNumber(NAL_ADAPTER_HANDLE) { return NAL_I8254X_MODULE_NUMBER; }

// Starts from the largest frame and narrows it by each limit that applies, then keeps the result
// in the adapter as well as in Size.
NAL_STATUS _NalI8254xGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Size) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  const NAL_MAC_TYPE type = adapter->MacType;
  uint32_t size = kLargestPacket;
  const uint32_t platform = NalGetMaximumBufferSize();
  // A platform limit of 0 counts as no limit.
  if (platform != 0 && platform < size) size = platform;
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (hw && type < NAL_MAC_TYPE_82576) {
    // The receive part of the packet buffer bounds a frame on the older parts.
    const uint32_t pba = E1000_READ_REG(hw, E1000_PBA);
    NalDebugPrint(kInitMask, "RxPba is 0x%x, TxPba is 0x%x\n", pba & 0xFFFF, pba >> 16);
    // The low half counts kilobytes: 0x0C gives 12288, which lowers 16367, while 0x30 gives 49152
    // and changes nothing. Zero is ignored, as it would leave no frame size at all.
    const uint32_t rx = (pba & 0xFFFF) * 1024;
    if (rx != 0 && rx < size) size = rx;
  }
  if (type >= NAL_MAC_TYPE_ICH_PCH_1 && size > kLargestIchPacket) size = kLargestIchPacket;
  // Comes last because it replaces the size outright instead of taking the smaller one.
  if (_NalI8254xIsIchPch(type) && hw && hw->phy.type == 7) size = kIchPhy7Packet;
  adapter->MaxPacketSize = size;
  *Size = size;
  return NAL_SUCCESS;
}

// Sets the reset bit beside the other CTRL_EXT bits and waits 100 ms for the load; nothing is
// reported, so the caller has to read the registers again to see the result.
void _NalI8254xReloadEeprom(NAL_ADAPTER_HANDLE Handle) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return;
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, E1000_READ_REG(hw, E1000_CTRL_EXT) | E1000_CTRL_EXT_EE_RST);
  msec_delay(kReloadDelayMs);
}

// The receive-address registers hold the port's address once the device has
// loaded its NVM; blank registers mean the load has not happened, so the NVM
// is reloaded once before they are read again.
NAL_STATUS _NalI8254xReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  if (!MacAddress) return NAL_INVALID_PARAMETER;
  uint32_t ral = E1000_READ_REG(hw, E1000_RAL0);
  // Both halves must be zero before a reload: an address whose first four bytes are zero but whose
  // last two are not is taken as loaded. Only the low 16 bits of RAH hold address bytes, hence the
  // mask.
  if (ral == 0) {
    const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
    if ((rah & 0xFFFF) == 0) {
      _NalI8254xReloadEeprom(Handle);
      ral = E1000_READ_REG(hw, E1000_RAL0);
    }
  }
  // Read anew because a reload may have filled it since the test.
  const uint32_t rah = E1000_READ_REG(hw, E1000_RAH0);
  // Lowest byte first: a RAL of 0x04030201 gives the bytes 1, 2, 3, 4, and the low half of RAH
  // supplies the last two.
  for (int i = 0; i < 4; i++) MacAddress[i] = static_cast<uint8_t>(ral >> (8 * i));
  for (int i = 0; i < 2; i++) MacAddress[i + 4] = static_cast<uint8_t>(rah >> (8 * i));
  // The shared code works from these two copies, so the call matters even to a caller that drops
  // the buffer, as _NalI8254xInitHardware does.
  memcpy(hw->mac.addr, MacAddress, 6);
  memcpy(hw->mac.perm_addr, MacAddress, 6);
  return NAL_SUCCESS;
}

// The CSR access of the packet path. Only the ICH/PCH parts (types 50-60)
// reach these registers through the command window at 0x5B60 (address
// 0x5B64, write data 0x5B6C, read data 0x5B68); those parts are never
// opened, so they answer "Not Implemented". Every other part reaches them
// as plain registers.
NAL_STATUS _NalI8254xReadPchCsr(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t *Value) {
  if (!_NalI8254xGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  if (!Value) return NAL_INVALID_PARAMETER;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  if (_NalI8254xIsIchPch(type)) return NAL_NOT_IMPLEMENTED;
  return NalReadMacRegister32(Handle, Address, Value);
}

// Mirrors the read: the same refusal for ICH/PCH types, otherwise a plain register write whose
// status is passed on.
NAL_STATUS _NalI8254xWritePchCsr(NAL_ADAPTER_HANDLE Handle, uint32_t Address, uint32_t Value) {
  if (!_NalI8254xGetInterface(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  const NAL_MAC_TYPE type = _NalHandleToStructurePointer(Handle)->MacType;
  if (_NalI8254xIsIchPch(type)) return NAL_NOT_IMPLEMENTED;
  return NalWriteMacRegister32(Handle, Address, Value);
}
