// NAL module 0: the offload modes a 1-gigabit part supports, as the
// transmit and receive set-up records them in the adapter.
#include "adapters/module0/i8254x_i.h"

namespace {

constexpr NAL_MAC_TYPE kFirstWithOffloads = 20;
constexpr uint32_t kBaseOffloads = 0x2055;
constexpr uint32_t kBaseOffloadsIch = 0x6055;  // types 52-54 and the 82576
constexpr uint32_t k82576Offloads = 0x88000;
constexpr uint32_t kOffload82574 = 0x10000;    // types 31 and 52
constexpr uint32_t kOffloads82576On = 0x8010000;
constexpr uint32_t kOffloads82580On = 0x5600000;
constexpr uint32_t kOffloads82580ToI354 = 0x40000;

}  // namespace

NAL_STATUS _NalI8254xSetOffloadCapabilities(NAL_ADAPTER_HANDLE Handle) {
  if (!NAL_IS_HANDLE_VALID(Handle)) return NAL_INVALID_ADAPTER_HANDLE;
  NAL_ADAPTER_STRUCTURE *adapter = (NAL_ADAPTER_STRUCTURE *)Handle;
  const NAL_MAC_TYPE type = adapter->MacType;
  if (type < kFirstWithOffloads) return NAL_NOT_IMPLEMENTED;
  uint32_t modes = (type >= 52 && type <= 54) || type == NAL_MAC_TYPE_82576 ? kBaseOffloadsIch : kBaseOffloads;
  if (type == NAL_MAC_TYPE_82576) modes |= k82576Offloads;
  if (type == 31 || type == 52) modes |= kOffload82574;
  if (type == NAL_MAC_TYPE_82576 || type >= NAL_MAC_TYPE_82580) modes |= kOffloads82576On;
  if (type >= NAL_MAC_TYPE_82580) modes |= kOffloads82580On;
  if (type == NAL_MAC_TYPE_82580 || type == NAL_MAC_TYPE_I350 || type == NAL_MAC_TYPE_I354) modes |= kOffloads82580ToI354;
  adapter->OffloadModesSupported = modes;
  return NAL_SUCCESS;
}
