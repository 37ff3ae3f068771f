// NAL module 5: PHY register access (MDIO registers, the firmware's PHY
// register commands, the safe read, the Cortina forms), the PHY address table
// and the PHY identifier.
#include "adapters/module5/i40e_i.h"
#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_phy.h"
#include "src/extphy/nalextphy.h"

namespace {

// Second marker for an empty phy_id_cache, besides zero.
constexpr uint32_t kPhyIdUnread = 0xDEADBEAF;
constexpr uint32_t kSafeReads = 3;
// The pause comes between reads, so three reads add at most two pauses, one second in all.
constexpr uint32_t kSafeReadGapMs = 500;
constexpr uint32_t kMdioDevice = 1;

// The firmware's PHY commands serve from API 1.9 on, and on X710 firmware 6.0
// or later except on the two copper boards.
bool PhyThroughFirmware(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (i40e_aq_api_at_least(hw, 1, 9)) return true;
  return _NalI40eIsX710Firmware6(Handle) && !i40e_board_has(hw->device_id, I40E_BOARD_COPPER_PHY);
}

// The address table must be filled before this is called. The mask keeps the index within its four
// entries.
uint8_t SelectedPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  return (uint8_t)hw->phy_address_table[hw->phy_selected_port & 3];
}

// value is the source for a write and the destination for a read, so one function serves both. The
// two kinds of failure differ only in the message; the caller gets the same code for either.
NAL_STATUS MdioAccess(NAL_ADAPTER_HANDLE Handle, bool write, uint32_t device, uint32_t reg, uint16_t *value) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  // Called for its side effect: the first call fills the address table and picks the port that the
  // next line relies on.
  _NalI40eGetPhyAddress(Handle);
  const uint8_t address = SelectedPhyAddress(Handle);
  i40e_status sc = write ? i40e_write_phy_register(hw, (uint8_t)device, (uint16_t)reg, address, *value)
                         : i40e_read_phy_register(hw, (uint8_t)device, (uint16_t)reg, address, value);
  if (sc == I40E_SUCCESS) return NAL_SUCCESS;
  const uint32_t mask = write ? 0x100 : 0x80;
  if (sc == I40E_NOT_SUPPORTED)
    NalDebugPrint(mask, write ? "ERROR: unidentified phy access mode for write register.\n"
                              : "ERROR: unidentified phy access mode for read register.\n");
  else
    NalDebugPrint(mask, write ? "ERROR: write PHY register failure.\n" : "ERROR: read PHY register failure.\n");
  return NAL_INVALID_PHY_REGISTER;
}

// Runs one PHY register command with the Tools queue held. select chooses the kind of PHY and who
// is the public caller's name for the exit message. As in MdioAccess, value is input or output
// depending on write.
NAL_STATUS FirmwareAccess(NAL_ADAPTER_HANDLE Handle, bool write, uint8_t select, uint32_t device, uint32_t reg,
                          uint16_t *value, const char *who) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (write) NalDebugPrint(NAL_DEBUG_PHY_WRITE, "PHY register write: %02X.%04X = %04X\n", device, reg, *value);
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, select == I40E_PHY_SELECT_CORTINA ? "ERROR: Failed to acquire Tool AQ.\n"
                                                                         : "ERROR: Failed to aquire Tool AQ.\n");
  } else {
    // The MDIO flag and the PF number are given only for an external PHY from API 1.9 on.
    // Otherwise both go out as zero, and the selected port has no influence on the command.
    const bool mdio = select == I40E_PHY_SELECT_EXTERNAL && i40e_aq_api_at_least(hw, 1, 9);
    const uint8_t pf = mdio ? hw->phy_port_pf[hw->phy_selected_port & 3] : 0;
    // The command works on 32 bits while callers hold 16. Reading into a local also means that a
    // failed read leaves the caller's value as it was.
    uint32_t word = *value;
    i40e_status sc = write
                         ? i40e_aq_set_phy_register(hw, select, (uint8_t)device, false, mdio, pf, reg, word, nullptr)
                         : i40e_aq_get_phy_register(hw, select, (uint8_t)device, false, mdio, pf, reg, &word, nullptr);
    // The queue is released before the result is looked at, so success and failure both give it
    // back. It must not be released when acquiring it failed.
    _NalI40eReleaseToolsAq(Handle);
    if (sc) {
      NalDebugPrint(write ? 0x100 : 0x80, write ? "ERROR: can't write PHY register via AQ command.\n"
                                                : "ERROR: can't read PHY register via AQ command.\n");
      status = NAL_INVALID_PHY_REGISTER;
    } else if (!write) {
      *value = (uint16_t)word;
      NalDebugPrint(NAL_DEBUG_PHY_READ, "PHY register read: %02X.%04X = %04X\n", device, reg, *value);
    }
  }
  NalDebugPrint(NAL_DEBUG_ENTRY, "Exiting %s - status 0x%08X\n", who, status);
  return status;
}

}  // namespace

// Returns the address of the selected port, or 0 without a hardware structure. The table is filled
// on first use, and the other PHY functions call this to make sure of that.
uint32_t _NalI40eGetPhyAddress(NAL_ADAPTER_HANDLE Handle) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return 0;
  uint32_t *table = hw->phy_address_table;
  // Four zero entries mean that the table has not been filled yet. One nonzero address is enough
  // to keep the table and the selected port.
  if (!table[0] && !table[1] && !table[2] && !table[3]) {
    hw->mdio_port = (uint8_t)hw->func_caps.mdio_port_num;
    for (uint8_t port = 0; port < 4; ++port) table[port] = i40e_get_phy_address(hw, port);
    // Each port's PF: this function serves its own port.
    for (uint8_t port = 0; port < 4; ++port) hw->phy_port_pf[port] = port;
    // Overrides the default of PF number equal to port number for this function's own port. With
    // port 1 and PF 5 the result is 0, 5, 2, 3.
    hw->phy_port_pf[hw->port & 3] = hw->pf_id;
    hw->phy_selected_port = (uint8_t)_NalI40eGetLanPort(Handle);
  }
  return table[hw->phy_selected_port & 3];
}

// Selects a port by its PHY address; nothing is written to the device. The choice applies to later
// MDIO accesses and to firmware commands that carry a PF number.
NAL_STATUS _NalI40eSetPhyAddress(NAL_ADAPTER_HANDLE Handle, uint32_t Address) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // The fill sets the selected port itself, so it has to happen before the search, or a later
  // first use would undo the choice.
  _NalI40eGetPhyAddress(Handle);
  for (uint8_t port = 0; port < 4; ++port) {
    // If ports share an address, the lowest one is selected. An unknown address leaves the
    // selection unchanged.
    if (hw->phy_address_table[port] == Address) {
      hw->phy_selected_port = port;
      return NAL_SUCCESS;
    }
  }
  return NAL_INVALID_PARAMETER;
}

// Goes over MDIO even where the firmware commands are available, unlike
// _NalI40eReadPhyRegister16Ex.
NAL_STATUS _NalI40eMdioReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                         uint16_t *Value) {
  if (!_NalI40eGetHw(Handle) || !Value) return NAL_INVALID_PARAMETER;
  return MdioAccess(Handle, false, Device, Register, Value);
}

NAL_STATUS _NalI40eMdioWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                          uint16_t Value) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  return MdioAccess(Handle, true, Device, Register, &Value);
}

NAL_STATUS _NalI40eReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value) {
  if (!_NalI40eGetHw(Handle) || !Value) return NAL_INVALID_PARAMETER;
  // The path is chosen anew for each access. Both paths take the same arguments and report a
  // failed access as NAL_INVALID_PHY_REGISTER, but the firmware path can also return the status of
  // acquiring the queue.
  if (!PhyThroughFirmware(Handle)) return MdioAccess(Handle, false, Device, Register, Value);
  return FirmwareAccess(Handle, false, I40E_PHY_SELECT_EXTERNAL, Device, Register, Value,
                        "_NalI40eReadPhyRegister16Ex");
}

NAL_STATUS _NalI40eWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value) {
  if (!_NalI40eGetHw(Handle)) return NAL_INVALID_PARAMETER;
  if (!PhyThroughFirmware(Handle)) return MdioAccess(Handle, true, Device, Register, &Value);
  return FirmwareAccess(Handle, true, I40E_PHY_SELECT_EXTERNAL, Device, Register, &Value,
                        "_NalI40eWritePhyRegister16Ex");
}

NAL_STATUS _NalI40eReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  return _NalI40eReadPhyRegister16Ex(Handle, kMdioDevice, Register, Value);
}

NAL_STATUS _NalI40eWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return _NalI40eWritePhyRegister16Ex(Handle, kMdioDevice, Register, Value);
}

// Guards against unsteady reads by accepting a value only once two reads agree. With firmware 6 on
// X710 a single firmware read is taken instead, and the copper board exception of
// PhyThroughFirmware does not apply.
NAL_STATUS _NalI40eReadPhyRegisterSafe16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                           uint16_t *Value) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  if (_NalI40eIsX710Firmware6(Handle))
    return FirmwareAccess(Handle, false, I40E_PHY_SELECT_EXTERNAL, Device, Register, Value,
                          "_NalI40eReadPhyRegisterSafe16Ex");
  uint16_t reads[kSafeReads] = {};
  for (uint32_t i = 0; i < kSafeReads; ++i) {
    if (i) i40e_msec_delay(hw, kSafeReadGapMs);
    NAL_STATUS status = NalReadPhyRegister16Ex(Handle, Device, Register, &reads[i]);
    // A failed read ends the attempt at once; the three tries are for differing values, not for
    // errors.
    if (status) return status;
    // Each read is compared with all earlier ones, not only the last. Reads of 0x10, 0x22 and 0x10
    // give 0x10 on the third try.
    for (uint32_t j = 0; j < i; ++j) {
      if (reads[j] == reads[i]) {
        *Value = reads[i];
        return NAL_SUCCESS;
      }
    }
  }
  // Three different values count as a failure, and *Value is left unwritten.
  return NAL_INVALID_PHY_REGISTER;
}

NAL_STATUS _NalI40eCortinaReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                              uint16_t *Value) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !Value) return NAL_INVALID_PARAMETER;
  // Below API 1.9 the access goes over I2C instead of the firmware command. The queue is not
  // involved then.
  if (!i40e_aq_api_at_least(hw, 1, 9)) return _NalCortinaReadI2CPhyRegister16Ex(Handle, Device, Register, Value);
  return FirmwareAccess(Handle, false, I40E_PHY_SELECT_CORTINA, Device, Register, Value,
                        "_NalI40eCortinaReadPhyRegister16Ex");
}

NAL_STATUS _NalI40eCortinaWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register,
                                               uint16_t Value) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!i40e_aq_api_at_least(hw, 1, 9)) return _NalCortinaWriteI2CPhyRegister16Ex(Handle, Device, Register, Value);
  return FirmwareAccess(Handle, true, I40E_PHY_SELECT_CORTINA, Device, Register, &Value,
                        "_NalI40eCortinaWritePhyRegister16Ex");
}

NAL_STATUS _NalI40eCortinaReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  // The short forms use device 0 for this PHY, where the general ones use device 1.
  return _NalI40eCortinaReadPhyRegister16Ex(Handle, 0, Register, Value);
}

NAL_STATUS _NalI40eCortinaWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return _NalI40eCortinaWritePhyRegister16Ex(Handle, 0, Register, Value);
}

// Reads the identifier once and answers from phy_id_cache afterwards. *PhyId is written only on
// success.
NAL_STATUS _NalI40eGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  NalDebugPrint(NAL_DEBUG_PHY_READ, "Entering: %s\n", "_NalI40eGetPhyId");
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !PhyId) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = NAL_SUCCESS;
  if (hw->phy_id_cache == 0 || hw->phy_id_cache == kPhyIdUnread) {
    uint32_t id = 0;
    // These boards identify themselves with a single 16-bit word, so the upper half of the ID is
    // zero.
    if (i40e_board_has(hw->device_id, I40E_BOARD_CORTINA_PHY)) {
      uint16_t word = 0;
      status = NalReadPhyRegister16Ex(Handle, 0, 0x19F, &word);
      id = word;
    } else {
      uint16_t high = 0, low = 0;
      // Registers 2 and 3 are the standard PHY identifier pair. With high = 0x1234 and low =
      // 0x5678 the ID becomes 0x12345678. The second read is skipped if the first fails.
      status = _NalI40eReadPhyRegisterSafe16Ex(Handle, kMdioDevice, 2, &high);
      if (status == NAL_SUCCESS) status = _NalI40eReadPhyRegisterSafe16Ex(Handle, kMdioDevice, 3, &low);
      id = ((uint32_t)high << 16) | low;
    }
    // Only a successful read fills the cache, so a failure is retried on the next call. An ID of
    // zero looks like an empty cache and is read again too.
    if (status == NAL_SUCCESS) hw->phy_id_cache = id;
  }
  if (status == NAL_SUCCESS) *PhyId = hw->phy_id_cache;
  NalDebugPrint(NAL_DEBUG_PHY_READ, "%s returns PHY ID = 0x%X\n", "_NalI40eGetPhyId", hw->phy_id_cache);
  return status;
}
