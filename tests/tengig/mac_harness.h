// Opened 10-gigabit ports for the generic MAC operations' tests: the shared
// code's record of an opened adapter and the model's port behind it.
#pragma once

#include "adapters/module3/ixgbe_api.h"
#include "sim/models/tengig/tengig_controller.h"
#include "tests/tengig/harness.h"

namespace tengigtest {

class MacTest : public TengigTest {
 protected:
  // Opens port `port` of a two-port controller of `kind` (device ID
  // `device` when given), with the bench's `extra` keys and `faults`. The
  // bench names the controller by its device ID alone: `mac_type` does not
  // reach the machine.
  ixgbe_hw *OpenPort(const Kind &kind, uint32_t port = 0, uint16_t device = 0, NAL_MAC_TYPE mac_type = 0,
                     json extra = json::object(), json faults = json::array()) {
    ControllerLayout layout = TengigLayout(kind);
    if (device) layout.device = device;
    if (kind.mac_type == kX550.mac_type) extra["nvm_size_code"] = 6;
    layout.extra = std::move(extra);
    layout.faults = std::move(faults);
    Boot(layout);
    handle_ = Open(port);
    EXPECT_NE(handle_, 0u);
    port_ = port;
    return handle_ ? _NalIxgbeGetHw(handle_) : nullptr;
  }
  sim::tengig::Controller &Ctl() { return *static_cast<sim::tengig::Controller *>(Model()); }
  sim::tengig::Function &Port() { return Ctl().function(port_); }
  uint32_t Reg(uint32_t offset) { return Port().ReadRegister(offset); }
  void SetReg(uint32_t offset, uint32_t value) { Port().WriteRegister(offset, value); }
  uint64_t Writes(uint32_t offset) { return Port().WriteCount(offset); }
  // The link as the wire has it, where LINKS is a plain register (the X540
  // and X550 models); the 82599's follows its AUTOC and partner.
  void SetLinks(uint32_t links) { SetReg(IXGBE_LINKS, links); }
  // Makes the 82599's MAC take `autoc` as a link set-up would: the restart
  // bit with bit 15 changed.
  void TakeAutoc(uint32_t autoc) {
    SetReg(IXGBE_AUTOC, (autoc | IXGBE_AUTOC_AN_RESTART) ^ IXGBE_AUTOC_PIPELINE_TOGGLE);
    SetReg(IXGBE_AUTOC, autoc | IXGBE_AUTOC_AN_RESTART);
  }

  uint32_t port_ = 0;
  NAL_ADAPTER_HANDLE handle_ = 0;
};

}  // namespace tengigtest
