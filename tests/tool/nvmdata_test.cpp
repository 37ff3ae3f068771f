// NVM data per NIC type over an in-memory NVM: version texts, MAC readers,
// the E810 TLV walk and the capability bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tool/fake_nic.h"
#include "vpdtool/nvmdata.h"

namespace {

using tooltest::Bench;
using tooltest::CaptureOutput;
using tooltest::Controller;

// An address as the NVM keeps it: first octet in the low byte of the first word.
void PutMac(Controller *c, uint32_t offset, const std::string &hex) {
  // Each word takes four hex digits, the first pair in its low byte: "001B21AABBCC" becomes
  // 0x1B00, 0xAA21, 0xCCBB.
  for (int w = 0; w < 3; w++) {
    uint16_t first = static_cast<uint16_t>(std::stoul(hex.substr(4 * w, 2), nullptr, 16));
    uint16_t second = static_cast<uint16_t>(std::stoul(hex.substr(4 * w + 2, 2), nullptr, 16));
    c->nvm[offset + w] = static_cast<uint16_t>(first | (second << 8));
  }
}

// The buffer holds twelve hex digits and the terminating zero.
std::string SlotText(const MAC_SLOTS slots, int slot) {
  char text[13];
  FormatMacText(slots[slot], text);
  return text;
}

// A bench with one controller whose first function is already open. The handle belongs to the
// bench and goes stale once the record is reopened or released. The port count passed to a reader
// is a separate argument, so tests must keep it in line with the functions made here.
struct Fixture {
  Bench bench;
  Controller *c;
  NAL_ADAPTER_HANDLE handle;
  explicit Fixture(uint32_t functions = 1, size_t words = 0x8000) {
    c = bench.AddController(1, 0, functions, words);
    handle = bench.Access()->Open(CudlGetAdapterFromList(bench.List(), 0), nullptr);
  }
};

// Word 0x1B00 must come out as "001B": the NVM keeps the first octet in the low byte, while the
// text wants it first. Unswapped words would read 1B00AA21CCBB.
TEST(NvmData, MacWordsAreSwappedIntoSlotOrder) {
  Fixture f;
  f.c->nvm[0] = 0x1B00;
  f.c->nvm[1] = 0xAA21;
  f.c->nvm[2] = 0xCCBB;
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadI210NicData(f.handle, 1, version, slots), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "001B21AABBCC");
}

// One setting of the order word, with the NVM offsets where the LAN1 and LAN2 addresses are then
// expected.
struct OrderCase {
  const char *name;
  NIC_TYPE type;
  uint32_t order_word;
  uint16_t order_value;
  uint32_t lan1, lan2;
};

class OrderedPair : public testing::TestWithParam<OrderCase> {};

// The addresses are planted where the case says LAN1 and LAN2 are, so slot 0 must always get the
// one ending in 1, whichever offset it came from. Slot 2 stays zero because only two ports are
// asked for.
TEST_P(OrderedPair, OrderBitPicksLan1) {
  const OrderCase &c = GetParam();
  Fixture f(2);
  f.c->nvm[c.order_word] = c.order_value;
  PutMac(f.c, c.lan1, "00AA00000001");
  PutMac(f.c, c.lan2, "00AA00000002");
  MAC_SLOTS slots = {};
  char version[16] = {};
  uint16_t missing = c.type == NIC_TYPE_X540 ? ReadX540NicData(f.handle, 2, version, slots, false)
                                             : Read82599NicData(f.handle, 2, version, slots);
  EXPECT_EQ(missing, NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "00AA00000001");
  EXPECT_EQ(SlotText(slots, 1), "00AA00000002");
  EXPECT_EQ(SlotText(slots, 2), "000000000000");
}

// Bit 3 of the order word decides. Set, as in 0x0008, it puts LAN1 at the higher offset, 0x26A for
// X540; clear, at the lower one, 0x262. The value 0xFFF7 has every bit but that one set and must
// act like 0x0000, which catches a test of the whole word instead of the bit.
INSTANTIATE_TEST_SUITE_P(Readers, OrderedPair,
                         testing::Values(OrderCase{"X540Set", NIC_TYPE_X540, 0x244, 0x0008, 0x26A, 0x262},
                                         OrderCase{"X540Clear", NIC_TYPE_X540, 0x244, 0x0000, 0x262, 0x26A},
                                         OrderCase{"X540OtherBits", NIC_TYPE_X540, 0x244, 0xFFF7, 0x262, 0x26A},
                                         OrderCase{"X82599Set", NIC_TYPE_82599, 0x192, 0x0008, 0x1B8, 0x1B0},
                                         OrderCase{"X82599Clear", NIC_TYPE_82599, 0x192, 0x0000, 0x1B0, 0x1B8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A valid second address is present at 0x26A, so the empty slot 1 shows that the port count limits
// the reading, not missing data.
TEST(NvmData, OnePortReadsOnlyLan1) {
  Fixture f;
  f.c->nvm[0x244] = 0;
  PutMac(f.c, 0x262, "00AA00000001");
  PutMac(f.c, 0x26A, "00AA00000002");
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadX540NicData(f.handle, 1, version, slots, false), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "00AA00000001");
  EXPECT_EQ(SlotText(slots, 1), "000000000000");
}

// With the last argument true the same words go to slots 2 and 3, leaving the first two for the
// other controller. The version buffer may then be null. Bit 3 is set here, so LAN1 is the address
// at 0x26A.
TEST(NvmData, X540SecondControllerFillsSlotsThreeAndFourWithoutVersion) {
  Fixture f;
  f.c->nvm[0x244] = 0x0008;
  PutMac(f.c, 0x26A, "00AA00000003");
  PutMac(f.c, 0x262, "00AA00000004");
  MAC_SLOTS slots = {};
  EXPECT_EQ(ReadX540NicData(f.handle, 2, nullptr, slots, true), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "000000000000");
  EXPECT_EQ(SlotText(slots, 2), "00AA00000003");
  EXPECT_EQ(SlotText(slots, 3), "00AA00000004");
}

struct X550Case {
  uint16_t control;
  uint32_t lan1, lan2;
};

// Words 0x09 and 0x0A point to the two address areas, and each address starts one word in: 0x0100
// gives 0x101 and 0x0180 gives 0x181. Bit 15 of word 0x01 sets the order, so 0x8000 puts LAN1 at
// 0x181, while 0x7FFF, with all other bits set, leaves it at 0x101.
TEST(NvmData, X550PointersAndOrderBit) {
  const X550Case cases[] = {{0x8000, 0x181, 0x101}, {0x0000, 0x101, 0x181}, {0x7FFF, 0x101, 0x181}};
  for (const X550Case &x : cases) {
    Fixture f(2);
    f.c->nvm[0x01] = x.control;
    f.c->nvm[0x09] = 0x0100;
    f.c->nvm[0x0A] = 0x0180;
    PutMac(f.c, x.lan1, "00AA00000001");
    PutMac(f.c, x.lan2, "00AA00000002");
    MAC_SLOTS slots = {};
    char version[16];
    EXPECT_EQ(ReadX550NicData(f.handle, 2, version, slots, false), NO_LAN_MISSING);
    EXPECT_EQ(SlotText(slots, 0), "00AA00000001") << x.control;
    EXPECT_EQ(SlotText(slots, 1), "00AA00000002") << x.control;
    // The second-controller read keeps the same LAN order and moves it up by two slots.
    MAC_SLOTS second = {};
    EXPECT_EQ(ReadX550NicData(f.handle, 2, version, second, true), NO_LAN_MISSING);
    EXPECT_EQ(SlotText(second, 2), "00AA00000001");
    EXPECT_EQ(SlotText(second, 3), "00AA00000002");
  }
}

// The addresses are reached through two pointers. Word 0x48 gives 0x200, the word at 0x200 + 0x18
// = 0x218 holds a further 0x10, and 0x218 + 0x10 + 1 = 0x229 is the first address. The next ports
// follow four words apart, though an address fills only three.
TEST(NvmData, X710MacChain) {
  Fixture f(4);
  f.c->nvm[0x48] = 0x0200;
  f.c->nvm[0x218] = 0x0010;
  for (int port = 0; port < 4; port++) PutMac(f.c, 0x229 + 4 * port, "00AA0000000" + std::to_string(port + 1));
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadX710NicData(f.handle, 4, version, slots, false), NO_LAN_MISSING);
  for (int port = 0; port < 4; port++) EXPECT_EQ(SlotText(slots, port), "00AA0000000" + std::to_string(port + 1));

  // Four ports are asked for, but a second controller starts at slot 2, so only its first two
  // addresses have room.
  MAC_SLOTS second = {};
  EXPECT_EQ(ReadX710NicData(f.handle, 4, version, second, true), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(second, 0), "000000000000");
  EXPECT_EQ(SlotText(second, 2), "00AA00000001");
  EXPECT_EQ(SlotText(second, 3), "00AA00000002");

  MAC_SLOTS chain = {};
  // This entry point must follow the same chain and fill the same slots as the reader above.
  EXPECT_EQ(ReadSecondControllerMacs(f.handle, 4, chain), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(chain, 2), "00AA00000001");
  EXPECT_EQ(SlotText(chain, 3), "00AA00000002");
}

// A blank pointer of 0xFFFF must not be used as an offset. Both ports go without an address, yet
// the result is 1 and not 2: it names the first LAN missing and is no count.
TEST(NvmData, X710BlankChainPointerReadsNoAddress) {
  Fixture f(2);
  f.c->nvm[0x48] = 0xFFFF;
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadX710NicData(f.handle, 2, version, slots, false), 1);
  EXPECT_EQ(SlotText(slots, 0), "000000000000");
}

// The four addresses sit at uneven distances, so they can't be found by adding a fixed step. All
// four are planted throughout, and slots past the requested count must still stay zero.
TEST(NvmData, I350ReadsAsManyPortsAsCounted) {
  Fixture f(4);
  const uint32_t places[] = {0x000, 0x080, 0x0C0, 0x100};
  for (int port = 0; port < 4; port++) PutMac(f.c, places[port], "00AA0000000" + std::to_string(port + 1));
  for (uint16_t ports = 1; ports <= 4; ports++) {
    MAC_SLOTS slots = {};
    char version[16];
    EXPECT_EQ(ReadI350NicData(f.handle, ports, version, slots), NO_LAN_MISSING);
    for (int port = 0; port < 4; port++)
      EXPECT_EQ(SlotText(slots, port), port < ports ? "00AA0000000" + std::to_string(port + 1) : "000000000000");
  }
}

// The caller passes the block's offset and length in words; addresses lie four words apart, so
// 0x36B is followed by 0x36F. Offset 0 with length 0 means no block was found, and LAN 1 is
// reported missing.
TEST(NvmData, E810MacBlock) {
  Fixture f(2);
  PutMac(f.c, 0x36B, "00AA00000001");
  PutMac(f.c, 0x36F, "00AA00000002");
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadE810NicData(f.handle, 0x36B, 16, 2, version, slots), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "00AA00000001");
  EXPECT_EQ(SlotText(slots, 1), "00AA00000002");
  MAC_SLOTS none = {};
  EXPECT_EQ(ReadE810NicData(f.handle, 0, 0, 2, version, none), 1);
  EXPECT_EQ(SlotText(none, 0), "000000000000");
}

// The unreadable word is the middle one of the address. The slot must keep its earlier contents
// whole, without a mix of old and new words.
TEST(NvmData, FailedMacReadLeavesSlot) {
  Fixture f;
  f.c->Unreadable({0x001});
  MAC_SLOTS slots = {{0x1111, 0x2222, 0x3333}};
  char version[16];
  EXPECT_EQ(ReadI210NicData(f.handle, 1, version, slots), 1);
  EXPECT_EQ(SlotText(slots, 0), "111122223333");
}

TEST(NvmData, WordByWordFallbackWhenBufferReadMissing) {
  Fixture f;
  f.c->buffer_read = false;
  // The adapter is set up during Open, so the record is reopened after the flag changes. That
  // frees the adapter behind f.handle, and the new handle has to be taken from the record.
  f.bench.Access()->Open(CudlGetAdapterFromList(f.bench.List(), 0), nullptr);
  NAL_ADAPTER_HANDLE handle = CudlGetNalAdapterHandle(CudlGetAdapterFromList(f.bench.List(), 0));
  f.c->nvm[0] = 0x1B00;
  f.c->nvm[1] = 0xAA21;
  f.c->nvm[2] = 0xCCBB;
  MAC_SLOTS slots = {};
  char version[16];
  EXPECT_EQ(ReadI210NicData(handle, 1, version, slots), NO_LAN_MISSING);
  EXPECT_EQ(SlotText(slots, 0), "001B21AABBCC");
}

// The offsets of the version word and of the two halves of the 32-bit number that follows it in
// the text.
struct VersionCase {
  const char *name;
  NIC_TYPE type;
  uint32_t version_word, high_word, low_word;
};

class VersionText : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionText, ReadsTheTypesWords) {
  const VersionCase &v = GetParam();
  Fixture f(1);
  // The top digit of 0x1023 is the major number and its low byte the minor, giving "1.23". The
  // other two words join as high and low half to 0x80001234; distinct halves reveal a swap.
  f.c->nvm[v.version_word] = 0x1023;
  f.c->nvm[v.high_word] = 0x8000;
  f.c->nvm[v.low_word] = 0x1234;
  MAC_SLOTS slots = {};
  char version[16] = {};
  // Only the version text matters here, so the missing-LAN results are ignored and no addresses
  // are planted.
  switch (v.type) {
    case NIC_TYPE_X540:
      ReadX540NicData(f.handle, 1, version, slots, false);
      break;
    case NIC_TYPE_I350:
      ReadI350NicData(f.handle, 1, version, slots);
      break;
    case NIC_TYPE_X710:
      ReadX710NicData(f.handle, 1, version, slots, false);
      break;
    case NIC_TYPE_X550:
      ReadX550NicData(f.handle, 1, version, slots, false);
      break;
    case NIC_TYPE_82599:
      Read82599NicData(f.handle, 1, version, slots);
      break;
    case NIC_TYPE_I210:
      ReadI210NicData(f.handle, 1, version, slots);
      break;
    case NIC_TYPE_E810:
      ReadE810NicData(f.handle, 0x400, 4, 1, version, slots);
      break;
  }
  EXPECT_STREQ(version, "1.23 0x80001234");
}

INSTANTIATE_TEST_SUITE_P(Readers, VersionText,
                         testing::Values(VersionCase{"X540", NIC_TYPE_X540, 0x18, 0x2E, 0x2D},
                                         VersionCase{"I350", NIC_TYPE_I350, 0x05, 0x43, 0x42},
                                         VersionCase{"X710", NIC_TYPE_X710, 0x18, 0x2E, 0x2D},
                                         VersionCase{"X550", NIC_TYPE_X550, 0x18, 0x2E, 0x2D},
                                         VersionCase{"X82599", NIC_TYPE_82599, 0x29, 0x2E, 0x2D},
                                         VersionCase{"I210", NIC_TYPE_I210, 0x05, 0x43, 0x42},
                                         VersionCase{"E810", NIC_TYPE_E810, 0x18, 0x2E, 0x2D}),
                         [](const auto &info) { return std::string(info.param.name); });

// The major digit prints in lower case and the rest in upper case, so 0xF0FF gives "f.FF". When
// the high half can't be read, the call returns false and prints the error, but the text is still
// filled in, with zeros for that half and the low half as read.
TEST(NvmData, VersionReadFailureIsReported) {
  Fixture f;
  f.c->nvm[0x18] = 0xF0FF;
  f.c->nvm[0x2E] = 0xFFFF;
  f.c->nvm[0x2D] = 0xFFFF;
  char text[16];
  EXPECT_TRUE(ReadNvmVersionText(f.handle, text));
  EXPECT_STREQ(text, "f.FF 0xFFFFFFFF");
  f.c->Unreadable({0x2E});
  std::string out = CaptureOutput([&] { EXPECT_FALSE(ReadNvmVersionText(f.handle, text)); });
  EXPECT_EQ(out, "Read EEPROM version FAILED. Error : Failed to read EEPROM or EEPROM image.\n");
  EXPECT_STREQ(text, "f.FF 0x0000FFFF");
}

// ---- E810 TLV walk ------------------------------------------------------------

void PutTlv(Controller *c, uint32_t at, uint16_t type, uint16_t length) {
  // A TLV is a type word, a length word and then that many words of data. Its data begins at at +
  // 2 and the next TLV at at + 2 + length.
  c->nvm[at] = type;
  c->nvm[at + 1] = length;
}

// Word 0x40 holds 0x0300 and the first TLV sits one word later, at 0x301. The results are data
// offsets, not TLV starts: 0x301 + 2 = 0x303 for the VPD. The next TLV is at 0x303 + 0x61 = 0x364,
// so the MAC block is at 0x366.
TEST(TlvWalk, WordReadsWhenBufferReadIsMissing) {
  Fixture f;
  f.c->buffer_read = false;
  f.bench.Access()->Open(CudlGetAdapterFromList(f.bench.List(), 0), nullptr);
  NAL_ADAPTER_HANDLE handle = CudlGetNalAdapterHandle(CudlGetAdapterFromList(f.bench.List(), 0));
  f.c->nvm[0x40] = 0x0300;
  PutTlv(f.c, 0x301, 0x002F, 0x61);
  PutTlv(f.c, 0x364, 0x010F, 16);
  uint16_t mac = 0, macWords = 0, vpd = 0;
  FindE810VpdTlvs(handle, &mac, &macWords, &vpd);
  EXPECT_EQ(vpd, 0x303);
  EXPECT_EQ(mac, 0x366);
}

// A TLV layout and the data offsets the walk should report, where 0 means not found.
struct WalkCase {
  const char *name;
  std::vector<std::pair<uint32_t, std::pair<uint16_t, uint16_t>>> tlvs;  // at -> (type, length)
  uint16_t area;                                                         // word 0x40
  uint16_t vpd, mac;
  uint32_t nvm_words = 0x10000;
};

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, FindsTheFirstOfEachOrNothingAndAlwaysEnds) {
  const WalkCase &w = GetParam();
  Fixture f(1, w.nvm_words);
  f.c->nvm[0x40] = w.area;
  for (auto &t : w.tlvs) PutTlv(f.c, t.first, t.second.first, t.second.second);
  uint16_t mac = 0, macWords = 0, vpd = 0;
  FindE810VpdTlvs(f.handle, &mac, &macWords, &vpd);
  EXPECT_EQ(vpd, w.vpd);
  EXPECT_EQ(mac, w.mac);
}

// In the first case 0x301 + 2 + 3 leads to 0x306, whose VPD data is at 0x308, and 0x308 + 0x61
// leads to 0x369 and MAC data at 0x36B. A VPD of 0x10 words is too short to report, but the walk
// goes on past it to the MAC block at 0x313. In VpdRunsPastNvm the data starts at 0xFFB2 and would
// end at 0x10013, beyond the 0x10000 words there are.
INSTANTIATE_TEST_SUITE_P(
    TlvWalk, Walk,
    testing::Values(
        WalkCase{"FindsVpdAndMacBlock",
                 {{0x301, {0x0005, 3}}, {0x306, {0x002F, 0x61}}, {0x369, {0x010F, 16}}},
                 0x0300,
                 0x308,
                 0x36B},
        // Far less than 0x2F00 words after the area start.
        WalkCase{
            "AreaIsBoundedByNvmSize", {{0x301, {0x002F, 0x61}}, {0x364, {0x010F, 16}}}, 0x0300, 0x303, 0x366, 0x1000},
        // 0xFFFE + 2 wraps a 16-bit position back onto itself.
        WalkCase{"LoopingLength", {{0x301, {0x0005, 0xFFFE}}}, 0x0300, 0, 0},
        WalkCase{"LengthPastArea", {{0x301, {0x0005, 0x7000}}}, 0x0300, 0, 0},
        WalkCase{"BlankAreaPointer", {}, 0xFFFF, 0, 0},
        WalkCase{"ZeroAreaPointer", {{0x001, {0x002F, 0x61}}}, 0x0000, 0, 0},
        WalkCase{"VpdTooShortForImage", {{0x301, {0x002F, 0x10}}, {0x313, {0x010F, 16}}}, 0x0300, 0, 0x315},
        // The first VPD TLV is the area: a later, longer one is not taken.
        WalkCase{"ShortFirstVpdHidesALaterOne",
                 {{0x301, {0x002F, 0x10}}, {0x313, {0x002F, 0x61}}, {0x376, {0x010F, 16}}},
                 0x0300,
                 0,
                 0x378},
        WalkCase{"VpdRunsPastNvm", {{0xFFB0, {0x002F, 0x61}}}, 0xFFAF, 0, 0},
        WalkCase{"OnlyMacBlock", {{0x301, {0x010F, 16}}}, 0x0300, 0, 0x303},
        WalkCase{"FirstOfEachCounts",
                 {{0x301, {0x002F, 0x61}}, {0x364, {0x002F, 0x61}}, {0x3C7, {0x010F, 4}}},
                 0x0300,
                 0x303,
                 0x3C9}),
    [](const auto &info) { return std::string(info.param.name); });

// The sixty empty TLVs take two words each and start right after the VPD data, at 0x364. The MAC
// block behind them is well formed, so only the limit on steps can keep it from being found.
TEST(TlvWalk, StopsFiftyTlvsAfterTheFirstFind) {
  Fixture f;
  f.c->nvm[0x40] = 0x0300;
  PutTlv(f.c, 0x301, 0x002F, 0x61);
  uint32_t at = 0x301 + 0x61 + 2;
  for (int i = 0; i < 60; i++, at += 2) PutTlv(f.c, at, 0x0001, 0);
  PutTlv(f.c, at, 0x010F, 16);  // beyond the limit
  uint16_t mac = 0, macWords = 0, vpd = 0;
  FindE810VpdTlvs(f.handle, &mac, &macWords, &vpd);
  EXPECT_EQ(vpd, 0x303);
  EXPECT_EQ(mac, 0);
}

TEST(TlvWalk, UnreadableAreaFindsNothing) {
  Fixture f;
  f.c->nvm[0x40] = 0x0300;
  PutTlv(f.c, 0x301, 0x002F, 0x61);
  // This word lies far behind the VPD TLV, which is itself readable. One failed read within the
  // area is enough to make the search report nothing.
  f.c->Unreadable({0x1000});
  uint16_t mac = 0, macWords = 0, vpd = 0;
  // The read's own status comes back: the area may well hold a VPD TLV.
  EXPECT_EQ(FindE810VpdTlvs(f.handle, &mac, &macWords, &vpd), NAL_EEPROM_READ_FAILED);
  EXPECT_EQ(vpd, 0);
}

// ---- Capability bit --------------------------------------------------------------

// The capability bit: written only when clear, never announced here (the
// action prints the notice once the bit reads back set), and every failure
// named with its status.
struct CapabilityCase {
  const char *name;
  uint32_t word;
  // A bit number, not a mask: 12 stands for 0x1000.
  uint32_t bit;
  uint16_t before;
  bool unreadable;
  int writes_before_failure;  // -1: no failure
  NAL_STATUS status;
  bool written;
  uint16_t after;
  const char *said;
};

class CapabilityBit : public testing::TestWithParam<CapabilityCase> {};

TEST_P(CapabilityBit, IsWrittenOnlyWhenClear) {
  const CapabilityCase &c = GetParam();
  Fixture f;
  f.c->nvm[c.word] = c.before;
  if (c.unreadable) f.c->Unreadable({c.word});
  f.c->writes_before_failure = c.writes_before_failure;
  // Starting from the opposite of the expected value makes the test fail if the call never sets
  // the flag.
  bool written = !c.written;
  const std::string out =
      CaptureOutput([&] { EXPECT_EQ(EnableVpdCapability(f.handle, c.word, c.bit, &written), c.status); });
  EXPECT_EQ(out, c.said);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(f.c->nvm[c.word], c.after);
  // Other words must stay untouched, and the checksum update is not part of this call.
  EXPECT_EQ(f.c->WrittenOffsets(), c.written ? std::vector<uint32_t>{c.word} : std::vector<uint32_t>{});
  EXPECT_EQ(f.c->Calls("NalUpdateEepromChecksum"), 0u);
}

// In 0x0002 bit 0 is clear, so a write is due in both failing cases. With writes_before_failure at
// 0 the very first write fails and the word keeps its value; with an unreadable word no write is
// tried, since the other bits are unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, CapabilityBit,
    testing::Values(CapabilityCase{"SetBitIsLeftAlone", 0x0A, 12, 0x1000, false, -1, NAL_SUCCESS, false, 0x1000, ""},
                    CapabilityCase{"ClearBitIsSet", 0x0A, 12, 0x0000, false, -1, NAL_SUCCESS, true, 0x1000, ""},
                    CapabilityCase{"FailedWriteIsReported", 0x118, 0, 0x0002, false, 0, NAL_EEPROM_WRITE_FAILED, false,
                                   0x0002, "VPD_PCI_Cap enabling FAILED. Error : EEPROM write failure\n"},
                    CapabilityCase{"FailedReadWritesNothing", 0x118, 0, 0x0002, true, -1, NAL_EEPROM_READ_FAILED, false,
                                   0x0002,
                                   "Read VPD_PCI_CAP FAILED. Error : Failed to read EEPROM or EEPROM image.\n"}),
    [](const testing::TestParamInfo<CapabilityCase> &info) { return info.param.name; });

// Word 0x08 is a pointer, and the capability word lies 0xE7 words after its target: 0x0100 + 0xE7
// = 0x1E7.
TEST(Capability, X710WordFollowsPointer) {
  Fixture f;
  f.c->nvm[0x08] = 0x0100;
  uint32_t word = 0;
  EXPECT_TRUE(GetX710CapabilityWord(f.handle, &word));
  EXPECT_EQ(word, 0x1E7u);
}

// The read itself succeeds here, so a blank pointer is reported as corrupted, unlike the read
// failure in the next test.
TEST(Capability, X710BlankPointerIsNotFollowed) {
  Fixture f;
  f.c->nvm[0x08] = 0xFFFF;
  uint32_t word = 0;
  std::string out = CaptureOutput([&] { EXPECT_FALSE(GetX710CapabilityWord(f.handle, &word)); });
  EXPECT_EQ(out, "Read VPD_PCI_CAP FAILED. Error : Pointers in Shadow RAM are corrupted\n");
}

TEST(Capability, X710UnreadablePointer) {
  Fixture f;
  f.c->Unreadable({0x08});
  uint32_t word = 0;
  std::string out = CaptureOutput([&] { EXPECT_FALSE(GetX710CapabilityWord(f.handle, &word)); });
  EXPECT_EQ(out, "Read VPD_PCI_CAP FAILED. Error : Failed to read EEPROM or EEPROM image.\n");
}

// ---- Word-by-word helpers -------------------------------------------------------

TEST(WordByWord, WriteStopsAtFirstFailure) {
  Fixture f;
  f.c->writes_before_failure = 3;
  const uint16_t words[5] = {1, 2, 3, 4, 5};
  NAL_STATUS status = 0;
  std::string out = CaptureOutput([&] { status = WriteEEpromBuffer(f.handle, 0x100, 5, words); });
  EXPECT_EQ(status, NAL_EEPROM_WRITE_FAILED);
  EXPECT_EQ(out, "**** Error writing buffer. \n");
  EXPECT_EQ(f.c->WrittenOffsets(), (std::vector<uint32_t>{0x100, 0x101, 0x102}));
}

TEST(WordByWord, ReadStopsAtFirstFailure) {
  Fixture f;
  // The third of the five words fails; the caller gets the read's own status as well as the
  // printed message.
  f.c->Unreadable({0x102});
  uint16_t words[5] = {};
  NAL_STATUS status = 0;
  std::string out = CaptureOutput([&] { status = ReadEEpromBuffer(f.handle, 0x100, 5, words); });
  EXPECT_EQ(status, NAL_EEPROM_READ_FAILED);
  EXPECT_EQ(out, "**** Error reading buffer in ReadEEpromBuffer(). \n");
}

// With a count of 0 the buffer is never touched, so a null pointer is allowed and the result is
// success.
TEST(WordByWord, CountZeroDoesNothing) {
  Fixture f;
  EXPECT_EQ(WriteEEpromBuffer(f.handle, 0x100, 0, nullptr), NAL_SUCCESS);
  EXPECT_EQ(ReadEEpromBuffer(f.handle, 0x100, 0, nullptr), NAL_SUCCESS);
  EXPECT_TRUE(f.c->writes.empty());
}

}  // namespace
