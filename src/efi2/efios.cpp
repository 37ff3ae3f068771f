// Start-up and shutdown of the OS layer, and the fixed answers of this platform.
#include "efios_i.h"

constinit NAL_OS_STATE NalOsState = {};

NAL_STATUS NalInitializeOsLayer(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  NalOsState.ImageHandle = ImageHandle;
  NalOsState.SystemTable = SystemTable;
  NalOsState.FirmwareRevision = SystemTable != NULL ? SystemTable->Hdr.Revision : 0;
  return NAL_SUCCESS;
}

NAL_STATUS NalReleaseOsLayer(void) { return NAL_SUCCESS; }

EFI_HANDLE NalGetImageHandle(void) { return NalOsState.ImageHandle; }
EFI_SYSTEM_TABLE *NalGetSystemTable(void) { return NalOsState.SystemTable; }

bool NalGetOsType(uint32_t *OsType) {
  if (OsType != NULL) *OsType = 20;
  return true;
}

bool _NalIsQvDriverConnected(void) { return true; }
bool _NalIsDriverlessMode(void) { return false; }
uint32_t NalGetMaximumBufferSize(void) { return 0x10000; }
NAL_STATUS _NalReturnSuccess(void) { return NAL_SUCCESS; }
void _NalNoOperation(void) {}
