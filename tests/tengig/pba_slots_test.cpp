// The part-number slots and the set-MAC-address slot through the adapter's
// operation table, on each controller's own NVM road: what a caller gets for
// each form of part number, for too small a buffer (the size that will hold
// it), and for a receive-address table this system does not program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kPbaSection = 0x300;

using PartNumberFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *, uint32_t *);
using PbaNumberFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint32_t *);

class PbaSlots : public TengigTest, public ::testing::WithParamInterface<Kind> {
 protected:
  NAL_ADAPTER_HANDLE BootAndOpen() { return BootLargeNvmAndOpen(GetParam()); }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  void Set(uint32_t word, uint16_t value) { ASSERT_TRUE(Ctl().WriteNvmWord(word, value)) << std::hex << word; }
  // A text section: its length in words (the length word included), then two
  // characters per word, high byte first.
  void SetSection(const char *text) {
    const uint32_t chars = static_cast<uint32_t>(std::strlen(text));
    Set(0x15, 0xFAFA);
    Set(0x16, kPbaSection);
    Set(kPbaSection, static_cast<uint16_t>(chars / 2 + 1));
    for (uint32_t i = 0; i < chars; i += 2)
      Set(kPbaSection + 1 + i / 2, static_cast<uint16_t>(text[i] << 8 | (i + 1 < chars ? text[i + 1] : 0)));
  }
  static const NAL_ADAPTER_FUNCTIONS &Table(NAL_ADAPTER_HANDLE h) { return ((NAL_ADAPTER_STRUCTURE *)h)->Functions; }
  static PartNumberFn PartNumber(NAL_ADAPTER_HANDLE h) { return (PartNumberFn)Table(h).NalReadPartNumberString; }
  static PbaNumberFn PbaNumber(NAL_ADAPTER_HANDLE h) { return (PbaNumberFn)Table(h).NalReadPbaNumber; }
};

struct TextCase {
  const char *name;
  const char *section;  // nullptr: the numeric words 0x1234, 0x5678
  uint32_t size;
  NAL_STATUS status;
  uint32_t size_after;
  const char *text;
};

// A text part number longer than the numeric form's ten characters asks for
// its own size; a shorter one never for less than 11.
// clang-format off
const TextCase kTextCases[] = {
    {"Numeric", nullptr, 11, 0, 11, "123456-078"},
    {"NumericTooSmall", nullptr, 10, NAL_NOT_ENOUGH_SPACE, 11, nullptr},
    {"Text", "G12345-001", 11, 0, 11, "G12345-001"},
    {"TextTooSmall", "G12345-001", 10, NAL_NOT_ENOUGH_SPACE, 11, nullptr},
    {"LongText", "PBA-G12345-001AB", 17, 0, 17, "PBA-G12345-001AB"},
    {"LongTextAsksForItsSize", "PBA-G12345-001AB", 11, NAL_NOT_ENOUGH_SPACE, 17, nullptr},
    {"ShortTextAsksForEleven", "AB12", 4, NAL_NOT_ENOUGH_SPACE, 11, nullptr},
};
// clang-format on

TEST_P(PbaSlots, PartNumberTextOrTheSizeThatHoldsIt) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_NE(PartNumber(h), nullptr);
  for (const TextCase &c : kTextCases) {
    SCOPED_TRACE(c.name);
    if (c.section) {
      SetSection(c.section);
    } else {
      Set(0x15, 0x1234);
      Set(0x16, 0x5678);
    }
    std::string buffer(64, '\xAA');
    uint32_t size = c.size;
    EXPECT_EQ(PartNumber(h)(h, &buffer[0], &size), c.status);
    EXPECT_EQ(size, c.size_after);
    if (c.text) EXPECT_STREQ(buffer.c_str(), c.text);
    // A caller who asks again with the size given gets the text.
    if (c.status == NAL_NOT_ENOUGH_SPACE) {
      EXPECT_EQ(PartNumber(h)(h, &buffer[0], &size), 0u);
      EXPECT_EQ(std::strlen(buffer.c_str()) + 1, c.section ? std::strlen(c.section) + 1 : 11u);
    }
  }
}

TEST_P(PbaSlots, PartNumberFailuresAndArguments) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  char buffer[64] = {};
  uint32_t size = sizeof buffer;
  Set(0x15, 0xFAFA);
  Set(0x16, kPbaSection);
  Set(kPbaSection, 0);
  EXPECT_EQ(PartNumber(h)(h, buffer, &size), NAL_EEPROM_READ_FAILED) << "a section without length";
  EXPECT_EQ(PartNumber(h)(h, buffer, nullptr), 1u);
  PartNumberFn read = PartNumber(h);
  Close(h);
  EXPECT_EQ(read(h, buffer, &size), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_P(PbaSlots, PbaNumberOnlyInItsNumericForm) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  ASSERT_NE(PbaNumber(h), nullptr);
  Set(0x15, 0xA1B2);
  Set(0x16, 0xC3D4);
  uint32_t number = 0;
  EXPECT_EQ(PbaNumber(h)(h, &number), 0u);
  EXPECT_EQ(number, 0xA1B2C3D4u);
  SetSection("G12345-001");
  number = 7;
  EXPECT_EQ(PbaNumber(h)(h, &number), NAL_EEPROM_READ_FAILED);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(PbaNumber(h)(h, nullptr), 1u);
  PbaNumberFn read = PbaNumber(h);
  Close(h);
  EXPECT_EQ(read(h, &number), NAL_INVALID_ADAPTER_HANDLE);
}

// The receive-address table belongs to the packet filters, which this system
// does not program: an address inside the table is answered Not Implemented
// and reaches no register; one past it is a bad parameter.
TEST_P(PbaSlots, SetMacAddressChecksTheIndexAndWritesNothing) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  sim::tengig::Function &port = Ctl().function(0);
  const uint32_t count = NalGetReceiveAddressCount(h);
  EXPECT_EQ(count, 128u);
  uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};
  const uint64_t ral = port.WriteCount(0xA200), rah = port.WriteCount(0xA204);
  EXPECT_EQ(NalSetAdapterMacAddress(h, 0, mac), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalSetAdapterMacAddress(h, count - 1, mac), NAL_NOT_IMPLEMENTED);
  EXPECT_EQ(NalSetAdapterMacAddress(h, count, mac), 1u);
  EXPECT_EQ(NalSetAdapterMacAddress(h, 0, nullptr), 1u);
  EXPECT_EQ(port.WriteCount(0xA200), ral);
  EXPECT_EQ(port.WriteCount(0xA204), rah);
  uint8_t read[6] = {};
  EXPECT_EQ(NalReadAdapterMacAddress(h, read), 0u);
  EXPECT_EQ(read[5], 0x55) << "the port keeps its own address";
}

INSTANTIATE_TEST_SUITE_P(Controllers, PbaSlots, ::testing::Values(k82599, kX540, kX550),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigtest
