// NAL module 7: opening an E810 adapter (MAC type, register window, Tools
// queue, hardware bring-up), filling its operation slots, and releasing it.
#include "adapters/module7/ice_i.h"

#include <string.h>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_flash_ctrl.h"
#include "adapters/module7/ice_flex_pipe.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "adapters/module7/ice_sched.h"
#include "adapters/module7/ice_switch.h"
#include "adapters/module7/ice_update.h"
#include "src/module_i.h"
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Opens an adapter, fills its table of operation slots and releases it again. The opening
// allocates the ice_hw block, maps the registers, records the device's identity, chooses how far
// to start, brings the hardware up and then sets up flash, external PHY and, for a full start, the
// Tx/Rx structures. These steps share the ice_hw block and the adapter's InitFlags, and later ones
// read fields set by earlier ones, so their order matters. The slots are filled several times on
// the way, because the right functions depend on what has been found so far. Once the block is
// attached, a failure goes through the same TearDown as a release.
constexpr uint32_t kRegisterWindowSize = 0x800000;
// One of these flags is enough to get the admin and control queue slots in
// _NalIceSetupFunctionMappings.
constexpr NAL_INIT_FLAGS kAccessFlags =
    NAL_INIT_FLAG_STOP_DRIVERS | NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH | NAL_INIT_FLAG_TXRX;
// Bit 13 keeps the opening from mapping the register BAR and leaves bars_mapped at 0.
constexpr NAL_INIT_FLAGS kForcedBaseDriver = 0x00002000u;
// Bit 27 has the PCI command register set up early in the opening, before the register BAR is
// mapped and first read.
constexpr NAL_INIT_FLAGS kSetupPciCommand = 0x08000000u;
// External PHYs by the node part number of the link topology.
constexpr uint8_t kNodePartNumberParkvale = '1';
// Both part numbers are characters, not small integers, so the %x in the discovery messages prints
// them as 31 and 32.
constexpr uint8_t kNodePartNumberCoppervale = '2';
constexpr uint8_t kNodeTypePhy = 0x20;

// ---- slot adapters: the device API's argument order where it differs ----------------

NAL_STATUS SlotReadMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, uint8_t *Buffer, uint32_t Index) {
  // The arguments go through unchanged and in the same order, and the status comes back as it is.
  return _NalIceReadMacAddressByIndex(Handle, Type, Buffer, Index);
}

NAL_STATUS SlotWriteMacAddressByIndex(NAL_ADAPTER_HANDLE Handle, uint32_t Type, const uint8_t *Buffer, uint32_t Index) {
  return _NalIceWriteMacAddressByIndex(Handle, Type, Buffer, Index);
}

NAL_STATUS SlotWriteEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount, uint8_t WriteAsIs,
                                uint16_t *CompareImage) {
  return _NalIceWriteEepromImage(Handle, Image, WordCount, WriteAsIs, CompareImage);
}

NAL_STATUS SlotWriteSharedEepromImage(NAL_ADAPTER_HANDLE Handle, const uint16_t *Image, uint32_t WordCount,
                                      uint8_t WriteAsIs, uint8_t Ignored, uint16_t *CompareImage) {
  // The Ignored byte is not dropped here but handed on in its place, so the argument positions
  // must stay as they are.
  return _NalIceWriteSharedShadowRamImage(Handle, Image, WordCount, WriteAsIs, Ignored, CompareImage);
}

// The line number comes from __LINE__ at the call, so it moves with edits to the file. The name is
// passed by hand: the calls in SetUpAfterBringUp give the opening's name, not their own.
void Trace(const char *where, int line) { NalDebugPrint(NAL_DEBUG_INIT, "SWT: %s Line %d\n", where, line); }

// Everything an opened adapter set up, undone in reverse: the Tools queue
// given back, every ring disabled before its memory goes, the host
// structures freed, the windows unmapped, the block freed. Used by the
// release and by a failed initialisation alike.
void TearDown(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ice_hw *hw = (ice_hw *)adapter->AdapterInterface;
  // TearDown clears AdapterInterface at its end, so a second call stops here and frees nothing
  // twice.
  if (!hw) return;

  // With the queue in CSRs, claims are given back one by one until none is left or a release
  // fails. The loop depends on each successful release lowering the count.
  if (hw->tools_queue_mode && hw->tools_queue_in_csrs && hw->tools_queue_refs > 0) {
    // A command that never finished keeps its claim: the mailbox cannot be
    // freed under a pending request.
    while (hw->tools_queue_refs > 0 && _NalIceReleaseToolsAq(Handle) == NAL_SUCCESS) {}
    if (hw->tools_queue_refs > 0)
      NalDebugPrint(NAL_DEBUG_RELEASE, "Tools Queue mailbox left claimed: a request is still pending\n");
  }
  // Otherwise the count is cut to 1 first, so that a single release stands for all nested claims:
  // with three claims held, one call is made, not three. Its result is not looked at, and the
  // teardown goes on.
  if (hw->tools_queue_mode && !hw->tools_queue_in_csrs && hw->tools_queue_refs > 0) {
    hw->tools_queue_refs = 1;
    _NalIceReleaseToolsAq(Handle);
  }

  // These calls all work on the hardware block, so they have to stay ahead of NAL_FREE(hw).
  ice_forget_sr_written(hw);
  _NalIceFreeTxRxRecords(hw);
  ice_free_switch_info(hw);
  ice_sched_release_all(hw);
  ice_free_port_info(hw);
  ice_free_pipe_tables(hw);

  // The flag is set only after ice_init_hw succeeded. An opening that failed earlier skips this
  // shutdown and leaves its rings to the loop below.
  if (hw->ctlq_up[0]) {
    NalDebugPrint(NAL_DEBUG_RELEASE, "Shutting down AQ\n");
    NalShutdownAdminQ(Handle);
  }
  // Whatever ring is still allocated is taken from the hardware and freed.
  ice_ctl_q_info *queues[] = {&hw->adminq, &hw->sbq, &hw->ctlq2, &hw->ctlq6, &hw->ctlq7, &hw->ctlq8, &hw->ctlq9};
  // Runs for all seven queues, whether or not the admin queue was shut down above. Taking a ring
  // from the hardware needs the registers, so the window is unmapped only afterwards.
  for (ice_ctl_q_info *cq : queues) {
    ice_shutdown_sq(hw, cq);
    ice_shutdown_rq(hw, cq);
  }
  memset(hw->ctlq_up, 0, sizeof(hw->ctlq_up));

  NalDebugPrint(NAL_DEBUG_RELEASE, "Unmapping register set\n");
  // The address is zero when the BAR could not be mapped, and then there is nothing to undo. The
  // length must be the one used in _NalIceGetMemoryAddress.
  if (adapter->RegisterSetAddress)
    NalUnmapAddress((void *)(uintptr_t)adapter->RegisterSetAddress, adapter->RegisterSetPhysicalAddress,
                    kRegisterWindowSize);
  NalDebugPrint(NAL_DEBUG_RELEASE, "Unmapping flash BAR\n");
  if (adapter->FlashInfo.MappedAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress,
                    adapter->FlashInfo.FlashSize);
    adapter->FlashInfo.MappedAddress = 0;
  }
  NalDebugPrint(NAL_DEBUG_RELEASE, "Freeing Adapter Interface\n");
  // From here on _NalIceGetHw returns null for this handle, so nothing that needs the block may
  // follow.
  NAL_FREE(hw);
  adapter->AdapterInterface = nullptr;
}

// Hands the status back so that a caller can fail in one return statement. The hardware block is
// gone afterwards, so the caller must return at once and not touch hw again.
NAL_STATUS FailInitialization(NAL_ADAPTER_HANDLE Handle, NAL_STATUS status) {
  TearDown(Handle);
  return status;
}

// The PHY identification EEPROM and the external PHY of the link topology.
// Nothing found here changes the opening's result.
void DiscoverExternalPhy(NAL_ADAPTER_HANDLE Handle) {
  ice_hw *hw = _NalIceGetHw(Handle);
  // The detection runs inside the print's argument list. Taking the print out would also take out
  // the call to _NalIceDetectIdEeprom.
  NalDebugPrint(NAL_DEBUG_INIT,
                _NalIceDetectIdEeprom(Handle) ? "Id Eeprom supported!\n" : "Id Eeprom not supported!\n");
  // Cleared first, so that a nonzero number inside the loop can only come from this search.
  hw->ext_phy.node_part_number = 0;
  constexpr uint8_t kParts[] = {kNodePartNumberParkvale, kNodePartNumberCoppervale};
  for (uint8_t part : kParts) {
    NAL_STATUS status = _NalIceDiscoverPhyHandle(Handle, part, kNodeTypePhy, false);
    // Success alone is not enough: with the node part number still 0, the next part is tried.
    if (status == NAL_SUCCESS && hw->ext_phy.node_part_number) {
      NalDebugPrint(NAL_DEBUG_INIT, "PHY Handle discovered for Node Type Number %x.\n", part);
      break;
    }
    // NAL_LINK_TOPOLOGY_UNKNOWN only means that this part was not found, and the loop goes on.
    // Another error ends the search, but the opening continues without an external PHY.
    if (status != NAL_SUCCESS && status != NAL_LINK_TOPOLOGY_UNKNOWN) {
      NalDebugPrint(NAL_DEBUG_INIT, "Error during looking for a link topology for Node Part Number %x.\n", part);
      break;
    }
  }
}

}  // namespace

// Returns 0 for null or unsupported IDs, which _NalIceSetNalMacType turns into false. No register
// is read here, so it can run before the BAR is mapped.
NAL_MAC_TYPE _NalIceGetNalMacType(const NAL_DEVICE_IDS *Ids) {
  if (!Ids) return 0;
  // A block of its own, on the stack: the decision must not depend on the
  // allocator (the registry asks before any adapter exists).
  static constexpr ice_hw kBlank = {};
  // Starts from an all-zero block, so the outcome rests on the five IDs copied below and not on
  // leftover stack contents.
  ice_hw hw = kBlank;
  hw.vendor_id = Ids->VendorId;
  hw.device_id = Ids->DeviceId;
  hw.subsystem_vendor_id = Ids->SubsystemVendorId;
  hw.subsystem_device_id = Ids->SubsystemId;
  hw.revision_id = Ids->RevisionId;
  if (ice_set_mac_type(&hw) != ICE_SUCCESS) return 0;
  // Two hardware types share one NAL type. A type that ice_set_mac_type accepts but that is not
  // listed here still ends as 0, so a new one needs a line of its own.
  if (hw.mac_type == ICE_MAC_TYPE1 || hw.mac_type == ICE_MAC_TYPE3) return NAL_MAC_TYPE_ICE_E810_A;
  if (hw.mac_type == ICE_MAC_E810) return NAL_MAC_TYPE_ICE_E810;
  return 0;
}

bool _NalIceSetNalMacType(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_DEVICE_IDS ids = {adapter->VendorId, adapter->DeviceId, adapter->SubsystemVendorId, adapter->SubsystemId,
                        adapter->RevisionId};
  adapter->MacType = _NalIceGetNalMacType(&ids);
  // The type is stored even when it is 0; the opening tests the result and stops before anything
  // is mapped.
  return adapter->MacType != 0;
}

uint32_t _NalIceGetModuleNumber(NAL_ADAPTER_HANDLE) { return NAL_ICE_MODULE_NUMBER; }

// MappedAddress is both input and output: a nonzero value is kept and only zero leads to a
// mapping. A failed mapping still returns NAL_SUCCESS, so the caller must test *MappedAddress for
// zero, as the opening does.
NAL_STATUS _NalIceGetMemoryAddress(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device, uint64_t *MappedAddress,
                                   uint64_t *PhysicalAddress) {
  if (!Device || !MappedAddress || !PhysicalAddress) return NAL_INVALID_PARAMETER;
  *PhysicalAddress = NalGetDeviceBarAddress(Device, 0, NAL_BAR_TYPE_MEMORY);
  if (*MappedAddress == 0 && *PhysicalAddress) {
    void *va = nullptr;
    uint32_t size = kRegisterWindowSize;
    if (NalMapPhysicalAddress(&va, *PhysicalAddress, &size) == NAL_SUCCESS) *MappedAddress = (uint64_t)(uintptr_t)va;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "PhysicalAddress=%p (0x%lx), VirtualAddress=0x%lx\n",
                (void *)(uintptr_t)*PhysicalAddress, (unsigned long)*PhysicalAddress, (unsigned long)*MappedAddress);
  return NAL_SUCCESS;
}

// Marks firmware older than a limit that depends on the MAC type. It compares the version fields
// in hw, so it has to run after the bring-up that obtains them.
void _NalIceSetInternalFlags(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ice_hw *hw = _NalIceGetHw(Handle);
  if (!hw) return;
  hw->legacy_fw = 0;
  // For this type the limit is 1.17: 1.16 is legacy, 1.17 is not. The patch number plays no part.
  if (adapter->MacType == NAL_MAC_TYPE_ICE_E810_A && hw->fw_maj_ver == 1 && hw->fw_min_ver < 17) hw->legacy_fw = 1;
  // Here the limit is 1.15.2: 1.14.9 and 1.15.1 are legacy, while 1.15.2 and 1.16.0 are not. A
  // major version other than 1 is not legacy for either type.
  if (adapter->MacType == NAL_MAC_TYPE_ICE_E810 && hw->fw_maj_ver == 1 &&
      (hw->fw_min_ver < 15 || (hw->fw_min_ver == 15 && hw->fw_patch < 2)))
    hw->legacy_fw = 1;
  NalDebugPrint(NAL_DEBUG_INIT, "%s: MacType %X FW %d.%d.%d\n", "_NalIceSetInternalFlags", (uint32_t)adapter->MacType,
                hw->fw_maj_ver, hw->fw_min_ver, hw->fw_patch);
}

namespace {

// Life cycle, registers and interrupts.
void SetupDeviceSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // These slots are filled whatever the flags, so that an adapter opened without access flags can
  // still be released, reset and asked for registers.
  f->NalModuleInitializeAdapter = _NalIceInitializeAdapter;
  f->NalReleaseAdapter = _NalIceReleaseAdapter;
  f->NalStartAdapter = _NalIceStartAdapter;
  f->NalStopAdapter = _NalIceStopAdapter;
  f->NalResetAdapter = _NalIceResetAdapter;
  f->NalResetAdapterEx = _NalIceResetAdapterEx;
  f->NalSetupFunctionMappings = _NalIceSetupFunctionMappings;
  f->NalGetModuleNumber = _NalIceGetModuleNumber;

  // The register base and the MSI and MSI-X slots take the NAL's generic functions. MAC registers
  // go through this module's own pair, which checks the offset.
  f->NalGetRegisterSetAddress = _NalGenericGetRegisterSetAddress;
  f->NalReadMacRegister32 = _NalIceReadMacRegister32;
  f->NalWriteMacRegister32 = _NalIceWriteMacRegister32;
  f->NalReadMsiXBar32 = _NalGenericReadMsiXBar32;
  f->NalWriteMsiXBar32 = _NalGenericWriteMsiXBar32;
  f->NalGetMsiCapability = _NalGenericGetMsiCapability;
  f->NalSetInterrupts = _NalIceSetInterrupts;
}

// Firmware queries, the DDP package, LEDs, wake-up, the PFA and activation.
void SetupFirmwareSlots(NAL_ADAPTER_FUNCTIONS *f) {
  f->NalGetFirmwareStatus = _NalIceGetFirmwareStatus;
  f->NalGetFirmwareRecoveryMode = _NalIceGetFirmwareRecoveryMode;
  f->NalGetFirmwareVersion = _NalIceGetFirmwareVersion;
  f->NalGetFwLockdownSupport = _NalIceGetFwLockdownSupport;
  f->NalGetFwLockdownStatus = _NalIceGetFwLockdownStatus;
  // This slot can answer only one question: the function behind it ignores which flag was asked
  // for.
  f->NalGetHwFlag = _NalIceIsSlowMode;
  f->NalWriteDdpPackage = _NalIceWriteDdpPackage;
  f->NalReadDdpPackageSelected = _NalIceReadDdpPackageSelected;
  f->NalGetDdpPackageInfo = _NalIceGetDdpPackageInfo;
  f->NalGetDdpPackageInfoFromBuffer = _NalIceGetDdpPackageInfoFromBuffer;
  f->NalTestDdpPackage = _NalIceTestDdpPackage;
  f->NalBlinkLeds = _NalIceBlinkLeds;
  // Both LED slots share one function, so a change to its behaviour or arguments affects both.
  f->NalBlinkLedsEx = _NalIceBlinkLeds;
  f->NalSetWakeUpFilter = _NalIceSetWakeUpFilter;
  f->NalClearWakeUpStatus = _NalIceClearWakeUpStatus;
  f->NalReadWakeUpStatus = _NalIceReadWakeUpStatus;

  f->NalFindPfaSubmoduleOffsetInBuffer = _NalIceFindPfaSubmoduleOffsetInBuffer;
  // Slot and function names differ here and in the next line, but both take the offset and the
  // size from the live device, where the InBuffer variants search an image.
  f->NalFindPfaSubmoduleOffset = _NalIceGetPfaSubmoduleOffset;
  f->NalGetPfaSubmoduleLength = _NalIceGetPfaSubmoduleSize;
  f->NalGetPfaTlvIds = NalGenericSlot(_NalIceGetPfaTlvIds);
  f->NalReadPfa = NalGenericSlot(_NalIceReadPfa);
  f->NalFindPfaSubmoduleInBuffer = NalGenericSlot(_NalIceFindPfaSubmoduleInBuffer);

  f->NalWriteActivate = NalGenericSlot(_NalIceWriteActivate);
  f->NalGetFlashMode = _NalIceGetFlashMode;
  f->NalGetFlashImageType = NalGenericSlot(_NalIceGetFlashImageType);
}

// The admin and control queues and what goes through them.
void SetupAdminQueueSlots(NAL_ADAPTER_FUNCTIONS *f, uint32_t mode) {
  // These two do not last when the NVM flag is set: SetupNvmSlots runs later and puts its own
  // functions into the same slots. They stay in effect for an opening with, say, only
  // NAL_INIT_FLAG_TXRX.
  if (mode != NAL_FLASH_MODE_BLANK) {
    f->NalSetAdapterMacAddress = _NalIceSetAdapterMacAddressAq;
    f->NalReadAdapterMacAddress = _NalIceReadAdapterMacAddressAq;
  }
  f->NalInitializeAdminQ = _NalIceInitializeAdminQ;
  f->NalShutdownAdminQ = _NalIceShutdownAdminQ;
  f->NalSendAdminQCmd = _NalIceSendAdminQCmd;
  f->NalCleanAdminQ = _NalIceCleanAdminQ;
  f->NalReceiveAdminQCmd = _NalIceReceiveAdminQCmd;
  f->NalInitializeControlQ = _NalIceInitializeControlQ;
  f->NalShutdownControlQ = _NalIceShutdownControlQ;
  f->NalSendControlQCmd = _NalIceSendControlQCmd;
  f->NalCleanControlQ = _NalIceCleanControlQ;
  f->NalReceiveControlQCmd = _NalIceReceiveControlQCmd;
  f->NalIsControlQSupported = _NalIceIsControlQSupported;
  // The NVM configuration slots are filled here and not in SetupNvmSlots, so an opening without
  // the NVM flag has them too.
  f->NalReadNvmConfigurationWithFlag = _NalIceReadNvmConfigWithFlag;
  f->NalWriteNvmConfigurationWithFlag = _NalIceWriteNvmConfigWithFlag;
  f->NalWriteNvmConfiguration = _NalIceWriteNvmConfig;
  f->NalReadNvmConfiguration = _NalIceReadNvmConfig;
  f->NalCheckFwApiSupport = _NalIceCheckFwApiSupport;
  f->NalSaveFactorySettings = NalGenericSlot(_NalIceSaveFactorySettings);
}

// The shadow RAM, its checksum and the words kept in it.
void SetupNvmSlots(NAL_ADAPTER_FUNCTIONS *f, uint32_t mode) {
  // Replaces the admin queue versions set by SetupAdminQueueSlots. Swapping the two calls in
  // _NalIceSetupFunctionMappings would change how an adapter with NVM access reads and sets its
  // MAC address.
  f->NalSetAdapterMacAddress = _NalIceSetAdapterMacAddress;
  f->NalReadAdapterMacAddress = _NalIceReadAdapterMacAddress;
  // The EEPROM operations of the device API are served by the shadow RAM functions, from the size
  // down to the checksum.
  f->NalGetEepromSize = _NalIceGetShadowRamSize;
  f->NalReadEeprom16 = _NalIceReadShadowRam16;
  f->NalReadEepromBuffer16 = _NalIceReadShadowRamBuffer16;
  f->NalReadCommittedEepromBuffer16 = _NalIceReadCommittedShadowRam;
  f->NalWriteEeprom16 = _NalIceWriteShadowRam16;
  f->NalVerifyEepromChecksum = _NalIceVerifyShadowRamSwChecksum;
  f->NalCalculateEepromChecksum = _NalIceCalculateShadowRamSwChecksum;
  f->NalReadETrackId = _NalIceReadETrackId;
  f->NalWriteETrackId = _NalIceWriteETrackId;
  f->NalReadPartNumberString = NalGenericSlot(_NalIceReadPartNumberString);
  f->NalGetNvmVersionString = NalGenericSlot(_NalIceGetNvmVersionString);
  f->NalGetFlashNvmVersionString = NalGenericSlot(_NalIceGetFlashNvmVersionString);
  f->NalGetNetlistVersionString = NalGenericSlot(_NalIceGetNetlistVersionString);
  f->NalIsEepromWordProtected = NalGenericSlot(_NalIceIsEepromWordProtected);
  f->NalWriteEepromImage = SlotWriteEepromImage;
  f->NalWriteSharedEepromImage = SlotWriteSharedEepromImage;
  f->NalReadMacAddressFromEeprom = _NalIceReadMacAddressFromEeprom;
  f->NalReadMacAddressByIndex = SlotReadMacAddressByIndex;
  f->NalWriteMacAddressToEeprom = _NalIceWriteMacAddressToEeprom;
  // In blank mode these two slots are not filled here, while the plain word and image writes above
  // remain available.
  if (mode != NAL_FLASH_MODE_BLANK) {
    f->NalUpdateEepromChecksum = _NalIceUpdateShadowRamSwChecksum;
    f->NalWriteMacAddressByIndex = SlotWriteMacAddressByIndex;
  }
}

// The flash and its modules, read the way the flash mode allows.
void SetupFlashSlots(const NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f, uint32_t mode) {
  f->NalAcquireFlashOwnership = _NalIceAcquireFlashOwnership;
  f->NalReleaseFlashOwnership = _NalIceReleaseFlashOwnership;
  f->NalGetFlashSize = _NalIceGetFlashSize;
  // Every other flash mode gets the whole-image read. Slots are never cleared in this function, so
  // a skipped one keeps what it held before.
  if (mode != NAL_FLASH_MODE_GLOBAL_BLANK) f->NalReadFlashImage = NalGenericSlot(_NalIceReadFlashImageByPages);
  f->NalIsFlashModuleSupported = _NalIceIsFlashModuleSupported;
  f->NalIsFlashModuleSigned = _NalIceIsFlashModuleSigned;
  f->NalGetFlashModuleSizeFromBuffer = _NalIceGetFlashModuleSizeFromBuffer;
  f->NalGetModuleFromComboImage = _NalIceGetModuleFromComboImage;
  // A mapped flash wins over the mode. The mapping is made only in SetUpAfterBringUp, so the first
  // filling of an opening takes one of the branches below and a later one switches the three slots
  // over.
  if (adapter->FlashInfo.MappedAddress) {
    // The flash shows in the register BAR: read it through that window.
    f->NalReadFlash8 = _NalMemReadFlash8;
    f->NalReadFlash16 = _NalMemReadFlash16;
    f->NalReadFlash32 = _NalMemReadFlash32;
  } else if (mode == NAL_FLASH_MODE_BLANK || mode == NAL_FLASH_MODE_DEBUG) {
    // Blank and debug modes read by SPI functions; the remaining modes use the module's ordinary
    // flash reads.
    f->NalReadFlash8 = _NalIceSpiReadFlash8;
    f->NalReadFlash16 = _NalIceSpiReadFlash16;
    f->NalReadFlash32 = _NalIceSpiReadFlash32;
  } else {
    f->NalReadFlash8 = _NalIceReadFlash8;
    f->NalReadFlash16 = _NalIceReadFlash16;
    f->NalReadFlash32 = _NalIceReadFlash32;
  }
  // Locating and reading single modules is offered in normal and debug mode only. Debug mode thus
  // combines SPI reads with module access, while blank mode gets the SPI reads alone.
  if (mode == NAL_FLASH_MODE_NORMAL || mode == NAL_FLASH_MODE_DEBUG) {
    f->NalGetFlashModuleSize = _NalIceGetFlashModuleSize;
    f->NalGetFlashModulePointerOffset = _NalIceGetFlashModulePointerOffset;
    f->NalGetFlashModuleOffset = _NalIceGetFlashModuleOffset;
    f->NalReadFlashModule = _NalIceReadFlashModule;
  }
}

// Transmit and receive queues, and the link as the data path sees it.
void SetupQueueSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // This group is filled only with NAL_INIT_FLAG_TXRX, the same flag that ChooseInitLevel requires
  // for a full start.
  f->NalAllocateTransmitResources = _NalIceAllocateTransmitResources;
  f->NalAllocateReceiveResources = _NalIceAllocateReceiveResources;
  f->NalFreeTransmitResources = _NalIceFreeTransmitResources;
  f->NalFreeReceiveResources = _NalIceFreeReceiveResources;
  f->NalTransmitData = _NalIceTransmitData;
  f->NalTransmitDataAndConfirm = _NalIceTransmitDataAndConfirm;
  f->NalGetTransmitResourceCount = _NalIceGetTransmitResourceCount;
  // The free descriptors of a queue, which the NAL's usable-buffer count
  // weighs against the free buffers of the pool.
  f->_NalGetTransmitDescriptorCountOnQueue = _NalIceGetTransmitResourceCount;
  f->NalReceiveData = _NalIceReceiveData;
  f->NalGetReceiveResourceCount = _NalIceGetReceiveResourceCount;
  f->NalGetTxQueueCount = _NalIceGetTxQueueCount;
  f->NalGetRxQueueCount = _NalIceGetRxQueueCount;
  f->NalGetCurrentTxQueue = _NalIceGetCurrentTxQueue;
  f->NalGetCurrentRxQueue = _NalIceGetCurrentRxQueue;
  f->NalSetCurrentTxQueue = _NalIceSetCurrentTxQueue;
  f->NalSetCurrentRxQueue = _NalIceSetCurrentRxQueue;
  f->NalIsQueueEnabled = _NalIceIsQueueEnabled;
  f->NalSetPromiscuousMode = _NalIceSetPromiscuousMode;
  // These link queries belong to the queue group. An opening without NAL_INIT_FLAG_TXRX gets the
  // link slots of SetupLinkSlots, but not these from here.
  f->NalGetLinkCapabilities = _NalIceGetLinkCapabilities;
  f->NalGetMediaType = _NalIceGetMediaType;
  f->NalGetSfpType = _NalIceGetSfpType;
  f->NalGetLinkMode = _NalIceGetLinkMode;
  f->NalIsLinkStateChanged = _NalIceHasLinkStatusChanged;
}

// Link, FEC, PHY and I2C access.
void SetupLinkSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // Filled without regard to the flags, so link state and PHY access do not depend on an opening
  // for traffic.
  f->NalResetLink = _NalIceResetLink;
  f->NalGetLinkState = _NalIceGetLinkState;
  f->NalGetLinkSettings = _NalIceGetLinkSettings;
  f->NalReadPhyRegister16 = _NalIceReadPhyRegister16;
  f->NalWritePhyRegister16 = _NalIceWritePhyRegister16;
  f->NalReadPhyRegister16Ex = _NalIceReadPhyRegister16Ex;
  f->NalWritePhyRegister16Ex = _NalIceWritePhyRegister16Ex;
  f->NalGetFecMode = _NalIceGetFecMode;
  f->NalGetFecCapabilities = _NalIceGetFecCapabilities;
  f->NalSetFecMode = _NalIceSetFecMode;
  f->NalReadI2CByte = _NalIceReadI2CByte;
  f->NalWriteI2CByte = _NalIceWriteI2CByte;
  f->NalReadI2CEeprom8 = _NalIceReadI2CEeprom8;
  f->NalWriteI2CEeprom8 = _NalIceWriteI2CEeprom8;
  f->NalAcquirePhyInterfaceOwnership = _NalIceAcquirePhyInterface;
  f->NalReleasePhyInterfaceOwnership = _NalIceReleasePhyInterface;
  f->NalAcquirePhyFlashOwnership = _NalIceAcquirePhyFlashOwnership;
  f->NalReleasePhyFlashOwnership = _NalIceReleasePhyFlashOwnership;
  f->NalWritePhyIdNvmImage = _NalIceWritePhyIdNvmImage;
  f->NalReadPhyIdNvmImage = _NalIceReadPhyIdNvmImage;
  // The same detection that DiscoverExternalPhy runs during the opening, offered here for later
  // calls.
  f->NalDetectPhyIdEeprom = _NalIceDetectIdEeprom;
  f->NalGetPhyId = _NalIceGetPhyId;
}

}  // namespace

// Can be called repeatedly, and the opening does so up to four times. The flags argument is
// ignored: the choice follows adapter->InitFlags, which must be stored before the first call.
NAL_STATUS _NalIceSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  // Read anew on each call, so a refill picks up a flash mode that became known since the last
  // one.
  uint32_t mode = _NalIceGetFlashMode(Handle);
  NAL_INIT_FLAGS flags = adapter->InitFlags;

  SetupDeviceSlots(f);
  SetupFirmwareSlots(f);
  // The order of the groups is part of the result, since a later group overwrites slots that an
  // earlier one has filled.
  if (flags & kAccessFlags) SetupAdminQueueSlots(f, mode);
  if (flags & NAL_INIT_FLAG_NVM) SetupNvmSlots(f, mode);
  if (flags & NAL_INIT_FLAG_FLASH) SetupFlashSlots(adapter, f, mode);
  // Only an opening without flags goes without the alternate RAM slots.
  if (flags) {
    f->NalReadAltRam32 = _NalIceReadAltRam32;
    f->NalWriteAltRam32 = _NalIceWriteAltRam32;
    f->NalGetAltRamSize = _NalIceGetAltRamSize;
  }
  if (flags & NAL_INIT_FLAG_TXRX) SetupQueueSlots(f);
  SetupLinkSlots(f);
  // Comes after SetupLinkSlots, so whatever it puts into a link or PHY slot replaces the general
  // function.
  _NalIceSetupExternalPhyFunctions(Handle);

  f->NalReadSbIosfRegister = _NalIceReadSbIosfRegister;
  f->NalWriteSbIosfRegister = _NalIceWriteSbIosfRegister;

  // Receives the mode and stored flags used above, so that the update slots follow the same
  // decisions.
  _NalIceSetupFlashUpdateFunctions(Handle, mode, flags);
  return NAL_SUCCESS;
}

namespace {

// The hardware block's identity first: the flash information, the Tools
// queue decision and the MAC type's mode flags all read it.
void FillHardwareIdentity(NAL_ADAPTER_HANDLE handle, ice_hw *hw, const NAL_DEVICE_LOCATION *Location) {
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)handle;
  hw->back = handle;
  hw->vendor_id = adapter->VendorId;
  hw->device_id = adapter->DeviceId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->revision_id = adapter->RevisionId;
  hw->bus_device = (uint8_t)NalLocationDevice(Location->Address);
  hw->bus_func = (uint8_t)NalLocationFunction(Location->Address);
  hw->debug_mask = ~0ull;
  // Only a starting value: ChooseInitLevel may raise it to 1 afterwards. Calling this function
  // later would wipe that decision.
  hw->skip_reset = 0;
  memset(hw->ctlq_up, 0, sizeof(hw->ctlq_up));
  // The list must match the one in TearDown. A queue added only here would have its rings left
  // allocated after a release.
  ice_ctl_q_info *queues[] = {&hw->adminq, &hw->sbq, &hw->ctlq2, &hw->ctlq6, &hw->ctlq7, &hw->ctlq8, &hw->ctlq9};
  for (ice_ctl_q_info *cq : queues) {
    // Ring lengths and buffer sizes have to be in place before ice_init_hw brings the queues up.
    cq->num_sq_entries = ICE_AQ_ENTRIES;
    cq->num_rq_entries = ICE_AQ_ENTRIES;
    cq->sq_buf_size = ICE_AQ_BUF_SIZE;
    cq->rq_buf_size = ICE_AQ_BUF_SIZE;
  }
  // The result is not tested: _NalIceSetNalMacType has already accepted the same IDs, and BringUp
  // repeats the call with a check on its short path.
  ice_set_mac_type(hw);
}

// How far the open goes: a full start only with flag bit 31 on a flash that
// is not blank, and NVM or flash access through the Tools queue unless the
// platform's drivers are stopped.
void ChooseInitLevel(NAL_ADAPTER_HANDLE handle, ice_hw *hw, NAL_INIT_FLAGS flags) {
  // Needs blank_flash to be settled, so the flash information is read before this call. Without a
  // full start the reset is skipped too.
  if ((flags & NAL_INIT_FLAG_TXRX) && !hw->blank_flash) {
    hw->full_init = 1;
  } else {
    hw->full_init = 0;
    hw->skip_reset = 1;
  }

  // Independent of the choice above. Flags TXRX and NVM without STOP_DRIVERS give a full start
  // through the Tools queue with the reset skipped; adding STOP_DRIVERS gives a full start with
  // the reset and without the Tools queue.
  if ((flags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH)) && !(flags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Switch to Tools AQ for EEPROM/NVM access\n");
    hw->tools_queue_mode = 1;
    hw->skip_reset = 1;
    // This decides later how claims are undone in TearDown and whether BringUp looks for another
    // agent on the queue.
    hw->tools_queue_in_csrs = _NalIceIsToolsQInCsrs(handle) ? 1 : 0;
  }
}

// Kept apart from the returned status, because a failed hardware initialisation is not yet an
// error when BringUp returns. CheckBringUp turns it into one after looking at the recovery mode.
enum class BringUpOutcome { kUp, kDown, kOutOfMemory };

// The bring-up: on an adapter without flags or with a blank flash only the
// MAC type and the PF number, else the hardware code's initialisation and
// the firmware API check. A refusal that ends the open at once is returned
// (the adapter already failed); a bring-up that did not come up goes on to
// the recovery checks, which name the cause first.
NAL_STATUS BringUp(NAL_ADAPTER_HANDLE handle, ice_hw *hw, NAL_INIT_FLAGS flags, BringUpOutcome *outcome) {
  *outcome = BringUpOutcome::kDown;
  // On this path ctlq_up[0] stays 0. SetUpAfterBringUp therefore skips the external PHY, and
  // TearDown skips the admin queue shutdown.
  if (flags == 0 || hw->blank_flash) {
    if (ice_set_mac_type(hw)) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Set MAC Type failed.\n");
      return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
    }
    uint32_t pf = 0;
    _NalIceReadMacRegister32(handle, 0x9E880, &pf);
    // The low three bits give PF 0 to 7. CheckBringUp needs the number, since a device in recovery
    // mode opens only for PF 0.
    hw->pf_id = (uint8_t)(pf & 7);
    *outcome = BringUpOutcome::kUp;
    return NAL_SUCCESS;
  }
  // Has to be asked before ice_init_hw, which would already set up the queues.
  if (hw->tools_queue_mode && !hw->tools_queue_in_csrs && _NalIceIsToolsQueueForeign(hw)) {
    // Another agent's Tools ring is live: taking its registers over would
    // break it, so the adapter is not opened.
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Tools Queue is in use by another agent\n");
    return FailInitialization(handle, NAL_RESOURCE_UNAVAILABLE);
  }
  ice_status sc = ice_init_hw(hw);
  // Returns success on purpose, with the failure left in *outcome. Running out of memory is noted
  // separately, so that it is not reported later as an unsupported device.
  if (sc) {
    NalDebugPrint(NAL_DEBUG_INIT, "SharedStatus: %d\n", sc);
    if (sc == ICE_ERR_NO_MEMORY) *outcome = BringUpOutcome::kOutOfMemory;
    return NAL_SUCCESS;
  }
  *outcome = BringUpOutcome::kUp;
  // Set before the API check, so that if the check fails, TearDown knows it has an admin queue to
  // shut down.
  hw->ctlq_up[0] = 1;
  // The second queue counts as up only if its send ring was given entries.
  if (hw->sbq.sq.count) hw->ctlq_up[2] = 1;
  hw->fw_alive = 1;
  // The detailed reason, such as an NVM image that is too new, survives only in the debug output;
  // the caller sees a general initialisation failure.
  NAL_STATUS api = _NalIceCheckFwApiSupport(handle);
  if (api) {
    NalDebugPrint(NAL_DEBUG_INIT, "Cannot check FW API version: %d\n", api);
    return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
  }
  // The version query pairs its own claim with a release, so a count above zero here was left by
  // the initialisation. One claim is given back, which lets others use the queue.
  if (hw->tools_queue_refs > 0) _NalIceReleaseToolsAq(handle);
  return NAL_SUCCESS;
}

// A device in recovery mode opens only as PF 0 and without the full start;
// past that, a bring-up that did not come up ends the open.
NAL_STATUS CheckBringUp(NAL_ADAPTER_HANDLE handle, ice_hw *hw, NAL_INIT_FLAGS flags, bool recovery,
                        BringUpOutcome outcome) {
  if (recovery) {
    // Tested before the flags, so PF 1 asking for traffic is told about its PF number and not
    // about the recovery mode.
    if (hw->pf_id != 0) {
      NalDebugPrint(NAL_DEBUG_INIT, "Device is in recovery mode and PF context is not equal to zero.\n");
      return FailInitialization(handle, NAL_RECOVERY_MODE_PF_NOT_ZERO);
    }
    if (flags & NAL_INIT_FLAG_TXRX) {
      NalDebugPrint(NAL_DEBUG_INIT, "Device is in recovery mode.\n");
      return FailInitialization(handle, NAL_ADAPTER_IN_RECOVERY_MODE);
    }
  }
  // Reached in recovery mode too: PF 0 without TXRX passes the tests above, but still fails below
  // if the hardware did not come up.
  if (outcome == BringUpOutcome::kUp) return NAL_SUCCESS;
  // A bring-up that ran out of memory says so: the device is supported.
  if (outcome == BringUpOutcome::kOutOfMemory) return FailInitialization(handle, NAL_MEMORY_ALLOCATION_FAILED);
  NalDebugPrint(NAL_DEBUG_INIT, "Device not supported by SharedCode.\n");
  return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
}

// After the bring-up: the firmware debug mode, the flash (address, mapping,
// identification) with flag bit 30, the external PHY while the admin queue
// is up, the internal flags, and the slots filled a last time.
void SetUpAfterBringUp(NAL_ADAPTER_HANDLE handle, ice_hw *hw, NAL_INIT_FLAGS flags, NAL_INIT_FLAGS InitFlags) {
  uint32_t debug = 0;
  _NalIceReadMacRegister32(handle, 0x75750, &debug);
  // Bit 0 of the same register that adds "DBG" to the firmware version text.
  hw->fw_debug_mode = debug & 1;
  if (flags & NAL_INIT_FLAG_FLASH) {
    // Refills the slots ahead of the flash steps, with the flash mode as it stands after the
    // bring-up.
    _NalIceSetupFunctionMappings(handle, InitFlags);
    _NalIceStoreFlashAddress(handle);
    _NalIceMapAndIdFlash(handle);
  }

  if (hw->ctlq_up[0]) {
    Trace("_NalIceInitializeAdapter", __LINE__);
    DiscoverExternalPhy(handle);
    // Stands between discovery and the store step, so that the external PHY functions are chosen
    // with the node part number just found.
    _NalIceSetupFunctionMappings(handle, InitFlags);
    _NalIceDiscoverExternalPhyStore(handle);
  }

  _NalIceSetInternalFlags(handle);
  Trace("_NalIceInitializeAdapter", __LINE__);
  // Needed even after the refills above: those are conditional, and only this one runs after the
  // flash mapping and the legacy flag are both final.
  _NalIceSetupFunctionMappings(handle, InitFlags);
}

}  // namespace

// Expects *Handle to name an adapter structure that already exists, with its IDs filled in; only
// the hardware block is created here. On failure after that point the block is freed, but the
// adapter structure stays with the caller.
NAL_STATUS _NalIceInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                    NAL_INIT_FLAGS InitFlags) {
  // Location is tested only further down, so the entry message has to cope with null and then
  // prints PF 0.
  uint32_t function = Location ? NalLocationFunction(Location->Address) : 0;
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering %s: PF%d\n", "_NalIceInitializeAdapter", function);
  NalDebugPrint(NAL_DEBUG_INIT, "FPGA support defined!\n");

  // Refused before anything is allocated, so a plain return is enough here and in the two checks
  // that follow.
  if (InitFlags & (NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS)) return NAL_INVALID_PARAMETER;

  NAL_ADAPTER_HANDLE handle = Handle ? *Handle : 0;
  if (!handle || !Location) {
    NalDebugPrint(NAL_DEBUG_INIT, "Invalid adapter handle\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(handle);
  ice_hw *hw = (ice_hw *)NAL_ALLOC(sizeof(ice_hw));
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to allocate adapter interface\n");
    return NAL_MEMORY_ALLOCATION_FAILED;
  }
  // From this line on a failure must go through FailInitialization, or the block would leak.
  adapter->AdapterInterface = hw;

  if (InitFlags & kSetupPciCommand) NalSetupPciCommandRegister(Location, false);

  NAL_INIT_FLAGS flags = InitFlags;
  // Asking for either NVM or flash access grants both: NAL_INIT_FLAG_FLASH alone is stored as
  // FLASH and NVM together.
  if (flags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH)) {
    flags |= NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH;
    adapter->InitFlags = flags;
  }
  // With neither flag set, the value already stored in the adapter is used and not the argument,
  // so the caller must have stored it before.
  flags = adapter->InitFlags;

  if (!_NalIceSetNalMacType(handle)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Mac not supported\n");
    return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
  }

  hw->bars_mapped = (flags & kForcedBaseDriver) ? 0 : 1;
  if (hw->bars_mapped) {
    _NalIceGetMemoryAddress(handle, Device, &adapter->RegisterSetAddress, &adapter->RegisterSetPhysicalAddress);
    // The status of the mapping call says nothing about this, so the address itself is tested.
    if (adapter->RegisterSetAddress == 0) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: No PCIe resources assigned\n");
      return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
    }
  }

  FillHardwareIdentity(handle, hw, Location);
  _NalIceSetupFunctionMappings(handle, InitFlags);
  // Has to precede ChooseInitLevel and BringUp, which both branch on whether the flash is blank.
  _NalIceReadDebugFlashInfo(handle);
  NalDebugPrint(NAL_DEBUG_INIT, "Hardware physical address: 0x%08x'%08x\n",
                (uint32_t)(adapter->RegisterSetPhysicalAddress >> 32), (uint32_t)adapter->RegisterSetPhysicalAddress);
  ChooseInitLevel(handle, hw, flags);

  // Read from the registers before the bring-up, because nvm_only_init must be set when
  // ice_init_hw starts. The same answer is used again in CheckBringUp.
  bool recovery = _NalIceIsRecoveryMode(handle);
  if (recovery) hw->nvm_only_init = 1;

  BringUpOutcome outcome = BringUpOutcome::kDown;
  NAL_STATUS status = BringUp(handle, hw, flags, &outcome);
  // A nonzero status here or after the next call means that TearDown has already run and hw is no
  // longer valid.
  if (status) return status;
  status = CheckBringUp(handle, hw, flags, recovery, outcome);
  if (status) return status;

  SetUpAfterBringUp(handle, hw, flags, InitFlags);

  // True only with NAL_INIT_FLAG_TXRX on a flash that is not blank, so an opening for traffic on a
  // blank flash succeeds without Tx/Rx structures.
  if (hw->full_init) {
    status = _NalIceInitializeAdapterTxRx(handle);
    if (status) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialized Tx/Rx structures.\n");
      // Unlike the earlier failures, this one passes the cause on unchanged. By now everything is
      // set up, and TearDown undoes all of it.
      return FailInitialization(handle, status);
    }
    NalDebugPrint(NAL_DEBUG_INIT, "SWT: Initialized Tx/Rx structures.\n");
  }
  return NAL_SUCCESS;
}

NAL_STATUS _NalIceReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIceReleaseAdapter");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Releasing an adapter that was never opened, or was already released, counts as success.
  if (!adapter || !adapter->AdapterInterface) return NAL_SUCCESS;
  // A failed stop is logged and the release goes on, because leaving the memory and mappings in
  // place would not help the caller.
  if (NalStopAdapter(Handle) != NAL_SUCCESS) NalDebugPrint(NAL_DEBUG_RELEASE, "Stopping adapter failed\n");
  if (adapter->InitFlags & NAL_INIT_FLAG_TXRX) {
    // Must come before TearDown, which frees the hardware block and unmaps the registers that a
    // link reset needs.
    if (NalResetLink(Handle, 0, 0) != NAL_SUCCESS) NalDebugPrint(NAL_DEBUG_RELEASE, "Link reset on release failed \n");
  }
  TearDown(Handle);
  return NAL_SUCCESS;
}
