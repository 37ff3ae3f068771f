// The device API's link operations and the process-wide link-mode registry
// behind NalGetLinkMode.
#include "src/adapter_i.h"

#include <string.h>

#include "src/efi2/nalos.h"

namespace {
using F = NAL_ADAPTER_FUNCTIONS;
}  // namespace

NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState) {
  return _NalCallSlot<&F::NalGetLinkState>(Handle, LinkState != nullptr, LinkState);
}

NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings) {
  return _NalCallSlot<&F::NalGetLinkSettings>(Handle, LinkSettings != nullptr, LinkSettings);
}

NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities) {
  // Both statuses named in the template are NAL_INVALID_ADAPTER_HANDLE, so the status does not
  // tell a null Capabilities from a bad handle.
  return _NalCallSlot<&F::NalGetLinkCapabilities, NAL_INVALID_ADAPTER_HANDLE, NAL_INVALID_ADAPTER_HANDLE>(
      Handle, Capabilities != nullptr, Capabilities);
}

bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle) {
  // The false is the answer when the family cannot be asked, so a caller cannot tell it from an
  // unchanged link.
  return _NalQuerySlot<&F::NalIsLinkStateChanged>(false, Handle);
}

// Link-mode codes with a text of their own, and the media types they follow.
namespace {
// Link modes and media types are numbered differently: copper is link mode 2 but media type 0.
// They must be mapped, never assigned to each other.
constexpr uint32_t kLinkModeUnknown = 0;
constexpr uint32_t kLinkModeFiber = 1;
constexpr uint32_t kLinkModeCopper = 2;
constexpr uint32_t kLinkModeSerDes = 4;
constexpr uint32_t kMediaCopper = 0;
constexpr uint32_t kMediaFiber = 1;
constexpr uint32_t kMediaSerDes = 3;
}  // namespace

// constinit guarantees that the table is initialised before any dynamic initialiser runs. Every
// entry starts with Used at 0, which means free.
constinit NAL_LINK_MODE_ENTRY NalLinkModeTable[NAL_LINK_MODE_ENTRIES] = {};

uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text) {
  // The whole table is searched for the code before a free entry is taken, so a code never gets a
  // second entry. The first text registered for a code stays; a later one is ignored.
  for (uint32_t i = 0; i < NAL_LINK_MODE_ENTRIES; i++) {
    if (NalLinkModeTable[i].Used && NalLinkModeTable[i].Code == Code) {
      return Code;
    }
  }
  for (uint32_t i = 0; i < NAL_LINK_MODE_ENTRIES; i++) {
    if (!NalLinkModeTable[i].Used) {
      NalLinkModeTable[i].Used = 1;
      NalLinkModeTable[i].Code = Code;
      NalLinkModeTable[i].Text[0] = '\0';
      if (Text != nullptr) {
        // strncpy adds no terminator when the text fills the given length, so the last byte is set
        // by hand. A text of 200 characters keeps its first 127.
        strncpy(NalLinkModeTable[i].Text, Text, NAL_LINK_MODE_TEXT_SIZE - 1);
        NalLinkModeTable[i].Text[NAL_LINK_MODE_TEXT_SIZE - 1] = '\0';
      }
      break;
    }
  }
  // The code comes back even when the table was full and nothing was stored, which lets
  // NalGetLinkMode return the result of a registration directly.
  return Code;
}

uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle) {
  // Registered ahead of the handle check, so that the code returned for a bad handle is entered as
  // well.
  NalRegisterLinkMode(kLinkModeUnknown, "Unknown");
  if (!NAL_IS_HANDLE_VALID(Handle)) {
    return kLinkModeUnknown;
  }
  // The family's mode takes precedence and is returned as it is, without being registered here.
  // The media type decides only when the family reports unknown or cannot be asked.
  uint32_t mode = _NalQuerySlot<&F::NalGetLinkMode>(kLinkModeUnknown, Handle);
  if (mode != kLinkModeUnknown) {
    return mode;
  }
  switch (NalGetMediaType(Handle)) {
    case kMediaCopper:
      return NalRegisterLinkMode(kLinkModeCopper, "Copper");
    case kMediaFiber:
      return NalRegisterLinkMode(kLinkModeFiber, "Fiber");
    case kMediaSerDes:
      return NalRegisterLinkMode(kLinkModeSerDes, "SerDes");
    default:
      return kLinkModeUnknown;
  }
}

NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle) { return _NalCallSlot<&F::NalRestartPhyLink>(Handle, true); }

NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle) {
  return _NalCallSlot<&F::NalClearMacControlBit>(Handle, true);
}

NAL_STATUS NalReadSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Output1,
                                       uint32_t *Output2, uint32_t *Output3, uint32_t *Output4, uint32_t *Output5) {
  // All five outputs are required, even if the caller is interested in just one of them.
  return _NalCallSlot<&F::NalReadSelectedRegisterPair>(
      Handle,
      Output1 != nullptr && Output2 != nullptr && Output3 != nullptr && Output4 != nullptr && Output5 != nullptr,
      Selector, Output1, Output2, Output3, Output4, Output5);
}

NAL_STATUS NalWriteSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t Value) {
  return _NalCallSlot<&F::NalWriteSelectedRegisterPair>(Handle, true, Selector, Value);
}
