// NAL module 5: opening an X710-family adapter (MAC type, register window,
// shared code, flash mapping, Tools admin queue and capabilities), filling its
// operation slots, reading its MAC address, and releasing it.
#include "adapters/module5/i40e_i.h"

#include <string.h>

#include "adapters/module5/i40e_adminq.h"
#include "adapters/module5/i40e_boards.h"
#include "adapters/module5/i40e_common.h"
#include "adapters/module5/i40e_image.h"
#include "adapters/module5/i40e_link.h"
#include "adapters/module5/i40e_nvm.h"
#include "adapters/module5/i40e_osdep.h"
#include "adapters/module5/i40e_register.h"
#include "src/module_i.h"
#include "src/nalcsr.h"
#include "src/flash/nalflash.h"
#include "src/efi2/nalos.h"

namespace {

// Used for mapping, for unmapping and as the bound of the register accessors, so the three stay in
// step. The last offset they accept is 0x3FFFFC.
constexpr uint32_t kRegisterWindowSize = 0x400000;
constexpr uint32_t kMsixWindowSize = 0x8000;
// One of these flags is enough to make the open bring up an admin queue and discover capabilities.
constexpr NAL_INIT_FLAGS kAqFlags =
    NAL_INIT_FLAG_STOP_DRIVERS | NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH | NAL_INIT_FLAG_TXRX;
constexpr NAL_INIT_FLAGS kAcceptAnyApi = 0x20;
constexpr NAL_INIT_FLAGS kDriverlessForced = 0x2000;
// Asks for register access through the firmware on condition of the adapter's DriverMode, where
// kDriverlessForced asks for it regardless.
constexpr NAL_INIT_FLAGS kDriverlessIfDriver = 0x4000;
constexpr NAL_INIT_FLAGS kStopLldp = 0x01000000;
constexpr uint32_t kPeScSize = 64;
constexpr uint32_t kOsMaxBuffer = 16384;
constexpr uint32_t kMaxFrame = 9728;
constexpr uint16_t kSupportedApiMinor = 11;
constexpr uint16_t kSupportedApiMinorX722 = 10;
constexpr uint32_t kQueueRecordSize = 72;
constexpr uint32_t kSupportedOffloads = 0x9E120DD;
constexpr uint32_t kAlternateSpeedCapability = 1u << 9;
constexpr uint32_t kPortControl = 0xBE480;
constexpr uint32_t kPortControlBit13 = 0x2000;

// Frees what hangs off the hardware block before the block itself, since the pointers live in it.
// The null tests let it run on a half-built block, which works because the block is zeroed right
// after allocation. Clearing AdapterInterface makes a second call do nothing and makes
// _NalI40eGetHw return null from then on.
void FreeHw(NAL_ADAPTER_STRUCTURE *adapter) {
  i40e_hw *hw = (i40e_hw *)adapter->AdapterInterface;
  if (!hw) return;
  if (hw->tx_blocks) NAL_FREE(hw->tx_blocks);
  if (hw->rx_blocks) NAL_FREE(hw->rx_blocks);
  if (hw->pe_sc_hw) NAL_FREE(hw->pe_sc_hw);
  if (hw->pe_sc) NAL_FREE(hw->pe_sc);
  if (hw->switch_config) NAL_FREE(hw->switch_config);
  // Takes the block as its argument, so it has to run before the block is freed.
  i40e_forget_sr_written(hw);
  NAL_FREE(hw);
  adapter->AdapterInterface = nullptr;
}

// Unmaps the three windows that exist and clears each address afterwards, so a repeated call or a
// partly finished open is handled alike. Register access through the mapping ends here, which is
// why both callers take the admin queue down first.
void Unmap(NAL_ADAPTER_STRUCTURE *adapter) {
  NalDebugPrint(NAL_DEBUG_INIT, "Unmapping register set\n");
  if (adapter->RegisterSetAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->RegisterSetAddress, adapter->RegisterSetPhysicalAddress,
                    kRegisterWindowSize);
    adapter->RegisterSetAddress = 0;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Unmapping Msi-x BAR\n");
  if (adapter->MsixBarAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->MsixBarAddress, adapter->MsixBarPhysicalAddress, kMsixWindowSize);
    adapter->MsixBarAddress = 0;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Unmapping flash BAR\n");
  if (adapter->FlashInfo.MappedAddress) {
    NalUnmapAddress((void *)(uintptr_t)adapter->FlashInfo.MappedAddress, adapter->FlashInfo.PhysicalAddress,
                    adapter->FlashInfo.FlashSize);
    adapter->FlashInfo.MappedAddress = 0;
  }
}

// Common exit for an open that fails after the hardware block has been allocated: it undoes what
// has been done so far and hands the status back, so callers can write "return Fail(...)". The
// order matters, as the queue takedown needs the block and its registers, and the unmapping needs
// the addresses in the adapter.
NAL_STATUS Fail(NAL_ADAPTER_STRUCTURE *adapter, NAL_STATUS status) {
  i40e_hw *hw = (i40e_hw *)adapter->AdapterInterface;
  if (hw && hw->aq.asq.count) {
    // A queue brought up before the failure is taken down with its memory.
    hw->tools_aq_refs = 0;
    i40e_aq_take_down(hw);
  }
  Unmap(adapter);
  FreeHw(adapter);
  return status;
}

// Returns 0 when the BAR is absent or cannot be mapped, and callers take that as "no window". The
// physical address is stored even when the mapping fails; after a success, Unmap passes the same
// address back.
uint64_t MapWindow(const NAL_DEVICE *device, uint32_t index, uint32_t size, uint64_t *physical) {
  *physical = NalGetDeviceBarAddress(device, index, NAL_BAR_TYPE_MEMORY);
  if (!*physical) return 0;
  void *va = nullptr;
  uint32_t mapped = size;
  if (NalMapPhysicalAddress(&va, *physical, &mapped) != NAL_SUCCESS) return 0;
  return (uint64_t)(uintptr_t)va;
}

// The register set (4 MiB) is the first memory BAR.
uint64_t _NalI40eGetMemoryAddress(NAL_ADAPTER_STRUCTURE *adapter, const NAL_DEVICE *device) {
  return MapWindow(device, 0, kRegisterWindowSize, &adapter->RegisterSetPhysicalAddress);
}

// The MSI-X window (32 KiB) is the second.
uint64_t _NalI40eMapMsiXBar(NAL_ADAPTER_STRUCTURE *adapter, const NAL_DEVICE *device) {
  return MapWindow(device, 1, kMsixWindowSize, &adapter->MsixBarPhysicalAddress);
}

// The device id alone decides the code. An id that is not listed gives 0, which
// _NalI40eFillExternalPhyInfo turns into NAL_INVALID_PARAMETER.
uint32_t _NalI40eGetExternalPhyType(uint16_t device) {
  switch (device) {
    case 0x1586:
    case 0x15FF:
    case 0x1589:
    case 0x37D2:
      return 19;
    case 0x101F:
      return 49;
    case 0x37D1:
      return 18;
    case 0x37D3:
      return 3;
    case 0x158A:
    case 0x158B:
      return 31;
    default:
      return 0;
  }
}

// external_phy_filled is cleared first and set last, so an early return leaves the record marked
// as not filled. The open only logs a failure here, so an adapter whose id has no PHY code still
// opens.
NAL_STATUS _NalI40eFillExternalPhyInfo(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering: %s\n", __func__);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  hw->external_phy_filled = 0;
  // In this mode bits 5 to 7 are set in four consecutive registers, at the base plus 0, 4, 8 and
  // 12. It happens before the type lookup, so boards without a PHY code get it as well.
  if (hw->func_caps.mdio_port_mode == 2) {
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t reg = I40E_MDIO_PORT_MODE_BASE + 4 * i;
      wr32(hw, reg, rd32(hw, reg) | 0xE0);
    }
  }
  hw->external_phy_type = _NalI40eGetExternalPhyType(hw->device_id);
  if (hw->external_phy_type == 0) return NAL_INVALID_PARAMETER;
  _NalHandleToStructurePointer(Handle)->ExternalPhy.ExternalPhyAddress = (uint8_t)NalGetPhyAddress(Handle);
  hw->external_phy_port = (uint8_t)NalGetLanPort(Handle);
  hw->phy_id_cache = 0xDEADBEAF;
  hw->external_phy_filled = 1;
  return NAL_SUCCESS;
}

// Runs on each open, with or without the transmit and receive flag, because the packet size it
// stores is wanted in both cases. The queue records, offloads and port settings follow only when
// the flag is set and the queue allocation register is marked valid; otherwise it returns success
// without them.
NAL_STATUS _NalI40eInitializeTxRxStructures(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t size = 0;
  _NalI40eGetMaxPacketSize(Handle, &size);
  uint32_t qalloc = 0;
  _NalI40eReadMacRegister32(Handle, I40E_PFLAN_QALLOC, &qalloc);
  if (!(adapter->InitFlags & NAL_INIT_FLAG_TXRX)) {
    if (!(qalloc & I40E_PFLAN_QALLOC_VALID)) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Queues were not allocated for this PF, disable Tx/Rx init\n");
      adapter->InitFlags &= ~NAL_INIT_FLAG_TXRX;
    }
    return NAL_SUCCESS;
  }
  // A function without queues still opens: it gets no queue records, and the steps below are
  // skipped.
  if (!(qalloc & I40E_PFLAN_QALLOC_VALID)) return NAL_SUCCESS;
  i40e_hw *hw = _NalI40eGetHw(Handle);
  NalDebugPrint(NAL_DEBUG_INIT, "Read I40E_PFLAN_QALLOC 0x%x\n", qalloc);
  // The low 11 bits hold the first queue and bits 16 to 26 the last. A first of 64 and a last of
  // 127 make 64 queues, as both ends count.
  hw->first_queue = qalloc & 0x7FF;
  const uint32_t last = (qalloc >> 16) & 0x7FF;
  // The count from the function capabilities comes first. The register range is used when that
  // count is zero, for instance when discovery did not run, and a last queue below the first gives
  // zero instead of wrapping.
  uint32_t queues = hw->func_caps.num_tx_qp;
  if (!queues) queues = last >= hw->first_queue ? last - hw->first_queue + 1 : 0;
  hw->queue_count = queues;
  NalDebugPrint(NAL_DEBUG_INIT, "Queue Counts: Tx = %d, Rx = %d\n", queues, queues);
  // At least one record is allocated, so a count of zero does not become a zero-byte request. For
  // 64 queues each block takes 64 * 72 = 4608 bytes.
  const uint32_t bytes = (queues ? queues : 1) * kQueueRecordSize;
  hw->tx_blocks = NAL_ALLOC(bytes);
  hw->rx_blocks = NAL_ALLOC(bytes);
  // The block that was allocated, if there is one, stays in hw; the open answers this status with
  // Fail, and FreeHw releases it there.
  if (!hw->tx_blocks || !hw->rx_blocks) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: allocating memory for Tx/Rx control structures\n");
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  memset(hw->tx_blocks, 0, bytes);
  memset(hw->rx_blocks, 0, bytes);
  adapter->OffloadModesSupported = kSupportedOffloads;
  // Timesync is among the offloads: its default clock, not yet running.
  _NalI40eSetupTimesyncOffload(Handle, true, false);
  uint32_t value = 0;
  _NalI40eReadMacRegister32(Handle, kPortControl, &value);
  // Clears one bit and writes the others back as they were read.
  _NalI40eWriteMacRegister32(Handle, kPortControl, value & ~kPortControlBit13);
  _NalI40eReadMacRegister32(Handle, I40E_GLPCI_CNF2, &value);
  // The field sits in bits 2 to 12; taking the port number off leaves a base to which a port can
  // be added again.
  hw->per_port_index = ((value >> 2) & 0x7FF) - hw->port;
  // The default link settings advertise the port's link capabilities; bit 9
  // (the 40 Gb/s speed) makes "every speed" and the MAC control register
  // the 40 Gb/s ones.
  uint32_t capabilities = 0;
  hw->alternate_speed = _NalI40eGetLinkCapabilities(Handle, &capabilities) == NAL_SUCCESS &&
                        (capabilities & kAlternateSpeedCapability) != 0;
  // The X722's firmware LLDP agent would answer the test traffic.
  if (adapter->MacType == NAL_MAC_TYPE_I40E_X722 && (adapter->InitFlags & kStopLldp) &&
      _NalI40eOnToolsAq(Handle, [](i40e_hw *h) { return i40e_aq_stop_lldp(h, true, false, nullptr); }))
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: disable LLDP agent failed\n");
  return NAL_SUCCESS;
}

}  // namespace

// Returns null for a zero handle and also for an adapter whose block has been freed. Many
// functions here use that null as their test for an adapter that is not open.
i40e_hw *_NalI40eGetHw(NAL_ADAPTER_HANDLE Handle) {
  if (!Handle) return nullptr;
  return (i40e_hw *)_NalHandleToStructurePointer(Handle)->AdapterInterface;
}

// Works from the ids alone, without touching hardware, by letting the shared code classify a
// temporary block. Zero means unsupported, and both virtual-function types give the same NAL type.
NAL_MAC_TYPE _NalI40eGetMacTypeFromIds(const NAL_DEVICE_IDS *Ids) {
  if (!Ids) return 0;
  // A block of its own on the stack: the registry asks before any adapter
  // (and any allocator use) exists.
  static constexpr i40e_hw kBlank = {};
  i40e_hw hw = kBlank;
  hw.device_id = Ids->DeviceId;
  hw.vendor_id = Ids->VendorId;
  hw.subsystem_device_id = Ids->SubsystemId;
  hw.subsystem_vendor_id = Ids->SubsystemVendorId;
  hw.revision_id = Ids->RevisionId;
  if (i40e_set_mac_type(&hw) != I40E_SUCCESS) return 0;
  switch (hw.mac_type) {
    case I40E_MAC_XL710:
      return NAL_MAC_TYPE_I40E_X710;
    case I40E_MAC_X722:
      return NAL_MAC_TYPE_I40E_X722;
    case I40E_MAC_VF:
    case I40E_MAC_X722_VF:
      return NAL_MAC_TYPE_I40E_VF;
    default:
      return 0;
  }
}

// Needs the id fields of the adapter to be filled. The open calls it before mapping a BAR, so an
// unsupported device is turned away without a register access.
bool _NalI40eSetMacType(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_DEVICE_IDS ids = {adapter->VendorId, adapter->DeviceId, adapter->SubsystemVendorId, adapter->SubsystemId,
                        adapter->RevisionId};
  adapter->MacType = _NalI40eGetMacTypeFromIds(&ids);
  return adapter->MacType != 0;
}

uint32_t _NalI40eGetModuleNumber(NAL_ADAPTER_HANDLE) { return NAL_I40E_MODULE_NUMBER; }

// Chooses between the mapped window and configuration space at run time, so code that calls it
// directly, without the function table, also follows a switch to configuration space made during
// the open. *Value is not written when the offset is refused.
NAL_STATUS _NalI40eReadMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t *Value) {
  if (!Value) return NAL_INVALID_PARAMETER;
  // A 4-byte access must end inside the window.
  if (Offset > kRegisterWindowSize - 4) return NAL_INVALID_MAC_REGISTER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  // Without the register BAR every access goes through configuration space.
  if (adapter->InitFlags & NAL_INIT_FLAG_PCI_CSR_ACCESS) return _NalReadCsrThroughPciConfig(Handle, Offset, Value);
  *Value = NalReadMappedMemory32(Handle, adapter->RegisterSetAddress + Offset);
  return NAL_SUCCESS;
}

NAL_STATUS _NalI40eWriteMacRegister32(NAL_ADAPTER_HANDLE Handle, uint32_t Offset, uint32_t Value) {
  // Subtracting from the window size avoids the wrap that adding to Offset could cause: 0xFFFFFFFE
  // + 4 would come out as 2 and pass.
  if (Offset > kRegisterWindowSize - 4) return NAL_INVALID_MAC_REGISTER;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (adapter->InitFlags & NAL_INIT_FLAG_PCI_CSR_ACCESS) return _NalWriteCsrThroughPciConfig(Handle, Offset, Value);
  NalWriteMappedMemory32(Handle, adapter->RegisterSetAddress + Offset, Value);
  return NAL_SUCCESS;
}

// Decides by a trial read whether the configuration-space path works. The open depends on it when
// there is no mapped register window, and fails if the answer is false.
bool _NalI40eIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT,
                "Checking if the access to CSR via PCI I/O "
                "Configuration Space is allowed\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) return false;
  // Has to come before the trial read, which goes through the window set up here.
  _NalSetPciCsrWindow(_NalHandleToStructurePointer(Handle));
  uint32_t value = 0;
  const NAL_STATUS status = _NalReadCsrThroughPciConfig(Handle, I40E_CSR_PROBE_REGISTER, &value);
  NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: STATUS #%08X\n", value);
  // All ones is what a PCI read commonly returns when nothing answers, and zero is likewise not
  // accepted as a live value from the probe register. Either one counts as a failure even when the
  // access itself reported success.
  if (status != NAL_SUCCESS || value == 0 || value == 0xFFFFFFFFu) {
    NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
    return false;
  }
  return true;
}

// Takes the smallest of the buffer limit, 9728, and the hardware's frame limit less the 4 CRC
// bytes. A frame field of 1522 gives 1518, and one of 9728 gives 9724. The result is stored in
// both hw and the adapter even when Size is null.
NAL_STATUS _NalI40eGetMaxPacketSize(NAL_ADAPTER_HANDLE Handle, uint32_t *Size) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint32_t size = kOsMaxBuffer < kMaxFrame ? kOsMaxBuffer : kMaxFrame;
  uint32_t frame = 0;
  // The status is not looked at: frame starts at zero, so if the read stores nothing the packet
  // size becomes 0.
  _NalI40eReadMacRegister32(Handle, I40E_MAX_FRAME, &frame);
  frame >>= 16;
  // A frame field below the 4 CRC bytes would wrap to a huge size.
  uint32_t limit = frame > 4 ? frame - 4 : 0;
  if (limit < size) size = limit;
  hw->max_packet_size = size;
  _NalHandleToStructurePointer(Handle)->MaxPacketSize = size;
  if (Size) *Size = size;
  return NAL_SUCCESS;
}

// The acquire and release calls bracket the command, and the release also runs when the command
// fails. Shared-code errors are all reported as NAL_HARDWARE_FAILURE, while a failed acquire
// returns its own status.
NAL_STATUS _NalI40eReadAdapterMacAddress(NAL_ADAPTER_HANDLE Handle, uint8_t *MacAddress) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw || !MacAddress) return NAL_INVALID_PARAMETER;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) return status;
  i40e_status sc = i40e_aq_read_mac_addr(hw, MacAddress);
  _NalI40eReleaseToolsAq(Handle);
  return sc ? NAL_HARDWARE_FAILURE : NAL_SUCCESS;
}

// Compares the version held in hw->aq, so the admin queue has to be up first. The _STOP results
// are for a wrong major version and the milder ones for the minor version. With a limit of 11,
// version 1.12 is newer than expected, 1.3 is older, and 1.4 to 1.11 succeed; the X722 limit is
// 10.
NAL_STATUS _NalI40eCheckFwApiSupport(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  uint16_t supported = adapter->MacType == NAL_MAC_TYPE_I40E_X722 ? kSupportedApiMinorX722 : kSupportedApiMinor;
  uint16_t major = hw->aq.api_maj_ver, minor = hw->aq.api_min_ver;
  // These texts go through the unprefixed print, which writes nothing: the
  // result only informs the caller.
  NalDebugPrintUnprefixed("Detected AQ API version: %d.%d, SW supported version: %d.%d.\n", major, minor, 1, supported);
  static const char kOlder[] =
      "The application for the device detected an older version of the NVM image than expected.\n"
      "Please update the NVM image.\n";
  if (major >= 2) {
    NalDebugPrintUnprefixed("%s",
                            "The application for the device stopped because the NVM image is newer than the "
                            "expected.\nYou must install the most recent version of the network software.\n");
    return NAL_NVM_NEWER_THAN_EXPECTED_STOP;
  }
  if (major == 0) {
    NalDebugPrintUnprefixed("%s", kOlder);
    return NAL_NVM_OLDER_THAN_EXPECTED_STOP;
  }
  // The major version is 1 from here on, since both tests above return, so comparing the minor
  // version is enough.
  if (minor > supported) {
    NalDebugPrintUnprefixed("%s",
                            "The application for the device detected a newer version of the NVM image than "
                            "expected.\nPlease install the most recent version of the network software.\n");
    return NAL_NVM_NEWER_THAN_EXPECTED;
  }
  if (minor < 4) {
    NalDebugPrintUnprefixed("%s", kOlder);
    return NAL_NVM_OLDER_THAN_EXPECTED;
  }
  return NAL_SUCCESS;
}

// Asks the firmware for the device list or the function list, with one retry. The raw list is
// dropped at the end; later steps read the outcome from hw->dev_caps and hw->func_caps. The admin
// queue is held across both attempts and released on each path after a successful acquire.
NAL_STATUS _NalI40eDiscoverCapabilities(NAL_ADAPTER_HANDLE Handle, bool Device) {
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!hw) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_STATUS status = _NalI40eAcquireToolsAq(Handle, true);
  if (status) return status;
  uint16_t opcode = Device ? i40e_aqc_opc_list_dev_capabilities : i40e_aqc_opc_list_func_capabilities;
  uint16_t size = I40E_AQ_CAP_BUFFER_SIZE;
  void *buffer = NAL_ALLOC(size);
  // Stands as the result when the first allocation fails and the block below is skipped.
  status = NAL_RESOURCE_ALLOCATION_FAILED;
  if (buffer) {
    memset(buffer, 0, size);
    // Stays zero if the firmware gives no length, and the retry then falls back to the default
    // buffer size.
    uint16_t needed = 0;
    i40e_status sc = i40e_aq_list_caps(hw, buffer, size, &needed, opcode, nullptr);
    if (sc) {
      // Once more with the length the firmware asked for (never above what
      // one admin-queue buffer carries).
      NAL_FREE(buffer);
      size = needed && needed <= hw->aq.asq_buf_size ? needed : I40E_AQ_CAP_BUFFER_SIZE;
      buffer = NAL_ALLOC(size);
      if (buffer) {
        memset(buffer, 0, size);
        sc = i40e_aq_list_caps(hw, buffer, size, &needed, opcode, nullptr);
      }
    }
    if (!buffer)
      status = NAL_RESOURCE_ALLOCATION_FAILED;
    else if (sc == I40E_ERR_ADMIN_QUEUE_CRITICAL_ERROR)
      status = NAL_AQ_CRITICAL_ERROR;
    else if (sc)
      status = NAL_AQ_COMMAND_FAILED;
    else
      status = NAL_SUCCESS;
  }
  // Comes after the last command that uses the buffer, so the buffer can be freed next. A failed
  // allocation passes here too, because the queue was acquired before it.
  _NalI40eReleaseToolsAq(Handle);
  if (buffer) NAL_FREE(buffer);
  return status;
}

// Brings up the queue, then reads device and function capabilities, then the switch configuration.
// Some queue failures are tolerated and return success early, so success does not prove that a
// queue is running or that capabilities were read; hw->aq_up tells whether the queue is up.
NAL_STATUS _NalI40eInitializeAdminQAndCapabilities(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  // Set ahead of the queue start, so that the flag is in place while the queue is being
  // initialized.
  if (adapter->InitFlags & kAcceptAnyApi) hw->aq.accept_any_api = 1;
  NAL_STATUS status = NalInitializeAdminQ(Handle, I40E_AQ_ENTRIES);
  // The version verdict is dropped on purpose: an unexpected firmware version does not stop the
  // open at this point.
  if (status == NAL_SUCCESS) _NalI40eCheckFwApiSupport(Handle);
  if (status) {
    // Three cases may go on without a queue: the Tools queue did not start, the flash is blank, or
    // the adapter was opened for exactly NVM and flash while the firmware debug bit is set. The
    // last is an equality and not a mask, so one further flag makes the failure count again.
    if (status == NAL_TOOLS_AQ_INIT_FAILED || _NalI40eGetFlashMode(Handle) == NAL_FLASH_MODE_BLANK ||
        (adapter->InitFlags == (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH) && hw->fw_debug))
      return NAL_SUCCESS;
    return status;
  }
  if (_NalI40eDiscoverCapabilities(Handle, true)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Device Capability discovery failed\n");
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  if (_NalI40eDiscoverCapabilities(Handle, false)) {
    NalDebugPrint(NAL_DEBUG_INIT, "PF Capability discovery failed\n");
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  // On a normal queue (never the Tools queue): a Flex10 configuration left
  // open in the AltRAM is closed, then the switch configuration is read.
  uint8_t recovery = 0;
  // A failed recovery query is treated like recovery mode here: both end the setup early with
  // success, without reading the switch configuration.
  if (!hw->aq_up || hw->aq.tools_queue || _NalI40eGetFirmwareRecoveryMode(Handle, &recovery) != NAL_SUCCESS || recovery)
    return NAL_SUCCESS;
  const bool flex10_board = i40e_board_has(hw->device_id, I40E_BOARD_FLEX10);
  // Bit 0 of flex10_status is the sign that the configuration is still open. It is read from the
  // capabilities discovered above, so after the close they have to be discovered again before the
  // bit can be trusted to have changed.
  if (flex10_board && hw->dev_caps.flex10_enable && hw->dev_caps.flex10_mode == 1 && (hw->dev_caps.flex10_status & 1)) {
    NAL_STATUS closed = _NalI40eCloseAltRamConfiguration(Handle);
    if (closed) return closed;
    if (_NalI40eDiscoverCapabilities(Handle, true)) {
      NalDebugPrint(NAL_DEBUG_INIT, "Device Capability discovery failed after closing Alt RAM config\n");
      return NAL_ADAPTER_INITIALIZATION_FAILED;
    }
    if (hw->dev_caps.flex10_status & 1) {
      NalDebugPrint(NAL_DEBUG_INIT, "Closing AltRAM configuration failed.\n");
      return NAL_ADAPTER_INITIALIZATION_FAILED;
    }
  }
  NAL_STATUS read = _NalI40eGetSwitchConfiguration(Handle);
  // A second attempt for Flex10 boards only. The result of this close is not checked, because the
  // repeated read decides whether the open goes on.
  if (read && flex10_board) {
    _NalI40eCloseAltRamConfiguration(Handle);
    read = _NalI40eGetSwitchConfiguration(Handle);
  }
  if (read) {
    NalDebugPrint(NAL_DEBUG_INIT, "Switch configuration discovery failed\n");
    return NAL_ADAPTER_INITIALIZATION_FAILED;
  }
  return NAL_SUCCESS;
}

namespace {

// Life cycle, registers and MSI-X; registers through PCI configuration space
// or, without a driver, through the firmware where the caller asks for it.
void SetupDeviceSlots(const NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f, NAL_INIT_FLAGS flags) {
  // The later assignments win. The plain register accessors go in first, configuration space may
  // replace them, and the driverless pair may replace either, so the order of the blocks sets the
  // priority.
  f->NalSetupFunctionMappings = _NalI40eSetupFunctionMappings;
  f->NalModuleInitializeAdapter = _NalI40eInitializeAdapter;
  f->NalReleaseAdapter = _NalI40eReleaseAdapter;
  f->NalStartAdapter = _NalI40eStartAdapter;
  f->NalStopAdapter = _NalI40eStopAdapter;
  f->NalResetAdapter = _NalI40eResetAdapter;
  f->NalResetAdapterEx = _NalI40eResetAdapterEx;
  f->NalGetModuleNumber = _NalI40eGetModuleNumber;
  f->NalGetRegisterSetAddress = _NalGenericGetRegisterSetAddress;
  f->NalReadMacRegister32 = _NalI40eReadMacRegister32;
  f->NalWriteMacRegister32 = _NalI40eWriteMacRegister32;
  // The table is filled several times during one open, so this slot is cleared before the flag
  // decides whether the probe belongs in it.
  f->NalIsPciCsrAccessSupported = nullptr;
  if (flags & NAL_INIT_FLAG_PCI_CSR_ACCESS) {
    f->NalReadMacRegister32 = _NalReadCsrThroughPciConfig;
    f->NalWriteMacRegister32 = _NalWriteCsrThroughPciConfig;
    f->NalIsPciCsrAccessSupported = _NalI40eIsCsrAccessViaPciIoAllowed;
  }
  f->NalReadMsiXBar32 = _NalGenericReadMsiXBar32;
  f->NalWriteMsiXBar32 = _NalGenericWriteMsiXBar32;
  f->NalGetMsiCapability = _NalGenericGetMsiCapability;
  f->NalGetMsiXCapability = _NalGenericGetMsiXCapability;
  f->NalReadAdapterMacAddress = _NalI40eReadAdapterMacAddress;
  f->NalGetMaxPacketSize = _NalI40eGetMaxPacketSize;
  f->NalGetFlashMode = _NalI40eGetFlashMode;
  if (flags & (kDriverlessForced | kDriverlessIfDriver)) {
    // The conditional flag takes effect here when DriverMode is exactly 1; the forced flag does
    // not look at the mode.
    if ((flags & kDriverlessForced) || adapter->DriverMode == 1) {
      f->NalReadMacRegister32 = _NalI40eDriverlessReadMacRegister32;
      f->NalWriteMacRegister32 = _NalI40eDriverlessWriteMacRegister32;
    }
  }
}

// LEDs and firmware queries.
void SetupFirmwareSlots(const NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f) {
  f->NalSetAdapterLed = _NalI40eSetLed;
  // The board table, looked up by device id, decides whether blinking goes through the PHY or
  // through the adapter's own LED routine. Both blink slots get the same function.
  const bool phy_led = i40e_board_has(adapter->DeviceId, I40E_BOARD_COPPER_PHY);
  f->NalBlinkLeds = phy_led ? _NalI40eBlinkPhyLed : _NalI40eBlinkLedsOneSecond;
  f->NalBlinkLedsEx = f->NalBlinkLeds;
  f->NalGetHwFlag = _NalI40eGetHwFlag;
  f->NalGetLanPort = _NalI40eGetLanPort;
  f->NalGetMsiXBarSize = _NalI40eGetMsiXBarSize;
  f->NalGetFirmwareStatus = _NalI40eGetFirmwareStatus;
  f->NalGetFirmwareVersion = _NalI40eGetFirmwareVersion;
  f->NalGetFirmwareRecoveryMode = _NalI40eGetFirmwareRecoveryMode;
}

// PHY registers, link and FEC.
void SetupPhyAndLinkSlots(const NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f, NAL_INIT_FLAGS flags) {
  f->NalReadPhyRegister16 = _NalI40eReadPhyRegister16;
  f->NalWritePhyRegister16 = _NalI40eWritePhyRegister16;
  f->NalReadPhyRegister16Ex = _NalI40eReadPhyRegister16Ex;
  f->NalWritePhyRegister16Ex = _NalI40eWritePhyRegister16Ex;
  // Replaces all four PHY accessors together, so the plain and the Ex forms keep talking to the
  // PHY in the same way.
  if (i40e_board_has(adapter->DeviceId, I40E_BOARD_CORTINA_PHY)) {
    f->NalReadPhyRegister16 = _NalI40eCortinaReadPhyRegister16;
    f->NalWritePhyRegister16 = _NalI40eCortinaWritePhyRegister16;
    f->NalReadPhyRegister16Ex = _NalI40eCortinaReadPhyRegister16Ex;
    f->NalWritePhyRegister16Ex = _NalI40eCortinaWritePhyRegister16Ex;
  }
  f->NalGetPhyId = _NalI40eGetPhyId;
  f->NalGetPhyAddress = _NalI40eGetPhyAddress;
  f->NalSetPhyAddress = _NalI40eSetPhyAddress;
  f->NalGetLinkState = _NalI40eGetLinkState;
  f->NalGetLinkCapabilities = _NalI40eGetLinkCapabilities;
  f->NalGetMediaType = _NalI40eGetMediaType;
  f->NalGetSupportedPhysicalLayer = _NalI40eGetSupportedPhysicalLayer;
  f->NalIsLinkStateChanged = _NalI40eHasLinkStatusChanged;
  f->NalGetLinkMode = _NalI40eGetLinkMode;
  f->NalSetLinkMode = NalGenericSlot(_NalI40eSetLinkMode);
  f->NalGetSupportedLinkMode = NalGenericSlot(_NalI40eGetSupportedLinkModes);
  f->NalGetLinkSettings = _NalI40eGetLinkSettings;
  f->NalResetLink = _NalI40eResetLink;
  // Boards without this trait get no assignment, and their three FEC slots keep what the table
  // held before.
  if (i40e_board_has(adapter->DeviceId, I40E_BOARD_FEC)) {
    f->NalGetFecCapabilities = _NalI40eGetFecCapabilities;
    f->NalGetFecMode = _NalI40eGetFecMode;
    f->NalSetFecMode = _NalI40eSetFecMode;
  }
  f->NalSetPhyLoopback = NalGenericSlot(_NalI40eSetPhyLoopbackBits);
  // By default ownership is granted without taking anything, so callers that bracket PHY access
  // with these calls can proceed.
  f->NalAcquirePhyFlashOwnership = _NalI40eAnswerSuccess;
  f->NalReleasePhyFlashOwnership = _NalI40eAnswerSuccess;
  // These boards hand the PHY interface over by a protocol of their own that
  // this module does not speak: an ownership it cannot take is not reported
  // as taken.
  if (flags && i40e_board_has(adapter->DeviceId, I40E_BOARD_OWN_PHY_HANDOVER)) {
    // An empty slot instead of a success answer. This depends on nonzero init flags; with flags of
    // zero the default answer above stays.
    f->NalAcquirePhyFlashOwnership = nullptr;
    f->NalReleasePhyFlashOwnership = nullptr;
  }
}

// RSS, wake-up, offloads, time sync and receive filters.
void SetupDataPathSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // These slots depend on neither the board nor the init flags, which is why the function needs
  // just the table.
  f->_NalGetRssHwSpecs = _NalI40eGetRssHwSpecs;
  f->_NalGetRssRedirectionTableEntry = _NalI40eGetRssRedirectionTableEntry;
  f->NalSetupRss = NalGenericSlot(_NalI40eSetupRss);
  f->NalSetWakeUpFilter = _NalI40eSetWakeUpFilter;
  f->NalClearWakeUpStatus = _NalI40eClearWakeUpStatus;
  f->NalReadWakeUpStatus = _NalI40eReadWakeUpStatus;
  f->NalEnableRxFcoeFiltering = _NalI40eEnableRxFcoeFiltering;
  f->NalSetDefaultOffloadModes = NalGenericSlot(_NalI40eSetDefaultOffloadModes);
  f->NalIsOffloadBit17Supported = NalGenericSlot(_NalI40eIsFeatureSupportedFalse);
  f->NalCheckOverheating = _NalI40eCheckOverheating;
  f->NalSetOffloadMode = _NalI40eSetOffloadMode;
  f->NalSetTxOffloadParameters = _NalI40eSetTxOffloadParameters;
  f->NalGetSystemTime = _NalI40eGetSystemTime;
  f->NalGetTxTimestamp = _NalI40eGetTxTimestamp;
  f->NalGetRxTimestamp = _NalI40eGetRxTimestamp;
  f->NalClearTxTimestamp = _NalI40eClearTxTimestamp;
  f->NalClearRxTimestamp = _NalI40eClearRxTimestamp;
  f->NalAdjustSystemTime = _NalI40eAdjustSystemTime;
  f->NalAdjustTimeIncrement = _NalI40eAdjustTimeIncrement;
  f->NalSetTimesyncClockPeriod = NalGenericSlot(_NalI40eSetTimesyncClockPeriod);
  f->NalGetMsixVectorMask = _NalI40eGetMsixVectorMask;
  f->NalGetRxFilterCount = _NalI40eGetRxFilterCount;
  f->NalSetPromiscuousMode = _NalI40eSetPromiscuousMode;
  f->NalSetEtherTypeFilter = _NalI40eAnswerNotImplementedEtherType;
  f->NalSetDceMode = _NalI40eAnswerNotImplementedDce;
}

// Alternate RAM, firmware lockdown, the admin and control queues and what
// goes through them.
void SetupAdminQueueSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // The caller runs this when at least one init flag is set. An adapter opened with flags of zero
  // therefore gets no admin-queue or alternate RAM slots from this module.
  f->NalReadAltRam32 = _NalI40eReadAltRam32;
  f->NalWriteAltRam32 = _NalI40eWriteAltRam32;
  f->NalReadAltRam = NalGenericSlot(_NalI40eReadAltRam);
  f->NalWriteAltRam = NalGenericSlot(_NalI40eWriteAltRam);
  f->NalGetAltRamSize = _NalI40eGetAltRamSize;
  f->NalGetFwLockdownSupport = _NalI40eGetFwLockdownSupport;
  f->NalGetFwLockdownStatus = _NalI40eGetFwLockdownStatus;
  f->NalInitializeAdminQ = _NalI40eInitializeAdminQ;
  f->NalShutdownAdminQ = _NalI40eShutdownAdminQ;
  f->NalSendAdminQCmd = _NalI40eSendAdminQCmd;
  f->NalCleanAdminQ = _NalI40eCleanAdminQ;
  f->NalReceiveAdminQCmd = _NalI40eReceiveAdminQCmd;
  f->NalInitializeControlQ = _NalI40eInitializeControlQ;
  f->NalShutdownControlQ = _NalI40eShutdownControlQ;
  f->NalSendControlQCmd = _NalI40eSendControlQCmd;
  f->NalCleanControlQ = _NalI40eCleanControlQ;
  f->NalReceiveControlQCmd = _NalI40eReceiveControlQCmd;
  f->NalIsControlQSupported = _NalI40eIsControlQSupported;
  f->NalCheckFwApiSupport = _NalI40eCheckFwApiSupport;
  f->NalAddUdpTunnel = _NalI40eAddUdpTunnel;
  f->NalDelUdpTunnel = _NalI40eDelUdpTunnel;
  // The four configuration slots form two pairs: the WithFlag names lead to the Flag1 functions
  // and the plain names to the Flag0 ones.
  f->NalReadNvmConfigurationWithFlag = _NalI40eReadNvmConfigFlag1;
  f->NalWriteNvmConfigurationWithFlag = _NalI40eWriteNvmConfigFlag1;
  f->NalWriteNvmConfiguration = _NalI40eWriteNvmConfigFlag0;
  f->NalReadNvmConfiguration = _NalI40eReadNvmConfigFlag0;
  f->NalPrepareUpdate = NalGenericSlot(_NalI40ePrepareUpdate);
  f->NalCompleteUpdate = NalGenericSlot(_NalI40eCompleteUpdate);
}

// The shadow RAM, its checksum and the words kept in it.
void SetupNvmSlots(NAL_ADAPTER_HANDLE Handle, NAL_ADAPTER_FUNCTIONS *f, uint32_t mode) {
  // Blank mode changes three slots here: the buffer write, the checksum update and the committed
  // read. The size, the word access and the checksum verification are the same in both cases. The
  // image functions are set up afterwards with the same mode.
  f->NalGetEepromSize = _NalI40eGetShadowRamSize;
  f->NalReadEeprom16 = _NalI40eReadShadowRam16;
  f->NalReadEepromBuffer16 = _NalI40eReadShadowRamBuffer16;
  f->NalWriteEeprom16 = _NalI40eWriteShadowRam16;
  f->NalWriteEepromBuffer16 =
      mode == NAL_FLASH_MODE_BLANK ? _NalI40eSrRegWriteShadowRamBuffer16 : _NalI40eWriteShadowRamBuffer16;
  f->NalUpdateEepromChecksum =
      mode == NAL_FLASH_MODE_BLANK ? _NalI40eBlankFlashUpdateChecksum : _NalI40eUpdateShadowRamSwChecksum;
  f->NalReadCommittedEepromBuffer16 =
      mode == NAL_FLASH_MODE_BLANK ? _NalI40eBlankFlashReadCommittedBuffer16 : _NalI40eReadCommittedShadowRamBuffer16;
  f->NalVerifyEepromChecksum = _NalI40eVerifyShadowRamSwChecksum;
  f->NalCalculateEepromChecksum = _NalI40eCalculateShadowRamSwChecksum;
  f->NalReadETrackId = _NalI40eReadETrackId;
  f->NalWriteETrackId = _NalI40eWriteETrackId;
  f->NalGetNvmVersionString = NalGenericSlot(_NalI40eGetNvmVersionString);
  f->NalGetFlashNvmVersionString = NalGenericSlot(_NalI40eGetImageNvmVersionString);
  f->NalReadPartNumberString = NalGenericSlot(_NalI40eReadPartNumberString);
  _NalI40eSetupImageFunctions(Handle, mode);
}

// The flash and its modules, read and written the way the flash mode allows.
void SetupFlashSlots(const NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f, uint32_t mode) {
  // A mapped window comes before the flash mode, so even a blank flash is read through memory once
  // it is mapped. Without a mapping, blank mode reads by bit-banging and the other modes use the
  // module's general readers. The choice can therefore change when the table is filled again after
  // the flash has been mapped.
  if (adapter->FlashInfo.MappedAddress) {
    f->NalReadFlash32 = _NalI40eMemReadFlash32;
    f->NalReadFlash16 = _NalI40eMemReadFlash16;
    f->NalReadFlash8 = _NalI40eMemReadFlash8;
  } else if (mode == NAL_FLASH_MODE_BLANK) {
    f->NalReadFlash32 = _NalI40eBitBangReadFlash32;
    f->NalReadFlash16 = _NalI40eBitBangReadFlash16;
    f->NalReadFlash8 = _NalI40eBitBangReadFlash8;
  } else {
    f->NalReadFlash32 = _NalI40eReadFlash32;
    f->NalReadFlash16 = _NalI40eReadFlash16;
    f->NalReadFlash8 = _NalI40eReadFlash8;
  }
  f->NalGetFlashSize = _NalI40eGetFlashSize;
  f->NalGetFlashId = NalGenericSlot(_NalI40eGetFlashId);
  f->NalGetFlashInfo = _NalI40eGetFlashInfo;
  f->NalIsUvlPhySupported = NalGenericSlot(_NalI40eIsUvlPhySupported);
  f->NalAcquireFlashOwnership = _NalI40eAcquireFlashOwnership;
  f->NalReleaseFlashOwnership = _NalI40eReleaseFlashOwnership;
  // The module slots are left out for a blank flash, so on such an adapter they keep what the
  // table held before.
  if (mode != NAL_FLASH_MODE_BLANK) {
    f->NalIsFlashModuleSupported = _NalI40eIsFlashModuleSupported;
    f->NalIsFlashModuleSigned = _NalI40eIsFlashModuleSigned;
    f->NalGetFlashModuleSize = _NalI40eGetFlashModuleSize;
    f->NalGetFlashModuleSizeFromBuffer = _NalI40eGetFlashModuleSizeFromBuffer;
    f->NalGetModuleFromComboImage = _NalI40eGetModuleFromComboImage;
    f->NalGetFlashModulePointerOffset = _NalI40eGetFlashModulePointerOffset;
    f->NalGetFlashModuleOffset = _NalI40eGetFlashModuleOffset;
    f->NalReadFlashModule = _NalI40eReadFlashModule;
  }
  // Direct flash writes are offered in two modes and not on the X722. In the other cases the slots
  // are left untouched, not set to null.
  if ((mode == NAL_FLASH_MODE_DEBUG || mode == NAL_FLASH_MODE_BLANK) && adapter->MacType != NAL_MAC_TYPE_I40E_X722) {
    f->NalWriteFlash32 = _NalI40eEmpWriteFlash32;
    f->NalWriteFlash16 = _NalI40eEmpWriteFlash16;
    f->NalWriteFlash8 = _NalI40eEmpWriteFlash8;
  }
}

}  // namespace

// Takes the flags from the adapter and ignores its second argument, so a caller has to store
// changed flags in InitFlags before calling. The open calls it three times, because the choices
// depend on state that appears step by step: the flags, the flash mode and the flash mapping.
// Slots are overwritten in place and the table is not cleared in between.
NAL_STATUS _NalI40eSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  NAL_INIT_FLAGS flags = adapter->InitFlags;
  uint32_t mode = _NalI40eGetFlashMode(Handle);

  SetupDeviceSlots(adapter, f, flags);
  SetupFirmwareSlots(adapter, f);
  SetupPhyAndLinkSlots(adapter, f, flags);
  SetupDataPathSlots(f);
  if (adapter->PrivateFunctions)
    adapter->PrivateFunctions->Function[NAL_I40E_PRIVATE_SIZE_ENTRY] = NalGenericSlot(_NalI40eGetPrivateRecordSize);
  // A probe with no flags gets the basic slots alone. The NVM and flash groups are added by their
  // own flags, which the open sets as a pair.
  if (flags) SetupAdminQueueSlots(f);
  if (flags & NAL_INIT_FLAG_NVM) SetupNvmSlots(Handle, f, mode);
  if (flags & NAL_INIT_FLAG_FLASH) SetupFlashSlots(adapter, f, mode);
  f->NalWriteFlashStatusRegister = _NalSerialFlashWriteStatusRegister;
  _NalI40eSetupUpdateFunctions(Handle, mode);
  return NAL_SUCCESS;
}

// Opens an adapter whose structure and handle already exist. It allocates the hardware block,
// settles the flags and register path, runs the shared code, maps the flash, and then starts the
// admin queue and the transmit and receive structures. The function table is filled again whenever
// a step changes what it should hold. Once the block is attached, errors leave through Fail, so a
// failed open holds no mapping or memory of its own.
NAL_STATUS _NalI40eInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                     NAL_INIT_FLAGS InitFlags) {
  // Location may still be null here; it is tested further down, after the entry message has been
  // printed.
  uint32_t function = Location ? NalLocationFunction(Location->Address) : 0;
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering %s: PF%d\n", "_NalI40eInitializeAdapter", function);
  NAL_ADAPTER_HANDLE handle = Handle ? *Handle : 0;
  if (!handle || !Location) {
    NalDebugPrint(NAL_DEBUG_INIT, "Invalid adapter handle\n");
    return NAL_INVALID_ADAPTER_HANDLE;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(handle);
  NAL_INIT_FLAGS flags = InitFlags;
  // Drops the flags from bit 8 up on these boards, among them both driverless flags and the LLDP
  // stop. For example, 0x01002020 becomes 0x20, which keeps kAcceptAnyApi.
  if (i40e_board_has(adapter->DeviceId, I40E_BOARD_LOW_INIT_FLAGS)) flags &= 0xFF;
  // Refused before anything is allocated, so there is nothing to undo.
  if (flags & NAL_INIT_FLAG_IO_PORT_ACCESS) return NAL_INVALID_PARAMETER;

  i40e_hw *hw = (i40e_hw *)NAL_ALLOC(sizeof(i40e_hw));
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to allocate adapter interface\n");
    return NAL_RESOURCE_ALLOCATION_FAILED;
  }
  // The cleanup relies on these zeros: FreeHw frees the pointers that are not null, and Fail looks
  // at the queue count to see whether a queue exists.
  memset(hw, 0, sizeof(*hw));
  // Attached before the further allocations, so that Fail can find the block and release it.
  adapter->AdapterInterface = hw;
  hw->pe_sc = NAL_ALLOC(kPeScSize);
  if (!hw->pe_sc) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to allocate RDMA SC interface\n");
    return Fail(adapter, NAL_RESOURCE_ALLOCATION_FAILED);
  }
  memset(hw->pe_sc, 0, kPeScSize);
  hw->pe_sc_hw = NAL_ALLOC(kPeScSize);
  if (!hw->pe_sc_hw) {
    NalDebugPrint(NAL_DEBUG_INIT, "Failed to allocate RDMA SC (HW part) interface\n");
    return Fail(adapter, NAL_RESOURCE_ALLOCATION_FAILED);
  }
  memset(hw->pe_sc_hw, 0, kPeScSize);
  *(NAL_ADAPTER_HANDLE *)hw->pe_sc_hw = handle;

  if (flags & NAL_INIT_FLAG_SETUP_PCI_COMMAND) NalSetupPciCommandRegister(Location, false);
  // Asking for either NVM or flash turns on both, since the two are set up together from here on.
  if (flags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH)) flags |= NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH;
  // The helpers called below read the flags from the adapter and not from this local copy, so the
  // two have to agree.
  adapter->InitFlags = flags;

  if (!_NalI40eSetMacType(handle)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Mac not supported\n");
    return Fail(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
  }
  hw->x722 = adapter->MacType == NAL_MAC_TYPE_I40E_X722;

  if (flags & NAL_INIT_FLAG_PCI_CSR_ACCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "Access to the CSR via PCI Configuration Space I/O is forced\n");
  } else {
    adapter->RegisterSetAddress = _NalI40eGetMemoryAddress(adapter, Device);
    NalDebugPrint(NAL_DEBUG_INIT, "%s: PhysicalAddress=0x%p (0x%p), VirtualAddress=0x%p\n", "_NalI40eGetMemoryAddress",
                  (void *)(uintptr_t)adapter->RegisterSetPhysicalAddress,
                  (void *)(uintptr_t)adapter->RegisterSetPhysicalAddress,
                  (void *)(uintptr_t)adapter->RegisterSetAddress);
    // Without a mapped window the driverless path is still usable, because its register access
    // goes through other functions. That is why a missing mapping forces configuration space only
    // when this is false.
    bool driverless = (flags & kDriverlessForced) || ((flags & kDriverlessIfDriver) && adapter->DriverMode);
    if (!adapter->RegisterSetAddress && !driverless) {
      NalDebugPrint(NAL_DEBUG_INIT,
                    "Device could not get mapped memory address, we switch to "
                    "PCI Configuration Space I/O "
                    "mode\n");
      flags |= NAL_INIT_FLAG_PCI_CSR_ACCESS;
      // Stored again because _NalI40eSetupFunctionMappings and the register accessors look at the
      // adapter's flags.
      adapter->InitFlags = flags;
    }
  }
  // The first filling has to come before the support query below, which goes through a slot set
  // here.
  _NalI40eSetupFunctionMappings(handle, flags);

  if (!(flags & NAL_INIT_FLAG_PCI_CSR_ACCESS)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Hardware physical address: 0x%08x'%08x\n",
                  (uint32_t)(adapter->RegisterSetPhysicalAddress >> 32), (uint32_t)adapter->RegisterSetPhysicalAddress);
    // A failed mapping is not an error: the address stays 0 and Unmap skips it.
    adapter->MsixBarAddress = _NalI40eMapMsiXBar(adapter, Device);
  } else if (!NalIsPciCsrAccessSupported(handle)) {
    NalDebugPrint(NAL_DEBUG_INIT, "PCI CSR access not supported\n");
    return Fail(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
  }

  // The identity, bus position and queue sizes are filled in before the shared code and the admin
  // queue start, as both work from this block.
  hw->back = handle;
  hw->stopped = 1;
  hw->device_id = adapter->DeviceId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->revision_id = adapter->RevisionId;
  hw->debug_mask = 0xFFFFFFFFu;
  hw->bus_device = (uint8_t)NalLocationDevice(Location->Address);
  hw->bus_func = (uint8_t)NalLocationFunction(Location->Address);
  hw->aq.num_arq_entries = I40E_AQ_ENTRIES;
  hw->aq.num_asq_entries = I40E_AQ_ENTRIES;
  hw->aq.arq_buf_size = I40E_AQ_BUF_SIZE;
  hw->aq.asq_buf_size = I40E_AQ_BUF_SIZE;
  hw->aq_up = 0;
  hw->refresh_link_info = 1;

  // Access to NVM or flash without stopping drivers goes over the Tools queue. This choice also
  // makes the capability step leave out the Flex10 close and the switch configuration, which it
  // does on a normal queue.
  if ((flags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH)) && !(flags & NAL_INIT_FLAG_STOP_DRIVERS)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Switch to Tools AQ for EEPROM/NVM access\n");
    hw->aq.tools_queue = 1;
  }

  // Only this one error ends the open; other shared-code errors are passed over and the sequence
  // continues.
  if (i40e_init_shared_code(hw) == I40E_ERR_DEVICE_NOT_SUPPORTED) {
    NalDebugPrint(NAL_DEBUG_INIT, "Device not supported by SharedCode.\n");
    return Fail(adapter, NAL_ADAPTER_INITIALIZATION_FAILED);
  }
  hw->fw_debug = (uint8_t)(rd32(hw, I40E_FW_DEBUG) & 1);
  // Comes after the shared code and the debug read so that these fixed values replace what those
  // found: a shadow RAM size of 32768, a timeout of 18000, and neither blank nor debug mode.
  if ((flags & kDriverlessForced) || ((flags & kDriverlessIfDriver) && adapter->DriverMode == 1)) {
    hw->nvm.sr_size = 32768;
    hw->nvm.timeout = 18000;
    hw->nvm.blank_nvm_mode = 0;
    hw->fw_debug = 0;
  }
  // Filled again because the shared code, the debug bit and the driverless values were not there
  // the first time, and the flash mode is asked for anew on each filling.
  _NalI40eSetupFunctionMappings(handle, flags);

  if (flags & NAL_INIT_FLAG_FLASH) {
    // The flash address is stored and the serial-flash interface prepared before the flash is
    // mapped and identified. Only the last of the three steps has its status checked here.
    _NalI40eStoreFlashAddress(handle);
    _NalI40eInitializeSerialFlashInterface(handle);
    NAL_STATUS status = _NalI40eMapAndIdFlash(handle);
    if (status) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Flash init/mapping failed.\n");
      return Fail(adapter, status);
    }
  }
  // The flash may have been mapped just now, and this filling moves the read slots over to the
  // memory-mapped readers.
  _NalI40eSetupFunctionMappings(handle, flags);

  // A firmware in recovery mode cannot run transmit and receive.
  if (flags & NAL_INIT_FLAG_TXRX) {
    // Starts at 0, and a query that fails is not taken as recovery mode, so the open goes on in
    // that case.
    uint8_t recovery = 0;
    if (_NalI40eGetFirmwareRecoveryMode(handle, &recovery) == NAL_SUCCESS && recovery)
      return Fail(adapter, NAL_ADAPTER_IN_RECOVERY_MODE);
  }
  if (flags & kAqFlags) {
    NAL_STATUS status = _NalI40eInitializeAdminQAndCapabilities(handle);
    if (status) {
      NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialized AQ or get capabilities.\n");
      return Fail(adapter, status);
    }
  }
  // Called whatever the flags are, because it also stores the maximum packet size; it checks the
  // transmit and receive flag itself.
  NAL_STATUS status = _NalI40eInitializeTxRxStructures(handle);
  if (status) {
    NalDebugPrint(NAL_DEBUG_INIT, "ERROR: Failed to initialized Tx/Rx structures.\n");
    // A running queue is first shut down in the regular way. Fail then takes down what is left of
    // it, if its send queue still has entries.
    if (hw->aq_up) _NalI40eShutdownAdminQ(handle);
    return Fail(adapter, status);
  }
  if (_NalI40eFillExternalPhyInfo(handle) != NAL_SUCCESS)
    NalDebugPrint(NAL_DEBUG_INIT, "Warning: Unable to retrieve external PHY information.\n");
  return NAL_SUCCESS;
}

// Reverses the open: traffic stops first, then the admin queue, then the windows are unmapped and
// the memory is freed. The order is needed because stopping the adapter and the queue still uses
// registers and the hardware block. Releasing an adapter that has already been released returns
// success.
NAL_STATUS _NalI40eReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Entering %s\n", "_NalI40eReleaseAdapter");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  i40e_hw *hw = _NalI40eGetHw(Handle);
  if (!adapter || !hw) return NAL_SUCCESS;
  // The link and stop steps are skipped for an adapter opened without transmit and receive, and
  // also when long_timeouts is set. The queue and memory cleanup below runs in either case.
  if ((adapter->InitFlags & NAL_INIT_FLAG_TXRX) && !hw->long_timeouts) {
    if (adapter->InitFlags & kStopLldp) {
      NalDebugPrint(NAL_DEBUG_INIT, "Resetting link before release\n");
      uint32_t speeds = 0;
      NalGetLinkCapabilities(Handle, &speeds);
      // A copy, so the changes for this last link reset do not alter the settings stored in the
      // adapter.
      NAL_LINK_SETTINGS settings = adapter->LinkSettings;
      settings.StructureSize = sizeof(settings);
      settings.AutoNegotiate = 1;
      // If the capability query leaves speeds at zero, 0x8000 is advertised instead, so the reset
      // is not asked for with an empty speed list.
      settings.AdvertisedSpeeds = speeds ? speeds : 0x8000;
      NalResetLink(Handle, (uint64_t)(uintptr_t)&settings, 0);
      NalDebugPrint(NAL_DEBUG_INIT, "Link reset done.\n");
    } else {
      _NalI40eSetLoopbackMode(Handle, 0);
    }
    NalDebugPrint(NAL_DEBUG_INIT, "Stopping adapter\n");
    // Comes while the admin queue is still up; the queue is shut down in the next step.
    NalStopAdapter(Handle);
    NalDebugPrint(NAL_DEBUG_INIT, "Freeing tx/rx resources\n");
  }
  if (hw->aq_up) {
    NalDebugPrint(NAL_DEBUG_INIT, "Shutting down AQ\n");
    NalShutdownAdminQ(Handle);
  }
  // Looks at both directions, so a leftover receive queue is enough to force the takedown.
  if (hw->aq.asq.count || hw->aq.arq.count) {
    // A queue the shutdown could not stop still gives its memory back.
    hw->tools_aq_refs = 0;
    i40e_aq_take_down(hw);
  }
  Unmap(adapter);
  NalDebugPrint(NAL_DEBUG_INIT, "Freeing PE SC structure\n");
  NalDebugPrint(NAL_DEBUG_INIT, "Freeing Adapter Interface\n");
  // Must be last, as the steps above still read hw. It also clears AdapterInterface, which is what
  // makes a repeated release return early.
  FreeHw(adapter);
  return NAL_SUCCESS;
}
