// What the E810 and X710 hardware code share of the admin-queue descriptor.
#include "src/naladminq.h"

#include <stdio.h>
#include <string.h>

#include "src/efi2/nalos.h"

namespace {
constexpr NAL_DEBUG_MASK kHardwareCodeDebugMask = 0x40;
}  // namespace

void ice_fill_default_direct_desc(ice_aq_desc *desc, uint16_t opcode) {
  memset(desc, 0, sizeof(*desc));
  desc->opcode = opcode;
  desc->flags = ICE_AQ_FLAG_SI;
}

void _NalAdminQueueDebugPrintV(const char *format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof(text), format, args);
  NalDebugPrint(kHardwareCodeDebugMask, "%s", text);
}
