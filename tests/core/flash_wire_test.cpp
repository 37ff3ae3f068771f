// Serial flash identification over the bit-banged wire, against a model of a
// standard SPI part in mode 0 (it samples data on the rising clock edge and
// presents its next output bit after the falling edge, framed by an active-low
// chip select). The wire is one device register, as the 10-gigabit families
// have it: bit 0 clock, bit 1 chip select, bit 2 data to the part, bit 3 data
// from the part.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/support/test_adapter.h"
#include "src/flash/nalflash.h"

namespace {

using testsupport::TestAdapter;
using testsupport::TestFirmware;

constexpr uint32_t kFlashRegister = 0x10010;
constexpr uint32_t kClock = 0x1, kChipSelect = 0x2, kDataOut = 0x4, kDataIn = 0x8;

class SpiPart {
 public:
  std::vector<uint8_t> jedec = {0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> id90 = {0xFF, 0xFF};
  std::vector<uint8_t> idAB = {0xFF, 0xFF};
  std::vector<uint8_t> id15 = {0xFF, 0xFF};
  bool absent = false;

  // Whole frames the part saw, "[" and "]" marking the hooks around them.
  std::vector<std::string> events;
  // Frames with a partial byte (a fault of the wire code).
  int ragged_frames = 0;

  uint32_t Read() const { return register_; }
  void Write(uint32_t value) {
    uint32_t old = register_;
    register_ = (value & ~kDataIn) | (register_ & kDataIn);
    bool selected = (value & kChipSelect) == 0;
    bool wasSelected = (old & kChipSelect) == 0;
    if (selected && !wasSelected) BeginFrame();
    if (!selected && wasSelected) EndFrame();
    if (!selected) return;
    bool rising = (value & kClock) && !(old & kClock);
    bool falling = !(value & kClock) && (old & kClock);
    if (rising) Sample((value & kDataOut) != 0);
    if (falling) Present();
  }

 private:
  void BeginFrame() {
    in_ = {};
    bits_ = 0;
    byte_ = 0;
    output_.clear();
    answering_ = false;
  }
  void EndFrame() {
    if (bits_ != 0) ragged_frames++;
    if (in_.empty()) return;
    std::string frame;
    for (uint8_t b : in_) {
      char text[4];
      snprintf(text, sizeof(text), "%02X", b);
      frame += (frame.empty() ? "" : " ") + std::string(text);
    }
    events.push_back(frame);
    register_ |= kDataIn;
  }
  void Sample(bool bit) {
    // While the part answers, what the host drives is ignored.
    if (answering_) return;
    byte_ = static_cast<uint8_t>(byte_ << 1 | bit);
    if (++bits_ < 8) return;
    in_.push_back(byte_);
    bits_ = 0;
    byte_ = 0;
    const std::vector<uint8_t> *answer = nullptr;
    if (in_.size() == 1 && in_[0] == 0x9F) answer = &jedec;
    if (in_.size() == 1 && in_[0] == 0x15) answer = &id15;
    if (in_.size() == 4 && in_[0] == 0x90) answer = &id90;
    if (in_.size() == 4 && in_[0] == 0xAB) answer = &idAB;
    if (answer != nullptr) {
      answering_ = true;
      if (absent) return;  // nothing drives the line: it reads high
      for (uint8_t b : *answer)
        for (int i = 7; i >= 0; i--) output_.push_back((b >> i) & 1);
    }
  }
  void Present() {
    bool bit = true;  // an idle line reads high
    if (!output_.empty()) {
      bit = output_.front();
      output_.pop_front();
    }
    register_ = bit ? (register_ | kDataIn) : (register_ & ~kDataIn);
  }

  uint32_t register_ = kChipSelect | kDataIn;
  std::vector<uint8_t> in_;
  int bits_ = 0;
  uint8_t byte_ = 0;
  std::deque<bool> output_;
  bool answering_ = false;
};

SpiPart *g_part = nullptr;
int g_hook_failures_left = 0;

NAL_STATUS ReadRegister(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t *value) {
  *value = offset == kFlashRegister ? g_part->Read() : 0;
  return 0;
}
NAL_STATUS WriteRegister(NAL_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
  if (offset == kFlashRegister) g_part->Write(value);
  return 0;
}
NAL_STATUS Before(NAL_ADAPTER_HANDLE) {
  if (g_hook_failures_left > 0) {
    g_hook_failures_left--;
    return NAL_RESOURCE_UNAVAILABLE;
  }
  g_part->events.push_back("[");
  return 0;
}
NAL_STATUS After(NAL_ADAPTER_HANDLE) {
  g_part->events.push_back("]");
  return 0;
}

class FlashWire : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(firmware_.ok()) << firmware_.error();
    g_part = &part_;
    g_hook_failures_left = 0;
    NAL_ADAPTER_FUNCTIONS &slots = adapter_.slots();
    slots.NalReadMacRegister32 = ReadRegister;
    slots.NalWriteMacRegister32 = WriteRegister;
    slots.NalWriteFlashStatusRegister = _NalSerialFlashWriteStatusRegister;
    NAL_FLASH_INFO &flash = adapter_.record()->FlashInfo;
    flash.ControlRegister = kFlashRegister;
    flash.DataRegister = kFlashRegister;
    flash.ClockMask = kClock;
    flash.ChipSelectMask = kChipSelect;
    flash.DataOutMask = kDataOut;
    flash.DataInMask = kDataIn;
    flash.DataInShift = 3;
    flash.BeforeAccess = Before;
    flash.AfterAccess = After;
  }
  void TearDown() override { EXPECT_EQ(part_.ragged_frames, 0) << "every frame ends on a whole byte"; }
  NAL_FLASH_INFO &flash() { return adapter_.record()->FlashInfo; }
  uint64_t Now() { return firmware_.platform().clock().NowMicroseconds(); }

  TestFirmware firmware_;
  TestAdapter adapter_{4};
  SpiPart part_;
};

struct Vector {
  std::vector<uint8_t> jedec, id90;
  NAL_STATUS status;
  uint16_t id;
  uint32_t size;
  std::vector<std::string> events;
  uint64_t settle_us;
};

TEST_F(FlashWire, IdentificationVectors) {
  // clang-format off
  const Vector vectors[] = {
      {{0x20, 0x20, 0x11}, {}, 0, 0x20FD, 0x20000, {"[", "9F", "]"}, 0},
      {{0x1F, 0x66, 0x04}, {}, 0, 0x1F66, 0x80000, {"[", "9F", "]"}, 0},
      {{0xEF, 0x40, 0x18}, {}, 0, 0xEF40, 0x1000000, {"[", "9F", "]"}, 0},
      {{0x20, 0x80, 0x15}, {}, 0, 0x20FB, 0x200000, {"[", "9F", "]"}, 0},
      // A part whose row asks for unprotect: write enable, then write status
      // 0x02, within one hold of the semaphore, then 10 ms.
      {{0xC2, 0x20, 0x16}, {}, 0, 0xC220, 0x400000, {"[", "9F", "]", "[", "06", "01 02", "]"}, 10000},
      // An SST part answers the JEDEC command with an ID the table lacks and is
      // found by the first legacy command; its write-status enable is 0x50.
      {{0xBF, 0x25, 0x41},
       {0xBF, 0x41},
       0,
       0xBF41,
       0x200000,
       {"[", "9F", "]", "[", "90 00 00 00", "]", "[", "50", "01 02", "]"},
       10000},
  };
  // clang-format on
  for (const Vector &v : vectors) {
    SpiPart part;
    part.jedec = v.jedec;
    if (!v.id90.empty()) part.id90 = v.id90;
    g_part = &part;
    std::memset(&flash().Part, 0, sizeof(flash().Part));
    flash().Identified = 0;
    uint64_t before = Now();
    EXPECT_EQ(_NalSerialFlashDetectAndIdFlash(adapter_.handle()), v.status) << std::hex << v.id;
    EXPECT_EQ(flash().FlashId, v.id);
    EXPECT_EQ(flash().Identified, 1);
    EXPECT_EQ(flash().DetectedSize, v.size) << std::hex << v.id;
    EXPECT_EQ(flash().Part.Size, v.size) << std::hex << v.id;
    EXPECT_EQ(part.events, v.events) << std::hex << v.id;
    EXPECT_EQ(part.ragged_frames, 0) << std::hex << v.id;
    // The unprotect is followed by its settling time.
    EXPECT_GE(Now() - before, v.settle_us);
  }
  g_part = &part_;
}

TEST_F(FlashWire, AbsentChipIsNotIdentified) {
  part_.absent = true;
  EXPECT_EQ(_NalSerialFlashDetectAndIdFlash(adapter_.handle()), NAL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(flash().FlashId, 0xFDFD);
  EXPECT_EQ(flash().Part.FlashId, 0xFDFD);
  EXPECT_EQ(flash().Identified, 0);
  // One JEDEC and three legacy transactions, and no status write.
  EXPECT_EQ(part_.events, (std::vector<std::string>{"[", "9F", "]", "[", "90 00 00 00", "]", "[", "AB 00 00 00", "]",
                                                    "[", "15", "]"}));
}

TEST_F(FlashWire, NoStatusWriteWithoutTheSlot) {
  adapter_.slots().NalWriteFlashStatusRegister = nullptr;
  part_.jedec = {0xC2, 0x20, 0x16};
  uint64_t before = Now();
  EXPECT_EQ(_NalSerialFlashDetectAndIdFlash(adapter_.handle()), 0u);
  EXPECT_EQ(part_.events, (std::vector<std::string>{"[", "9F", "]"}));
  EXPECT_LT(Now() - before, 10000u);
}

TEST_F(FlashWire, NothingIsDrivenWithoutTheSemaphore) {
  part_.jedec = {0xC2, 0x20, 0x16};
  g_hook_failures_left = 100;
  EXPECT_EQ(_NalSerialFlashDetectAndIdFlash(adapter_.handle()), NAL_FLASH_DOES_NOT_EXIST);
  EXPECT_TRUE(part_.events.empty());
  EXPECT_EQ(_NalSerialFlashWriteStatusRegister(adapter_.handle(), 1), NAL_RESOURCE_UNAVAILABLE);
  EXPECT_TRUE(part_.events.empty());
}

TEST_F(FlashWire, WriteStatusRegisterFrames) {
  struct Case {
    uint32_t kind;
    uint8_t unprotect;
    std::vector<std::string> events;
  };
  // clang-format off
  const Case cases[] = {
      {NAL_FLASH_PART_KIND_SPI, 1, {"[", "06", "01 02", "]"}},
      {NAL_FLASH_PART_KIND_SPI, 0, {"[", "06", "01 BE", "]"}},
      {NAL_FLASH_PART_KIND_SST, 1, {"[", "50", "01 02", "]"}},
      // Protected parts take the plain write enable, whatever their row's
      // write-status-enable column holds.
      {NAL_FLASH_PART_KIND_PROTECTED, 1, {"[", "06", "01 02", "]"}},
  };
  // clang-format on
  for (const Case &c : cases) {
    part_.events.clear();
    flash().Part.Kind = c.kind;
    EXPECT_EQ(_NalSerialFlashWriteStatusRegister(adapter_.handle(), c.unprotect), 0u);
    EXPECT_EQ(part_.events, c.events);
  }
  EXPECT_EQ(_NalSerialFlashWriteStatusRegister(0x1000, 1), NAL_INVALID_ADAPTER_HANDLE);
}

TEST_F(FlashWire, StoringTheGenericRowWritesNoStatus) {
  EXPECT_EQ(_NalStoreFlashInfo(adapter_.record(), &NalFlashPartTable[0], 0x100000), 0u);
  EXPECT_EQ(flash().FlashId, 0xFDFD);
  EXPECT_EQ(flash().Identified, 1);
  EXPECT_TRUE(part_.events.empty());
  uint16_t id = 0xBF86;  // a protected SST row with the unprotect flag
  const NAL_FLASH_PART *row = nullptr;
  ASSERT_TRUE(_NalFindFlashPartById(&id, &row));
  EXPECT_EQ(_NalStoreFlashInfo(adapter_.record(), row, 0), 0u);
  EXPECT_EQ(part_.events, (std::vector<std::string>{"[", "06", "01 02", "]"}));
}

}  // namespace
