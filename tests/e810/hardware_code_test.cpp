// The hardware code below the module: descriptor fill and flags, send-size
// limits, NVM piece splitting and write limits, the software checksum, the
// PFA walk on corrupt chains, encodings and text tables.
#include <cstring>

#include "adapters/module7/ice_common.h"
#include "adapters/module7/ice_controlq.h"
#include "adapters/module7/ice_nvm.h"
#include "adapters/module7/ice_osdep.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace {

// The descriptor is first filled with 0x5A, so a byte the fill leaves untouched shows up in the
// comparison of all 32 bytes.
TEST(DescriptorTest, DefaultFillIsZeroesWithTheOpcodeAndTheStandardFlag) {
  ice_aq_desc desc;
  std::memset(&desc, 0x5A, sizeof(desc));
  ice_fill_default_direct_desc(&desc, 0x0701);
  const uint8_t *b = reinterpret_cast<const uint8_t *>(&desc);
  // Both fields are little-endian: bytes 00 20 are the flags 0x2000, bytes 01 07 the opcode
  // 0x0701. The 28 bytes not listed are zero by aggregate initialization and are compared as well.
  const uint8_t expected[32] = {0x00, 0x20, 0x01, 0x07};
  EXPECT_EQ(std::memcmp(b, expected, 32), 0);
}

// Sizes are encoded in units of 64 bytes while the count fits in 11 bits: 15360 / 64 = 240, and
// 131008 / 64 = 0x7FF is the last that fits. Above that, bit 11 selects units of 1024 bytes:
// 131040 is rounded to 128 units, giving 0x800 + 0x80 = 0x880, and 0x1FFC00 gives 2047 units,
// 0xFFF. Less than one 64-byte unit or more than 2047 KiB is refused.
TEST(EncodingTest, BurstSize) {
  struct Case {
    uint32_t bytes;
    ice_status status;
    uint16_t encoded;
  } cases[] = {{15360, ICE_SUCCESS, 240},      {131008, ICE_SUCCESS, 0x7FF}, {131040, ICE_SUCCESS, 0x880},
               {0x1FFC00, ICE_SUCCESS, 0xFFF}, {63, ICE_ERR_PARAM, 0},       {0x1FFC01, ICE_ERR_PARAM, 0}};
  for (const Case &c : cases) {
    // A zeroed ice_hw for each case lets the refused sizes show that they store nothing.
    ice_hw hw = {};
    EXPECT_EQ(ice_set_burst_size(&hw, c.bytes), c.status) << c.bytes;
    EXPECT_EQ(hw.max_burst_size, c.encoded) << c.bytes;
  }
}

// The two 64-bit halves form one set of PHY types, and a class is given only when a single bit is
// set across both. Two bits in the low half (0x3), one in each half (1, 1) and no bit at all
// therefore give 0, as do single bits without a class, such as high bit 5.
TEST(EncodingTest, MediaTypeFromASinglePhyTypeBit) {
  ice_hw hw = {};
  ice_port_info pi = {};
  pi.hw = nullptr;  // no topology query possible: class 5 falls back to 3
  struct Case {
    uint64_t low, high;
    uint32_t media;
  } cases[] = {{1ull << 0, 0, 2},  {1ull << 1, 0, 0},  {1ull << 14, 0, 1}, {1ull << 5, 0, 3},
               {1ull << 13, 0, 4}, {1ull << 29, 0, 3}, {0x3, 0, 0},        {0, 0x2, 1},
               {0, 0x1, 3},        {0, 1ull << 5, 0},  {1, 1, 0},          {0, 0, 0}};
  (void)hw;
  for (const Case &c : cases) {
    pi.phy.phy_type_low = c.low;
    pi.phy.phy_type_high = c.high;
    EXPECT_EQ(ice_media_from_phy_type(&pi), c.media) << std::hex << c.low << "/" << c.high;
  }
  // A missing port is answered with class 0, the same as an unknown type.
  EXPECT_EQ(ice_media_from_phy_type(nullptr), 0u);
}

// The low part is a choice: 0x200 gives 0 and wins over 0x80, which gives 2; 0x400 gives 4, and
// with none of them the default is 6. Further bits are added on top: 0x1000 adds 8, 0x2000 adds
// 16, 0x4000 adds 32 and 0x10000 adds 64. So 0x7000 is 6 + 8 + 16 + 32 = 62.
TEST(EncodingTest, ActivationMaskToCommandFlags) {
  struct Case {
    uint32_t mask;
    uint8_t flags;
  } cases[] = {{0, 6},       {0x80, 2},    {0x200, 0},   {0x280, 0},   {0x400, 4},
               {0x1080, 10}, {0x2080, 18}, {0x4080, 34}, {0x7000, 62}, {0x10000, 70}};
  for (const Case &c : cases) EXPECT_EQ(_NalIceGetActivationFlags(c.mask), c.flags) << std::hex << c.mask;
}

// Codes without an entry (-20, -105 and 30 here) get a fixed fallback text rather than a null
// pointer, and the two tables have different fallbacks.
TEST(TextTest, StatusAndFirmwareReturnCodeTexts) {
  EXPECT_STREQ(_NalIceGetStatusText(-51), "NVM Checksum error");
  EXPECT_STREQ(_NalIceGetStatusText(-20), "Unknown Status returned");
  EXPECT_STREQ(_NalIceGetStatusText(-105), "Unknown Status returned");
  EXPECT_STREQ(_NalIceGetAqErrorText(12), "Device or resource busy");
  EXPECT_STREQ(_NalIceGetAqErrorText(29), "BMC Update in progress");
  EXPECT_STREQ(_NalIceGetAqErrorText(30), "Unknown ICE AQ error");
}

TEST(PfaWalkTest, FindsTheDataIndexOfATlvInsideTheArea) {
  // Word 0 is the area's length and counts itself. The first TLV has its type at 1, its length 4
  // at 2 and its data from 3; the next starts at 1 + 2 + 4 = 7, so its data index is 9. Given only
  // 11 words, that second TLV loses its last data word and is not accepted.
  const uint16_t pfa[] = {12, 0x010F, 4, 1, 2, 3, 4, 0x0110, 3, 5, 6, 7};
  struct Case {
    uint16_t id;
    uint16_t count;
    NAL_STATUS status;
    uint32_t index;
  } cases[] = {{0x010F, 12, 0, 3},
               {0x0110, 12, 0, 9},
               {0x0133, 12, NAL_EEPROM_BAD_IMAGE, 0},
               {0x0110, 11, NAL_EEPROM_BAD_IMAGE, 0},
               {0x010F, 0, 1, 0}};
  for (const Case &c : cases) {
    // 77 is a value no case expects, so the failing cases prove that the index is reset to 0.
    uint32_t index = 77;
    EXPECT_EQ(_NalIceFindPfaSubmoduleOffsetInBuffer(0, c.id, pfa, c.count, &index), c.status) << std::hex << c.id;
    EXPECT_EQ(index, c.index) << std::hex << c.id;
  }
  uint32_t index = 0;
  EXPECT_EQ(_NalIceFindPfaSubmoduleOffsetInBuffer(0, 0x010F, nullptr, 12, &index), 1u);
}

TEST(PfaWalkTest, ACorruptChainEndsAsNotFound) {
  // Lengths that wrap 16-bit arithmetic, or point back, must not loop.
  const uint16_t looping[] = {8, 0x0001, 0xFFFE, 0, 0, 0, 0, 0};
  // The first TLV claims to end at 1 + 2 + 0x7FFF, far beyond the 8 words. The 0x010F at word 3
  // lies inside its claimed data, so finding it would mean the walk had ignored the length.
  const uint16_t past_end[] = {8, 0x0001, 0x7FFF, 0x010F, 2, 0, 0, 0};
  uint32_t index = 0;
  EXPECT_EQ(_NalIceFindPfaSubmoduleOffsetInBuffer(0, 0x010F, looping, 8, &index), NAL_EEPROM_BAD_IMAGE);
  EXPECT_EQ(_NalIceFindPfaSubmoduleOffsetInBuffer(0, 0x010F, past_end, 8, &index), NAL_EEPROM_BAD_IMAGE);
}

// Boots a fresh bench for each test and leaves port 0 open, once for each transport. Tests that
// call the hardware code directly bracket the calls with Hold and Let.
class HardwareCodeTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    handle_ = BootAndOpen(LayoutOn(GetParam()));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use handle_ and
    // hw_ without checking them.
    ASSERT_NE(handle_, 0u);
    hw_ = Hw(handle_);
  }
  // Holds the Tools queue and the NVM resource, as the module's frame does.
  void Hold(uint16_t access) {
    // The queue comes first because the request for the NVM is itself a firmware command; Let
    // gives the two back in reverse order.
    ASSERT_EQ(_NalIceAcquireToolsAq(handle_), 0u);
    ASSERT_EQ(ice_acquire_nvm(hw_, access), ICE_SUCCESS);
  }
  void Let() {
    ice_release_nvm(hw_);
    EXPECT_EQ(_NalIceReleaseToolsAq(handle_), 0u);
  }
  NAL_ADAPTER_HANDLE handle_ = 0;
  ice_hw *hw_ = nullptr;
};

TEST_P(HardwareCodeTest, ReadsAreSplitAtEveryFourKilobyteBoundary) {
  Hold(ICE_RES_READ);
  uint8_t data[10];
  uint32_t len = sizeof(data);
  uint64_t before = Commands("0x0701");
  // Bytes 4090 to 4099 cross the boundary at 4096, so the read becomes one command for 6 bytes and
  // one for 4.
  ASSERT_EQ(ice_read_flat_nvm(hw_, 4090, &len, data, true), ICE_SUCCESS);
  EXPECT_EQ(len, 10u);
  EXPECT_EQ(Commands("0x0701") - before, 2u);
  std::vector<uint16_t> words = Words(4090 / 2, 5, false);
  EXPECT_EQ(std::memcmp(data, words.data(), 10), 0);

  len = 2;
  uint64_t commands = Commands("0x0701");
  // Two bytes from 65535 would end one byte past the 64 KiB shadow RAM. The whole read is refused:
  // the length comes back as 0 and not even the byte that exists is asked for.
  EXPECT_EQ(ice_read_flat_nvm(hw_, 0x8000 * 2 - 1, &len, data, true), ICE_ERR_PARAM);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(Commands("0x0701"), commands);
  Let();
}

TEST_P(HardwareCodeTest, ShadowRamWriteLimits) {
  Hold(ICE_RES_WRITE);
  // New contents for the first sector and the last word, so that an accepted
  // write shows in the shadow RAM and a refused one does not.
  std::vector<uint16_t> sector = Words(0, 2048, false);
  for (uint16_t &w : sector) w ^= 0x5A5A;
  std::vector<uint16_t> last = Words(0x7FFF, 1, false);
  last[0] ^= 0x5A5A;
  const std::vector<uint16_t> second_sector = Words(2048, 2048, false);
  // A write must stay inside one 2048-word sector and inside the 0x8000 words. Offset 1 with 2048
  // words and offset 2047 with 2 words are short enough but cross into the next sector; 2049 words
  // exceed a sector from any offset.
  struct Case {
    uint32_t offset;
    uint16_t words;
    const uint16_t *data;
    ice_status status;
  } cases[] = {{0, 2048, sector.data(), ICE_SUCCESS},   {1, 2048, sector.data(), ICE_ERR_PARAM},
               {0, 2049, sector.data(), ICE_ERR_PARAM}, {0x7FFF, 1, last.data(), ICE_SUCCESS},
               {0x8000, 1, last.data(), ICE_ERR_PARAM}, {2047, 2, sector.data(), ICE_ERR_PARAM}};
  for (const Case &c : cases) {
    uint64_t before = Commands("0x0703");
    EXPECT_EQ(ice_write_sr_aq(hw_, c.offset, c.words, c.data, false), c.status) << c.offset << "+" << c.words;
    // A refusal has to come before the command is sent, not from the firmware.
    EXPECT_EQ(Commands("0x0703") - before, c.status == ICE_SUCCESS ? 1u : 0u);
  }
  // Drain the completion events of the accepted writes.
  if (!hw_->tools_queue_in_csrs) {
    // The wait takes bytes where the write took words: 2048 words are 4096 bytes, and word 0x7FFF
    // is byte 0xFFFE. The waits follow the order of the writes.
    EXPECT_EQ(_NalIceWaitForNvmUpdateCompletion(handle_, 0, 0, 4096, nullptr), 0u);
    EXPECT_EQ(_NalIceWaitForNvmUpdateCompletion(handle_, 0, 0xFFFE, 2, nullptr), 0u);
  }
  Let();
  EXPECT_EQ(Words(0, 2048, false), sector);
  EXPECT_EQ(Words(0x7FFF, 1, false), last);
  EXPECT_EQ(Words(2048, 2048, false), second_sector);  // the refused writes across the boundary
}

TEST_P(HardwareCodeTest, SoftwareChecksumMatchesTheFactoryImage) {
  Hold(ICE_RES_READ);
  uint16_t checksum = 0;
  ASSERT_EQ(ice_calc_sr_checksum(hw_, &checksum), ICE_SUCCESS);
  // The computed value is held against two independent ones: the word stored in the image and the
  // harness's own sum over the shadow RAM.
  EXPECT_EQ(checksum, LiveWord(0x3F));
  EXPECT_EQ(checksum, ExpectedChecksum(Words(0, 0x8000, false)));
  EXPECT_EQ(ice_aq_nvm_checksum(hw_, false, nullptr), ICE_SUCCESS);
  Let();
}

TEST_P(HardwareCodeTest, BuffersAboveTheQueueBufferSizeAreRefusedBeforeTheRing) {
  Hold(ICE_RES_READ);
  std::vector<uint8_t> big(4097);
  ice_aq_desc desc;
  ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_read);
  uint64_t before = Commands("0x0701");
  // 4097 is one byte more than a queue buffer holds. Each transport has its own status for this,
  // but neither may let the command reach the firmware.
  ice_status expected = hw_->tools_queue_in_csrs ? ICE_ERR_CSR_UNAVAILABLE : ICE_ERR_INVAL_SIZE;
  EXPECT_EQ(ice_aq_submit(hw_, &desc, big.data(), 4097, nullptr), expected);
  EXPECT_EQ(Commands("0x0701"), before);
  Let();
}

TEST_P(HardwareCodeTest, LargeBufferFlagFromFiveHundredThirteenBytes) {
  Hold(ICE_RES_READ);
  for (uint16_t size : {512, 513}) {
    std::vector<uint8_t> buf(size);
    ice_aq_desc desc;
    ice_fill_default_direct_desc(&desc, ice_aqc_opc_nvm_read);
    // Byte 22 of the descriptor is the read command's length field; the zero fill leaves the
    // offset at 0.
    ice_desc_set_u16(&desc, 22, size);
    ASSERT_EQ(ice_aq_submit(hw_, &desc, buf.data(), size, nullptr), ICE_SUCCESS) << size;
    // Submitting sets the buffer flags in the caller's descriptor, so they can be checked there
    // afterwards. 512 bytes is the last size without the large-buffer flag.
    EXPECT_EQ(desc.flags & (ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_LB),
              size > 512 ? (ICE_AQ_FLAG_BUF | ICE_AQ_FLAG_LB) : ICE_AQ_FLAG_BUF)
        << size;
  }
  Let();
}

TEST_P(HardwareCodeTest, PfaLookupOnTheDeviceStopsOnACorruptChain) {
  uint16_t pfa = LiveWord(0x40);
  uint16_t tlv = 0, len = 0;
  ASSERT_EQ(_NalIceAcquireToolsAq(handle_), 0u);
  EXPECT_EQ(ice_find_pfa_tlv(hw_, &tlv, &len, 0x0132), ICE_SUCCESS);
  // This lookup returns the position of the TLV's type word, unlike the buffer walk above, which
  // returns the index of its data.
  EXPECT_EQ(LiveWord(tlv), 0x0132);
  EXPECT_EQ(len, 2);
  // The first TLV's length word turns into a jump far past the area.
  ASSERT_EQ(NalWriteEeprom16(handle_, pfa + 2u, 0xFFFE), 0u);
  EXPECT_EQ(ice_find_pfa_tlv(hw_, &tlv, &len, 0x0132), ICE_ERR_DOES_NOT_EXIST);
  EXPECT_EQ(_NalIceReleaseToolsAq(handle_), 0u);
  uint32_t offset = 0;
  // The MAC addresses are in that first TLV, so its type word still matches, but its broken length
  // makes the lookup fail.
  EXPECT_EQ(_NalIceGetMacAddressOffset(handle_, 0, 0, &offset, nullptr, nullptr, 0), NAL_EEPROM_BAD_IMAGE);
}

// The first TLV's data starts at pfa + 3 and an entry takes 4 words, so index 1 is at pfa + 7.
// Status 1 marks a type or index out of range, which differs from an index the range allows but
// the image has no entry for (type 0, index 2).
TEST_P(HardwareCodeTest, MacAddressOffsetsByTypeAndIndex) {
  uint16_t pfa = LiveWord(0x40);
  struct Case {
    uint32_t type, index;
    NAL_STATUS status;
    uint32_t offset;
  } cases[] = {{0, 0, 0, pfa + 3u},
               {0, 1, 0, pfa + 7u},
               {0, 2, NAL_EEPROM_BAD_IMAGE, 0},
               {0, 21, 1, 0},
               {9, 60, 1, 0},
               {10, 0, 1, 0},
               {1, 0, NAL_FEATURE_NOT_SUPPORTED, 0},
               {8, 0, NAL_FEATURE_NOT_SUPPORTED, 0},
               {2, 0, NAL_EEPROM_BAD_IMAGE, 0}};
  for (const Case &c : cases) {
    uint32_t offset = 0;
    EXPECT_EQ(_NalIceGetMacAddressOffset(handle_, c.type, c.index, &offset, nullptr, nullptr, 0), c.status)
        << c.type << "/" << c.index;
    if (c.status == 0) EXPECT_EQ(offset, c.offset) << c.type << "/" << c.index;
  }
}

TEST_P(HardwareCodeTest, PcieSerialAddressWordsAreReversedAndByteSwapped) {
  // A type-5 TLV over the end of the VPD area of the factory PFA.
  uint16_t pfa = LiveWord(0x40);
  uint16_t length = LiveWord(pfa);
  uint32_t at = pfa + length;
  // The length grows by the six words of the new TLV (type, length, four data words); without this
  // the walk would stop before reaching it.
  ASSERT_EQ(NalWriteEeprom16(handle_, pfa, static_cast<uint16_t>(length + 6)), 0u);
  // The address is stored last word first with the high byte leading: 0x0011 in the third data
  // word gives bytes 00 11, and 0x4455 in the first gives the final 44 55.
  const uint16_t tlv[6] = {0x0133, 4, 0x4455, 0x2233, 0x0011, 0};
  for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(NalWriteEeprom16(handle_, at + i, tlv[i]), 0u);
  uint8_t mac[6] = {};
  ASSERT_EQ(_NalIceReadMacAddressByIndex(handle_, 5, mac, 0), 0u);
  const uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(std::memcmp(mac, expected, 6), 0);
  // Written back, the same address gives the same words.
  ASSERT_EQ(_NalIceWriteMacAddressByIndex(handle_, 5, mac, 0), 0u);
  EXPECT_EQ(Words(at + 2, 3, false), (std::vector<uint16_t>{0x4455, 0x2233, 0x0011}));
}

INSTANTIATE_TEST_SUITE_P(Transports, HardwareCodeTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

}  // namespace
}  // namespace e810test
