// The simulated X710 controller and its PCI functions (model name "x710").
// Registers: x710_regs.h; rings: aq_ring.h (shared with the E810); firmware
// commands: x710_firmware.h (the switch: x710_switch.h); NVM: aq_nvm.h with x710_factory_image.h;
// faults: aq_faults.h.
//
// Model-specific keys of a machine.json function entry (all optional):
//   "nvm_blank": true           a newly created flash is erased throughout (no
//                               firmware runs; flash: x710_flash.h)
//   "nvm_blank": "no-firmware"  a newly created flash holds the factory
//                               shadow-RAM bank (versions, MAC chain) but no
//                               firmware image: the controller comes up blank
//                               and software programs it itself
//   "nvm_layout": "flat"        a newly created flash has the flat layout
//                               (x710_factory_image.h); default "structured"
//   "fw_version": "8.3", "api_version": "1.9"   what get-version answers
//   "lockdown": 3               firmware lock-down: bit 0 supported, bit 1
//                               locked down (capability 0xF2 version 2,
//                               AltRAM dword 27)
//   "flex10": {"mode": 1, "status": 1}   Flex10 capability 0xF1 (version 2:
//                               enabled and capable) with its mode and status;
//                               configuration done clears status bit 0
//   "registers": {"0x83048": "0x000B0000"}      initial values of registers
//                               the model does not drive itself
//   "bars": [...]               BAR layout instead of the family's (pci_model.h;
//                               default: BAR 0 16 MiB, the registers and then
//                               the flash window, BAR 3 the MSI-X table)
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_controller.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_nvm.h"
#include "sim/models/common/aq_ring.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/x710/x710_factory_image.h"
#include "sim/models/x710/x710_flash.h"
#include "sim/models/x710/x710_firmware.h"
#include "sim/models/x710/x710_regs.h"
#include "sim/models/x710/x710_reset.h"
#include "sim/models/x710/x710_device_cmds.h"
#include "sim/models/x710/x710_link.h"
#include "sim/models/x710/x710_nvm_config.h"
#include "sim/models/x710/x710_switch.h"

namespace sim::x710 {

class Controller;

class Function : public aq::FunctionBase {
 public:
  // `bars`: the function's BAR layout (FamilyBars, or the entry's own).
  Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index,
           size_t function_count);
  // BAR 0 the registers followed by the flash window, kMsixBar the MSI-X table.
  static std::vector<BarRequest> FamilyBars();

  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override;
  void Advance(uint64_t now_us) override;
  void Reset() override;
  // Another agent takes this function's Tools queue.
  void TakeToolsQueueForeign();
  // A register write the firmware makes for this function (its debug
  // register write): protected registers take it.
  void FirmwareWriteRegister(uint32_t offset, uint32_t value);
  // A PF reset: the function's admin-queue rings go down.
  void ResetQueues();

 protected:
  bool OtherMemRead(int bar, uint64_t offset, int width, uint64_t *value) override;
  bool OtherMemWrite(int bar, uint64_t offset, int width, uint64_t value) override;
  bool ApplyPreset(uint32_t offset, uint32_t value) override;

 private:
  bool ReadFixed(uint32_t offset, uint32_t *value);
  bool WriteFixed(uint32_t offset, uint32_t value);
  void WriteSrCtl(uint32_t value);
  void CompleteSrCtl();

  Controller *controller_;
  uint32_t port_;
  size_t function_count_;
  PciConfigSpace config_;
  std::unique_ptr<aq::ControlQueue> pf_queue_, tools_queue_;
  uint32_t srctl_ = kSrCtlDone;
  uint32_t srdata_ = 0;
  uint64_t srctl_due_us_ = 0;  // a started access completes at this time
  bool srctl_busy_ = false;
  uint32_t tools_pf_ = 0;
  uint32_t fw_debug_ = 0;
  bool firmware_write_ = false;
  CsrConfigWindow csr_;
};

class Controller : public aq::ControllerBase {
 public:
  Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context);
  // Checks the machine.json keys and the NVM file; false with a message.
  bool Open(std::string *error);

  x710::Function &function(size_t index) { return static_cast<x710::Function &>(base_function(index)); }
  x710::Firmware &firmware() { return *firmware_; }
  FlashController &flash() { return *flash_; }
  // Shadow-RAM size in words as the NVM reports it (512 << size code).
  uint32_t SrSizeCode() const;
  uint32_t SrWords() const { return 512u << SrSizeCode(); }
  Resets &resets() { return *resets_; }
  Ports &ports() { return *ports_; }
  DeviceCommands &device_commands() { return *device_commands_; }
  x710::Switch &switch_model() { return *switch_; }
  NvmConfig &nvm_config() { return *nvm_config_; }
  // The port of a function (by its index).
  uint32_t PortOf(uint32_t function) const;
  // Applies the resets that completed by now.
  void CompleteResets(uint64_t now_us);
  // The NVM, and the NVM configuration elements beside it.
  bool Save(std::string *error = nullptr) override;

 protected:
  void OnNvmLoaded() override;
  void OnPowerCycle() override;
  void OnFault(const nlohmann::json &fault) override;

 private:
  FactoryParams factory_;
  std::unique_ptr<x710::Firmware> firmware_;
  std::unique_ptr<FlashController> flash_;
  std::unique_ptr<Resets> resets_;
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<DeviceCommands> device_commands_;
  std::unique_ptr<x710::Switch> switch_;
  std::unique_ptr<NvmConfig> nvm_config_;
  std::filesystem::path config_file_;  // the NVM configuration elements, beside the NVM file
};

}  // namespace sim::x710
