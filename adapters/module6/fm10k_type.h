// NAL module 6: the unserved fm10k family's MAC-type mapping, the one piece of
// that family this system carries, because the module uses it as its device
// check.
#pragma once

#include <stdint.h>

typedef struct {
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t subsystem_vendor_id;
  uint16_t subsystem_device_id;
  uint8_t revision_id;
  uint32_t mac_type;  // 0 unknown, 1 physical function, 2 virtual function
} fm10k_hw;
constexpr uint32_t fm10k_mac_unknown = 0;
constexpr uint32_t fm10k_mac_pf = 1;
constexpr uint32_t fm10k_mac_vf = 2;
constexpr int32_t FM10K_SUCCESS = 0;
constexpr int32_t FM10K_ERR_DEVICE_NOT_SUPPORTED = -1;
int32_t fm10k_set_mac_type(fm10k_hw *hw);
