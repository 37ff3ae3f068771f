// The walk over a list-capabilities answer that the E810 and X710 hardware
// code share: reading an element and storing one field of it.
#include "src/naladminq_caps.h"

#include <stdarg.h>
#include <string.h>

#include "src/naladminq.h"

namespace {

// Decodes an element into host values, then cuts one field out of it for the caller's record.
// Bytes are assembled singly, so neither buffer alignment nor host byte order matters. No sizes
// are known here: the caller keeps index and offset in bounds.
uint32_t Le32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void DebugPrint(const char *format, ...) {
  va_list args;
  va_start(args, format);
  _NalAdminQueueDebugPrintV(format, args);
  va_end(args);
}

}  // namespace

NAL_AQ_CAP_ELEMENT _NalAqCapElementAt(const void *buffer, uint32_t index) {
  const uint8_t *e = (const uint8_t *)buffer + (size_t)index * NAL_AQ_CAP_ELEMENT_SIZE;
  NAL_AQ_CAP_ELEMENT element;
  element.id = (uint16_t)(e[0] | e[1] << 8);
  element.major = e[2];
  element.minor = e[3];
  for (int w = 0; w < 3; w++) element.word[w] = Le32(e + 4 + 4 * w);
  return element;
}

void _NalAqStoreCapField(const NAL_AQ_CAP_FIELD &field, const NAL_AQ_CAP_ELEMENT &element, void *record,
                         const char *prefix) {
  uint32_t word = element.word[field.word];
  uint32_t value;
  // Width 32 has its own branch because shifting 1u by 32 is undefined. With shift 4 and width 3,
  // word 0x50 gives 5.
  if (field.bits.width == 0)
    value = word == 1;
  else if (field.bits.width >= 32)
    value = word;
  else
    value = (word >> field.bits.shift) & ((1u << field.bits.width) - 1);

  uint8_t *at = (uint8_t *)record + field.place.offset;
  uint32_t stored = value;
  // A one-byte field keeps the low 8 bits, so 0x1FF is stored, and logged, as 255.
  if (field.place.size == 1) {
    uint8_t narrow = (uint8_t)value;
    memcpy(at, &narrow, 1);
    stored = narrow;
  } else {
    memcpy(at, &value, 4);
  }
  if (field.name)
    DebugPrint("%s: %s = %d\n", prefix, field.name, (int)(field.log == NAL_AQ_CAP_LOG_WORD ? word : stored));
}
