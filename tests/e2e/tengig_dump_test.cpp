// A dump never writes, on an 82599 whose EEC says no EEPROM is there: the
// NVM is refused as one that does not exist, and not a word is written
// (the 8-bit part of 1024 words and the 16-bit part alike). A write on such
// a board writes nothing either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace e2e {
namespace tengigdump {
namespace {

using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TestBench;

struct NoEepromRow {
  const char *name;
  json part;  // the EEPROM's keys
};

void PrintTo(const NoEepromRow &r, std::ostream *os) { *os << r.name; }

// A two-port 82599 adapter on bus 1 with the part's keys: its image is made
// while EEC still shows the part, then EEC says none is present.
json Board82599(const json &part, bool present) {
  testsupport::ControllerLayout layout;
  layout.model = "82599";
  layout.device = 0x10FB;
  layout.subsystem = 0x0003;
  layout.revision = 1;
  layout.ports = 2;
  layout.mac = "001B21AB0010";
  layout.extra = part;
  layout.extra["nvm_present"] = present;
  return testsupport::Machine({testsupport::ControllerFunctions(layout)});
}

// clang-format off
const NoEepromRow kNoEepromRows[] = {
    {"EightBitPart", {{"eeprom_address_bits", 8}, {"nvm_size_code", 4}}},
    {"SixteenBitPart", {{"nvm_size_code", 6}}},
};
// clang-format on

class NoEeprom : public testing::TestWithParam<NoEepromRow> {};

TEST_P(NoEeprom, ADumpAndAWriteWriteNothing) {
  const NoEepromRow &row = GetParam();
  TestBench bench(Board82599(row.part, true));
  bench.SetMachine(Board82599(row.part, false));
  const std::string location = testsupport::Location(1);
  const std::vector<uint16_t> before = bench.ModelWords(location, 0, 1024, true);
  for (const std::vector<std::string> &args : {std::vector<std::string>{"/NIC=1", "/D"},
                                               std::vector<std::string>{"/NIC=1", "/PN=PN1", "/PCB=B1", "/SN=SN1"}}) {
    SCOPED_TRACE(args.at(1));
    const ProcessResult r = bench.Run(args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("-Error : EEPROM does not exist"), std::string::npos) << r.out;
    const json stats = bench.ControllerStats(location);
    EXPECT_EQ(stats.value("nvm_words_written", uint64_t{1}), 0u);
    EXPECT_EQ(stats.at("extra").value("spi_write_cycles", 0), 0);
  }
  EXPECT_EQ(bench.ModelWords(location, 0, 1024, true), before);
}

INSTANTIATE_TEST_SUITE_P(K82599, NoEeprom, testing::ValuesIn(kNoEepromRows),
                         [](const testing::TestParamInfo<NoEepromRow> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengigdump
}  // namespace e2e
