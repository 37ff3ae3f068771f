// The simulated firmware's inner state, shared by the files that implement
// its services (boot services, PCI protocols, ACPI/ECAM, Shell).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/devices.h"
#include "sim/platform.h"
#include "uefi/uefi.h"

namespace sim {

struct HandleRecord {
  std::string name;  // for messages
  std::vector<std::pair<EFI_GUID, void *>> protocols;
  void *Find(const EFI_GUID &guid) const {
    for (const auto &[id, interface] : protocols) {
      if (EfiGuidEqual(&id, &guid)) return interface;
    }
    return nullptr;
  }
};

struct PciFunctionState;

// Protocol instances start with the protocol structure, so `This` leads back
// to the instance.
struct PciIoInstance {
  EFI_PCI_IO_PROTOCOL protocol;
  PciFunctionState *function;
};

struct RootBridgeInstance {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL protocol;
  RootBridgeConfig config;
  std::vector<uint8_t> descriptors;  // what Configuration hands out
  EFI_HANDLE handle = nullptr;
};

// A failing configuration read: every read (or every read that covers
// `offset`), `remaining` more times (-1: always).
struct ConfigReadFault {
  bool has_offset = false;
  uint32_t offset = 0;
  int64_t remaining = -1;
  EFI_STATUS status = EFI_DEVICE_ERROR;
};

struct PciFunctionState {
  size_t index = 0;  // into machine().functions
  const FunctionConfig *config = nullptr;
  size_t controller = 0;
  FunctionModel *model = nullptr;
  std::array<BarInfo, 6> bars{};  // as assigned
  EFI_HANDLE handle = nullptr;
  PciIoInstance pci_io{};
  uint64_t attributes = 0;

  // ECAM: this function's 4 KiB in the segment's window (kept inaccessible:
  // every access faults and reaches the model).
  uint8_t *ecam = nullptr;

  std::vector<ConfigReadFault> config_read_faults;
  int64_t map_errors = 0;  // Map calls still to fail (-1: all)
  bool short_map = false;
};

struct EcamWindow {
  uint32_t segment = 0;
  uint32_t bus_max = 0;
  uint8_t *base = nullptr;
  size_t bytes = 0;
};

// An allocation fault: the N-th allocation of the run (counted from 1 over
// the kinds it names) fails with EFI_OUT_OF_RESOURCES, once. Pool memory is
// AllocatePool and AllocatePages; DMA memory is PCI I/O AllocateBuffer.
struct AllocationFault {
  bool pool = true;
  bool dma = true;
  uint64_t nth = 0;
  uint64_t counted = 0;  // allocations of its kinds so far
};

struct LocateHandleFault {
  std::string service;  // "LocateHandleBuffer" or "LocateHandle"
  bool any_protocol = true;
  EFI_GUID protocol{};
  int64_t remaining = -1;
  EFI_STATUS status = EFI_DEVICE_ERROR;
};

struct ShellFile {
  int fd = -1;
  bool writable = false;
  bool directory = false;
  bool console = false;    // StdIn/StdOut/StdErr of the Shell Parameters
  int console_stream = 0;  // 1 stdout, 2 stderr
  std::filesystem::path path;
  std::vector<std::string> entries;  // a directory's names, read at open
  size_t next_entry = 0;
};

struct Platform::Impl {
  std::filesystem::path bench_dir;
  std::unique_ptr<Devices> devices;
  std::vector<std::unique_ptr<PciFunctionState>> functions;
  std::vector<std::unique_ptr<RootBridgeInstance>> bridges;
  std::vector<std::unique_ptr<HandleRecord>> handles;

  EFI_SYSTEM_TABLE system_table{};
  EFI_BOOT_SERVICES boot_services{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL std_err{};
  std::u16string firmware_vendor;
  std::vector<EFI_CONFIGURATION_TABLE> configuration_table;

  EFI_HANDLE image_handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL loaded_image{};
  EFI_SHELL_PARAMETERS_PROTOCOL shell_parameters{};
  std::vector<std::u16string> argv_text;
  std::vector<CHAR16 *> argv;
  EFI_SHELL_PROTOCOL shell{};
  std::map<std::u16string, std::u16string> environment;
  std::u16string environment_names;  // GetEnv(NULL) answer
  std::u16string current_directory;
  std::map<void *, std::unique_ptr<ShellFile>> files;
  ShellFile console_files[3];
  uint8_t hii_database[16] = {};  // published, never called

  // ACPI tables (one low page) and the legacy BIOS area.
  uint8_t *acpi_page = nullptr;
  bool legacy_area_mapped = false;
  std::vector<EcamWindow> ecam;

  std::map<void *, size_t> pool;      // block -> size
  std::map<uintptr_t, size_t> pages;  // AllocatePages: address -> pages
  std::map<uintptr_t, EFI_MEMORY_TYPE> page_types;
  uint64_t bad_frees = 0;
  uint64_t decode_disabled = 0;

  std::vector<LocateHandleFault> locate_faults;
  std::vector<AllocationFault> allocation_faults;
  uint64_t pool_allocations = 0;  // every pool and page allocation asked for
  uint64_t dma_allocations = 0;   // every DMA buffer asked for
  // The size of every allocation asked for, in order (DMA buffers in bytes):
  // where a run's allocations repeat (a loop, a second open of the same
  // adapter) the sizes repeat.
  std::vector<uint64_t> allocation_sizes;
  // Counts one allocation of `size` bytes; false when an allocation fault
  // fails it.
  bool CountAllocation(bool dma, uint64_t size);
  bool bridge_configuration_error = false;

  std::function<void(EFI_STATUS)> exit_handler;
  int entry_depth = 0;

  // platform.cpp
  bool Build(const std::vector<std::string> &args, std::string *error);
  EFI_HANDLE NewHandle(const std::string &name);
  void Install(EFI_HANDLE handle, const EFI_GUID &guid, void *interface);
  HandleRecord *FindHandle(EFI_HANDLE handle);
  void Tick();

  // acpi_ecam.cpp
  bool BuildAcpiAndEcam(std::string *error);
  void ReleaseAcpiAndEcam();
  // Makes the functions' ECAM pages fault on access and installs the handler
  // that serves each access from the model.
  void ProtectEcam();
  // The function whose ECAM page holds `address`, with the byte offset in it.
  PciFunctionState *EcamFunction(uint64_t address, uint32_t *offset);
  // A dword read through ECAM (all ones when the platform fails reads for good).
  uint32_t EcamLoad(PciFunctionState *function, uint32_t offset);
  // Whether [address, address + bytes) is host memory the firmware owns
  // (tables, ECAM, pages, DMA buffers): the root bridge reaches it directly.
  bool IsFirmwareMemory(uint64_t address, uint64_t bytes) const;

  // pci_protocols.cpp
  void InitPciIo(PciFunctionState *function);
  void InitRootBridge(RootBridgeInstance *bridge);
  PciFunctionState *FindFunction(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function);
  // Configuration access through any path; false when a fault fails it.
  EFI_STATUS ConfigRead(PciFunctionState *function, uint32_t offset, int width, uint32_t *value);
  void ConfigWrite(PciFunctionState *function, uint32_t offset, int width, uint32_t value);
  // A memory or I/O access by absolute address on a segment.
  EFI_STATUS BusAccess(uint32_t segment, bool io, bool write, uint64_t address, int width, uint64_t *value);
  EFI_STATUS BarAccess(PciFunctionState *function, int bar, bool write, uint64_t offset, int width, uint64_t *value);

  // boot_services.cpp
  void InitBootServices();
  void InitConsole();

  // shell.cpp
  void InitShell(const std::vector<std::string> &args);
  void ReleaseShell();
  EFI_STATUS Execute(const std::u16string &command_line, EFI_STATUS *command_status);
};

// The live platform's state (one at a time); services reach it here.
Platform::Impl *CurrentImpl();

// Every firmware service runs inside one of these (it tracks the nesting depth).
class FirmwareEntry {
 public:
  FirmwareEntry();
  ~FirmwareEntry();
  Platform::Impl *operator->() const { return impl_; }
  Platform::Impl *get() const { return impl_; }

 private:
  Platform::Impl *impl_;
};

// UTF-8 <-> UTF-16 for the Shell and the console.
std::u16string Utf8ToUtf16(const std::string &text);
std::string Utf16ToUtf8(const CHAR16 *text, size_t length);
std::string Utf16ToUtf8(const std::u16string &text);
size_t Length16(const CHAR16 *text);

}  // namespace sim
