// The simulated 1-gigabit controllers (model names "i350" and "i210"): what
// both parts share. Each PCI function has its own configuration space and
// per-port registers (STATUS with its LAN function, CTRL_EXT, RAL0/RAH0,
// EERD); the functions of one controller share the NVM, the EECD grant and
// the SWSM/SW_FW_SYNC semaphores. The NVM itself is the part's own: an SPI
// EEPROM on the I350 (i350.h), shadow RAM with flash or iNVM on the I210
// (i210.h).
//
// Model-specific keys of a machine.json function entry (all optional):
//   "registers": {"0x5BFC": "0x100"}   initial values of plain registers
//   "bars": [...]                      BAR layout instead of the family's
//                                      (register BAR 128 KiB at 0, I/O BAR 32
//                                      bytes at 2, MSI-X BAR 16 KiB at 3)
//   I350: "eeprom_words": 16384 (512-32768, a power of two),
//         "eeprom_address_bits": 16 (8 or 16),
//         "lan_swap": true (functions 0 and 1 serve LAN 1 and LAN 0)
//   I210: "flashless": true, "invm": ["0x12340201", ...] (iNVM dwords;
//         default: word records of the MAC address)
//
// Faults: the kinds the fault table (sim/fault_table.cpp) gives "i350" and
// "i210": `busy` with the SW_FW_SYNC bits the firmware holds (0x10000 for
// the NVM); `hang` of EERD 0x14, SRWR 0x12018 or the flash update's done bit
// in EECD 0x10; `bad-checksum` makes section 0's checksum word wrong at
// power-on; and the family's own below.
//
// The port's link side (MDIC and the PHYs, I2CCMD and the module, CTRL
// resets, STATUS, the PCS) and its keys and faults: onegig_port.h. The
// statistics registers 0x4000-0x4228 clear on read; reading a time stamp's
// high half (0xB61C, 0xB628) clears its latched bit 0 (0xB614, 0xB620),
// which software cannot write (a test latches a stamp through "registers").
//
// Registers without behaviour of their own keep what software wrote (0x100C
// bit 16, packet-buffer ECC, among them); the "registers" key presets them.
//
// Configuration dwords 38 and 39 are the register window (CsrConfigWindow).
//
// Statistics (`extra`): "swfw_holds_0x1" (software took the EEPROM bit of
// SW_FW_SYNC), "nvm_accesses_unheld" (NVM words written while software did
// not hold it, by SRWR or SPI page writes; EERD reads take no hold), the SPI
// counters of spi_part.h (I350 EEPROM), "commits" (I210 flash updates, the
// name every model gives a commit of volatile NVM words).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/nvm_semaphores.h"
#include "sim/models/onegig/onegig_desc_cache.h"
#include "sim/models/onegig/onegig_port.h"
#include "sim/models/onegig/onegig_hostif.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/common/register_faults.h"
#include "sim/models/common/word_access.h"

namespace sim::onegig {

class Controller;

// The family's own fault kinds (see above).
constexpr const char *kFaultSwsmBusy = "swsm-busy";
constexpr const char *kFaultSmbiSet = "smbi-set";
constexpr const char *kFaultNoGrant = "eec-grant-withheld";
constexpr const char *kFaultEecdError = "eecd-error";
constexpr const char *kFaultEepromAbsent = "eeprom-absent";
constexpr const char *kFaultBlankMac = "blank-mac";
constexpr const char *kFaultAllOnes = "registers-all-ones";
constexpr const char *kFaultInvmMissingMac = "invm-missing-mac";
constexpr const char *kFaultRegisterBarDead = "register-bar-dead";
constexpr const char *kFaultOtpNeverReady = "otp-never-ready";  // the I210's OTP status never reads ready
constexpr const char *kFaultPllUnconfigured = "pll-unconfigured";

class Function : public FunctionModel {
 public:
  Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index,
           size_t function_count);

  // Configuration space with the register window at dwords 38 and 39.
  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override { return config_.Bar(index); }
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;
  uint32_t IoRead(int bar, uint64_t offset, int width) override;
  void IoWrite(int bar, uint64_t offset, int width, uint32_t value) override;

  // Register access by byte offset in the register BAR (dwords).
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);

  uint32_t lan() const { return lan_; }
  // The port's link side (onegig_port.h).
  Port &port() { return port_; }
  // Power-on state of the per-port registers (RAL0/RAH0 from the NVM once
  // it is loaded).
  void PowerOn();
  // RAL0/RAH0 as the power-on load leaves them (the NVM is loaded).
  void LoadPowerOnMac();
  bool PresetRegisters(const nlohmann::json &presets, std::string *error);

  // EECD lines this function drives (SK, CS, DI) and its request.
  uint32_t eecd_lines() const { return eecd_lines_; }
  bool requesting() const { return requesting_; }
  DoneBitPort &srwr() { return srwr_; }
  // Word accesses whose time has come complete (the clock moved).
  void Advance(uint64_t now_us) {
    eerd_.Advance(now_us);
    srwr_.Advance(now_us);
  }

 private:
  uint64_t Plain(uint32_t offset) const;
  bool InFlashWindow(uint64_t offset, int width) const;
  void LoadMacAddress();
  // CTRL bit 26: the port's registers back to their power-on values, the
  // MAC address loaded again from the NVM.
  void DeviceReset();

  Controller *controller_;
  PciConfigSpace config_;
  CsrConfigWindow csr_;
  int register_bar_ = 0;
  int io_bar_ = -1;
  uint32_t lan_;
  uint32_t ctrl_ext_ = 0;
  uint32_t ral0_ = 0, rah0_ = 0;
  uint32_t eecd_lines_ = 0;
  bool requesting_ = false;
  DoneBitPort eerd_;
  DoneBitPort srwr_;
  uint32_t io_address_ = 0;
  std::map<std::pair<int, uint64_t>, uint32_t> plain_;
  Port port_;  // other registers: (BAR, dword offset) -> value
};

class Controller : public FunctionOwner<onegig::Function> {
 public:
  Controller(const std::vector<FunctionConfig> &functions, const ModelContext &context);
  // Builds the functions and checks the NVM's settings and files; false
  // with a message. The NVM itself is read on first touch.
  bool Open(std::string *error);
  // The first touch: a register access, a bench query, a fault or a power
  // cycle loads the NVM (made from the factory image when missing).
  void Touch();
  bool nvm_loaded() const { return nvm_loaded_; }

  void Tick() override;
  bool SetFault(const nlohmann::json &fault, std::string *error) override;
  void ClearFaults() override { faults_.Clear(); }

  onegig::Function &function(size_t index) { return *functions_[index]; }
  RegisterFaultSet &faults() { return faults_; }
  ControllerStats &stats() { return *context_.stats; }
  const Clock *clock() const { return context_.clock; }
  uint64_t now_us() const { return context_.clock ? context_.clock->NowMicroseconds() : 0; }

  // Registers the functions share.
  uint32_t ReadEecd(onegig::Function &function);
  void WriteEecd(onegig::Function &function, uint32_t value);
  NvmSemaphores &semaphores() { return semaphores_; }
  HostInterface &host_if() { return host_if_; }
  // The function that holds the EECD grant (nullptr when none).
  const onegig::Function *grant_holder() const { return grant_; }

  // What the part's NVM gives the word engines and the MAC load.
  virtual uint32_t NvmWords() const = 0;
  virtual uint16_t NvmWord(uint32_t word) const = 0;
  // A word written through SRWR (the I210's shadow RAM).
  virtual void WriteNvmWord(uint32_t word, uint16_t value) {}
  // The port's MAC address words as the power-on load finds them; false when
  // the NVM holds none.
  virtual bool PortMacWords(uint32_t lan, uint16_t out[3]) const = 0;
  // Registers only one part has (SRWR, iNVM); false when not its register.
  virtual bool ReadPartRegister(onegig::Function &function, uint32_t offset, uint32_t *value) { return false; }
  virtual bool WritePartRegister(onegig::Function &function, uint32_t offset, uint32_t value) { return false; }
  // FWSM as the part's firmware shows it.
  virtual uint32_t FirmwareStatus() const { return 0; }
  // The flash window behind the registers (kFlashWindowOffset on): its size
  // (0 without a flash), and reads and writes by byte offset in the flash.
  virtual uint64_t FlashWindowBytes() const { return 0; }
  virtual uint32_t ReadFlashWindow(uint32_t offset, int width) { return 0xFFFFFFFFu; }
  virtual void WriteFlashWindow(uint32_t offset, int width, uint32_t value) {}

 protected:
  // The part's EECD bits besides request, grant, lines and error flags, as
  // `function` reads them.
  virtual uint32_t EecdState(const onegig::Function &function) = 0;
  // EECD written by the grant holder (the I350 bit-bangs its EEPROM) or by
  // any function (the I210's flash-update command).
  virtual void EecdWritten(onegig::Function &function, uint32_t value) {}
  // The bit-bang error flags the part has (a mask of bits 17:15, shifted
  // down), and those an EECD write of `value` clears: bit 18 clears them all.
  virtual uint32_t EecdErrorFlags() const { return 7; }
  virtual uint32_t EecdErrorsCleared(uint32_t value) const;
  // The function's power state (PMCSR bits 1:0) changed from `from` to `to`.
  virtual void PowerStateChanged(onegig::Function &function, uint32_t from, uint32_t to) {}
  // A device reset (CTRL) of `function`: the part's own EECD state returns
  // to its power-on value.
  virtual void FunctionReset(onegig::Function &function) {}
  // The NVM's settings (keys, file sizes), at open; its contents, at the
  // first touch.
  virtual bool ConfigureNvm(std::string *error) = 0;
  virtual bool LoadNvm(std::string *error) = 0;
  const nlohmann::json *Key(const char *key) const { return ModelKey(configs_, key); }
  void PowerOnFunctions();
  // Semaphores and grant back to their power-on state.
  void ResetShared();
  // The power-on state that faults describe (error flags, a left-over SMBI).
  void ApplyPowerOnFaults();
  // EECD shows bit-bang error flags: until software clears them the serial
  // interface does not pass its lines to the EEPROM.
  bool bitbang_errors() const { return eecd_errors_ != 0; }

  std::vector<FunctionConfig> configs_;
  ModelContext context_;
  ControllerStats own_stats_;  // when the platform passes none
  RegisterFaultSet faults_;
  uint8_t mac_[6] = {};
  bool mac_blank_ = false;  // blank-mac: RAL0/RAH0 come up blank

 private:
  onegig::Function *grant_ = nullptr;
  uint32_t eecd_errors_ = 0;
  bool nvm_loaded_ = false;
  NvmSemaphores semaphores_;
  HostInterface host_if_{&faults_};
  DescriptorCache descriptor_cache_;

  friend class onegig::Function;
};

// Builds and opens a controller of the family; nullptr with the reason in
// the context's error.
template <typename Part>
std::unique_ptr<ControllerModel> OpenController(const std::vector<FunctionConfig> &functions,
                                                const ModelContext &context) {
  auto controller = std::make_unique<Part>(functions, context);
  std::string error;
  if (!controller->Open(&error)) {
    if (context.error) *context.error = error;
    return nullptr;
  }
  return controller;
}
// The NVM file of a controller: its `nvm` entry, or one named after its
// location.
std::string NvmFileName(const FunctionConfig &first, const char *model);

}  // namespace sim::onegig
