// The firmware of the simulated E810: executes admin commands that arrive on
// a control-queue ring or through the CSR mailbox, owns the NVM resource lock
// and changes the shadow RAM and flash through the NVM store.
//
// Commands and answers (bytes of the 32-byte descriptor; every answer keeps
// the request's parameter bytes unless listed):
//   0x0001 get version   20-23 build, 24-27 firmware branch/major/minor/patch,
//                        28-31 API branch/major/minor/patch (4.2.5, API 1.7.9)
//   0x0003 queue shutdown 0
//   0x0004 set PF context byte 16 = PF (0-7), else 14
//   0x0008 request resource  16-17 ID, 18-19 access (1 read, 2 write),
//                        20-23 hold time asked. NVM (ID 1): one holder for all
//                        functions until released or until the hold time
//                        ends; granted: 0, 20-23 = hold time; held by
//                        another function: 1, 20-23 = time left in ms.
//                        ID 4 (global configuration): status word at
//                        28-29, answered by the DDP package model
//                        (e810_ddp.h); granted at once without one.
//                        Any other ID: 14
//   0x0009 release resource  16-17 ID: 0 (1 when another function holds it)
//   0x000A/0x000B list capabilities  buffer of 32-byte elements, 20-23 count;
//                        a buffer too small: 9 with the needed count in 20-23
//   0x0107 read MAC addresses  byte 16 = 0x10 (LAN address valid), byte 20 = 1,
//                        buffer: [PF, 0 (LAN), 6 address bytes]: the address
//                        0x0108 gave, else the live MAC block's (TLV 0x010F
//                        entry PF)
//   0x0108 write MAC address  byte 17 flags (0x04: byte 16 names the logical
//                        port, else the sender's own; any other bit: 14),
//                        bytes 18-19 the address's first two bytes and 20-23
//                        its last four, each a little-endian number whose
//                        most significant byte is the address's first
//                        (00:11:22:33:44:55 -> 11 00 55 44 33 22). It
//                        becomes the port's LAN address until the next
//                        controller reset or power-on; the NVM keeps its own.
//                        A port the controller does not have: 14
//   0x0600-0x06EE link, PHY, I2C and topology, 0x0900/0x0902 AltRAM, 0x0C00
//                        sideband: e810_link.h
//   0x0701 NVM read      16-17/18 byte offset, 19 flags (0x80 flash only,
//                        0x01 last), 20-21 module, 22-23 length (1-4096, not
//                        across a 4 KiB boundary, else 14). Module 0 without
//                        0x80: the live shadow RAM (64 KiB; a read past it:
//                        14); with 0x80: the flash. Modules 0x42,
//                        0x44, 0x46 (and 0x11B = netlist): the active copy of
//                        the module. At or after the end: 14.
//   0x0703 NVM update    as 0x0701 with data (0x0400); needs the NVM write
//                        hold (else 10); module 0 (else 17), even offset
//                        and length inside one 2048-word sector of the
//                        shadow RAM (else 14); a
//                        read-only word refuses the whole update (1). Changes
//                        only the shadow RAM; flag 0x01 commits it too.
//                        Ring transport: completion event 0x0703 with bytes
//                        16-23 echoed (byte 19 = 0: no reset needed).
//                        Flag 0x40: the module field is the type of a PFA
//                        TLV (none: 2), the offset counts bytes from its
//                        length word; the TLV is one record: the update
//                        gives all of its data, offset 2 and twice its
//                        length in bytes (else 14).
//   0x0706 checksum      byte 16: 1 verify (18-19 = 0xBABA when consistent),
//                        2 recalculate word 0x3F (needs the write hold)
//   0x0702 NVM erase     20-21 module pointer word, 22-23 its size word:
//                        erases the module's inactive copy (needs the write
//                        hold); ring transport: completion event 0x0702
//   0x0703 on a module   (pointer word 0x42/0x44/0x46) programs its inactive
//                        copy at the module-relative offset (e810_module_update.h)
//   0x0707 write activate  byte 19 bits 2:1 non-zero: commits the shadow RAM
//                        to the valid bank; 0: writes nothing. Flags
//                        0x08/0x10/0x20 switch the NVM, option-ROM or netlist
//                        bank when the written copy validates (else 14,
//                        nothing changes) and commit the shadow RAM with the
//                        new bank bits; 0x40 first rolls the bank bits back
//                        to the banks the firmware runs (a pending update is
//                        dropped); any other bit: 14. Needs the write
//                        hold; ring transport: completion event 0x0707
//   0x0709 update with EMP reset  needs the write hold (else 10); answers 0
//                        and starts an EMP reset (e810_reset.h)
//   0x070A package data, 0x070B component table (byte 19 transfer flag;
//                        answer bytes 16-17): the firmware-driven update flow
//                        (e810_module_update.h); both need the write hold
//                        (else 10). Device capability 0x0080 bit 0 offers it.
// Capabilities 0x0049, 0x004B and 0x004D are listed while an activated NVM,
// option-ROM or netlist bank is pending; 0x0080 bit 1 says that the firmware
// does not check security revisions (machine.json "sec_rev_check": false).
//   anything else        17
// On a blank flash (no valid bank at power-on) the firmware does not start
// and answers nothing.
// Return codes stay below 0x100 (the ring transport keeps only 8 bits).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/e810/e810_desc.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_firmware.h"
#include "sim/models/common/aq_firmware_base.h"
#include "sim/models/e810/e810_module_update.h"
#include "sim/models/e810/e810_nvm.h"

namespace sim::e810 {

using aq::Answer;
using aq::Command;
using aq::FaultSet;
using aq::Transport;

// How the E810 speaks the fault vocabulary: busy answers code 1 with 100 ms left.
inline aq::FaultVocabulary E810FaultVocabulary() { return {"e810", 1, 100, false}; }

// Latencies on the virtual clock, in microseconds.
constexpr uint64_t kLatencyDefaultUs = 20;
constexpr uint64_t kLatencyNvmReadUs = 50;
constexpr uint64_t kLatencyNvmUpdateUs = 50;
constexpr uint64_t kLatencyChecksumUs = 2000;
constexpr uint64_t kNvmUpdateWorkUs = 1000;      // until the update's completion event
constexpr uint64_t kCommitWorkUs = 50000;        // writing a bank to flash
constexpr uint64_t kModuleEraseWorkUs = 200000;  // erasing a module copy

struct FirmwareVersion {
  uint8_t fw_branch = 0, fw_major = 4, fw_minor = 2, fw_patch = 5;
  uint8_t api_branch = 0, api_major = 1, api_minor = 7, api_patch = 9;
  uint32_t build = 0x0001D6A7;
};

struct FunctionIdentity {
  uint8_t pf = 0;
  uint8_t mac[6] = {};  // fallback when the NVM has no MAC block entry
};

// Whoever owns the state the global-configuration resource guards answers
// its requests: the status word (0 granted, 1 held elsewhere, 2 no work to
// do) and the time in ms for bytes 20-23.
class GlobalConfigLock {
 public:
  virtual ~GlobalConfigLock() = default;
  virtual uint16_t Request(uint32_t function, uint32_t hold_ms, uint64_t now_us, uint32_t *time_ms) = 0;
  virtual void Release(uint32_t function) = 0;
};

class Firmware : public aq::FirmwareBase {
 public:
  Firmware(NvmStore *nvm, FaultSet *faults, ControllerStats *stats, std::vector<FunctionIdentity> functions,
           FirmwareVersion version);

  // Power-on: volatile state is lost, and the firmware starts only from a
  // valid shadow-RAM bank; on a blank flash no command is answered.
  void PowerCycle() override;
  void SetGlobalConfigLock(GlobalConfigLock *lock) { global_config_ = lock; }
  // The NVM was first loaded: whether the firmware runs on it.
  void NvmLoaded() { running_ = nvm_->BankValid(0) || nvm_->BankValid(1); }
  bool Running() const override { return running_; }
  const UpdateFlow &update_flow() const { return update_flow_; }
  ModuleBanks &modules() { return modules_; }
  // A controller-wide reset completed: the volatile state goes, and after an
  // EMP reset the firmware runs what the control word names.
  void ControllerReset(bool emp);
  void set_emp_reset(std::function<void(uint64_t now_us)> start) { emp_reset_ = std::move(start); }
  void set_sec_rev_check(bool on) { sec_rev_check_ = on; }

 protected:
  uint64_t Latency(const AqDesc &desc, Transport transport) const override;

 private:
  void GetVersion(Ctx &c) override;
  void SetPfContext(Ctx &c) override;
  void RequestResource(Ctx &c) override;
  void ReleaseResource(Ctx &c) override;
  void ListCaps(Ctx &c) override;
  void ReadMacAddresses(Ctx &c);
  void WriteMacAddress(Ctx &c);
  void NvmRead(Ctx &c);
  void NvmUpdate(Ctx &c);
  void NvmChecksum(Ctx &c);
  void WriteActivate(Ctx &c);
  void NvmErase(Ctx &c);
  void ModuleUpdate(Ctx &c);
  void PackageData(Ctx &c);
  void UpdateWithEmpReset(Ctx &c);
  void ComponentTable(Ctx &c);

  void MacOf(uint32_t function, uint8_t out[6]) const;
  bool ReadModule(uint16_t module, uint32_t offset, uint32_t length, uint8_t *out) const;

  std::vector<FunctionIdentity> functions_;
  // LAN addresses given by 0x0108, by function index (volatile).
  std::map<uint32_t, std::array<uint8_t, 6>> written_lan_;
  FirmwareVersion version_;
  ModuleBanks modules_{nvm_};
  GlobalConfigLock *global_config_ = nullptr;
  UpdateFlow update_flow_;
  bool running_ = true;
  bool sec_rev_check_ = true;
  std::function<void(uint64_t)> emp_reset_;
};

}  // namespace sim::e810
