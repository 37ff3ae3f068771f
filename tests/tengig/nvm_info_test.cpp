// The board information the 10-gigabit NVM carries beside the VPD, read by
// the shared code over each controller's own NVM road (EERD on the 82599 and
// X540, host-interface commands on the X550): the part number in both of its
// forms, the SAN MAC address, the WWN prefixes and FCoE boot status, and the
// MAC-address sanity check. The NVM words come from the model; every
// pointer and length in them is the NVM's, so the cases include the ones that
// point outside it or outgrow the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

constexpr uint32_t kNvmInfoSizeCode = 6;  // 4096 words
// 1 << 12 is 4096, so the last valid word is 4095; the cases that run off the end are written
// relative to this.
constexpr uint32_t kNvmInfoWords = 1u << (kNvmInfoSizeCode + 6);

// The fixture boots the controller but opens no adapter. A test opens its own, plants NVM words
// straight in the model and then checks what the shared code makes of them.
class NvmInfo : public TengigTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    TengigTest::SetUp();
    ControllerLayout layout = TengigLayout(GetParam());
    layout.extra = {{"nvm_size_code", kNvmInfoSizeCode}};
    Boot(layout);
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  // Writes to the model directly, without the shared code. A failed assertion leaves only this
  // helper, not the calling test.
  void Set(uint32_t word, uint16_t value) { ASSERT_TRUE(Ctl().WriteNvmWord(word, value)) << std::hex << word; }
  void SetText(uint32_t word, const char *text) {
    // Two characters per word, the first in the high byte, so G1 becomes 0x4731. With an odd
    // length the last low byte is the terminating 0.
    for (size_t i = 0; i < std::strlen(text); i += 2)
      Set(word + static_cast<uint32_t>(i / 2), static_cast<uint16_t>(text[i] << 8 | text[i + 1]));
  }
  ixgbe_hw *Hw(uint32_t function = 0) {
    NAL_ADAPTER_HANDLE h = Open(function);
    // An expectation does not stop the test, so a failed open gives a null pointer that the caller
    // has to check.
    EXPECT_NE(h, 0u);
    return h ? _NalIxgbeGetHw(h) : nullptr;
  }
};

// ---- part number -----------------------------------------------------------------------

struct PbaCase {
  const char *name;
  // Contents of words 0x15 and 0x16. With 0xFAFA in the first, the second points to a string
  // section; otherwise both hold digits: 0x1234 and 0x5678 give 123456-078, ten characters plus
  // the terminator, so 11 bytes are needed.
  uint16_t word15, word16;
  uint32_t section_at;      // where the string section goes (0: none written)
  // Counts words including itself. Length 6 leaves five words, or ten characters, so the buffer
  // needs 2 * 6 - 1 = 11 bytes.
  uint16_t section_length;  // its first word
  const char *section_text;
  uint32_t size;  // the caller's buffer size
  int32_t status;
  const char *text;  // expected text on success
};

constexpr uint32_t kSection = 0x300;

// clang-format off
const PbaCase kPbaCases[] = {
    {"NumericWord15And16", 0x1234, 0x5678, 0, 0, "", 11, IXGBE_SUCCESS, "123456-078"},
    {"NumericUpperCaseDigits", 0xABCD, 0xEF01, 0, 0, "", 64, IXGBE_SUCCESS, "ABCDEF-001"},
    {"NumericNeedsElevenBytes", 0x1234, 0x5678, 0, 0, "", 10, IXGBE_ERR_NO_SPACE, nullptr},
    {"StringSection", 0xFAFA, kSection, kSection, 6, "G12345-001", 11, IXGBE_SUCCESS, "G12345-001"},
    {"StringNeedsTwoBytesPerWordLessOne", 0xFAFA, kSection, kSection, 6, "G12345-001", 10, IXGBE_ERR_NO_SPACE,
     nullptr},
    {"StringOfOneWordIsEmpty", 0xFAFA, kSection, kSection, 1, "", 1, IXGBE_SUCCESS, ""},
    {"SectionLengthZero", 0xFAFA, kSection, kSection, 0, "", 64, IXGBE_ERR_PBA_SECTION, nullptr},
    {"SectionLengthErased", 0xFAFA, kSection, kSection, 0xFFFF, "", 0x20000, IXGBE_ERR_PBA_SECTION, nullptr},
    {"SectionPastTheNvmEnd", 0xFAFA, kNvmInfoWords - 3, kNvmInfoWords - 3, 6, "", 64, IXGBE_ERR_PBA_SECTION, nullptr},
    {"SectionWrappingTheWordSpace", 0xFAFA, 0xFFF0, 0, 0, "", 64, IXGBE_ERR_EEPROM, nullptr},
};
// clang-format on

TEST_P(NvmInfo, PartNumberInBothFormsWithinTheCallersBuffer) {
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  // One device serves the cases in turn, so each sets both words again; section words of an
  // earlier case stay in the NVM.
  for (const PbaCase &c : kPbaCases) {
    SCOPED_TRACE(c.name);
    Set(0x15, c.word15);
    Set(0x16, c.word16);
    // 0 stands for no section, which also keeps word 0 from being overwritten. For
    // SectionPastTheNvmEnd the length 6 goes in word 4093, so the section would reach to word
    // 4098, past the last one.
    if (c.section_at) {
      Set(c.section_at, c.section_length);
      SetText(c.section_at + 1, c.section_text);
    }
    // The marker fills the stated size and 16 bytes more, so both an overrun and a write on
    // failure show.
    std::string buffer(c.size + 16, '\xAA');
    int32_t status = ixgbe_read_pba_string_generic(hw, reinterpret_cast<uint8_t *>(&buffer[0]), c.size);
    // A pointer past the word space is a failed read of the length word.
    if (c.status == IXGBE_ERR_EEPROM)
      EXPECT_LT(status, 0);
    else
      EXPECT_EQ(status, c.status);
    if (c.text) EXPECT_STREQ(buffer.c_str(), c.text);
    EXPECT_EQ(buffer.substr(c.size), std::string(16, '\xAA')) << "nothing written past the caller's size";
    if (!c.text && c.size <= 64) EXPECT_EQ(buffer.substr(0, c.size), std::string(c.size, '\xAA'));
  }
}

TEST_P(NvmInfo, PartNumberRefusesNoBufferAndNumericWordsAsANumber) {
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(ixgbe_read_pba_string_generic(hw, nullptr, 64), IXGBE_ERR_INVALID_ARGUMENT);
  uint32_t number = 0;
  ASSERT_EQ(ixgbe_read_pba_num_generic(hw, &number), IXGBE_SUCCESS) << "the factory image's numeric part number";
  EXPECT_EQ(number, 0x12345678u);
  // 0xFAFA marks the string form, which has no number to return; the preset 0xDEAD shows that the
  // output is not touched.
  Set(0x15, 0xFAFA);
  number = 0xDEAD;
  EXPECT_EQ(ixgbe_read_pba_num_generic(hw, &number), IXGBE_NOT_IMPLEMENTED);
  EXPECT_EQ(number, 0xDEADu);
}

// ---- SAN MAC address -----------------------------------------------------------------------

TEST_P(NvmInfo, SanMacAddressPerPortOrAllOnes) {
  struct Case {
    const char *name;
    // Value for word 0x28. Port 1's address starts three words after port 0's, so a pointer of
    // 4091 fits port 0 in words 4091 to 4093 but takes port 1 to 4096, one past the end.
    uint16_t pointer;
    uint32_t function;
    uint8_t expected[6];
  };
  const uint32_t at = 0x200;
  Set(at, 0x1100);
  Set(at + 1, 0x3322);
  Set(at + 2, 0x5544);
  Set(at + 3, 0x1166);
  Set(at + 4, 0x3377);
  Set(at + 5, 0x5588);
  // clang-format off
  const Case cases[] = {
      {"Port0", at, 0, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {"Port1ThreeWordsOn", at, 1, {0x66, 0x11, 0x77, 0x33, 0x88, 0x55}},
      {"NoPointer", 0x0000, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ErasedPointer", 0xFFFF, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"AddressPastTheNvmEnd", kNvmInfoWords - 2, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"Port1PastTheNvmEnd", kNvmInfoWords - 5, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // clang-format on
  NAL_ADAPTER_HANDLE handles[2] = {Open(0), Open(1)};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set(0x28, c.pointer);
    uint8_t address[6] = {};
    // The call succeeds without an address too; six 0xFF bytes are how a caller learns there is
    // none.
    ASSERT_EQ(ixgbe_get_san_mac_addr_generic(_NalIxgbeGetHw(handles[c.function]), address), IXGBE_SUCCESS);
    EXPECT_EQ(std::memcmp(address, c.expected, 6), 0);
  }
}

TEST_P(NvmInfo, SanMacAddressWriteNeedsItsPointerAndLandsInThePortsWords) {
  const uint8_t address[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  ixgbe_hw *port1 = Hw(1);
  ASSERT_NE(port1, nullptr);
  // Unlike the read, the write reports a missing pointer as an error.
  Set(0x28, 0x0000);
  EXPECT_EQ(ixgbe_set_san_mac_addr_generic(port1, const_cast<uint8_t *>(address)), IXGBE_ERR_NO_SAN_ADDR_PTR);
  // 4092 + 3 is 4095, the last word, so the address would need two words that do not exist.
  Set(0x28, kNvmInfoWords - 4);
  EXPECT_EQ(ixgbe_set_san_mac_addr_generic(port1, const_cast<uint8_t *>(address)), IXGBE_ERR_NO_SAN_ADDR_PTR)
      << "port 1's words would lie past the NVM";
  Set(0x28, 0x280);
  ASSERT_EQ(ixgbe_set_san_mac_addr_generic(port1, const_cast<uint8_t *>(address)), IXGBE_SUCCESS);
  EXPECT_EQ(Words(0x283, 3, false), (std::vector<uint16_t>{0xAA02, 0xCCBB, 0xEEDD}));
  EXPECT_EQ(Words(0x280, 3, false), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF})) << "port 0's words untouched";
  uint8_t back[6] = {};
  ASSERT_EQ(ixgbe_get_san_mac_addr_generic(port1, back), IXGBE_SUCCESS);
  EXPECT_EQ(std::memcmp(back, address, 6), 0);
}

// ---- FCoE words ---------------------------------------------------------------------------

TEST_P(NvmInfo, WwnPrefixesOnlyFromACapableBlock) {
  struct Case {
    const char *name;
    // caps goes in the block's first word; bit 0x0001 there is what makes the prefixes in words 7
    // and 8 of the block count.
    uint16_t pointer, caps;
    uint16_t wwnn, wwpn;
  };
  const uint32_t at = 0x240;
  Set(at + 7, 0x1000);
  Set(at + 8, 0x2000);
  // clang-format off
  const Case cases[] = {
      {"CapableBlock", at, 0x0001, 0x1000, 0x2000},
      {"BlockWithoutTheWwnBit", at, 0x0002, 0xFFFF, 0xFFFF},
      {"NoBlock", 0x0000, 0x0001, 0xFFFF, 0xFFFF},
      {"ErasedPointer", 0xFFFF, 0x0001, 0xFFFF, 0xFFFF},
      {"BlockPastTheNvmEnd", kNvmInfoWords - 4, 0x0001, 0xFFFF, 0xFFFF},
  };
  // clang-format on
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set(0x27, c.pointer);
    // The capability word is planted only when the pointer names the prepared block; the other
    // pointers are zero, erased or too near the end.
    if (c.pointer == at) Set(at, c.caps);
    uint16_t wwnn = 0, wwpn = 0;
    ASSERT_EQ(ixgbe_get_wwn_prefix_generic(hw, &wwnn, &wwpn), IXGBE_SUCCESS);
    EXPECT_EQ(wwnn, c.wwnn);
    EXPECT_EQ(wwpn, c.wwpn);
  }
}

TEST_P(NvmInfo, FcoeBootStatusFromTheOptionBlock) {
  struct Case {
    const char *name;
    // Values for word 0x33, word 0x17 and the block's first word. Bit 0x0020 of the features must
    // be set and the pointer usable before bit 0 of the flags decides between 1 and 0; otherwise
    // the status is 0xFFFF.
    uint16_t features, pointer, flags;
    uint16_t status;
  };
  const uint32_t at = 0x2A0;
  // clang-format off
  const Case cases[] = {
      {"Enabled", 0x0020, at, 0x0001, 1},
      {"Disabled", 0x0020, at, 0x0000, 0},
      {"NoFcoeFeature", 0x0000, at, 0x0001, 0xFFFF},
      {"NoBlock", 0x0020, 0x0000, 0x0001, 0xFFFF},
      {"ErasedPointer", 0x0020, 0xFFFF, 0x0001, 0xFFFF},
  };
  // clang-format on
  ixgbe_hw *hw = Hw();
  ASSERT_NE(hw, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Set(0x33, c.features);
    Set(0x17, c.pointer);
    // Written even when the pointer leads elsewhere, so in the cases with flag 1 an enabled block
    // exists and 0xFFFF has to come from the feature bit or the pointer.
    Set(at, c.flags);
    uint16_t status = 0x1234;
    ASSERT_EQ(ixgbe_get_fcoe_boot_status_generic(hw, &status), IXGBE_SUCCESS);
    EXPECT_EQ(status, c.status);
  }
}

INSTANTIATE_TEST_SUITE_P(Controllers, NvmInfo, ::testing::Values(k82599, kX540, kX550),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- MAC address check ------------------------------------------------------------------------

TEST(ValidateMacAddress, RefusesMulticastBroadcastAndZero) {
  // The lowest bit of the first octet marks multicast, which covers broadcast as well: 01 and FF
  // are refused, 02 passes. Zero is refused only when all six octets are 0, so an address that
  // ends in 01 after five zero octets passes.
  struct Case {
    uint8_t address[6];
    int32_t status;
  };
  // clang-format off
  const Case cases[] = {
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, IXGBE_SUCCESS},
      {{0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, IXGBE_SUCCESS},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, IXGBE_SUCCESS},
      {{0x01, 0x00, 0x5E, 0x00, 0x00, 0x01}, IXGBE_ERR_INVALID_MAC_ADDR},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, IXGBE_ERR_INVALID_MAC_ADDR},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, IXGBE_ERR_INVALID_MAC_ADDR},
  };
  // clang-format on
  for (const Case &c : cases) {
    uint8_t address[6];
    std::memcpy(address, c.address, 6);
    EXPECT_EQ(ixgbe_validate_mac_addr(address), c.status) << std::hex << int(c.address[0]) << ":" << int(c.address[5]);
  }
}

}  // namespace
}  // namespace tengigtest
