// The X540's firmware version text: NVM word 0x0F names the firmware block in
// the flash in 4 KiB units (its low 15 bits), the block's word 4 says how many
// words into it (past its five-word header) the date and revision words sit,
// and the text is read from the flash there. A pointer word that cannot be
// read is the failure of the call, never a text.
#include <string>
#include <vector>

#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {
namespace {

using FirmwareVersionFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *);

class X540FirmwareVersion : public TengigTest {
 protected:
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  void FlashWord(uint32_t byte, uint16_t value) {
    Ctl().flash()->Store(byte, static_cast<uint8_t>(value));
    Ctl().flash()->Store(byte + 1, static_cast<uint8_t>(value >> 8));
  }
  // A firmware block at flash byte `block` whose header points `q` words on.
  void PutBlock(uint32_t block, uint16_t q, uint16_t date, uint16_t day, uint16_t revision) {
    for (uint32_t w = 0; w < 0x80; ++w) FlashWord(block + 2 * w, static_cast<uint16_t>(0xA500 + w));
    FlashWord(block + 8, q);
    FlashWord(block + 2 * q + 10, date);
    FlashWord(block + 2 * q + 12, day);
    FlashWord(block + 2 * q + 14, revision);
  }
  NAL_STATUS Version(NAL_ADAPTER_HANDLE h, char *text) {
    return reinterpret_cast<FirmwareVersionFn>(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalGetFirmwareVersion)(h, text);
  }
};

TEST_F(X540FirmwareVersion, DateAndRevisionComeFromTheBlockWord0x0FNames) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  struct Case {
    const char *name;
    uint16_t pointer;  // NVM word 0x0F
    uint32_t block;    // where the block is put
    uint16_t q;
    const char *text;
    // clang-format off
  } cases[] = {
      {"4 KiB units", 0x8010, 0x10000, 0x10, "DATE:26-12-20 REV:2.3"},
      {"the word-address form names the same block", 0x0010, 0x10000, 0x10, "DATE:26-12-20 REV:2.3"},
      {"the header word moves the version words", 0x8011, 0x11000, 0x31, "DATE:26-12-20 REV:2.3"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Ctl().WriteNvmWord(0x0F, c.pointer));
    PutBlock(c.block, c.q, 0x1A0C, 0x3414, 0x0203);
    char text[64] = "unchanged";
    EXPECT_EQ(Version(h, text), 0u);
    EXPECT_STREQ(text, c.text);
  }
}

// The pointer word read through EERD: a read whose done bit never comes is
// the call's failure, with no text.
TEST_F(X540FirmwareVersion, AnUnreadablePointerWordIsTheFailure) {
  NAL_ADAPTER_HANDLE h = BootAndOpen(kX540);
  ASSERT_TRUE(Ctl().WriteNvmWord(0x0F, 0x8010));
  PutBlock(0x10000, 0x10, 0x1A0C, 0x3414, 0x0203);
  AddFault({{"kind", "hang"}, {"register", "0x10014"}});
  char text[64] = "unchanged";
  EXPECT_EQ(Version(h, text), NAL_EEPROM_READ_FAILED);
  EXPECT_STREQ(text, "unchanged");
}

}  // namespace
}  // namespace tengigtest
