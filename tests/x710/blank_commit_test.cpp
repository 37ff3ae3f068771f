// The blank road's commit cut short at sampled points of its flash writes
// (the erases of the new bank, its programming, the two marks of the bank
// switch and the shadow RAM's checksum after it), in both directions of the
// switch: after a power cycle the controller loads a bank that holds the old
// words or the new ones, whole, never a flash without a valid bank, and the
// same commit run again completes it.
#include <set>
#include <string>
#include <vector>

#include "sim/models/common/aq_nvm.h"
#include "tests/x710/harness.h"

namespace x710test {
namespace {

constexpr uint32_t kWords = 0x8000;

class BlankCommitTest : public X710Test {
 protected:
  // A blank-road board on an NVM file of its own, at power-on; `switched`:
  // one commit already moved its shadow RAM into bank 1, so that the next
  // one goes back into bank 0.
  NAL_ADAPTER_HANDLE BootBoard(const std::string &nvm, bool switched) {
    layout_.extra = {{"nvm_blank", "no-firmware"}, {"registers", {{"0xBE484", "0x148"}}}};
    layout_.nvm = nvm;
    Boot(layout_);
    NAL_ADAPTER_HANDLE h = Open();
    if (h == 0 || !switched) return h;
    EXPECT_EQ(NalWriteEeprom16(h, kArea, 0x0101), 0u);
    EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_TRUE(BankValid(1) && !BankValid(0));
    return h;
  }
  // The run ends; the board is powered up again with what its flash kept.
  NAL_ADAPTER_HANDLE PowerCycleBoard() {
    Stop();
    Boot(layout_);
    Ctl().PowerCycle();
    return Open();
  }
  bool BankValid(int bank) { return Ctl().nvm().BankValid(bank); }
  // NVM writes the controller counted so far in this run: shadow-RAM words,
  // sector erases and programmed bytes.
  uint64_t NvmWrites() {
    return Extra("srctl_writes") + Extra("flash_sectors_erased") + Extra("flash_bytes_programmed");
  }
  // The words of the commit into the shadow RAM, as `updated` holds them.
  void WriteNewWords(NAL_ADAPTER_HANDLE h, const std::vector<uint16_t> &updated) {
    for (uint32_t word : {kArea, kCovered}) ASSERT_EQ(NalWriteEeprom16(h, word, updated[word]), 0u);
  }
  // The committed image with the new words: the old one with them and the
  // checksum the model's rule gives.
  std::vector<uint16_t> WithNewWords(std::vector<uint16_t> image) {
    image[kArea] = 0x4E57;
    image[kCovered] ^= 1;
    image[0x3F] = sim::aq::ComputeSrChecksum(image.data(), kWords);
    return image;
  }

  // The NVM writes of one commit, counted on a board of its own.
  uint64_t CommitWrites(bool switched) {
    NAL_ADAPTER_HANDLE h = BootBoard(std::string("count-") + (switched ? "1" : "0") + ".bin", switched);
    EXPECT_NE(h, 0u);
    WriteNewWords(h, WithNewWords(ShadowRam(true)));
    const uint64_t before = NvmWrites();
    EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
    return NvmWrites() - before;
  }

  // The commit with `fault` set after its words went in, judged after a power
  // cycle, then run again without the fault.
  void CutShort(bool switched, const char *kind, uint64_t writes) {
    const std::string name = std::string(kind) + "-" + std::to_string(writes) + (switched ? "-1" : "-0");
    SCOPED_TRACE(name);
    NAL_ADAPTER_HANDLE h = BootBoard(name + ".bin", switched);
    ASSERT_NE(h, 0u);
    const std::vector<uint16_t> old = ShadowRam(true), updated = WithNewWords(old);
    const int oldBank = BankValid(1) ? 1 : 0;
    WriteNewWords(h, updated);
    AddFault({{"kind", kind}, {"writes", writes}});
    const NAL_STATUS status = NalUpdateEepromChecksum(h);

    h = PowerCycleBoard();
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(BankValid(0) || BankValid(1)) << "no bank is valid";
    const std::vector<uint16_t> committed = ShadowRam(true);
    const bool isOld = committed == old, isNew = committed == updated;
    EXPECT_TRUE(isOld || isNew) << "the controller loads neither the old words nor the new ones";
    if (status == NAL_SUCCESS) EXPECT_TRUE(isNew) << "a commit reported done that the flash does not hold";
    if (isOld) EXPECT_TRUE(BankValid(oldBank));

    WriteNewWords(h, updated);
    EXPECT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(FirstDifference(ShadowRam(true), updated), "");
    EXPECT_NE(BankValid(0), BankValid(1)) << "the switch was not completed";
  }

  ControllerLayout layout_ = X710Layout();
};

// Points of a commit of `total` writes (its last one is the checksum word
// into the shadow RAM): the first erase, one in the middle of the erases and
// the first programmed byte, the middle of the programming and, always, each
// of the last four writes (the new bank's control word, high byte then the
// byte that marks it valid, the old bank's mark cleared, the checksum word).
std::vector<uint64_t> CommitPoints(uint64_t total, bool body) {
  std::set<uint64_t> points = {total - 4, total - 3, total - 2, total - 1};
  if (body) points.insert({0, 8, 16, total / 2});
  return {points.begin(), points.end()};
}

TEST_F(BlankCommitTest, APowerCutLeavesABankWithTheOldWordsOrTheNew) {
  for (bool switched : {false, true}) {
    const uint64_t total = CommitWrites(switched);
    ASSERT_GT(total, 0x8000u);
    // Into bank 1 at every point; back into bank 0 at the bank switch.
    for (uint64_t n : CommitPoints(total, !switched)) CutShort(switched, "power-loss", n);
  }
}

TEST_F(BlankCommitTest, LostWritesLeaveABankWithTheOldWordsOrTheNew) {
  for (bool switched : {false, true}) {
    const uint64_t total = CommitWrites(switched);
    ASSERT_GT(total, 0x8000u);
    for (uint64_t n : CommitPoints(total, !switched)) CutShort(switched, "lost-writes", n);
  }
}

}  // namespace
}  // namespace x710test
