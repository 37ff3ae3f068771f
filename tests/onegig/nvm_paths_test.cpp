// The NVM paths of the serial-EEPROM parts (82575, 82576, 82580 and a
// 32768-word I350 part) under the power faults: each operation runs once
// without a fault, then with the power lost or the writes dropped after a
// sample of its word writes, and with a word it changes read-only. The
// committed EEPROM after a power cycle judges every answer: a success leaves
// exactly what the operation should, a failure leaves each word as it was or
// as the operation meant it, and the same operation run again without the
// fault finishes the job (the EEPROM keeps each word as it goes: there is no
// commit to fall back on).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "adapters/module0/e1000_api.h"
#include "sim/models/onegig/onegig_image.h"
#include "tests/onegig/harness.h"

namespace onegigtest {
namespace {

namespace model = sim::onegig;
using model::EepromPart;

constexpr uint16_t k82575 = 0x10A7;
constexpr uint16_t k82576 = 0x10C9;
constexpr uint16_t k82580 = 0x150E;
constexpr uint32_t kOlderWords = 2048;
constexpr uint32_t kLargestWords = 32768;
constexpr NAL_STATUS kRegistersInaccessible = NAL_REGISTERS_INACCESSIBLE;

using Nvm = std::vector<uint16_t>;

// Every CRC of the part's firmware blocks and every checksum the part's
// firmware checks, made right by the model's own rules: what a complete
// update leaves.
void Reseal(Nvm &w, EepromPart part) {
  if (part == EepromPart::k82575 || part == EepromPart::k82576) {
    const bool extended = (w[model::kWordFirmwareMode] & model::kFirmwareModeMask) == model::kFirmwareModeExtended;
    const std::vector<uint32_t> blocks =
        extended ? std::vector<uint32_t>{0x50, 0x56, 0x57, 0x58, 0x59, 0x5B} : std::vector<uint32_t>{0x50, 0x57};
    for (uint32_t pointer : blocks) {
      const uint32_t b = w[pointer];
      const uint32_t length = w[b] & 0xFF;
      w[b] = static_cast<uint16_t>(length | model::FirmwareCrc8(&w[b], length, 0) << 8);
    }
    if (!extended) {
      const uint32_t area = w[model::kWordAsfArea];
      uint16_t &crc = w[area + model::kAsfCrcWord];
      crc = static_cast<uint16_t>((crc & 0xFF) | model::AsfAreaCrc(w, area) << 8);
    }
  }
  if (part == EepromPart::k82580 &&
      (w[model::kWordFirmwareMode] & model::kFirmwareModeMask) == model::kFirmwareModeExtended) {
    for (uint32_t pointer : {0x57u, 0x11u, 0x91u, 0xD1u, 0x111u}) {
      const uint32_t b = w[pointer];
      w[b + 1] = model::FirmwareCrc8(&w[b + 2], w[b], UINT32_MAX);
    }
  }
  for (uint32_t start : model::CheckedSections(part, w))
    w[start + model::kChecksumWord] = model::SectionChecksum(w.data(), start);
}

// Word 0x12 with bits 10-13 naming a part of `words` words: log2(words) - 6.
uint16_t SizeWord(uint16_t word, uint32_t words) {
  uint32_t n = 0;
  while ((1u << (n + 1)) <= words) ++n;
  return static_cast<uint16_t>((word & 0xC3FF) | ((n - 6) << 10));
}

// Every row on a fresh board: another part on the same bus would find the
// previous part's EEPROM file.
class FreshBoards : public OneGigTest {
 protected:
  void BootFresh(const Controller &c = Controller()) {
    Stop();
    for (const auto &entry : std::filesystem::directory_iterator(dir_))
      if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    Boot(c);
  }
};

class NvmPaths;

// An operation on one port of one board.
struct Path {
  std::string name;
  uint16_t device;
  uint32_t ports;
  EepromPart part;
  uint32_t words;         // the EEPROM's size
  uint32_t function = 0;  // the port opened
  // Brings the NVM to where the operation starts (before any fault).
  std::function<void(NAL_ADAPTER_HANDLE)> prepare;
  // The operation itself; its answer is judged.
  std::function<NAL_STATUS(NAL_ADAPTER_HANDLE)> run;
  // What a success leaves, from the committed NVM it started on.
  std::function<Nvm(const Nvm &)> expected;
  // After a success and a power cycle: what the device API reads back.
  std::function<void(NvmPaths *)> reads;
};

void PrintTo(const Path &path, std::ostream *os) { *os << path.name; }

class NvmPaths : public FreshBoards, public ::testing::WithParamInterface<Path> {
 public:
  NAL_ADAPTER_HANDLE OpenPort(uint32_t function) { return Open(function); }

 protected:
  Controller Board() const {
    Controller c;
    c.device = GetParam().device;
    c.ports = GetParam().ports;
    c.extra = {{"eeprom_words", GetParam().words}};
    return c;
  }

  // A fresh board (factory EEPROM), the operation prepared.
  NAL_ADAPTER_HANDLE Fresh() {
    BootFresh(Board());
    NAL_ADAPTER_HANDLE h = Open(GetParam().function);
    EXPECT_NE(h, 0u);
    if (h && GetParam().prepare) GetParam().prepare(h);
    return h;
  }

  Nvm Committed() { return Words(0, GetParam().words, true); }

  // A later run on the same board, after a power cycle.
  void PowerCycled() {
    Stop();
    Boot(Board());
    Model()->PowerCycle();
  }

  struct Outcome {
    NAL_STATUS status = 0;
    Nvm before, after;
    uint64_t written = 0;
  };

  Outcome RunOnce(const json &fault) {
    Outcome o;
    NAL_ADAPTER_HANDLE h = Fresh();
    if (!h) return o;
    o.before = Committed();
    const uint64_t start = WordsWritten();
    if (!fault.is_null()) AddFault(fault);
    o.status = GetParam().run(h);
    o.written = WordsWritten() - start;
    PowerCycled();
    o.after = Committed();
    return o;
  }

  static std::string FirstDifference(const Nvm &a, const Nvm &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i] != b[i]) {
        char text[80];
        std::snprintf(text, sizeof text, "word 0x%zX is 0x%04X, not 0x%04X", i, a[i], b[i]);
        return text;
      }
    return a.size() == b.size() ? "" : "sizes differ";
  }

  void Judge(const json &fault, const Outcome &o, const Nvm &expected) {
    const bool dark = fault.value("kind", "") == "power-loss";
    const bool whole = o.after == expected;
    if (o.status == NAL_SUCCESS) {
      EXPECT_TRUE(whole) << "a success left " << FirstDifference(o.after, expected);
    } else if (!(dark && whole)) {
      // A controller without power cannot prove what landed; any other
      // failure must be one.
      EXPECT_FALSE(whole) << "a failure (0x" << std::hex << o.status << ") left the operation done";
    }
    // Power lost: the controller stops answering, or the write it met fails.
    if (dark && o.status != NAL_SUCCESS)
      EXPECT_TRUE(o.status == kRegistersInaccessible || o.status == NAL_EEPROM_WRITE_FAILED) << std::hex << o.status;
    for (size_t i = 0; i < o.after.size(); ++i)
      if (o.after[i] != o.before[i] && o.after[i] != expected[i])
        ADD_FAILURE() << "word 0x" << std::hex << i << " holds 0x" << o.after[i] << ", neither the old 0x"
                      << o.before[i] << " nor the new 0x" << expected[i];
    if (o.status == NAL_SUCCESS) return;
    // Run again without the fault: the job is finished.
    NAL_ADAPTER_HANDLE h = Open(GetParam().function);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetParam().run(h), NAL_SUCCESS);
    PowerCycled();
    EXPECT_EQ(FirstDifference(Committed(), expected), "") << "the rerun did not finish the job";
  }
};

// The fault rows of one operation: the power lost and the writes dropped
// after none, half and all but one of its word writes, and the first and
// last word it changes read-only.
std::vector<json> FaultRows(uint64_t written, const Nvm &before, const Nvm &expected) {
  std::vector<json> rows;
  std::set<uint64_t> points = {0, written / 2, written ? written - 1 : 0};
  for (const char *kind : {"power-loss", "lost-writes"})
    for (uint64_t n : points) rows.push_back({{"kind", kind}, {"writes", n}});
  std::vector<uint32_t> changed;
  for (uint32_t i = 0; i < before.size(); ++i)
    if (before[i] != expected[i]) changed.push_back(i);
  if (!changed.empty()) {
    rows.push_back({{"kind", "readonly"}, {"word", changed.front()}});
    if (changed.size() > 1) rows.push_back({{"kind", "readonly"}, {"word", changed.back()}});
  }
  return rows;
}

TEST_P(NvmPaths, EveryAnswerIsProvenByTheCommittedEeprom) {
  const Outcome clean = RunOnce(json());
  ASSERT_EQ(clean.status, NAL_SUCCESS);
  const Nvm expected = GetParam().expected(clean.before);
  ASSERT_EQ(FirstDifference(clean.after, expected), "");
  ASSERT_GT(clean.written, 0u);
  if (GetParam().reads) GetParam().reads(this);
  for (const json &fault : FaultRows(clean.written, clean.before, expected)) {
    SCOPED_TRACE(fault.dump() + " of " + std::to_string(clean.written) + " writes");
    const Outcome o = RunOnce(fault);
    Judge(fault, o, expected);
  }
}

// ---- the operations ---------------------------------------------------------

NAL_STATUS WriteImage(NAL_ADAPTER_HANDLE h, void (*change)(Nvm &), uint32_t words) {
  uint32_t size = 0;
  NAL_STATUS status = NalGetEepromSize(h, &size);
  if (status != NAL_SUCCESS) return status;
  Nvm previous(words);
  status = NalReadEepromBuffer16(h, 0, words, previous.data());
  if (status != NAL_SUCCESS) return status;
  Nvm image = previous;
  change(image);
  return NalWriteEepromImage(h, image.data(), words, 0, previous.data());
}

// A new image: its own addresses (the device keeps its own), a data word, a
// word of a firmware block (its CRC must follow) and a word outside every
// section.
void NewImage(Nvm &w) {
  w[0x00] = 0x5555;
  w[0x02] = 0x5555;
  w[0x20] = 0x1234;
  w[w[0x50] + 2] = 0x0F0F;
  w[0x3F0] = 0xA55A;
}

Nvm ImageWritten(const Nvm &before, EepromPart part, uint32_t words) {
  Nvm w = before;
  w[0x20] = 0x1234;
  w[w[0x50] + 2] = 0x0F0F;
  w[0x3F0] = 0xA55A;
  w[0x12] = SizeWord(w[0x12], words);
  Reseal(w, part);
  return w;
}

Path ImagePath(const char *name, uint16_t device, EepromPart part) {
  Path p{name, device, 2, part, kOlderWords};
  p.run = [](NAL_ADAPTER_HANDLE h) { return WriteImage(h, NewImage, 0x400); };
  p.expected = [part](const Nvm &before) { return ImageWritten(before, part, kOlderWords); };
  return p;
}

// Two words, one beyond the first 16384 (which only the 16-bit SPI
// addresses reach); every read of this part is a bit-banged SPI read, the
// read-back of each write among them. Once written, the words read back and
// the checksum update (64 SPI reads a section) leaves every section valid.
Path LargestPartPath() {
  Path p{"LargestSpiPart", 0x1521, 1, EepromPart::kI350, kLargestWords};
  p.run = [](NAL_ADAPTER_HANDLE h) {
    NAL_STATUS status = NalWriteEeprom16(h, 0x20, 0x1234);
    if (status == NAL_SUCCESS) status = NalWriteEeprom16(h, 0x7ABC, 0xBEEF);
    return status;
  };
  p.expected = [](const Nvm &before) {
    Nvm w = before;
    w[0x20] = 0x1234;
    w[0x7ABC] = 0xBEEF;
    return w;
  };
  p.reads = [](NvmPaths *t) {
    NAL_ADAPTER_HANDLE h = t->OpenPort(0);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    EXPECT_EQ(NalVerifyEepromChecksum(h), 0u);
    std::vector<uint16_t> words(4);
    ASSERT_EQ(NalReadEepromBuffer16(h, 0x7ABB, 4, words.data()), 0u);
    EXPECT_EQ(words, (std::vector<uint16_t>{0xFFFF, 0xBEEF, 0xFFFF, 0xFFFF}));
    uint16_t last = 0;
    ASSERT_EQ(NalReadEeprom16(h, kLargestWords - 1, &last), 0u);
    EXPECT_EQ(last, 0xFFFF);
  };
  return p;
}

// Firmware blocks changed behind the firmware's back, then their CRCs
// updated through the device API.
Path FirmwarePath(const char *name, uint16_t device, EepromPart part, std::vector<uint32_t> words_changed) {
  Path p{name, device, device == k82580 ? 4u : 2u, part, kOlderWords};
  p.prepare = [words_changed](NAL_ADAPTER_HANDLE h) {
    for (uint32_t pointer : words_changed) {
      uint16_t b = 0, value = 0;
      ASSERT_EQ(NalReadEeprom16(h, pointer, &b), 0u);
      ASSERT_EQ(NalReadEeprom16(h, b + 3u, &value), 0u);
      ASSERT_EQ(NalWriteEeprom16(h, b + 3u, static_cast<uint16_t>(value ^ 0x3C3C)), 0u);
    }
    ASSERT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), NAL_MNG_CHECKSUM_CALCULATION_FAILED2);
  };
  p.run = [](NAL_ADAPTER_HANDLE h) { return NalUpdateFirmwareChecksums(h, nullptr, 0); };
  p.expected = [part](const Nvm &before) {
    Nvm w = before;
    Reseal(w, part);  // the blocks lie outside the checksummed sections
    return w;
  };
  return p;
}

// The ASF area of the 82575's board: a byte of it changed, the area's CRC
// rewritten.
Path AsfPath() {
  Path p = FirmwarePath("FirmwareChecksums82575Asf", k82575, EepromPart::k82575, {});
  p.prepare = [](NAL_ADAPTER_HANDLE h) {
    uint16_t area = 0, value = 0;
    ASSERT_EQ(NalReadEeprom16(h, model::kWordAsfArea, &area), 0u);
    ASSERT_EQ(NalReadEeprom16(h, area + 0x40u, &value), 0u);
    ASSERT_EQ(NalWriteEeprom16(h, area + 0x40u, static_cast<uint16_t>(value ^ 0x00FF)), 0u);
    ASSERT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), NAL_ASF1_CRC_INVALID);
  };
  return p;
}

constexpr uint8_t kNewMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x57};

// Port 1 of the 82576 writes its own address (stored as port 0's, bit 0 of
// the last byte flipped) and its alternate address, behind word 0x59.
Path MacPath() {
  Path p{"MacAddresses82576Port1", k82576, 2, EepromPart::k82576, kOlderWords, 1};
  p.run = [](NAL_ADAPTER_HANDLE h) {
    NAL_STATUS status = NalWriteMacAddressToEeprom(h, 0, kNewMac);
    if (status == NAL_SUCCESS) status = NalWriteMacAddressToEeprom(h, 2, kNewMac);
    return status;
  };
  p.expected = [](const Nvm &before) {
    Nvm w = before;
    const uint16_t stored[3] = {0x1102, 0x3322, 0x5644};
    const uint16_t alternate[3] = {0x1102, 0x3322, 0x5744};
    for (uint32_t i = 0; i < 3; ++i) {
      w[i] = stored[i];
      w[w[model::kWordAltMacBlockPort1] + model::kAltMacInBlock + i] = alternate[i];
    }
    return w;
  };
  p.reads = [](NvmPaths *t) {
    for (uint32_t function : {0u, 1u}) {
      NAL_ADAPTER_HANDLE h = t->OpenPort(function);
      ASSERT_NE(h, 0u);
      uint8_t mac[6] = {};
      ASSERT_EQ(NalReadMacAddressFromEeprom(h, 0, mac), 0u);
      uint8_t own[6];
      std::memcpy(own, kNewMac, 6);
      own[5] ^= function == 0 ? 1 : 0;
      EXPECT_EQ(std::memcmp(mac, own, 6), 0) << function;
      if (function == 1) {
        ASSERT_EQ(NalReadMacAddressFromEeprom(h, 2, mac), 0u);
        EXPECT_EQ(std::memcmp(mac, kNewMac, 6), 0);
      }
    }
  };
  return p;
}

using KeepConfig = NAL_STATUS (*)(NAL_ADAPTER_HANDLE, uint16_t *, uint32_t, uint8_t, uint16_t *, uint32_t,
                                  e1000_nvm_protected_block *, uint32_t);

// The words the new image changes: every block of the kinds kept, and a
// data word beside them.
constexpr uint32_t kKeepConfigWords[] = {0x00, 0x01, 0x02, 0x0F, 0x14, 0x20, 0x24, 0x30,
                                         0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x38, 0x3B};
// The image holds the first section, where every block of these kinds lies.
constexpr uint32_t kKeepConfigImageWords = 0x40;
uint16_t NewConfigWord(uint32_t word) { return static_cast<uint16_t>((word * 0x0101) ^ 0x5AA5); }

// A new image written keeping the 82576's configuration: its address, the
// LED and PHY bits of words 0x14, 0x24 and 0x0F, and its manageability
// words 0x30-0x36 and 0x38-0x3B.
Path KeepConfigPath() {
  Path p{"KeepConfiguration82576", k82576, 2, EepromPart::k82576, kOlderWords};
  p.prepare = [](NAL_ADAPTER_HANDLE h) {
    const struct {
      uint32_t word;
      uint16_t value;
    } device[] = {{0x14, 0x2480}, {0x24, 0x0400}, {0x0F, 0x0500}, {0x30, 0x3030}, {0x36, 0x3636}, {0x3B, 0x3B3B}};
    for (const auto &d : device) ASSERT_EQ(NalWriteEeprom16(h, d.word, d.value), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
  };
  p.run = [](NAL_ADAPTER_HANDLE h) {
    Nvm current(kKeepConfigImageWords);
    NAL_STATUS status = NalReadEepromBuffer16(h, 0, kKeepConfigImageWords, current.data());
    if (status != NAL_SUCCESS) return status;
    Nvm image = current;
    for (uint32_t word : kKeepConfigWords) image[word] = NewConfigWord(word);
    auto keep = (KeepConfig)((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalWriteEepromImageKeepConfig;
    if (!keep) return NAL_NOT_IMPLEMENTED;
    return keep(h, image.data(), kKeepConfigImageWords, 1, nullptr, 0x1 | 0x8 | 0x40 | 0x100, nullptr, 0);
  };
  p.expected = [](const Nvm &before) {
    Nvm w = before;
    for (uint32_t word : kKeepConfigWords) w[word] = NewConfigWord(word);
    const auto keep = [&](uint32_t word, uint16_t mask) {
      w[word] = static_cast<uint16_t>((w[word] & ~mask) | (before[word] & mask));
    };
    for (uint32_t word = 0x00; word < 0x03; ++word) keep(word, 0xFFFF);
    for (uint32_t word : {0x14u, 0x24u}) keep(word, 0x0480 | 0x2000);
    keep(0x0F, 0x0700);
    for (uint32_t word = 0x30; word < 0x37; ++word) keep(word, 0xFFFF);
    for (uint32_t word = 0x38; word < 0x3C; ++word) keep(word, 0xFFFF);
    w[0x12] = SizeWord(w[0x12], kOlderWords);
    Reseal(w, EepromPart::k82576);
    return w;
  };
  return p;
}

std::vector<Path> Paths() {
  return {
      ImagePath("ImageWrite82575", k82575, EepromPart::k82575),
      ImagePath("ImageWrite82576", k82576, EepromPart::k82576),
      LargestPartPath(),
      FirmwarePath("FirmwareChecksums82575", k82575, EepromPart::k82575, {0x57}),
      AsfPath(),
      FirmwarePath("FirmwareChecksums82576", k82576, EepromPart::k82576, {0x56, 0x5B}),
      FirmwarePath("FirmwareChecksums82580", k82580, EepromPart::k82580, {0x57, 0x111}),
      MacPath(),
      KeepConfigPath(),
  };
}

INSTANTIATE_TEST_SUITE_P(SerialEeprom, NvmPaths, ::testing::ValuesIn(Paths()),
                         [](const ::testing::TestParamInfo<Path> &info) { return info.param.name; });

// ---- page writes, the firmware header's blocks, the per-port table ---------

// A run of words through the SPI write goes page by page: a page ends at the
// part's page boundary (32 bytes with 16-bit addresses, 8 with 8-bit ones,
// where the ninth address bit rides in the opcode of each page that starts
// at byte 256 or beyond), and each page takes and gives back the NVM. A power
// loss part-way keeps the words written before it and none after.
TEST_F(FreshBoards, AnSpiWriteOfFortyWordsGoesInPageByPage) {
  const struct {
    const char *name;
    uint32_t address_bits, words, first, pages;
    json fault;
    uint32_t landed;  // words that reach the EEPROM
    // clang-format off
  } rows[] = {
      {"16-bit addresses", 16, 16384, 0x30, 3, json(), 40},
      {"8-bit addresses across byte 256", 8, 512, 0x6E, 11, json(), 40},
      {"power lost in the second page", 16, 16384, 0x30, 3, {{"kind", "power-loss"}, {"writes", 20}}, 20},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    Controller c;
    c.ports = 1;
    c.extra = {{"eeprom_words", row.words}, {"eeprom_address_bits", row.address_bits}};
    BootFresh(c);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    uint32_t size = 0;
    ASSERT_EQ(NalGetEepromSize(h, &size), 0u);
    ASSERT_EQ(size, row.words);
    e1000_hw *hw = _NalI8254xGetHw(h);
    const Nvm before = Words(0, row.words, true);
    const uint64_t cycles = Extra("spi_write_cycles"), holds = Extra("swfw_holds_0x1");
    std::vector<uint16_t> data(40);
    for (uint32_t i = 0; i < 40; ++i) data[i] = static_cast<uint16_t>(0xC000 + i * 0x0111);
    if (!row.fault.is_null()) AddFault(row.fault);
    const int32_t ret = hw->nvm.ops.write(hw, static_cast<uint16_t>(row.first), 40, data.data());
    EXPECT_EQ(ret == 0, row.landed == 40) << ret;
    if (row.fault.is_null()) {
      EXPECT_EQ(Extra("spi_write_cycles") - cycles, row.pages);
      EXPECT_EQ(Extra("swfw_holds_0x1") - holds, row.pages);
    }
    Stop();
    Boot(c);
    Model()->PowerCycle();
    Nvm expected = before;
    for (uint32_t i = 0; i < row.landed; ++i) expected[row.first + i] = data[i];
    const Nvm after = Words(0, row.words, true);
    for (uint32_t i = 0; i < row.words; ++i) ASSERT_EQ(after[i], expected[i]) << "word " << i;
  }
}

// Each block the firmware header names (and each behind its table, and the
// block with a CRC word) gets its CRC rewritten when one of its words
// changed; a block left out of the update stays stale in the model.
TEST_F(OneGigTest, EveryBlockOfTheFirmwareHeaderIsUpdated) {
  constexpr uint32_t kHeaderWords[] = {3, 5, 6, 8, 11, 13, 14};
  NAL_ADAPTER_HANDLE h = BootAndOpen();
  ASSERT_NE(h, 0u);
  const uint32_t p = CommittedWord(model::kWordFirmwareHeader);
  std::vector<std::pair<std::string, uint32_t>> words;  // the block, the word changed
  for (uint32_t offset : kHeaderWords) words.push_back({"P+" + std::to_string(offset), CommittedWord(p + offset) + 1u});
  const uint32_t table = CommittedWord(p + 12);
  for (uint32_t i = 0; i < 3; ++i) words.push_back({"table " + std::to_string(i), CommittedWord(table + i) + 1u});
  words.push_back({"P+15", CommittedWord(p + 15) + 2u});
  for (const auto &[name, word] : words) {
    SCOPED_TRACE(name);
    ASSERT_EQ(NalWriteEeprom16(h, word, static_cast<uint16_t>(CommittedWord(word) ^ 0x0001)), 0u);
    ASSERT_EQ(model::StaleFirmwareBlocks(Words(0, 0x800, true)).size(), 1u);
    EXPECT_NE(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
    EXPECT_EQ(NalUpdateFirmwareChecksums(h, nullptr, 0), 0u);
    EXPECT_EQ(model::StaleFirmwareBlocks(Words(0, 0x800, true)), std::vector<std::string>{});
    EXPECT_EQ(NalVerifyFirmwareChecksums(h, nullptr, 0), 0u);
  }
}

// On a board whose first two LAN functions are swapped, function 0 serves
// LAN 1: its address goes to LAN 1's section, and the second copy to the
// per-port table's entry of function 0; the table is read by LAN port.
TEST_F(OneGigTest, TheSecondAddressCopyFollowsTheFunctionNotThePort) {
  Controller c;
  c.extra = {{"lan_swap", true}};
  Boot(c);
  NAL_ADAPTER_HANDLE h = Open(0);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(NalGetLanPort(h), 1u);
  ASSERT_EQ(NalWriteEeprom16(h, 0x37, 0x0600), 0u);
  const Nvm table = Words(0x600, 12, true);
  const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
  ASSERT_EQ(NalWriteMacAddressToEeprom(h, 0, mac), 0u);
  const Nvm stored = {0x1102, 0x3322, 0x6644};
  EXPECT_EQ(Words(0x80, 3, true), stored);                                      // LAN 1's section
  EXPECT_NE(Words(0x00, 3, true), stored);                                      // not LAN 0's
  EXPECT_EQ(Words(0x600, 3, true), stored);                                     // function 0's entry
  EXPECT_EQ(Words(0x603, 3, true), Nvm(table.begin() + 3, table.begin() + 6));  // LAN 1's entry untouched
  uint8_t back[6] = {};
  ASSERT_EQ(NalReadMacAddressFromEeprom(h, 6, back), 0u);
  const uint8_t blank[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(back, blank, 6), 0) << "LAN 1's entry, which was blank";
}

// ---- the address in the receive-address registers, the manual detection ----

// The 82575/82576 put the address their function's entry of the NVM's
// alternate table names (word 0x37, three words a function) into receive
// address 0, unless it is a multicast address; the 82580 and later keep the
// address they loaded. A reload of the NVM loads the port's own address
// again.
TEST_F(FreshBoards, TheOlderPartsTakeTheirAlternateAddressIntoTheRegisters) {
  constexpr uint32_t kTable = 0x600;
  const struct {
    const char *name;
    uint16_t device;
    uint32_t ports, function;
    uint16_t entry[3];  // the function's entry
    uint8_t expected[6];
    // clang-format off
  } rows[] = {
      {"82576 function 1 takes its entry", k82576, 2, 1, {0x1102, 0x3322, 0x5544}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {"82575 function 0 takes its entry", k82575, 2, 0, {0x1102, 0x3322, 0x6644}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x66}},
      {"a multicast entry is ignored", k82576, 2, 1, {0x1103, 0x3322, 0x5544}, {0xA0, 0x36, 0x9F, 0x10, 0x02, 0x01}},
      {"the I350 keeps its own", kI350, 4, 1, {0x1102, 0x3322, 0x5544}, {0xA0, 0x36, 0x9F, 0x10, 0x02, 0x01}},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    Controller c;
    c.device = row.device;
    c.ports = row.ports;
    BootFresh(c);
    NAL_ADAPTER_HANDLE h = Open(row.function);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x37, kTable), 0u);
    // Every other function's entry holds another address.
    for (uint32_t f = 0; f < 4; ++f)
      for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(NalWriteEeprom16(h, kTable + 3 * f + i, f == row.function ? row.entry[i] : 0x7700 + f), 0u);
    e1000_hw *hw = _NalI8254xGetHw(h);
    ASSERT_EQ(hw->mac.ops.read_mac_addr(hw), 0);
    EXPECT_EQ(std::memcmp(hw->mac.perm_addr, row.expected, 6), 0);
    EXPECT_EQ(std::memcmp(hw->mac.addr, row.expected, 6), 0);
    uint32_t ral = 0, rah = 0;
    ASSERT_EQ(NalReadMacRegister32(h, 0x5400, &ral), 0u);
    ASSERT_EQ(NalReadMacRegister32(h, 0x5404, &rah), 0u);
    EXPECT_EQ(ral, row.expected[0] | row.expected[1] << 8 | row.expected[2] << 16 | uint32_t{row.expected[3]} << 24);
    EXPECT_EQ(rah & 0xFFFF, row.expected[4] | row.expected[5] << 8u);
  }
  // The reload: the port's section holds a new address, which the registers
  // show only once the NVM is read again.
  BootFresh();
  NAL_ADAPTER_HANDLE h = Open(1);
  ASSERT_NE(h, 0u);
  const uint16_t words[3] = {0x1102, 0x3322, 0x7744};
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(NalWriteEeprom16(h, 0x80 + i, words[i]), 0u);
  e1000_hw *hw = _NalI8254xGetHw(h);
  ASSERT_EQ(hw->mac.ops.read_mac_addr(hw), 0);
  EXPECT_EQ(hw->mac.perm_addr[5], 0x01) << "the registers keep the address loaded at power-on";
  hw->nvm.ops.reload(hw);
  NalDelayMilliseconds(10);
  ASSERT_EQ(hw->mac.ops.read_mac_addr(hw), 0);
  const uint8_t reloaded[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x77};
  EXPECT_EQ(std::memcmp(hw->mac.perm_addr, reloaded, 6), 0);
}

// A manual detection sets the stored settings aside: an SPI part whose word
// 0x12 names its size is taken at that size, one whose word names none at
// the size the device reports; nothing is written to find out.
TEST_F(FreshBoards, AManualDetectionTakesTheSizeWordsSizeAndWritesNothing) {
  using Slot = NAL_STATUS (*)(NAL_ADAPTER_HANDLE);
  for (const auto &[word, size] : {std::pair<uint16_t, uint32_t>{0x5C11, 8192}, {0x1C11, 16384}, {0x5C01, 16384}}) {
    SCOPED_TRACE(word);
    Controller c;
    c.device = k82576;
    c.ports = 2;
    BootFresh(c);
    NAL_ADAPTER_HANDLE h = Open();
    ASSERT_NE(h, 0u);
    ASSERT_EQ(NalWriteEeprom16(h, 0x12, word), 0u);
    ASSERT_EQ(NalUpdateEepromChecksum(h), 0u);
    Boot(c);  // a later run: the image confirms the settings
    h = Open();
    ASSERT_NE(h, 0u);
    uint32_t found = 0;
    ASSERT_EQ(NalGetEepromSize(h, &found), 0u);
    EXPECT_EQ(found, 16384u);
    const uint64_t written = WordsWritten();
    const auto detect = reinterpret_cast<Slot>(((NAL_ADAPTER_STRUCTURE *)h)->Functions.NalManuallyDetectEeprom);
    ASSERT_NE(detect, nullptr);
    ASSERT_EQ(detect(h), 0u);
    ASSERT_EQ(NalGetEepromSize(h, &found), 0u);
    EXPECT_EQ(found, size);
    EXPECT_EQ(WordsWritten(), written);
  }
}

}  // namespace
}  // namespace onegigtest
