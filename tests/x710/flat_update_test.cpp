// Whole-NVM updates of a flat-layout board against the model: the update
// type each pair of layouts needs, the NVM bank switch, the flat update
// module by module judged on the flash after a power cycle, and the
// transitions, which write nothing they cannot finish.
#include <algorithm>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/x710_factory_image.h"
#include "src/nalflash.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

constexpr uint16_t kX722 = 0x37D0;
constexpr uint32_t kBankCopy = factory::kNvmBankSectors * sim::x710::kFlashSectorBytes;
constexpr uint32_t kBankFirst = factory::SectorOffset(factory::kNvmBankPointer);
constexpr uint32_t kBankSecond = kBankFirst + kBankCopy;
constexpr uint32_t kSettings = factory::SectorOffset(factory::kFlatSettingsPointer);
constexpr uint32_t kSettingsBytes = factory::kFlatSettingsSectors * sim::x710::kFlashSectorBytes;

using Bytes = std::vector<uint8_t>;

class FlatUpdateTest : public X710Test {
 protected:
  // A bench of one X722 with the layout; `second_bank_in_use`: the committed
  // control word as a half-finished bank switch leaves it (bit 5 set, the
  // checksum kept right).
  NAL_ADAPTER_HANDLE BootX722(const char *layout, bool second_bank_in_use = false) {
    layout_.device = kX722;
    layout_.extra = {{"nvm_layout", layout}};
    layout_.nvm = std::string("x722-") + layout + ".bin";  // one flash per layout
    Boot(layout_);
    if (second_bank_in_use) {
      const uint16_t control = FlashWord(0), checksum = FlashWord(2 * 0x3F);
      PutWord(0, control | factory::kSecondBankBit);
      PutWord(2 * 0x3F, static_cast<uint16_t>(checksum - factory::kSecondBankBit));
      Ctl().PowerCycle();
    }
    return Open();
  }
  // The run ends and the board is powered up again: its flash is what
  // survived.
  void PowerCycleBoard() {
    Stop();
    Boot(layout_);
    Ctl().PowerCycle();
  }
  Bytes FlashBytes(uint32_t at, uint32_t bytes) { return Bytes(Flash().begin() + at, Flash().begin() + at + bytes); }
  uint16_t FlashWord(uint32_t at) { return static_cast<uint16_t>(Flash()[at] | Flash()[at + 1] << 8); }
  void PutWord(uint32_t at, uint16_t value) {
    Flash()[at] = static_cast<uint8_t>(value);
    Flash()[at + 1] = static_cast<uint8_t>(value >> 8);
  }

  BenchLayout layout_;
};

NAL_STATUS WriteSharedFlashImage(NAL_ADAPTER_HANDLE h, const Bytes &image, uint32_t flags) {
  return ((NAL_ADAPTER_STRUCTURE *)h)
      ->Functions.NalWriteSharedFlashImageEx(h, image.data(), static_cast<uint32_t>(image.size()), flags, nullptr);
}

Bytes WithControlBits(Bytes image, uint16_t set, uint16_t clear) {
  const uint16_t control = static_cast<uint16_t>(((image[0] | image[1] << 8) & ~clear) | set);
  image[0] = static_cast<uint8_t>(control);
  image[1] = static_cast<uint8_t>(control >> 8);
  return image;
}

struct TypeCase {
  const char *layout;
  bool image_flat;
  uint32_t type;
};

TEST_F(FlatUpdateTest, TheUpdateTypeFollowsTheLayoutsOfDeviceAndImage) {
  const TypeCase cases[] = {
      {"structured", false, 2}, {"structured", true, 3}, {"flat", true, 1}, {"flat", false, 4}};
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(std::string(c.layout) + (c.image_flat ? " to flat" : " to structured"));
    NAL_ADAPTER_HANDLE h = BootX722(c.layout);
    ASSERT_NE(h, 0u);
    const Bytes image = c.image_flat ? WithControlBits(Flash(), factory::kFlatControlBit, 0)
                                     : WithControlBits(Flash(), 0, factory::kFlatControlBit);
    uint32_t type = 0;
    ASSERT_EQ(_NalI40eGetUpdateType(h, image.data(), static_cast<uint32_t>(image.size()), &type), 0u);
    EXPECT_EQ(type, c.type);
    Stop();
  }
}

// A flat update writes the image's EMP settings and NVM bank modules; the
// flash after a power cycle holds them, and nothing else changed.
TEST_F(FlatUpdateTest, AFlatUpdateWritesItsModulesAndTheyOutlastAPowerCycle) {
  NAL_ADAPTER_HANDLE h = BootX722("flat");
  ASSERT_NE(h, 0u);
  Bytes image = Flash();
  const Bytes before = image;
  for (uint32_t i = 0; i < kBankCopy; i += 97) image[kBankFirst + i] = static_cast<uint8_t>(i >> 4);
  for (uint32_t i = 0; i < kSettingsBytes; i += 89) image[kSettings + i] = static_cast<uint8_t>(i >> 3);
  ASSERT_EQ(WriteSharedFlashImage(h, image, 0), 0u);
  EXPECT_EQ(Extra("modules_activated"), 2u);
  PowerCycleBoard();
  EXPECT_EQ(FlashBytes(kBankFirst, kBankCopy), Bytes(image.begin() + kBankFirst, image.begin() + kBankSecond));
  EXPECT_EQ(FlashBytes(kSettings, kSettingsBytes),
            Bytes(image.begin() + kSettings, image.begin() + kSettings + kSettingsBytes));
  EXPECT_EQ(FlashBytes(0, 0x20000), Bytes(before.begin(), before.begin() + 0x20000));  // both shadow-RAM banks
}

// Bit 5 of the control word: the second copy of the NVM bank is in use. The
// switch rewrites the bank whole into the first copy and the bit clears;
// without the bit nothing is written.
TEST_F(FlatUpdateTest, TheBankSwitchMovesTheBankInUseToTheFirstCopy) {
  NAL_ADAPTER_HANDLE h = BootX722("flat");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(_NalI40eSwitchNvmBank(h), 0u);
  EXPECT_EQ(Extra("modules_activated"), 0u);
  h = BootX722("flat", true);
  ASSERT_NE(h, 0u);
  const Bytes second = FlashBytes(kBankSecond, kBankCopy);
  ASSERT_NE(FlashBytes(kBankFirst, kBankCopy), second);
  ASSERT_EQ(_NalI40eSwitchNvmBank(h), 0u);
  PowerCycleBoard();
  EXPECT_EQ(FlashBytes(kBankFirst, kBankCopy), second);
  EXPECT_EQ(FlashWord(0) & factory::kSecondBankBit, 0);
  EXPECT_TRUE(CommittedChecksumValid());
}

// An image whose control word asks for the switch has the bank switched
// before its modules are written.
TEST_F(FlatUpdateTest, AFlatImageAskingForTheSwitchSwitchesFirst) {
  NAL_ADAPTER_HANDLE h = BootX722("flat", true);
  ASSERT_NE(h, 0u);
  Bytes image = WithControlBits(Flash(), 0x8000, factory::kSecondBankBit);
  for (uint32_t i = 0; i < kBankCopy; i += 101) image[kBankFirst + i] = 0x5A;
  ASSERT_EQ(WriteSharedFlashImage(h, image, 0), 0u);
  EXPECT_EQ(Extra("modules_activated"), 3u);  // the switch, then the two modules
  PowerCycleBoard();
  EXPECT_EQ(FlashWord(0) & factory::kSecondBankBit, 0);
  EXPECT_EQ(FlashBytes(kBankFirst, kBankCopy), Bytes(image.begin() + kBankFirst, image.begin() + kBankSecond));
}

struct CutCase {
  const char *name;
  json fault;
};

// A switch cut short by either power fault fails, and after a power cycle the
// second copy is still the one in use, unchanged.
TEST_F(FlatUpdateTest, ABankSwitchCutShortKeepsTheSecondCopyInUse) {
  const CutCase cases[] = {
      {"writes lost at once", {{"kind", "lost-writes"}, {"writes", 0}}},
      {"writes lost half-way", {{"kind", "lost-writes"}, {"writes", kBankCopy / 4}}},
      {"power lost half-way", {{"kind", "power-loss"}, {"writes", kBankCopy / 4}}},
      {"power lost before the activation", {{"kind", "power-loss"}, {"writes", kBankCopy / 2}}},
  };
  ASSERT_NE(BootX722("flat", true), 0u);
  const Bytes flash = Flash();
  for (const CutCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootX722("flat");
    ASSERT_NE(h, 0u);
    AddFault(c.fault);
    EXPECT_NE(_NalI40eSwitchNvmBank(h), 0u);
    PowerCycleBoard();
    EXPECT_TRUE(Flash() == flash);
  }
}

struct FlatCutCase {
  const char *name;
  json fault;
  bool settings_new;  // the first module (the EMP settings) got through
};

// A flat update cut short fails; after a power cycle each module is whole,
// the old one or the image's, and the one cut short is the old one.
TEST_F(FlatUpdateTest, AFlatUpdateCutShortLeavesEachModuleOldOrNewAndWhole) {
  constexpr int64_t kSettingsWrites = kSettingsBytes / 2 + factory::kFlatSettingsSectors;  // words and erases
  const FlatCutCase cases[] = {
      {"writes lost at once", {{"kind", "lost-writes"}, {"writes", 0}}, false},
      {"power lost in the first module", {{"kind", "power-loss"}, {"writes", kSettingsWrites / 2}}, false},
      {"writes lost in the second module", {{"kind", "lost-writes"}, {"writes", kSettingsWrites + 100}}, true},
      {"power lost in the second module", {{"kind", "power-loss"}, {"writes", kSettingsWrites + kBankCopy / 4}}, true},
  };
  ASSERT_NE(BootX722("flat"), 0u);
  const Bytes flash = Flash();
  Bytes image = flash;
  for (uint32_t i = 0; i < kBankCopy; ++i) image[kBankFirst + i] = static_cast<uint8_t>(i * 3);
  for (uint32_t i = 0; i < kSettingsBytes; ++i) image[kSettings + i] = static_cast<uint8_t>(i * 7);
  for (const FlatCutCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootX722("flat");
    ASSERT_NE(h, 0u);
    AddFault(c.fault);
    EXPECT_NE(WriteSharedFlashImage(h, image, 0), 0u);
    PowerCycleBoard();
    const Bytes &settings = c.settings_new ? image : flash;
    EXPECT_EQ(FlashBytes(kSettings, kSettingsBytes),
              Bytes(settings.begin() + kSettings, settings.begin() + kSettings + kSettingsBytes));
    EXPECT_EQ(FlashBytes(kBankFirst, kBankCopy), Bytes(flash.begin() + kBankFirst, flash.begin() + kBankSecond));
    // The next row starts from the board as it was.
    std::copy(flash.begin(), flash.end(), Flash().begin());
  }
}

// Transitions between the layouts write nothing: the flat one has no place
// for the device's own fields here, the structured one needs a transition
// firmware that never shows.
TEST_F(FlatUpdateTest, TransitionsAreRefusedWithNothingWritten) {
  const TypeCase cases[] = {{"structured", true, 0xC86A0003}, {"flat", false, 0xC86A0007}};
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.layout);
    NAL_ADAPTER_HANDLE h = BootX722(c.layout);
    ASSERT_NE(h, 0u);
    const Bytes before = Flash();
    const Bytes image = c.image_flat ? WithControlBits(Flash(), factory::kFlatControlBit, 0)
                                     : WithControlBits(Flash(), 0, factory::kFlatControlBit);
    EXPECT_EQ(WriteSharedFlashImage(h, image, 0), c.type);
    EXPECT_EQ(Commands("0x0702") + Commands("0x0703"), 0u);
    PowerCycleBoard();
    EXPECT_TRUE(Flash() == before);
  }
}

// Fields carried into an image for the structured layout: the device's
// addresses, unless the caller leaves the image as it is.
TEST_F(FlatUpdateTest, TheStructuredTransitionCarriesTheDeviceAddressesUnlessAskedNot) {
  NAL_ADAPTER_HANDLE h = BootX722("flat");
  ASSERT_NE(h, 0u);
  Hw(h)->anvm_image = 1;  // as the transition runs
  const uint32_t at = 2 * factory::MacWord(0);
  const Bytes device(Flash().begin() + at, Flash().begin() + at + 6);
  for (uint32_t flags : {0u, 2u}) {
    SCOPED_TRACE(flags);
    Bytes image = Flash();
    for (uint32_t i = 0; i < 6; ++i) image[at + i] = 0xA0;
    ASSERT_EQ(_NalI40ePreserveFieldsInTransitionToStructured(h, image.data(), static_cast<uint32_t>(image.size()),
                                                             flags),
              0u);
    EXPECT_EQ(Bytes(image.begin() + at, image.begin() + at + 6), flags ? Bytes(6, 0xA0) : device);
  }
}

}  // namespace
}  // namespace x710test
