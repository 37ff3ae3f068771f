// The generic EEPROM helpers: image-or-device word access, the CRC-8 and
// checksum protections of the manageability blocks (computed, verified and
// rewritten, on an image and on the device), and the size probe against an
// EEPROM that wraps its addresses as a real part does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/models/common/wrapping_eeprom.h"
#include "src/naleeprom.h"
#include "tests/support/test_adapter.h"

namespace {

// The SMBus PEC CRC, bit by bit (not the table the code uses).
uint8_t Crc8(const std::vector<uint8_t> &bytes) {
  uint8_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= byte;
    for (int i = 0; i < 8; i++) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

std::vector<uint8_t> WordBytes(const std::vector<uint16_t> &words, uint32_t first, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = first; i < first + count; i++) {
    bytes.push_back(static_cast<uint8_t>(words[i]));
    bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
  }
  return bytes;
}

std::vector<uint16_t> Image(uint32_t words, uint32_t seed) {
  std::vector<uint16_t> image(words);
  uint32_t x = seed;
  for (uint16_t &w : image) {
    x = x * 1103515245u + 12345u;
    w = static_cast<uint16_t>(x >> 8);
  }
  return image;
}

TEST(Crc8, KnownVectors) {
  EXPECT_EQ(_NalGenericCrc8Byte(0, 0x01), 0x07);
  EXPECT_EQ(_NalGenericCrc8Byte(_NalGenericCrc8Byte(0, 0x01), 0x02), 0x1B);
  // A word goes low byte first.
  EXPECT_EQ(_NalGenericCrc8Word(0, 0x0201), 0x1B);
}

TEST(ImageAccess, BoundsAndOutputs) {
  std::vector<uint16_t> image(100, 0x1234);
  uint16_t value = 0;
  EXPECT_EQ(_NalGenericReadEeprom16(0, 99, image.data(), 100, &value), 0u);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(_NalGenericReadEeprom16(0, 100, image.data(), 100, &value), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(_NalGenericReadEeprom16(0, 0, image.data(), 100, nullptr), NAL_INVALID_PARAMETER);
  EXPECT_EQ(_NalGenericWriteEeprom16(0, 100, image.data(), 100, 1), NAL_EEPROM_BAD_INDEX);
  EXPECT_EQ(_NalGenericWriteEeprom16(0, 5, image.data(), 100, 0xBEEF), 0u);
  EXPECT_EQ(image[5], 0xBEEF);
  uint8_t crc = 0;
  EXPECT_EQ(_NalGenericCalculateAsf1Crc(0, image.data(), 100, 0, &crc), NAL_INVALID_PARAMETER);
}

// ASF1: 367 bytes from byte 0x80 (they end with the low byte of word 0xF7);
// the CRC sits in the high byte of word 0xF7 and is not part of what it covers.
TEST(Asf1, UpdateThenVerifyOnImageAndDevice) {
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "device" : "image");
    testsupport::TestFirmware firmware;
    testsupport::TestAdapter adapter(0x200);
    adapter.nvm() = Image(0x200, 1);
    std::vector<uint16_t> image = adapter.nvm();
    uint16_t *target = device ? nullptr : image.data();
    std::vector<uint16_t> &words = device ? adapter.nvm() : image;
    const uint16_t low = words[0xF7] & 0xFF;
    std::vector<uint8_t> covered = WordBytes(words, 0x40, 0xB8);  // bytes 0x80-0x1EF
    covered.pop_back();                                           // byte 0x1EF is the CRC
    const uint8_t expected = Crc8(covered);

    uint8_t crc = 0;
    ASSERT_EQ(_NalGenericCalculateAsf1Crc(adapter.handle(), target, 0x200, 0x80, &crc), 0u);
    EXPECT_EQ(crc, expected);
    words[0xF7] = static_cast<uint16_t>(((expected ^ 0xFF) << 8) | low);
    EXPECT_EQ(_NalGenericVerifyOrUpdateAsf1Crc(adapter.handle(), target, 0x200, 0xF7, 0x80, 0), NAL_ASF1_CRC_INVALID);
    EXPECT_EQ(_NalGenericVerifyOrUpdateAsf1Crc(adapter.handle(), target, 0x200, 0xF7, 0x80, 1), 0u);
    EXPECT_EQ(words[0xF7], static_cast<uint16_t>(expected << 8 | low));
    EXPECT_EQ(_NalGenericVerifyOrUpdateAsf1Crc(adapter.handle(), target, 0x200, 0xF7, 0x80, 0), 0u);
  }
}

// The manageability block with its CRC in the header's high byte.
TEST(Manageability, HeaderCrc) {
  std::vector<uint16_t> image = Image(0x400, 2);
  const uint16_t p = 0x300;
  image[0x10] = p;                               // the pointer word
  image[p] = static_cast<uint16_t>(0xAB00 | 6);  // length 6, a wrong CRC
  std::vector<uint8_t> bytes = WordBytes(image, p, 6);
  bytes[1] = 0;  // the CRC byte counts as 0
  const uint8_t expected = Crc8(bytes);
  uint8_t crc = 0;
  uint16_t pointer = 0;
  ASSERT_EQ(_NalGenericCalculateManageabilityCrc(0, image.data(), 0x400, 0x10, &crc, &pointer), 0u);
  EXPECT_EQ(pointer, p);
  EXPECT_EQ(crc, expected);
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrc(0, image.data(), 0x400, 0x10, 0),
            expected == 0xAB ? 0u : NAL_MNG_CHECKSUM_CALCULATION_FAILED2);
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrc(0, image.data(), 0x400, 0x10, 1), 0u);
  EXPECT_EQ(image[p], static_cast<uint16_t>(expected << 8 | 6));
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrc(0, image.data(), 0x400, 0x10, 0), 0u);

  struct Case {
    uint16_t pointer;
    NAL_STATUS verify;
  };
  for (const Case &c : {Case{0x0000, 0u}, Case{0xFFFF, NAL_EEPROM_READ_FAILED}}) {
    std::vector<uint16_t> copy = image;
    copy[0x10] = c.pointer;
    EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrc(0, copy.data(), 0x400, 0x10, 0), c.verify);
    EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrc(0, copy.data(), 0x400, 0x10, 1), c.verify);
    copy[0x10] = image[0x10];
    EXPECT_EQ(copy, image) << "pointer " << c.pointer;
  }
  EXPECT_EQ(_NalGenericCalculateManageabilityCrc(0, image.data(), 510, 0x10, &crc, &pointer), NAL_INVALID_PARAMETER);
}

// The manageability block with a CRC word after its length word.
TEST(Manageability, CrcWord) {
  std::vector<uint16_t> image = Image(0x400, 3);
  const uint16_t p = 0x280;
  image[0x11] = p;
  image[p] = 5;
  image[p + 1] = 0x1234;
  const uint8_t expected = Crc8(WordBytes(image, p + 2, 5));
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrcWord(0, image.data(), 0x400, 0x11, 0),
            NAL_MNG_CHECKSUM_CALCULATION_FAILED2);
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrcWord(0, image.data(), 0x400, 0x11, 1), 0u);
  EXPECT_EQ(image[p + 1], expected);
  EXPECT_EQ(_NalGenericVerifyOrUpdateManageabilityCrcWord(0, image.data(), 0x400, 0x11, 0), 0u);
}

// A firmware block: length word S, CRC << 8 in the word after the block.
TEST(FirmwareBlock, UpdateVerifyAndBounds) {
  std::vector<uint16_t> image = Image(0x400, 4);
  const uint16_t s = 0x100;
  image[s] = 9;
  const uint8_t expected = Crc8(WordBytes(image, s, 9));
  ASSERT_EQ(_NalGenericVerifyOrUpdateFirmwareCrc(0, image.data(), 0x400, s, 1), 0u);
  EXPECT_EQ(image[s + 9], static_cast<uint16_t>(expected << 8));
  EXPECT_EQ(_NalGenericVerifyOrUpdateFirmwareCrc(0, image.data(), 0x400, s, 0), 0u);
  image[s + 9] |= 0x0001;
  EXPECT_EQ(_NalGenericVerifyOrUpdateFirmwareCrc(0, image.data(), 0x400, s, 0), NAL_FW_CHECKSUM_CALCULATION_FAILED);

  // A length that runs past the NVM (or wraps 16 bits) writes nothing.
  for (uint16_t length : {static_cast<uint16_t>(0xFFFF), static_cast<uint16_t>(0x300)}) {
    std::vector<uint16_t> copy = image;
    copy[s] = length;
    std::vector<uint16_t> before = copy;
    EXPECT_NE(_NalGenericVerifyOrUpdateFirmwareCrc(0, copy.data(), 0x400, s, 1), 0u) << length;
    EXPECT_EQ(copy, before) << length;
  }
  uint8_t crc = 0;
  uint16_t end = 0;
  EXPECT_EQ(_NalGenericCalculateFirmwareCrc(0, image.data(), 0x400, 0x401, &crc, &end), NAL_INVALID_PARAMETER);
}

// ASF2: the byte-swapped words 256-400 and P..P+91 sum, with the byte-swapped
// checksum at P + 92, to zero.
TEST(Asf2, UpdateVerifyAndBounds) {
  std::vector<uint16_t> image = Image(0x300, 5);
  const uint16_t p = 0x200;
  image[0xF8] = static_cast<uint16_t>(p << 8 | p >> 8);
  ASSERT_EQ(_NalGenericVerifyOrUpdateAsf2Checksum(0, image.data(), 0x300, 0, 0, 1), 0u);
  auto swap = [](uint16_t w) { return static_cast<uint16_t>(w << 8 | w >> 8); };
  uint16_t sum = 0;
  for (uint32_t i = 256; i <= 400; i++) sum = static_cast<uint16_t>(sum + swap(image[i]));
  for (uint32_t i = p; i <= p + 92u; i++) sum = static_cast<uint16_t>(sum + swap(image[i]));
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(_NalGenericVerifyOrUpdateAsf2Checksum(0, image.data(), 0x300, 0, 0, 0), 0u);
  image[p + 3] ^= 0x0100;
  EXPECT_EQ(_NalGenericVerifyOrUpdateAsf2Checksum(0, image.data(), 0x300, 0, 0, 0), NAL_ASF2_CHECKSUM_INVALID);

  struct Case {
    uint16_t pointer;
    uint32_t words;
    NAL_STATUS expected;
  };
  // clang-format off
  const Case cases[] = {
      {0xFFF0, 0x300, NAL_EEPROM_BAD_INDEX},  // far beyond the NVM
      {0x0300 - 92, 0x300, NAL_EEPROM_BAD_INDEX},  // the checksum word would be just past the end
      {0x0000, 0x300, 0u},                     // no block
  };
  // clang-format on
  for (const Case &c : cases) {
    std::vector<uint16_t> copy = image;
    copy[0xF8] = swap(c.pointer);
    std::vector<uint16_t> before = copy;
    EXPECT_EQ(_NalGenericVerifyOrUpdateAsf2Checksum(0, copy.data(), c.words, 0, 0, 1), c.expected) << c.pointer;
    EXPECT_EQ(copy, before) << c.pointer;
  }
}

// ---- Size probe ------------------------------------------------------------

sim::WrappingEeprom *g_eeprom = nullptr;

NAL_STATUS ReadWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t *value) {
  if (offset >= _NalHandleToStructurePointer(handle)->EepromInfo.Size) return NAL_EEPROM_BAD_INDEX;
  return g_eeprom->Read(offset, value) ? 0u : NAL_EEPROM_READ_FAILED;
}
NAL_STATUS WriteWord(NAL_ADAPTER_HANDLE handle, uint32_t offset, uint16_t value) {
  if (offset >= _NalHandleToStructurePointer(handle)->EepromInfo.Size) return NAL_EEPROM_BAD_INDEX;
  return g_eeprom->Write(offset, value) ? 0u : NAL_EEPROM_WRITE_FAILED;
}

class Probe : public ::testing::Test {
 protected:
  void Wire(sim::WrappingEeprom *eeprom) {
    g_eeprom = eeprom;
    adapter_.slots().NalReadEeprom16 = ReadWord;
    adapter_.slots().NalWriteEeprom16 = WriteWord;
    adapter_.record()->EepromInfo.Size = 64;
  }
  testsupport::TestFirmware firmware_{0x40000};
  testsupport::TestAdapter adapter_{16};
};

TEST_F(Probe, FindsTheSizeAndPutsEverythingBack) {
  for (uint32_t size : {64u, 256u, 4096u, 32768u}) {
    SCOPED_TRACE(size);
    sim::WrappingEeprom eeprom(size);
    for (uint32_t i = 0; i < size; i++) eeprom.words()[i] = static_cast<uint16_t>(i * 3 + 1);
    const std::vector<uint16_t> before = eeprom.words();
    Wire(&eeprom);
    uint32_t found = 0;
    ASSERT_EQ(_NalGenericDetectEepromSize(adapter_.handle(), &found), 0u);
    EXPECT_EQ(found, size);
    EXPECT_EQ(adapter_.record()->EepromInfo.Size, size);
    EXPECT_EQ(eeprom.words(), before);
    // Only the last word was ever written.
    for (const auto &access : eeprom.log()) {
      if (access.operation == 'w') EXPECT_EQ(access.word, size - 1);
    }
    EXPECT_EQ(eeprom.log().back().operation, 'w');
    EXPECT_EQ(eeprom.log().back().value, before[size - 1]);
  }
  const std::vector<std::string> log = firmware_.LogMessages();
  bool testing = false, sized = false;
  for (const std::string &line : log) {
    testing |= line == "Testing for a 32768 word EEPROM";
    sized |= line == "Size is 256 word";
  }
  EXPECT_TRUE(testing);
  EXPECT_TRUE(sized);
}

// A real word that happens to hold the marker neither shrinks the size nor
// loses data.
TEST_F(Probe, DataThatLooksLikeTheMarker) {
  sim::WrappingEeprom eeprom(256);
  for (uint32_t i = 0; i < 256; i++) eeprom.words()[i] = static_cast<uint16_t>(i);
  eeprom.words()[127] = 0xA5A5;
  eeprom.words()[63] = 0xA5A5;
  const std::vector<uint16_t> before = eeprom.words();
  Wire(&eeprom);
  uint32_t found = 0;
  ASSERT_EQ(_NalGenericDetectEepromSize(adapter_.handle(), &found), 0u);
  EXPECT_EQ(found, 256u);
  EXPECT_EQ(eeprom.words(), before);
}

// A probe that fails keeps the size it found before; one that cannot tell a
// small part's size takes the largest. Neither changes a word.
TEST_F(Probe, FailuresLeaveTheNvmAndTheSizeAlone) {
  struct Case {
    const char *name;
    uint32_t words;
    uint16_t fill;
    void (*arm)(sim::WrappingEeprom *eeprom);  // nullptr: a part that answers
    NAL_STATUS status;
    uint32_t found;  // the size a probe that succeeds gives
    // clang-format off
  } cases[] = {
      {"marker never sticks", 256, 0x1111, [](sim::WrappingEeprom *e) { e->IgnoreWritesOf(0xA5A5); },
       NAL_EEPROM_WRITE_FAILED, 0},
      {"a read fails half way", 256, 0x2222, [](sim::WrappingEeprom *e) { e->FailReadAt(1023); },
       NAL_EEPROM_READ_FAILED, 0},
      {"a 32-word part keeps the largest size", 32, 0x3333, nullptr, 0, 32768},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sim::WrappingEeprom eeprom(c.words, c.fill);
    if (c.arm != nullptr) c.arm(&eeprom);
    Wire(&eeprom);
    const std::vector<uint16_t> before = eeprom.words();
    uint32_t found = 0;
    EXPECT_EQ(_NalGenericDetectEepromSize(adapter_.handle(), &found), c.status);
    if (c.status == 0) {
      EXPECT_EQ(found, c.found);
    } else {
      EXPECT_EQ(adapter_.record()->EepromInfo.Size, 64u);
    }
    EXPECT_EQ(eeprom.words(), before);
  }
}

}  // namespace
