// Host launcher: builds the simulated firmware for the bench and runs the tool
// through the same start-up the firmware image uses. stdout belongs to the
// tool; everything the launcher says goes to stderr.
#include <link.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/bench.h"
#include "sim/platform.h"
#include "sim/saved_file.h"
#include "uefi/crt/application.h"

namespace {

std::unique_ptr<sim::Platform> g_platform;
bool g_finished = false;
bool g_saved = true;

// Written whole and in one step, as the bench's own files are (a FIFO or a
// device by that name is replaced, never waited on).
void WriteJson(const std::filesystem::path &file, const nlohmann::json &json) {
  const std::string text = json.dump(2) + "\n";
  std::string error;
  if (!sim::WriteFileAtomically(file, text.data(), text.size(), &error))
    std::fprintf(stderr, "tessaline: cannot write %s: %s\n", file.string().c_str(), error.c_str());
}

// End of the run, however it ends (return, exit() or the boot service Exit):
// the controllers keep their state in the bench and the statistics are left
// where `tessaline-sim stats` and TESSALINE_SIM_STATS find them. false when
// the bench could not be saved: whatever the tool said, what it did to the
// NVM is not kept, and the run fails.
bool FinishRun() {
  if (g_finished || g_platform == nullptr) return g_saved;
  g_finished = true;
  std::fflush(stdout);
  std::string error;
  if (!g_platform->Save(&error)) {
    std::fprintf(stderr, "tessaline: bench error: the bench was not saved: %s\n", error.c_str());
    g_saved = false;
  }
  nlohmann::json stats = g_platform->StatsJson();
  const std::vector<std::string> leaks = g_platform->Leaks();
  stats["leaks"] = leaks;
  // What a run should never do is said where a developer sees it, not only in
  // the statistics.
  for (const std::string &leak : leaks) std::fprintf(stderr, "tessaline: not given back: %s\n", leak.c_str());
  for (const std::string &fault : g_platform->DmaFaults())
    std::fprintf(stderr, "tessaline: DMA fault: %s\n", fault.c_str());
  WriteJson(g_platform->devices().bench_dir() / sim::bench::kStatsFile, stats);
  if (const char *file = std::getenv("TESSALINE_SIM_STATS"); file != nullptr && file[0] != 0) WriteJson(file, stats);
  return g_saved;
}

// A run that ends through exit() without passing the exit handler.
void FinishRunAtExit() {
  if (g_finished) return;
  if (!FinishRun()) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

// The zero-filled data of every loaded module (its .bss) in huge pages. The
// leak check reads all of it at exit, megabytes the run never touched (the
// second sanitizer runtime's tables, the OS layer's DMA table), and each page
// read first costs a fault; a huge page of zeros is one fault for 2 MiB.
int AdviseZeroFilledData(dl_phdr_info *info, size_t, void *) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W) || segment.p_memsz <= segment.p_filesz) continue;
    const uintptr_t zeros = info->dlpi_addr + segment.p_vaddr + segment.p_filesz;
    const uintptr_t begin = (zeros + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
  }
  return 0;
}

int ExitCodeOf(EFI_STATUS status) {
  if (EFI_ERROR(status)) return 1;
  return static_cast<int>(status & 0xFF);
}

}  // namespace

// The tool's shell commands (`system`) go to the simulated Shell, never to a
// POSIX shell.
extern "C" int system(const char *command) {
  if (command == nullptr) return 1;  // a command processor is there
  sim::Platform *platform = sim::Platform::Current();
  if (platform == nullptr) return -1;
  EFI_STATUS command_status = EFI_SUCCESS;
  const EFI_STATUS status = platform->ExecuteShellCommand(command, &command_status);
  return EFI_ERROR(status) || EFI_ERROR(command_status) ? 1 : 0;
}

int main(int argc, char **argv) {
  dl_iterate_phdr(AdviseZeroFilledData, nullptr);
  std::filesystem::path bench;
  bool created = false;
  std::string error;
  if (!sim::bench::SelectBench(&bench, &created, &error)) {
    std::fprintf(stderr, "tessaline: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tessaline: %s simulated bench %s\n", created ? "created the default" : "using the",
               bench.string().c_str());

  std::vector<std::string> args(argv, argv + argc);
  g_platform = sim::Platform::Create(bench, args, &error, sim::MissingNvm::kRefuse);
  if (g_platform == nullptr) {
    std::fprintf(stderr, "tessaline: bench %s: %s\n", bench.string().c_str(), error.c_str());
    return 1;
  }
  // A run whose result the bench could not keep does not start.
  if (!g_platform->devices().CheckSavable(&error)) {
    std::fprintf(stderr, "tessaline: bench error: bench %s cannot be saved: %s\n", bench.string().c_str(),
                 error.c_str());
    g_platform.reset();
    return 1;
  }
  std::atexit(FinishRunAtExit);
  g_platform->SetExitHandler([](EFI_STATUS status) {
    const bool saved = FinishRun();
    std::exit(saved ? ExitCodeOf(status) : 1);
  });

  const EFI_STATUS status = TessalineStartImage(g_platform->ImageHandle(), g_platform->SystemTable());
  const bool saved = FinishRun();
  g_platform.reset();
  return saved ? ExitCodeOf(status) : 1;
}
