// The MAC addresses of an X710's shadow RAM by type and index, and whole
// shadow-RAM images written with the device's own fields carried into them:
// against the model's factory layout, judged by the words the controller
// keeps across a power cycle.
#include <algorithm>
#include <vector>

#include "adapters/module5/i40e_image.h"
#include "sim/models/x710/x710_factory_image.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

namespace factory = sim::x710::factory;

constexpr uint64_t kMac = 0x001B21AABBC0;  // X710Layout's port 0 address

// The three words of an address as the NVM keeps them (first octet low).
std::vector<uint16_t> MacWords(uint64_t mac) {
  std::vector<uint16_t> words;
  for (int w = 0; w < 3; ++w)
    words.push_back(static_cast<uint16_t>(((mac >> (40 - 16 * w)) & 0xFF) | (((mac >> (32 - 16 * w)) & 0xFF) << 8)));
  return words;
}

std::vector<uint8_t> MacBytes(uint64_t mac) {
  std::vector<uint8_t> bytes;
  for (int b = 5; b >= 0; --b) bytes.push_back(static_cast<uint8_t>(mac >> (8 * b)));
  return bytes;
}

class MacImageTest : public X710Test {
 protected:
  std::vector<uint16_t> Three(uint32_t first, uint32_t third, bool committed) {
    return {Words(first, 1, committed)[0], Words(first + 1, 1, committed)[0], Words(third, 1, committed)[0]};
  }
};

struct AddressCase {
  const char *name;
  uint32_t type, index;
  uint32_t first, third;  // word offsets of words 0-1 and of word 2
  uint64_t mac;
};

// Where each type lives in the factory layout, and what it holds there.
TEST_F(MacImageTest, EachTypeAndIndexReadsFromItsPlace) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  // clang-format off
  const AddressCase cases[] = {
      {"LAN 0", 4, 0, factory::MacWord(0), factory::MacWord(0) + 2, kMac},
      {"LAN 1 (type 0)", 0, 1, factory::MacWord(1), factory::MacWord(1) + 2, kMac + 1},
      {"SAN 1", 1, 1, factory::SanWord(1), factory::SanWord(1) + 2, kMac + factory::kSanMacDelta + 1},
      {"manageability", 2, 0, factory::BmcWord(0), factory::BmcWord(0) + 2, kMac + factory::kBmcMacDelta},
      {"port 1: split", 3, 1, factory::kPortMacWords + 2, factory::kPortMacThirdWords + 2, kMac + 1},
      {"PCIe serial", 5, 0, factory::kSerialMacWords, factory::kSerialMacWords + 2,
       kMac + factory::kSerialMacDelta},
  };
  // clang-format on
  for (const AddressCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t first = 0, second = 0;
    ASSERT_EQ(_NalI40eGetMacAddressOffset(h, c.type, c.index, &first, &second, nullptr, 0), 0u);
    EXPECT_EQ(first, c.first);
    if (c.type == 3) EXPECT_EQ(second, c.third);
    uint8_t mac[6] = {};
    ASSERT_EQ(NalReadMacAddressByIndex(h, c.type, mac, c.index), 0u);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), MacBytes(c.mac));
  }
  const std::pair<uint32_t, uint32_t> refused[] = {{1, 16}, {4, 16}, {2, 16}, {3, 4}, {5, 1}, {6, 0}};
  for (const auto &[type, index] : refused) {
    uint32_t first = 0;
    EXPECT_EQ(_NalI40eGetMacAddressOffset(h, type, index, &first, nullptr, nullptr, 0), 1u) << type << "/" << index;
  }
  uint8_t mac[6] = {};
  ASSERT_EQ(NalReadMacAddressFromEeprom(h, 4, mac), 0u);  // this PF's own LAN address
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), MacBytes(kMac));
  for (uint32_t pf = 0; pf < 4; ++pf) {
    uint32_t port = 9;
    ASSERT_EQ(_NalI40eGetPfPortNum(h, pf, &port, nullptr, 0), 0u);
    EXPECT_EQ(port, pf % 2);
  }
}

// A write by index changes the three words (a port address in its two
// places); the caller's checksum update commits them.
TEST_F(MacImageTest, WritesByIndexReachTheFlashWithTheChecksumUpdate) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const uint64_t mac = 0x02AABBCCDDEE;
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 3, MacBytes(mac).data(), 1), 0u);
  ASSERT_EQ(NalWriteMacAddressByIndex(h, 1, MacBytes(mac + 1).data(), 15), 0u);
  EXPECT_NE(Three(factory::kPortMacWords + 2, factory::kPortMacThirdWords + 2, true), MacWords(mac));
  ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  EXPECT_EQ(Three(factory::kPortMacWords + 2, factory::kPortMacThirdWords + 2, true), MacWords(mac));
  EXPECT_EQ(Three(factory::SanWord(15), factory::SanWord(15) + 2, true), MacWords(mac + 1));
  EXPECT_EQ(Three(factory::kPortMacWords, factory::kPortMacThirdWords, true), MacWords(kMac));  // port 0 kept
  EXPECT_TRUE(CommittedChecksumValid());
}

TEST_F(MacImageTest, ProtectedWords) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  for (uint32_t word : {0x03u, 0x0Fu, 0x2Fu, 0x30u, 0x48u, 0x4Eu}) EXPECT_TRUE(_NalI40eIsEepromWordProtected(h, word));
  for (uint32_t word : {0x00u, 0x10u, 0x18u, 0x3Fu, 0x41u, 0x4Fu}) EXPECT_FALSE(_NalI40eIsEepromWordProtected(h, word));
}

// An image from another board: its addresses, pointers, port table and
// feature values are its own. Carried, it gets the device's addresses; each
// device port's address follows the PF that sits on it.
TEST_F(MacImageTest, CarryingPutsTheDevicesAddressesWhereItsPfsAre) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image = ShadowRam(true);
  auto fill = [&image](uint32_t first, uint32_t third, uint64_t mac) {
    const std::vector<uint16_t> w = MacWords(mac);
    image[first] = w[0];
    image[first + 1] = w[1];
    image[third] = w[2];
  };
  const uint64_t other = 0x0A0000000000;
  for (uint32_t i = 0; i < 4; ++i) {
    fill(factory::MacWord(i), factory::MacWord(i) + 2, other + i);
    fill(factory::kPortMacWords + 2 * i, factory::kPortMacThirdWords + 2 * i, other + 0x10 + i);
  }
  fill(factory::kSerialMacWords, factory::kSerialMacWords + 2, other + 0x40);
  fill(factory::SanWord(0), factory::SanWord(0) + 2, other + 0x20);
  // In the image PF 0 sits on port 1 and PF 1 on port 0.
  for (uint32_t pf = 0; pf < 16; ++pf) image[factory::kPfPortTable + 2 * pf] = static_cast<uint16_t>((pf + 1) % 2);
  ASSERT_EQ(_NalI40eWriteMacAddressToImage(h, image.data(), static_cast<uint32_t>(image.size())), 0u);
  auto three = [&image](uint32_t first, uint32_t third) {
    return std::vector<uint16_t>{image[first], image[first + 1], image[third]};
  };
  EXPECT_EQ(three(factory::MacWord(0), factory::MacWord(0) + 2), MacWords(kMac));
  EXPECT_EQ(three(factory::MacWord(1), factory::MacWord(1) + 2), MacWords(kMac + 1));
  EXPECT_EQ(three(factory::SanWord(0), factory::SanWord(0) + 2), MacWords(kMac + factory::kSanMacDelta));
  EXPECT_EQ(three(factory::kSerialMacWords, factory::kSerialMacWords + 2), MacWords(kMac + factory::kSerialMacDelta));
  EXPECT_EQ(three(factory::kPortMacWords + 2, factory::kPortMacThirdWords + 2), MacWords(kMac));
  EXPECT_EQ(three(factory::kPortMacWords, factory::kPortMacThirdWords), MacWords(kMac + 1));
  // Device ports 2 and 3 carry no PF: their (empty) addresses still go over.
  EXPECT_EQ(three(factory::kPortMacWords + 4, factory::kPortMacThirdWords + 4), MacWords(0));
}

// A whole image written: the device keeps its addresses and module
// pointers, takes everything else, and the committed bank is valid.
TEST_F(MacImageTest, AnImageWriteKeepsTheDevicesOwnWordsAndCommits) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image = ShadowRam(true);
  const std::vector<uint16_t> before = image;
  for (uint32_t i = 0x1000; i < 0x1800; ++i) image[i] = static_cast<uint16_t>(i * 3);
  image[0x46] = 0x8170;                          // another board's module place
  image[factory::MacWord(0)] ^= 0xFFFF;          // another board's address
  image[factory::kFeaturePointer + 2] = 0x0099;  // another feature value
  ASSERT_EQ(_NalI40ePreserveFeatureConfig(h, image.data(), static_cast<uint32_t>(image.size())), 0u);
  EXPECT_EQ(image[factory::kFeaturePointer + 2], factory::kFeatureEntries[0][1]);
  ASSERT_EQ(NalWriteEepromImage(h, image.data(), static_cast<uint32_t>(image.size()), 1, nullptr), 0u);
  EXPECT_EQ(CommittedWord(0x1234), static_cast<uint16_t>(0x1234 * 3));
  EXPECT_EQ(CommittedWord(0x46), before[0x46]);
  EXPECT_EQ(CommittedWord(factory::MacWord(0)), before[factory::MacWord(0)]);
  EXPECT_TRUE(CommittedChecksumValid());
}

// Keep-config: the device's protected blocks go into the image before it is
// written; an image whose blocks differ in size is refused unwritten.
TEST_F(MacImageTest, KeepConfigKeepsTheDevicesBlocks) {
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  std::vector<uint16_t> image = ShadowRam(true);
  const uint16_t block = factory::kBlockPointers[0][1];
  const uint16_t kept = image[block + 1];
  image[block + 1] = 0x5555;
  image[0x1500] = 0x4321;
  ASSERT_EQ(_NalI40eWriteShadowRamImageKeepConfig(h, image.data(), static_cast<uint32_t>(image.size())), 0u);
  EXPECT_EQ(CommittedWord(block + 1), kept);
  EXPECT_EQ(CommittedWord(0x1500), 0x4321);
  image[block] = static_cast<uint16_t>(image[block] + 1);  // a longer block
  image[0x1500] = 0x1111;
  EXPECT_NE(_NalI40eWriteShadowRamImageKeepConfig(h, image.data(), static_cast<uint32_t>(image.size())), 0u);
  EXPECT_EQ(CommittedWord(0x1500), 0x4321);
}

struct PfaCase {
  const char *name;
  std::vector<uint16_t> pfa;
  uint16_t id;
  NAL_STATUS status;
  uint32_t at, length;
};

TEST_F(MacImageTest, PfaSectionWalk) {
  // clang-format off
  const PfaCase cases[] = {
      {"second section", {9, 0x10, 2, 1, 2, 0x20, 1, 7, 0xFFFF}, 0x20, 0, 7, 1},
      {"first section", {9, 0x10, 2, 1, 2, 0x20, 1, 7, 0xFFFF}, 0x10, 0, 3, 2},
      {"not there", {9, 0x10, 2, 1, 2, 0x20, 1, 7, 0xFFFF}, 0x30, 1, 0, 0},
      {"no such id", {9, 0x10, 2, 1, 2}, 0xFFFF, 1, 0, 0},
      {"empty section", {9, 0x10, 0, 0, 0}, 0x20, NAL_EEPROM_BAD_IMAGE, 0, 0},
      {"past the end", {5, 0x10, 4, 1, 2}, 0x10, 1, 0, 0},
  };
  // clang-format on
  for (const PfaCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint16_t> pfa = c.pfa;
    uint16_t *section = nullptr, length = 0;
    EXPECT_EQ(_NalI40eFindPfaSection(0, c.id, pfa.data(), static_cast<uint16_t>(pfa.size()), &section, &length),
              c.status);
    if (c.status) continue;
    EXPECT_EQ(section, pfa.data() + c.at);
    EXPECT_EQ(length, c.length);
  }
}

}  // namespace
}  // namespace x710test
