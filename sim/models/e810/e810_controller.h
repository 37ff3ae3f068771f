// The simulated E810 controller and its PCI functions (model name "e810").
// Registers: e810_regs.h; rings: aq_ring.h (shared); CSR mailbox: e810_csr.h;
// firmware commands: e810_firmware.h (DDP package: e810_ddp.h); NVM and factory image: e810_nvm.h and
// e810_factory_image.cpp; faults: aq_faults.h (shared).
//
// Model-specific keys of a machine.json function entry (all optional):
//   "flash_size": "0x200000"    size of a newly created flash image (2-16 MiB)
//   "sr_bank": 1                the factory image's valid shadow-RAM bank
//   "nvm_blank": true           a newly created flash is erased throughout
//                               (no valid bank: the firmware does not start,
//                               and the flash controller cannot reach it;
//                               "flash_size" may then be as small as 0x20000)
//   "fw_version": "4.2.5", "api_version": "1.7.9"   what get-version answers
//   "flash_exposed": true       the flash reads at BAR 0 + 0x1000000 (register
//                               0x9DE74 bit 3); the registers end there
//   "sec_rev_check": false      the firmware does not check security
//                               revisions (device capability 0x0080 bit 1)
//   "registers": {"0x83048": "0x00310000"}           initial values of the
//                               function's status registers (and of the CSR
//                               claim word 0x82000 or enable 0x82044)
//   "link", "module", "id_eeprom"   the port's link partner, pluggable module
//                               and PHY identification EEPROM (e810_link.h)
//   "queues": 64                queues given to the PF (e810_queues.h)
//   "bars": [...]               BAR layout instead of the family's (pci_model.h;
//                               default: BAR 0, 32 MiB of 64-bit prefetchable
//                               memory); the registers and the exposed flash
//                               decode only as far as BAR 0 reaches
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_controller.h"
#include "sim/models/e810/e810_csr.h"
#include "sim/models/e810/e810_ddp.h"
#include "sim/models/e810/e810_firmware.h"
#include "sim/models/e810/e810_flash_ctrl.h"
#include "sim/models/e810/e810_link.h"
#include "sim/models/e810/e810_queues.h"
#include "sim/models/e810/e810_reset.h"
#include "sim/models/e810/e810_sched.h"
#include "sim/models/e810/e810_spi_pins.h"
#include "sim/models/e810/e810_nvm.h"
#include "sim/models/common/aq_ring.h"
#include "sim/models/common/pci_model.h"

namespace sim::e810 {

class Controller;

class Function : public aq::FunctionBase {
 public:
  // `bars`: the function's BAR layout (FamilyBars, or the entry's own).
  Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index,
           size_t function_count);
  // BAR 0, 64-bit prefetchable memory: the registers, then the flash window.
  static std::vector<BarRequest> FamilyBars();

  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override;
  void Reset() override;
  bool ConfigureQueues(const nlohmann::json &entry, std::string *error) {
    return queue_registers_->Configure(entry, error);
  }

 protected:
  bool ApplyPreset(uint32_t offset, uint32_t value) override;

 private:
  bool OtherMemRead(int bar, uint64_t offset, int width, uint64_t *value) override;
  bool ReadFixed(uint32_t offset, uint32_t *value) const;
  bool WriteFixed(uint32_t offset, uint32_t value);
  void InitConfigSpace(const FunctionConfig &config, size_t function_count);

  Controller *controller_;
  std::array<uint8_t, 4096> config_{};
  // Only its BAR registers (0x10-0x27) show: the header and capabilities
  // above are this family's own.
  PciConfigSpace bar_registers_;
  std::vector<std::unique_ptr<aq::ControlQueue>> queues_;
  std::unique_ptr<CsrMailbox> csr_;
  std::unique_ptr<QueueRegisters> queue_registers_;
  uint32_t sideband_enable_ = 0xFF;
};

class Controller : public aq::ControllerBase {
 public:
  Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context);
  // Checks the machine.json keys and the NVM file; false with a message.
  bool Open(std::string *error);

  e810::Function &function(size_t index) { return static_cast<e810::Function &>(base_function(index)); }
  Firmware &firmware() { return *firmware_; }
  FlashController &flash_controller() { return flash_controller_; }
  SpiLines &spi_lines() { return spi_lines_; }
  LinkFirmware &link() { return *link_; }
  ResetUnit &resets() { return *resets_; }
  PackageFirmware &package() { return *package_; }
  SchedulerFirmware &scheduler() { return *scheduler_; }
  // Applies the resets that completed by `now_us`: a controller-wide reset
  // drops every function's queues and the firmware's volatile state, a PF
  // reset its function's queues.
  void CompleteResets(uint64_t now_us);
  bool Save(std::string *error = nullptr) override;
  // The flash is exposed in BAR 0 at kFlashWindow (register 0x9DE74 bit 3).
  bool flash_exposed() const { return flash_exposed_; }

 protected:
  void OnPowerCycle() override;
  void OnNvmLoaded() override;

 private:
  // The banks the firmware runs while an activated one is pending.
  std::filesystem::path RunningBanksFile();
  FlashController flash_controller_;
  SpiLines spi_lines_;
  std::unique_ptr<LinkFirmware> link_;
  std::unique_ptr<ResetUnit> resets_;
  std::unique_ptr<SchedulerFirmware> scheduler_;
  std::unique_ptr<PackageFirmware> package_;
  FactoryParams factory_;
  bool flash_exposed_ = false;
  std::unique_ptr<Firmware> firmware_;
};

}  // namespace sim::e810
