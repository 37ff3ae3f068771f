// Whole-NVM updates of a flat-layout board against the model: the update
// type each pair of layouts needs, the NVM bank switch, the flat update
// module by module judged on the flash after a power cycle, and the
// transitions, which write nothing they cannot finish.
#include <algorithm>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/x710/x710_factory_image.h"
#include "src/flash/nalflash.h"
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

  ControllerLayout layout_ = X710Layout();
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
  // clang-format off
  const TypeCase cases[] = {
      {"structured", false, 2}, {"structured", true, 3}, {"flat", true, 1}, {"flat", false, 4}};
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(std::string(c.layout) + (c.image_flat ? " to flat" : " to structured"));
    NAL_ADAPTER_HANDLE h = BootX722(c.layout);
    ASSERT_NE(h, 0u);
    const Bytes image = c.image_flat ? WithControlBits(FlashCopy(), factory::kFlatControlBit, 0)
                                     : WithControlBits(FlashCopy(), 0, factory::kFlatControlBit);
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
  Bytes image = FlashCopy();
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
  Bytes image = WithControlBits(FlashCopy(), 0x8000, factory::kSecondBankBit);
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
  // clang-format on
  ASSERT_NE(BootX722("flat", true), 0u);
  const Bytes flash = FlashCopy();
  for (const CutCase &c : cases) {
    SCOPED_TRACE(c.name);
    NAL_ADAPTER_HANDLE h = BootX722("flat");
    ASSERT_NE(h, 0u);
    AddFault(c.fault);
    EXPECT_NE(_NalI40eSwitchNvmBank(h), 0u);
    PowerCycleBoard();
    EXPECT_TRUE(FlashCopy() == flash);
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
  // clang-format off
  const FlatCutCase cases[] = {
      {"writes lost at once", {{"kind", "lost-writes"}, {"writes", 0}}, false},
      {"power lost in the first module", {{"kind", "power-loss"}, {"writes", kSettingsWrites / 2}}, false},
      {"writes lost in the second module", {{"kind", "lost-writes"}, {"writes", kSettingsWrites + 100}}, true},
      {"power lost in the second module", {{"kind", "power-loss"}, {"writes", kSettingsWrites + kBankCopy / 4}}, true},
  };
  // clang-format on
  ASSERT_NE(BootX722("flat"), 0u);
  const Bytes flash = FlashCopy();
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

// A transition to the structured layout needs a transition firmware that
// never shows: it is refused with nothing written.
TEST_F(FlatUpdateTest, TheStructuredTransitionIsRefusedWithNothingWritten) {
  NAL_ADAPTER_HANDLE h = BootX722("flat");
  ASSERT_NE(h, 0u);
  const Bytes before = FlashCopy();
  EXPECT_EQ(WriteSharedFlashImage(h, WithControlBits(FlashCopy(), 0, factory::kFlatControlBit), 0),
            NAL_NOT_SUPPORTED_IN_CURRENT_MODE);
  EXPECT_EQ(Commands("0x0702") + Commands("0x0703"), 0u);
  PowerCycleBoard();
  EXPECT_TRUE(FlashCopy() == before);
}

// The transition to the flat layout, on an X722 with the structured layout.
class FlatTransitionTest : public FlatUpdateTest {
 protected:
  // The image's flat modules, low in the image: the transition firmware
  // sits where the second copy of an NVM bank of the structured board's
  // transition size (0x1F9000 bytes) would begin.
  static constexpr uint16_t kImageBankPointer = 0x8080, kImageSettingsPointer = 0x8090;
  static constexpr uint32_t kImageBank = 0x80000, kImageSettings = 0x90000;
  static constexpr uint32_t kTransitionFirmware = kImageBank + 0x1F9000;
  static constexpr uint32_t kFirmwareBytes = factory::kX722FirmwareImageBytes;
  static constexpr uint32_t kPfa = 2 * factory::kFlatPfaPointer;  // committed bank's byte offset

  void SetUp() override {
    FlatUpdateTest::SetUp();
    // A flat image as the flat board's flash holds it, its NVM bank moved
    // down so that the transition firmware fits behind it.
    ASSERT_NE(BootX722("flat"), 0u);
    image_ = FlashCopy();
    Stop();
    PutImageWord(0x42, kImageBankPointer);
    PutImageWord(0x44, kImageSettingsPointer);
    for (uint32_t i = 0; i < kBankCopy; ++i) image_[kImageBank + i] = static_cast<uint8_t>(i * 5 + 1);
    for (uint32_t i = 0; i < kFirmwareBytes; ++i) image_[kTransitionFirmware + i] = static_cast<uint8_t>(i * 11 + 3);
    for (uint32_t i = 0; i < kSettingsBytes; ++i) image_[kImageSettings + i] = static_cast<uint8_t>(i * 13 + 7);
  }
  void PutImageWord(uint32_t word, uint16_t value) {
    image_[2 * word] = static_cast<uint8_t>(value);
    image_[2 * word + 1] = static_cast<uint8_t>(value >> 8);
  }
  // The PFA the board should end with: the empty one with the structured
  // board's own fields, found where its layout keeps them.
  std::vector<uint16_t> CarriedPfa(const Bytes &structured) {
    const auto word = [&](uint32_t w) { return static_cast<uint16_t>(structured[2 * w] | structured[2 * w + 1] << 8); };
    std::vector<uint16_t> pfa = factory::EmptyFlatPfa();
    for (uint32_t n = 0; n < factory::kPfaAddresses; ++n)
      for (uint32_t i = 0; i < 3; ++i) {
        pfa[factory::PfaSectionData(pfa, factory::kPfaPf) + 4 * n + i] = word(factory::MacWord(n) + i);
        pfa[factory::PfaSectionData(pfa, factory::kPfaSan) + 3 * n + i] = word(factory::SanWord(n) + i);
        pfa[factory::PfaSectionData(pfa, factory::kPfaManageability) + 3 * n + i] = word(factory::BmcWord(n) + i);
      }
    const uint32_t immediate = factory::PfaSectionData(pfa, factory::kPfaImmediate);
    for (uint32_t i = 0; i < pfa[immediate - 1]; i += 2) {
      const uint16_t id = pfa[immediate + i];
      for (uint32_t n = 0; n < factory::kMaxPorts; ++n)
        for (uint32_t w = 0; w < 3; ++w) {
          if (id == factory::ElementId(3, n, w))
            pfa[immediate + i + 1] =
                word(w == 2 ? factory::kPortMacThirdWords + 2 * n : factory::kPortMacWords + 2 * n + w);
          if (n == 0 && id == factory::ElementId(5, 0, w)) pfa[immediate + i + 1] = word(factory::kSerialMacWords + w);
        }
    }
    // The image's features, with the board's values where it has them.
    const uint32_t features = factory::PfaSectionData(pfa, factory::kPfaFeatures);
    const uint32_t imagePfa = 2 * factory::kFlatPfaPointer;
    const auto imageWord = [&](uint32_t at) { return static_cast<uint16_t>(image_[at] | image_[at + 1] << 8); };
    std::vector<uint16_t> fresh(image_.size() > imagePfa ? imageWord(imagePfa) : 0);
    for (uint32_t i = 0; i < fresh.size(); ++i) fresh[i] = imageWord(imagePfa + 2 * i);
    const uint32_t freshFeatures = factory::PfaSectionData(fresh, factory::kPfaFeatures);
    for (uint32_t e = 0; e < 2 * factory::kPfaFeatureEntries; e += 2) {
      pfa[features + e] = fresh[freshFeatures + e];
      pfa[features + e + 1] = fresh[freshFeatures + e + 1];
      for (const auto &entry : factory::kFeatureEntries)
        if (entry[0] == pfa[features + e]) pfa[features + e + 1] = entry[1];
    }
    return pfa;
  }
  std::vector<uint16_t> CommittedPfa() {
    std::vector<uint16_t> pfa(factory::EmptyFlatPfa().size());
    for (uint32_t i = 0; i < pfa.size(); ++i) pfa[i] = FlashWord(kPfa + 2 * i);
    return pfa;
  }

  Bytes image_;
};

// The whole transition: the transition firmware from the image, the flash
// rearranged, the board's own fields in the flat layout's PFA and the flat
// modules from the image, all still there after a power cycle.
TEST_F(FlatTransitionTest, TheBoardGoesFlatKeepingItsOwnFields) {
  NAL_ADAPTER_HANDLE h = BootX722("structured");
  ASSERT_NE(h, 0u);
  const Bytes before = FlashCopy();
  ASSERT_EQ(WriteSharedFlashImage(h, image_, 0), 0u);
  EXPECT_EQ(Extra("rearranges"), 1u);
  PowerCycleBoard();
  EXPECT_NE(FlashWord(0) & factory::kFlatControlBit, 0);
  EXPECT_TRUE(CommittedChecksumValid());
  EXPECT_EQ(CommittedPfa(), CarriedPfa(before));
  EXPECT_EQ(FlashBytes(factory::kFirmwareOffset, kFirmwareBytes),
            Bytes(image_.begin() + kTransitionFirmware, image_.begin() + kTransitionFirmware + kFirmwareBytes));
  EXPECT_EQ(FlashBytes(kBankFirst, kBankCopy),
            Bytes(image_.begin() + kImageBank, image_.begin() + kImageBank + kBankCopy));
  EXPECT_EQ(FlashBytes(kSettings, kSettingsBytes),
            Bytes(image_.begin() + kImageSettings, image_.begin() + kImageSettings + kSettingsBytes));
}

struct TransitionCutCase {
  const char *name;
  json fault;
  bool firmware_new, flat, pfa_carried;
};

// A transition cut short fails. It cannot leave the board as it was once the
// transition firmware is in, but each step it took is whole after a power
// cycle: the firmware old or new, the layout structured or flat, the PFA
// empty or holding the board's fields, each flat module old or new.
TEST_F(FlatTransitionTest, ATransitionCutShortFailsWithEachStepWholeOrNotTaken) {
  constexpr int64_t kFirmwareWrites = factory::kFirmwareContainerSectors + kFirmwareBytes / 2;  // erase, words
  const int64_t pfaWrites = static_cast<int64_t>(factory::EmptyFlatPfa().size()) + 1;           // and the checksum
  // clang-format off
  const TransitionCutCase cases[] = {
      {"writes lost in the transition firmware", {{"kind", "lost-writes"}, {"writes", kFirmwareWrites / 2}}, false,
       false, false},
      {"power lost in the transition firmware", {{"kind", "power-loss"}, {"writes", kFirmwareWrites - 10}}, false,
       false, false},
      {"power lost in the PFA", {{"kind", "power-loss"}, {"writes", kFirmwareWrites + 100}}, true, true, false},
      {"writes lost in the flat modules", {{"kind", "lost-writes"}, {"writes", kFirmwareWrites + pfaWrites + 20}},
       true, true, true},
      {"power lost in the flat modules",
       {{"kind", "power-loss"}, {"writes", kFirmwareWrites + pfaWrites + kSettingsBytes / 2 + 100}}, true, true, true},
  };
  // clang-format on
  ASSERT_NE(BootX722("structured"), 0u);
  const Bytes before = FlashCopy();
  for (const TransitionCutCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(before.begin(), before.end(), Flash().begin());
    NAL_ADAPTER_HANDLE h = BootX722("structured");
    ASSERT_NE(h, 0u);
    AddFault(c.fault);
    EXPECT_NE(WriteSharedFlashImage(h, image_, 0), 0u);
    PowerCycleBoard();
    EXPECT_TRUE(CommittedChecksumValid());
    const Bytes &firmware = c.firmware_new ? image_ : before;
    const uint32_t at = c.firmware_new ? kTransitionFirmware : factory::kFirmwareOffset;
    EXPECT_EQ(FlashBytes(factory::kFirmwareOffset, kFirmwareBytes),
              Bytes(firmware.begin() + at, firmware.begin() + at + kFirmwareBytes));
    EXPECT_EQ((FlashWord(0) & factory::kFlatControlBit) != 0, c.flat);
    if (c.flat) EXPECT_EQ(CommittedPfa(), c.pfa_carried ? CarriedPfa(before) : factory::EmptyFlatPfa());
    if (!c.flat) EXPECT_TRUE(FlashBytes(0, 0x10000) == Bytes(before.begin(), before.begin() + 0x10000));
    // The flat modules: each the board's old bytes or the image's, whole.
    const Bytes bank = FlashBytes(kBankFirst, kBankCopy), settings = FlashBytes(kSettings, kSettingsBytes);
    EXPECT_TRUE(bank == Bytes(before.begin() + kBankFirst, before.begin() + kBankSecond) ||
                bank == Bytes(image_.begin() + kImageBank, image_.begin() + kImageBank + kBankCopy));
    EXPECT_TRUE(settings == Bytes(before.begin() + kSettings, before.begin() + kSettings + kSettingsBytes) ||
                settings == Bytes(image_.begin() + kImageSettings, image_.begin() + kImageSettings + kSettingsBytes));
  }
}

struct BrokenPfaCase {
  const char *name;
  uint32_t word;       // a word of the board (word 0x40, or one in its PFA)
  uint16_t value;      // it holds instead
  bool image_feature;  // the image's feature section renamed
  bool carried;
};

// The carrying into the PFA refuses a PFA it cannot fill, before anything
// reaches the device; the board's PFA stays as it was.
TEST_F(FlatUpdateTest, APfaThatCannotTakeTheFieldsIsRefusedWithNothingWritten) {
  const std::vector<uint16_t> pfa = factory::EmptyFlatPfa();
  const uint32_t at = factory::kFlatPfaPointer;
  const uint32_t immediate = factory::PfaSectionData(pfa, factory::kPfaImmediate);
  uint32_t lastPort = immediate;
  while (pfa[lastPort] != factory::ElementId(3, 3, 2)) lastPort += 2;
  // clang-format off
  const BrokenPfaCase cases[] = {
      {"every section in place", 0, 0, false, true},
      {"no PFA", factory::kWordPfaPointer, 0xFFFF, false, false},
      {"no PF section", at + factory::PfaSectionData(pfa, factory::kPfaPf) - 2, 0x0999, false, false},
      {"an odd immediate-field area", at + immediate - 1, static_cast<uint16_t>(pfa[immediate - 1] - 1), false, false},
      {"no field for the last port word", at + lastPort, 0x7777, false, false},
      {"no feature section in the image", 0, 0, true, false},
  };
  // clang-format on
  for (const BrokenPfaCase &c : cases) {
    SCOPED_TRACE(c.name);
    layout_.device = kX722;
    layout_.extra = {{"nvm_layout", "flat"}};
    layout_.nvm = std::string("pfa-") + c.name + ".bin";
    Boot(layout_);
    Bytes image = FlashCopy();
    if (c.word) PutWord(2 * c.word, c.value);
    if (c.image_feature) {
      const uint32_t id = 2 * (at + factory::PfaSectionData(pfa, factory::kPfaFeatures) - 2);
      image[id] = 0x99;
    }
    Ctl().PowerCycle();
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    Hw(h)->anvm_image = 1;  // as the transition runs
    const Bytes before = FlashCopy();
    const NAL_STATUS status =
        _NalI40ePreserveFieldsInTransitionToFlat(h, image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(status == 0, c.carried);
    EXPECT_EQ(Commands("0x0703") > 0, c.carried);
    PowerCycleBoard();
    EXPECT_EQ(FlashCopy() == before, !c.carried);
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
    Bytes image = FlashCopy();
    for (uint32_t i = 0; i < 6; ++i) image[at + i] = 0xA0;
    ASSERT_EQ(
        _NalI40ePreserveFieldsInTransitionToStructured(h, image.data(), static_cast<uint32_t>(image.size()), flags),
        0u);
    EXPECT_EQ(Bytes(image.begin() + at, image.begin() + at + 6), flags ? Bytes(6, 0xA0) : device);
  }
}

}  // namespace
}  // namespace x710test
