/*
 * Gives the firmware three commands that read or write a register of the function that sent them.
 * Each handler first has RegisterArgument check the request. The constructor needs the
 * controller's firmware to exist already, and the handlers hold this object's address, so it must
 * stay in place as long as they can be called.
 */
#include "sim/models/x710_device_cmds.h"

#include "sim/models/x710_controller.h"

namespace sim::x710 {

DeviceCommands::DeviceCommands(Controller *controller) : controller_(controller) {
  Firmware &fw = controller->firmware();
  fw.Handle(kOpDebugWriteRegister, [this](Ctx &c) { DebugWriteRegister(c); });
  fw.Handle(kOpRxCtlRead, [this](Ctx &c) { RxCtlRead(c); });
  fw.Handle(kOpRxCtlWrite, [this](Ctx &c) { RxCtlWrite(c); });
}

bool DeviceCommands::RegisterArgument(Ctx &c, uint32_t *offset) {
  *offset = c.cmd.desc.U32(20);
  // The function index is checked too, because function() indexes without a bounds check.
  if (*offset >= kRegisterSpace || c.cmd.function >= controller_->FunctionCount()) {
    c.Fail(aq::kRcEinval);
    return false;
  }
  return true;
}

void DeviceCommands::DebugWriteRegister(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset)) controller_->function(c.cmd.function).FirmwareWriteRegister(offset, c.cmd.desc.U32(28));
}

void DeviceCommands::RxCtlRead(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset)) c.ans.desc.SetU32(28, controller_->function(c.cmd.function).ReadRegister(offset));
}

void DeviceCommands::RxCtlWrite(Ctx &c) {
  uint32_t offset = 0;
  if (RegisterArgument(c, &offset)) controller_->function(c.cmd.function).WriteRegister(offset, c.cmd.desc.U32(28));
}

}  // namespace sim::x710
