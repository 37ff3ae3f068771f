// The actions over in-memory NVMs: write, clear, import, dump, dual-controller
// boards, and what happens when the NVM or the files misbehave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <tuple>

#include "tests/support/vpd_decode.h"
#include "tests/tool/fake_nic.h"
#include "vpdtool/actions.h"
#include "vpdtool/nvmdata.h"
#include "vpdtool/vpdfiles.h"
#include "tests/tool/value_record.h"

namespace {

using tooltest::Values;

using tooltest::Bench;
using tooltest::CaptureOutput;
using tooltest::Controller;
using tooltest::ScratchDirectory;

void PutMac(Controller *c, uint32_t offset, uint64_t mac) {
  for (int w = 0; w < 3; w++) {
    uint8_t first = static_cast<uint8_t>(mac >> (40 - 16 * w));
    uint8_t second = static_cast<uint8_t>(mac >> (32 - 16 * w));
    c->nvm[offset + w] = static_cast<uint16_t>(first | (second << 8));
  }
}

MAC_SLOTS *Slots(std::initializer_list<uint64_t> macs) {
  static MAC_SLOTS slots;
  std::memset(slots, 0, sizeof(slots));
  int i = 0;
  for (uint64_t mac : macs) {
    slots[i][0] = static_cast<uint16_t>(mac >> 32);
    slots[i][1] = static_cast<uint16_t>(mac >> 16);
    slots[i][2] = static_cast<uint16_t>(mac);
    i++;
  }
  return &slots;
}

// The NVM words of an image the tool builds: input for the cases that need
// an image already in the NVM, never an expected value.
std::vector<uint16_t> BuiltImageWords(const VPD_VALUE_RECORD &values, uint16_t ports, const MAC_SLOTS &macs) {
  uint8_t image[VPD_BUFFER_SIZE];
  std::memset(image, 0xFF, sizeof(image));
  BuildVpdImage(image, "1.23 0x80001234", ports, values, macs);
  std::vector<uint16_t> words;
  for (size_t k = 0; k < VPD_IMAGE_WORDS; k++)
    words.push_back(static_cast<uint16_t>(image[2 * k] | image[2 * k + 1] << 8));
  return words;
}

// The image in NVM words, read as any VPD reader reads it, against the values
// it must carry: a given text padded to its field with spaces (an empty one
// leaves the field zero), the version text, the port digit, a MAC text for
// every port (slots past the port count are spaces) and a valid RV checksum.
testing::AssertionResult ImageHolds(const std::vector<uint16_t> &words, const VPD_VALUE_RECORD &values, uint16_t ports,
                                    const MAC_SLOTS &macs) {
  const testsupport::DecodedVpd vpd = testsupport::DecodeVpd(testsupport::WordBytes(words, 0, VPD_IMAGE_WORDS));
  if (!vpd.well_formed) return testing::AssertionFailure() << "not a VPD image: " << vpd.error;
  if (!vpd.checksum_ok) return testing::AssertionFailure() << "RV checksum wrong";
  auto field = [](const char *value, size_t width) {
    const std::string text(value, strnlen(value, width));
    return text.empty() ? std::string(width, '\0') : text + std::string(width - text.size(), ' ');
  };
  // clang-format off
  std::map<std::string, std::string> expected = {
      {"PN", field(values.PartNumber, 32)}, {"V1", field(values.PcbVersion, 6)},
      {"SN", field(values.SerialNumber, 20)}, {"V0", "1.23 0x80001234"},
      {"VA", std::to_string(ports)},      {"RV", vpd.fields.count("RV") ? vpd.fields.at("RV") : "?"},
      {"VB", std::string(2, '\0')},
  };
  // clang-format on
  for (int slot = 0; slot < 4; slot++) {
    char text[16];
    std::snprintf(text, sizeof(text), "%04X%04X%04X", macs[slot][0], macs[slot][1], macs[slot][2]);
    expected["V" + std::to_string(slot + 2)] = slot == 0 || slot < ports ? std::string(text) : std::string(12, ' ');
  }
  if (vpd.id != "Korvanthel Network Adapter") return testing::AssertionFailure() << "identifier \"" << vpd.id << "\"";
  if (vpd.fields != expected) {
    testing::AssertionResult failure = testing::AssertionFailure();
    for (const auto &[keyword, value] : expected) {
      const auto found = vpd.fields.find(keyword);
      if (found == vpd.fields.end() || found->second != value)
        failure << keyword << ": \"" << (found == vpd.fields.end() ? "(missing)" : found->second) << "\", expected \""
                << value << "\"\n";
    }
    return failure;
  }
  return testing::AssertionSuccess();
}

std::vector<uint16_t> NvmWords(const Controller *c, uint32_t offset, size_t count = VPD_IMAGE_WORDS) {
  return std::vector<uint16_t>(c->nvm.begin() + offset, c->nvm.begin() + offset + count);
}

std::set<uint32_t> Range(uint32_t from, uint32_t count, std::set<uint32_t> plus = {}) {
  for (uint32_t i = 0; i < count; i++) plus.insert(from + i);
  return plus;
}

void SetVersion(Controller *c, uint32_t version, uint32_t high, uint32_t low) {
  c->nvm[version] = 0x1023;
  c->nvm[high] = 0x8000;
  c->nvm[low] = 0x1234;
}

// Per type: an NVM with version words, addresses and (where the family has
// one) the capability bit already set, so the write touches only the VPD.
struct TypeSetup {
  const char *name;
  NIC_TYPE type;
  uint32_t ports;  // functions of the controller
  uint32_t vpd_offset;
  void (*program)(Controller *c);
};

constexpr uint64_t kMac1 = 0x001B21AABBC0ull, kMac2 = 0x001B21AABBC1ull, kMac3 = 0x001B21AABBC2ull,
                   kMac4 = 0x001B21AABBC3ull;

// The X710 family's NVM: the MAC block behind pointer 0x48 (one address per
// port) and the VPD-capability bit already set.
template <int kPorts>
void ProgramX710(Controller *c) {
  const uint64_t macs[] = {kMac1, kMac2, kMac3, kMac4};
  SetVersion(c, 0x18, 0x2E, 0x2D);
  c->nvm[0x48] = 0x0200;
  c->nvm[0x218] = 0x0010;
  for (int port = 0; port < kPorts; port++) PutMac(c, 0x229 + 4 * port, macs[port]);
  c->nvm[0x08] = 0x0100;
  c->nvm[0x1E7] = 0x0001;
}

// clang-format off
const TypeSetup kTypes[] = {
    {"X540", NIC_TYPE_X540, 2, 0x700,
     [](Controller *c) {
       SetVersion(c, 0x18, 0x2E, 0x2D);
       c->nvm[0x244] = 0;
       PutMac(c, 0x262, kMac1);
       PutMac(c, 0x26A, kMac2);
     }},
    {"I350", NIC_TYPE_I350, 4, 0x1700,
     [](Controller *c) {
       SetVersion(c, 0x05, 0x43, 0x42);
       PutMac(c, 0x000, kMac1);
       PutMac(c, 0x080, kMac2);
       PutMac(c, 0x0C0, kMac3);
       PutMac(c, 0x100, kMac4);
     }},
    {"X710", NIC_TYPE_X710, 4, 0x40A, ProgramX710<4>},
    {"XXV710", NIC_TYPE_XXV710, 2, 0x40A, ProgramX710<2>},
    {"X550", NIC_TYPE_X550, 2, 0x600,
     [](Controller *c) {
       SetVersion(c, 0x18, 0x2E, 0x2D);
       c->nvm[0x2F] = 0x600;
       c->nvm[0x01] = 0;
       c->nvm[0x09] = 0x0100;
       c->nvm[0x0A] = 0x0180;
       PutMac(c, 0x101, kMac1);
       PutMac(c, 0x181, kMac2);
       c->nvm[0x118] = 0x0001;
     }},
    {"X82599", NIC_TYPE_82599, 2, 0x248,
     [](Controller *c) {
       SetVersion(c, 0x29, 0x2E, 0x2D);
       c->nvm[0x192] = 0;
       PutMac(c, 0x1B0, kMac1);
       PutMac(c, 0x1B8, kMac2);
     }},
    {"I210", NIC_TYPE_I210, 1, 0x5F8,
     [](Controller *c) {
       SetVersion(c, 0x05, 0x43, 0x42);
       PutMac(c, 0x000, kMac1);
       c->nvm[0x0A] = 0x1000;
     }},
    {"E810", NIC_TYPE_E810, 2, 0x308,
     [](Controller *c) {
       SetVersion(c, 0x18, 0x2E, 0x2D);
       c->nvm[0x40] = 0x0300;
       c->nvm[0x301] = 0x0005;
       c->nvm[0x302] = 3;
       c->nvm[0x306] = 0x002F;
       c->nvm[0x307] = 0x61;
       c->nvm[0x369] = 0x010F;
       c->nvm[0x36A] = 16;
       PutMac(c, 0x36B, kMac1);
       PutMac(c, 0x36F, kMac2);
     }},
};
// clang-format on

// A controller of `t`'s type at bus 3, its NVM as `t` programs it: with the
// type's own function count, or with the functions and the board's subsystem
// ID a case gives.
Controller *AddProgrammed(Bench &bench, const TypeSetup &t, uint32_t functions, uint16_t subsystem = 0) {
  Controller *c = bench.AddController(3, 0, functions, 0x8000, subsystem);
  t.program(c);
  return c;
}
Controller *AddProgrammed(Bench &bench, const TypeSetup &t) { return AddProgrammed(bench, t, t.ports); }

// A board of two controllers, at buses 3 and 4 with two functions each, that
// its subsystem ID names.
struct TwoControllers {
  Controller *first, *second;
};
TwoControllers AddTwoControllers(Bench &bench, uint16_t subsystem) {
  return {bench.AddController(3, 0, 2, 0x8000, subsystem), bench.AddController(4, 0, 2, 0x8000, subsystem)};
}

struct Outcome {
  bool complete;
  std::string out;
};

// What one run of the tool was asked to do (its command-line switches).
struct Asked {
  bool clear = false, write = false, dump = false, import = false;
};

Outcome RunAction(Bench &bench, uint16_t nic, NIC_TYPE type, Asked asked, const VPD_VALUE_RECORD &values) {
  Outcome o;
  o.out = CaptureOutput([&] {
    const VPD_ACTION_REQUEST request = {bench.Access(), nic,    asked.clear, asked.write, asked.dump,
                                        asked.import,   values, type,        bench.List()};
    o.complete = RunVpdActionWith(&request);
  });
  return o;
}

// A write of `value` to NIC 1, or a clear of it.
Outcome WriteOrClear(Bench &bench, NIC_TYPE type, bool clear, const char *value = "AB") {
  return RunAction(bench, 1, type, {.clear = clear, .write = !clear}, Values(clear ? "" : value));
}

// An action that stopped before its first word: nothing written, no
// checksum update asked for.
testing::AssertionResult NvmUntouched(const Controller *c) {
  if (!c->writes.empty()) return testing::AssertionFailure() << c->writes.size() << " word writes";
  if (c->Calls("NalUpdateEepromChecksum") != 0) return testing::AssertionFailure() << "a checksum update";
  return testing::AssertionSuccess();
}

class EveryType : public testing::TestWithParam<TypeSetup> {};

TEST_P(EveryType, WriteThenPowerCycleDump) {
  const TypeSetup &t = GetParam();
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, t);
  const VPD_VALUE_RECORD values = Values("PN-" + std::string(t.name), "A1", "SN0001");

  Outcome o = RunAction(bench, 1, t.type, {.write = true}, values);
  EXPECT_TRUE(o.complete);
  const uint64_t macs[] = {kMac1, kMac2, kMac3, kMac4};
  uint16_t ports = static_cast<uint16_t>(t.ports);
  uint16_t read = t.type == NIC_TYPE_X540 || t.type == NIC_TYPE_82599 || t.type == NIC_TYPE_X550 ? 2
                  : t.type == NIC_TYPE_I210                                                      ? 1
                                                                                                 : ports;
  MAC_SLOTS expected = {};
  for (uint16_t i = 0; i < read && i < ports; i++) std::memcpy(expected[i], (*Slots({macs[i]}))[0], 6);
  EXPECT_TRUE(ImageHolds(NvmWords(c, t.vpd_offset), values, ports, expected)) << o.out;
  EXPECT_EQ(c->nvm[0x2F], t.vpd_offset);
  // Only the VPD area and its pointer were written, then one checksum update.
  EXPECT_EQ(c->WrittenSet(), Range(t.vpd_offset, VPD_IMAGE_WORDS, {0x2F}));
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 1u);
  EXPECT_EQ(c->committed, c->nvm);
  if (ports == 1)
    EXPECT_EQ(o.out, "Updated new VPD structure updated for NIC1.\n");
  else
    EXPECT_EQ(o.out, "Updated new VPD structure for NIC1 to NIC" + std::to_string(ports) + " of PN-" + t.name + "\n");
  // The board-ID look-up opened NIC 1, the action reopened and released it.
  EXPECT_EQ(bench.OpenCount(1), 2);
  EXPECT_EQ(bench.ReleaseCount(1), 1);
  EXPECT_EQ(bench.StillOpen(), 0);

  // A later run reads the NVM back.
  Outcome d = RunAction(bench, 1, t.type, {.dump = true}, Values(""));
  EXPECT_TRUE(d.complete);
  EXPECT_EQ(d.out.substr(0, 5), "VPD.\n");
  // The dump shows the file (the shell's "type"), then says where it is.
  std::string info = dir.Read("VPDInfo.txt");
  EXPECT_EQ(d.out, "VPD.\n" + info + "VPD structure is saved in file VPDInfo.txt.\n");
  EXPECT_NE(info.find("Part Number       - Tag: PN  String: PN-" + std::string(t.name)), std::string::npos);
  EXPECT_NE(info.find("EEPROM Version    - Tag: V0  String: 1.23 0x80001234\n"), std::string::npos);
  std::string bin = dir.Read("VPDbin.bin");
  ASSERT_EQ(bin.size(), VPD_IMAGE_SIZE);
  EXPECT_EQ(static_cast<uint8_t>(bin[0xC2]), 0xFF);  // the image as read back from the NVM
  EXPECT_EQ(static_cast<uint8_t>(bin[0xC1]), 0x78);
}

TEST_P(EveryType, ClearThenDumpShowsEmptyForm) {
  const TypeSetup &t = GetParam();
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, t);
  RunAction(bench, 1, t.type, {.write = true}, Values("AB"));
  c->writes.clear();

  Outcome o = RunAction(bench, 1, t.type, {.clear = true, .dump = true}, Values(""));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(NvmWords(c, t.vpd_offset), std::vector<uint16_t>(VPD_IMAGE_WORDS, 0xFFFF));
  if (t.type == NIC_TYPE_X550) {
    EXPECT_EQ(c->nvm[0x2F], t.vpd_offset);
    EXPECT_EQ(c->WrittenSet(), Range(t.vpd_offset, VPD_IMAGE_WORDS));
  } else {
    EXPECT_EQ(c->nvm[0x2F], 0xFFFF);
    EXPECT_EQ(c->WrittenSet(), Range(t.vpd_offset, VPD_IMAGE_WORDS, {0x2F}));
  }
  const std::string cleared = t.ports == 1 ? "Cleared VPD structure for NIC1.\n"
                                           : "Cleared VPD structure for NIC1 to NIC" + std::to_string(t.ports) + ".\n";
  EXPECT_EQ(o.out.substr(0, cleared.size() + 5), cleared + "VPD.\n");
  EXPECT_EQ(dir.Read("VPDInfo.txt").substr(0, 40), "ID                                 : \nPa");
  EXPECT_EQ(dir.Read("VPDbin.bin"), std::string(VPD_IMAGE_SIZE, '\xFF'));

  // A later write sets the pointer back (the X550 keeps its own).
  RunAction(bench, 1, t.type, {.write = true}, Values("AB"));
  EXPECT_EQ(c->nvm[0x2F], t.vpd_offset);
}

INSTANTIATE_TEST_SUITE_P(Types, EveryType, testing::ValuesIn(kTypes),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Failures never end as success --------------------------------------------

// An NVM that stops taking writes part-way through the area: the pointer
// word is never reached, no checksum is updated, and the words that went in
// cannot be put back, which the tool says.
TEST(WriteFailure, FailedWordWriteStopsWithoutChecksum) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[7]);  // E810: word by word
  c->buffer_write = false;
  c->writes_before_failure = 10;  // ten image words
  const std::vector<uint16_t> before = NvmWords(c, 0x308);
  Outcome o = RunAction(bench, 1, NIC_TYPE_E810, {.write = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out,
            "**** Error writing buffer. \nWrite VPD structure Failed. -Error : EEPROM write failure\n"
            "NVM could not be restored as it was. -Error : EEPROM write failure\n");
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 0u);
  EXPECT_EQ(c->WrittenSet(), Range(0x308, 10));
  EXPECT_EQ(c->nvm[0x2F], 0xFFFF);
  EXPECT_EQ(NvmWords(c, 0x308 + 10, VPD_IMAGE_WORDS - 10), std::vector<uint16_t>(before.begin() + 10, before.end()));
}

TEST(WriteFailure, ChecksumFailureIsAFailure) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);  // I210
  c->checksum_status = NAL_AQ_COMMAND_FAILED;
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out, "Write VPD structure Failed. -Error : Admin Queue command failed\n");
  Outcome clear = RunAction(bench, 1, NIC_TYPE_I210, {.clear = true}, Values(""));
  EXPECT_FALSE(clear.complete);
  EXPECT_EQ(clear.out, "Write VPD structure Failed. -Error : Admin Queue command failed\n");
}

// A word write that fails ends the action before the checksum update, on an
// I210 (whose VPD pointer is blank in the second case, so the pointer word is
// the first write).
TEST(WriteFailure, AFailedWordStopsBeforeTheChecksum) {
  struct Case {
    const char *name;
    bool clear;
    int writes_before_failure;
    uint16_t pointer;
    std::string out;
    // clang-format off
  } cases[] = {
      {"clear", true, 5, 0x5F8, "**** Error writing buffer. \nWrite VPD structure Failed. -Error : EEPROM write failure\n"},
      {"pointer word", false, 0, 0xFFFF, "Write VPD structure Failed. -Error : EEPROM write failure\n"},
  };
  // clang-format on
  for (const Case &k : cases) {
    Bench bench;
    Controller *c = AddProgrammed(bench, kTypes[6]);
    c->nvm[0x2F] = k.pointer;
    c->writes_before_failure = k.writes_before_failure;
    Outcome o = WriteOrClear(bench, NIC_TYPE_I210, k.clear);
    EXPECT_FALSE(o.complete) << k.name;
    EXPECT_EQ(o.out, k.out) << k.name;
    EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 0u) << k.name;
  }
}

TEST(WriteFailure, FailedDumpWriteShowsTheNvmNotTheBuiltImage) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  c->writes_before_failure = 1;  // the first image word only
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true, .dump = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  ASSERT_EQ(c->WrittenSet(), Range(0x5F8, 1));
  EXPECT_EQ(dir.Read("VPDbin.bin"),
            testsupport::WordBytes(c->nvm, 0x5F8, VPD_IMAGE_WORDS).substr(0, VPD_IMAGE_SIZE - 1) + "\xFF");
}

// A word the NVM does not keep although its write answered success: the
// read-back finds it before the checksum update, and no success is claimed.
TEST(WriteFailure, AWordThatReadsBackDifferentlyIsAFailure) {
  struct Case {
    const char *name;
    bool clear;
    uint32_t word;
    uint16_t before;
    // clang-format off
  } cases[] = {
      {"image word", false, 0x5F8 + 0x12, 0x4242},
      {"pointer word", false, 0x2F, 0x1234},
      {"cleared image word", true, 0x5F8 + 0x30, 0x4242},
      {"cleared pointer word", true, 0x2F, 0x05F8},
  };
  // clang-format on
  for (const Case &k : cases) {
    Bench bench;
    Controller *c = AddProgrammed(bench, kTypes[6]);
    c->nvm[k.word] = k.before;
    c->dropped_writes = {k.word};
    Outcome o = WriteOrClear(bench, NIC_TYPE_I210, k.clear);
    EXPECT_FALSE(o.complete) << k.name;
    EXPECT_EQ(o.out, "Write VPD structure Failed. -Error : NVM read back differs from what was written\n") << k.name;
    EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 0u) << k.name;
  }
}

// A capability bit the NVM does not keep is the capability's warning: the
// image is written and proven, and the notice that asks for a power cycle is
// not given.
TEST(WriteFailure, ACapabilityBitThatDoesNotStayIsAWarning) {
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  c->nvm[0x0A] = 0x0000;
  c->dropped_writes = {0x0A};
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.out,
            "VPD_PCI_Cap enabling FAILED. Error : NVM read back differs from what was written\n"
            "Updated new VPD structure updated for NIC1.\n");
  EXPECT_EQ(c->nvm[0x0A], 0x0000);
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 1u);
}

TEST(WriteFailure, ReadOnlyPointerWord) {
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  c->ReadOnly({0x2F});
  c->nvm[0x2F] = 0x5F8;  // already right: the write goes on
  EXPECT_EQ(RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("AB")).out,
            "Updated new VPD structure updated for NIC1.\n");
  c->nvm[0x2F] = 0xFFFF;  // wrong and unchangeable: the VPD would not be found
  c->calls.erase("NalUpdateEepromChecksum");
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out, "Write VPD structure Failed. -Error : Attempt to write RO word failed\n");
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 0u);
}

void PrintTo(const TypeSetup &t, std::ostream *os) { *os << t.name; }

// ---- A failed phase leaves the NVM as it was -----------------------------------

// A fault that strikes one step of a write or a clear while the NVM still
// takes writes: every word the phase changed goes back (the area, the
// pointer word, the capability bit, the checksum word), nothing is
// committed, and the failure names the fault's cause.
struct RestoreCase {
  const char *name;
  bool clear;
  // Arms the fault on the controller of type `t`, whose VPD area is at `vpd`.
  void (*arm)(Controller *c, const TypeSetup &t);
  const char *cause;
};

// A checksum word the update stores before its commit fails.
void ChecksumStoredThenCommitFails(Controller *c, const TypeSetup &) {
  c->checksum_status = NAL_NVM_UPDATE_FAILED;
  c->checksum_stored_before_failure = true;
  c->checksum_update = [](std::vector<uint16_t> &nvm) { nvm[0x3F] = static_cast<uint16_t>(nvm[0x3F] + 0x1111); };
}

void PrintTo(const RestoreCase &k, std::ostream *os) { *os << k.name; }

// clang-format off
const RestoreCase kRestoreCases[] = {
    {"ReadOnlyImageWord", false, [](Controller *c, const TypeSetup &t) { c->ReadOnly({t.vpd_offset + 0x20}); },
     "Attempt to write RO word failed"},
    {"ImageWordNotKept", false,
     [](Controller *c, const TypeSetup &t) { c->dropped_writes = {t.vpd_offset + 0x12}; },
     "NVM read back differs from what was written"},
    {"ReadOnlyPointerWord", false,
     [](Controller *c, const TypeSetup &) {
       c->nvm[0x2F] = 0x1234;
       c->ReadOnly({0x2F});
     },
     "Attempt to write RO word failed"},
    {"CommitFails", false, ChecksumStoredThenCommitFails, "NVM Image/Module update failed."},
    {"ClearReadOnlyFirstWord", true, [](Controller *c, const TypeSetup &t) { c->ReadOnly({t.vpd_offset}); },
     "Attempt to write RO word failed"},
    {"ClearReadOnlyImageWord", true, [](Controller *c, const TypeSetup &t) { c->ReadOnly({t.vpd_offset + 0x20}); },
     "Attempt to write RO word failed"},
    {"ClearCommitFails", true, ChecksumStoredThenCommitFails, "NVM Image/Module update failed."},
};
// clang-format on

class Restore : public testing::TestWithParam<std::tuple<TypeSetup, RestoreCase>> {};

TEST_P(Restore, AFailedPhaseLeavesTheNvmAsItWas) {
  const TypeSetup &t = std::get<0>(GetParam());
  const RestoreCase &k = std::get<1>(GetParam());
  if (k.name == std::string("ReadOnlyPointerWord") && t.type == NIC_TYPE_X550)
    GTEST_SKIP() << "the X550 keeps its pointer";
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, t);
  for (uint32_t word : {0x1E7u, 0x118u, 0x0Au}) c->nvm[word] = 0;  // a capability bit the write sets
  ASSERT_TRUE(RunAction(bench, 1, t.type, {.write = true}, Values("OLD-PN")).complete);
  c->nvm[0x3F] = 0x5A5A;  // a checksum word the update changes
  k.arm(c, t);
  c->committed = c->nvm;
  const std::vector<uint16_t> before = c->nvm;
  c->writes.clear();
  c->calls.clear();
  Outcome o = WriteOrClear(bench, t.type, k.clear, "NEW-PN");
  EXPECT_FALSE(o.complete);
  const std::string said = "Write VPD structure Failed. -Error : " + std::string(k.cause) + "\n";
  EXPECT_TRUE(o.out.ends_with(said)) << o.out;
  EXPECT_EQ(o.out.find("restored"), std::string::npos) << o.out;
  EXPECT_TRUE(c->nvm == before) << "the NVM differs from what it held";
  EXPECT_TRUE(c->committed == before) << "a commit took place";
}

INSTANTIATE_TEST_SUITE_P(Types, Restore, testing::Combine(testing::ValuesIn(kTypes), testing::ValuesIn(kRestoreCases)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- After the checksum update, the committed copy decides -----------------------

// A checksum the way a family computes one: over every word but the
// checksum word itself, so that the old words give the old checksum again.
void StoreChecksum(std::vector<uint16_t> &nvm) {
  uint16_t sum = 0;
  for (size_t k = 0; k < nvm.size(); k++)
    if (k != 0x3F) sum = static_cast<uint16_t>(sum + nvm[k]);
  nvm[0x3F] = static_cast<uint16_t>(0xBABA - sum);
}

// A flash cell under the checksum word's low byte that keeps what it held.
void StuckChecksumLowByte(std::vector<uint16_t> &committed, const std::vector<uint16_t> &previous) {
  committed[0x3F] = static_cast<uint16_t>((committed[0x3F] & 0xFF00) | (previous[0x3F] & 0x00FF));
}

// What the committed copy holds after the action.
enum class Kept { kNew, kOld, kNeither };

struct CommitCase {
  const char *name;
  bool clear;
  // Arms the fault on an I210 (shadow RAM, capability bit already set) that
  // holds a committed VPD.
  void (*arm)(Controller *c);
  std::string out;  // what the action says after the success or failure line's start
  Kept kept;
  uint32_t updates;  // checksum updates issued
};

void PrintTo(const CommitCase &k, std::ostream *os) { *os << k.name; }

constexpr const char kMayDiffer[] = "NVM contents may differ after the next power cycle.\n";

// clang-format off
const CommitCase kCommitCases[] = {
    // The flash took the words, the family's own proof of them failed: one
    // more update proves them.
    {"ProofFailedAfterTheFlashTookTheWords", false,
     [](Controller *c) {
       c->update_results = {NAL_FLASH_READ_FAILED};
       c->failed_update_commits = true;
     },
     "Updated new VPD structure updated for NIC1.\n", Kept::kNew, 2},
    {"ClearProofFailedAfterTheFlashTookTheWords", true,
     [](Controller *c) {
       c->update_results = {NAL_FLASH_READ_FAILED};
       c->failed_update_commits = true;
     },
     "Cleared VPD structure for NIC1.\n", Kept::kNew, 2},
    // The proof fails every time: one retry, then the old words are written
    // and committed again.
    {"ProofFailsEveryTime", false,
     [](Controller *c) {
       c->checksum_status = NAL_FLASH_READ_FAILED;
       c->failed_update_commits = true;
     },
     "Write VPD structure Failed. -Error : Flash read failed\n", Kept::kOld, 3},
    // An update that answers success for a commit the flash never took.
    {"CommitDropped", false,
     [](Controller *c) { c->commit_damage = [](std::vector<uint16_t> &now, const std::vector<uint16_t> &was) { now = was; }; },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n", Kept::kOld, 1},
    {"ClearCommitDropped", true,
     [](Controller *c) { c->commit_damage = [](std::vector<uint16_t> &now, const std::vector<uint16_t> &was) { now = was; }; },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n", Kept::kOld, 1},
    // A commit that reached every word but one: the checksum word, the
    // pointer word, an area word. The old image is committed again.
    {"ChecksumCellStuck", false, [](Controller *c) { c->commit_damage = StuckChecksumLowByte; },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n", Kept::kOld, 2},
    {"ClearPointerWordNotCommitted", true,
     [](Controller *c) {
       c->commit_damage = [](std::vector<uint16_t> &now, const std::vector<uint16_t> &was) { now[0x2F] = was[0x2F]; };
     },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n", Kept::kOld, 2},
    {"AreaWordNotCommitted", false,
     [](Controller *c) {
       c->commit_damage = [](std::vector<uint16_t> &now, const std::vector<uint16_t> &was) {
         now[0x5F8 + 0x12] = was[0x5F8 + 0x12];
       };
     },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n", Kept::kOld, 2},
    // The old words cannot be committed again: the failure says so, and the
    // shadow RAM reads what the flash holds.
    {"RestoreCommitFails", false,
     [](Controller *c) {
       c->commit_damage = StuckChecksumLowByte;
       c->update_results = {NAL_SUCCESS};
       c->checksum_status = NAL_FLASH_WRITE_FAILED;
     },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n"
     "NVM could not be restored as it was. -Error : Flash write failed\n",
     Kept::kNeither, 2},
    // ... nor written: the shadow RAM cannot be made equal to the flash either.
    {"RestoreWritesFail", false,
     [](Controller *c) {
       c->commit_damage = StuckChecksumLowByte;
       c->writes_before_failure = c->writes_done + 98;  // the image and the pointer word
     },
     "Write VPD structure Failed. -Error : NVM read back differs from what was written\n"
     "NVM could not be restored as it was. -Error : EEPROM write failure\n" + std::string(kMayDiffer),
     Kept::kNeither, 1},
    // A committed copy that cannot be read proves nothing, and neither does a
    // family without a path to it.
    {"CommittedCopyUnreadable", false,
     [](Controller *c) { c->committed_read_failures[0x3F] = NAL_FLASH_READ_FAILED; },
     "Write VPD structure Failed. -Error : Flash read failed\nNVM could not be verified. -Error : Flash read failed\n" +
         std::string(kMayDiffer),
     Kept::kOld, 2},
    // The shadow RAM's checksum word, which tells whether the committed one
    // is the family's, cannot be read after the update: nothing is proven.
    {"ShadowChecksumUnreadableAfterTheUpdate", false,
     [](Controller *c) {
       c->after_update = [](testsupport::FakeNvm &f) {
         if (f.Calls("NalUpdateEepromChecksum") == 1) f.read_failures_once[0x3F] = testsupport::kReadFailure;
       };
     },
     "Write VPD structure Failed. -Error : Failed to read EEPROM or EEPROM image.\n", Kept::kOld, 2},
    {"NoPathToTheCommittedCopy", false, [](Controller *c) { c->committed_read = false; },
     "Write VPD structure Failed. -Error : Not Implemented\nNVM could not be verified. -Error : Not Implemented\n" +
         std::string(kMayDiffer),
     Kept::kOld, 2},
};
// clang-format on

class CommittedCopy : public testing::TestWithParam<CommitCase> {};

TEST_P(CommittedCopy, DecidesTheOutcome) {
  const CommitCase &k = GetParam();
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);  // I210
  c->checksum_update = StoreChecksum;
  ASSERT_TRUE(RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("OLD-PN")).complete);
  const std::vector<uint16_t> before = c->committed;
  ASSERT_TRUE(c->nvm == before);
  k.arm(c);
  c->calls.clear();
  const Outcome o = WriteOrClear(bench, NIC_TYPE_I210, k.clear, "NEW-PN");
  EXPECT_EQ(o.out, k.out);
  EXPECT_EQ(o.complete, k.kept == Kept::kNew);
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), k.updates);
  const std::vector<uint16_t> committedArea(c->committed.begin() + 0x5F8,
                                            c->committed.begin() + 0x5F8 + VPD_IMAGE_WORDS);
  switch (k.kept) {
    case Kept::kNew:
      if (k.clear)
        EXPECT_EQ(committedArea, std::vector<uint16_t>(VPD_IMAGE_WORDS, 0xFFFF));
      else
        EXPECT_TRUE(ImageHolds(committedArea, Values("NEW-PN"), 1, *Slots({kMac1})));
      break;
    case Kept::kOld:
      EXPECT_TRUE(c->committed == before) << "the old image is not committed";
      break;
    case Kept::kNeither:
      EXPECT_FALSE(c->committed == before);
      break;
  }
  // What the controller reads is what the board keeps, unless the tool said
  // it may not be.
  if (k.out.find(kMayDiffer) == std::string::npos) EXPECT_TRUE(c->nvm == c->committed) << "the shadow RAM differs";

  // The same action again, without the fault, ends what the first left.
  c->commit_damage = nullptr;
  c->update_results.clear();
  c->checksum_status = NAL_SUCCESS;
  c->writes_before_failure = -1;
  c->committed_read_failures.clear();
  c->committed_read = true;
  c->after_update = nullptr;
  const Outcome again = WriteOrClear(bench, NIC_TYPE_I210, k.clear, "NEW-PN");
  EXPECT_TRUE(again.complete) << again.out;
  EXPECT_TRUE(c->nvm == c->committed);
  if (!k.clear) EXPECT_TRUE(ImageHolds(NvmWords(c, 0x5F8), Values("NEW-PN"), 1, *Slots({kMac1})));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommittedCopy, testing::ValuesIn(kCommitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A family that sets back the words written since its last commit when a
// later write fails (a pointer word it keeps read-only, a capability word it
// refuses): the pointer word already holds its value and the capability is
// only a warning, but the area the phase wrote is gone, which the read-back
// before the commit finds, naming the write that failed. Nothing is committed.
TEST(CommittedCopy, WordsSetBackBehindTheToolFailTheWrite) {
  struct Case {
    const char *name;
    uint32_t refused;
    std::string out;
    // clang-format off
  } cases[] = {
      {"pointer word", 0x2F, "Write VPD structure Failed. -Error : Attempt to write RO word failed\n"},
      {"capability word", 0x0A,
       "VPD_PCI_Cap enabling FAILED. Error : Attempt to write RO word failed\n"
       "Write VPD structure Failed. -Error : Attempt to write RO word failed\n"},
  };
  // clang-format on
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Bench bench;
    Controller *c = AddProgrammed(bench, kTypes[6]);
    ASSERT_TRUE(RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("OLD-PN")).complete);
    c->nvm[0x0A] = 0x0000;  // the capability bit clear
    c->committed = c->nvm;
    const std::vector<uint16_t> before = c->nvm;
    c->ReadOnly({k.refused});
    c->set_back_on_failed_write = true;
    c->calls.clear();
    const Outcome o = WriteOrClear(bench, NIC_TYPE_I210, false, "NEW-PN");
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.out, k.out);
    EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 0u);
    EXPECT_TRUE(c->nvm == before);
    EXPECT_TRUE(c->committed == before);
  }
}

// A capability write that answers a failure but changed the word: the word
// is judged with the image, and the bit it set asks for the power cycle.
TEST(CommittedCopy, ACapabilityWriteThatFailedButLandedIsCommittedAndSaid) {
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  c->nvm[0x0A] = 0x0000;
  c->failing_writes_that_land[0x0A] = NAL_EEPROM_WRITE_FAILED;
  const Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.out,
            "VPD_PCI_Cap enabling FAILED. Error : EEPROM write failure\n"
            "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n"
            "Updated new VPD structure updated for NIC1.\n");
  EXPECT_EQ(c->committed[0x0A], 0x1000);
}

// A version word that cannot be read fails the write (and an import) with
// the read's status before any word is written: the image would carry a
// version the NVM does not hold.
struct VersionWords {
  NIC_TYPE type;
  uint32_t words[3];  // version, ETrack high, ETrack low
};
// clang-format off
constexpr VersionWords kVersionWords[] = {
    {NIC_TYPE_X540, {0x18, 0x2E, 0x2D}}, {NIC_TYPE_I350, {0x05, 0x43, 0x42}},  {NIC_TYPE_X710, {0x18, 0x2E, 0x2D}},
    {NIC_TYPE_XXV710, {0x18, 0x2E, 0x2D}}, {NIC_TYPE_X550, {0x18, 0x2E, 0x2D}}, {NIC_TYPE_82599, {0x29, 0x2E, 0x2D}},
    {NIC_TYPE_I210, {0x05, 0x43, 0x42}}, {NIC_TYPE_E810, {0x18, 0x2E, 0x2D}},
};
// clang-format on

class UnreadableVersion : public testing::TestWithParam<TypeSetup> {};

TEST_P(UnreadableVersion, FailsTheWriteWithTheReadsStatus) {
  const TypeSetup &t = GetParam();
  const VersionWords *v = nullptr;
  for (const VersionWords &w : kVersionWords)
    if (w.type == t.type) v = &w;
  ASSERT_NE(v, nullptr);
  for (uint32_t i = 0; i < 3; i++) {
    for (bool import : {false, true}) {
      ScratchDirectory dir;
      Bench bench;
      Controller *c = AddProgrammed(bench, t);
      if (import) {
        ASSERT_TRUE(RunAction(bench, 1, t.type, {.write = true, .dump = true}, Values("FILE-PN")).complete);
        c->writes.clear();
        c->calls.clear();
      }
      c->read_failures[v->words[i]] = NAL_AQ_COMMAND_TIMEOUT;
      Outcome o = RunAction(bench, 1, t.type, {.write = !import, .import = import}, Values(import ? "" : "AB"));
      EXPECT_FALSE(o.complete) << i;
      const std::string said = "Write VPD structure Failed. -Error : Admin Queue command timeout\n";
      EXPECT_TRUE(o.out.ends_with(said)) << i << " " << o.out;
      EXPECT_EQ(o.out.find("Updated"), std::string::npos) << o.out;
      EXPECT_TRUE(NvmUntouched(c)) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, UnreadableVersion, testing::ValuesIn(kTypes),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- VPD area ----------------------------------------------------------------------

TEST(VpdArea, E810WithoutVpdTlvChangesNothing) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[7]);
  c->nvm[0x306] = 0x0006;  // no TLV 0x2F any more
  for (bool clear : {false, true}) {
    for (bool dump : {false, true}) {
      Outcome o = RunAction(bench, 2, NIC_TYPE_E810, {.clear = clear, .write = !clear, .dump = dump}, Values("AB"));
      EXPECT_FALSE(o.complete);
      EXPECT_EQ(o.out, "Error: VPD area not found in NVM of NIC2.\n");
    }
  }
  EXPECT_TRUE(NvmUntouched(c));
  EXPECT_FALSE(dir.Exists("VPDInfo.txt"));
  EXPECT_FALSE(dir.Exists("VPDbin.bin"));
  // Nothing asked, nothing said.
  EXPECT_EQ(RunAction(bench, 1, NIC_TYPE_E810, {}, Values("")).out, "");
}

TEST(VpdArea, X550BlankPointerChangesNothing) {
  for (uint16_t pointer : {0xFFFF, 0x0000, 0x7FF0}) {
    Bench bench;
    Controller *c = AddProgrammed(bench, kTypes[4]);
    c->nvm[0x2F] = pointer;
    Outcome o = RunAction(bench, 1, NIC_TYPE_X550, {.clear = true}, Values(""));
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.out, "Error: VPD area not found in NVM of NIC1.\n");
    EXPECT_TRUE(c->writes.empty()) << pointer;
  }
}

// ---- Failures name their cause -------------------------------------------------

TEST(Cause, AdapterThatDoesNotOpenIsReportedWithTheOpenStatus) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[7]);
  c->open_result = NAL_AQ_CRITICAL_ERROR;
  // Named for what was asked: a clear, a write, a dump.
  const char *const said[] = {"Clear", "Write", "Read"};
  for (int phase = 0; phase < 3; phase++) {
    Outcome o = RunAction(bench, 1, NIC_TYPE_E810, {.clear = phase == 0, .write = phase == 1, .dump = phase == 2},
                          Values("AB"));
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.out, std::string(said[phase]) + " VPD structure Failed. -Error : Admin Queue critical error\n");
  }
  EXPECT_TRUE(c->writes.empty());
  EXPECT_FALSE(dir.Exists("VPDInfo.txt"));
}

TEST(Cause, NvmThatCannotBeReadIsNotAMissingVpdArea) {
  struct Case {
    const char *name;
    NIC_TYPE type;
    const TypeSetup *setup;
    uint32_t unreadable;
  };
  // clang-format off
  const Case cases[] = {
      {"E810 area pointer", NIC_TYPE_E810, &kTypes[7], 0x40},
      {"E810 TLV area", NIC_TYPE_E810, &kTypes[7], 0x340},
      {"X550 VPD pointer", NIC_TYPE_X550, &kTypes[4], 0x2F},
  };
  // clang-format on
  for (const Case &k : cases) {
    for (bool buffered : {true, false}) {
      ScratchDirectory dir;
      Bench bench;
      Controller *c = AddProgrammed(bench, *k.setup);
      c->buffer_read = buffered;
      c->Unreadable({k.unreadable});
      Outcome o = RunAction(bench, 1, k.type, {.write = true, .dump = true}, Values("AB"));
      EXPECT_FALSE(o.complete) << k.name;
      const std::string expected = "Write VPD structure Failed. -Error : Failed to read EEPROM or EEPROM image.\n";
      EXPECT_TRUE(o.out.ends_with(expected)) << k.name << ": " << o.out;
      EXPECT_EQ(o.out.find("VPD area not found"), std::string::npos) << k.name << ": " << o.out;
      EXPECT_TRUE(c->writes.empty()) << k.name;
      EXPECT_FALSE(dir.Exists("VPDInfo.txt")) << k.name;
    }
  }
}

TEST(Cause, MissingMacAddressesWriteNothing) {
  struct Case {
    const char *name;
    const TypeSetup *setup;
    void (*damage)(Controller *c);
    const char *message;
  };
  // clang-format off
  const Case cases[] = {
      {"E810 without MAC block", &kTypes[7], [](Controller *c) { c->nvm[0x369] = 0x0110; },
       "Error: MAC address of LAN1 not found in NVM of NIC1.\n"},
      // Two ports, a block with one entry: LAN2 would come from the next TLV.
      {"E810 block shorter than the ports", &kTypes[7], [](Controller *c) { c->nvm[0x36A] = 4; },
       "Error: MAC address of LAN2 not found in NVM of NIC1.\n"},
      {"X710 blank MAC chain", &kTypes[2], [](Controller *c) { c->nvm[0x48] = 0xFFFF; },
       "Error: MAC address of LAN1 not found in NVM of NIC1.\n"},
      {"X550 blank MAC pointer", &kTypes[4], [](Controller *c) { c->nvm[0x0A] = 0xFFFF; },
       "Error: MAC address of LAN1 not found in NVM of NIC1.\n"},
      {"I350 LAN4 unreadable", &kTypes[1], [](Controller *c) { c->Unreadable({0x101}); },
       "Error: MAC address of LAN4 of NIC1 could not be read. -Error : Failed to read EEPROM or EEPROM image.\n"},
      {"X710 unreadable MAC chain pointer", &kTypes[2], [](Controller *c) { c->Unreadable({0x48}); },
       "Error: MAC address of LAN1 of NIC1 could not be read. -Error : Failed to read EEPROM or EEPROM image.\n"},
  };
  // clang-format on
  for (const Case &k : cases) {
    ScratchDirectory dir;
    Bench bench;
    Controller *c = AddProgrammed(bench, *k.setup);
    c->nvm[0x2F] = 0x1234;  // not this NIC's VPD offset: a pointer write would show
    if (k.setup->type == NIC_TYPE_X550) c->nvm[0x2F] = 0x600;
    for (uint32_t word : {0x1E7u, 0x118u}) c->nvm[word] = 0;  // a capability write would show
    k.damage(c);
    Outcome o = RunAction(bench, 1, k.setup->type, {.write = true, .dump = true}, Values("AB"));
    EXPECT_FALSE(o.complete) << k.name;
    // The dump that follows reads the NVM as it is.
    EXPECT_EQ(o.out.substr(0, std::strlen(k.message)), k.message) << k.name;
    EXPECT_EQ(o.out.find("Updated"), std::string::npos) << k.name << ": " << o.out;
    EXPECT_TRUE(NvmUntouched(c)) << k.name;
  }
}

// ---- Import -------------------------------------------------------------------

TEST(Import, DumpThenImportReproducesFullWidthValues) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[2], 2);
  const VPD_VALUE_RECORD full = Values(std::string(32, 'P'), "123456", std::string(20, 'S'));
  Outcome w = RunAction(bench, 1, NIC_TYPE_X710, {.write = true, .dump = true}, full);
  EXPECT_TRUE(w.complete) << w.out;
  const std::vector<uint16_t> written = NvmWords(c, 0x40A);

  kTypes[2].program(c);
  for (uint32_t i = 0; i < VPD_IMAGE_WORDS; i++) c->nvm[0x40A + i] = 0xFFFF;
  Outcome i = RunAction(bench, 1, NIC_TYPE_X710, {.import = true}, Values(""));
  EXPECT_TRUE(i.complete) << i.out;
  EXPECT_EQ(NvmWords(c, 0x40A), written);
}

TEST(Import, MissingFileWritesNothing) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.import = true}, Values(""));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out, "Error reading file VPDInfo.txt: No such file or directory.\nNot able to import VPD information.\n");
  EXPECT_TRUE(c->writes.empty());
}

TEST(Import, NotAVpdFileWithValueOptionStillWrites) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", "Serial Number     - Tag: SN  String: FROMFILE\n");
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.write = true, .import = true}, Values("AB"));
  EXPECT_TRUE(o.complete);  // the write's success line is the outcome
  EXPECT_EQ(o.out,
            "VPDInfo.txt is not a correct VPD file.\nNot able to import VPD information.\n"
            "Updated new VPD structure updated for NIC1.\n");
  MAC_SLOTS macs = {};
  std::memcpy(macs[0], (*Slots({kMac1}))[0], 6);
  EXPECT_TRUE(ImageHolds(NvmWords(c, 0x5F8), Values("AB", "", "FROMFILE"), 1, macs));
}

// ---- Capability bit ---------------------------------------------------------------

TEST(CapabilityOnWrite, ClearBitIsSetAndCoveredByTheChecksum) {
  const char kEnabling[] = "\nEnabling VPD_PCI_Capability.\n*** PLEASE A/C RECYCLE THE SYSTEM. ***\n";
  struct {
    const TypeSetup *t;
    uint32_t word;
    uint16_t bit;
  } cases[] = {{&kTypes[2], 0x1E7, 0x0001}, {&kTypes[4], 0x118, 0x0001}, {&kTypes[6], 0x0A, 0x1000}};
  for (auto &k : cases) {
    Bench bench;
    Controller *c = AddProgrammed(bench, *k.t);
    c->nvm[k.word] = 0;
    Outcome o = RunAction(bench, 1, k.t->type, {.write = true}, Values("AB"));
    EXPECT_TRUE(o.complete);
    EXPECT_EQ(o.out.substr(0, sizeof(kEnabling) - 1), kEnabling) << k.t->name;
    EXPECT_EQ(c->nvm[k.word], k.bit);
    EXPECT_EQ(c->committed[k.word], k.bit);
    EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 1u);
  }
}

TEST(CapabilityOnWrite, FailureIsReportedAndTheImageStillWritten) {
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[2], 2);
  c->Unreadable({0x08});
  Outcome o = RunAction(bench, 1, NIC_TYPE_X710, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete);  // the image was written and says so
  EXPECT_EQ(o.out,
            "Read VPD_PCI_CAP FAILED. Error : Failed to read EEPROM or EEPROM image.\n"
            "Updated new VPD structure for NIC1 to NIC2 of AB\n");
  EXPECT_EQ(c->Calls("NalUpdateEepromChecksum"), 1u);
}

// ---- Dump ---------------------------------------------------------------------------

TEST(Dump, OldImageInNvmUsesOldLayout) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  std::vector<uint16_t> image = BuiltImageWords(Values("AB"), 1, *Slots({kMac1}));
  for (size_t k = 0; k < image.size(); k++) c->nvm[0x5F8 + k] = image[k];
  c->nvm[0x5F8 + 0x11] = static_cast<uint16_t>((c->nvm[0x5F8 + 0x11] & 0xFF00) | 0x10);  // byte 0x22 = 0x10
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.dump = true}, Values(""));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.out.substr(0, 8), "OldVPD.\n");
  EXPECT_TRUE(c->writes.empty());
}

TEST(Dump, UnreadableAreaWritesNoFile) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  c->Unreadable({0x600});
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.dump = true}, Values(""));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out, "Read VPD structure Failed. -Error : Failed to read EEPROM or EEPROM image.\n");
  EXPECT_FALSE(dir.Exists("VPDInfo.txt"));
}

TEST(Dump, FileThatCannotBeCreated) {
  ScratchDirectory dir;
  std::filesystem::create_directory(dir.Path() + "/VPDInfo.txt");
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I210, {.dump = true}, Values(""));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out, "VPD.\nError creating file VPDInfo.txt: Is a directory.\n");
  EXPECT_EQ(dir.Read("VPDbin.bin").size(), VPD_IMAGE_SIZE);
}

TEST(Dump, BuiltImageIsDumpedWithoutReadingBack) {
  ScratchDirectory dir;
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[6]);
  RunAction(bench, 1, NIC_TYPE_I210, {.write = true, .dump = true}, Values("AB"));
  std::string bin = dir.Read("VPDbin.bin");
  ASSERT_EQ(bin.size(), VPD_IMAGE_SIZE);
  EXPECT_EQ(bin[0xC2], '\0');  // the built image's final zero byte
}

// ---- Dual-controller boards ------------------------------------------------------------

TEST(DualBoard, I350WithFilesTakesDatAddresses) {
  ScratchDirectory dir;
  dir.Write("NIC3.DAT", "001B21000003\n");
  dir.Write("NIC4.DAT", "001B21000004\n");
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[1], 2, 0x0C1B);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I350, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete);
  // The image lists four LANs; the line names the board's own NICs.
  EXPECT_EQ(o.out, "Updated new VPD structure for NIC1 to NIC2 of AB\n");
  EXPECT_TRUE(
      ImageHolds(NvmWords(c, 0x1700), Values("AB"), 4, *Slots({kMac1, kMac2, 0x001B21000003ull, 0x001B21000004ull})));
}

// A DAT file that gives no address stops the write before any word: an
// invented address is never written.
TEST(DualBoard, I350WithFilesMissingOrBadDatWritesNothing) {
  struct Case {
    const char *name;
    const char *nic3;  // nullptr: no file
    const char *nic4;
    const char *said;
    // clang-format off
  } cases[] = {
      {"NIC3.DAT missing", nullptr, "001B21000004\n", "Error reading file NIC3.DAT: No such file or directory.\nFailed to write LAN3 MAC address.\n"},
      {"NIC4.DAT short", "001B21000003\n", "AB\n",
       "NIC4.DAT does not hold one MAC address of 12 hexadecimal digits.\nFailed to write LAN4 MAC address.\n"},
  };
  // clang-format on
  for (const Case &k : cases) {
    ScratchDirectory dir;
    if (k.nic3) dir.Write("NIC3.DAT", k.nic3);
    if (k.nic4) dir.Write("NIC4.DAT", k.nic4);
    Bench bench;
    Controller *c = AddProgrammed(bench, kTypes[1], 2, 0x0C1B);
    Outcome o = RunAction(bench, 1, NIC_TYPE_I350, {.write = true}, Values("AB"));
    EXPECT_FALSE(o.complete) << k.name;
    EXPECT_EQ(o.out, k.said) << k.name;
    EXPECT_TRUE(c->writes.empty()) << k.name;
  }
}

TEST(DualBoard, X550WithFilesImportsAddresses) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt",
            "ID                                 : Korvanthel Network Adapter\n"
            "Part Number       - Tag: PN  String: FROMFILE\n"
            "LAN3 MAC Address  - Tag: V4  String: 001B21000003\n"
            "LAN4 MAC Address  - Tag: V5  String: 001B21000004\n");
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[4], 2, 0x0C1A);
  Outcome o = RunAction(bench, 1, NIC_TYPE_X550, {.import = true}, Values(""));
  EXPECT_TRUE(o.complete) << o.out;
  EXPECT_EQ(o.out, "Updated new VPD structure for NIC1 to NIC2 of FROMFILE\n");
  EXPECT_TRUE(ImageHolds(NvmWords(c, 0x600), Values("FROMFILE"), 4,
                         *Slots({kMac1, kMac2, 0x001B21000003ull, 0x001B21000004ull})));
}

TEST(DualBoard, X550WithFilesImportFailure) {
  ScratchDirectory dir;
  dir.Write("VPDInfo.txt", "LAN3 MAC Address  - Tag: V4  String: 001B21000003\n");
  Bench bench;
  Controller *c = AddProgrammed(bench, kTypes[4], 2, 0x0C1A);
  const std::vector<uint16_t> before = NvmWords(c, 0x600);
  Outcome o = RunAction(bench, 1, NIC_TYPE_X550, {.write = true, .import = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  // LAN3 and LAN4 have no address in the NVM: a file that gives none stops
  // the write instead of writing zeros for them.
  EXPECT_EQ(o.out,
            "VPDInfo.txt is not a correct VPD file.\nNot able to import VPD information.\n"
            "VPDInfo.txt is not a correct VPD file.\nError importing VPD information.\n");
  EXPECT_EQ(NvmWords(c, 0x600), before);
}

// Boards of two controllers whose third and fourth LAN addresses come from
// the other controller's NVM: the X540's port words, and an X550 written from
// its second controller (NIC 3), whose image lists its own addresses first
// and the first controller's version. (The X710-style chain after an I350
// needs an X710-family controller, which these records cannot name: the
// end-to-end suite writes that board.)
struct SecondControllerCase {
  const char *name;
  uint16_t subsystem;
  size_t type_row;  // the kTypes row that programs the controllers
  NIC_TYPE type;
  uint16_t nic;
  void (*second_nvm)(Controller *);  // the second controller's MAC and version words
  const char *said;
  uint32_t area;  // where the written controller keeps its VPD
};

// clang-format off
const SecondControllerCase kSecondControllerCases[] = {
    {"X540WithTheSecondControllersPorts", 0x0C12, 0, NIC_TYPE_X540, 1,
     [](Controller *second) {
       second->nvm[0x244] = 0x0008;
       PutMac(second, 0x26A, 0x001B21000003ull);
       PutMac(second, 0x262, 0x001B21000004ull);
     },
     "Updated new VPD structure for NIC1 to NIC4 of AB\n", 0x700},
    // NIC 3 (second controller, ports 3 and 4): the other controller is the
    // NIC right before its ports, and its version text replaces the selected
    // one's.
    {"X550CountedBackFromTheSelectedNic", 0x0C19, 4, NIC_TYPE_X550, 3,
     [](Controller *second) {
       second->nvm[0x18] = 0x2045;
       PutMac(second, 0x101, 0x001B21000003ull);
       PutMac(second, 0x181, 0x001B21000004ull);
     },
     "Total nLAN = 4 \nUpdated new VPD structure for NIC1 to NIC4 of AB\n", 0x600},
};
// clang-format on

class SecondController : public testing::TestWithParam<SecondControllerCase> {};

TEST_P(SecondController, TheOtherControllersAddressesAreReadAndItIsNotWritten) {
  const SecondControllerCase &k = GetParam();
  Bench bench;
  const auto [first, second] = AddTwoControllers(bench, k.subsystem);
  const bool writes_second = k.nic > 2;
  Controller *written = writes_second ? second : first, *other = writes_second ? first : second;
  kTypes[k.type_row].program(written);
  if (writes_second) kTypes[k.type_row].program(other);
  k.second_nvm(second);
  Outcome o = RunAction(bench, k.nic, k.type, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete) << o.out;
  EXPECT_EQ(o.out, k.said);
  MAC_SLOTS *macs = writes_second ? Slots({0x001B21000003ull, 0x001B21000004ull, kMac1, kMac2})
                                  : Slots({kMac1, kMac2, 0x001B21000003ull, 0x001B21000004ull});
  EXPECT_TRUE(ImageHolds(NvmWords(written, k.area), Values("AB"), 4, *macs));
  EXPECT_TRUE(other->writes.empty());
}

INSTANTIATE_TEST_SUITE_P(DualBoard, SecondController, testing::ValuesIn(kSecondControllerCases),
                         [](const testing::TestParamInfo<SecondControllerCase> &info) { return info.param.name; });

// A board opens its second controller once, and keeps it open until the
// list is freed.
TEST(DualBoard, SecondControllerIsOpenedOnce) {
  Bench bench;
  const auto [first, second] = AddTwoControllers(bench, 0x0C12);
  kTypes[0].program(first);
  kSecondControllerCases[0].second_nvm(second);
  ASSERT_TRUE(RunAction(bench, 1, NIC_TYPE_X540, {.write = true}, Values("AB")).complete);
  EXPECT_EQ(bench.OpenCount(3), 1);
  EXPECT_EQ(bench.StillOpen(), 1);
}

// An I350 board's third and fourth addresses are in an X710-family
// controller's chain: a neighbour of another family is not that controller.
TEST(DualBoard, I350BoardWithoutAnX710FamilyNeighbourWritesNothing) {
  Bench bench;
  const auto [first, second] = AddTwoControllers(bench, 0x0C11);
  kTypes[1].program(first);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I350, {.write = true}, Values("AB"));
  EXPECT_FALSE(o.complete);
  EXPECT_EQ(o.out,
            "Error: NIC3 (device 0x1593, subsystem 0x0C11) is not the second controller of NIC1's board (subsystem "
            "0x0C11).\n");
  EXPECT_TRUE(NvmUntouched(first));
  EXPECT_EQ(bench.OpenCount(3), 0);
}

TEST(DualBoard, X550CountedBackFromFirstNicHasNoSecondController) {
  Bench bench;
  const auto [first, second] = AddTwoControllers(bench, 0x0C19);
  kTypes[4].program(first);
  kTypes[4].program(second);
  Outcome o = RunAction(bench, 1, NIC_TYPE_X550, {.write = true}, Values("AB"));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.out, "Updated new VPD structure for NIC1 to NIC2 of AB\n");
  EXPECT_EQ(bench.OpenCount(2), 0);
}

// The second controller is the NIC right after the selected controller's
// ports: from the board's second controller (NIC 3) there is none, and the
// first controller before it is never taken for it.
TEST(DualBoard, SecondControllerIsNeverTheSelectedOne) {
  Bench bench;
  const auto [first, second] = AddTwoControllers(bench, 0x0C12);
  kTypes[0].program(first);
  kTypes[0].program(second);
  Outcome o = RunAction(bench, 3, NIC_TYPE_X540, {.write = true}, Values("AB"));
  EXPECT_FALSE(o.complete) << o.out;
  EXPECT_EQ(o.out,
            "Error: the second controller of NIC3's board (subsystem 0x0C12) is not in the list: no NIC follows "
            "NIC4.\n");
  EXPECT_TRUE(NvmUntouched(first));
  EXPECT_TRUE(NvmUntouched(second));
}

// A clear names the board's own NICs: on the boards whose third and fourth
// addresses are in files, the controller's ports, not the next controller's.
TEST(DualBoard, ClearNamesTheBoardsOwnNics) {
  Bench bench;
  Controller *first = AddTwoControllers(bench, 0x0C1B).first;
  kTypes[1].program(first);
  Outcome o = RunAction(bench, 1, NIC_TYPE_I350, {.clear = true}, Values(""));
  EXPECT_TRUE(o.complete);
  EXPECT_EQ(o.out, "Cleared VPD structure for NIC1 to NIC2.\n");
}

// ---- Nothing to do --------------------------------------------------------------------

TEST(NoAction, UnknownNicIsNotTouched) {
  Bench bench;
  bench.AddController(3, 0, 1);
  EXPECT_TRUE(RunAction(bench, 0, NIC_TYPE_I210, {.clear = true}, Values("")).complete);
  EXPECT_TRUE(RunAction(bench, 2, NIC_TYPE_I210, {.clear = true}, Values("")).complete);
  EXPECT_TRUE(RunAction(bench, 1, NIC_TYPE_NONE, {.clear = true}, Values("")).complete);
  EXPECT_EQ(bench.OpenCount(1), 0);
}

}  // namespace
