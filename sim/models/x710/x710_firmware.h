// The firmware of the simulated X710: executes the admin commands that
// arrive on a function's PF or Tools queue, owns the NVM resource lock shared
// by all functions and changes the shadow RAM and flash through the NVM store.
//
// Commands and answers (bytes of the 32-byte descriptor; every answer keeps
// the request's parameter bytes unless listed):
//   0x0001 get version   20-23 build, u16 at 24/26 firmware major/minor,
//                        28/30 API major/minor (the "api-version" fault
//                        changes the API answer)
//   0x0003 queue shutdown 0
//   0x0004 set PF context byte 16 = PF (0-15), else 14
//   0x0008 request resource  16-17 ID, 18-19 access (1 read, 2 write), byte
//                        24 number. NVM (ID 1): one holder among the
//                        functions; granted: 0 with the hold time in ms in
//                        20-23; held by another: 12 with the ms it has left
//   0x0009 release resource  0; releasing a free lock is harmless; 1 when
//                        another function holds it
//   0x000A/0x000B list function/device capabilities  buffer of 32-byte
//                        elements, 20-23 count, datalen = bytes needed; a
//                        buffer too small: 9 with the same count and datalen
//   0xFF03 debug read register  20-23 register; 24-27 value bits 63-32,
//                        28-31 bits 31-0 (the function's own register)
//   0x0107 read MAC address  16-17 flags 0x0010 (LAN address valid); buffer
//                        (24 bytes) bytes 0-5 the function's LAN address from
//                        the live shadow RAM's MAC chain
//   0x0703 update NVM    byte 16 flags (0x01 last command: commit to flash),
//                        17 module pointer (0 only, else 14), 18-19 length,
//                        20-23 byte offset; needs the NVM write hold (else 1);
//                        even offset and length, 1-4096 bytes inside one
//                        4 KiB sector of the shadow RAM the NVM reports
//                        (else 14); a read-only word refuses the whole
//                        update (1, no event). The words are in the shadow RAM at once; a
//                        completion event 0x0703 echoing bytes 16-23 follows.
//   0x0701 read NVM      byte 16 flags, 17 module pointer (0: the flash
//                        itself; else the shadow-RAM pointer word that
//                        locates the module in the committed bank; a
//                        pointer of 0, 0x7FFF or 0xFFFF names none: 2), 18-19
//                        length, 20-23 byte offset; buffer of the length
//                        (1-4096 bytes, inside one 4 KiB sector of the
//                        flash); reads the flash, which holds what the
//                        commits put there (x710_nvm_cmds.cpp)
//   0x0702 erase NVM     17 module pointer (a pointer word of the committed
//                        bank: 0x0B the firmware image and 0x05 the EMP
//                        settings, 0x03, 0x04, 0x09, 0x0E, 0x0F and 0x3D the
//                        8 KiB modules, else a module
//                        whose size in 4 KiB sectors is the next word), 18-19
//                        0xFFFF; needs the NVM write hold (else 1); erases
//                        the inactive copy of the module's sectors, then a
//                        completion event 0x0702; "erase-fails": no event,
//                        nothing erased
//   0x0703 with a module pointer: the bytes programmed into the inactive
//                        copy of that module at the offset (bits only go
//                        from 1 to 0; the copy starts erased inside an
//                        erased container, else as the active module),
//                        1-4096 bytes inside the module; completion event as
//                        for the shadow RAM. The command with the last-command
//                        flag activates the copy: the module's bytes in the
//                        flash become the copy's (a commit: "power-loss" and
//                        "lost-writes" keep the old module active). The
//                        firmware image (word 0x0B) activated, the firmware
//                        restarts through an EMP reset. Without a buffer:
//                        rearrange, byte 16 AND 0x60 (else 14), needs the
//                        NVM write hold (else 1); busy for 350 ms, then a
//                        completion event 0x0703; the progress command
//                        answers its percentage meanwhile; flag 0x20
//                        rearranges the flash to the flat layout (bit 12
//                        of the control word set), 0x40 back to the
//                        structured one (bit 12 clear); the flat layout
//                        also gets its modules' pointer words 0x42-0x45
//                        and an empty PFA (x710_factory_image.h), the
//                        other words kept; the layout changes
//                        with the commit ("power-loss", "lost-writes" keep
//                        the old one)
//   the NVM bank module (word 0x42, size word 0x43) has two copies, one
//                        after the other; bit 5 of the control word set
//                        means the second copy is in use and reads find it
//                        there; an update writes the first copy, and its
//                        activation clears bit 5
//   0x0706 update in process / progress  answer byte 16 = 100 (percent)
//   0x0707 write activate  accepted
//   0x0720               accepted
// While an erase runs every NVM command answers 12 (busy).
//   the device commands (registers, link, PHY, LEDs, switch, AltRAM):
//                        x710_device_cmds.h
//   anything else        17
// On a blank NVM (no firmware image behind a valid bank at power-on,
// FirmwarePresent) the firmware does not start and answers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"
#include "sim/models/common/aq_firmware.h"
#include "sim/models/common/aq_firmware_base.h"
#include "sim/models/common/aq_nvm.h"
#include "sim/models/x710/x710_factory_image.h"

namespace sim::x710 {

// Opcodes the firmware answers: the generic commands and these.
using namespace aq::generic;
constexpr uint16_t kOpReadMacAddress = 0x0107;
constexpr uint16_t kOpNvmRead = 0x0701;
constexpr uint16_t kOpNvmUpdate = 0x0703;
constexpr uint16_t kOpDebugReadRegister = 0xFF03;

constexpr uint8_t kNvmFlagLast = 0x01;
constexpr uint16_t kMacFlagLanValid = 0x0010;

// Latencies on the virtual clock, in microseconds.
constexpr uint64_t kLatencyDefaultUs = 20;
constexpr uint64_t kLatencyNvmUpdateUs = 50;
constexpr uint64_t kNvmUpdateWorkUs = 1000;  // until the update's completion event
constexpr uint64_t kCommitWorkUs = 50000;    // writing the shadow RAM to flash
constexpr uint32_t kNvmHoldMs = 18000;       // what a granted NVM request may keep

// How the X710 speaks the fault vocabulary: a busy lock answers 12 with the
// time its holder has left, and that time runs down on the clock.
inline aq::FaultVocabulary X710FaultVocabulary() { return {"x710", aq::kRcEbusy, 100, true}; }

struct FirmwareVersion {
  uint16_t fw_major = 8, fw_minor = 3;
  uint16_t api_major = 1, api_minor = 9;
  uint32_t build = 0x0000E1A5;
};

struct FunctionIdentity {
  uint8_t pf = 0;
  uint32_t port = 0;
};

class Firmware : public aq::FirmwareBase {
 public:
  // `read_register` answers the debug register read for a function.
  Firmware(aq::NvmStore *nvm, aq::FaultSet *faults, ControllerStats *stats, std::vector<FunctionIdentity> functions,
           FirmwareVersion version, std::function<uint32_t(uint32_t function, uint32_t offset)> read_register);

  // The firmware starts at power-on only from a firmware image behind a
  // valid shadow-RAM bank: on a blank NVM no command is ever answered.
  bool Running() const override { return running_; }

  // Power-on (also when the NVM is first loaded): volatile firmware state
  // (resource holds) is lost, and the firmware starts if it is in the flash.
  void PowerCycle() override;

  // The LAN address of port `port` from the live shadow RAM's MAC chain:
  // P = word 0x48, Q = word P + 0x18, three words at P + Q + 0x19 + 4 * port.
  bool PortMac(uint32_t port, uint8_t out[6]) const;

  // Elements another part of the model adds to the capability lists
  // (device: true for the device list).
  using CapabilityHook = std::function<void(bool device, std::vector<aq::Capability> *caps)>;
  void SetCapabilityHook(CapabilityHook hook) { capability_hook_ = std::move(hook); }
  // Starts an EMP reset (a new firmware image was activated).
  void SetEmpResetHook(std::function<void(uint64_t now_us)> hook) { emp_reset_ = std::move(hook); }
  // The firmware image's size (word 0x0B's module), by the part.
  void SetFirmwareImageBytes(uint32_t bytes) { firmware_image_bytes_ = bytes; }

 protected:
  uint64_t Latency(const aq::AqDesc &desc, aq::Transport transport) const override;

 private:
  void GetVersion(Ctx &c) override;
  void SetPfContext(Ctx &c) override;
  void RequestResource(Ctx &c) override;
  void ReleaseResource(Ctx &c) override;
  void ListCaps(Ctx &c) override;
  void DebugReadRegister(Ctx &c);
  void ReadMacAddress(Ctx &c);
  void NvmUpdate(Ctx &c);
  // The NVM commands of x710_nvm_cmds.cpp.
  void HandleNvmCommands();
  void NvmRead(Ctx &c);
  void NvmErase(Ctx &c);
  void NvmModuleUpdate(Ctx &c);
  // True (and the command answered 12) while an erase runs.
  bool NvmBusy(Ctx &c);
  // The byte size of the module whose pointer word is `pointer_word`.
  bool ModuleSize(uint8_t pointer_word, uint32_t *size) const;
  uint64_t nvm_busy_until_us_ = 0;
  void Rearrange(Ctx &c);
  uint64_t rearrange_from_us_ = 0, rearrange_until_us_ = 0;
  // The flash offset of the module whose pointer word is `pointer_word`
  // (committed bank), or false when the word names no module.
  bool ModuleBase(uint8_t pointer_word, uint32_t *base) const;
  // Where a read of the module finds it: the NVM bank module (word 0x42)
  // keeps two copies, and bit 5 of the control word names the second one
  // as the copy in use.
  bool ModuleReadBase(uint8_t pointer_word, uint32_t *base) const;
  // A word of the committed shadow-RAM bank.
  uint16_t CommittedWord(uint32_t word) const;
  // Sets and clears bits of the control word (word 0) in the shadow RAM and
  // in the committed bank, keeping the checksum word right.
  void ChangeControlWord(uint16_t set, uint16_t clear);
  // Sets words (offset, value) in the shadow RAM and the committed bank alike.
  void ChangeWords(const std::vector<std::pair<uint32_t, uint16_t>> &words);
  void LayOutFlat();
  uint32_t firmware_image_bytes_ = factory::kFirmwareImageBytes;

  // A module update under way: the module's new bytes, apart from the
  // active module until the update's last command activates them.
  struct PendingModule {
    uint8_t pointer_word;
    uint32_t base;
    std::vector<uint8_t> bytes;
  };
  PendingModule *Pending(uint8_t pointer_word, uint32_t base, uint32_t size);
  void Activate(Ctx &c, uint8_t pointer_word);
  std::vector<PendingModule> pending_;
  std::vector<std::pair<uint32_t, uint32_t>> erased_;  // containers erased for an update (base, size)
  std::function<void(uint64_t)> emp_reset_;

  std::vector<FunctionIdentity> functions_;
  FirmwareVersion version_;
  std::function<uint32_t(uint32_t, uint32_t)> read_register_;
  bool running_ = false;
  CapabilityHook capability_hook_;
};

}  // namespace sim::x710
