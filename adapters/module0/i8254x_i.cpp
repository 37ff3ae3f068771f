// NAL module 0: opening a 1-gigabit adapter (MAC type, register and MSI-X
// windows, access mode, shared-code bring-up without reset or start),
// filling its operation slots, and releasing it.
#include "adapters/module0/i8254x_i.h"
#include "src/nalotp.h"

#include <string.h>

#include "adapters/module0/e1000_api.h"
#include "adapters/module0/e1000_osdep.h"
#include "adapters/module0/e1000_regs.h"
#include "src/module_i.h"
#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"
#include "src/nalcsr.h"

namespace {

// _NalI8254xInitializeAdapter drives the code here: it allocates the per-adapter block, finds the
// MAC type that most later choices rest on, maps the BARs, settles on a register path and fills
// the slots. Only then does the shared code run, because its register accesses go through those
// slots. State lives in the adapter structure and in the block behind AdapterInterface, from which
// the helpers recover the e1000_hw. A failed open and a normal release both end in TearDown, so
// whatever the open acquires needs its counterpart there.
constexpr NAL_DEBUG_MASK kInitMask = NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kInitEntryMask = NAL_DEBUG_ENTRY | NAL_DEBUG_INIT;
constexpr NAL_DEBUG_MASK kReleaseMask = NAL_DEBUG_RELEASE;
constexpr NAL_DEBUG_MASK kQueueMask = NAL_DEBUG_DMA;
// Keeps the low eight flags for a virtual function, so the base-driver bits 0x2000 and 0x4000 can
// never take effect on one.
constexpr NAL_INIT_FLAGS kVirtualFunctionFlags = 0xFF;
constexpr NAL_INIT_FLAGS kForcedBaseDriver = 0x00002000u;
constexpr NAL_INIT_FLAGS kNoDriverMode = 0x00004000u;
constexpr uint32_t E1000_CTRL_EXT_DRV_LOAD = 1u << 28;
constexpr uint32_t kMaxPacketSize = 16384;
constexpr uint32_t kLinkSettingsSize = 36;
constexpr uint32_t kAdvertiseCopper = 0x2F;
// This is the copper mask 0x2F plus 0x400, the bit that kLinkCapability2500 names.
constexpr uint32_t kAdvertiseCopperI225 = 0x42F;
constexpr uint32_t kLinkCapability1000Full = 0x20;
constexpr uint32_t kLinkCapability100Full = 0x08;
constexpr uint32_t kLinkCapability2500 = 0x400;

// A virtual function's reset touches nothing.
NAL_STATUS ResetVirtualFunction(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

// The register reads at open: a register window that reads all ones is not
// the device.
NAL_STATUS _NalI8254xTestRegisterAccess(NAL_ADAPTER_STRUCTURE *adapter) {
  // The read goes straight to the mapping instead of through a slot, because the open maps the
  // registers before it fills any slot. A PCI read that no device answers commonly returns all
  // ones.
  const uint32_t value = NalReadMappedMemory32((NAL_ADAPTER_HANDLE)adapter, adapter->RegisterSetAddress + E1000_STATUS);
  if (value == 0xFFFFFFFF) {
    NalDebugPrint(kInitMask,
                  "_NalI8254xTestRegisterAccess: Cannot access to registers - the read register value is 0x%X\n",
                  value);
    return NAL_REGISTERS_INACCESSIBLE;
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xTestRegisterPortIoAccess(NAL_ADAPTER_STRUCTURE *adapter) {
  uint32_t value = 0;
  // Calls the port reader directly, so the result tells about the ports whatever the slots hold.
  // The open checks IoPortBase for zero before it comes here.
  _NalI8254xReadMacRegister32PortIo((NAL_ADAPTER_HANDLE)adapter, E1000_STATUS, &value);
  if (value == 0xFFFFFFFF) {
    NalDebugPrint(kInitMask, "%s: Cannot access to registers (Port I/O) - the read register value is 0x%X\n",
                  "_NalI8254xTestRegisterPortIoAccess", value);
    return NAL_REGISTERS_INACCESSIBLE;
  }
  return NAL_SUCCESS;
}

}  // namespace

// Maps BAR 0 at most once and reports through the fields, not through a status: RegisterSetAddress
// is zero afterwards when the registers can't be reached through memory, and the open tests for
// that to choose another path.
void _NalI8254xMapRegisterSet(NAL_ADAPTER_STRUCTURE *adapter, const NAL_DEVICE *device) {
  adapter->RegisterSetPhysicalAddress = NalGetDeviceBarAddress(device, 0, NAL_BAR_TYPE_MEMORY);
  // A non-zero RegisterSetAddress means that the window is already mapped. The force-flash
  // operation calls this again on an open adapter, and then only the physical address is
  // refreshed.
  if (adapter->RegisterSetAddress != 0 || adapter->RegisterSetPhysicalAddress == 0) return;
  void *va = nullptr;
  uint32_t size = NAL_I8254X_REGISTER_WINDOW;
  if (NalMapPhysicalAddress(&va, adapter->RegisterSetPhysicalAddress, &size) == NAL_SUCCESS && va != nullptr) {
    adapter->RegisterSetAddress = (uint64_t)(uintptr_t)va;
    if (_NalI8254xTestRegisterAccess(adapter) == NAL_SUCCESS) return;
  }
  adapter->RegisterSetAddress = 0;
  adapter->RegisterSetPhysicalAddress = 0;
}

namespace {

// A missing or unmappable MSI-X BAR does not fail the open: no status is returned, and the open
// goes on without the mapping.
void _NalI8254xMapMsiXBar(NAL_ADAPTER_STRUCTURE *adapter, const NAL_DEVICE *device) {
  const NAL_MAC_TYPE type = adapter->MacType;
  if (!_NalI8254xHasMsiX(type)) return;
  uint64_t physical = NalGetDeviceBarAddress(device, 2, NAL_BAR_TYPE_MEMORY);
  // Index 1 is taken only when index 2 holds no memory BAR. _NalI8254xStoreFlashAddress makes a
  // related check before it takes index 1 for the flash.
  if (physical == 0) physical = NalGetDeviceBarAddress(device, 1, NAL_BAR_TYPE_MEMORY);
  adapter->MsixBarPhysicalAddress = physical;
  if (physical == 0) return;
  void *va = nullptr;
  uint32_t size = NAL_I8254X_MSIX_WINDOW;
  if (NalMapPhysicalAddress(&va, physical, &size) == NAL_SUCCESS) adapter->MsixBarAddress = (uint64_t)(uintptr_t)va;
}

// Works from the PCI IDs already stored in the adapter structure, so those must be filled before
// the open is called. MacType 0 stands for an unknown device and ends the open.
bool _NalI8254xSetMacType(NAL_ADAPTER_STRUCTURE *adapter, e1000_hw *hw) {
  PCI_DEVICE pci = {};
  NAL_DEVICE_IDS ids = {adapter->VendorId, adapter->DeviceId, adapter->SubsystemVendorId, adapter->SubsystemId,
                        adapter->RevisionId};
  NalSetPciDeviceIds(&pci, &ids);
  adapter->MacType = _NalI8254xGetMacIdFromPci(&pci, hw);
  return adapter->MacType != 0;
}

void FreeQueueRecords(NAL_I8254X_ADAPTER_INTERFACE *block) {
  NAL_FREE(block->TxQueues);
  // The pointers are cleared because the receive-freeing functions test RxQueues to learn whether
  // there are records.
  block->TxQueues = nullptr;
  NAL_FREE(block->RxQueues);
  block->RxQueues = nullptr;
}

// Everything the open set up, given back in reverse; used by the release
// and by a failed open alike.
void TearDown(NAL_ADAPTER_STRUCTURE *adapter) {
  // The block is null when the open failed before installing one or when a tear-down has already
  // run; the queue steps are then skipped.
  NAL_I8254X_ADAPTER_INTERFACE *block = (NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface;
  NalDebugPrint(kReleaseMask, "Freeing tx/rx resources\n");
  if (block) {
    // Both calls look the block up through AdapterInterface, so they must run before the block is
    // freed and the pointer cleared. Their status is ignored: an open that failed early has no
    // receive records yet, and the receive call then returns an error.
    _NalI8254xFreeTransmitResources((NAL_ADAPTER_HANDLE)adapter);
    _NalI8254xFreeReceiveResources((NAL_ADAPTER_HANDLE)adapter);
    FreeQueueRecords(block);
  }
  NalDebugPrint(kReleaseMask, "Unmapping registerset and flash\n");
  // The address doubles as the "mapped" mark. Clearing it after the unmap keeps a second tear-down
  // from unmapping the same window again.
  if (adapter->MsixBarAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->MsixBarAddress, adapter->MsixBarPhysicalAddress,
                    NAL_I8254X_MSIX_WINDOW);
    adapter->MsixBarAddress = 0;
  }
  if (adapter->RegisterSetAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->RegisterSetAddress, adapter->RegisterSetPhysicalAddress,
                    NAL_I8254X_REGISTER_WINDOW);
    adapter->RegisterSetAddress = 0;
  }
  NAL_FREE(block);
  adapter->AdapterInterface = nullptr;
}

// Meant for failures after the block is stored in AdapterInterface. The returns before that point
// have acquired nothing and leave the adapter directly.
NAL_STATUS FailInitialization(NAL_ADAPTER_STRUCTURE *adapter, NAL_STATUS status) {
  TearDown(adapter);
  return status;
}

}  // namespace

// Reads hw->phy.media_type, so the open calls it after the shared code has been set up. It fills
// only the settings structure; _NalI8254xApplyLinkSettings carries the values over to the shared
// code.
void _NalI8254xSetDefaultLinkSettings(NAL_ADAPTER_STRUCTURE *adapter, e1000_hw *hw) {
  NAL_LINK_SETTINGS *link = &adapter->LinkSettings;
  memset(link, 0, sizeof(*link));
  link->StructureSize = kLinkSettingsSize;
  link->AutoNegotiate = 1;
  const bool copper = hw->phy.media_type == e1000_media_type_copper;
  if (copper) {
    link->AdvertisedSpeeds = adapter->MacType == NAL_MAC_TYPE_I225 ? kAdvertiseCopperI225 : kAdvertiseCopper;
  } else {
    uint32_t capabilities = 0;
    // The status is not needed: capabilities starts at zero, and a value without the 0x20 bit
    // selects 0x08. Exactly one speed is advertised on media other than copper.
    _NalI8254xGetLinkCapabilities((NAL_ADAPTER_HANDLE)adapter, &capabilities);
    link->AdvertisedSpeeds =
        (capabilities & kLinkCapability1000Full) ? kLinkCapability1000Full : kLinkCapability100Full;
  }
  link->ForcedSpeed = 0;
  link->FlowControl = copper ? 0xFFFF : link->AdvertisedSpeeds;
  link->Duplex = 0xFFFF;
  link->MasterSlave = 0;
}

// Copies the settings into the shared code's structures and writes no register. The
// auto-negotiation flag goes to both the MAC and the PHY structure, which keep separate copies.
void _NalI8254xApplyLinkSettings(NAL_ADAPTER_STRUCTURE *adapter, e1000_hw *hw) {
  const NAL_LINK_SETTINGS *link = &adapter->LinkSettings;
  hw->mac.autoneg = link->AutoNegotiate != 0;
  hw->phy.autoneg = link->AutoNegotiate != 0;
  uint32_t advertised = link->AdvertisedSpeeds;
  // The shared code gets bit 0x80 where the settings use 0x400: 0x42F is 0x400 plus 0x2F and
  // becomes 0x80 plus 0x2F, which is 0xAF. Both masks are matched as whole values; any other
  // passes unchanged.
  if (advertised == 0x42F)
    advertised = 0xAF;
  else if (advertised == 0x40F)
    advertised = 0x8F;
  hw->phy.autoneg_advertised = static_cast<uint16_t>(advertised);
  hw->mac.forced_speed_duplex = static_cast<uint8_t>(link->ForcedSpeed);
}

// Returns null for an invalid handle and also for an adapter that is not open, since TearDown
// clears AdapterInterface. Callers use it as their test for an open adapter.
NAL_I8254X_ADAPTER_INTERFACE *_NalI8254xGetInterface(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return nullptr;
  return (NAL_I8254X_ADAPTER_INTERFACE *)_NalHandleToStructurePointer(Handle)->AdapterInterface;
}

// The result points into the adapter's block, so it must not be kept past the release.
e1000_hw *_NalI8254xGetHw(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  return block ? &block->Hw : nullptr;
}

bool _NalI8254xIsVirtualFunction(uint16_t DeviceId) { return e1000_board_has(DeviceId, E1000_BOARD_VIRTUAL_FUNCTION); }

// Needs a working register path, as it reads CTRL_EXT first to keep the other bits. The write is
// left out when the bit already has the wanted value.
void _NalI8254xSetDriverLoadBit(NAL_ADAPTER_HANDLE Handle, bool On) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw) return;
  const uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  const uint32_t wanted = On ? (ctrl_ext | E1000_CTRL_EXT_DRV_LOAD) : (ctrl_ext & ~E1000_CTRL_EXT_DRV_LOAD);
  if (wanted != ctrl_ext) E1000_WRITE_REG(hw, E1000_CTRL_EXT, wanted);
}

// Builds the mask in steps whose order matters: the media type gives the start value, later tests
// add or remove single speeds, and the I354 test replaces the result. A null Capabilities returns
// the same status as a bad handle.
NAL_STATUS _NalI8254xGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, uint32_t *Capabilities) {
  e1000_hw *hw = _NalI8254xGetHw(Handle);
  if (!hw || !Capabilities) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t caps = 0;
  if (hw->phy.media_type == e1000_media_type_copper) {
    caps = _NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I225 ? kAdvertiseCopperI225 : kAdvertiseCopper;
  } else if (!hw->dev_spec.sgmii_active) {
    caps = kLinkCapability1000Full;
  }
  if (hw->dev_spec.eth_flags & 0x20) caps |= kLinkCapability100Full;
  // On copper other than the I225 this turns 0x2F into 0x0F.
  if (hw->phy.type == 7) caps &= ~kLinkCapability1000Full;
  // This assigns instead of adding, so it must stay last: whatever the steps above found is
  // dropped, and the board table alone decides between 0x400 and 0x20.
  if (_NalHandleToStructurePointer(Handle)->MacType == NAL_MAC_TYPE_I354 && hw->vendor_id == 0x8086)
    caps = e1000_board_has(hw->device_id, E1000_BOARD_KX_2500) ? kLinkCapability2500 : kLinkCapability1000Full;
  *Capabilities = caps;
  return NAL_SUCCESS;
}

void _NalI8254xInstallPhyOperations(NAL_ADAPTER_STRUCTURE *adapter) {
  e1000_hw *hw = &((NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface)->Hw;
  // Read with whatever read operation is installed: at open that is the null
  // read, so no MDIC traffic happens and the identifier is 0.
  e1000_get_phy_id(hw);
  // CTRL_EXT is written in both cases, so an I2C enable bit left over from earlier use is cleared
  // when SGMII is not active.
  const bool sgmii = e1000_sgmii_active_82575(hw);
  uint32_t ctrl_ext = E1000_READ_REG(hw, E1000_CTRL_EXT);
  ctrl_ext = sgmii ? (ctrl_ext | E1000_CTRL_EXT_I2C_ENA) : (ctrl_ext & ~E1000_CTRL_EXT_I2C_ENA);
  E1000_WRITE_REG(hw, E1000_CTRL_EXT, ctrl_ext);
  // Register writes may be posted on the bus; the flush makes this one reach the device before
  // later accesses rely on it.
  E1000_WRITE_FLUSH(hw);
  // The PHY's own operations come with the PHY parameter set-up, which the
  // first PHY slot runs (_NalI8254xInitPhyParams).
}

namespace {

// Whether the open reaches the registers without the register BAR the shared
// code checks for: the configuration window (bit 1) or a base driver (bit
// 13, or bit 14 over a driver that holds the device), on the 82576 and from
// the 82580 on; with transmit and receive only the window, from the 82580 on.
bool RegistersReachedWithoutBar(const NAL_ADAPTER_STRUCTURE *adapter, NAL_INIT_FLAGS flags) {
  const NAL_MAC_TYPE type = adapter->MacType;
  if (flags & NAL_INIT_FLAG_TXRX) return (flags & NAL_INIT_FLAG_PCI_CSR_ACCESS) && type >= NAL_MAC_TYPE_82580;
  // kNoDriverMode counts only together with DriverMode 1: on an I210, flag 0x4000 alone gives
  // false with DriverMode 0 and true with DriverMode 1.
  const bool forced = (flags & (NAL_INIT_FLAG_PCI_CSR_ACCESS | kForcedBaseDriver)) ||
                      ((flags & kNoDriverMode) && adapter->DriverMode == 1);
  return forced && (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580);
}

}  // namespace

// Needs the register slots and hw->back in place, since the set-up reads and writes registers.
// Every failure of the shared code comes back as the one status NAL_ADAPTER_INITIALIZATION_FAILED,
// and the caller does the clean-up.
NAL_STATUS _NalI8254xInitializeSharedCode(NAL_ADAPTER_STRUCTURE *adapter, NAL_INIT_FLAGS InitFlags) {
  e1000_hw *hw = &((NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface)->Hw;
  // Unless the open stops the drivers, one may still be using the link, so PHY resets are switched
  // off before the shared code gets to run.
  if (!(InitFlags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    NalDebugPrint(kInitMask, "Disabling phy reset due to no unload driver init flag\n");
    hw->phy.reset_disable = true;
  }
  // With transmit and receive the shared code sets up its MAC, NVM, PHY and
  // mailbox parameters itself (the PHY is identified on the way).
  const bool txrx = (InitFlags & NAL_INIT_FLAG_TXRX) != 0;
  // The result counts only if the registers are reached through the BAR or the ports. In the case
  // below it is overwritten, because there the stop is expected.
  int32_t ret = e1000_setup_init_funcs(hw, txrx);
  if (RegistersReachedWithoutBar(adapter, InitFlags)) {
    // The shared code finds no mapped register BAR (the registers go through
    // the configuration window or a base driver) and stops before it
    // installs anything: its operations and the family's pointers go in here,
    // and they reach the registers through the slots the access mode chose.
    ret = e1000_init_operations(hw);
    // The parameters can be set up only once the operations are installed. Without transmit and
    // receive this is skipped, and the steps below do the smaller set-up.
    if (!ret && txrx) ret = e1000_init_all_params(hw);
  }
  if (ret) return NAL_ADAPTER_INITIALIZATION_FAILED;
  if (txrx) return NAL_SUCCESS;
  // The short route: MAC parameters in every case, the NVM only when the flags ask for it, and the
  // PHY last. ICH/PCH types skip the PHY step.
  e1000_init_mac_params(hw);
  if (InitFlags & NAL_INIT_FLAG_NVM) _NalI8254xInitializeNvm(adapter);
  if (!_NalI8254xIsIchPch(adapter->MacType)) _NalI8254xInstallPhyOperations(adapter);
  return NAL_SUCCESS;
}

namespace {

// Devices of the 82571 to ICH/PCH range that have a single transmit and receive queue.
bool HasOneQueuePair(uint16_t DeviceId) {
  constexpr uint16_t kOneQueuePairDevices[] = {0x10DF, 0x10EB, 0x10EA, 0x1525};
  for (uint16_t id : kOneQueuePairDevices)
    if (id == DeviceId) return true;
  return false;
}

}  // namespace

// The counts depend on the MAC type and the device ID alone; the flags are not used. It must run
// before the queue records are allocated, because the counts give their size. A type that no
// branch names keeps one queue each way.
void _NalI8254xSetQueueCounts(NAL_ADAPTER_STRUCTURE *adapter, NAL_INIT_FLAGS) {
  NAL_I8254X_ADAPTER_INTERFACE *block = (NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface;
  const NAL_MAC_TYPE type = adapter->MacType;
  const uint16_t id = adapter->DeviceId;
  uint32_t tx = 1;
  uint32_t rx = 1;
  if (type == NAL_MAC_TYPE_82575 || type == NAL_MAC_TYPE_I210 || type == NAL_MAC_TYPE_I225) {
    tx = rx = 4;
  } else if (type == NAL_MAC_TYPE_82576) {
    tx = rx = 16;
  } else if (type == NAL_MAC_TYPE_82580 || type == NAL_MAC_TYPE_I350 || type == NAL_MAC_TYPE_I354) {
    tx = rx = 8;
  } else if (type == NAL_MAC_TYPE_I211) {
    tx = rx = 2;
  } else if (type >= NAL_MAC_TYPE_82571 && type <= NAL_MAC_TYPE_ICH_PCH_10 && type != NAL_MAC_TYPE_ICH_PCH_1 &&
             type != NAL_MAC_TYPE_ICH_PCH_2) {
    // Transmit and receive can differ in this range: an 82571 gets two transmit queues and one
    // receive queue, an 82574 two of each, and a device from the one-pair list one of each.
    const bool single = HasOneQueuePair(id);
    tx = single ? 1 : 2;
    const bool twoRx = type == NAL_MAC_TYPE_82574 ||
                       (type >= NAL_MAC_TYPE_ICH_PCH_3 && type <= NAL_MAC_TYPE_ICH_PCH_6) ||
                       type >= NAL_MAC_TYPE_ICH_PCH_7;
    rx = (twoRx && !single) ? 2 : 1;
  }
  block->TxQueueCount = tx;
  block->RxQueueCount = rx;
}

// Records where the flash is without mapping it. For the 82580 and later it reads registers, so
// the slots and hw->back must be set first.
NAL_STATUS _NalI8254xStoreFlashAddress(NAL_ADAPTER_STRUCTURE *adapter, const NAL_DEVICE *device) {
  const NAL_MAC_TYPE type = adapter->MacType;
  NAL_FLASH_INFO *flash = &adapter->FlashInfo;
  e1000_hw *hw = &((NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface)->Hw;
  uint64_t *windowBytes = &((NAL_I8254X_ADAPTER_INTERFACE *)adapter->AdapterInterface)->FlashWindowBytes;
  // Cleared up front so that a failed or repeated call leaves no old address behind: the flash
  // code takes a zero PhysicalAddress to mean that there is no flash.
  flash->PhysicalAddress = 0;
  *windowBytes = 0;
  if (type < NAL_MAC_TYPE_82580) {
    // On these types index 1 counts as the flash only if index 2 is a memory BAR too. Without
    // index 2, _NalI8254xMapMsiXBar takes index 1 for MSI-X.
    const bool needsThird = type == NAL_MAC_TYPE_82574 || (type >= NAL_MAC_TYPE_82575 && type <= NAL_MAC_TYPE_82576_VF);
    if (needsThird && NalGetDeviceBarAddress(device, 2, NAL_BAR_TYPE_MEMORY) == 0) return NAL_FLASH_DOES_NOT_EXIST;
    const uint32_t index = (type >= NAL_MAC_TYPE_ICH_PCH_7 && type <= NAL_MAC_TYPE_ICH_PCH_10) ? 0 : 1;
    flash->PhysicalAddress = NalGetDeviceBarAddress(device, index, NAL_BAR_TYPE_MEMORY);
    *windowBytes = NalGetDeviceBarSize(device, index, NAL_BAR_TYPE_MEMORY);
    return flash->PhysicalAddress ? NAL_SUCCESS : NAL_FLASH_DOES_NOT_EXIST;
  }
  if (type >= NAL_MAC_TYPE_I210) {
    const uint32_t id = E1000_READ_REG(hw, E1000_FLASH_ID_I210);
    // Either test catches an ID that was not read: a low byte of 0xFF, or all ones in the upper
    // three bytes, as in 0xFFFFFF00.
    if ((id & 0xFF) == 0xFF || (id >> 8) == 0xFFFFFF) {
      flash->FlashId = 0xFFFF;
      return NAL_FLASH_DOES_NOT_EXIST;
    }
    // The ID combines two bytes of the register: 0x1840EF00 gives 0xEF40. When the second-lowest
    // byte is 0xBF, the top byte is used in place of the one beside it, so 0x4B25BF00 gives
    // 0xBF4B.
    const uint32_t b1 = (id >> 8) & 0xFF;
    flash->FlashId = b1 == 0xBF ? static_cast<uint16_t>(0xBF00 | ((id >> 24) & 0xFF))
                                : static_cast<uint16_t>((b1 << 8) | ((id >> 16) & 0xFF));
  }
  // The 82580 keeps its presence register at another offset than the later types. Either a size or
  // the flag in it is enough to count the flash as present.
  const uint32_t presence =
      E1000_READ_REG(hw, type == NAL_MAC_TYPE_82580 ? E1000_FLASH_PRESENCE_82580 : E1000_FLASH_PRESENCE);
  if (presence & (E1000_FLASH_PRESENCE_SIZE_MASK | E1000_FLASH_PRESENCE_FLAG)) {
    flash->PhysicalAddress = NalGetDeviceBarAddress(device, 0, NAL_BAR_TYPE_MEMORY) + E1000_FLASH_WINDOW_OFFSET;
    // The window follows the registers only where the BAR was sized for it;
    // past a BAR that ends with the registers the bus reaches whatever the
    // next BAR decodes, never the flash.
    const uint64_t barBytes = NalGetDeviceBarSize(device, 0, NAL_BAR_TYPE_MEMORY);
    // The strict comparison also keeps the unsigned subtraction from wrapping. An address with a
    // window of 0 bytes means that flash is present but not reachable through the BAR;
    // _NalI210ReadFlashWords then turns to the sequencer.
    if (barBytes > E1000_FLASH_WINDOW_OFFSET) *windowBytes = barBytes - E1000_FLASH_WINDOW_OFFSET;
    return NAL_SUCCESS;
  }
  return NAL_FLASH_DOES_NOT_EXIST;
}

NAL_STATUS _NalI8254xFreeTransmitResources(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  // The queue records never receive rings here (no packet path), so there is
  // nothing to give back beyond the records themselves.
  NalDebugPrint(kQueueMask, "Freeing TX descriptors.\n");
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  // No records and a bad index give different statuses. Valid queues run from 0 to RxQueueCount -
  // 1.
  if (!block || !block->RxQueues) return NAL_RESOURCE_UNAVAILABLE;
  if (Queue >= block->RxQueueCount) return NAL_INVALID_PARAMETER;
  NalDebugPrint(kQueueMask, "Freeing RX descriptors.\n");
  return NAL_SUCCESS;
}

NAL_STATUS _NalI8254xFreeReceiveResources(NAL_ADAPTER_HANDLE Handle) {
  NAL_I8254X_ADAPTER_INTERFACE *block = _NalI8254xGetInterface(Handle);
  // Without records the loop is never entered. With them each index is in range, so the status of
  // the last queue speaks for them all.
  if (!block || !block->RxQueues || block->RxQueueCount == 0) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = NAL_SUCCESS;
  for (uint32_t q = 0; q < block->RxQueueCount; q++) status = _NalI8254xFreeReceiveResourcesPerQueue(Handle, q);
  return status;
}

// Rewrites the slot table from the flags it is given, not from adapter->InitFlags, and stores no
// flags itself. It runs several times: while the open tries register paths, after flash
// identification and on an access-mode change. Each optional slot is therefore set or cleared
// explicitly, or an earlier choice would survive.
NAL_STATUS _NalI8254xSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  const NAL_MAC_TYPE type = adapter->MacType;

  // Every type: set-up, open and release, register access, the MSI-X BAR.
  f->NalSetupFunctionMappings = _NalI8254xSetupFunctionMappings;
  f->NalModuleInitializeAdapter = _NalI8254xInitializeAdapter;
  f->NalReleaseAdapter = _NalI8254xReleaseAdapter;
  f->NalGetMsiXBarSize = nullptr;
  f->NalReadMsiXBar32 = _NalGenericReadMsiXBar32;
  f->NalWriteMsiXBar32 = _NalGenericWriteMsiXBar32;
  f->NalGetRegisterSetAddress = _NalI8254xGetRegisterSetAddress;
  f->NalGetPortIoBase = _NalI8254xGetPortIoBase;
  f->NalGetMaxPacketSize = _NalI8254xGetMaxPacketSize;
  f->NalGetModuleNumber = _NalI8254xGetModuleNumber;
  // The memory-mapped accessors are the default; the access mode below may replace them.
  f->NalReadMacRegister32 = _NalI8254xReadMacRegister32;
  f->NalWriteMacRegister32 = _NalI8254xWriteMacRegister32;
  f->NalForceAccessToFlashByRegisters = NalGenericSlot(_NalI8254xForceAccessToFlashByRegisters);
  f->NalSetRegisterAccessMode = _NalI8254xSetRegisterAccessModeSlot;

  // The register access mode the open asked for.
  f->NalIsPciCsrAccessSupported = nullptr;
  // Only one mode bit alone changes the accessors; with neither or both set the memory-mapped ones
  // stay. If the type has no configuration window, the support slot also stays empty, and the open
  // finds that out through NalIsPciCsrAccessSupported.
  const NAL_INIT_FLAGS mode = InitFlags & (NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS);
  if (mode == NAL_INIT_FLAG_PCI_CSR_ACCESS && _NalI8254xHasCsrWindow(type)) {
    NalDebugPrint(kInitMask, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
    f->NalReadMacRegister32 = _NalReadCsrThroughPciConfig;
    f->NalWriteMacRegister32 = _NalWriteCsrThroughPciConfig;
    f->NalIsPciCsrAccessSupported = _NalI8254xIsCsrAccessViaPciIoAllowed;
  } else if (mode == NAL_INIT_FLAG_IO_PORT_ACCESS) {
    f->NalReadMacRegister32 = _NalI8254xReadMacRegister32PortIo;
    f->NalWriteMacRegister32 = _NalI8254xWriteMacRegister32PortIo;
  }
  f->NalReadMacRegister16 = nullptr;
  f->NalReadMacRegister8 = nullptr;
  f->NalWriteMacRegister16 = nullptr;
  f->NalWriteMacRegister8 = nullptr;

  // The PHY.
  _NalI8254xSetupPhySlots(f, type);
  // Start, stop, reset; the link, LEDs and media.
  f->NalStartAdapter = _NalI8254xStartAdapter;
  f->NalStopAdapter = _NalI8254xStopAdapter;
  f->NalResetAdapter = _NalI8254xIsVirtualFunction(adapter->DeviceId) ? ResetVirtualFunction : _NalI8254xResetAdapter;
  _NalI8254xSetupLinkSlots(f, type);
  // The FIFO, IEEE 1588, RSS and wake-up.
  _NalI8254xSetupFifoSlots(f, type);
  _NalI8254xSetupTimesyncSlots(f, type);
  _NalI8254xSetupFirmwareSlots(f, type);
  _NalI8254xSetupOffloadSlots(f, type);
  _NalI8254xSetupMailboxSlots(f);

  // Freeing the queue resources.
  f->NalFreeTransmitResources = _NalI8254xFreeTransmitResources;
  f->NalFreeReceiveResources = _NalI8254xFreeReceiveResources;
  f->NalFreeReceiveResourcesPerQueue = _NalI8254xFreeReceiveResourcesPerQueue;

  // Link capabilities and the MAC address.
  f->NalGetLinkCapabilities = (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, void *))_NalI8254xGetLinkCapabilities;
  f->NalReadAdapterMacAddress = _NalI8254xReadAdapterMacAddress;

  // The NVM, for every type. The write-buffer slot stays empty: the
  // NVM is written word by word.
  f->NalGetEepromSize = _NalI8254xGetEepromSize;
  f->NalManuallyDetectEeprom = NalGenericSlot(_NalI8254xManuallyDetectEeprom);
  f->NalIsEepromPresent = NalGenericSlot(_NalI8254xIsEepromPresentBit);
  f->NalGetEepromAccessType = NalGenericSlot(_NalI8254xGetEepromKind);
  f->NalReadEeprom16 = _NalI8254xReadEeprom16;
  f->NalReadEepromBuffer16 = _NalI8254xReadEepromBuffer16;
  f->NalReadCommittedEepromBuffer16 = _NalI8254xReadCommittedEepromBuffer16;
  f->NalWriteEeprom16 = _NalI8254xWriteEeprom16;
  f->NalWriteEepromBuffer16 = nullptr;
  f->NalUpdateEepromChecksum = _NalI8254xUpdateEepromChecksum;
  f->NalVerifyEepromChecksum = _NalI8254xVerifyEepromChecksum;
  f->NalCalculateEepromChecksum = _NalI8254xCalculateEepromChecksum;
  f->NalReadPartNumberString = NalGenericSlot(_NalI8254xReadPartNumberString);
  // The size word: only the update does anything on the types this module
  // opens (the 82575 and later).
  f->NalUpdateEepromSizeWord = type >= NAL_MAC_TYPE_82575 ? _NalI8254xUpdateEepromSizeWord : nullptr;
  f->NalCalculateEepromSizeWord = _NalI8254xSizeWordValueNotNeeded;
  f->NalVerifyEepromSizeWord = _NalI8254xSizeWordNotNeeded;
  f->NalWriteEepromImage = type >= NAL_MAC_TYPE_82580 ? _Nal82580WriteEepromImage : _NalI8254xWriteEepromImage;
  f->NalWriteEepromImageKeepConfig = NalGenericSlot(_NalI8254xWriteEepromImageKeepConfig);
  f->NalWriteEepromImageToBuffer = type >= NAL_MAC_TYPE_82580 ? NalGenericSlot(_NalI8254xWriteEepromImageToBuffer)
                                                              : NalGenericSlot(_NalCopyEepromImage);
  f->NalUpdateFirmwareChecksums = _NalI8254xUpdateFirmwareChecksums;
  f->NalGetLanPort = _NalI8254xGetLanPort;
  f->NalReadMacAddressFromEeprom =
      type >= NAL_MAC_TYPE_82580 ? _Nal82580ReadMacAddressFromEeprom : _NalI8254xReadMacAddressFromEeprom;
  f->NalWriteMacAddressToEeprom =
      type >= NAL_MAC_TYPE_82580 ? _Nal82580WriteMacAddressToEeprom : _NalI8254xWriteMacAddressToEeprom;
  f->NalGetNvmVersionString = NalGenericSlot(_NalI8254xGetNvmVersionString);
  f->NalGetOromVersionString = type >= NAL_MAC_TYPE_I210 ? NalGenericSlot(_NalI210GetInvmVersionString) : nullptr;
  f->NalReadETrackId = type >= NAL_MAC_TYPE_82575 ? _NalI8254xReadETrackId : nullptr;
  f->NalWriteETrackId = type >= NAL_MAC_TYPE_82575 ? _NalI8254xWriteETrackId : nullptr;

  // The flash.
  _NalI8254xSetupFlashSlots(adapter, InitFlags);

  // A part without flash loads its shadow RAM through SRWR. The
  // flash-presence bit of EECD tells (the I210 family only).
  f->NalWriteShadowRamImageBySrwr = nullptr;
  if (type >= NAL_MAC_TYPE_I210) {
    uint32_t eecd = 0;
    // Reads through the slot installed above, so the access mode must be settled by this point.
    // E1000_READ_REG would be too early: the open's first call comes before hw->back is filled. If
    // the read fails, the slots stay as for a part with flash.
    if (f->NalReadMacRegister32(Handle, E1000_EECD, &eecd) == NAL_SUCCESS && !(eecd & E1000_EECD_FLASH_DETECTED_I210)) {
      f->NalWriteShadowRamImageBySrwr = NalGenericSlot(_NalI8254xWriteShadowRamImage);
      // No flash, no NVM version words.
      f->NalGetNvmVersionString = nullptr;
    }
  }

  // The OTP of the I210 family with NVM access.
  const bool otp = type >= NAL_MAC_TYPE_I210 && (InitFlags & NAL_INIT_FLAG_NVM);
  // The OTP slots are filled or emptied together. The open looks at NalDetectOtp to decide whether
  // to initialize the OTP, and a later call without the NVM flag empties them again.
  f->NalDetectOtp = otp ? _NalI210InitializeOtp : nullptr;
  f->NalIsOtpAvailable = otp ? _NalI210IsOtpAvailable : nullptr;
  f->NalReadOtp32 = otp ? _NalI210ReadOtp32 : nullptr;
  f->NalWriteOtp32 = otp ? _NalI210WriteOtp32 : nullptr;
  f->NalGetOtpLockBit = otp ? _NalI210GetOtpLockBit : nullptr;
  f->NalSetOtpLockBit = otp ? _NalI210SetOtpLockBit : nullptr;
  f->NalGetOtpProtectionStatus = otp ? NalGenericSlot(_NalI210GetOtpProtectionStatus) : nullptr;
  f->NalGetOtpSize = otp ? _NalGetOtpSize : nullptr;
  f->NalReadOtp = otp ? _NalReadOtp : nullptr;
  f->NalWriteOtp = otp ? _NalWriteOtp : nullptr;
  f->NalGetAvailableOtpSize = otp ? NalGetAvailableOtpSize : nullptr;
  return NAL_SUCCESS;
}

// Opens an adapter whose structure already exists: *Handle must be valid on entry, and this
// function fills in the structure behind it. The order of the steps matters, as each builds on
// fields set by an earlier one.
NAL_STATUS _NalI8254xInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                       NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(kInitEntryMask, "Entering _NalI8254xInitializeAdapter\n");
  if (Handle == nullptr || Device == nullptr || Location == nullptr) return NAL_INVALID_PARAMETER;
  NalDebugPrint(kInitMask, "  DeviceInfo      = 0x%p\n", (void *)Device);
  NalDebugPrint(kInitMask, "  Handle          = 0x%p\n", (void *)Handle);
  NalDebugPrint(kInitMask, "  InitFlags       = 0x%08X\n", InitFlags);

  NAL_INIT_FLAGS flags = InitFlags;
  // For example, flags of 0x2041 become 0x41 for a virtual function.
  if (_NalI8254xIsVirtualFunction(Device->DeviceId)) flags &= kVirtualFunctionFlags;
  if (!NAL_IS_HANDLE_VALID(*Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // The two register paths exclude each other as a request; the fallback below also keeps just one
  // of the bits set at a time.
  if ((flags & NAL_INIT_FLAG_PCI_CSR_ACCESS) && (flags & NAL_INIT_FLAG_IO_PORT_ACCESS)) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(*Handle);
  adapter->InitFlags = flags;

  NAL_I8254X_ADAPTER_INTERFACE *block = (NAL_I8254X_ADAPTER_INTERFACE *)NAL_ALLOC(sizeof(NAL_I8254X_ADAPTER_INTERFACE));
  if (!block) {
    NalDebugPrint(kInitMask, "Failed to allocate memory for adapter interface\n");
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // The block must be zero before it is stored in the adapter, because TearDown frees the queue
  // records it finds there, and a failure can come before they are allocated.
  memset(block, 0, sizeof(*block));
  adapter->AdapterInterface = block;
  e1000_hw *hw = &block->Hw;

  // Comes before the mapping, since the MSI-X step and all slot choices depend on the MAC type.
  if (!_NalI8254xSetMacType(adapter, hw)) {
    NalDebugPrint(kInitMask, "Device appears to not be a supported 1gb device\n");
    return FailInitialization(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
  }
  if (flags & NAL_INIT_FLAG_SETUP_PCI_COMMAND) {
    NalDebugPrint(kInitMask, "Setting up command register through PCI\n");
    NalSetupPciCommandRegister(Location, adapter->MacType >= NAL_MAC_TYPE_82543_2);
  }
  _NalI8254xMapRegisterSet(adapter, Device);
  NalGetPortIoAddress(adapter, Device, &adapter->IoPortBase);
  _NalI8254xMapMsiXBar(adapter, Device);

  // A base driver supplies the registers in this case, so a missing mapping is no reason to look
  // for another path.
  const bool forced = (flags & kForcedBaseDriver) || (adapter->DriverMode == 1 && (flags & kNoDriverMode));
  // An open that asked for I/O ports comes here too and still tries the configuration window
  // first; the ports are used only if the window is not available.
  if ((adapter->RegisterSetAddress == 0 || (flags & (NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS))) &&
      !forced) {
    NalDebugPrint(kInitMask,
                  "Device could not get mapped memory address or access CSR via PCI I/O or Port I/O was forced\n");
    // The configuration-space window first, then I/O ports.
    flags = (flags & ~NAL_INIT_FLAG_IO_PORT_ACCESS) | NAL_INIT_FLAG_PCI_CSR_ACCESS;
    // The slots must be filled with the trial flags before the question below, because the answer
    // depends on the support slot that this call sets.
    _NalI8254xSetupFunctionMappings(*Handle, flags);
    if (!NalIsPciCsrAccessSupported(*Handle)) {
      flags = (flags & ~NAL_INIT_FLAG_PCI_CSR_ACCESS) | NAL_INIT_FLAG_IO_PORT_ACCESS;
      _NalI8254xSetupFunctionMappings(*Handle, flags);
      // The base is tested first so that no read is made without a port range. This was the last
      // path left, so a failure ends the open.
      if (adapter->IoPortBase == 0 || _NalI8254xTestRegisterPortIoAccess(adapter) != NAL_SUCCESS)
        return FailInitialization(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
    }
    // Stores the path that worked, not the one requested: _NalI210ReadFlashWords looks at these
    // flags to decide between window and sequencer.
    adapter->InitFlags = flags;
  }

  NalDebugPrint(kInitMask, "Setting up default function mappings ...\n");
  // Opens that use the mapped registers or a base driver get their slots here for the first time.
  // After the fallback this repeats the set-up with the flags that won.
  _NalI8254xSetupFunctionMappings(*Handle, flags);

  // The shared code reaches the registers through the slots just filled.
  hw->back = (void *)*Handle;
  // With I/O ports and no mapping, the port base serves as the address. With neither it stays
  // zero, a case that RegistersReachedWithoutBar lets the shared-code set-up handle.
  hw->hw_addr = adapter->RegisterSetAddress ? adapter->RegisterSetAddress : adapter->IoPortBase;
  hw->io_base = adapter->IoPortBase;
  memset(hw->mac.addr, 0, sizeof(hw->mac.addr));
  hw->mac.get_link_status = false;

  // Has to follow the hw fields above, because it reads registers through the shared code on newer
  // types.
  _NalI8254xStoreFlashAddress(adapter, Device);
  if (adapter->Functions.NalDetectOtp) _NalI210InitializeOtp(*Handle);

  memset(block->Statistics, 0, sizeof(block->Statistics));
  adapter->StoppedFlag = 1;
  if (flags & NAL_INIT_FLAG_TXRX) {
    // Transmit and receive bring flash identification with them, and the stored flags are updated
    // so that later readers of InitFlags see the same set.
    flags |= NAL_INIT_FLAG_FLASH;
    adapter->InitFlags = flags;
  }

  if (_NalI8254xInitializeSharedCode(adapter, flags) != NAL_SUCCESS) {
    NalDebugPrint(kInitMask, "Device appears to not be a supported 1gb device\n");
    return FailInitialization(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
  }
  _NalI8254xSetDriverLoadBit(*Handle, false);
  if (flags & NAL_INIT_FLAG_TXRX) {
    const NAL_STATUS status = _NalI8254xApplyI354PhyMode(*Handle);
    if (status != NAL_SUCCESS) return FailInitialization(adapter, status);
  }

  // The defaults depend on the media type that the shared code has just set, and the apply step
  // reads what the defaults wrote, so these two calls cannot trade places.
  _NalI8254xSetDefaultLinkSettings(adapter, hw);
  _NalI8254xApplyLinkSettings(adapter, hw);

  if (flags & NAL_INIT_FLAG_FLASH) {
    // A flash that cannot be identified leaves the flash slots empty.
    _NalI8254xIdentifyFlashAtInit(*Handle, flags);
  } else {
    NalDebugPrint(kInitMask, "Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n",
                  (uint32_t)(adapter->FlashInfo.PhysicalAddress >> 32), (uint32_t)adapter->FlashInfo.PhysicalAddress);
    // Only the identification results are cleared. PhysicalAddress keeps what
    // _NalI8254xStoreFlashAddress found, and the zero MappedAddress keeps a later slot set-up from
    // choosing window access.
    adapter->FlashInfo.FlashId = 0;
    adapter->FlashInfo.FlashSize = 0;
    adapter->FlashInfo.DetectedSize = 0;
    adapter->FlashInfo.MappedAddress = 0;
  }

  _NalI8254xSetQueueCounts(adapter, flags);
  // One record per queue, so an 82576 gets 16 each way. A failed allocation does not fail the
  // open: the pointer stays null, and the receive-freeing functions check for that.
  block->TxQueues = (uint8_t *)NAL_ALLOC(block->TxQueueCount * NAL_I8254X_QUEUE_RECORD_SIZE);
  block->RxQueues = (uint8_t *)NAL_ALLOC(block->RxQueueCount * NAL_I8254X_QUEUE_RECORD_SIZE);
  if (block->TxQueues) memset(block->TxQueues, 0, block->TxQueueCount * NAL_I8254X_QUEUE_RECORD_SIZE);
  if (block->RxQueues) memset(block->RxQueues, 0, block->RxQueueCount * NAL_I8254X_QUEUE_RECORD_SIZE);

  NalDebugPrint(kInitMask, "  PCI-X mode = %s\n", adapter->PciXFlag ? "TRUE" : "FALSE");
  NalDebugPrint(kInitMask, "  Memory BAR = 0x%08X'%08X\n", (uint32_t)(adapter->RegisterSetPhysicalAddress >> 32),
                (uint32_t)adapter->RegisterSetPhysicalAddress);
  NalDebugPrint(kInitMask, "  IO BAR     = 0x%04X\n", adapter->IoPortBase);
  NalDebugPrint(kInitMask, "  Flash BAR  = 0x%08X'%08X\n", (uint32_t)(adapter->FlashInfo.PhysicalAddress >> 32),
                (uint32_t)adapter->FlashInfo.PhysicalAddress);
  adapter->MaxPacketSize = kMaxPacketSize;

  // Runs last, when the link settings, the queue counts and the records are all in place.
  if (flags & NAL_INIT_FLAG_TXRX) _NalI8254xPrepareTxRx(*Handle);
  return NAL_SUCCESS;
}

// Ends the open but does not free the adapter structure itself. Afterwards _NalI8254xGetInterface
// returns null for this handle, so helpers that check it refuse to work.
NAL_STATUS _NalI8254xReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(kReleaseMask, "_NalI8254xReleaseAdapter: Begin ");
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  // Must come before TearDown, which unmaps the registers and frees the block.
  if (_NalHandleToStructurePointer(Handle)->InitFlags & NAL_INIT_FLAG_TXRX) _NalI8254xReleaseTxRx(Handle);
  TearDown(_NalHandleToStructurePointer(Handle));
  return NAL_SUCCESS;
}
