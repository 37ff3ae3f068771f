// NAL module 3: the slots of the boards whose external PHY keeps a store of
// its own. The X550EM_x SFP+ board (0x15AC) reaches its Cortina PHY over the
// combined I2C transfers; the X550EM_a SFP+ board (0x15CE) over MDIO, device
// 0. The X550EM copper boards (0x15AD, 0x15C8) carry a PHY with a flash
// behind its NVR interface.
#include "adapters/module3/ixgbe_i.h"

#include "adapters/module3/ixgbe_api.h"
#include "adapters/module3/ixgbe_boards.h"
#include "src/extphy/nalextphy.h"

namespace {

void SetupCortina(NAL_ADAPTER_FUNCTIONS *f, uint16_t DeviceId) {
  f->NalGetPhyFirmwareVersion = _NalCortinaGetPhyFirmwareVersion;
  f->NalGetPhyFirmwareVersionEx = _NalCortinaGetPhyFirmwareVersionEx;
  f->NalGetPhyFirmwareVersionString = _NalCortinaGetPhyFirmwareVersionString;
  f->NalAcquirePhyFlashOwnership = _NalIxgbeAcquirePhyFlashOwnership;
  f->NalReleasePhyFlashOwnership = _NalIxgbeReleasePhyFlashOwnership;
  if (ixgbe_board_has(DeviceId, IXGBE_BOARD_CORTINA_I2C)) {
    f->NalReadPhyRegister16 = _NalCortinaReadI2CPhyRegister16;
    f->NalWritePhyRegister16 = _NalCortinaWriteI2CPhyRegister16;
    f->NalReadPhyRegister16Ex = _NalCortinaReadI2CPhyRegister16Ex;
    f->NalWritePhyRegister16Ex = _NalCortinaWriteI2CPhyRegister16Ex;
    f->NalGetPhyAddress = _NalCortinaGetPhyAddress;
    f->NalDetectPhyEeprom = _NalCortinaDetectI2CPhyEeprom;
    // This module has no reset of the PHY itself: the slot stays empty
    // rather than reset the controller's side of the link in its place.
    f->NalResetPhy = NULL;
  } else {
    f->NalReadPhyRegister16 = _NalCortinaReadMdioPhyRegister16;
    f->NalWritePhyRegister16 = _NalCortinaWriteMdioPhyRegister16;
    f->NalDetectPhyEeprom = _NalCortinaDetectMdioPhyEeprom;
  }
}

}  // namespace

void _NalIxgbeSetupExternalPhyFunctions(NAL_ADAPTER_HANDLE Handle) {
  NAL_IXGBE_ADAPTER_INTERFACE *block = _NalIxgbeGetInterface(Handle);
  NAL_ADAPTER_STRUCTURE *adapter = _NalHandleToStructurePointer(Handle);
  if (!block) return;
  NAL_ADAPTER_FUNCTIONS *f = &adapter->Functions;
  block->ExternalPhyKind = NAL_IXGBE_EXTERNAL_PHY_NONE;
  block->WritePhyFlashPage = NULL;
  if (ixgbe_device_listed(NAL_IXGBE_AQUANTIA_PHY_DEVICES, adapter->DeviceId)) {
    block->ExternalPhyKind = NAL_IXGBE_EXTERNAL_PHY_AQUANTIA;
    f->NalCheckOverheating = _NalX550EmTCheckOverheating;
    f->NalDetectPhyFlash = _NalAquantiaDetectPhyFlash;
    f->NalGetPhyFirmwareVersion = _NalAquantiaGetExternalPhyFirmwareVersion;
    // Owning the PHY's flash: its NVR interface idle, taken from the PHY's
    // processor, and its page size checked; given back by restarting it.
    f->NalAcquirePhyFlashOwnership = _NalAquantiaPreparePhyFlash;
    f->NalReleasePhyFlashOwnership = _NalAquantiaReleasePhyFlash;
    block->WritePhyFlashPage = _NalIxgbeWriteAquantiaPhyFlashPage;
  } else if (ixgbe_board_has(adapter->DeviceId, IXGBE_BOARD_CORTINA_I2C) ||
             ixgbe_board_has(adapter->DeviceId, IXGBE_BOARD_CORTINA_MDIO)) {
    block->ExternalPhyKind = NAL_IXGBE_EXTERNAL_PHY_CORTINA;
    SetupCortina(f, adapter->DeviceId);
  }
}
