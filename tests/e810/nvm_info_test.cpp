// What the NVM tells about itself through the module's information slots,
// against the factory image the model builds: the ETrack ID, the part
// number, the version text, the preserved words, the PFA and its TLVs, and
// the MAC address written by type; a read the firmware refuses is the
// failure of the slot, never a made-up value.
#include <cstring>
#include <string>
#include <vector>

#include "sim/models/e810/e810_factory_image.h"
#include "tests/e810/harness.h"

namespace e810test {
namespace nvm_info {
namespace {

namespace factory = sim::e810::factory;

constexpr NAL_STATUS kReadFailed = NAL_EEPROM_READ_FAILED;
const json kReadsRefused = {{"kind", "aq-error"}, {"opcode", "0x0701"}, {"retval", 5}};

class NvmInfoTest : public E810Test, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    E810Test::SetUp();
    h_ = BootAndOpen(LayoutOn(GetParam()));
    ASSERT_NE(h_, 0u);
  }
  template <typename Slot>
  Slot Fn(NAL_GENERIC_SLOT slot) {
    return reinterpret_cast<Slot>(slot);
  }
  NAL_ADAPTER_HANDLE h_ = 0;
};

TEST_P(NvmInfoTest, ETrackIdIsTheTwoWordsOfTheNvm) {
  uint32_t etrack = 0;
  ASSERT_EQ(NalReadETrackId(h_, &etrack), 0u);
  EXPECT_EQ(etrack, (uint32_t{factory::kETrackHigh} << 16) | factory::kETrackLow);
  // A new one goes into both words and is committed.
  ASSERT_EQ(Slots(h_).NalWriteETrackId(h_, 0x8002A5C3u), 0u);
  EXPECT_EQ(CommittedWord(0x2D), 0xA5C3);
  EXPECT_EQ(CommittedWord(0x2E), 0x8002);
  ExpectValidChecksum(true);
  AddFault(kReadsRefused);
  etrack = 0x12345678;
  EXPECT_EQ(NalReadETrackId(h_, &etrack), kReadFailed);
}

TEST_P(NvmInfoTest, PartNumberAndVersionTexts) {
  char pba[32] = {};
  uint32_t size = sizeof pba;
  ASSERT_EQ(
      Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *, uint32_t *)>(Slots(h_).NalReadPartNumberString)(h_, pba, &size),
      0u);
  EXPECT_STREQ(pba, factory::kPbaText);
  EXPECT_EQ(size, std::strlen(factory::kPbaText) + 1);
  // A buffer without room for the text and its end is refused.
  char small[4] = {};
  size = sizeof small;
  EXPECT_NE(
      Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *, uint32_t *)>(Slots(h_).NalReadPartNumberString)(h_, small, &size),
      0u);

  char text[64] = {};
  ASSERT_EQ(Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *)>(Slots(h_).NalGetNvmVersionString)(h_, text), 0u);
  EXPECT_STREQ(text, "4.20 MAP1.12");
  // From an image the words are the image's.
  std::vector<uint16_t> image = Words(0, 0x8000, true);
  image[0x18] = 0x5007;
  image[0x29] = 0x2031;
  auto from_image =
      Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint16_t *, uint32_t, char *)>(Slots(h_).NalGetFlashNvmVersionString);
  ASSERT_EQ(from_image(h_, image.data(), static_cast<uint32_t>(image.size()), text), 0u);
  EXPECT_STREQ(text, "5.07 MAP2.31");
  // An image too short to hold the words has none.
  EXPECT_NE(from_image(h_, image.data(), 0x20, text), 0u);

  AddFault(kReadsRefused);
  std::strcpy(text, "unchanged");
  EXPECT_EQ(Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, char *)>(Slots(h_).NalGetNvmVersionString)(h_, text), kReadFailed);
}

TEST_P(NvmInfoTest, PreservedWordsAreTheListedOnes) {
  auto is_protected = Fn<bool (*)(NAL_ADAPTER_HANDLE, uint32_t)>(Slots(h_).NalIsEepromWordProtected);
  struct Case {
    uint32_t word;
    bool preserved;
  } cases[] = {{0x04, true},  {0x0F, true},  {0x16, true},  {0x132, true}, {0x2F, true},  {0x3E, true},
               {0x40, true},  {0x4E, true},  {0x00, false}, {0x0A, false}, {0x18, false}, {0x2D, false},
               {0x3F, false}, {0x43, false}, {0x4F, false}, {0x131, false}};
  for (const Case &c : cases) EXPECT_EQ(is_protected(h_, c.word), c.preserved) << std::hex << c.word;
}

// The PFA as the NVM holds it: its words, the IDs of its TLVs in order, and a
// TLV found in a copy of it.
TEST_P(NvmInfoTest, ThePfaAndItsTlvs) {
  const uint32_t length = factory::PfaLength(2);
  uint32_t count = 0;
  auto read_pfa =
      Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint16_t *, uint32_t, uint32_t *, uint16_t *)>(Slots(h_).NalReadPfa);
  ASSERT_EQ(read_pfa(h_, nullptr, 0, &count, nullptr), 0u);
  EXPECT_EQ(count, length);
  std::vector<uint16_t> pfa(count);
  ASSERT_EQ(read_pfa(h_, nullptr, 0, &count, pfa.data()), 0u);
  EXPECT_EQ(pfa, Words(factory::kPfaPointer, length, false));

  auto tlv_ids = Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, const uint16_t *, uint32_t, uint32_t *, uint16_t *)>(
      Slots(h_).NalGetPfaTlvIds);
  uint16_t ids[16] = {};
  ASSERT_EQ(tlv_ids(h_, nullptr, 0, &count, ids), 0u);
  const std::vector<uint16_t> expected = {factory::kTlvMac, factory::kTlvPba, factory::kTlvBootConfig, factory::kTlvVpd,
                                          factory::kTlvMinSecRev};
  EXPECT_EQ(std::vector<uint16_t>(ids, ids + count), expected);

  auto find =
      Fn<NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint16_t, const uint16_t *, uint32_t, const uint16_t **, uint16_t *)>(
          Slots(h_).NalFindPfaSubmoduleInBuffer);
  const uint16_t *data = nullptr;
  uint16_t tlv_length = 0;
  ASSERT_EQ(find(h_, factory::kTlvPba, pfa.data(), length, &data, &tlv_length), 0u);
  EXPECT_EQ(data, pfa.data() + (factory::PbaTlv(2) - factory::kPfaPointer) + 2);
  EXPECT_EQ(tlv_length, factory::kPbaWords);
  EXPECT_EQ(find(h_, 0x0777, pfa.data(), length, &data, &tlv_length), NAL_EEPROM_BAD_IMAGE);
  EXPECT_EQ(find(h_, 0xFFFF, pfa.data(), length, &data, &tlv_length), 1u);
  // A copy cut inside the last TLV does not hold it.
  EXPECT_EQ(find(h_, factory::kTlvMinSecRev, pfa.data(), length - 1, &data, &tlv_length), NAL_EEPROM_BAD_IMAGE);
}

// A MAC address written by type goes to this function's entry of the MAC
// block and is committed by the checksum update.
TEST_P(NvmInfoTest, AnAddressWrittenByTypeGoesToTheFunctionsEntry) {
  NAL_ADAPTER_HANDLE second = Open(1);
  ASSERT_NE(second, 0u);
  const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
  ASSERT_EQ(NalWriteMacAddressToEeprom(second, 0, mac), 0u);
  ASSERT_EQ(NalUpdateEepromChecksum(second), 0u);
  const uint32_t entry = factory::MacData() + factory::kMacEntryWords * 1;
  EXPECT_EQ(Words(entry, 3, true), (std::vector<uint16_t>{0x1102, 0x3322, 0x6644}));
  // Port 0's entry is as it was.
  EXPECT_EQ(Words(factory::MacData(), 3, true), (std::vector<uint16_t>{0x1100, 0x3322, 0x5544}));
  uint8_t back[6] = {};
  ASSERT_EQ(NalReadMacAddressFromEeprom(second, 0, back), 0u);
  EXPECT_EQ(std::memcmp(back, mac, 6), 0);
  ExpectValidChecksum(true);
  // A type whose TLV the NVM lacks (manageability) is not written anywhere.
  const std::vector<uint16_t> before = Words(0, 0x8000, false);
  EXPECT_EQ(NalWriteMacAddressToEeprom(second, 2, mac), NAL_EEPROM_BAD_IMAGE);
  EXPECT_EQ(Words(0, 0x8000, false), before);
}

INSTANTIATE_TEST_SUITE_P(Transports, NvmInfoTest, ::testing::Values(Transport::kRing, Transport::kCsr),
                         [](const ::testing::TestParamInfo<Transport> &info) { return Name(info.param); });

}  // namespace
}  // namespace nvm_info
}  // namespace e810test
