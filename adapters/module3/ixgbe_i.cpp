// NAL module 3: opening a 10-gigabit adapter (MAC type, register window,
// shared-code bring-up without a reset, flash identification from the X540
// on), filling its operation slots, and releasing it.
#include "adapters/module3/ixgbe_i.h"

#include <string.h>

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/module_i.h"
#include "src/nalcsr.h"
#include "src/naldevice_generic.h"
#include "src/efi2/nalos.h"

namespace {

// Both register windows are sizes in bytes: 128 KiB here and 256 KiB for the X550 family.
// RegisterWindow picks between them, and the unmapping must be given the same size as the mapping.
constexpr uint32_t kRegisterWindow = 0x20000;
constexpr uint32_t kRegisterWindowX550 = 0x40000;
// 16 KiB, used to map the MSI-X table's window, to unmap it, and as the size
// _NalIxgbeGetMsiXBarSize reports, so the three stay in step.
constexpr uint32_t kMsixWindow = 0x4000;
// A ceiling, not a promise: the open takes the smaller of this and what NalGetMaximumBufferSize
// allows.
constexpr uint32_t kMaxPacketSize = 16384;
// The open writes this register's complement on an X540 to learn whether it can be written, and
// puts the old value back if it can.
constexpr uint32_t kX540ProbeRegister = 0x5010;
// Set by an open with transmit and receive, cleared by the matching release. The two must stay
// paired, or the controller goes on reporting a loaded driver.
constexpr uint32_t kCtrlExtDriverLoaded = 1u << 28;
// The packed location's byte that marks a virtual function.
constexpr uint32_t kLocationVirtualFunctionShift = 16;
// Used as a mask over both access choices. One bit set forces that kind of access, neither means
// mapped memory, and both together are refused by the open.
constexpr NAL_INIT_FLAGS kRegisterModeFlags = NAL_INIT_FLAG_PCI_CSR_ACCESS | NAL_INIT_FLAG_IO_PORT_ACCESS;
// A virtual function keeps the low eight flag bits. That drops the two base-driver flags below,
// 0x2000 and 0x4000, so such a device does not take the base-driver path through its flags.
constexpr NAL_INIT_FLAGS kVfFlagMask = 0xFF;
// This flag is enough by itself to select the base driver; kBaseDriverMode counts only while the
// adapter's DriverMode is 1.
constexpr NAL_INIT_FLAGS kBaseDriverAccess = 0x00002000u;
constexpr NAL_INIT_FLAGS kBaseDriverMode = 0x00004000u;
// The window probe: an EERD read of word 6 (the PCIe configuration block
// pointer) and then of that block's word 2; each must come back done (bit 1)
// with the start bit (bit 0) clear.
constexpr uint32_t kCsrProbeRegister = 0x10014;
// The word number goes in from bit 2 up and the start bit at bit 0: (6 << 2) | 1 = 0x19.
constexpr uint32_t kCsrProbeFirst = 0x19;
constexpr uint32_t kCsrProbeDone = 0x2, kCsrProbeStart = 0x1;
// Matched by device ID alone, so the open can ask about a virtual function before it has worked
// out the MAC type.
constexpr uint16_t kVfDeviceIds[] = {0x10ED, 0x152E, 0x1515, 0x1530, 0x1564, 0x1565, 0x15A8, 0x15A9, 0x15B4};

// clang-format off
constexpr NAL_MAC_TYPE kNalMacTypes[] = {
    0,                        NAL_MAC_TYPE_IXGBE_82598,    NAL_MAC_TYPE_IXGBE_82599,    NAL_MAC_TYPE_IXGBE_VF,
    NAL_MAC_TYPE_IXGBE_X540,  NAL_MAC_TYPE_IXGBE_VF,       NAL_MAC_TYPE_IXGBE_X550,     NAL_MAC_TYPE_IXGBE_X550EM_X,
    NAL_MAC_TYPE_IXGBE_X550EM_A, NAL_MAC_TYPE_IXGBE_VF,    NAL_MAC_TYPE_IXGBE_VF,       NAL_MAC_TYPE_IXGBE_VF,
};
// clang-format on

constexpr uint32_t kLocationFunctionMask = 0xE000, kLocationFunction1 = 0x2000;
// The bypass controls sit in ESDP, two pins each.
constexpr NAL_IXGBE_BYPASS_MAP kBypassMap82599 = {{{1, 256}, {128, 32768}, {64, 16384}}, {32, 32, 32}};
// In both maps the second value of a pair is the first shifted left by eight, for example 8 and
// 2048, or 128 and 32768. A new map should keep that relation.
constexpr NAL_IXGBE_BYPASS_MAP kBypassMapX540 = {{{8, 2048}, {2, 512}, {1, 256}}, {32, 32, 32}};
// The bypass boards, by device ID, and where their controls sit.
struct BypassBoard {
  // Compared with the adapter's own device ID; the first match ends the search.
  uint16_t DeviceId;
  const NAL_IXGBE_BYPASS_MAP *Map;
};
constexpr BypassBoard kBypassBoards[] = {{0x155C, &kBypassMapX540}, {0x155D, &kBypassMap82599}};

// An inclusive range test, so it relies on the numeric order of the NAL_MAC_TYPE constants. A type
// added between the two ends is counted in without a change here.
bool Is82599OrLater(NAL_MAC_TYPE t) { return t >= NAL_MAC_TYPE_IXGBE_82599 && t <= NAL_MAC_TYPE_IXGBE_X550EM_A; }

// A virtual function has nothing of its own to reset.
NAL_STATUS _NalIxgbeResetStub(NAL_ADAPTER_HANDLE) { return NAL_SUCCESS; }

// Depends on MacType, which must be settled before the mapping and stay the same until the
// unmapping. Otherwise the two would work with different sizes.
uint32_t RegisterWindow(NAL_MAC_TYPE type) {
  return _NalIxgbeIsX550Family(type) ? kRegisterWindowX550 : kRegisterWindow;
}

// The physical address is an argument of the unmapping, so it is cleared afterwards. The zeroed
// virtual address makes a second call skip the unmapping and lets _NalIxgbeMapRegisterSet map
// afresh.
void UnmapRegisterSet(NAL_ADAPTER_STRUCTURE *adapter) {
  if (adapter->RegisterSetAddress)
    NalUnmapAddress((void *)(uintptr_t)adapter->RegisterSetAddress, adapter->RegisterSetPhysicalAddress,
                    RegisterWindow(adapter->MacType));
  adapter->RegisterSetAddress = 0;
  adapter->RegisterSetPhysicalAddress = 0;
}

}  // namespace

// Reads the status register straight from the mapped address and not through the adapter's
// register slots, because the open calls this before the slots are filled. RegisterSetAddress must
// therefore be nonzero on entry.
bool _NalIxgbeTestRegisterAccess(NAL_ADAPTER_HANDLE Handle) {
  uint32_t status =
      NalReadMappedMemory32(Handle, _NalHandleToStructurePointer(Handle)->RegisterSetAddress + IXGBE_STATUS);
  // On PCI, a read that no device answers comes back as all ones, so this value is taken as a dead
  // window and not as a real status.
  if (status == 0xFFFFFFFF) {
    NalDebugPrint(NAL_DEBUG_INIT,
                  "_NalIxgbeTestRegisterAccess: Cannot access to registers - the read register value is 0x%X\n",
                  status);
    return false;
  }
  return true;
}

// Reports no status; callers look at RegisterSetAddress, which is left at 0 when the mapping or
// its test read fails. An existing mapping is kept as it is, which lets
// _NalIxgbeForceAccessToFlashByRegisters call this on an open adapter. MacType must already be
// set, since it decides the size.
void _NalIxgbeMapRegisterSet(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  adapter->RegisterSetPhysicalAddress = NalGetDeviceBarAddress(Device, 0, NAL_BAR_TYPE_MEMORY);
  if (adapter->RegisterSetAddress == 0 && adapter->RegisterSetPhysicalAddress != 0) {
    void *va = NULL;
    uint32_t size = RegisterWindow(adapter->MacType);
    // Success with a null pointer is treated as a failure too, because address 0 means "not
    // mapped" throughout this code.
    if (NalMapPhysicalAddress(&va, adapter->RegisterSetPhysicalAddress, &size) == NAL_SUCCESS && va != NULL) {
      adapter->RegisterSetAddress = (uint64_t)(uintptr_t)va;
      // A window that answers all ones is dropped: the fallback decides.
      if (!_NalIxgbeTestRegisterAccess(Handle)) UnmapRegisterSet(adapter);
    } else {
      adapter->RegisterSetPhysicalAddress = 0;
    }
  }
  NalDebugPrint(NAL_DEBUG_INIT, "Hardware physical address: 0x%08x'%08x\n",
                (uint32_t)(adapter->RegisterSetPhysicalAddress >> 32), (uint32_t)adapter->RegisterSetPhysicalAddress);
}

// The 82598 is asked for BAR index 2 first and falls back to index 1 if that yields nothing; other
// types go straight to index 1. A device without such a BAR is accepted, and the open carries on.
void _NalIxgbeMapMsiXBar(NAL_ADAPTER_HANDLE Handle, const NAL_DEVICE *Device) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint64_t physical = 0;
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_82598) physical = NalGetDeviceBarAddress(Device, 2, NAL_BAR_TYPE_MEMORY);
  if (physical == 0) physical = NalGetDeviceBarAddress(Device, 1, NAL_BAR_TYPE_MEMORY);
  adapter->MsixBarPhysicalAddress = physical;
  if (physical == 0) return;
  void *va = NULL;
  uint32_t size = kMsixWindow;
  // A failed mapping does not stop the open. MsixBarAddress is simply not set, and that field, not
  // the physical address, is what later code tests.
  if (NalMapPhysicalAddress(&va, physical, &size) == NAL_SUCCESS) adapter->MsixBarAddress = (uint64_t)(uintptr_t)va;
}

namespace {

// One queue's memory; its fields are zeroed, so freeing twice is harmless.
void FreeQueue(NAL_IXGBE_QUEUE *q, bool Transmit) {
  if (q->Descriptors) {
    NalDebugPrint(NAL_DEBUG_RELEASE, Transmit ? "Freeing TX descriptors.\n" : "Freeing RX descriptors.\n");
    NAL_FREE(q->Descriptors);
  }
  if (q->HeadWriteBack) {
    NalDebugPrint(NAL_DEBUG_RELEASE, "Freeing TX Head write-back memory.\n");
    NAL_FREE(q->HeadWriteBack);
  }
  if (q->Buffers) {
    if (!Transmit) NalDebugPrint(NAL_DEBUG_RELEASE, "Freeing RX buffers.\n");
    // The buffers go before the array that holds their addresses. BufferCount must match the
    // array's length, since it is the loop's only bound.
    for (uint32_t b = 0; b < q->BufferCount; b++) NAL_FREE(q->Buffers[b]);
    NAL_FREE(q->Buffers);
  }
  // Just the array of references is freed. The buffers it names belong to the adapter's transmit
  // pool, which FreeTransmitQueues frees once the queues are done.
  if (q->TransmitBuffers) NAL_FREE(q->TransmitBuffers);
  memset(q, 0, sizeof(*q));
}

// The null test matters because a failed allocation leaves RxQueues null while RxQueueCount stays
// nonzero. The record array itself survives this call, so the queues can be set up again; TearDown
// frees it.
void FreeReceiveQueues(NAL_IXGBE_ADAPTER_INTERFACE *block) {
  for (uint32_t i = 0; block->RxQueues && i < block->RxQueueCount; i++) FreeQueue(&block->RxQueues[i], false);
}

// Every transmit queue's memory, then the transmit-buffer pool.
void FreeTransmitQueues(NAL_ADAPTER_HANDLE Handle, NAL_IXGBE_ADAPTER_INTERFACE *block) {
  // The per-queue call finds the block again through the handle and checks for a missing record
  // array, so this loop need not. It does mean AdapterInterface must still be set when this runs.
  for (uint32_t i = 0; i < block->TxQueueCount; i++) _NalIxgbeFreeTransmitQueueResources(Handle, i);
  _NalFreeTransmitBuffers(_NalHandleToStructurePointer(Handle));
}

// Everything the open set up, undone in reverse; the release and a failed
// open share it.
void TearDown(NAL_ADAPTER_HANDLE Handle) {
  // Also copes with an open that stopped halfway. The block was zeroed when it was allocated, so
  // queue counts and pointers not yet filled read as zero and their loops do nothing.
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_IXGBE_ADAPTER_INTERFACE *block = (NAL_IXGBE_ADAPTER_INTERFACE *)adapter->AdapterInterface;
  if (block) {
    NalDebugPrint(NAL_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    FreeTransmitQueues(Handle, block);
    FreeReceiveQueues(block);
    // The record arrays can go only now: the two calls above walk them to reach the descriptors
    // and buffers they own.
    NAL_FREE(block->TxQueues);
    NAL_FREE(block->RxQueues);
    block->TxQueues = NULL;
    block->RxQueues = NULL;
  }
  NalDebugPrint(NAL_DEBUG_RELEASE, "Unmapping register set\n");
  UnmapRegisterSet(adapter);
  if (adapter->MsixBarAddress)
    NalUnmapAddress((void *)(uintptr_t)adapter->MsixBarAddress, adapter->MsixBarPhysicalAddress, kMsixWindow);
  // Cleared so that another teardown of the same adapter does not unmap the window twice.
  adapter->MsixBarAddress = 0;
  NalDebugPrint(NAL_DEBUG_RELEASE, "Unmapping flash BAR\n");
  _NalIxgbeUnmapFlash(Handle);
  NalDebugPrint(NAL_DEBUG_RELEASE, "Freeing Adapter Interface\n");
  // The block goes last because the queue release above reaches it through the handle. Pointers
  // handed out by _NalIxgbeGetInterface and _NalIxgbeGetHw dangle from here on.
  NAL_FREE(block);
  // With this null, _NalIxgbeGetInterface reports the adapter as closed and a repeated release
  // returns at once.
  adapter->AdapterInterface = NULL;
}

// For failures after the block has been stored in the adapter. The status passes through
// unchanged, so the open can undo its work and return in one statement. The handle and its adapter
// structure are left to the caller.
NAL_STATUS FailInitialization(NAL_ADAPTER_HANDLE Handle, NAL_STATUS status) {
  TearDown(Handle);
  return status;
}

}  // namespace

// Needs MacType and RevisionId. Worked through: an 82598 gets 0x10205D | 0x8000 = 0x10A05D, an
// 82599 of revision 2 gets 0x7FFFE05D, and an X550 gets 0x5FFFE05D.
void _NalIxgbeSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  uint32_t modes;
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_82598 || adapter->MacType == NAL_MAC_TYPE_IXGBE_VF) {
    modes = 0x10205D;
  } else {
    modes = (adapter->MacType == NAL_MAC_TYPE_IXGBE_82599 && adapter->RevisionId == 2) ? 0x7FFF605D : 0x0FFF605D;
    // The addition acts as an OR: the top four bits of 0x0FFF605D are clear, so bits 28 and 30 are
    // set without a carry. The X550EM types do not get these two bits.
    if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X550) modes += 0x50000000;
  }
  // Bit 15 is missing from the constants above and is added here for every type.
  adapter->OffloadModesSupported = modes | 0x8000;
}

// Reads the register first so that its other bits survive the write. Does nothing on an adapter
// that is not open. _NalIxgbeReleaseAdapter clears the bit again.
void _NalIxgbeSetDriverLoadBit(NAL_ADAPTER_HANDLE Handle) {
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return;
  IXGBE_WRITE_REG(hw, IXGBE_CTRL_EXT, IXGBE_READ_REG(hw, IXGBE_CTRL_EXT) | kCtrlExtDriverLoaded);
}

namespace {

// Must follow ixgbe_init_shared_code, because the queue counts are read from the shared-code
// structure. Only the zeroed records are made here; descriptors and buffers are not. A failed
// allocation is not reported: the pointer stays null beside a nonzero count, so users of the
// records must test the pointer and not the count.
void AllocateQueueRecords(NAL_IXGBE_ADAPTER_INTERFACE *block, NAL_MAC_TYPE type) {
  block->TxQueueCount = ixgbe_get_num_of_tx_queues(&block->Hw);
  block->RxQueueCount = ixgbe_get_num_of_rx_queues(&block->Hw);
  NalDebugPrint(NAL_DEBUG_INIT, "Queue Counts: Tx = %d, Rx = %d\n", (int)block->TxQueueCount, (int)block->RxQueueCount);
  if (block->TxQueueCount) {
    block->TxQueues = (NAL_IXGBE_QUEUE *)NAL_ALLOC(sizeof(NAL_IXGBE_QUEUE) * block->TxQueueCount);
    if (block->TxQueues) memset(block->TxQueues, 0, sizeof(NAL_IXGBE_QUEUE) * block->TxQueueCount);
  }
  if (block->RxQueueCount) {
    block->RxQueues = (NAL_IXGBE_QUEUE *)NAL_ALLOC(sizeof(NAL_IXGBE_QUEUE) * block->RxQueueCount);
    if (block->RxQueues) memset(block->RxQueues, 0, sizeof(NAL_IXGBE_QUEUE) * block->RxQueueCount);
  }
  block->CurrentTxQueue = 0;
  block->CurrentRxQueue = 0;
  // In bytes: 320 KiB for the 82598 and 160 KiB for the others. The second buffer, 384 KiB, exists
  // from the X540 on and is 0 before it.
  block->FirstPacketBufferSize = type == NAL_MAC_TYPE_IXGBE_82598 ? 0x50000 : 0x28000;
  block->SecondPacketBufferSize = _NalIxgbeIsX540OrLater(type) ? 0x60000 : 0;
  if (type == NAL_MAC_TYPE_IXGBE_82598) {
    // On the 82598 the sizes grow with the queue count at 1024 per queue, so 32 transmit queues
    // give 32768. Later types use fixed sizes, whatever the count.
    block->InternalMemorySize[0] = block->TxQueueCount * 1024;
    block->InternalMemorySize[1] = block->RxQueueCount * 1024;
  } else {
    block->InternalMemorySize[0] = 0x14000;
    block->InternalMemorySize[1] = 2160;
  }
}

// Low bits of 2 pass; 0 (not finished) and 3 (start still set) do not. A device that is not there
// reads as all ones, which also fails because the start bit is then set.
bool IsProbeAnswerDone(uint32_t value) { return (value & kCsrProbeDone) && !(value & kCsrProbeStart); }

// The register access the open ends with: memory, the configuration-space
// window when the device answers through it, or port I/O.
NAL_STATUS ChooseAccessMode(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS *Flags) {
  // Works down a list. Mapped memory is kept if it exists and no other access was forced, and the
  // base-driver modes are accepted even without a mapping. Otherwise configuration space is tried
  // and then port I/O, in that order even if the caller asked for port I/O. The caller's flags
  // change only when a fallback succeeds, while adapter->InitFlags follows each attempt.
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_INIT_FLAGS flags = *Flags;
  bool fallback = adapter->RegisterSetAddress == 0 || (flags & kRegisterModeFlags);
  if (!fallback || (flags & kBaseDriverAccess) || (adapter->DriverMode == 1 && (flags & kBaseDriverMode)))
    return NAL_SUCCESS;
  NalDebugPrint(NAL_DEBUG_INIT,
                "Device could not get mapped memory address or access CSR via PCI I/O or Port I/O was forced\n");
  flags = (flags & ~NAL_INIT_FLAG_IO_PORT_ACCESS) | NAL_INIT_FLAG_PCI_CSR_ACCESS;
  adapter->InitFlags = flags;
  // The slots are filled before the question is put, because the support check has a slot of its
  // own, set only under the configuration-space flag and from the X540 on.
  _NalIxgbeSetupFunctionMappings(Handle, flags);
  if (NalIsPciCsrAccessSupported(Handle)) {
    *Flags = flags;
    return NAL_SUCCESS;
  }
  flags = (flags & ~NAL_INIT_FLAG_PCI_CSR_ACCESS) | NAL_INIT_FLAG_IO_PORT_ACCESS;
  adapter->InitFlags = flags;
  // Fills the slots again for port I/O, which also resets the support slot the first attempt may
  // have set.
  _NalIxgbeSetupFunctionMappings(Handle, flags);
  // Port I/O is the last resort, so a device without an I/O base cannot be opened. The open must
  // have stored IoPortBase before calling this.
  if (adapter->IoPortBase == 0) return NAL_ADAPTER_INITIALIZATION_FAILED;
  *Flags = flags;
  return NAL_SUCCESS;
}

}  // namespace

// Returns 0 both for an adapter that is not open and for one without a mapped window. In the first
// case *PhysicalAddress is not written, so callers should preset it.
uint64_t _NalIxgbeGetRegisterSetAddress(NAL_ADAPTER_HANDLE Handle, uint64_t *PhysicalAddress) {
  if (!_NalIxgbeGetInterface(Handle)) return 0;
  const NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (PhysicalAddress) *PhysicalAddress = adapter->RegisterSetPhysicalAddress;
  return adapter->RegisterSetAddress;
}

// The size is that of the mapped window, not of the BAR the device reports.
uint32_t _NalIxgbeGetMsiXBarSize(NAL_ADAPTER_HANDLE Handle) {
  if (!_NalIxgbeGetInterface(Handle)) return 0;
  // Only what the open mapped can be reached.
  return _NalHandleToStructurePointer(Handle)->MsixBarAddress ? kMsixWindow : 0;
}

// A match needs both a listed device ID and function 1. The mask 0xE000 keeps bits 13 to 15, so a
// location of 0x2300 passes and 0x0300 does not. Without a match BypassAdapter keeps the false it
// got when the block was zeroed.
void _NalIxgbeDetectBypassAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return;
  const NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if ((adapter->Location.Address & kLocationFunctionMask) != kLocationFunction1) return;
  for (const BypassBoard &board : kBypassBoards) {
    if (board.DeviceId != adapter->DeviceId) continue;
    // The map is copied into the block, so changing the adapter's copy leaves the shared constant
    // alone.
    block->Bypass = *board.Map;
    block->BypassAdapter = true;
    return;
  }
}

// Has to come before register access through configuration space; the probe below calls it ahead
// of its first write.
void _NalIxgbeConfigureCsrViaPciIo(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Configure registers for Access to the CSR via PCI I/O Configuration Space\n");
  _NalSetPciCsrWindow(_NalHandleToStructurePointer(Handle));
}

// Tries the path out instead of trusting the MAC type alone: two EEPROM reads are run through
// configuration space and both must finish. The configuration-space functions are called directly,
// not through the adapter's register slots, so the answer does not depend on which access is
// selected at the moment.
bool _NalIxgbeIsCsrAccessViaPciIoAllowed(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  if (!NAL_IS_HANDLE_VALID(Handle)) return false;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!_NalIxgbeIsX540OrLater(adapter->MacType)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Access to CSR vis I/O PCI is not supported for this device\n");
    return false;
  }
  _NalIxgbeConfigureCsrViaPciIo(Handle);
  NalDebugPrint(NAL_DEBUG_INIT, "Set #%08x in #%08x CSR reg\n", kCsrProbeFirst, kCsrProbeRegister);
  if (_NalWriteCsrThroughPciConfig(Handle, kCsrProbeRegister, kCsrProbeFirst) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: PCIe Gen Config WR error #%08x\n", kCsrProbeFirst);
    return false;
  }
  uint32_t value = 0;
  if (_NalReadCsrThroughPciConfig(Handle, kCsrProbeRegister, &value) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: PCIe Gen Config RD error #%08x\n", value);
    return false;
  }
  NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: PCIe Gen Config #%08X\n", value);
  // The answer's upper half is used as a pointer next, so an unfinished read must stop here. The
  // register is read once, with no polling.
  if (!IsProbeAnswerDone(value)) return false;
  // The data sits in bits 16 to 31. Shifting by 14 leaves it multiplied by four, in the
  // word-number field, and the mask drops the stray low bits. Adding 9 = (2 << 2) | 1 moves on two
  // words and sets the start bit. For an answer of 0x00500002 the pointer is 0x50, and the result
  // is 0x140 + 9 = 0x149, a read of word 0x52.
  const uint32_t second = ((value >> 14) & 0x3FFFC) + 9;
  if (_NalWriteCsrThroughPciConfig(Handle, kCsrProbeRegister, second) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: PCIe Config Word 2 WR error #%08x\n", second);
    return false;
  }
  if (_NalReadCsrThroughPciConfig(Handle, kCsrProbeRegister, &value) != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_INIT, "CSR via PCI I/O: PCIe Config Word 2 RD error (#%08x)\n", value);
    return false;
  }
  return IsProbeAnswerDone(value);
}

// Runs after the shared code is set up, which it asks for the capabilities. The speed goes into
// one of two fields, depending on autonegotiation, and the other gets 0xFFFF to mark it as not in
// use.
void _NalIxgbeSetDefaultLinkSettings(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
  if (!hw) return;
  NAL_LINK_SETTINGS *link = &adapter->LinkSettings;
  memset(link, 0, sizeof(*link));
  link->StructureSize = sizeof(NAL_LINK_SETTINGS);
  adapter->LoopbackMode = 0;
  // Both are preset because the result of the query below is not examined; they hold defined
  // values even if the query writes nothing.
  uint32_t speed = 0;
  bool autoneg = false;
  ixgbe_get_link_capabilities(hw, &speed, &autoneg);
  link->AutoNegotiate = autoneg ? 1 : 0;
  if (autoneg) {
    link->AdvertisedSpeeds = speed;
    link->ForcedSpeed = 0xFFFF;
  } else {
    link->ForcedSpeed = speed;
    link->AdvertisedSpeeds = 0xFFFF;
  }
}

// The common gate for the functions here: null means either an invalid handle or an adapter whose
// open has not run or whose release has. Callers must test the result before using it.
NAL_IXGBE_ADAPTER_INTERFACE *_NalIxgbeGetInterface(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NULL;
  return (NAL_IXGBE_ADAPTER_INTERFACE *)_NalHandleToStructurePointer(Handle)->AdapterInterface;
}

// Points inside the adapter's block and is not a separate allocation, so it must not be freed and
// is good only until the release.
ixgbe_hw *_NalIxgbeGetHw(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  return block ? &block->Hw : NULL;
}

bool _NalIxgbeIsVfDeviceId(uint16_t DeviceId) { return ixgbe_device_listed(kVfDeviceIds, DeviceId); }

// Works from the ID fields alone, so the caller must fill them first. 0 stands for "not one of
// ours": another vendor, a device ID the shared code rejects, or a type beyond the table.
NAL_MAC_TYPE _NalIxgbeGetMacTypeFromSharedCode(ixgbe_hw *hw) {
  hw->mac.type = ixgbe_mac_unknown;
  if (hw->vendor_id != 0x8086) return 0;
  if (ixgbe_set_mac_type(hw) != IXGBE_SUCCESS) return 0;
  // The shared code's own type number is the index, so the table must keep that enumeration's
  // order. The bounds test turns a type added there but not here into 0 and prevents a read past
  // the end.
  return hw->mac.type < sizeof(kNalMacTypes) / sizeof(kNalMacTypes[0]) ? kNalMacTypes[hw->mac.type] : 0;
}

NAL_MAC_TYPE _NalIxgbeGetMacTypeFromPci(PCI_DEVICE *PciDevice) {
  if (PciDevice == NULL) return 0;
  NAL_DEVICE_IDS ids;
  NalGetDeviceIdsFromPciDevice(PciDevice, &ids);
  // A structure of its own on the stack: the registry asks before any
  // adapter exists.
  static constexpr ixgbe_hw kBlank = {};
  // Starts from zeros so that fields other than the five IDs are defined. The register address
  // stays 0, so this structure serves for identification and not for register access.
  ixgbe_hw hw = kBlank;
  hw.vendor_id = ids.VendorId;
  hw.device_id = ids.DeviceId;
  hw.subsystem_vendor_id = ids.SubsystemVendorId;
  hw.subsystem_device_id = ids.SubsystemId;
  hw.revision_id = ids.RevisionId;
  return _NalIxgbeGetMacTypeFromSharedCode(&hw);
}

// Uses a temporary structure because the open prepares the one in the block later, after mapping.
// MacType is stored even when it is 0, so a failed lookup also overwrites the old value.
bool _NalIxgbeGetMacTypeFromAdapter(NAL_ADAPTER_HANDLE Handle) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  ixgbe_hw *hw = (ixgbe_hw *)NAL_ALLOC(sizeof(ixgbe_hw));
  if (!hw) {
    NalDebugPrint(NAL_DEBUG_DMA, "ixgbe_hw mem allocation failed!");
    return false;
  }
  memset(hw, 0, sizeof(*hw));
  hw->device_id = adapter->DeviceId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->revision_id = adapter->RevisionId;
  adapter->MacType = _NalIxgbeGetMacTypeFromSharedCode(hw);
  NAL_FREE(hw);
  return adapter->MacType != 0;
}

uint32_t _NalIxgbeGetModuleNumber(NAL_ADAPTER_HANDLE) { return NAL_IXGBE_MODULE_NUMBER; }

uint32_t _NalIxgbeGetTxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  return block ? block->TxQueueCount : 0;
}

// A queue number out of range, or records that were not allocated, are passed over silently. The
// record is zeroed but stays in its array, and the queue count does not change.
void _NalIxgbeFreeTransmitQueueResources(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (block && block->TxQueues && Queue < block->TxQueueCount) FreeQueue(&block->TxQueues[Queue], true);
}

// After a reset no descriptor owns a packet: every transmit buffer a queue
// record holds goes back to the pool, and the record's entry reads free.
void _NalIxgbeResetTransmitQueueRecords(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block || !block->TxQueues) return;
  for (uint32_t q = 0; q < block->TxQueueCount; q++) {
    NAL_IXGBE_QUEUE *queue = &block->TxQueues[q];
    // The array is tested in the loop condition, so a queue that has not been set up for sending
    // is skipped.
    for (uint32_t b = 0; queue->TransmitBuffers && b < queue->TransmitBufferCount; b++) {
      if (queue->TransmitBuffers[b] != NAL_NO_TRANSMIT_BUFFER)
        _NalReleaseTransmitBuffer(_NalHandleToStructurePointer(Handle), &queue->TransmitBuffers[b], q);
      // Written after the release, which is given the address of this very entry and needs the
      // buffer still named in it.
      queue->TransmitBuffers[b] = NAL_NO_TRANSMIT_BUFFER;
    }
  }
}

uint32_t _NalIxgbeGetRxQueueCount(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  return block ? block->RxQueueCount : 0;
}

// Frees what the queues own and the transmit pool, but keeps the queue records and their count, so
// the adapter stays open and can be set up for sending again.
NAL_STATUS _NalIxgbeFreeTransmitResources(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  FreeTransmitQueues(Handle, block);
  return NAL_SUCCESS;
}

NAL_STATUS _NalIxgbeFreeReceiveResources(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  FreeReceiveQueues(block);
  return NAL_SUCCESS;
}

// Unlike a closed adapter, a queue number out of range is not an error: nothing is freed and
// success is returned.
NAL_STATUS _NalIxgbeFreeReceiveResourcesPerQueue(NAL_ADAPTER_HANDLE Handle, uint32_t Queue) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  if (!block) return NAL_INVALID_ADAPTER_HANDLE;
  if (block->RxQueues && Queue < block->RxQueueCount) FreeQueue(&block->RxQueues[Queue], false);
  return NAL_SUCCESS;
}

namespace {

// Life cycle, register, PHY and I2C access, interrupts and queues.
void SetupAccessSlots(NAL_ADAPTER_FUNCTIONS *f) {
  // This and the next three functions store without conditions and form the base layer. The
  // functions that depend on flags or MAC type must run after them, or their choices would be
  // overwritten.
  f->NalSetupFunctionMappings = _NalIxgbeSetupFunctionMappings;
  f->NalModuleInitializeAdapter = _NalIxgbeInitializeAdapter;
  f->NalReleaseAdapter = _NalIxgbeReleaseAdapter;
  f->NalForceAccessToFlashByRegisters = NalGenericSlot(_NalIxgbeForceAccessToFlashByRegisters);
  f->NalGetModuleNumber = _NalIxgbeGetModuleNumber;

  f->NalReadMacRegister32 = _NalIxgbeReadMacRegister32;
  f->NalWriteMacRegister32 = _NalIxgbeWriteMacRegister32;
  // Cleared on purpose, since the mapping can run more than once: a choice of configuration space
  // from an earlier run must not outlive a change to another access mode.
  f->NalIsPciCsrAccessSupported = NULL;
  f->NalGetPortIoBase = _NalIxgbeGetPortIoBase;
  f->NalGetPhyAddress = _NalIxgbeGetPhyAddress;
  f->NalSetPhyAddress = _NalIxgbeSetPhyAddress;
  f->NalGetPhyId = _NalIxgbeGetPhyId;
  f->NalReadPhyRegister16 = _NalIxgbeReadPhyRegister16;
  f->NalWritePhyRegister16 = _NalIxgbeWritePhyRegister16;
  f->NalReadPhyRegister16Ex = _NalIxgbeReadPhyRegister16Ex;
  f->NalWritePhyRegister16Ex = _NalIxgbeWritePhyRegister16Ex;
  f->NalReadI2CEeprom8 = _NalIxgbeReadI2CEeprom8;
  f->NalWriteI2CEeprom8 = _NalIxgbeWriteI2CEeprom8;
  f->NalReadI2CByte = _NalIxgbeReadI2CByte;
  f->NalWriteI2CByte = _NalIxgbeWriteI2CByte;
  f->NalReadI2CCombined = _NalIxgbeReadI2CCombined;
  f->NalWriteI2CCombined = _NalIxgbeWriteI2CCombined;
  f->NalReadAnalogRegister8 = _NalIxgbeReadAnalogRegister8;
  f->NalWriteAnalogRegister8 = _NalIxgbeWriteAnalogRegister8;
  f->NalGetPhyFirmwareVersion = _NalIxgbeGetPhyFirmwareVersion;
  f->NalResetPhy = _NalIxgbeResetPhy;
  f->NalStopAdapter = _NalIxgbeStopAdapter;
  f->NalSetInterrupts = _NalIxgbeSetInterrupts;

  f->NalFreeTransmitResources = _NalIxgbeFreeTransmitResources;
  f->NalFreeReceiveResources = _NalIxgbeFreeReceiveResources;
  f->NalFreeReceiveResourcesPerQueue = _NalIxgbeFreeReceiveResourcesPerQueue;
  f->NalGetTxQueueCount = _NalIxgbeGetTxQueueCount;
  f->NalGetRxQueueCount = _NalIxgbeGetRxQueueCount;
  f->NalReadAdapterMacAddress = _NalIxgbeReadAdapterMacAddress;
}

// Start, reset, link, statistics and the small getters.
void SetupRuntimeSlots(NAL_ADAPTER_FUNCTIONS *f) {
  f->NalStartAdapter = NalIxgbeStartAdapter;
  // The ordinary reset; SetupMacTypeSlots replaces it with a stub for virtual-function device IDs.
  f->NalResetAdapter = _NalIxgbeResetAdapter;
  f->NalSetRegisterAccessMode = _NalIxgbeSetRegisterAccessMode;
  f->NalSetAdapterLed = _NalIxgbeSetLed;
  f->NalBlinkLeds = _NalIxgbeBlinkLedsSlot;
  f->NalGetHwFlag = _NalIxgbeGetHwFlag;
  f->NalAcquirePhyInterfaceOwnership = _NalIxgbeAcquirePhyInterfaceOwnership;
  f->NalReleasePhyInterfaceOwnership = _NalIxgbeReleasePhyInterfaceOwnership;
  f->NalResetLink = NalIxgbeResetLink;
  f->NalGetLinkCapabilities = _NalIxgbeGetLinkCapabilities;
  f->NalGetLinkState = NalIxgbeGetLinkState;
  f->NalGetLinkSettings = _NalIxgbeGetLinkSettings;
  f->NalIsLinkStateChanged = _NalIxgbeHasLinkStatusChanged;
  f->NalGetFlowControlPauseTime = NalGenericSlot(_NalIxgbeGetFlowControlPauseTime);
  f->NalSetFlowControlPauseTime = NalGenericSlot(_NalIxgbeSetFlowControlPauseTime);
  f->NalGetMaxPacketSize = _NalIxgbeGetMaxPacketSize;
  f->NalReadPbaNumber = NalGenericSlot(_NalIxgbeReadPbaNumber);
  f->NalReadPartNumberString = NalGenericSlot(_NalIxgbeReadPartNumberString);
  f->NalClearAdapterStatistics = _NalIxgbeClearAdapterStatistics;
  f->NalGetMediaType = _NalIxgbeGetMediaType;
  f->NalGetSfpType = _NalIxgbeGetSfpType;
  f->NalGetSupportedPhysicalLayer = _NalIxgbeGetSupportedPhysicalLayer;
  f->NalSetAdapterMacAddress = _NalIxgbeSetAdapterMacAddress;
  f->NalGetFifoSize = _NalIxgbeGetFifoSize;
  f->NalGetInternalMemoryRange = NalGenericSlot(_NalIxgbeGetInternalMemoryRegionRange);
  f->NalGetMsixVectorMask = _NalIxgbeGetMsiXVectorMask;
  f->NalGetReceiveAddressCount = _NalIxgbeGetRarEntryCount;
  f->NalIsOffloadBit17Supported = NalGenericSlot(_NalIxgbeIsOffloadBit17Supported);
  f->NalGetDescriptorCacheSize = _NalIxgbeGetInternalMemorySize;
  f->NalGetDescriptorCacheRange = _NalIxgbeGetInternalMemoryRange;
  f->NalUpdatePacketCounters = _NalIxgbeUpdatePacketCounters;
  f->NalGetHwStatFailures = _NalIxgbeGetHwStatFailures;
}

// The EEPROM, its checksum and the words kept in it.
void SetupEepromSlots(NAL_ADAPTER_FUNCTIONS *f) {
  f->NalGetEepromSize = _NalIxgbeGetEepromSize;
  f->NalReadEeprom16 = _NalIxgbeReadEeprom16;
  f->NalReadEepromBuffer16 = _NalIxgbeReadEepromBuffer16;
  f->NalWriteEeprom16 = _NalIxgbeWriteEeprom16;
  f->NalWriteEepromBuffer16 = _NalIxgbeWriteEepromBuffer16;
  f->NalUpdateEepromChecksum = _NalIxgbeUpdateEepromChecksum;
  f->NalReadCommittedEepromBuffer16 = _NalIxgbeReadCommittedEepromBuffer16;
  f->NalCalculateEepromChecksum = _NalIxgbeCalculateEepromChecksum;
  f->NalVerifyEepromChecksum = _NalIxgbeVerifyEepromChecksum;
  f->NalManuallyDetectEeprom = NalGenericSlot(_NalIxgbeManuallyDetectEeprom);
  f->NalCalculateEepromSizeWord = _NalIxgbeCalculateEepromSizeWord;
  f->NalWriteEepromImage = _NalIxgbeWriteEepromImage;
  f->NalWriteSharedEepromImage = _NalIxgbeWriteSharedEepromImage;
  f->NalWriteEepromImageKeepConfig = NalGenericSlot(NalIxgbeWriteEepromImageKeepConfig);
  f->NalWriteEepromImageToBuffer = NalGenericSlot(_NalIxgbeWriteEepromImageToBuffer);
  f->NalReadMacAddressByIndex = _NalIxgbeReadMacAddressByIndex;
  f->NalReadETrackId = _NalIxgbeReadETrackId;
  f->NalWriteETrackId = _NalIxgbeWriteETrackId;
  f->NalGetLanPort = _NalIxgbeGetLanPort;
  f->NalUpdateFirmwareChecksums = _NalIxgbeUpdateFirmwareChecksums;
  f->NalGetEepromAccessType = NalGenericSlot(_NalIxgbeGetEepromAccessType);
  f->NalReadMacAddressFromEeprom = _NalIxgbeReadMacAddressFromEeprom;
  f->NalWriteMacAddressToEeprom = _NalIxgbeWriteMacAddressToEeprom;
  f->NalGetNvmVersionString = NalGenericSlot(_NalIxgbeGetNvmVersionString);
  f->NalIsEepromWordProtected = NalGenericSlot(_NalIxgbeIsEepromWordProtected);
}

// The register set and MSI-X.
void SetupMsixSlots(NAL_ADAPTER_FUNCTIONS *f) {
  f->NalGetRegisterSetAddress = _NalIxgbeGetRegisterSetAddress;
  f->NalGetMsiXBarSize = _NalIxgbeGetMsiXBarSize;
  f->NalReadMsiXBar32 = _NalGenericReadMsiXBar32;
  f->NalWriteMsiXBar32 = _NalGenericWriteMsiXBar32;
  f->NalGetMsiXCapability = _NalGenericGetMsiXCapability;
  f->NalGetMsiCapability = _NalGenericGetMsiCapability;
}

// The register access the caller chose: through I/O ports, or through PCI
// configuration space where the controller offers it.
void SetupRegisterAccessSlots(NAL_ADAPTER_FUNCTIONS *f, NAL_INIT_FLAGS InitFlags, NAL_MAC_TYPE mac) {
  // The comparison wants exactly this one bit of the two. With neither set, or both, the
  // memory-mapped functions from SetupAccessSlots stay in place.
  if ((InitFlags & kRegisterModeFlags) == NAL_INIT_FLAG_IO_PORT_ACCESS) {
    f->NalReadMacRegister32 = _NalIxgbeReadMacRegister32PortIo;
    f->NalWriteMacRegister32 = _NalIxgbeWriteMacRegister32PortIo;
  }
  // On a type before the X540 the flag has no effect here: the slots stay memory-mapped and the
  // support slot stays null.
  if ((InitFlags & kRegisterModeFlags) == NAL_INIT_FLAG_PCI_CSR_ACCESS && _NalIxgbeIsX540OrLater(mac)) {
    NalDebugPrint(NAL_DEBUG_INIT, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
    f->NalReadMacRegister32 = _NalReadCsrThroughPciConfig;
    f->NalWriteMacRegister32 = _NalWriteCsrThroughPciConfig;
    f->NalIsPciCsrAccessSupported = _NalIxgbeIsCsrAccessViaPciIoAllowed;
  }
}

// What differs by MAC type, and a virtual function's reset.
void SetupMacTypeSlots(NAL_ADAPTER_STRUCTURE *adapter, NAL_ADAPTER_FUNCTIONS *f, NAL_MAC_TYPE mac) {
  // Slots that do not apply to a type are left alone, not cleared, so this relies on MacType
  // staying the same between runs. The "less than" tests depend on the numeric order of the type
  // constants.
  if (mac < NAL_MAC_TYPE_IXGBE_X540) {
    f->NalUpdateEepromSizeWord = _NalIxgbeUpdateEepromSizeWord;
    f->NalVerifyEepromSizeWord = _NalIxgbeVerifyEepromSizeWord;
  }
  if (mac == NAL_MAC_TYPE_IXGBE_X540) f->NalGetFirmwareStatus = _NalIxgbeGetFirmwareStatus;
  if (mac == NAL_MAC_TYPE_IXGBE_X540) f->NalGetFirmwareVersion = _NalX540GetFirmwareVersion;
  if (_NalIxgbeIsX550Family(mac)) {
    f->NalConfigureVxlanUdpPort = _NalX550ConfigureVxlanUdpPort;
    f->NalHostInterfaceCommand = NalGenericSlot(_NalIxgbeHostInterfaceCommand);
  }
  // Revision 0 of the 82598 is the exception: it takes the general statistics function, while
  // later 82598 revisions take their own.
  const bool revision0_82598 = mac == NAL_MAC_TYPE_IXGBE_82598 && adapter->RevisionId == 0;
  f->NalGetAdapterStatistics = (mac == NAL_MAC_TYPE_IXGBE_82598 && !revision0_82598)
                                   ? _NalIxgbe82598GetAdapterStatistics
                                   : _NalIxgbeGetAdapterStatistics;
  if (mac == NAL_MAC_TYPE_IXGBE_82598) {
    f->NalReadFifo32 = _NalIxgbe82598ReadFifo32;
    f->NalWriteFifo32 = _NalIxgbe82598WriteFifo32;
    f->NalReadInternalMemoryByAddress = NalGenericSlot(_NalIxgbe82598ReadInternalMemory32);
  } else {
    f->NalReadFifo32 = _NalIxgbeReadFifo32;
    f->NalWriteFifo32 = _NalIxgbeWriteFifo32;
    f->NalReadInternalMemoryByAddress = NalGenericSlot(_NalIxgbeReadInternalMemory32);
  }
  // Both branches pass through NalGenericSlot, which gives the two sides of the conditional one
  // type.
  f->NalGetFirmwareBuildInfo = Is82599OrLater(mac) ? NalGenericSlot(_NalIxgbeGetFirmwareBuildInfo)
                                                   : NalGenericSlot(_NalIxgbe82598GetFirmwareBuildInfo);
  if (Is82599OrLater(mac)) f->NalIsResetBlocked = _NalIxgbeIsMngVetoSet;
  if (Is82599OrLater(mac)) f->NalReadThermalData = NalGenericSlot(_NalIxgbeReadThermalData);
  if (mac < NAL_MAC_TYPE_IXGBE_X540) f->NalSetPhyLoopback = NalGenericSlot(_NalIxgbeSetPhyLoopback);
  // Two MAC types qualify outright; another type does so only if its board entry carries the
  // firmware-PHY mark.
  if (mac == NAL_MAC_TYPE_IXGBE_X540 || mac == NAL_MAC_TYPE_IXGBE_X550 ||
      ixgbe_board_has(adapter->DeviceId, IXGBE_BOARD_FIRMWARE_PHY))
    f->NalCheckOverheating = _NalIxgbeCheckOverheating;
  // Goes by device ID, not MAC type, and must come after SetupRuntimeSlots, which stored the real
  // reset in the same slot.
  if (_NalIxgbeIsVfDeviceId(adapter->DeviceId)) f->NalResetAdapter = _NalIxgbeResetStub;
  if (_NalIxgbeIsX550Family(mac)) {
    f->NalIsOptInSupported = _NalX550IsOptInSupported;
    f->NalUpdateMinimalSecurityRevision = NalGenericSlot(_NalX550UpdateMinimalSecurityRevision);
  }
  if (mac == NAL_MAC_TYPE_IXGBE_X550EM_A) {
    f->NalWriteNvmConfigurationWithFlag = _NalIxgbeWriteNvmConfigurationWithFlag;
    f->NalWriteNvmConfiguration = _NalIxgbeWriteNvmConfigurationWithoutFlag;
    f->NalReadNvmConfiguration = _NalIxgbeReadNvmConfigurationStub;
  }
  // The same two types for which the open sets SbIosfAccessFlag; a type added to one test belongs
  // in the other.
  if (mac == NAL_MAC_TYPE_IXGBE_X550EM_X || mac == NAL_MAC_TYPE_IXGBE_X550EM_A) {
    f->NalReadSbIosfRegister = _NalX550ReadSbIosfRegister;
    f->NalWriteSbIosfRegister = _NalX550WriteSbIosfRegister;
  }
  if (_NalIxgbeIsX550Family(mac)) f->NalGetFirmwareStatus = _NalIxgbeGetFirmwareStatus;
}

}  // namespace

// May be called repeatedly: the open does so while it looks for a working access mode, and again
// to settle the result. It reads MacType, RevisionId, DeviceId and DriverMode, so those must be
// set first. InitFlags is used for the choice but is not stored in the adapter.
NAL_STATUS _NalIxgbeSetupFunctionMappings(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  NAL_MAC_TYPE mac = adapter->MacType;

  SetupAccessSlots(f);
  SetupRuntimeSlots(f);
  SetupEepromSlots(f);
  SetupMsixSlots(f);
  // Conditional stores: a later one wins.
  SetupRegisterAccessSlots(f, InitFlags, mac);
  SetupMacTypeSlots(adapter, f, mac);
  // The external PHY and flash layers come after the MAC-type layer, and the base driver's
  // functions last of all, so that they have the final say.
  _NalIxgbeSetupExternalPhyFunctions(Handle);
  _NalIxgbeSetupFlashSlots(Handle, InitFlags);
  // Over an operating-system base driver the flash is reached through it.
  if ((InitFlags & kBaseDriverAccess) || ((InitFlags & kBaseDriverMode) && adapter->DriverMode == 1))
    _NalIxgbeSetupBaseDriverFunctions(Handle);
  return NAL_SUCCESS;
}

// *Handle is an input: it must already name an adapter structure with its IDs filled in. Parameter
// errors return before anything is allocated. Once the block is stored, a failure goes through
// FailInitialization, which undoes the work so far. The order is fixed by need: type, mappings,
// access mode, slots, shared code, then flash and queues.
NAL_STATUS _NalIxgbeInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
                                      NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering _NalIxgbeInitializeAdapter\n");
  if (Handle == NULL || Device == NULL || Location == NULL) return NAL_INVALID_PARAMETER;
  NAL_ADAPTER_HANDLE handle = *Handle;
  if (!NAL_IS_HANDLE_VALID(handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(handle);

  NAL_INIT_FLAGS flags = InitFlags;
  if (_NalIxgbeIsVfDeviceId(adapter->DeviceId)) flags &= kVfFlagMask;
  // Forcing both kinds of access is a contradiction. The test comes after a virtual function's
  // flags are trimmed, so bits removed there do not count.
  if ((flags & kRegisterModeFlags) == kRegisterModeFlags) return NAL_INVALID_PARAMETER;
  adapter->InitFlags = flags;

  NAL_IXGBE_ADAPTER_INTERFACE *block = (NAL_IXGBE_ADAPTER_INTERFACE *)NAL_ALLOC(sizeof(NAL_IXGBE_ADAPTER_INTERFACE));
  if (!block) return NAL_RESOURCE_ALLOCATION_FAILED;
  memset(block, 0, sizeof(*block));
  // Stored before the next step that can fail, because TearDown finds the block through the
  // adapter.
  adapter->AdapterInterface = block;

  // Comes before the mappings, which need the type for the window size and for the choice of the
  // MSI-X BAR.
  if (!_NalIxgbeGetMacTypeFromAdapter(handle)) return FailInitialization(handle, NAL_ADAPTER_INITIALIZATION_FAILED);
  // A PCI device answers memory reads only while decoding is enabled in its command register, so
  // this must precede the mapping and its test read.
  if (flags & NAL_INIT_FLAG_SETUP_PCI_COMMAND) NalSetupPciCommandRegister(Location, true);

  _NalIxgbeMapRegisterSet(handle, Device);
  _NalIxgbeMapMsiXBar(handle, Device);
  uint16_t port = 0;
  // Needed even when memory works out, since ChooseAccessMode looks at the I/O base if it has to
  // fall back.
  NalGetPortIoAddress(adapter, Device, &port);
  adapter->IoPortBase = port;
  NalDebugPrint(NAL_DEBUG_INIT, "Hardware Port I/O address: 0x%04x\n", port);

  NAL_STATUS status = ChooseAccessMode(handle, &flags);
  if (status != NAL_SUCCESS) return FailInitialization(handle, status);
  // When memory was kept, this is the first time the slots are filled; after a fallback it repeats
  // the filling with the same flags.
  _NalIxgbeSetupFunctionMappings(handle, flags);

  memset(block->Statistics, 0, sizeof(block->Statistics));
  // From the X540 on the two flags go together: asking for one turns on both. An open for NVM
  // alone therefore also maps and identifies the flash below.
  if (_NalIxgbeIsX540OrLater(adapter->MacType) && (flags & (NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH))) {
    flags |= NAL_INIT_FLAG_NVM | NAL_INIT_FLAG_FLASH;
    adapter->InitFlags = flags;
  }

  ixgbe_hw *hw = &block->Hw;
  memset(hw, 0, sizeof(*hw));
  // This is 0 if the open fell back to another kind of register access, so it must not be taken
  // for a usable address unchecked.
  hw->hw_addr = adapter->RegisterSetAddress;
  hw->back = handle;
  hw->adapter_stopped = true;
  hw->device_id = adapter->DeviceId;
  hw->vendor_id = adapter->VendorId;
  hw->subsystem_device_id = adapter->SubsystemId;
  hw->subsystem_vendor_id = adapter->SubsystemVendorId;
  hw->revision_id = adapter->RevisionId;
  hw->fc.disable_fc_autoneg = true;
  hw->phy.smart_speed = 2;
  hw->force_full_reset = true;

  // Relies on the IDs filled in above. The operation pointers it sets differ by MAC type, which is
  // why each is tested before it is called.
  ixgbe_init_shared_code(hw);
  if (hw->phy.ops.init) hw->phy.ops.init(hw);
  if (hw->mbx.ops.init_params) hw->mbx.ops.init_params(hw);
  // These two settings follow the initialisers so that nothing written there can replace them.
  hw->eeprom.semaphore_delay = 0;
  hw->allow_unsupported_sfp = true;

  // Finds out whether the register can be written: its complement goes in, and a single changed
  // bit on reading back is proof. With 0 read first, 0xFFFFFFFF is written, and a nonzero answer
  // counts. The EEPROM semaphore is then skipped and the old value restored; if nothing changed
  // there is nothing to restore.
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X540 && (flags & NAL_INIT_FLAG_FLASH)) {
    uint32_t first = IXGBE_READ_REG(hw, kX540ProbeRegister);
    IXGBE_WRITE_REG(hw, kX540ProbeRegister, ~first);
    uint32_t second = IXGBE_READ_REG(hw, kX540ProbeRegister);
    if (second != first) {
      hw->skip_eeprom_semaphore = true;
      IXGBE_WRITE_REG(hw, kX540ProbeRegister, first);
    }
  }

  _NalIxgbeSetDefaultLinkSettings(handle);
  memset(&adapter->FlashInfo, 0, sizeof(adapter->FlashInfo));
  // Runs whether or not the flash was asked for, and after FlashInfo has been zeroed so that no
  // older result remains.
  _NalIxgbeStoreFlashAddress(handle);
  if (flags & NAL_INIT_FLAG_FLASH) {
    NalDebugPrint(NAL_DEBUG_INIT, "Mapping the flash\n");
    _NalIxgbeSetupFlashAccess(handle);
    // The open goes on without an identified flash.
    _NalIxgbeMapAndIdFlash(handle);
  }

  // Placed after the shared-code setup, which supplies the queue counts.
  AllocateQueueRecords(block, adapter->MacType);
  uint32_t limit = NalGetMaximumBufferSize();
  // A buffer limit of 8192 gives 8192; a limit of 65536 gives 16384.
  adapter->MaxPacketSize = limit < kMaxPacketSize ? limit : kMaxPacketSize;
  // Opens without transmit and receive leave the driver-loaded bit and the PHY's power alone; the
  // release tests the same flag in adapter->InitFlags.
  if (flags & NAL_INIT_FLAG_TXRX) {
    _NalIxgbeSetDriverLoadBit(handle);
    if (hw->phy.ops.set_phy_power) hw->phy.ops.set_phy_power(hw, true);
  }
  _NalIxgbeSetOffloadCapabilities(handle);
  _NalIxgbeDetectBypassAdapter(handle);
  if (adapter->MacType == NAL_MAC_TYPE_IXGBE_X550EM_X || adapter->MacType == NAL_MAC_TYPE_IXGBE_X550EM_A)
    adapter->SbIosfAccessFlag = 1;
  ixgbe_get_bus_info(hw);
  // The detection reports the PHY address, EEPROM size and presence.
  uint32_t phyEeprom[3] = {};
  NalDetectPhyEeprom(handle, phyEeprom);
  return NAL_SUCCESS;
}

// Looks at bits 16 to 23 of the packed location, which must equal 1: 0x00010200 is a virtual
// function, 0x00000200 is not. A null pointer or a wrong signature gives false.
bool _NalIxgbeIsVirtualDevice(const NAL_DEVICE_LOCATION *Location) {
  return Location && Location->Signature == NAL_DEVICE_SIGNATURE &&
         ((Location->Address >> kLocationVirtualFunctionShift) & 0xFF) == 1;
}

// Moves an open adapter's flash access back to mapped registers. The slots are switched only after
// the flash has been found again, so an earlier failure leaves the old ones in place. The flags
// serve for filling the slots and are not stored in the adapter.
NAL_STATUS _NalIxgbeForceAccessToFlashByRegisters(NAL_ADAPTER_HANDLE Handle, NAL_INIT_FLAGS InitFlags) {
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Entering _NalIxgbeForceAccessToFlashByRegisters\n");
  if (!_NalIxgbeGetInterface(Handle)) {
    NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "Returning early, parameter invalid\n");
    return NAL_INVALID_PARAMETER;
  }
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  NAL_DEVICE device;
  memset(&device, 0, sizeof(device));
  // The device record is read anew because the register mapping takes its BAR address from it.
  NAL_STATUS status = NalGetDeviceInformation(adapter->Location, &device);
  if (status != NAL_SUCCESS) {
    NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "NalGetDeviceInformation error\n");
  } else {
    // The old flash mapping goes first, since the steps below determine the flash address and map
    // it again.
    _NalIxgbeUnmapFlash(Handle);
    _NalIxgbeMapRegisterSet(Handle, &device);
    status = _NalIxgbeStoreFlashAddress(Handle);
    if (status != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "_NalIxgbeStoreFlashAddress failed 0x%X\n", status);
    } else if ((status = _NalIxgbeMapAndIdFlash(Handle)) != NAL_SUCCESS) {
      NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "_NalIxgbeMapAndIdFlash\n");
    } else {
      // With both forcing bits removed, the register slots return to the memory-mapped functions.
      _NalIxgbeSetupFunctionMappings(Handle, InitFlags & ~kRegisterModeFlags);
      // Must follow the call above, which fills the flash slots too and would otherwise overwrite
      // these.
      if (_NalIxgbeIsX550Family(adapter->MacType)) _NalX550SetupFlashFunctions(Handle);
    }
  }
  NalDebugPrint(NAL_DEBUG_ENTRY | NAL_DEBUG_INIT, "_NalReInitializeAdapter returning %x\n", status);
  return status;
}

// An adapter that is not open, or was released before, counts as success, so callers may release
// without asking first.
NAL_STATUS _NalIxgbeReleaseAdapter(NAL_ADAPTER_HANDLE Handle) {
  NalDebugPrint(NAL_DEBUG_ENTRY, "Entering %s\n", "_NalIxgbeReleaseAdapter");
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!adapter || !adapter->AdapterInterface) return NAL_SUCCESS;
  // Only an adapter opened with transmit and receive is stopped and reset;
  // the VPD tool's opens leave the device as they found it.
  if (adapter->InitFlags & NAL_INIT_FLAG_TXRX) {
    NalDebugPrint(NAL_DEBUG_RELEASE, "Stopping adapter\n");
    // Stop, reset and the register write below all need the mapped window and the shared-code
    // structure, so they come before TearDown.
    NalStopAdapter(Handle);
    NalDelayMilliseconds(10);
    NalDebugPrint(NAL_DEBUG_RELEASE, "Resetting adapter\n");
    NalResetAdapter(Handle);
    ixgbe_hw *hw = _NalIxgbeGetHw(Handle);
    // Follows the reset and keeps the register's other bits. It undoes _NalIxgbeSetDriverLoadBit
    // and tells the controller that the driver has gone.
    IXGBE_WRITE_REG(hw, IXGBE_CTRL_EXT, IXGBE_READ_REG(hw, IXGBE_CTRL_EXT) & ~kCtrlExtDriverLoaded);
  }
  TearDown(Handle);
  return NAL_SUCCESS;
}
