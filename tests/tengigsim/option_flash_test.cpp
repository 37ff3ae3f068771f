// The 82599 model's flash beside its EEPROM, driven by hand: the part answers
// its JEDEC ID over FLA while the wire is granted, what the wire programs is
// read through the window behind the registers, the bytes stay from one run
// to the next, and the EEPROM image is never touched by it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tengigsim/harness.h"

namespace tengigtest {
namespace {

constexpr uint16_t k82599 = 0x10FB;
constexpr uint32_t kWindow = 0x20000;  // the flash window in BAR 0
constexpr uint32_t kAddress = 0x1000;

TEST(OptionFlash, TheWireReachesThePartAndItsBytesStayForTheNextRun) {
  Bench b("82599", k82599);
  const std::vector<uint16_t> eeprom = b.Words(0, 64, true);
  b.Wr(0, b.ctl().map().sw_fw_sync, 0x1);
  b.Wr(0, b.ctl().map().fla, b.Rd(0, b.ctl().map().fla) | kFlaRequest);
  SpiMaster m = b.Flash(0);
  EXPECT_EQ(m.ReadBytes(0x9F, 0, 0, 3), (std::vector<uint8_t>{0xEF, 0x12, 0x13}));
  EXPECT_EQ(b.fn(0).MemRead(0, kWindow + kAddress, 4), 0xFFFFFFFFu) << "a new part is erased";
  m.Command(0x06);
  m.WriteBytes(0x02, kAddress, 24, {0x11, 0x22, 0x33, 0x44});
  b.Wait(1000);
  EXPECT_EQ(b.fn(1).MemRead(0, kWindow + kAddress, 4), 0x44332211u);
  EXPECT_EQ(b.Words(0, 64, true), eeprom) << "the EEPROM holds the NVM image, not the flash";

  b.PowerCycle();
  EXPECT_EQ(b.fn(0).MemRead(0, kWindow + kAddress, 4), 0x44332211u);
  EXPECT_EQ(b.Words(0, 64, true), eeprom);
}

TEST(OptionFlash, AnUntouchedPartLeavesNoFileBehind) {
  Bench b("82599", k82599);
  ASSERT_NE(b.ctl().flash(), nullptr);
  b.PowerCycle();
  size_t flash_files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(b.dir()))
    if (entry.path().extension() == ".flash") ++flash_files;
  EXPECT_EQ(flash_files, 0u);
}

}  // namespace
}  // namespace tengigtest
