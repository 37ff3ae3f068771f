// The 1-gigabit models on a bench: the default bench's I350 and I210 as the
// bench's command line shows and reads them, and the statistics a run keeps
// per controller.
#include "sim/bench.h"
#include "tests/onegigsim/harness.h"
#include "tests/support/bench.h"
#include "tests/support/firmware.h"

namespace onegigtest {
namespace {

using testsupport::Lines;

TEST(OnegigBench, TheDefaultBenchShowsAndReadsBothModels) {
  testsupport::TestBench bench(testsupport::Preset{"default"});
  const testsupport::ProcessResult shown = bench.Sim("show");
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  // Each controller's first function line, then its NVM summary.
  std::map<std::string, std::string> summary;  // model -> summary
  std::map<std::string, std::string> location;
  std::map<std::string, int> ports;
  const std::vector<std::string> lines = Lines(shown.out);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string model = lines[i].size() > 17 ? lines[i].substr(13, 4) : "";
    if (model != "i350" && model != "i210") continue;
    ++ports[model];
    if (location.count(model)) continue;
    location[model] = lines[i].substr(0, 12);
    for (size_t j = i + 1; j < lines.size() && summary[model].empty(); ++j)
      if (lines[j].rfind("  ", 0) == 0) summary[model] = lines[j];
  }
  EXPECT_EQ(ports, (std::map<std::string, int>{{"i210", 1}, {"i350", 4}})) << shown.out;
  for (const char *model : {"i350", "i210"})
    EXPECT_NE(summary[model].find("committed checksum valid"), std::string::npos) << model << ": " << shown.out;

  // Words 0-2 are the first port's address, low byte first; the bench's
  // addresses are 02:00:00:00:BB:00 for the controller on bus BB.
  for (const char *model : {"i350", "i210"}) {
    const uint32_t bus = std::stoul(location[model].substr(5, 2), nullptr, 16);
    EXPECT_EQ(bench.Words(location[model], 0, 3, true),
              (std::vector<uint16_t>{0x0002, 0x0000, static_cast<uint16_t>(bus)}))
        << model;
  }
}

TEST(OnegigBench, TheCommandLineSetsTheFamilysFaults) {
  testsupport::ControllerLayout layout{"i350", 0x1521, 0x0001, 0x01, 5, 2, "", "001B21000500"};
  testsupport::TestBench bench(testsupport::Machine({testsupport::ControllerFunctions(layout)}));
  const std::string at = testsupport::Location(5, 1);
  for (std::vector<std::string> fault : std::vector<std::vector<std::string>>{{"eec-grant-withheld"},
                                                                              {"eecd-error", "7"},
                                                                              {"swsm-busy", "1", "3"},
                                                                              {"hang", "0x14", "2"},
                                                                              {"busy", "0x10000"},
                                                                              {"eeprom-busy", "4"},
                                                                              {"readonly", "0x2F"},
                                                                              {"power-loss", "3"}}) {
    fault.insert(fault.begin(), at);
    const testsupport::ProcessResult r = bench.Sim("fault", fault);
    EXPECT_EQ(r.exit_code, 0) << fault[1] << ": " << r.err;
  }
  EXPECT_EQ(bench.Sim("fault", {at, "eecd-error"}).exit_code, 1);  // needs its flags
  EXPECT_EQ(bench.Sim("fault", {at, "aq-hang", "0x0701"}).exit_code, 1);
  bench.SimOk("fault", {at, "clear"});
}

// The platform alone: the test drives the functions through the firmware's
// PCI I/O protocol, as a driver of its own would.
class OnegigStats : public ::testing::Test {
 protected:
  void Start(const nlohmann::json &machine) {
    testsupport::BootOptions options;
    options.start_os = false;
    ASSERT_TRUE(firmware_.Boot(machine, options)) << firmware_.error();
    bs_ = firmware_.platform().SystemTable()->BootServices;
  }
  EFI_PCI_IO_PROTOCOL *At(uint32_t bus, uint32_t function) {
    const EFI_GUID pci_io = EFI_PCI_IO_PROTOCOL_GUID;
    for (EFI_PCI_IO_PROTOCOL *io : firmware_.All<EFI_PCI_IO_PROTOCOL>(pci_io)) {
      UINTN s = 0, b = 0, d = 0, f = 0;
      io->GetLocation(io, &s, &b, &d, &f);
      if (b == bus && f == function) return io;
    }
    ADD_FAILURE() << "no function at bus " << bus << " function " << function;
    return nullptr;
  }
  uint32_t Rd(EFI_PCI_IO_PROTOCOL *io, uint32_t offset) {
    uint32_t value = 0;
    EXPECT_EQ(io->Mem.Read(io, EfiPciIoWidthUint32, 0, offset, 1, &value), EFI_SUCCESS);
    return value;
  }
  void Wr(EFI_PCI_IO_PROTOCOL *io, uint32_t offset, uint32_t value) {
    EXPECT_EQ(io->Mem.Write(io, EfiPciIoWidthUint32, 0, offset, 1, &value), EFI_SUCCESS);
  }
  // EERD read, polling with the firmware's Stall.
  uint16_t Eerd(EFI_PCI_IO_PROTOCOL *io, uint32_t word) {
    Wr(io, kEerd, (word << 2) | 1);
    for (int i = 0; i < 100; ++i) {
      const uint32_t v = Rd(io, kEerd);
      if (v & 2) return static_cast<uint16_t>(v >> 16);
      bs_->Stall(5);
    }
    ADD_FAILURE() << "EERD never done";
    return 0;
  }

  testsupport::Firmware firmware_{"tessaline-onegigsim"};
  EFI_BOOT_SERVICES *bs_ = nullptr;
};

TEST_F(OnegigStats, CountedPerController) {
  nlohmann::json i350a =
      sim::bench::Function("0000:05:00.0", "i350", 0x8086, 0x1521, 0x8086, 1, 1, 0x020000, "i350.bin", "001B21000500");
  nlohmann::json i350b = i350a;
  i350b["location"] = "0000:05:00.1";
  const nlohmann::json i210 =
      sim::bench::Function("0000:06:00.0", "i210", 0x8086, 0x1533, 0x8086, 1, 3, 0x020000, "i210.bin", "001B21000600");
  Start(testsupport::Machine({i350a, i350b, i210}));
  EXPECT_EQ(Eerd(At(5, 1), 0x80), 0x1B00);
  EFI_PCI_IO_PROTOCOL *i210_io = At(6, 0);
  Wr(i210_io, kSrwr, (0x5F8u << 16) | (0x2F << 2) | 1);
  bs_->Stall(10);
  EXPECT_EQ(Eerd(i210_io, 0x2F), 0x5F8);
  Wr(i210_io, kEecd, Rd(i210_io, kEecd) | kFlupd);
  for (int i = 0; i < 1000 && !(Rd(i210_io, kEecd) & kFludone); ++i) bs_->Stall(100);

  const nlohmann::json stats = firmware_.platform().StatsJson();
  ASSERT_EQ(stats["controllers"].size(), 2u);
  const nlohmann::json &a = stats["controllers"][0];
  const nlohmann::json &b = stats["controllers"][1];
  EXPECT_EQ(a["model"], "i350");
  EXPECT_EQ(a["nvm_words_read"], 1);
  EXPECT_EQ(a["nvm_words_written"], 0);
  EXPECT_GE(a["register_reads"].get<uint64_t>(), 2u);
  EXPECT_EQ(a["register_writes"], 1);
  EXPECT_EQ(b["model"], "i210");
  EXPECT_EQ(b["nvm_words_read"], 1);
  EXPECT_EQ(b["nvm_words_written"], 1);
  EXPECT_EQ(b["nvm_words_committed"], 1);
  EXPECT_EQ(b["extra"]["commits"], 1);
}

// A controller that nothing touches reads no NVM and makes no file; the
// first register access loads it (the factory image when missing) and the
// port's address with it.
TEST(OnegigBench, TheNvmIsLoadedOnFirstTouch) {
  const struct {
    const char *model;
    nlohmann::json extra;
    const char *file;  // what the first touch makes (a flash-less part's OTP file waits for a program)
    // clang-format off
  } rows[] = {
      {"i350", nlohmann::json::object(), "i350.bin"},
      {"i210", nlohmann::json::object(), "i210.bin"},
      {"i210", {{"flashless", true}}, nullptr},
  };
  // clang-format on
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.model) + " " + row.extra.dump());
    Bench bench(row.model, 1, row.extra);
    bench.Reopen();  // a run that opened the controller and never touched it
    EXPECT_TRUE(std::filesystem::is_empty(bench.dir()));
    EXPECT_EQ(bench.Rd(0, kRal0), 0xA0211B00u);
    EXPECT_EQ(bench.Rd(0, kRah0), 0x8000C0B0u);
    bench.Reopen();
    if (row.file) EXPECT_TRUE(std::filesystem::exists(bench.dir() / row.file));
  }
}

// An NVM file of another size is refused when the bench opens, before any
// run could touch it.
TEST(OnegigBench, AnNvmFileOfTheWrongSizeIsRefusedAtOpen) {
  for (const char *model : {"i350", "i210"}) {
    SCOPED_TRACE(model);
    Bench bench(model, 1);
    bench.Rd(0, kStatus);
    bench.Reopen();
    std::filesystem::resize_file(bench.dir() / (std::string(model) + ".bin"), 4096 + 2);
    std::vector<sim::FunctionConfig> configs(1);
    configs[0].model = model;
    configs[0].location = "0000:03:00.0";
    configs[0].bus = 3;
    configs[0].device_id = std::string(model) == "i350" ? 0x1521 : 0x1533;
    configs[0].nvm = std::string(model) + ".bin";
    configs[0].mac = "001B21A0B0C0";
    configs[0].raw = nlohmann::json::object();
    sim::Clock clock;
    std::string error;
    sim::ModelContext context;
    context.clock = &clock;
    context.bench_dir = bench.dir();
    context.error = &error;
    EXPECT_EQ(sim::FindControllerFactory(model)(configs, context), nullptr);
    EXPECT_NE(error.find("expected an NVM image of"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace onegigtest
