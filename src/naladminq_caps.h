// Capability elements of the admin queue's list-capabilities answer, and the
// rows that say what each capability ID fills in a family's capability
// record. The E810 and X710 firmware answer with the same 32-byte element;
// each family keeps its own table of rows, this keeps the walk over them.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One element as the firmware lays it out: ID u16, major and minor version
// u8, then the number, logical ID and physical ID words (u32 each) and 16
// reserved bytes.
constexpr uint32_t NAL_AQ_CAP_ELEMENT_SIZE = 32;

enum NAL_AQ_CAP_WORD : uint8_t { NAL_AQ_CAP_NUMBER = 0, NAL_AQ_CAP_LOGICAL_ID = 1, NAL_AQ_CAP_PHYSICAL_ID = 2 };

struct NAL_AQ_CAP_ELEMENT {
  uint16_t id;
  uint8_t major;
  uint8_t minor;
  uint32_t word[3];  // indexed by NAL_AQ_CAP_WORD
};

// Element `index` of a list-capabilities buffer.
NAL_AQ_CAP_ELEMENT _NalAqCapElementAt(const void *buffer, uint32_t index);

// What a field takes from its word: `width` bits from bit `shift`; a width of
// 32 is the whole word, a width of 0 is 1 when the word is exactly 1 (the
// firmware's way of saying a feature is on) and 0 otherwise.
struct NAL_AQ_CAP_BITS {
  uint8_t shift;
  uint8_t width;
};
constexpr NAL_AQ_CAP_BITS NAL_AQ_CAP_WHOLE = {0, 32};
constexpr NAL_AQ_CAP_BITS NAL_AQ_CAP_IS_ONE = {0, 0};
constexpr NAL_AQ_CAP_BITS NalAqCapBit(uint8_t bit) { return {bit, 1}; }

// Where a field lives in the family's record: its offset and its size (1 or 4
// bytes; any other size is not
// stored). A size of 0 is a row without a field.
struct NAL_AQ_CAP_PLACE {
  uint16_t offset;
  uint8_t size;
};
#define NAL_AQ_CAP_PLACE_OF(Record, member) \
  NAL_AQ_CAP_PLACE { (uint16_t) offsetof(Record, member), (uint8_t)sizeof(Record::member) }

// What the debug log shows of a named field: the value stored, or the word
// the firmware sent.
enum NAL_AQ_CAP_LOG : uint8_t { NAL_AQ_CAP_LOG_STORED = 0, NAL_AQ_CAP_LOG_WORD = 1 };

struct NAL_AQ_CAP_FIELD {
  NAL_AQ_CAP_PLACE place;
  NAL_AQ_CAP_WORD word;
  NAL_AQ_CAP_BITS bits;
  const char *name;  // "<prefix>: <name> = <value>" in the debug log; null: not logged
  NAL_AQ_CAP_LOG log;
};

// One row: a capability ID and either a field it fills, a handler for what
// is more than a copy, or both (the handler runs after the field is stored).
// A capability may have several rows; they apply in table order. A row with
// neither is a capability known to carry nothing this code keeps.
template <typename Context>
struct NAL_AQ_CAP_ROW {
  uint16_t id;
  NAL_AQ_CAP_FIELD field;
  void (*handler)(Context &context, const NAL_AQ_CAP_ELEMENT &element);
};

// Short names for the rows of a family's table (`using namespace nalaqcap;`
// beside the table).
namespace nalaqcap {
constexpr NAL_AQ_CAP_WORD kN = NAL_AQ_CAP_NUMBER;
constexpr NAL_AQ_CAP_WORD kL = NAL_AQ_CAP_LOGICAL_ID;
constexpr NAL_AQ_CAP_WORD kP = NAL_AQ_CAP_PHYSICAL_ID;
constexpr NAL_AQ_CAP_BITS kWhole = NAL_AQ_CAP_WHOLE;
constexpr NAL_AQ_CAP_BITS kIsOne = NAL_AQ_CAP_IS_ONE;
constexpr NAL_AQ_CAP_LOG kLogWord = NAL_AQ_CAP_LOG_WORD;
}  // namespace nalaqcap

// Stores one field of an element into `record` and logs it under `prefix`.
void _NalAqStoreCapField(const NAL_AQ_CAP_FIELD &field, const NAL_AQ_CAP_ELEMENT &element, void *record,
                         const char *prefix);

// Applies every row of `rows` with the element's ID; false when none has it.
template <typename Context, size_t N>
bool _NalAqStoreCapability(const NAL_AQ_CAP_ROW<Context> (&rows)[N], Context &context, void *record, const char *prefix,
                           const NAL_AQ_CAP_ELEMENT &element) {
  bool known = false;
  for (const NAL_AQ_CAP_ROW<Context> &row : rows) {
    if (row.id != element.id) continue;
    known = true;
    if (row.field.place.size) _NalAqStoreCapField(row.field, element, record, prefix);
    if (row.handler) row.handler(context, element);
  }
  return known;
}
