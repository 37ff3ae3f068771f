// Stand-in for the X710 family's MAC-type decision until the family's
// hardware code lands (it owns i40e_hw and i40e_set_mac_type); delete this
// file then.
#include "src/module_i.h"

NAL_MAC_TYPE _NalI40eGetMacTypeFromIds(const NAL_DEVICE_IDS *Ids) {
  if (Ids == NULL || Ids->VendorId != 0x8086) return 0;
  const uint16_t d = Ids->DeviceId;
  // Shared-code MAC type 1: X710, XL710 and XXV710.
  if (d == 0x0CF8 || d == 0x0D58 || d == 0x101F || d == 0x104E || d == 0x104F || d == 0x154B ||
      (d >= 0x1572 && d <= 0x1574) || (d >= 0x1580 && d <= 0x158B) || d == 0x15FF || d == 0xFAFA) {
    return 0x50001;
  }
  // 3: X722.
  if (d == 0x374C || d == 0x37CC || (d >= 0x37CE && d <= 0x37D3) || d == 0xF0A2) return 0x50003;
  // 2 and 4: virtual functions.
  if (d == 0x154C || d == 0x1571 || d == 0x1889 || d == 0xFAFB || d == 0x374D || d == 0x37CD || d == 0xF0A3 ||
      d == 0xF0A4) {
    return 0x50064;
  }
  return 0;
}
