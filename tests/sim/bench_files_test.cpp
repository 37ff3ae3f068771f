// A bench's own files as both binaries meet them: machine.json keys of the
// wrong type, NVM files that are missing, truncated or crafted, and a bench
// that cannot be saved. Each is refused with the key or the file named and
// exit code 1, never a crash and never a quiet repair or a reported success.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/bench.h"
#include "sim/devices.h"
#include "sim/machine.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/bench.h"
#include "tests/support/process.h"

namespace simtest {
namespace benchfiles {

// One function of each registered model, as a bench would name it.
nlohmann::json ModelFunction(const std::string &model) {
  struct Row {
    const char *model;
    uint16_t device;
    uint32_t class_code;
    // clang-format off
  } rows[] = {
      {"e810", 0x1592, 0x020000}, {"x710", 0x1572, 0x020000}, {"i350", 0x1521, 0x020000},
      {"i210", 0x1533, 0x020000}, {"82599", 0x10FB, 0x020000}, {"x540", 0x1528, 0x020000},
      {"x550", 0x1563, 0x020000}, {"flash", 0x0DFF, 0x058000}, {"extphy", 0x0DFE, 0x020000},
  };
  // clang-format on
  for (const Row &row : rows) {
    if (model == row.model)
      return sim::bench::Function("0000:01:00.0", model, 0x8086, row.device, 0x8086, 0x0001, 0x01, row.class_code,
                                  model + ".bin", "020000000100");
  }
  return sim::bench::Function("0000:01:00.0", model, 0x8086, 0x1000, 0x8086, 0x0001, 0x01, 0x020000, "", "");
}

// Every key a model reads, given a value of each JSON type: the bench is
// either taken or refused naming the key, and never throws out of the
// models (which ends both binaries with an abort).
TEST(BenchFiles, EveryModelKeyOfAnyTypeIsTakenOrRefusedByName) {
  const nlohmann::json values[] = {nullptr, nlohmann::json::array(), nlohmann::json::object(), "text", true, 12345, -1,
                                   1.5};
  for (const std::string &model : sim::ModelNames()) {
    for (const std::string &key : sim::ModelKeys(model)) {
      for (const nlohmann::json &value : values) {
        SCOPED_TRACE(model + " \"" + key + "\": " + value.dump());
        ScratchDir bench;
        nlohmann::json function = ModelFunction(model);
        function[key] = value;
        const nlohmann::json machine = Machine({function});
        std::string error;
        try {
          sim::MachineConfig config;
          ASSERT_TRUE(sim::ParseMachine(machine, &config, &error)) << error;
          std::unique_ptr<sim::Devices> devices = sim::Devices::Build(bench.path(), config, &error);
          if (devices == nullptr) {
            EXPECT_NE(error.find("\"" + key + "\""), std::string::npos) << error;
            continue;
          }
          // What a model reads only when its NVM is first used.
          std::vector<uint16_t> words;
          devices->controller(0).instance->ReadWords(0, 1, true, &words);
          devices->controller(0).instance->NvmSummary();
        } catch (const std::exception &e) {
          ADD_FAILURE() << "thrown: " << e.what();
        }
      }
    }
  }
}

// One controller of each family with an NVM file, as small as its model
// allows, on bus 1.
struct ImageRow {
  const char *model;
  uint16_t device;
  uint32_t ports;
  nlohmann::json extra;
  std::vector<uint32_t> words;  // words that hold pointers or lengths
};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
  std::vector<uint32_t> words;
  for (uint32_t w = first; w < first + count; ++w) words.push_back(w);
  return words;
}

std::vector<ImageRow> ImageRows() {
  std::vector<uint32_t> i350 = Range(0, 0x60);
  // The firmware header the factory image names, and its table.
  for (uint32_t w : Range(0x400, 0x20)) i350.push_back(w);
  return {
      {"i350", 0x1521, 2, nlohmann::json::object(), i350},
      {"i210", 0x1533, 1, nlohmann::json::object(), Range(0, 0x60)},
      {"82599", 0x10FB, 2, nlohmann::json::object(), Range(0, 0x40)},
      {"x540", 0x1528, 2, nlohmann::json::object(), Range(0, 0x30)},
      {"x550", 0x1563, 2, nlohmann::json::object(), Range(0, 0x30)},
      // Each open of these reads a flash of megabytes: their shadow RAM's
      // pointer words only.
      {"x710", 0x1572, 2, nlohmann::json::object(), Range(0, 0x18)},
      {"e810", 0x1592, 2, {{"flash_size", "0x200000"}}, Range(0, 0x30)},
  };
}

nlohmann::json ImageMachine(const ImageRow &row) {
  nlohmann::json functions = nlohmann::json::array();
  for (uint32_t port = 0; port < row.ports; ++port) {
    nlohmann::json function = sim::bench::Function(sim::FormatLocation(0, 1, 0, port), row.model, 0x8086, row.device,
                                                   0x8086, 0x0001, 0x01, 0x020000, "nvm.bin", "020000000100");
    for (auto it = row.extra.begin(); it != row.extra.end(); ++it) function[it.key()] = it.value();
    functions.push_back(function);
  }
  return nlohmann::json{{"functions", functions}};
}

void PutWord(const std::filesystem::path &file, uint32_t word, uint16_t value) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekp(static_cast<std::streamoff>(word) * 2);
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  io.write(bytes, 2);
}

// An image whose pointer and length words name places past its end (or just
// at it): what the models read of it at power-on, for `show` and `read`, and
// at a power cycle stays inside the image (the sanitizer build ends the test
// at the first read outside it).
TEST(BenchFiles, CraftedPointersAndLengthsStayInsideTheImage) {
  for (const ImageRow &row : ImageRows()) {
    ScratchDir bench;
    std::string error;
    ASSERT_TRUE(sim::bench::WriteMachine(bench.path(), ImageMachine(row), &error)) << error;
    {
      std::unique_ptr<sim::Devices> devices = sim::Devices::Open(bench.path(), &error);
      ASSERT_NE(devices, nullptr) << error;
      std::vector<uint16_t> words;
      ASSERT_TRUE(devices->controller(0).instance->ReadWords(0, 1, true, &words)) << row.model;
      ASSERT_TRUE(devices->Save(&error)) << error;
    }
    const std::filesystem::path file = bench.path() / "nvm.bin";
    const std::string factory = testsupport::ReadFile(file);
    const uint32_t image_words = static_cast<uint32_t>(factory.size() / 2);
    for (uint32_t word : row.words) {
      for (uint32_t value : {0x4000u, 0xFFFEu, image_words - 1}) {
        SCOPED_TRACE(std::string(row.model) + " word " + std::to_string(word) + " = " + std::to_string(value));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << factory;
        PutWord(file, word, static_cast<uint16_t>(value));
        std::filesystem::remove(file.string() + ".volatile");
        std::unique_ptr<sim::Devices> devices = sim::Devices::Open(bench.path(), &error);
        ASSERT_NE(devices, nullptr) << error;
        sim::ControllerModel &model = *devices->controller(0).instance;
        std::vector<uint16_t> words;
        EXPECT_TRUE(model.ReadWords(0, 1, true, &words));
        model.NvmSummary();
        devices->PowerCycle();
        model.NvmSummary();
      }
    }
  }
}

using testsupport::ProcessResult;

ProcessResult Program(const std::filesystem::path &cwd, const std::string &program,
                      const std::vector<std::string> &args, const std::vector<std::string> &environment = {}) {
  return testsupport::RunProcess(testsupport::BuildProgram(program), args, cwd, environment);
}

// The I350 image whose firmware header names a block far past the image:
// `show` names that block as one the firmware cannot load.
TEST(BenchFiles, AFirmwareBlockPastTheImageIsShownStale) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
  PutWord(bench / "i350-07.bin", 0x403, 0x4000);
  const ProcessResult shown = Program(scratch.path(), "tessaline-sim", {"show", bench.string()});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("i350-07.bin: EEPROM 16384 words (SPI, 16-bit addresses), committed checksum valid, "
                           "firmware blocks invalid (0x4000)"),
            std::string::npos)
      << shown.out;
}

// The bench's command lines that open it, and the host tool's /V: each must
// refuse the bench with exit code 1 and stderr saying `says` and the file.
// `wrapper`, when given, is the command line each program runs under. (A
// run that reads a device without end stops at a bound on its memory.)
void ExpectRefusedEverywhere(const ScratchDir &scratch, const std::filesystem::path &bench, const std::string &says,
                             const std::filesystem::path &file, const std::vector<std::string> &wrapper = {}) {
  const auto run_program = [&](const std::string &program, const std::vector<std::string> &args,
                               std::vector<std::string> environment) {
    environment.push_back(testsupport::MemoryBoundEnvironment());
    if (wrapper.empty()) return Program(scratch.path(), program, args, environment);
    std::vector<std::string> wrapped(wrapper.begin() + 1, wrapper.end());
    wrapped.push_back(testsupport::BuildProgram(program).string());
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return testsupport::RunProcess(wrapper.front(), wrapped, scratch.path(), environment);
  };
  // clang-format off
  const std::vector<std::vector<std::string>> sim_commands = {
      {"show", bench.string()}, {"power-cycle", bench.string()}, {"read", bench.string(), "0000:07:00.0", "0"}};
  for (const std::vector<std::string> &command : sim_commands) {
    const ProcessResult r = run_program("tessaline-sim", command, {});
    EXPECT_EQ(r.exit_code, 1) << "tessaline-sim " << command[0] << ": " << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << "tessaline-sim " << command[0] << ": " << r.err;
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << "tessaline-sim " << command[0] << ": " << r.err;
  }
  const ProcessResult run = run_program("tessaline", {"/V"}, {"TESSALINE_BENCH=" + bench.string()});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
}

// Common keys of a function entry holding a value of the wrong type, on the
// I350 of the default bench.
TEST(BenchFiles, CommonKeysOfTheWrongTypeAreRefusedNamingKeyAndFile) {
  struct Row {
    const char *name;
    const char *key;
    nlohmann::json value;
    const char *says;
  } rows[] = {
      {"mac-number", "mac", 12345, "\"mac\" must be a string"},
      {"mac-list", "mac", nlohmann::json::array(), "\"mac\" must be a string"},
      {"nvm-number", "nvm", 7, "\"nvm\" must be a string"},
      {"nvm-null", "nvm", nullptr, "\"nvm\" must be a string"},
      {"model-number", "model", 5, "\"model\" must be a string"},
      {"fault-kind-number", "faults", nlohmann::json::array({{{"kind", 5}}}), "a fault needs a \"kind\""},
      {"fault-not-object", "faults", nlohmann::json::array({"busy"}), "a fault needs a \"kind\""},
  };
  // clang-format on
  ScratchDir scratch;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path bench = scratch.path() / row.name;
    std::string error;
    ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
    nlohmann::json machine;
    ASSERT_TRUE(sim::bench::ReadMachine(bench, &machine, &error)) << error;
    bool spoiled = false;
    for (nlohmann::json &function : machine["functions"]) {
      if (function["location"] != "0000:07:00.1") continue;
      function[row.key] = row.value;
      spoiled = true;
    }
    ASSERT_TRUE(spoiled);
    ASSERT_TRUE(sim::bench::WriteMachine(bench, machine, &error)) << error;
    ExpectRefusedEverywhere(scratch, bench, row.says, bench / "machine.json");
  }
}

// An NVM file of the default bench lost or cut short: every command that
// opens the bench refuses it naming the file, and none makes it afresh; only
// `init --force` does.
TEST(BenchFiles, AMissingOrTruncatedNvmFileIsRefusedNamingIt) {
  enum Damage { kMissing, kTruncated };
  struct Row {
    const char *file;
    Damage damage;
    const char *says;
    // clang-format off
  } rows[] = {
      {"e810-01.bin", kMissing, "the NVM file is missing"},    {"e810-01.bin", kTruncated, "not an E810 flash image"},
      {"x710-02.bin", kMissing, "the NVM file is missing"},    {"x710-02.bin", kTruncated, "flash image"},
      {"x550-04.bin", kMissing, "the NVM file is missing"},    {"x550-04.bin", kTruncated, "expected an NVM image of"},
      {"82599-06.bin", kMissing, "the NVM file is missing"},   {"82599-06.bin", kTruncated, "expected an NVM image of"},
      {"i350-07.bin", kMissing, "the NVM file is missing"},    {"i350-07.bin", kTruncated, "expected an NVM image of"},
      {"i210-08.bin", kMissing, "the NVM file is missing"},    {"i210-08.bin", kTruncated, "expected an NVM image of"},
  };
  // clang-format on
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.file) + (row.damage == kMissing ? " missing" : " truncated"));
    const std::filesystem::path file = bench / row.file;
    ASSERT_TRUE(std::filesystem::exists(file)) << "init made no " << row.file;
    const std::string image = testsupport::ReadFile(file);
    if (row.damage == kMissing)
      std::filesystem::remove(file);
    else
      std::filesystem::resize_file(file, 100);
    ExpectRefusedEverywhere(scratch, bench, row.says, file);
    if (row.damage == kMissing)
      EXPECT_FALSE(std::filesystem::exists(file));
    else
      EXPECT_EQ(std::filesystem::file_size(file), 100u);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << image;
  }
  // What makes the bench afresh.
  std::filesystem::remove(bench / "i350-07.bin");
  const ProcessResult made = Program(scratch.path(), "tessaline-sim", {"init", bench.string(), "--force"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(bench / "i350-07.bin"));
  EXPECT_EQ(Program(scratch.path(), "tessaline-sim", {"show", bench.string()}).exit_code, 0);
}

// What can stand in a bench file's place besides a regular file: each is
// refused by name, in bounded time (a FIFO is not waited on, a device not
// read for ever), by the bench's command lines and the tool alike. An NVM
// file the user cannot read is refused when the bench opens, not when the
// model first needs its words. (Root reads any file: the runs then go
// without the capabilities that let it.)
TEST(BenchFiles, ABenchFileThatIsNotARegularFileIsRefusedNamingIt) {
  enum Stand { kDirectory, kFifo, kDevZero, kUnreadable };
  struct Row {
    const char *file;
    Stand stand;
    const char *says;
    // clang-format off
  } rows[] = {
      {"machine.json", kDirectory, "is a directory, not a regular file"},
      {"machine.json", kFifo, "is a FIFO, not a regular file"},
      {"machine.json", kDevZero, "is a character device, not a regular file"},
      {"i350-07.bin", kFifo, "is a FIFO, not a regular file"},
      {"i350-07.bin", kDevZero, "is a character device, not a regular file"},
      {"i350-07.bin", kUnreadable, "cannot read"},
      {"x550-04.bin", kUnreadable, "cannot read"},
      {"i210-08.bin", kUnreadable, "cannot read"},
      {"e810-01.bin", kUnreadable, "cannot read"},
      {"x710-02.bin", kFifo, "is a FIFO, not a regular file"},
  };
  // clang-format on
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.stand));
    const std::filesystem::path file = bench / row.file;
    const std::filesystem::path kept = scratch.path() / "kept";
    std::filesystem::rename(file, kept);
    std::vector<std::string> wrapper;
    if (row.stand == kDirectory) {
      std::filesystem::create_directory(file);
    } else if (row.stand == kFifo) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    } else if (row.stand == kDevZero) {
      std::filesystem::create_symlink("/dev/zero", file);
    } else {
      std::filesystem::copy_file(kept, file);
      std::filesystem::permissions(file, std::filesystem::perms::none);
      if (::geteuid() == 0)
        wrapper = {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"};
    }
    ExpectRefusedEverywhere(scratch, bench, row.says, file, wrapper);
    std::filesystem::remove(file);
    std::filesystem::rename(kept, file);
  }
  EXPECT_EQ(Program(scratch.path(), "tessaline-sim", {"show", bench.string()}).exit_code, 0);
}

// The statistics file is a bench file too: `stats` refuses a FIFO in its
// place, and a run replaces it with the run's statistics instead of waiting
// on it.
TEST(BenchFiles, AStatisticsFileThatIsAFifoIsRefusedAndReplacedNeverWaitedOn) {
  ScratchDir scratch;
  const std::filesystem::path bench = scratch.path() / "bench";
  std::string error;
  ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
  const std::filesystem::path stats = bench / sim::bench::kStatsFile;
  ASSERT_EQ(::mkfifo(stats.c_str(), 0644), 0);
  const ProcessResult shown =
      testsupport::RunProcess(testsupport::BuildProgram("tessaline-sim"), {"stats", bench.string()}, scratch.path(), {},
                              std::chrono::seconds(60));
  EXPECT_EQ(shown.exit_code, 1) << shown.err;
  EXPECT_NE(shown.err.find(stats.string() + " is a FIFO, not a regular file"), std::string::npos) << shown.err;
  const ProcessResult run = testsupport::RunProcess(testsupport::BuildProgram("tessaline"), {"/V"}, scratch.path(),
                                                    {"TESSALINE_BENCH=" + bench.string()}, std::chrono::seconds(60));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(stats));
  EXPECT_EQ(Program(scratch.path(), "tessaline-sim", {"stats", bench.string()}).exit_code, 0);
}

// TESSALINE_BENCH naming something that is not a directory says what it is.
TEST(BenchFiles, TessalineBenchNamingAFileSaysWhatItIs) {
  struct Row {
    const char *name;
    bool fifo;
    const char *says;
    // clang-format off
  } rows[] = {
      {"notes.txt", false, "which is a regular file, not a bench directory"},
      {"pipe", true, "which is a FIFO, not a bench directory"},
  };
  // clang-format on
  ScratchDir scratch;
  for (const Row &row : rows) {
    const std::filesystem::path named = scratch.path() / row.name;
    if (row.fifo)
      ASSERT_EQ(::mkfifo(named.c_str(), 0644), 0);
    else
      std::ofstream(named) << "not a bench\n";
    const ProcessResult run = Program(scratch.path(), "tessaline", {"/V"}, {"TESSALINE_BENCH=" + named.string()});
    EXPECT_EQ(run.exit_code, 1) << row.name;
    EXPECT_EQ(run.out, "") << row.name;
    EXPECT_NE(run.err.find("TESSALINE_BENCH names " + named.string() + ", " + row.says), std::string::npos) << run.err;
  }
}

// The README's first run in a fresh directory makes the default bench with
// every NVM file, and the next runs use it.
TEST(BenchFiles, TheFirstRunMakesTheDefaultBenchWithItsNvmFiles) {
  ScratchDir scratch;
  const ProcessResult first = Program(scratch.path(), "tessaline", {"/NIC=1", "/D"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.err.find("created the default simulated bench tessaline-bench"), std::string::npos) << first.err;
  for (const char *file : {"e810-01.bin", "x710-02.bin", "xxv710-03.bin", "x550-04.bin", "x540-05.bin", "82599-06.bin",
                           "i350-07.bin", "i210-08.bin"})
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "tessaline-bench" / file)) << file;
  const ProcessResult again = Program(scratch.path(), "tessaline", {"/NIC=13", "/PN=P1", "/PCB=B1", "/SN=S1"});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.err.find("using the simulated bench tessaline-bench"), std::string::npos) << again.err;
}

// A bench whose result cannot be kept fails the run with a bench error that
// names the file and exit code 1, and the NVM file stays as it was. Before
// the run: the I350's temporary file cannot be made (a directory holds its
// place), so the tool says nothing. During the run: the bench has no room to
// keep the controller's NVM file (writes past 16 KiB fail under a file-size
// limit, as on a full disk; every NVM file here is larger): the controller's
// first NVM write is lost, so the tool fails the write itself and never says
// it was done.
TEST(BenchFiles, ABenchThatCannotBeSavedFailsTheRunNamingTheFile) {
  struct Row {
    const char *name;
    const char *nic;
    const char *nvm;
    bool blocked_temporary;  // else: the file-size limit
    // clang-format off
  } rows[] = {
      {"temporary-blocked", "15", "i350-07.bin", true},
      {"no-room-i350", "15", "i350-07.bin", false},
      {"no-room-e810", "1", "e810-01.bin", false},
      {"no-room-x550", "9", "x550-04.bin", false},
      {"no-room-i210", "19", "i210-08.bin", false},
  };
  // clang-format on
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir scratch;
    const std::filesystem::path bench = scratch.path() / "bench";
    std::string error;
    ASSERT_TRUE(sim::bench::Init(bench, "default", false, &error)) << error;
    const std::filesystem::path file = bench / row.nvm;
    const std::filesystem::path temporary = bench / (std::string(row.nvm) + ".tmp");
    const std::string before = testsupport::ReadFile(file);
    if (row.blocked_temporary) std::filesystem::create_directory(temporary);
    const std::vector<std::string> write = {std::string("/NIC=") + row.nic, "/PN=SAVED-PN", "/PCB=B1", "/SN=S1"};
    std::vector<std::string> args;
    std::filesystem::path binary = testsupport::BuildProgram("tessaline");
    if (!row.blocked_temporary) {
      // The shell passes the limit (and the ignored signal) on to the tool.
      binary = "/bin/sh";
      args = {"-c", "trap '' XFSZ; ulimit -f 32; exec \"$0\" \"$@\"", testsupport::BuildProgram("tessaline").string()};
    }
    args.insert(args.end(), write.begin(), write.end());
    const ProcessResult run =
        testsupport::RunProcess(binary, args, scratch.path(), {"TESSALINE_BENCH=" + bench.string()});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("bench error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
    if (row.blocked_temporary) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_EQ(run.out.find("Updated new VPD structure"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("Error"), std::string::npos) << "the tool did not fail the write:\n" << run.out;
    }
    EXPECT_TRUE(testsupport::ReadFile(file) == before) << "the NVM file changed";
    if (row.blocked_temporary) std::filesystem::remove(temporary);
    for (const auto &entry : std::filesystem::directory_iterator(bench))
      EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file was left: " << entry.path();
    // The same bench, writable again, takes the write.
    const ProcessResult again = Program(scratch.path(), "tessaline", write, {"TESSALINE_BENCH=" + bench.string()});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Updated new VPD structure"), std::string::npos) << again.out;
    EXPECT_FALSE(testsupport::ReadFile(file) == before);
  }
}

}  // namespace benchfiles
}  // namespace simtest
