// The device API: link.
// Each operation checks the handle, then calls the family's slot
// (NAL_NOT_IMPLEMENTED when the family left it empty).
#pragma once

#include "src/device_i.h"

// ---- Link -----------------------------------------------------------------------------------
NAL_STATUS NalGetLinkState(NAL_ADAPTER_HANDLE Handle, void *LinkState);
NAL_STATUS NalGetLinkSettings(NAL_ADAPTER_HANDLE Handle, NAL_LINK_SETTINGS *LinkSettings);
NAL_STATUS NalGetLinkCapabilities(NAL_ADAPTER_HANDLE Handle, void *Capabilities);
bool NalIsLinkStateChanged(NAL_ADAPTER_HANDLE Handle);
// The link-mode registry: a code is stored once, with its text cut to fit;
// with every entry used nothing more is stored.
constexpr uint32_t NAL_LINK_MODE_ENTRIES = 128;
constexpr uint32_t NAL_LINK_MODE_TEXT_SIZE = 128;  // including the terminator
typedef struct {
  uint8_t Used;
  uint32_t Code;
  char Text[NAL_LINK_MODE_TEXT_SIZE];
} NAL_LINK_MODE_ENTRY;
extern NAL_LINK_MODE_ENTRY NalLinkModeTable[NAL_LINK_MODE_ENTRIES];
uint32_t NalRegisterLinkMode(uint32_t Code, const char *Text);
uint32_t NalGetLinkMode(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalRestartPhyLink(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalClearMacControlBit(NAL_ADAPTER_HANDLE Handle);
NAL_STATUS NalReadSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t *Output1,
                                       uint32_t *Output2, uint32_t *Output3, uint32_t *Output4, uint32_t *Output5);
NAL_STATUS NalWriteSelectedRegisterPair(NAL_ADAPTER_HANDLE Handle, uint32_t Selector, uint32_t Value);
