// The module's PHY slots: PHY interface ownership, PHY registers through the
// firmware's MDIO commands, I2C to the port's module EEPROM, and the external
// PHY and PHY identification EEPROM found in the link topology.
#include <string.h>

#include "adapters/module7/ice_aq_cmds.h"
#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_i.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "src/efi2/nalos.h"

namespace {

// The two control values of command 0x0622, sent by PhyInterface: 16 takes the PHY interface and 0
// returns it.
constexpr uint8_t kPhyTakeFromFirmware = 16;
constexpr uint8_t kPhyGiveBack = 0;
constexpr uint8_t kMdioDevice = 1;
constexpr uint16_t kPhyIdHigh = 2;
constexpr uint16_t kPhyIdLow = 3;
constexpr uint8_t kModuleEepromAddress = 0xA0;
constexpr uint8_t kLegacyI2cFlags = 0x26;
constexpr uint8_t kMdioTopologyFlags = 0x40;
// These two pairs are what _NalIceDetectIdEeprom searches for. A match on the first marks the
// EEPROM as programmed; a match on the second marks it only as present.
constexpr uint8_t kIdEepromPartNumber = 0x43;
constexpr uint8_t kIdEepromNodeType = 8;
constexpr uint8_t kIdEepromAltPartNumber = 0x10;
constexpr uint8_t kIdEepromAltNodeType = 7;
constexpr uint32_t kIdEepromMaxSize = 4096;
constexpr uint32_t kTopologyIndexes = 20;
constexpr uint32_t kIdEepromByteDelayMs = 5;

// Addresses the external PHY by the index and handle kept in hw->ext_phy. _NalIceGetTopologyHandle
// fills both, so they have to be found before the registers can be reached.
ice_aqc_link_topo_addr PhyTopology(ice_hw *hw) {
  ice_aqc_link_topo_addr topo = {};
  topo.bytes[0] = hw->pf_id;
  topo.bytes[1] = 1;
  topo.bytes[2] = kMdioTopologyFlags;
  topo.bytes[3] = hw->ext_phy.node_index;
  topo.handle = hw->ext_phy.node_handle;
  return topo;
}

// The port's I2C bus seen from the firmware's link topology.
ice_aqc_link_topo_addr PortI2cTopology(ice_hw *hw) {
  ice_aqc_link_topo_addr topo = {};
  topo.bytes[0] = hw->pf_id;
  topo.bytes[1] = 1;
  topo.bytes[2] = kLegacyI2cFlags;
  return topo;
}

// The handle comes from the search for the identification EEPROM, not from that for the PHY;
// node_type must match the state of the EEPROM, as chosen in IdEepromImage.
ice_aqc_link_topo_addr IdEepromTopology(ice_hw *hw, uint8_t node_type) {
  ice_aqc_link_topo_addr topo = {};
  topo.bytes[0] = hw->pf_id;
  topo.bytes[2] = node_type;
  topo.handle = hw->ext_phy.id_eeprom_handle;
  return topo;
}

// Sends one ownership command under its own hold on the Tools queue. That hold ends here, while
// ownership of the PHY interface lasts until it is given back. The failure text is used as a
// format string and needs exactly one integer conversion, for sc.
NAL_STATUS PhyInterface(NAL_ADAPTER_HANDLE Handle, uint8_t control, const char *failure) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  // Until a PHY has been discovered its part number is zero, and node 0 is addressed.
  uint8_t node = hw->ext_phy.node_part_number ? hw->ext_phy.node_index : 0;
  ice_status sc = ice_aq_cmd_0622(hw, hw->pf_id, control, node, nullptr);
  if (sc) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, failure, sc);
    status = NAL_AQ_COMMAND_FAILED;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// One PHY register access between the Tools queue and the PHY interface.
NAL_STATUS PhyRegister(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value, bool Write) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || (!Write && !Value)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAqLogged(Handle, NAL_DEBUG_PHY_WRITE);
  if (status) return status;
  status = _NalIceAcquirePhyInterface(Handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Error during acquiring PHY Flash ownership.\n");
  } else {
    ice_aqc_link_topo_addr topo = PhyTopology(hw);
    // Only the low 8 bits of Device and the low 16 bits of Register are sent, so register 0x10002
    // would reach register 2.
    ice_status sc = Write ? ice_aq_write_mdio(hw, &topo, (uint8_t)Device, true, (uint16_t)Register, *Value)
                          : ice_aq_read_mdio(hw, &topo, (uint8_t)Device, true, (uint16_t)Register, Value);
    if (sc) {
      if (Write) NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Error in writing MDIO register.\n");
      status = NAL_AQ_COMMAND_FAILED;
    }
    _NalIceReleasePhyInterface(Handle);
  }
  NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Releasing Tools Q\n");
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Moves one byte under the Tools queue alone; unlike the MDIO path it does not take the PHY
// interface.
NAL_STATUS I2cByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value, bool Write) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  if (!Value) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  uint16_t lport = _NalIceGetPortInfo(hw) ? _NalIceGetPortInfo(hw)->lport : hw->pf_id;
  NalDebugPrint(NAL_DEBUG_PHY_WRITE, "%s lport:%X\n", Write ? "_NalIceWriteI2CByte" : "_NalIceReadI2CByte", lport);
  ice_status sc;
  // Older firmware is addressed through the link topology and gets Device unchanged, so the page
  // mapping in the other branch does not apply to it.
  if (hw->legacy_fw) {
    ice_aqc_link_topo_addr topo = PortI2cTopology(hw);
    sc = Write ? ice_aq_cmd_06e3(hw, &topo, Device, Register, 1, Value, nullptr)
               : ice_aq_cmd_06e2(hw, &topo, Device, Register, 1, Value, nullptr);
  } else {
    // Device values below 5 are pages of the module EEPROM, and larger ones are bus addresses.
    // Device 2 becomes address 0xA0 with page 2, while 0xA2 stays as it is with page 0.
    uint16_t bus = Device < 5 ? kModuleEepromAddress : Device;
    uint8_t page = Device < 5 ? Device : 0;
    sc = ice_aq_cmd_06ee(hw, lport, bus, Register, page, 0, Value, 1, Write, nullptr);
  }
  if (sc) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, Write ? "ERROR: can't write PHY register via AQ command.\n"
                                             : "ERROR: can't read PHY register via AQ command.\n");
    status = NAL_AQ_COMMAND_FAILED;
  }
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// The Tools queue, then the PHY interface from the firmware's link
// management: both held on success, neither on a failure.
NAL_STATUS TakePhyInterface(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = _NalIceAcquireToolsAq(Handle);
  if (status) return status;
  status = _NalIceAcquirePhyInterface(Handle);
  if (status) _NalIceReleaseToolsAq(Handle);
  return status;
}

// Copies an image to or from the identification EEPROM one byte at a time, from offset 0. Its
// handle must have been found by _NalIceDetectIdEeprom or _NalIceDiscoverPhyHandle. Size 0 is
// allowed with a null buffer and moves nothing.
NAL_STATUS IdEepromImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size, NAL_PROGRESS_CALLBACK Progress,
                         bool Write) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || (!Buffer && Size)) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = TakePhyInterface(Handle);
  if (status) return status;
  // The checks only set the status and do not return, since the queue and the PHY interface are
  // already held. The loop then does not run and the releases at the end do.
  if (!hw->ext_phy.id_eeprom_handle) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "There is no PHY reference handle available.\n");
    status = NAL_INVALID_PARAMETER;
  } else if (Write && Size > hw->ext_phy.id_eeprom_max_size) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "EEPROM ID image is to big.");
    status = NAL_INVALID_PARAMETER;
  }
  // An EEPROM not yet programmed is written under node type 7; reads, and writes to a programmed
  // one, use 8.
  uint8_t node_type = (Write && !hw->ext_phy.id_eeprom_programmed) ? kIdEepromAltNodeType : kIdEepromNodeType;
  ice_aqc_link_topo_addr topo = IdEepromTopology(hw, node_type);
  // Progress every tenth of the image; images under ten bytes report each byte.
  uint32_t step = Size / 10 ? Size / 10 : 1;
  // Stops at the first failed byte, so bytes written before it stay in the EEPROM and the image is
  // then incomplete.
  for (uint32_t i = 0; status == NAL_SUCCESS && i < Size; i++) {
    ice_status sc = Write ? ice_aq_cmd_06e3(hw, &topo, 0, (uint16_t)i, 1, &Buffer[i], nullptr)
                          : ice_aq_cmd_06e2(hw, &topo, 0, (uint16_t)i, 1, &Buffer[i], nullptr);
    // Applied after every byte, for reads too. A full 4096 bytes therefore spend about 20 seconds
    // in delays alone, all of it with the queue held.
    NalDelayMilliseconds(kIdEepromByteDelayMs);
    if (sc) {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, Write ? "ERROR: i2c aq writing failed.\n" : "ERROR: i2c aq reading failed.\n");
      status = Write ? NAL_MPHY_WRITE_FAILED : NAL_MPHY_READ_FAILED;
    } else if (Progress && i % step == 0) {
      // For 256 bytes the step is 25, which gives 0, 9, 19 and so on up to 97. Since i stays below
      // Size, 100 is not reported; the caller has to show the end itself.
      Progress(100 * i / Size);
    }
  }
  _NalIceReleasePhyInterface(Handle);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

}  // namespace

// Has to be paired with _NalIceReleasePhyInterface. Callers in this module take the Tools queue
// before it and keep it until after the release.
NAL_STATUS _NalIceAcquirePhyInterface(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s.\n", "_NalIceAcquirePhyInterface");
  return PhyInterface(Handle, kPhyTakeFromFirmware, "Error %x during acquiring Phy Interface \n");
}

NAL_STATUS _NalIceReleasePhyInterface(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s.\n", "_NalIceReleasePhyInterface");
  return PhyInterface(Handle, kPhyGiveBack, "Error %x during releasing Phy Interface \n");
}

NAL_STATUS _NalIceReadPhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t *Value) {
  return PhyRegister(Handle, Device, Register, Value, false);
}

// The value arrives by copy, and its address is passed on only to fit the helper shared with the
// read.
NAL_STATUS _NalIceWritePhyRegister16Ex(NAL_ADAPTER_HANDLE Handle, uint32_t Device, uint32_t Register, uint16_t Value) {
  return PhyRegister(Handle, Device, Register, &Value, true);
}

NAL_STATUS _NalIceReadPhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t *Value) {
  return PhyRegister(Handle, kMdioDevice, Register, Value, false);
}

NAL_STATUS _NalIceWritePhyRegister16(NAL_ADAPTER_HANDLE Handle, uint32_t Register, uint16_t Value) {
  return PhyRegister(Handle, kMdioDevice, Register, &Value, true);
}

// The identifier is read once and then kept in hw->ext_phy. Zero means not read yet, so an
// identifier of zero would be read again on each call.
NAL_STATUS _NalIceGetPhyId(NAL_ADAPTER_HANDLE Handle, uint32_t *PhyId) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw || !PhyId) return NAL_INVALID_PARAMETER;
  if (hw->ext_phy.phy_id == 0) {
    uint16_t high = 0, low = 0;
    NAL_STATUS status = _NalIceReadPhyRegister16(Handle, kPhyIdHigh, &high);
    // The second register is read only if the first read succeeded, and nothing is stored unless
    // both did.
    if (status == NAL_SUCCESS) status = _NalIceReadPhyRegister16(Handle, kPhyIdLow, &low);
    if (status) return status;
    // The first register forms the upper half: 0x0123 and 0x4567 give 0x01234567.
    hw->ext_phy.phy_id = (uint32_t)high * 65536 + low;
  }
  *PhyId = hw->ext_phy.phy_id;
  NalDebugPrint(NAL_DEBUG_PHY_WRITE, "%s returns PHY ID = 0x%X\n", "_NalIceGetPhyId", *PhyId);
  return NAL_SUCCESS;
}

// Device may be a page number below 5 or a bus address; I2cByte tells them apart.
NAL_STATUS _NalIceReadI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t *Value) {
  return I2cByte(Handle, Device, Register, Value, false);
}

NAL_STATUS _NalIceWriteI2CByte(NAL_ADAPTER_HANDLE Handle, uint8_t Device, uint8_t Register, uint8_t Value) {
  return I2cByte(Handle, Device, Register, &Value, true);
}

// Fixed to address 0xA0 and page 0, so the 8-bit Address reaches 256 bytes.
NAL_STATUS _NalIceReadI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t *Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering: %s\n", "_NalIceReadI2CEeprom8");
  return I2cByte(Handle, kModuleEepromAddress, Address, Value, false);
}

NAL_STATUS _NalIceWriteI2CEeprom8(NAL_ADAPTER_HANDLE Handle, uint8_t Address, uint8_t Value) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering: %s\n", "_NalIceWriteI2CEeprom8");
  return I2cByte(Handle, kModuleEepromAddress, Address, &Value, true);
}

// Asks the firmware for one topology node and stores its handle in hw->ext_phy. IdEeprom decides
// which of the two stored handles is replaced. The Tools queue is not taken here;
// _NalIceDiscoverPhyHandle holds it around the call.
NAL_STATUS _NalIceGetTopologyHandle(NAL_ADAPTER_HANDLE Handle, uint8_t NodeType, uint8_t Index, uint8_t PortNumber,
                                    bool IdEeprom, uint8_t *NodePartNumber) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_get_link_topo);
  // The request puts port, node type and index at descriptor offsets 16, 18 and 19. The answer
  // comes back in the same descriptor, with the handle at 20 and the part number at 22.
  ice_desc_set_u8(&desc, 16, PortNumber);
  ice_desc_set_u8(&desc, 18, NodeType);
  ice_desc_set_u8(&desc, 19, Index);
  // Any failure of the command becomes NAL_LINK_TOPOLOGY_UNKNOWN, which _NalIceDetectIdEeprom
  // takes as a sign that the node is absent.
  if (ice_aq_submit(hw, &desc, nullptr, 0, nullptr)) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "AQ failed with error %x \n", hw->adminq.sq_last_status);
    return NAL_LINK_TOPOLOGY_UNKNOWN;
  }
  if (NodePartNumber) *NodePartNumber = ice_desc_u8(&desc, 22);
  uint16_t handle = ice_desc_u16(&desc, 20);
  if (IdEeprom) {
    hw->ext_phy.id_eeprom_handle = handle;
  } else {
    hw->ext_phy.node_index = Index;
    hw->ext_phy.node_handle = handle;
  }
  return NAL_SUCCESS;
}

// Tries the indexes 0 to 19 until a node with the wanted part number answers. Each node that
// answers overwrites the stored handle, so on success it is the matching one. After a failed
// search the handle may belong to the last node that answered, and the status has to be checked
// before it is used.
NAL_STATUS _NalIceDiscoverPhyHandle(NAL_ADAPTER_HANDLE Handle, uint8_t Wanted, uint8_t NodeType, bool IdEeprom) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = TakePhyInterface(Handle);
  if (status) return status;
  status = NAL_LINK_TOPOLOGY_UNKNOWN;
  for (uint8_t index = 0; index < kTopologyIndexes; index++) {
    uint8_t part = 0;
    NAL_STATUS s = _NalIceGetTopologyHandle(Handle, NodeType, index, hw->pf_id, IdEeprom, &part);
    // The first index that fails ends the search; later indexes are not tried.
    if (s) {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Error %x during discovering PHY handle %x \n", s, index);
      status = s;
      break;
    }
    if (part == Wanted) {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Link topology was found for Node Part Number %x \n", part);
      // Recorded only for the external PHY. From then on PhyInterface addresses the stored node
      // index instead of node 0.
      if (!IdEeprom) hw->ext_phy.node_part_number = part;
      status = NAL_SUCCESS;
      break;
    }
  }
  _NalIceReleasePhyInterface(Handle);
  _NalIceReleaseToolsAq(Handle);
  return status;
}

// Looks for the programmed EEPROM first and for the other node only when that one is unknown. The
// result is kept in hw->ext_phy, so later calls skip the search once something was found; after a
// failure the next call searches again.
bool _NalIceDetectIdEeprom(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return false;
  if (_NalIceAcquireToolsAq(Handle)) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Error during acquiring Tools Q.\n");
    return false;
  }
  if (_NalIceAcquirePhyInterface(Handle)) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "ERROR: Failed to acquire PHY NVM ownership\n");
    _NalIceReleaseToolsAq(Handle);
    return false;
  }
  ice_ext_phy *phy = &hw->ext_phy;
  if (phy->id_eeprom_found) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Phy Id handle already found.\n");
  } else {
    NAL_STATUS s = _NalIceDiscoverPhyHandle(Handle, kIdEepromPartNumber, kIdEepromNodeType, true);
    if (s == NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, "PHY Id is programmed!\n");
      // IdEepromImage uses this flag to choose the node type for writing, so the second search
      // below must leave it unset.
      phy->id_eeprom_programmed = 1;
      phy->id_eeprom_present = 1;
    } else if (s == NAL_LINK_TOPOLOGY_UNKNOWN) {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Could not discover PHY handle.\nProbably PHY ID is not present.\n");
      if (_NalIceDiscoverPhyHandle(Handle, kIdEepromAltPartNumber, kIdEepromAltNodeType, true) == NAL_SUCCESS)
        phy->id_eeprom_present = 1;
      else
        NalDebugPrint(NAL_DEBUG_PHY_WRITE,
                      "Could not discover PHY handle 2nd time.\nProbably NETLIST in board NVM is improper.\n");
    } else {
      NalDebugPrint(NAL_DEBUG_PHY_WRITE, "Discovering PHY handle failed.\n");
    }
    if (phy->id_eeprom_programmed || phy->id_eeprom_present) {
      // The limit that IdEepromImage checks an image against before it writes.
      phy->id_eeprom_max_size = kIdEepromMaxSize;
      phy->id_eeprom_found = 1;
    }
  }
  _NalIceReleasePhyInterface(Handle);
  _NalIceReleaseToolsAq(Handle);
  return phy->id_eeprom_present != 0;
}

// The const is cast away to share the helper. With Write set the buffer goes to the write command
// and is not filled.
NAL_STATUS _NalIceWritePhyIdNvmImage(NAL_ADAPTER_HANDLE Handle, const uint8_t *Buffer, uint32_t Size,
                                     NAL_PROGRESS_CALLBACK Progress) {
  return IdEepromImage(Handle, const_cast<uint8_t *>(Buffer), Size, Progress, true);
}

NAL_STATUS _NalIceReadPhyIdNvmImage(NAL_ADAPTER_HANDLE Handle, uint8_t *Buffer, uint32_t Size,
                                    NAL_PROGRESS_CALLBACK Progress) {
  return IdEepromImage(Handle, Buffer, Size, Progress, false);
}

// Takes the Tools queue, the NVM and the PHY interface, in that order. On success all three stay
// held; on failure whatever was taken is released again. InterfaceFailure may be null, in which
// case a refused PHY interface is not logged here.
NAL_STATUS _NalIceTakePhyFlashAccess(NAL_ADAPTER_HANDLE Handle, const char *InterfaceFailure) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalIceAcquireToolsAqLogged(Handle, NAL_DEBUG_PHY_WRITE);
  if (status) return status;
  if (ice_acquire_nvm(hw, ICE_RES_WRITE)) {
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "ERROR: Failed to get NVM ownership (to arbitrate PHY flash access).\n");
    _NalIceReleaseToolsAq(Handle);
    return NAL_AQ_COMMAND_FAILED;
  }
  status = _NalIceAcquirePhyInterface(Handle);
  if (status) {
    ice_release_nvm(hw);
    if (InterfaceFailure) NalDebugPrint(NAL_DEBUG_PHY_WRITE, "%s", InterfaceFailure);
    _NalIceReleaseToolsAq(Handle);
  }
  return status;
}

// The flag is set only after all three resources are held, and it is what lets the release
// function act. A caller of _NalIceTakePhyFlashAccess does not get the flag and has to release the
// three itself.
NAL_STATUS _NalIceAcquirePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  NAL_STATUS status = _NalIceTakePhyFlashAccess(Handle, "ERROR: Failed to turn off FW link management.\n");
  if (status) return status;
  // The Tools queue stays held until the ownership is given back.
  _NalIceGetHw(Handle)->ext_phy.phy_flash_access = 1;
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReleasePhyFlashOwnership(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return NAL_INVALID_PARAMETER;
  // A release without a matching take returns success and touches nothing, so it cannot give back
  // a resource held by someone else.
  if (!hw->ext_phy.phy_flash_access) return NAL_SUCCESS;
  // Releases in the reverse order of the take, with the queue last because giving back the PHY
  // interface still sends a command. A failure here is logged and the rest is released all the
  // same; the returned status is that of the queue alone.
  if (_NalIceReleasePhyInterface(Handle))
    NalDebugPrint(NAL_DEBUG_PHY_WRITE, "ERROR: Failed to turn on FW link management.\n");
  ice_release_nvm(hw);
  NAL_STATUS status = _NalIceReleaseToolsAq(Handle);
  if (status) NalDebugPrint(NAL_DEBUG_PHY_WRITE, "ERROR: Failed during releasing tools Q\n");
  hw->ext_phy.phy_flash_access = 0;
  return status;
}
