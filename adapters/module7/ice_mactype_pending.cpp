// Stand-in for the E810 family's MAC-type decision until the module's own
// _NalIceGetNalMacType lands (it runs ice_set_mac_type on a temporary ice_hw);
// delete this file then.
#include "module_i.h"

NAL_MAC_TYPE _NalIceGetNalMacType(const NAL_DEVICE_IDS *Ids) {
  if (Ids == NULL || Ids->VendorId != 0x8086) return 0;
  const uint16_t d = Ids->DeviceId;
  if ((d >= 0x1590 && d <= 0x1593) || (d >= 0x1598 && d <= 0x159B)) return 0x70002;
  if ((d >= 0x124C && d <= 0x124F) || d == 0x151D || (d >= 0x1888 && d <= 0x189A && d != 0x1889)) return 0x70001;
  return 0;
}
