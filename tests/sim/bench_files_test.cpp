// A bench's own files as both binaries meet them: machine.json keys of the
// wrong type, NVM files that are missing, truncated or crafted, and a bench
// that cannot be saved. Each is refused with the key or the file named and
// exit code 1, never a crash and never a quiet repair or a reported success.
#include <sys/wait.h>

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
  } rows[] = {
      {"e810", 0x1592, 0x020000}, {"x710", 0x1572, 0x020000}, {"i350", 0x1521, 0x020000},
      {"i210", 0x1533, 0x020000}, {"82599", 0x10FB, 0x020000}, {"x540", 0x1528, 0x020000},
      {"x550", 0x1563, 0x020000}, {"flash", 0x0DFF, 0x058000}, {"extphy", 0x0DFE, 0x020000},
  };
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
  const nlohmann::json values[] = {nullptr,  nlohmann::json::array(), nlohmann::json::object(), "text",
                                   true,     12345,                   -1,                       1.5};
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

using testsupport::ProcessResult;

ProcessResult Program(const std::filesystem::path &cwd, const std::string &program, const std::vector<std::string> &args,
                      const std::vector<std::string> &environment = {}) {
  return testsupport::RunProcess(testsupport::BuildProgram(program), args, cwd, environment);
}

// The bench's command lines that open it, and the host tool's /V: each must
// refuse the bench with exit code 1 and stderr saying `says` and the file.
void ExpectRefusedEverywhere(const ScratchDir &scratch, const std::filesystem::path &bench, const std::string &says,
                             const std::filesystem::path &file) {
  const std::vector<std::vector<std::string>> sim_commands = {
      {"show", bench.string()}, {"power-cycle", bench.string()}, {"read", bench.string(), "0000:07:00.0", "0"}};
  for (const std::vector<std::string> &command : sim_commands) {
    const ProcessResult r = Program(scratch.path(), "tessaline-sim", command);
    EXPECT_EQ(r.exit_code, 1) << "tessaline-sim " << command[0] << ": " << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << "tessaline-sim " << command[0] << ": " << r.err;
    EXPECT_NE(r.err.find(file.string()), std::string::npos) << "tessaline-sim " << command[0] << ": " << r.err;
  }
  const ProcessResult run = Program(scratch.path(), "tessaline", {"/V"}, {"TESSALINE_BENCH=" + bench.string()});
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

}  // namespace benchfiles
}  // namespace simtest
