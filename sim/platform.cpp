/*
 * Builds and tears down the one simulated machine that can run at a time, and keeps its
 * firmware-side state. Creation parses the machine description, builds the devices, makes the
 * platform current and then runs Build, which parses faults, places BARs, fills the firmware
 * tables and publishes the protocols, in that order. Firmware entry points find the state through
 * CurrentImpl and a FirmwareEntry held for the length of the call. Handles and protocol interfaces
 * are raw pointers into objects the platform owns, so they end with it. The remaining methods
 * report allocations, leaks and bad frees to whoever drives the simulation.
 */
#include "sim/platform.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "sim/low_memory.h"
#include "sim/platform_internal.h"
#include "sim/timestamp.h"

namespace sim {

namespace {

// Set by CreateFromMachine before Build runs and cleared by the destructor. Non-null means that
// another platform cannot be created yet.
Platform *g_platform = nullptr;

// The windows from which BARs without an address are placed; the ends are exclusive.
// InitRootBridge reports the same ranges to drivers, so the two have to change together.
constexpr uint64_t kMemoryWindowBase = 0x80000000ull;
constexpr uint64_t kMemoryWindowEnd = 0xF0000000ull;
constexpr uint64_t kIoWindowBase = 0x2000;
constexpr uint64_t kIoWindowEnd = 0x10000;

const EFI_GUID kPciIoGuid = EFI_PCI_IO_PROTOCOL_GUID;
const EFI_GUID kRootBridgeGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
const EFI_GUID kHiiDatabaseGuid = EFI_HII_DATABASE_PROTOCOL_GUID;
const EFI_GUID kLoadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
const EFI_GUID kShellParametersGuid = EFI_SHELL_PARAMETERS_PROTOCOL_GUID;
const EFI_GUID kShellGuid = EFI_SHELL_PROTOCOL_GUID;

// A fault without a "status" takes the fallback. An unknown name, or a status that is not text,
// returns false with `*status` unwritten, so the caller can reject the configuration rather than
// inject the wrong error.
bool StatusByName(const nlohmann::json &fault, EFI_STATUS fallback, EFI_STATUS *status) {
  if (!fault.contains("status")) {
    *status = fallback;
    return true;
  }
  // clang-format off
  static const std::pair<const char *, EFI_STATUS> kNames[] = {
      {"device-error", EFI_DEVICE_ERROR},         {"unsupported", EFI_UNSUPPORTED},
      {"invalid-parameter", EFI_INVALID_PARAMETER}, {"out-of-resources", EFI_OUT_OF_RESOURCES},
      {"not-found", EFI_NOT_FOUND},
  };
  // clang-format on
  const std::string name = fault["status"].is_string() ? fault["status"].get<std::string>() : "";
  for (const auto &[text, value] : kNames) {
    if (name == text) {
      *status = value;
      return true;
    }
  }
  return false;
}

// Yields -1 when the count is absent or not a number, which the code that consumes faults treats
// as lasting for good. An explicit 0 gives a fault that does not fire.
int64_t CountOf(const nlohmann::json &fault) {
  uint64_t count;
  if (fault.contains("count") && JsonToNumber(fault["count"], &count)) return static_cast<int64_t>(count);
  return -1;
}

struct Range {
  uint64_t base, size;
};

// Ranges are half-open, so neighbours may touch: 0x1000 bytes at 0x80000000 and another 0x1000 at
// 0x80001000 do not overlap.
bool Overlaps(const std::vector<Range> &ranges, uint64_t base, uint64_t size) {
  for (const Range &range : ranges) {
    if (base < range.base + range.size && range.base < base + size) return true;
  }
  return false;
}

}  // namespace

Platform::Impl *CurrentImpl() { return g_platform != nullptr ? g_platform->impl_.get() : nullptr; }

// Remembers the platform for the whole call and counts nesting, so the destructor lowers the same
// counter that was raised. With no platform running, `get()` is null and entry points return
// EFI_NOT_READY.
FirmwareEntry::FirmwareEntry() : impl_(CurrentImpl()) {
  if (impl_ != nullptr) ++impl_->entry_depth;
}

FirmwareEntry::~FirmwareEntry() {
  if (impl_ != nullptr) --impl_->entry_depth;
}

Platform::Platform() : impl_(std::make_unique<Impl>()) {}

Platform::~Platform() {
  // Teardown applies to the platform that became current, including one whose Build failed
  // halfway. Memory a driver leaked is released here too, so it does not outlive the simulation.
  if (g_platform == this) {
    impl_->ReleaseShell();
    impl_->ReleaseAcpiAndEcam();
    for (auto &[block, size] : impl_->pool) std::free(block);
    for (auto &[address, count] : impl_->pages) UnmapLowPages(reinterpret_cast<void *>(address), count * kPageSize);
    // The timestamp clock belongs to `devices`, which is destroyed after this body, so it has to
    // be detached first.
    SetTimestampClock(nullptr);
    g_platform = nullptr;
  }
}

std::unique_ptr<Platform> Platform::Create(const std::filesystem::path &bench_dir, const std::vector<std::string> &args,
                                           std::string *error, MissingNvm missing) {
  MachineConfig machine;
  nlohmann::json raw;
  // The raw JSON is passed on rather than the parsed result, so both ways of creating a platform
  // go through the same parsing in CreateFromMachine.
  if (!LoadMachine(bench_dir, &machine, &raw, error)) return nullptr;
  std::unique_ptr<Platform> platform = CreateFromMachine(bench_dir, raw, args, error, missing);
  // What the bench's file asks for and cannot have is said with the file's name.
  if (platform == nullptr && error->find((bench_dir / "machine.json").string()) == std::string::npos)
    *error = (bench_dir / "machine.json").string() + ": " + *error;
  return platform;
}

std::unique_ptr<Platform> Platform::CreateFromMachine(const std::filesystem::path &bench_dir,
                                                      const nlohmann::json &machine_json,
                                                      const std::vector<std::string> &args, std::string *error,
                                                      MissingNvm missing) {
  // Firmware callbacks carry no platform argument and rely on the global, so a second instance
  // could not be told apart from the first.
  if (g_platform != nullptr) {
    *error = "another simulated platform is running";
    return nullptr;
  }
  MachineConfig machine;
  if (!ParseMachine(machine_json, &machine, error)) return nullptr;
  std::unique_ptr<Devices> devices = Devices::Build(bench_dir, std::move(machine), error, missing);
  if (devices == nullptr) return nullptr;
  std::unique_ptr<Platform> platform(new Platform());
  platform->impl_->bench_dir = bench_dir;
  platform->impl_->devices = std::move(devices);
  // Must precede Build, because code that runs during the build may look the platform up through
  // CurrentImpl, and because the destructor cleans up only the current platform.
  g_platform = platform.get();
  SetTimestampClock(&platform->impl_->devices->clock());
  // On failure the destructor takes down what was built.
  if (!platform->impl_->Build(args, error)) return nullptr;
  return platform;
}

Platform *Platform::Current() { return g_platform; }
EFI_HANDLE Platform::ImageHandle() const { return impl_->image_handle; }
EFI_SYSTEM_TABLE *Platform::SystemTable() const { return &impl_->system_table; }
Clock &Platform::clock() { return impl_->devices->clock(); }
Devices &Platform::devices() { return *impl_->devices; }

bool Platform::Save(std::string *error) {
  FirmwareEntry entry;  // collects ECAM writes still pending
  return impl_->devices->Save(error);
}

void Platform::PowerCycle() { impl_->devices->PowerCycle(); }

nlohmann::json Platform::StatsJson() const {
  // Starts from the devices' own statistics and adds the firmware's counters. `allocation_sizes`
  // lists requests in order, including those an injected fault refused.
  nlohmann::json stats = impl_->devices->StatsJson();
  stats["pool_blocks_outstanding"] = impl_->pool.size();
  stats["allocations"] = {{"pool", impl_->pool_allocations}, {"dma", impl_->dma_allocations}};
  stats["allocation_sizes"] = impl_->allocation_sizes;
  stats["bad_frees"] = impl_->bad_frees;
  stats["decode_disabled_accesses"] = impl_->decode_disabled;
  return stats;
}

uint64_t Platform::DmaFaultCount() const { return impl_->devices->dma().FaultCount(); }
std::vector<std::string> Platform::DmaFaults() const { return impl_->devices->dma().Faults(); }
size_t Platform::PoolBlocksOutstanding() const { return impl_->pool.size(); }
uint64_t Platform::BadFrees() const { return impl_->bad_frees; }
uint64_t Platform::DecodeDisabledAccesses() const { return impl_->decode_disabled; }

// An empty result means that no pool block, page range, DMA buffer or DMA mapping is outstanding.
// Pool and page leaks get a line apiece, DMA leaks a line per kind with the count.
std::vector<std::string> Platform::Leaks() const {
  std::vector<std::string> lines;
  char line[160];
  for (const auto &[block, size] : impl_->pool) {
    std::snprintf(line, sizeof line, "pool block of %zu bytes at %p", size, block);
    lines.push_back(line);
  }
  for (const auto &[address, count] : impl_->pages) {
    std::snprintf(line, sizeof line, "%zu pages at 0x%" PRIxPTR, count, address);
    lines.push_back(line);
  }
  const DmaSpace &dma = impl_->devices->dma();
  if (dma.LiveBuffers() != 0) lines.push_back(std::to_string(dma.LiveBuffers()) + " DMA buffers not freed");
  if (dma.LiveMappings() != 0) lines.push_back(std::to_string(dma.LiveMappings()) + " DMA mappings not unmapped");
  return lines;
}

EFI_STATUS Platform::ExecuteShellCommand(const std::string &command_line, EFI_STATUS *command_status) {
  FirmwareEntry entry;
  return impl_->Execute(Utf8ToUtf16(command_line), command_status);
}

void Platform::SetExitHandler(std::function<void(EFI_STATUS)> handler) { impl_->exit_handler = std::move(handler); }

// Zero means that the segment has no ECAM window.
uint64_t Platform::EcamBase(uint32_t segment) const {
  for (const EcamWindow &window : impl_->ecam) {
    if (window.segment == segment) return reinterpret_cast<uintptr_t>(window.base);
  }
  return 0;
}

// The handle is the address of the record itself. Records are held by unique_ptr, so the handle
// stays valid when the vector grows.
EFI_HANDLE Platform::Impl::NewHandle(const std::string &name) {
  handles.push_back(std::make_unique<HandleRecord>());
  handles.back()->name = name;
  return handles.back().get();
}

void Platform::Impl::Install(EFI_HANDLE handle, const EFI_GUID &guid, void *interface) {
  // Casts without a lookup, so the handle must come from NewHandle. The interface is stored as a
  // bare pointer, and whatever it points to has to outlive the record.
  static_cast<HandleRecord *>(handle)->protocols.push_back({guid, interface});
}

// Compares addresses without dereferencing the argument, so a stale or made-up handle simply
// yields null.
HandleRecord *Platform::Impl::FindHandle(EFI_HANDLE handle) {
  for (const auto &record : handles) {
    if (record.get() == handle) return record.get();
  }
  return nullptr;
}

void Platform::Impl::Tick() { devices->Tick(); }

// Records the request before deciding on it, then returns false if an injected fault wants it
// refused. Callers ask before allocating.
bool Platform::Impl::CountAllocation(bool dma, uint64_t size) {
  ++(dma ? dma_allocations : pool_allocations);
  allocation_sizes.push_back(size);
  bool granted = true;
  for (AllocationFault &fault : allocation_faults) {
    // The increment stands left of `&& granted`, so each matching fault counts the request even
    // when an earlier one has refused it. With `nth` 3, the third matching request fails and the
    // fourth succeeds again.
    if (dma ? fault.dma : fault.pool) granted = ++fault.counted != fault.nth && granted;
  }
  return granted;
}

namespace {

// The faults machine.json gives the firmware's own services.
bool ParseFirmwareFaults(Platform::Impl &impl, const MachineConfig &machine, std::string *error) {
  for (const nlohmann::json &fault : machine.faults) {
    FaultEntry checked;
    if (!ParseFault(fault, "firmware", &checked, error)) {
      *error = "firmware fault " + fault.dump() + ": " + *error;
      return false;
    }
    const std::string kind = checked.kind();
    if (kind == "locate-handle-error") {
      LocateHandleFault entry;
      entry.service = fault.value("service", std::string("LocateHandleBuffer"));
      const std::string protocol = fault.value("protocol", std::string("any"));
      entry.any_protocol = protocol == "any";
      if (protocol == "pci-io") entry.protocol = kPciIoGuid;
      if (protocol == "root-bridge") entry.protocol = kRootBridgeGuid;
      entry.remaining = CountOf(fault);
      // Unknown services, protocols and statuses are turned down here, since a misspelt fault that
      // never fired would make a test pass for no reason.
      if ((entry.service != "LocateHandleBuffer" && entry.service != "LocateHandle") ||
          (protocol != "any" && protocol != "pci-io" && protocol != "root-bridge") ||
          !StatusByName(fault, EFI_DEVICE_ERROR, &entry.status)) {
        *error = "fault " + fault.dump() +
                 ": \"service\" is LocateHandleBuffer or LocateHandle, \"protocol\" any, pci-io or root-bridge";
        return false;
      }
      impl.locate_faults.push_back(entry);
    } else if (kind == "root-bridge-configuration-error") {
      impl.bridge_configuration_error = true;
    } else if (kind == "alloc-fail") {
      const std::string memory = checked.Word("memory");
      AllocationFault entry;
      entry.nth = checked.Number("nth");
      // Leaving out one kind of memory selects the other. "dma" counts DMA buffers alone, "pool"
      // pool blocks alone, and any other accepted word counts both in one shared sequence.
      entry.pool = memory != "dma";
      entry.dma = memory != "pool";
      impl.allocation_faults.push_back(entry);
    } else {
      *error = "firmware fault " + fault.dump() +
               ": kinds are locate-handle-error, root-bridge-configuration-error and alloc-fail";
      return false;
    }
  }
  return true;
}

// The faults of one function's PCI I/O protocol.
bool ParseFunctionFaults(PciFunctionState *function, std::string *error) {
  // Takes the kinds that PCI I/O itself acts on; other kinds are passed over here without an
  // error.
  for (const nlohmann::json &fault : function->config->faults) {
    const std::string kind = fault.value("kind", std::string());
    if (kind == "config-read-error") {
      ConfigReadFault entry;
      uint64_t offset;
      // Without a usable offset the fault applies to reads anywhere in the configuration space.
      if (fault.contains("offset") && JsonToNumber(fault["offset"], &offset)) {
        entry.has_offset = true;
        entry.offset = static_cast<uint32_t>(offset);
      }
      entry.remaining = CountOf(fault);
      if (!StatusByName(fault, EFI_DEVICE_ERROR, &entry.status)) {
        *error = "function " + function->config->location + ": bad fault status";
        return false;
      }
      function->config_read_faults.push_back(entry);
    } else if (kind == "map-error") {
      // Without a count this becomes -1, so PciIoMap fails each time.
      function->map_errors = CountOf(fault);
    } else if (kind == "short-map") {
      function->short_map = true;
    }
  }
  return true;
}

// The address ranges BARs hold so far, memory and I/O apart.
struct TakenRanges {
  // Memory and I/O are separate address spaces, so equal numbers in the two do not collide.
  std::vector<Range> memory, io;
  std::vector<Range> &Of(const BarInfo &info) { return info.io ? io : memory; }
};

// Takes a function's BARs as its model offers them; those the bench gives an
// address keep it, and must not overlap one taken before.
bool TakeFixedBars(PciFunctionState *function, TakenRanges *taken, std::string *error) {
  for (int bar = 0; bar < 6; ++bar) {
    BarInfo info = function->model->Bar(bar);
    if (!info.present) continue;
    // A base of zero stands for "not placed yet". Such a BAR is stored without reserving a range,
    // and PlaceFreeBars picks it up later.
    if (info.base != 0) {
      std::vector<Range> &ranges = taken->Of(info);
      if (Overlaps(ranges, info.base, info.size)) {
        *error = "function " + function->config->location + ": BAR " + std::to_string(bar) + " overlaps another";
        return false;
      }
      ranges.push_back({info.base, info.size});
    }
    function->bars[bar] = info;
    // A 64-bit BAR takes two slots, and the second holds the upper half of the address, so it must
    // not be read as a BAR of its own.
    if (info.is64) ++bar;
  }
  return true;
}

// Places the BARs without an address at the first aligned room of their
// window, around every BAR placed before.
bool PlaceFreeBars(PciFunctionState *function, TakenRanges *taken, std::string *error) {
  for (int bar = 0; bar < 6; ++bar) {
    BarInfo &info = function->bars[bar];
    if (!info.present || info.base != 0) continue;
    std::vector<Range> &ranges = taken->Of(info);
    // A BAR is aligned to its own size, with a floor of 4 bytes for I/O and a page for memory, so
    // small memory BARs do not share a page.
    const uint64_t alignment = std::max<uint64_t>(info.size, info.io ? 4 : kPageSize);
    uint64_t base = info.io ? kIoWindowBase : kMemoryWindowBase;
    const uint64_t end = info.io ? kIoWindowEnd : kMemoryWindowEnd;
    // Rounds up to the alignment, after which the search moves in whole alignment steps. If a
    // 0x1000-byte BAR sits at 0x80000000, a 0x4000-byte one is tried there, overlaps, and goes to
    // 0x80004000.
    base = (base + alignment - 1) / alignment * alignment;
    while (base + info.size <= end && Overlaps(ranges, base, info.size)) base += alignment;
    if (base + info.size > end) {
      *error = "function " + function->config->location + ": no room for BAR " + std::to_string(bar);
      return false;
    }
    // `info` refers to the entry in `bars`, so this updates what BarAccess and BusAccess use.
    // Recording the range keeps the next BAR, of this function or a later one, off it.
    info.base = base;
    ranges.push_back({base, info.size});
  }
  return true;
}

// Writes the placed BARs into the function's configuration space and turns
// on decoding, as the firmware leaves it after enumeration; bus mastering is
// for the driver to ask for.
void EnableDecoding(PciFunctionState *function) {
  uint16_t command = 0;
  for (int bar = 0; bar < 6; ++bar) {
    const BarInfo &info = function->bars[bar];
    if (!info.present) continue;
    // BAR registers start at 0x10, four bytes apart, so BAR 2 is at 0x18 and, if it is 64-bit, its
    // upper half at 0x1C.
    function->model->ConfigWrite(0x10 + 4 * bar, 4, static_cast<uint32_t>(info.base));
    if (info.is64) function->model->ConfigWrite(0x14 + 4 * bar, 4, static_cast<uint32_t>(info.base >> 32));
    command |= info.io ? 0x1 : 0x2;
    function->attributes |= info.io ? EFI_PCI_IO_ATTRIBUTE_IO : EFI_PCI_IO_ATTRIBUTE_MEMORY;
  }
  if (command != 0) {
    const uint32_t old = function->model->ConfigRead(0x04, 2);
    // The decode bits are added to the old command value after the addresses are written, so the
    // function does not decode at an unset address. A function without BARs keeps its register
    // unchanged.
    function->model->ConfigWrite(0x04, 2, old | command);
  }
}

// The system table, the console, the boot services, the loaded image and the
// Shell's protocols.
void InitFirmwareTables(Platform::Impl &impl, const MachineConfig &machine, const std::vector<std::string> &args) {
  impl.InitConsole();
  impl.InitBootServices();
  EFI_SYSTEM_TABLE &system_table = impl.system_table;
  // The system table holds just a pointer to the vendor text, so the UTF-16 copy is kept in `impl`
  // and must not be changed afterwards.
  impl.firmware_vendor = Utf8ToUtf16(machine.firmware.vendor);
  system_table.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table.Hdr.Revision = machine.firmware.revision;
  system_table.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  system_table.FirmwareVendor = impl.firmware_vendor.data();
  system_table.FirmwareRevision = 0x00010000;
  system_table.ConsoleOutHandle = impl.NewHandle("console output");
  system_table.ConOut = &impl.con_out;
  system_table.StandardErrorHandle = impl.NewHandle("standard error");
  system_table.StdErr = &impl.std_err;
  system_table.BootServices = &impl.boot_services;

  // The image handle carries the loaded image and the Shell parameters, and InitRootBridge uses it
  // as the parent handle, so it has to be made before the bridges.
  impl.image_handle = impl.NewHandle("image");
  EFI_LOADED_IMAGE_PROTOCOL &loaded_image = impl.loaded_image;
  loaded_image.Revision = 0x1000;
  loaded_image.SystemTable = &system_table;
  loaded_image.ImageCodeType = EfiLoaderCode;
  loaded_image.ImageDataType = EfiLoaderData;
  impl.Install(impl.image_handle, kLoadedImageGuid, &loaded_image);
  impl.InitShell(args);
  impl.Install(impl.image_handle, kShellParametersGuid, &impl.shell_parameters);
  impl.Install(impl.NewHandle("shell"), kShellGuid, &impl.shell);
  // The HII database is optional in the machine description; without it, drivers have to cope with
  // a lookup that finds nothing.
  if (machine.firmware.hii) impl.Install(impl.NewHandle("HII database"), kHiiDatabaseGuid, impl.hii_database);
}

}  // namespace

bool Platform::Impl::Build(const std::vector<std::string> &args, std::string *error) {
  // The configuration is owned by `devices`. Each function keeps a pointer into
  // `machine.functions`, so that list must not be resized while the platform lives.
  const MachineConfig &machine = devices->machine();
  if (!ParseFirmwareFaults(*this, machine, error)) return false;

  // Every fixed BAR is taken before any free one is placed, so that the free
  // ones go around all of them.
  TakenRanges taken;
  for (size_t i = 0; i < machine.functions.size(); ++i) {
    auto function = std::make_unique<PciFunctionState>();
    function->index = i;
    function->config = &machine.functions[i];
    function->controller = devices->ControllerOfFunction(i);
    function->model = devices->FunctionOf(i);
    // On failure the function under construction is dropped, and CreateFromMachine then destroys
    // the platform with what was built so far.
    if (!ParseFunctionFaults(function.get(), error) || !TakeFixedBars(function.get(), &taken, error)) return false;
    functions.push_back(std::move(function));
  }
  for (auto &function : functions) {
    if (!PlaceFreeBars(function.get(), &taken, error)) return false;
    EnableDecoding(function.get());
  }

  InitFirmwareTables(*this, machine, args);
  if (!BuildAcpiAndEcam(error)) return false;
  // The table's address is taken after BuildAcpiAndEcam, since entries added later could move the
  // vector and leave the system table with a dangling pointer.
  system_table.NumberOfTableEntries = configuration_table.size();
  system_table.ConfigurationTable = configuration_table.empty() ? nullptr : configuration_table.data();

  for (const RootBridgeConfig &config : machine.root_bridges) {
    auto bridge = std::make_unique<RootBridgeInstance>();
    bridge->config = config;
    bridge->handle = NewHandle("root bridge");
    // The protocol is filled in before Install makes it discoverable. Moving the unique_ptr into
    // `bridges` afterwards does not move the object, so the installed pointer stays good.
    InitRootBridge(bridge.get());
    Install(bridge->handle, kRootBridgeGuid, &bridge->protocol);
    bridges.push_back(std::move(bridge));
  }
  // PCI I/O is published last, when BARs have addresses and decoding is on, so a driver that finds
  // a handle can use the function at once.
  for (auto &function : functions) {
    function->handle = NewHandle("PCI function " + function->config->location);
    InitPciIo(function.get());
    Install(function->handle, kPciIoGuid, &function->pci_io.protocol);
  }
  return true;
}

}  // namespace sim
