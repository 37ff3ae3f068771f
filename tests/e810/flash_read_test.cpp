// Reads of the flash behind the NVM through the firmware's read command: the
// whole image page by page (what the flash holds, not the shadow RAM the
// firmware works on; a busy firmware is waited for a bounded number of times,
// any other refusal ends the read) and the netlist module's version text,
// found through the header word that counts the records before its version
// block.
#include <cstring>
#include <string>
#include <vector>

#include "sim/models/e810/e810_controller.h"
#include "sim/models/e810/e810_factory_image.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace flash_read {
namespace {

namespace factory = sim::e810::factory;

constexpr NAL_STATUS kReadFailed = NAL_EEPROM_READ_FAILED;
constexpr NAL_STATUS kNotEnoughSpace = NAL_NOT_ENOUGH_SPACE;
constexpr NAL_STATUS kFlashReadFailed = NAL_FLASH_READ_FAILED;
constexpr NAL_STATUS kAqCommandFailed = NAL_AQ_COMMAND_FAILED;
constexpr NAL_STATUS kFlashBadIndex = NAL_FLASH_BAD_INDEX;
constexpr NAL_STATUS kNotSupportedInMode = NAL_NOT_SUPPORTED_IN_CURRENT_MODE;
constexpr uint16_t kFirmwareBusy = 12;

using ReadImageFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint8_t *, uint32_t *, NAL_PROGRESS_CALLBACK);
using NetlistFn = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint8_t *, uint32_t, char *);

std::vector<uint32_t> g_progress;
void RecordProgress(uint32_t percent) { g_progress.push_back(percent); }

class FlashReadTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  // Port 0 of a bench whose flash is `flash_size` bytes, opened.
  NAL_ADAPTER_HANDLE BootAndOpenWith(uint32_t flash_size = 0x200000, json extra = json::object()) {
    ControllerLayout layout = LayoutOn(GetParam());
    layout.extra["flash_size"] = flash_size;
    layout.extra.update(extra);
    return BootAndOpen(layout);
  }
  std::span<const uint8_t> FlashBytes() { return static_cast<sim::e810::Controller *>(Model())->nvm().flash(); }
  std::vector<uint8_t> FlashCopy() {
    const std::span<const uint8_t> flash = FlashBytes();
    return std::vector<uint8_t>(flash.begin(), flash.end());
  }
  NAL_STATUS ReadImage(NAL_ADAPTER_HANDLE h, std::vector<uint8_t> *buffer, uint32_t *size,
                       NAL_PROGRESS_CALLBACK progress = nullptr) {
    return reinterpret_cast<ReadImageFn>(Slots(h).NalReadFlashImage)(h, buffer->data(), size, progress);
  }
  NAL_STATUS Netlist(NAL_ADAPTER_HANDLE h, const std::vector<uint8_t> *image, char *text) {
    return reinterpret_cast<NetlistFn>(Slots(h).NalGetNetlistVersionString)(
        h, image ? image->data() : nullptr, image ? static_cast<uint32_t>(image->size()) : 0, text);
  }
  void ExpectNothingHeld(NAL_ADAPTER_HANDLE h) {
    EXPECT_EQ(Hw(h)->nvm_owned, 0);
    EXPECT_EQ(Hw(h)->tools_queue_refs, 0);
  }
};

// The image is the flash: a word changed in the shadow RAM and not yet
// committed is not in it.
TEST_P(FlashReadTest, TheImageIsTheFlashNotTheShadowRam) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith();
  const uint16_t committed = CommittedWord(0x1020);
  ASSERT_EQ(NalWriteEeprom16(h, 0x1020, static_cast<uint16_t>(~committed)), 0u);
  std::vector<uint8_t> image(0x200000, 0xA5);
  uint32_t size = static_cast<uint32_t>(image.size());
  ASSERT_EQ(ReadImage(h, &image, &size), 0u);
  EXPECT_TRUE(image == FlashCopy());
  EXPECT_EQ(image[2 * 0x1020] | (image[2 * 0x1020 + 1] << 8), committed);
  ExpectNothingHeld(h);
}

TEST_P(FlashReadTest, ABufferSmallerThanTheFlashLearnsTheSizeNeeded) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith(0x400000);
  std::vector<uint8_t> image(0x3FF000, 0xA5);
  uint32_t size = static_cast<uint32_t>(image.size());
  const uint64_t reads = Commands("0x0701");
  EXPECT_EQ(ReadImage(h, &image, &size), kNotEnoughSpace);
  EXPECT_EQ(size, 0x400000u);
  EXPECT_EQ(Commands("0x0701"), reads);
  ExpectNothingHeld(h);
}

// Progress is told at the page offsets that are multiples of 10000 bytes:
// on a 4 MiB flash offset 0 and offset 2,560,000 (61 percent).
TEST_P(FlashReadTest, ProgressIsToldAtWholeMultiplesOfTenThousandBytes) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith(0x400000);
  std::vector<uint8_t> image(0x400000);
  uint32_t size = static_cast<uint32_t>(image.size());
  g_progress.clear();
  ASSERT_EQ(ReadImage(h, &image, &size, RecordProgress), 0u);
  EXPECT_EQ(g_progress, (std::vector<uint32_t>{0, 61}));
  EXPECT_TRUE(image == FlashCopy());
}

// A busy firmware is asked again after giving the NVM back and waiting 50 ms,
// four times in a row at most; the image then is whole. A fifth busy answer,
// or any other refusal, fails the read.
TEST_P(FlashReadTest, ABusyFirmwareIsAskedAgainAtMostFourTimes) {
  struct Case {
    const char *name;
    uint16_t retval;
    int count;
    NAL_STATUS status;
    // clang-format off
  } cases[] = {
      {"four busy answers", kFirmwareBusy, 4, 0},
      {"five busy answers", kFirmwareBusy, 5, kAqCommandFailed},
      {"one refusal", 5, 1, kFlashReadFailed},
  };
  // clang-format on
  NAL_ADAPTER_HANDLE h = BootAndOpenWith();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", c.retval}, {"count", c.count}});
    std::vector<uint8_t> image(0x200000);
    uint32_t size = static_cast<uint32_t>(image.size());
    const uint64_t requests = Commands("0x0008"), start = Now();
    EXPECT_EQ(ReadImage(h, &image, &size), c.status);
    if (c.status == 0) {
      EXPECT_TRUE(image == FlashCopy());
      EXPECT_EQ(Commands("0x0008") - requests, 1u + c.count);
      EXPECT_GE(Now() - start, 50u * 1000 * c.count);
    }
    ExpectNothingHeld(h);
    Model()->ClearFaults();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, FlashReadTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

class NetlistVersionTest : public FlashReadTest {
 protected:
  // A factory image whose netlist module is `size_words` words (whole 4 KiB
  // units) with `records` in header word 3 and the version block after the
  // records it counts.
  static std::vector<uint8_t> ImageWithNetlist(uint16_t word3, uint16_t size_units) {
    std::vector<uint8_t> image = FactoryFlashImage(0x200000);
    auto put = [&](uint32_t byte, uint16_t v) {
      image[byte] = static_cast<uint8_t>(v);
      image[byte + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(2 * 0x47, size_units);
    const uint32_t netlist = factory::kNetlistFlashOffset;
    for (uint32_t b = netlist; b < netlist + 0x20000; b += 2) put(b, 0x0000);
    put(netlist + 2 * 3, word3);
    const uint32_t block = netlist + 2 * (2 * (word3 & 0x3FF) + 6);
    const uint16_t words[48] = {0, 0, 0x0003, 0x0002, 0x0004, 0, 0x0009, 0x0008, 0x0005, 0,      0, 0, 0, 0, 0, 0,
                                0, 0, 0,      0,      0,      0, 0,      0,      0x5678, 0xABCD, 0, 0, 0, 0, 0, 0,
                                0, 0, 0,      0,      0,      0, 0,      0,      0,      0,      0, 0, 0, 0, 0, 0x0006};
    for (uint32_t w = 0; w < 48; ++w) put(block + 2 * w, words[w]);
    return image;
  }
};

// The device's netlist: a six-word header, word 3 counting two records, the
// version block at module word 10.
TEST_P(NetlistVersionTest, TheDevicesTextComesFromTheBlockAfterTheCountedRecords) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith();
  char text[64] = {};
  ASSERT_EQ(Netlist(h, nullptr, text), 0u);
  EXPECT_STREQ(text, "1.2.7-6.3.5.1234ABCD");
  ExpectNothingHeld(h);

  AddFault(json{{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}});
  std::strcpy(text, "unchanged");
  EXPECT_EQ(Netlist(h, nullptr, text), kReadFailed);
  EXPECT_STREQ(text, "unchanged");
  ExpectNothingHeld(h);
}

// From an image: only bits 9:0 of word 3 count records, and the block's last
// word (47) must lie inside the module.
TEST_P(NetlistVersionTest, AnImagesTextAndTheBlockThatDoesNotFit) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith();
  struct Case {
    uint16_t word3, size_units;
    NAL_STATUS status;
    const char *text;
    // clang-format off
  } cases[] = {
      {0xFC01, 0x20, 0, "20003.4.8-9.5.6.ABCD5678"},
      {997, 1, 0, "20003.4.8-9.5.6.ABCD5678"},  // the block's last word is the module's last
      {998, 1, kFlashBadIndex, "unchanged"},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.word3);
    std::vector<uint8_t> image = ImageWithNetlist(c.word3, c.size_units);
    char text[64] = "unchanged";
    EXPECT_EQ(Netlist(h, &image, text), c.status);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_P(NetlistVersionTest, OlderFirmwareHasNoNetlistText) {
  NAL_ADAPTER_HANDLE h = BootAndOpenWith(0x200000, {{"fw_version", "1.14.0"}});
  const uint64_t reads = Commands("0x0701");
  char text[64] = "unchanged";
  EXPECT_EQ(Netlist(h, nullptr, text), kNotSupportedInMode);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(Commands("0x0701"), reads);
}

INSTANTIATE_TEST_SUITE_P(Transports, NetlistVersionTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

}  // namespace
}  // namespace flash_read
}  // namespace e810test
