// Resets of the simulated X710: the core, global and EMP resets of the whole
// controller and the PF reset of one function, with the registers a driver
// polls while they run.
//
//   0xB8190  GLGEN_RTRIG  bit 0 core, bit 1 global, bit 2 EMP reset request
//                         (self-clearing, reads 0). A protected register:
//                         while the firmware runs a function cannot write it;
//                         the firmware's debug register write (0xFF04) does.
//                         With no firmware running a direct write acts.
//   0xB8180  GLGEN_RSTCTL bits 5:0 reset delay in units of 100 ms (1 at
//                         power-on, writable): how long a controller reset
//                         keeps GLGEN_RSTAT set
//   0xB8188  GLGEN_RSTAT  bits 1:0 while a core (1), global (2) or EMP (3)
//                         reset runs, else 0
//   0xB6008  GLNVM_ULD    0x18 (core and global modules ready); 0 from the
//                         request until 20 ms after GLGEN_RSTAT has cleared
//   0x92400  PFGEN_CTRL   bit 0 PF software reset; clears 10 ms after it is
//                         set (a function resets only itself)
//
// When a controller reset completes, every function comes back as at
// power-on (admin-queue rings down, their registers cleared), the shadow RAM
// is reloaded from the flash (what was not committed is lost) and the
// firmware drops its volatile state (resource holds). A PF reset takes down
// that function's admin-queue rings only. Fault "reset-hang": a reset that
// starts never completes (GLGEN_RSTAT stays set, GLNVM_ULD stays 0,
// PFGEN_CTRL bit 0 stays set).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/device_model.h"
#include "sim/models/common/aq_faults.h"

namespace sim::x710 {

constexpr uint32_t kRegPfReset = 0x92400;
constexpr uint32_t kResetCore = 1u << 0;
constexpr uint32_t kResetGlobal = 1u << 1;
constexpr uint32_t kResetEmp = 1u << 2;
constexpr uint64_t kResetDelayUnitUs = 100000;
constexpr uint64_t kModulesReadyLagUs = 20000;
constexpr uint64_t kPfResetUs = 10000;

class Resets {
 public:
  Resets(size_t functions, aq::FaultSet *faults, ControllerStats *stats);

  // A register of the reset block for `function`; false for any other.
  // `protected_write`: the write comes from a function while the firmware
  // runs (the trigger ignores it).
  bool Read(uint32_t function, uint32_t offset, uint64_t now_us, uint32_t *value) const;
  bool Write(uint32_t function, uint32_t offset, uint32_t value, uint64_t now_us, bool protected_write);

  // What completed by now, each reported once: a controller reset, and the
  // functions whose PF reset completed.
  struct Completed {
    bool controller = false;
    bool emp = false;  // the controller reset restarted the firmware
    std::vector<uint32_t> functions;
  };
  Completed TakeCompleted(uint64_t now_us);
  // Whether a reset is under way, which TakeCompleted may report: every
  // register access ticks every function, and almost always none is.
  bool Pending() const;

  void PowerCycle();

 private:
  bool Hangs() const { return faults_->Has(aq::FaultKind::kResetHang); }
  bool ControllerRunning(uint64_t now_us) const;
  bool ModulesReady(uint64_t now_us) const;

  aq::FaultSet *faults_;
  ControllerStats *stats_;
  uint32_t delay_ = 1;
  uint32_t kind_ = 0;     // GLGEN_RSTAT value of the running controller reset
  bool reported_ = true;  // the controller reset's completion was reported
  uint64_t done_us_ = 0;  // GLGEN_RSTAT clears
  std::vector<uint64_t> pf_done_us_;
  std::vector<bool> pf_running_;
  size_t pf_pending_ = 0;  // functions whose pf_running_ is set
};

}  // namespace sim::x710
