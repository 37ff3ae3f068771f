// The host `tessaline` process on benches with E810 controllers: write, clear,
// import and dump on both Tools-queue transports, power cycles between runs,
// and the firmware faults a write must survive with the committed image
// intact. The NVM is looked at through `tessaline-sim`, as an operator would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/bench.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The PCI location of port 0 of the first controller. MakeBench puts the faults on this function,
// Words reads here, and E810Stats takes it as its default.
const char *kLocation = "0000:01:00.0";

// Only standard output ends up in out; what the program writes to standard error goes wherever the
// test's own goes.
struct Result {
  int exit_code = -1;
  std::string out;
};

// Runs a program with the bench as current directory and environment.
Result RunProgram(const fs::path &dir, const std::string &program, const std::vector<std::string> &args) {
  // Each run truncates this file, so a Result holds the text of its own run and nothing from the
  // one before.
  fs::path out_file = dir / ".run-output";
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit, which skips the exit handlers and buffered output it
    // inherited from the test process. Code 127 keeps a program that never started apart from the
    // exit code 1 a failed write must give.
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TESSALINE_BENCH", dir.c_str(), 1);
    setenv("TESSALINE_SIM_STATS", (dir / "stats.json").c_str(), 1);
    // A value set in the shell that started the tests must not reach the program.
    unsetenv("QV_DEBUG_LOG");
    FILE *f = freopen(out_file.c_str(), "w", stdout);
    if (!f) _exit(127);
    std::vector<char *> argv;
    std::string path = std::string(TESSALINE_BINARY_DIR) + "/" + program;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null. The other entries point into path and
    // args, which live until the call.
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // The wait must come before the file is opened, or the output could be read half written.
  waitpid(pid, &status, 0);
  Result r;
  // Death by a signal maps to 128 plus its number, so a crash with signal 11 gives 139 and cannot
  // pass for the expected exit code 1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(out_file);
  std::stringstream text;
  text << in.rdbuf();
  r.out = text.str();
  return r;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parameter is the PCI revision given to each function of the bench, and it selects the Tools
// transport. Each case works in a directory of its own, so flash contents and output files never
// pass between cases.
class E2eE810Test : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/tessaline-e2e-e810-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  uint8_t Revision() const { return static_cast<uint8_t>(GetParam()); }

  // A two-port E810 (NICs 1 and 2), optionally with more controllers behind.
  void MakeBench(json faults = json::array(), int extra_controllers = 0) {
    // Calling this again in the same directory swaps the faults. The fault test does so between
    // runs and counts on the flash contents staying as they were.
    json machine;
    machine["functions"] = json::array();
    for (int f = 0; f < 2; ++f) {
      // Both ports name the same flash file and base MAC address, so a write through either NIC is
      // seen by both.
      json fn = sim::bench::Function("0000:01:00." + std::to_string(f), "e810", 0x8086, 0x1592, 0x8086, 0x0002,
                                     Revision(), 0x020000, "e810.bin", "001B21AB0010");
      if (f == 0 && !faults.empty()) fn["faults"] = faults;
      machine["functions"].push_back(fn);
    }
    for (int c = 0; c < extra_controllers; ++c) {
      // The first extra controller gets bus 2, flash e810-2.bin and a MAC ending in 20. The
      // location has room for one bus digit, so at most eight extras fit.
      std::string bus = std::to_string(2 + c);
      machine["functions"].push_back(sim::bench::Function("0000:0" + bus + ":00.0", "e810", 0x8086, 0x1592, 0x8086,
                                                          0x0002, Revision(), 0x020000, "e810-" + bus + ".bin",
                                                          "001B21AB00" + std::to_string(20 + c)));
    }
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(dir_, machine, &error)) << error;
  }

  Result Tool(const std::vector<std::string> &args) { return RunProgram(dir_, "tessaline", args); }
  // The bench directory goes in after the subcommand: {"power-cycle"} becomes {"power-cycle",
  // dir_}. The list must therefore hold at least the subcommand.
  void Sim(const std::vector<std::string> &args) {
    std::vector<std::string> full = args;
    full.insert(full.begin() + 1, dir_.string());
    Result r = RunProgram(dir_, "tessaline-sim", full);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  // Word and count are passed in decimal, while the values come back in hexadecimal, one offset
  // and value pair at a time. The offset is dropped, and the size check catches output that is too
  // short or too long.
  std::vector<uint16_t> Words(uint32_t word, uint32_t count, bool committed) {
    std::vector<std::string> args = {"read", dir_.string(), kLocation, std::to_string(word), std::to_string(count)};
    if (committed) args.push_back("--committed");
    Result r = RunProgram(dir_, "tessaline-sim", args);
    EXPECT_EQ(r.exit_code, 0) << r.out;
    std::vector<uint16_t> words;
    std::istringstream lines(r.out);
    std::string offset, value;
    while (lines >> offset >> value) words.push_back(static_cast<uint16_t>(std::stoul(value, nullptr, 16)));
    EXPECT_EQ(words.size(), count);
    return words;
  }

  // The data address of a TLV in the committed PFA, 0 when absent.
  uint32_t TlvData(const std::vector<uint16_t> &sr, uint16_t type) {
    // Word 0x40 holds the area's address and the area's first word its length. Entries follow as
    // type, length, data, so one at 0x101 with length 3 puts the next at 0x106. The caller must
    // pass an image that reaches past the area.
    uint32_t p = sr[0x40], len = sr[p];
    for (uint32_t at = p + 1; at + 1 < p + len;) {
      if (sr[at] == type) return at + 2;
      at += sr[at + 1] + 2u;
    }
    return 0;
  }

  // The checksum word brings the sum of the covered words to 0xBABA modulo 0x10000: a sum of
  // 0xBAB0 needs 0x000A. The sum runs over all of sr, so callers must read exactly the 0x8000
  // words it covers.
  static uint16_t Checksum(const std::vector<uint16_t> &sr) {
    uint16_t sum = 0;
    uint32_t vpd = sr[0x2F], alt = sr[0x3E];
    for (uint32_t i = 0; i < sr.size(); ++i) {
      // The checksum word itself and two 512-word areas stay out. After a clear, word 0x2F is
      // 0xFFFF, which lies beyond the image, so the former VPD area is then counted.
      if (i == 0x3F || (i >= vpd && i < vpd + 512) || (i >= alt && i < alt + 512)) continue;
      sum = static_cast<uint16_t>(sum + sr[i]);
    }
    return static_cast<uint16_t>(0xBABA - sum);
  }

  json Stats() { return json::parse(ReadFile(dir_ / "stats.json")); }
  json E810Stats(const json &stats, const std::string &location = kLocation) {
    for (const json &c : stats["controllers"])
      if (c["location"] == location) return c;
    return json();
  }

  fs::path dir_;
};

TEST_P(E2eE810Test, WriteSurvivesAPowerCycleAndDumpsTheSameValues) {
  MakeBench();
  Result w = Tool({"/NIC=1", "/PN=PN-4711", "/PCB=K56789", "/SN=SER00001234"});
  EXPECT_EQ(w.exit_code, 0) << w.out;
  EXPECT_NE(w.out.find("Updated new VPD structure for NIC1 to NIC2 of PN-4711\n"), std::string::npos) << w.out;

  json c = E810Stats(Stats());
  EXPECT_EQ(c["admin_commands"]["0x0703"], 98);  // word 0x2F and 97 VPD words
  EXPECT_EQ(c["admin_commands"]["0x0707"], 1);
  // Equal counts show that each request for the NVM was released again.
  EXPECT_EQ(c["admin_commands"]["0x0008"], c["admin_commands"]["0x0009"]);

  Sim({"power-cycle"});
  std::vector<uint16_t> sr = Words(0, 0x8000, true);
  uint32_t vpd = TlvData(sr, 0x002F);
  ASSERT_NE(vpd, 0u);
  // The pointer names the TLV's data, not its two header words.
  EXPECT_EQ(sr[0x2F], vpd);
  EXPECT_EQ(sr[0x3F], Checksum(sr));
  EXPECT_EQ(sr, Words(0, 0x8000, false));

  Result d = Tool({"/NIC=1", "/D"});
  EXPECT_EQ(d.exit_code, 0) << d.out;
  std::string info = ReadFile(dir_ / "VPDInfo.txt");
  for (const char *value : {"PN-4711", "K56789", "SER00001234", "001B21AB0010", "001B21AB0011"})
    EXPECT_NE(info.find(value), std::string::npos) << value << "\n" << info;
  std::string bin = ReadFile(dir_ / "VPDbin.bin");
  // 97 words make 194 bytes, and the dump has one more, which the loop below leaves out.
  ASSERT_EQ(bin.size(), 195u);
  for (uint32_t i = 0; i < 97; ++i) {
    // The low byte comes first, so 0x34 0x12 is 0x1234. The inner casts stop a byte of 0x80 or
    // above from being sign-extended into the other half.
    uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(bin[2 * i]) | static_cast<uint8_t>(bin[2 * i + 1]) << 8);
    EXPECT_EQ(word, sr[vpd + i]) << i;
  }
  // The dump changed nothing.
  c = E810Stats(Stats());
  EXPECT_FALSE(c["admin_commands"].contains("0x0703"));
  EXPECT_EQ(Words(0, 0x8000, true), sr);
}

TEST_P(E2eE810Test, ClearThenImport) {
  MakeBench();
  ASSERT_EQ(Tool({"/NIC=1", "/PN=PN-1", "/PCB=A01", "/SN=S1"}).exit_code, 0);
  ASSERT_EQ(Tool({"/NIC=1", "/D"}).exit_code, 0);
  // The text is kept in memory because the later dump of the cleared area runs in the same
  // directory.
  std::string text = ReadFile(dir_ / "VPDInfo.txt");
  Result c = Tool({"/NIC=2", "/C"});
  EXPECT_EQ(c.exit_code, 0) << c.out;
  EXPECT_NE(c.out.find("Cleared VPD structure for NIC1 to NIC2.\n"), std::string::npos) << c.out;
  Sim({"power-cycle"});
  std::vector<uint16_t> sr = Words(0, 0x8000, true);
  uint32_t vpd = TlvData(sr, 0x002F);
  // Clearing resets the pointer but leaves the TLV header in place, which is why TlvData still
  // finds the area. The import must later point back to the same address.
  EXPECT_EQ(sr[0x2F], 0xFFFF);
  EXPECT_EQ(std::vector<uint16_t>(sr.begin() + vpd, sr.begin() + vpd + 97), std::vector<uint16_t>(97, 0xFFFF));
  EXPECT_EQ(sr[0x3F], Checksum(sr));

  // A dump of the cleared area writes nothing.
  Tool({"/NIC=1", "/D"});
  EXPECT_EQ(Words(0, 0x8000, true), sr);

  // The import file is the dump of the earlier image with new values typed in.
  for (auto [from, to] : {std::pair<std::string, std::string>{"PN-1", "IMPORTED-PN"}, {"A01", "B02"}, {"S1 ", "IMPSER"}}) {
    // Only the first match is replaced, and the padding behind it stays. "PN-1" to "IMPORTED-PN"
    // makes its line seven characters longer, which the import has to accept.
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << "\n" << text;
    text.replace(at, from.size(), to);
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool starts.
  std::ofstream(dir_ / "VPDInfo.txt") << text;
  Result i = Tool({"/NIC=1", "/I"});
  EXPECT_EQ(i.exit_code, 0) << i.out;
  Sim({"power-cycle"});
  sr = Words(0, 0x8000, true);
  EXPECT_EQ(sr[0x2F], vpd);
  EXPECT_EQ(sr[0x3F], Checksum(sr));
  ASSERT_EQ(Tool({"/NIC=1", "/D"}).exit_code, 0);
  std::string info = ReadFile(dir_ / "VPDInfo.txt");
  for (const char *value : {"IMPORTED-PN", "B02", "IMPSER"}) EXPECT_NE(info.find(value), std::string::npos) << value;
}

// A suite name of its own lets these cases be instantiated and filtered apart from the others.
class E2eFaultTest : public E2eE810Test {};

// Each fault leaves the previous VPD committed with a valid checksum, gives a
// failure message and exit code 1, in bounded virtual time.
TEST_P(E2eFaultTest, WriteFailsAndTheCommittedImageKeepsThePreviousVpd) {
  const uint8_t revision = Revision();
  MakeBench();
  ASSERT_EQ(Tool({"/NIC=1", "/PN=OLD-PN", "/PCB=A01", "/SN=OLD"}).exit_code, 0);
  Sim({"power-cycle"});
  const std::vector<uint16_t> before = Words(0, 0x8000, true);
  const uint32_t mac_word = TlvData(before, 0x010F);

  // The list is built at run time because the second entry depends on the transport, and its
  // read-only word on where this image keeps TLV 0x010F. The power loss after 50 writes falls
  // inside a full update, which takes 99.
  const json kFaults[] = {
      json::array({json{{"kind", "aq-error"}, {"opcode", "0x0703"}, {"retval", 1}}}),
      revision == 0 ? json::array({json{{"kind", "event-error"}, {"opcode", "0x0707"}, {"retval", 5}}})
                    : json::array({json{{"kind", "aq-error"}, {"opcode", "0x0707"}, {"retval", 5}},
                                   json{{"kind", "readonly"}, {"word", mac_word}}}),
      json::array({json{{"kind", "busy"}, {"resource", 1}}}),
      json::array({json{{"kind", "aq-hang"}, {"opcode", "0x0703"}}}),
      json::array({json{{"kind", "power-loss"}, {"writes", 50}}}),
  };
  // The order matters: install the fault, write, remove the fault, then power cycle and read, so
  // that the fault cannot disturb the check. A round that passes leaves the old image as the next
  // one's starting point.
  for (const json &faults : kFaults) {
    SCOPED_TRACE(faults.dump());
    MakeBench(faults);
    Result w = Tool({"/NIC=1", "/PN=NEW-PN", "/PCB=B02", "/SN=NEW"});
    EXPECT_EQ(w.exit_code, 1) << w.out;
    EXPECT_EQ(w.out.find("Updated new VPD structure"), std::string::npos) << w.out;
    EXPECT_TRUE(w.out.find("Failed") != std::string::npos || w.out.find("Error") != std::string::npos) << w.out;
    // The limit is 600 seconds in virtual microseconds, so a hang or a busy resource must end in a
    // timeout.
    EXPECT_LT(Stats()["virtual_microseconds"].get<uint64_t>(), 600ull * 1000 * 1000);
    MakeBench();
    Sim({"power-cycle"});
    std::vector<uint16_t> after = Words(0, 0x8000, true);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after[0x3F], Checksum(after));
  }
}

// NICs 1 and 2 are the ports of the first controller, so NIC 3 is the extra one at 0000:02:00.0.
TEST_P(E2eE810Test, ThreeNicBenchWriteUsesOneFramePerOperationAndLeaksNothing) {
  MakeBench(json::array(), 1);
  Result w = Tool({"/NIC=3", "/PN=PN3", "/PCB=C03", "/SN=S3"});
  EXPECT_EQ(w.exit_code, 0) << w.out;
  EXPECT_NE(w.out.find("Updated new VPD structure updated for NIC3.\n"), std::string::npos) << w.out;
  json stats = Stats();
  EXPECT_EQ(stats["leaks"], json::array());
  EXPECT_EQ(stats["dma_faults"], 0);
  json c = E810Stats(stats, "0000:02:00.0");
  EXPECT_EQ(c["admin_commands"]["0x0703"], 98);
  EXPECT_EQ(c["nvm_words_written"], 99);  // and the checksum word
  EXPECT_EQ(c["admin_commands"]["0x0707"], 1);
  EXPECT_EQ(c["admin_commands"]["0x0008"], c["admin_commands"]["0x0009"]);
  // One NVM frame per word written, one for the checksum and commit, and the
  // frames of the reads: every request has its release and none is left.
  EXPECT_GE(c["admin_commands"]["0x0008"].get<int>(), 99);
  // The other controllers were not written.
  EXPECT_FALSE(E810Stats(stats)["admin_commands"].contains("0x0703"));
}

// The names end up in the test filter and must be unique within a suite. A third revision would
// also be called "Csr" and clash.
INSTANTIATE_TEST_SUITE_P(Transports, E2eE810Test, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 0 ? "Ring" : "Csr";
                         });
INSTANTIATE_TEST_SUITE_P(Transports, E2eFaultTest, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 0 ? "Ring" : "Csr";
                         });

}  // namespace
