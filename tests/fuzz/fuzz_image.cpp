// The VPD image as read back from an NVM (any bytes) through the dumper, in
// whichever layout its length byte selects, and the builder from any values.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vpdtool/vpdfiles.h"
#include "vpdtool/vpdimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exactly the buffer the action reads into: unread bytes stay 0xFF.
  uint8_t image[VPD_BUFFER_SIZE];
  memset(image, 0xFF, sizeof(image));
  memcpy(image, data, size < VPD_IMAGE_WORDS * 2 ? size : VPD_IMAGE_WORDS * 2);
  FILE *sink = fopen("/dev/null", "w");
  if (sink == nullptr) return 0;
  WriteVpdInfo(sink, image, IsOldVpdImage(image) ? &VpdOldLayout : &VpdCurrentLayout);
  fclose(sink);

  // The same bytes as typed values, version text and slots.
  VPD_VALUE_RECORD values;
  memcpy(&values, image, sizeof(values));
  char version[NVM_VERSION_TEXT_SIZE];
  memcpy(version, image + sizeof(values), sizeof(version) - 1);
  version[sizeof(version) - 1] = '\0';
  MAC_SLOTS slots;
  memcpy(slots, image + 80, sizeof(slots));
  uint8_t built[VPD_BUFFER_SIZE];
  BuildVpdImage(built, version, image[120] % 8, values, slots);
  uint8_t sum = 0;
  for (size_t i = 0; i <= VPD_CHECKSUM_OFFSET; i++) sum = static_cast<uint8_t>(sum + built[i]);
  if (sum != 0 || memcmp(built + VPD_IDENTIFIER_OFFSET, VPD_IDENTIFIER, VPD_IDENTIFIER_SIZE) != 0) __builtin_trap();
  return 0;
}
