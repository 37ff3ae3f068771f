// The import parsers over any VPDInfo.txt an operator may hand in.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vpdtool/vpdfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (file == nullptr) return 0;
  VPD_VALUE_RECORD values;
  memset(&values, 0xA5, sizeof(values));
  VPD_FILE_PROBLEM problem;
  ParseVpdValues(file, &values, &problem);
  // A refusal's reason is always a terminated text.
  if (memchr(problem.Reason, '\0', sizeof(problem.Reason)) == nullptr) __builtin_trap();
  rewind(file);
  MAC_SLOTS slots = {};
  ParseLanMacs(file, slots, &problem);
  fclose(file);
  return 0;
}
