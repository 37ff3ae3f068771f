// NVM module updates through the adapter's slots on both Tools-queue
// transports: the inactive copy is erased and written, activation switches
// to it only when it was written whole, and a power cycle keeps whichever
// bank the update left, with a valid checksum.
#include <algorithm>

#include "adapters/module7/ice_update.h"
#include "sim/device_model.h"
#include "sim/models/e810/e810_factory_image.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

namespace factory = sim::e810::factory;

constexpr uint32_t kNetlist = 13;
constexpr uint32_t kNvm = 14;
constexpr uint16_t kNetlistBankBit = 1u << 4;
constexpr uint16_t kNvmBankBit = 1u << 5;
constexpr uint32_t kNetlistSize = factory::kNetlistSize * 4096u;
// What the updates write: three pages, the last one short, at the start of
// the module (the rest of the new copy stays erased).
constexpr uint32_t kImageSize = 2 * 4096 + 512;

std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (uint32_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed);
  return data;
}

class ModuleUpdateTest : public E810TransportTest {};

TEST_P(ModuleUpdateTest, AnUpdatedModuleIsActivatedAndKeptAcrossAPowerCycle) {
  Boot(Layout());
  NAL_ADAPTER_HANDLE h = Open();
  ASSERT_NE(h, 0u);
  const std::vector<uint8_t> before = ReadModule(h, kNetlist, kImageSize);
  const std::vector<uint8_t> image = Pattern(kImageSize, 3);
  ASSERT_EQ(Slots(h).NalUpdateFlashModule(h, kNetlist, 0, image.data(), kImageSize), 0u);
  // The netlist bank bit switched in the shadow RAM and in the flash.
  EXPECT_EQ(LiveWord(0) & kNetlistBankBit, kNetlistBankBit);
  EXPECT_EQ(CommittedWord(0) & kNetlistBankBit, kNetlistBankBit);
  EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), image);
  EXPECT_EQ(Commands("0x0702"), 1u);
  EXPECT_EQ(Commands("0x0707"), 1u);
  EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
  ExpectValidChecksum(true);

  PowerCycle();
  h = Open();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(LiveWord(0) & kNetlistBankBit, kNetlistBankBit);
  EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), image);
  ExpectValidChecksum(false);
  // A second update goes to the first copy, which held the old module.
  ASSERT_EQ(Slots(h).NalUpdateFlashModule(h, kNetlist, 0, before.data(), kImageSize), 0u);
  EXPECT_EQ(LiveWord(0) & kNetlistBankBit, 0u);
  EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), before);
}

TEST_P(ModuleUpdateTest, TheNvmModuleAsksForAPowerCycle) {
  Boot(Layout());
  NAL_ADAPTER_HANDLE h = Open();
  const uint32_t size = 3 * 4096 + 100;  // a module shorter than its slot
  const std::vector<uint8_t> image = Pattern(size, 9);
  ASSERT_EQ(Slots(h).NalUpdateFlashModule(h, kNvm, 0, image.data(), size), NAL_POWER_CYCLE_NEEDED);
  EXPECT_EQ(CommittedWord(0) & kNvmBankBit, kNvmBankBit);
  std::vector<uint8_t> head(size);
  ASSERT_EQ(Slots(h).NalReadFlashModule(h, kNvm, 0, head.data(), size), 0u);
  EXPECT_EQ(head, image);
  ExpectValidChecksum(true);
}

TEST_P(ModuleUpdateTest, APartOfAModuleKeepsTheRestOfIt) {
  Boot(Layout());
  NAL_ADAPTER_HANDLE h = Open();
  std::vector<uint8_t> expected = ReadModule(h, kNetlist, kNetlistSize);
  const std::vector<uint8_t> part = Pattern(40, 1);
  uint32_t size = static_cast<uint32_t>(part.size());
  auto update_ex =
      (NAL_STATUS(*)(NAL_ADAPTER_HANDLE, uint32_t, uint32_t, const uint8_t *, uint32_t *, uint32_t))Slots(h)
          .NalUpdateFlashModuleEx;
  ASSERT_NE(update_ex, nullptr);
  ASSERT_EQ(update_ex(h, kNetlist, 0x1FF0, part.data(), &size, 0x4080), 0u);
  std::copy(part.begin(), part.end(), expected.begin() + 0x1FF0);
  EXPECT_EQ(ReadModule(h, kNetlist, kNetlistSize), expected);
  // Data that does not fit behind the offset is refused before anything is erased.
  size = 41;
  EXPECT_EQ(update_ex(h, kNetlist, kNetlistSize - 40, part.data(), &size, 0x4080), NAL_FLASH_BAD_IMAGE);
  EXPECT_EQ(Commands("0x0702"), 1u);
}

// Updates the firmware cuts short or refuses: the controller stays on the
// old bank, then and after a power cycle, with a valid checksum.
struct CutShort {
  const char *name;
  json fault;
  NAL_STATUS status;
  bool ring_only;  // the fault acts on completion events
};

class CutShortTest : public ModuleUpdateTest {};

// clang-format off
const CutShort kCutShort[] = {
    {"EraseRefused", {{"kind", "aq-error"}, {"opcode", "0x0702"}, {"retval", 1}}, NAL_FIRMWARE_RESULT_BASE + kNetlist,
     false},
    {"EraseLeavesTheOldModule", {{"kind", "erase-fails"}}, NAL_FIRMWARE_RESULT_BASE + kNetlist, false},
    {"WritesLostFromTheThirdPage", {{"kind", "lost-writes"}, {"writes", 4200}}, NAL_FIRMWARE_RESULT_BASE + kNetlist, false},
    {"PageRefusedFourTimes", {{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}, {"count", 4}},
     NAL_FIRMWARE_RESULT_BASE + kNetlist, false},
    {"ActivationRefused", {{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 1}},
     NAL_FIRMWARE_RESULT_BASE + kNetlist, false},
    {"PageEventWithAnError", {{"kind", "event-error"}, {"opcode", "0x0703"}, {"retval", 5}},
     NAL_FIRMWARE_RESULT_BASE + kNetlist, true},
    {"EraseEventWithAnError", {{"kind", "event-error"}, {"opcode", "0x0702"}, {"retval", 5}},
     NAL_FIRMWARE_RESULT_BASE + kNetlist, true},
};
// clang-format on

TEST_P(CutShortTest, TheControllerStaysOnTheOldBank) {
  for (const CutShort &c : kCutShort) {
    if (c.ring_only && GetParam() != Transport::kRing) continue;
    SCOPED_TRACE(c.name);
    Boot(Layout(json::array({c.fault})));
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    const std::vector<uint8_t> before = ReadModule(h, kNetlist, kImageSize);
    const std::vector<uint8_t> image = Pattern(kImageSize, 5);
    EXPECT_EQ(Slots(h).NalUpdateFlashModule(h, kNetlist, 0, image.data(), kImageSize), c.status);
    EXPECT_EQ(LiveWord(0), factory::kControlWord);
    EXPECT_EQ(CommittedWord(0), factory::kControlWord);
    EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), before);
    EXPECT_EQ(Commands("0x0008"), Commands("0x0009"));
    EXPECT_EQ(Hw(h)->nvm_owned, 0);

    PowerCycle();
    h = Open();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(LiveWord(0), factory::kControlWord);
    EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), before);
    ExpectValidChecksum(false);
    Stop();
  }
}

TEST_P(CutShortTest, ThreePageRefusalsAreRetriedAndTheUpdateCompletes) {
  Boot(Layout(json::array({{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}, {"count", 3}}})));
  NAL_ADAPTER_HANDLE h = Open();
  const std::vector<uint8_t> image = Pattern(kImageSize, 11);
  ASSERT_EQ(Slots(h).NalUpdateFlashModule(h, kNetlist, 0, image.data(), kImageSize), 0u);
  EXPECT_EQ(ReadModule(h, kNetlist, kImageSize), image);
  EXPECT_EQ(CommittedWord(0) & kNetlistBankBit, kNetlistBankBit);
}

INSTANTIATE_TEST_SUITE_P(Transports, ModuleUpdateTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Transports, CutShortTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const auto &info) { return std::string(Name(info.param)); });

}  // namespace
}  // namespace e810test
