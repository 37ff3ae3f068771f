// The Aquantia PHY flash helpers against the PHY model: identification and
// size of the flash behind the NVR interface, the acquire and release
// sequences, the page-size check, and the interface or a command that never
// becomes ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/extphy/extphy_bench.h"

namespace extphy_test {
namespace {

using nlohmann::json;

// Full log mask, handed to the benches whose tests count messages with LogCount; tests that check
// no message leave the argument out.
constexpr uint32_t kLogAll = 0x00FFFFFF;

// Builds a bench description with one PHY at MDIO address 0. The extra keys are merged last, so
// they add to the base keys or override one of the same name: {"firmware", 0x0517} adds a key,
// while a second "flash_id" would win over the argument.
json Aquantia(uint32_t maker, uint32_t id, json extra = json::object()) {
  json phy = {{"kind", "aquantia"}, {"mdio", 0}, {"flash_maker", maker}, {"flash_id", id}};
  phy.update(extra);
  return json::array({phy});
}

// A family's wiring of the Aquantia PHY: its ownership slots are the helpers.
void UseAquantiaOwnership(ExtPhyBench &bench) {
  // Prepare, not the bare acquire, fills the acquire slot, so taking ownership through it also
  // brings in the page-size check that the AquantiaPageSize tests exercise.
  bench.slots().NalAcquirePhyFlashOwnership = _NalAquantiaPreparePhyFlash;
  bench.slots().NalReleasePhyFlashOwnership = _NalAquantiaReleasePhyFlash;
  bench.slots().NalDetectPhyFlash = _NalAquantiaDetectPhyFlash;
}

struct SizeCase {
  const char *name;
  uint32_t maker, id;
  uint32_t size;  // 0: no usable flash
};

class AquantiaSize : public ::testing::TestWithParam<SizeCase> {};

// Goes through the NalDetectPhyFlash entry point, which reaches the helpers by their slots. Maker
// and id are checked ahead of the branch because they must be reported even for a part whose size
// comes out as 0.
TEST_P(AquantiaSize, DetectionSizesTheFlashByMakerAndId) {
  const SizeCase &c = GetParam();
  ExtPhyBench bench(Aquantia(c.maker, c.id), json::array(), kLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseAquantiaOwnership(bench);

  NAL_PHY_FLASH_INFO info = {};
  NAL_STATUS status = NalDetectPhyFlash(bench.handle(), &info);

  EXPECT_EQ(info.Maker, c.maker);
  EXPECT_EQ(info.Id, c.id);
  EXPECT_EQ(info.Size, c.size);
  if (c.size == 0) {
    EXPECT_EQ(status, NAL_FLASH_DOES_NOT_EXIST);
    EXPECT_EQ(info.Present, 0);
    EXPECT_EQ(bench.LogCount("PHY flash is not available."), 1u);
  } else {
    EXPECT_EQ(status, NAL_SUCCESS);
    EXPECT_EQ(info.Present, 1);
    uint32_t size = 0;
    // The size has to be stored in the adapter's record as well as in info, because later range
    // checks use the record.
    EXPECT_EQ(NalGetPhyFlashSize(bench.handle(), &size), NAL_SUCCESS);
    EXPECT_EQ(size, c.size);
  }
  // Ownership is given back, and the PHY's provisioning with it.
  EXPECT_EQ(bench.phy_data().PhyFlashOwnershipHeld, 0);
  // Acquire leaves 0x0003 in this register and release writes 0x0000, so a detection that skipped
  // the release on its failing path would show up here.
  EXPECT_EQ(bench.phy().Peek(0x1E, 0xC452), 0);
}

// For maker 0x1F the rows follow 0x8000 shifted left by the code in the id's second byte: 0x0300
// gives 0x8000 << 3 = 0x40000, and 0x2500 gives code 5 and 0x100000, so the 0x20 in that byte must
// not count. Code 7 has no size. The last row reuses id 0x4013, valid for maker 0xEF, to show that
// the maker is checked too.
INSTANTIATE_TEST_SUITE_P(
    Flashes, AquantiaSize,
    ::testing::Values(SizeCase{"maker1F_code3", 0x1F, 0x0300, 0x40000},
                      SizeCase{"maker1F_code4", 0x1F, 0x0400, 0x80000},
                      SizeCase{"maker1F_code5", 0x1F, 0x2500, 0x100000},
                      SizeCase{"maker1F_code6", 0x1F, 0x0600, 0x200000}, SizeCase{"maker1F_code7", 0x1F, 0x0700, 0},
                      SizeCase{"maker20_FF", 0x20, 0x20FF, 0x200000}, SizeCase{"makerC2_15", 0xC2, 0x2015, 0x200000},
                      SizeCase{"makerEF_13", 0xEF, 0x4013, 0x80000}, SizeCase{"makerEF_14", 0xEF, 0x4014, 0},
                      SizeCase{"maker9D", 0x9D, 0x4013, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Aquantia, DetectionRunsOnceAndTheRecordAnswersAfterwards) {
  ExtPhyBench bench(Aquantia(0x1F, 0x0400));
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseAquantiaOwnership(bench);
  NAL_PHY_FLASH_INFO info = {};
  ASSERT_EQ(NalDetectPhyFlash(bench.handle(), &info), NAL_SUCCESS);
  // Drops the traffic of the detection, so that the empty list at the end speaks for the two reads
  // alone.
  bench.phy().ClearAccesses();
  uint8_t byte = 0;
  // Reads check the offset against the detected size; no slot reads it here.
  EXPECT_EQ(NalReadPhyFlash8(bench.handle(), 0x80000, &byte), NAL_INVALID_PARAMETER);
  // 0x7FFFF is the last offset of a 0x80000-byte flash. It passes the range check and gets as far
  // as the empty read slot, hence the different status; together the two calls pin the limit to
  // the exact byte.
  EXPECT_EQ(NalReadPhyFlash8(bench.handle(), 0x7FFFF, &byte), NAL_NOT_IMPLEMENTED);
  EXPECT_TRUE(bench.phy().accesses().empty());
}

struct FaultCase {
  const char *name;
  json faults;
  NAL_STATUS status;
  std::vector<std::string> messages;  // each logged once
  uint64_t min_us;                    // virtual time the failure takes at least
};

class AquantiaFault : public ::testing::TestWithParam<FaultCase> {};

// Calls the helper directly instead of the entry point, so the status seen is the helper's own.
// Whatever step fails, the record must show no flash and no held ownership, or a later caller
// would build on a half-finished detection.
TEST_P(AquantiaFault, DetectionEndsWithTheFailureAndGivesOwnershipBack) {
  const FaultCase &c = GetParam();
  // The same maker and id are detected as a 0x80000-byte flash when no fault is injected, so a
  // failure here comes from the fault.
  ExtPhyBench bench(Aquantia(0x1F, 0x0400), c.faults, kLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseAquantiaOwnership(bench);
  const uint64_t start = bench.now_us();

  EXPECT_EQ(_NalAquantiaDetectPhyFlash(bench.handle()), c.status);

  // A lower bound, since other steps such as the acquire sequence add delays of their own to the
  // polling time.
  EXPECT_GE(bench.now_us() - start, c.min_us);
  // Exactly one message per failure: the timeout is logged after the polls, not once per poll.
  for (const std::string &message : c.messages) EXPECT_EQ(bench.LogCount(message), 1u) << message;
  EXPECT_EQ(bench.phy_data().PhyFlashPresent, 0);
  EXPECT_EQ(bench.phy_data().PhyFlashOwnershipHeld, 0);
}

// Fault registers are written as device and register in one number: "0x1E0100" is device 0x1E,
// register 0x0100. A count of 300 uses up the polls just as an endless fault does. NoAnswer
// expects the busy message after the full 3,000,000 us, so failed reads are waited out like busy
// ones. A hung identification ends as NAL_FLASH_DOES_NOT_EXIST, not as a timeout.
INSTANTIATE_TEST_SUITE_P(Faults, AquantiaFault,
                         ::testing::Values(
                             // 300 polls, 10 ms after each busy one.
                             FaultCase{"InterfaceBusyForEver",
                                       json::array({{{"kind", "nvr-busy"}}}),
                                       NAL_TIMEOUT_ERROR,
                                       {"Timeout, PHY NVR is busy."},
                                       300 * 10000},
                             FaultCase{"InterfaceBusyFor300Polls",
                                       json::array({{{"kind", "nvr-busy"}, {"count", 300}}}),
                                       NAL_TIMEOUT_ERROR,
                                       {"Timeout, PHY NVR is busy."},
                                       300 * 10000},
                             // The identification is polled every millisecond, 500 times.
                             FaultCase{"IdentificationNeverCompletes",
                                       json::array({{{"kind", "hang"}, {"register", "0x1E0100"}}}),
                                       NAL_FLASH_DOES_NOT_EXIST,
                                       {"NVR command timed out.", "Can't execute NVR command."},
                                       500 * 1000},
                             FaultCase{"NoAnswer",
                                       json::array({{{"kind", "no-answer"}}}),
                                       NAL_TIMEOUT_ERROR,
                                       {"Timeout, PHY NVR is busy."},
                                       300 * 10000},
                             FaultCase{"BadIdentification",
                                       json::array({{{"kind", "bad-id"}}}),
                                       NAL_FLASH_DOES_NOT_EXIST,
                                       {"PHY flash is not available."},
                                       0}),
                         [](const auto &info) { return std::string(info.param.name); });

// The other side of the limit: 299 busy answers leave the 300th poll to find the interface free.
// With one more, InterfaceBusyFor300Polls fails.
TEST(Aquantia, InterfaceBusyFor299PollsIsWaitedFor) {
  ExtPhyBench bench(Aquantia(0x1F, 0x0400), json::array({{{"kind", "nvr-busy"}, {"count", 299}}}));
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseAquantiaOwnership(bench);
  EXPECT_EQ(_NalAquantiaDetectPhyFlash(bench.handle()), NAL_SUCCESS);
  // The size shows that detection went on to identify the flash after the long wait, and did not
  // merely return success.
  EXPECT_EQ(bench.phy_data().PhyFlashSize, 0x80000u);
}

TEST(Aquantia, IdentificationSlowerThanItsPollsStillCompletes) {
  // A command that takes 400 ms is inside the 500 one-millisecond polls.
  ExtPhyBench bench(Aquantia(0x1F, 0x0400),
                    json::array({{{"kind", "hang"}, {"register", "0x1E0100"}, {"count", 400}}}));
  ASSERT_TRUE(bench.ok()) << bench.error();
  UseAquantiaOwnership(bench);
  EXPECT_EQ(_NalAquantiaDetectPhyFlash(bench.handle()), NAL_SUCCESS);
}

// The registers each step writes, in order, as (device, register, value).
struct Write {
  uint32_t device, reg;
  uint16_t value;
  // The defaulted comparison covers all three fields; comparing the vectors and the std::count
  // further down both depend on it.
  bool operator==(const Write &) const = default;
};
// Keeps the order of the writes and leaves out the reads, so the expected lists don't depend on
// how often a register is polled or read back.
std::vector<Write> Writes(sim::extphy::ExternalPhy &phy) {
  std::vector<Write> writes;
  for (const sim::extphy::Access &a : phy.accesses()) {
    if (a.write) writes.push_back({a.device, a.reg, a.value});
  }
  return writes;
}
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Write;
// without it a mismatch would be printed as raw bytes.
void PrintTo(const Write &w, std::ostream *os) { *os << std::hex << w.device << "." << w.reg << "=" << w.value; }

// Runs acquire, release and a configuration change on one bench, in that order, as the later steps
// start from the register values the earlier ones left behind.
TEST(Aquantia, AcquireAndReleaseWriteTheirRegistersInOrder) {
  ExtPhyBench bench(Aquantia(0x1F, 0x0400));
  ASSERT_TRUE(bench.ok()) << bench.error();
  sim::extphy::ExternalPhy &phy = bench.phy();
  // Power-on values: global control with bit 8 set, NVR control 0x0004.
  phy.Write(0x1E, 0xC001, 0x0100);
  phy.Write(0x1E, 0x100, 0x0004);
  phy.Write(0x1E, 0xC450, 0xFFFF);
  // The seeding writes above are recorded too and would otherwise head the list compared below.
  phy.ClearAccesses();

  uint64_t start = bench.now_us();
  ASSERT_EQ(_NalAquantiaAcquirePhyFlash(bench.handle()), NAL_SUCCESS);
  EXPECT_GE(bench.now_us() - start, 100000u);
  // The read-modify-write steps keep the seeded bits: 0x0004 becomes 0x2004 and 0x0100 becomes
  // 0x0141. Bit 14 of 0xC006 is raised before the soft reset and dropped after it, so the reset
  // takes place with the bit set; swapping these steps would change what the PHY sees during
  // reset.
  EXPECT_EQ(Writes(phy), (std::vector<Write>{{0x1E, 0xC452, 0x0003},
                                             {0x1E, 0x0100, 0x2004},
                                             {0x1E, 0xC001, 0x0141},
                                             {0x1E, 0xC006, 0x4000},  // read 0
                                             {0x1E, 0x0000, 0x8000},  // soft reset, self-clearing
                                             {0x1E, 0xC006, 0x0000},  // bit 14 cleared
                                             {0x1E, 0xC451, 0x01FF}}));
  EXPECT_EQ(phy.resets(), 1u);

  phy.ClearAccesses();
  start = bench.now_us();
  ASSERT_EQ(_NalAquantiaReleasePhyFlash(bench.handle()), NAL_SUCCESS);
  EXPECT_GE(bench.now_us() - start, 450000u);
  // The masks as written: AND 0x7FBE then OR 0x41 keeps bit 8.
  EXPECT_EQ(Writes(phy), (std::vector<Write>{{0x1E, 0xC001, 0x0141},
                                             {0x1E, 0xC001, 0x8141},
                                             {0x1E, 0xC001, 0x0140},
                                             {0x1E, 0x0100, 0x2004},
                                             {0x1E, 0xC452, 0x0000},
                                             {0x1E, 0xC001, 0x0100}}));

  phy.ClearAccesses();
  // In the expected 0xFCDF the first argument, 0xFC, is the high byte and the D of 0x0D sits in
  // bits 7 to 4; the low nibble F equals the one seeded with 0xFFFF.
  ASSERT_EQ(_NalAquantiaChangePhyNvrConfig(bench.handle(), 0xFC, 0x0D, 0xFF), NAL_SUCCESS);
  EXPECT_EQ(Writes(phy), (std::vector<Write>{{0x1E, 0xC451, 0x01FF}, {0x1E, 0xC450, 0xFCDF}}));
}

TEST(Aquantia, SoftResetStillSetAfterWritingIsCleared) {
  // The hang's reads: the read-modify-write uses the first; with a second
  // the read back still finds the bit set and one clearing write follows.
  for (int reads : {1, 2}) {
    SCOPED_TRACE(reads);
    // A new bench for each round, because the reads counted by the fault are used up by one
    // acquire.
    ExtPhyBench bench(Aquantia(0x1F, 0x0400),
                      json::array({{{"kind", "hang"}, {"register", "0x1E0000"}, {"count", reads}}}));
    ASSERT_TRUE(bench.ok()) << bench.error();
    ASSERT_EQ(_NalAquantiaAcquirePhyFlash(bench.handle()), NAL_SUCCESS);
    std::vector<Write> writes = Writes(bench.phy());
    EXPECT_EQ(std::count(writes.begin(), writes.end(), Write{0x1E, 0, 0x0000}), reads - 1);
  }
}

struct PageCase {
  const char *name;
  uint32_t flash_id;
  bool page_ok;
  NAL_STATUS status;
  bool change_requested;
};

class AquantiaPageSize : public ::testing::TestWithParam<PageCase> {};

// Prepare picks the part by the id in the record. If the pages have the wrong size it requests the
// change and still returns a failure, because the new size needs a power-on reset, as the logged
// message says.
TEST_P(AquantiaPageSize, PrepareChecksThePageSizeOfTheAtmelPart) {
  const PageCase &c = GetParam();
  ExtPhyBench bench(Aquantia(0x1F, c.flash_id, {{"flash_page_ok", c.page_ok}}), json::array(), kLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  // As after a detection: the record knows the flash.
  bench.phy_data().PhyFlashId = c.flash_id;

  EXPECT_EQ(_NalAquantiaPreparePhyFlash(bench.handle()), c.status);
  EXPECT_EQ(bench.phy().page_size_change_requested(), c.change_requested);
  EXPECT_EQ(bench.LogCount("PowerOn reset is required."), c.change_requested ? 1u : 0u);
}

// OtherPart also has the wrong page size but another id. Success without a request shows that the
// check is confined to the part with id 0x2400.
INSTANTIATE_TEST_SUITE_P(Pages, AquantiaPageSize,
                         ::testing::Values(PageCase{"PowerOfTwoPages", 0x2400, true, NAL_SUCCESS, false},
                                           PageCase{"OtherPages", 0x2400, false, NAL_FLASH_WRITE_FAILED, true},
                                           PageCase{"OtherPart", 0x0400, false, NAL_SUCCESS, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The hang has no count, so the command register stays busy for good. Here the caller gets the
// timeout itself, whereas detection turns the same hang into NAL_FLASH_DOES_NOT_EXIST.
TEST(Aquantia, FlashStatusCommandThatNeverCompletesTimesOut) {
  ExtPhyBench bench(Aquantia(0x1F, 0x2400), json::array({{{"kind", "hang"}, {"register", "0x1E0100"}}}), kLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.phy_data().PhyFlashId = 0x2400;
  uint16_t status = 0;
  const uint64_t start = bench.now_us();
  EXPECT_EQ(_NalAquantiaGetPhyFlashControl(bench.handle(), &status), NAL_TIMEOUT_ERROR);
  EXPECT_GE(bench.now_us() - start, 500000u);
  // The upper bound shows that a single round of 500 one-millisecond polls was made; a retry would
  // take the time to about 1,000,000 us.
  EXPECT_LT(bench.now_us() - start, 600000u);
  EXPECT_EQ(bench.LogCount("NVR command timed out."), 1u);
}

TEST(Aquantia, FirmwareVersionWordAndItsFailure) {
  ExtPhyBench bench(Aquantia(0x1F, 0x0400, {{"firmware", 0x0517}}), json::array(), kLogAll);
  ASSERT_TRUE(bench.ok()) << bench.error();
  uint16_t version = 0;
  EXPECT_EQ(_NalAquantiaGetExternalPhyFirmwareVersion(bench.handle(), &version), NAL_SUCCESS);
  EXPECT_EQ(version, 0x0517);
  EXPECT_EQ(_NalAquantiaGetExternalPhyFirmwareVersion(bench.handle(), nullptr), NAL_INVALID_PARAMETER);

  // The model sits at MDIO address 0. The helper must hand the status of the failed read through
  // unchanged, and the single log line below belongs to this call, not to the null pointer refused
  // above.
  bench.set_phy_address(9);  // nothing answers there
  EXPECT_EQ(_NalAquantiaGetExternalPhyFirmwareVersion(bench.handle(), &version), kNoAnswer);
  EXPECT_EQ(bench.LogCount("Can't read PHY global control 2 register."), 1u);
}

}  // namespace
}  // namespace extphy_test

namespace extphy_test {
namespace {

// Ownership is not nested: when the flag is already up, detection must neither acquire nor
// release. A release here would take the flash away from the caller, who still counts on holding
// it.
TEST(Aquantia, OwnershipHeldByTheCallerStaysHeld) {
  nlohmann::json phys = nlohmann::json::array({{{"kind", "aquantia"}, {"mdio", 0}}});
  ExtPhyBench bench(phys);
  ASSERT_TRUE(bench.ok()) << bench.error();
  bench.UseCountingOwnership();
  // This is the one acquire counted below; detection must add none.
  ASSERT_EQ(NalAcquirePhyFlashOwnership(bench.handle()), NAL_SUCCESS);
  EXPECT_EQ(_NalAquantiaDetectPhyFlash(bench.handle()), NAL_SUCCESS);
  EXPECT_EQ(bench.acquires(), 1);
  EXPECT_EQ(bench.releases(), 0);
  EXPECT_EQ(bench.phy_data().PhyFlashOwnershipHeld, 1);
}

}  // namespace
}  // namespace extphy_test
