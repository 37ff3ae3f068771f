// An in-process simulated machine: the UEFI firmware the tool starts on,
// built from a bench directory and backed by the bench's device models.
//
// What the firmware offers (the same tables the real firmware hands over):
// - system table (revision from machine.json, default UEFI 2.70), console
//   output and standard error (CHAR16 text as UTF-8 on stdout/stderr);
// - boot services: pool (tracked, leaks reported), pages below 4 GiB, handle
//   and protocol look-up, Stall on the virtual clock, Connect/Disconnect
//   (no-ops), CopyMem/SetMem, Exit;
// - one PCI Root Bridge I/O per root bridge, one PCI I/O per function, DMA
//   through the simulated IOMMU (sim/iommu.h);
// - Loaded Image and Shell Parameters on the image handle, the Shell protocol
//   (environment, `type FILE`, files of the current directory), the HII
//   database protocol when the bench says the firmware has it;
// - the configuration table with ACPI RSDP -> RSDT/XSDT -> MCFG, and the
//   memory-mapped configuration space (ECAM) the MCFG describes.
//
// Only one Platform exists at a time (boot services carry no context pointer).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/device_model.h"
#include "sim/devices.h"
#include "uefi/uefi.h"

namespace sim {

class Platform {
 public:
  // Reads BENCH/machine.json, builds the device models and the firmware.
  // `args` are the tool's arguments as the Shell gives them (args[0] is the
  // program name). nullptr with a message on failure. `missing`: what a
  // controller's NVM file that does not exist is (the host tool refuses it).
  static std::unique_ptr<Platform> Create(const std::filesystem::path &bench_dir, const std::vector<std::string> &args,
                                          std::string *error, MissingNvm missing = MissingNvm::kMake);
  // Builds from a machine description held in memory (the bench directory
  // still holds the NVM files).
  static std::unique_ptr<Platform> CreateFromMachine(const std::filesystem::path &bench_dir,
                                                     const nlohmann::json &machine,
                                                     const std::vector<std::string> &args, std::string *error,
                                                     MissingNvm missing = MissingNvm::kMake);
  ~Platform();
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;

  // The live platform, or nullptr.
  static Platform *Current();

  EFI_HANDLE ImageHandle() const;
  EFI_SYSTEM_TABLE *SystemTable() const;

  Clock &clock();
  Devices &devices();

  // Saves every controller's state into the bench (end of a run).
  bool Save(std::string *error);
  // Drops every controller's volatile state.
  void PowerCycle();

  // Statistics of the run so far (the TESSALINE_SIM_STATS document).
  nlohmann::json StatsJson() const;

  // DMA accesses that found no live mapping, or happened with bus mastering
  // disabled, or buffers freed while mapped; each with a line of explanation.
  uint64_t DmaFaultCount() const;
  std::vector<std::string> DmaFaults() const;

  // What the tool left allocated: pool blocks, pages, DMA buffers and
  // mappings, one line each (empty when everything was given back).
  std::vector<std::string> Leaks() const;
  size_t PoolBlocksOutstanding() const;
  // FreePool/FreePages/FreeBuffer/Unmap calls with something the firmware
  // never handed out.
  uint64_t BadFrees() const;
  // BAR accesses while the function's decoding was disabled in its command
  // register (they read all ones and are dropped).
  uint64_t DecodeDisabledAccesses() const;

  // The Shell's command execution, as the Shell protocol's Execute does it:
  // `type FILE...` prints the files to stdout; anything else is unsupported.
  // Returns the Execute status; *command_status gets the command's own.
  EFI_STATUS ExecuteShellCommand(const std::string &command_line, EFI_STATUS *command_status);

  // Called by the boot service Exit (the host launcher ends the process there).
  void SetExitHandler(std::function<void(EFI_STATUS)> handler);

  // The physical address of the ECAM window of a segment (0 when none), for
  // tests that check what the OS layer reads there.
  uint64_t EcamBase(uint32_t segment) const;

  struct Impl;

 private:
  friend Impl *CurrentImpl();
  Platform();
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
