// The operator's files (VPDInfo.txt, VPDbin.bin, NIC3.DAT) named by something
// that is not a regular file: a FIFO that would wait for a writer or a
// reader, a device that never ends, a directory. The tool refuses each by
// name, saying what stands there, in bounded time, with exit code 1, and
// leaves it as it is.
// (A run that reads the device without end stops at a bound on its memory.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bench.h"

namespace {

using testsupport::Preset;
using testsupport::TestBench;

enum Stand { kFifo, kDevZero, kDirectory };

struct KindCase {
  const char *name;
  const char *preset;
  const char *file;
  Stand stand;
  std::vector<std::string> args;
  const char *says;
};

class OperatorFileKinds : public testing::TestWithParam<KindCase> {};

TEST_P(OperatorFileKinds, AreRefusedByNameInBoundedTime) {
  const KindCase &c = GetParam();
  TestBench bench(Preset{c.preset});
  const std::filesystem::path file = bench.work() / c.file;
  if (c.stand == kFifo)
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  else if (c.stand == kDevZero)
    std::filesystem::create_symlink("/dev/zero", file);
  else
    std::filesystem::create_directory(file);
  // The other address file of the dual boards holds a good address.
  if (std::string(c.preset) == "dual") bench.WriteWorkFile("NIC4.DAT", "001B21AABB04\n");
  const testsupport::ProcessResult run = testsupport::RunProcess(
      testsupport::BuildProgram("tessaline"), c.args, bench.work(),
      {"TESSALINE_BENCH=" + bench.bench().string(), testsupport::MemoryBoundEnvironment()}, std::chrono::seconds(60));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  EXPECT_EQ(std::filesystem::symlink_status(file).type(), c.stand == kFifo ? std::filesystem::file_type::fifo
                                                          : c.stand == kDevZero
                                                              ? std::filesystem::file_type::symlink
                                                              : std::filesystem::file_type::directory);
}

const std::vector<std::string> kDump = {"/NIC=1", "/D"};
const std::vector<std::string> kImport = {"/NIC=1", "/I"};
const std::vector<std::string> kDualWrite = {"/NIC=1", "/PN=PN-1", "/PCB=A1", "/SN=S1"};

INSTANTIATE_TEST_SUITE_P(Cases, OperatorFileKinds,
                         testing::Values(KindCase{"InfoFifoImport", "default", "VPDInfo.txt", kFifo, kImport,
                                                  "Error reading file VPDInfo.txt: Is a FIFO."},
                                         KindCase{"InfoZeroImport", "default", "VPDInfo.txt", kDevZero, kImport,
                                                  "Error reading file VPDInfo.txt: Is a device."},
                                         KindCase{"InfoFifoDump", "default", "VPDInfo.txt", kFifo, kDump,
                                                  "Error creating file VPDInfo.txt: Is a FIFO."},
                                         KindCase{"InfoZeroDump", "default", "VPDInfo.txt", kDevZero, kDump,
                                                  "Error creating file VPDInfo.txt: Is a device."},
                                         KindCase{"InfoDirectoryDump", "default", "VPDInfo.txt", kDirectory, kDump,
                                                  "Error creating file VPDInfo.txt: Is a directory."},
                                         KindCase{"BinFifoDump", "default", "VPDbin.bin", kFifo, kDump,
                                                  "Error creating file VPDbin.bin: Is a FIFO."},
                                         KindCase{"BinZeroDump", "default", "VPDbin.bin", kDevZero, kDump,
                                                  "Error creating file VPDbin.bin: Is a device."},
                                         KindCase{"DatFifoWrite", "dual", "NIC3.DAT", kFifo, kDualWrite,
                                                  "Error reading file NIC3.DAT: Is a FIFO."},
                                         KindCase{"DatZeroWrite", "dual", "NIC3.DAT", kDevZero, kDualWrite,
                                                  "Error reading file NIC3.DAT: Is a device."}),
                         [](const testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

}  // namespace
