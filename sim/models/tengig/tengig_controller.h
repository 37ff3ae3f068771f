// The simulated 10-gigabit controller and its PCI functions.
//
// BARs: 0 registers (0x20000 bytes, 0x40000 on the X550 family) followed by
// the flash window (64-bit memory), 2 I/O (address at +0, data at +4), 4 the
// MSI-X table (64-bit memory, 16 KiB, 64 vectors). Configuration dwords
// 38/39 are the register window (CsrConfigWindow).
// Registers: tengig_regs.h. Unknown registers read back what was written.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/nvm_semaphores.h"
#include "sim/models/common/pci_model.h"
#include "sim/models/common/register_faults.h"
#include "sim/models/common/spi_flash.h"
#include "sim/models/common/spi_part.h"
#include "sim/models/tengig/tengig_mac.h"
#include "sim/models/tengig/tengig_82599_link.h"
#include "sim/models/tengig/tengig_nvm.h"
#include "sim/models/tengig/tengig_phy.h"
#include "sim/models/tengig/tengig_regs.h"
#include "sim/models/tengig/tengig_sfp.h"
#include "sim/models/tengig/tengig_sideband.h"
#include "sim/models/tengig/tengig_memories.h"
#include "sim/models/tengig/tengig_stats.h"
#include "sim/models/tengig/tengig_thermal.h"
#include "sim/models/tengig/tengig_x550em_sfp_link.h"
#include "sim/models/common/word_access.h"

namespace sim::tengig {

enum class Kind { k82599, kX540, kX550 };

struct Personality {
  const char *model;
  Kind kind;
  ChecksumRule rule;
  uint32_t register_space;
  uint32_t size_code;  // default EEC size code
  uint32_t min_size_code, max_size_code;
  uint32_t flash_bytes;   // the flash holding the NVM image; 0: an EEPROM holds it (82599)
  uint32_t flash_config;  // value of the flash configuration register
  uint32_t fwsm;
  uint32_t software_bits;  // SW_FW_SYNC layout
};

class Controller;
class HostInterface;

// One register or configuration access: 'r'/'w' registers (any path: BAR,
// I/O BAR, configuration window), 'c'/'C' configuration space.
struct TraceEntry {
  uint64_t time_us;
  uint32_t function;
  char kind;
  uint32_t offset;
  uint32_t value;
};

class Function : public FunctionModel {
 public:
  // `bars`: the function's BAR layout (FamilyBars, or the entry's own).
  Function(Controller *controller, const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index,
           size_t count);

  uint32_t ConfigRead(uint32_t offset, int width) override;
  void ConfigWrite(uint32_t offset, int width, uint32_t value) override;
  BarInfo Bar(int index) const override { return config_->Bar(index); }
  uint64_t MemRead(int bar, uint64_t offset, int width) override;
  void MemWrite(int bar, uint64_t offset, int width, uint64_t value) override;
  uint32_t IoRead(int bar, uint64_t offset, int width) override;
  void IoWrite(int bar, uint64_t offset, int width, uint32_t value) override;

  // Register access by BAR-0 offset (dword); traced.
  uint32_t ReadRegister(uint32_t offset);
  void WriteRegister(uint32_t offset, uint32_t value);
  // The firmware's own change of a plain register (not traced or counted).
  void FirmwareClearBits(uint32_t offset, uint32_t bits) { plain_[offset] &= ~bits; }
  void PowerOn();
  // RAL0/RAH0 from the port's NVM MAC words (once the NVM is loaded).
  void LoadMacAddress();
  uint32_t port() const { return index_; }
  MacBlock &mac() { return mac_; }
  // The PHY on this port's MDIO bus (null where there is none).
  CopperPhy *copper_phy() { return copper_.get(); }
  uint64_t WriteCount(uint32_t offset) const;
  StatisticsCounters &statistics() { return statistics_; }
  PortMemories &memories() { return memories_; }

 private:
  uint32_t Load(uint32_t offset);
  // The BARs and the configuration header (tengig_config_space.cpp).
  void InitConfigSpace(const FunctionConfig &config, const std::vector<BarRequest> &bars, uint32_t index, size_t count);
  uint32_t ConfigLoad(uint32_t offset, int width);
  uint32_t WindowOffset(uint32_t at) const;
  // What a CTRL link or device reset sets back (the MAC's registers, the
  // address loaded from the NVM); the PHYs and the NVM are outside it.
  void ResetMac();
  // CTRL bits 3 and 26 clear themselves once the reset is done.
  void FinishCtrlReset();

  Controller *c_;
  uint32_t index_;
  std::unique_ptr<PciConfigSpace> config_;
  std::map<uint32_t, uint32_t> plain_;  // registers without behaviour
  std::map<uint32_t, uint64_t> write_counts_;
  std::vector<uint8_t> msix_;
  CsrConfigWindow csr_;
  uint32_t io_address_ = 0;
  uint32_t ral_ = 0, rah_ = 0;
  StatisticsCounters statistics_;
  PortMemories memories_;
  // Connects the devices that answer this port's I2C wire now: its own
  // cage's module (behind the mux on port 1 of the 0x15AC board), or the
  // shared QSFP+ cage while this port holds the bus.
  void RouteI2c();

  MacBlock mac_;
  MdioBus mdio_;
  std::unique_ptr<CopperPhy> copper_;
  uint64_t ctrl_reset_until_ = 0;
  I2cBus i2c_;
  I2cByteRegisters module_;
  bool module_fitted_ = false;
  // 82599: the SFP+ module's diagnostics page and the port's link.
  SfpDiagnostics diag_{&module_};
  std::unique_ptr<PortLink82599> link_;
  std::unique_ptr<X550EmSfpLink> sfp_link_;  // the 0x15AC board's line side

 public:
  PortLink82599 *link() { return link_.get(); }
  SfpDiagnostics &diagnostics() { return diag_; }
};

class Controller : public FunctionOwner<tengig::Function> {
 public:
  Controller(const Personality &personality, const std::vector<FunctionConfig> &functions, const ModelContext &context);
  ~Controller() override;
  bool Open(std::string *error);
  // The NVM image (and the flash) are read when the controller is first
  // touched, so a run that opens no 10-gigabit controller reads no NVM file.
  void Touch();
  bool nvm_loaded() const { return nvm_loaded_; }

  void Tick() override;
  bool Save(std::string *error = nullptr) override;
  void PowerCycle() override;
  bool ReadWords(uint32_t word, uint32_t count, bool committed, std::vector<uint16_t> *out) override;
  std::string NvmSummary() override;
  bool SetFault(const nlohmann::json &fault, std::string *error) override;
  void ClearFaults() override;

  tengig::Function &function(size_t index) { return *functions_[index]; }
  // Records every access from now on (tests read the order of accesses).
  void set_tracing(bool on) { tracing_ = on; }
  const std::vector<TraceEntry> &trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  void Trace(uint32_t function, char kind, uint32_t offset, uint32_t value);
  const Personality &personality() const { return p_; }
  const RegisterMap &map() const { return *map_; }
  const FunctionConfig &config(size_t index) const { return configs_[index]; }
  RegisterFaultSet &faults() { return faults_; }
  NvmSemaphores &semaphores() { return semaphores_; }
  WordImage &image() {
    Touch();
    return image_;
  }
  ControllerStats &stats() { return *context_.stats; }
  uint64_t now_us() const { return context_.clock ? context_.clock->NowMicroseconds() : 0; }
  const Clock *clock() const { return context_.clock; }
  // What the firmware reports in FWSM (its mode in bits 3:1, bit 15 valid).
  uint32_t fwsm() const { return fwsm_; }
  void set_fwsm(uint32_t value) { fwsm_ = value; }
  uint32_t nvm_words() const { return 64u << size_code_; }
  uint32_t size_code() const { return size_code_; }
  bool io_bar() const { return io_bar_; }
  // The family's BARs: 0 the registers followed by the flash window, 2 I/O
  // (unless "io_bar" is false), 4 the MSI-X table.
  std::vector<BarRequest> FamilyBars() const;
  PhyConfig phy_config() const;
  // The cage of these device IDs: none, an SFP+ cage per port, or one QSFP+
  // cage that both ports reach (whoever holds the bus, ESDP bits 0/1).
  enum class Cage { kNone, kSfp, kQsfp };
  Cage cage() const;
  const ModuleKind *module_kind() const { return module_kind_; }
  I2cByteRegisters *qsfp() { return qsfp_.get(); }
  bool qsfp_fitted() const { return qsfp_fitted_; }
  // The 0x15AC board: the retimer and its port expander on both ports' wires;
  // port 1's cage sits behind a mux that port 1's pin SDP1 selects.
  Cs4227 *retimer() { return retimer_.get(); }
  // The X550EM ports' sideband bus (null on others).
  Sideband *sideband() { return sideband_.get(); }
  PortExpander *expander() { return expander_.get(); }
  // The 82599 board's thermal-sensor chip on both ports' wires (null on others).
  ThermalSensor *thermal() { return thermal_.get(); }
  // The management firmware's host interface (every kind; the NVM commands
  // only on the X550 family).
  HostInterface *hostif() { return hostif_.get(); }
  bool port1_mux() const { return retimer_ != nullptr; }
  // The shared QSFP+ bus: a port's request (ESDP bit 0) and whether it holds
  // the grant (bit 1).
  void RequestI2c(uint32_t port, bool request);
  bool HoldsI2c(uint32_t port) const { return i2c_owner_ == static_cast<int>(port); }
  // An X550EM_a copper port whose PHY the firmware manages (0x15E4, 0x15E5).
  bool has_firmware_phy() const;
  // The NVM as software sees it now (EEPROM, or shadow RAM).
  uint16_t NvmWord(uint32_t word) const;
  // Writes through the shadow RAM (or the EEPROM); false when the word is
  // outside the NVM, read-only or lost to a power loss.
  bool WriteNvmWord(uint32_t word, uint16_t value);
  // Counts one NVM access for the statistics: "nvm_accesses_unheld" (made
  // without the SW_FW_SYNC EEPROM bit), "nvm_hold_most_writes" (the most
  // word writes within one hold of that bit).
  void NoteNvmAccess(bool write);
  // Copies the shadow RAM into the flash (power loss: nothing); returns the
  // words that changed.
  uint32_t CommitShadowRam();

  // Registers the controller keeps for all its functions.
  bool ReadShared(uint32_t offset, uint32_t *value);
  bool WriteShared(uint32_t offset, uint32_t value);
  uint8_t FlashWindowByte(uint32_t offset) const;
  void WriteFlashWindow(uint32_t offset, int width, uint64_t value);
  // The SPI flash part behind FLA and the window.
  SpiFlashChip *flash() {
    Touch();
    return flash_.get();
  }
  uint32_t flash_window_bytes() const;
  uint32_t PortSelectionWord() const;
  // LINKS at power-on: the link up at the port's speed, autonegotiation done.
  uint32_t LinksValue() const;
  const LinkPartner &link_partner() const { return partner_; }

 private:
  bool OpenI2cDevices(std::string *error);
  uint32_t ReadEec();
  void WriteEec(uint32_t value);
  uint32_t ReadFla();
  void WriteFla(uint32_t value);
  void StartCommit();
  void FinishCommit();
  void ApplyBadChecksum();
  void OpenFlash();
  // The 82599's flash beside its EEPROM (tengig_option_flash.cpp).
  void OpenOptionFlash(const std::string &nvm_name);
  bool SaveOptionFlash(std::string *error);
  // The committed image follows what changed in the part.
  void FlashChanged(uint32_t address, uint32_t length);
  // Counts a flash access made without the SW_FW_SYNC EEPROM bit
  // ("flash_accesses_unheld").
  void NoteFlashAccess();

  Personality p_;
  const RegisterMap *map_;
  std::vector<FunctionConfig> configs_;
  ModelContext context_;
  ControllerStats own_stats_;
  RegisterFaultSet faults_;
  NvmSemaphores semaphores_;
  WordImage image_;
  uint32_t size_code_ = 0;
  bool io_bar_ = true, probe_writable_ = false;
  uint64_t commit_us_ = 0;
  std::unique_ptr<SpiPart> eeprom_;      // 82599
  std::unique_ptr<SpiFlashChip> flash_;  // X540, X550: the NVM image; 82599: beside the EEPROM
  std::filesystem::path option_flash_path_;
  bool option_flash_dirty_ = false;
  std::unique_ptr<DoneBitPort> eerd_, eewr_;
  std::unique_ptr<HostInterface> hostif_;
  const ModuleKind *module_kind_ = nullptr;
  std::unique_ptr<I2cByteRegisters> qsfp_;
  bool qsfp_fitted_ = false;
  std::unique_ptr<Cs4227> retimer_;
  std::unique_ptr<Sideband> sideband_;
  std::unique_ptr<PortExpander> expander_;
  std::unique_ptr<ThermalSensor> thermal_;
  LinkPartner partner_;
  int i2c_owner_ = -1;
  uint32_t i2c_requests_ = 0;
  uint32_t eec_ = 0, fla_ = 0, fla_fixed_ = 0, flop_ = 0, probe_ = 0, flash_config_ = 0, fwsm_ = 0;
  bool tracing_ = false;
  std::vector<TraceEntry> trace_;
  bool committing_ = false;
  bool nvm_loaded_ = false;
  std::string nvm_name_;
  FactoryParams factory_;
  uint64_t hold_writes_ = 0;
  uint64_t commit_done_us_ = 0;
};

}  // namespace sim::tengig
