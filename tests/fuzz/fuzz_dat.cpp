// The DAT reader over any NIC3.DAT / NIC4.DAT.
#include <cstdint>
#include <cstdio>

#include "vpdtool/vpdfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (file == nullptr) return 0;
  uint16_t words[3] = {0, 0, 0};
  // Only a file of twelve hexadecimal digits gives an address.
  VPD_FILE_PROBLEM problem;
  if (!ParseMacDat(file, words, &problem) && ((words[0] | words[1] | words[2]) != 0 || problem.Reason[0] == '\0'))
    __builtin_trap();
  fclose(file);
  return 0;
}
