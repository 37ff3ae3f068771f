// Weak stand-ins for pieces of the product that other owners are still
// delivering, so the host binaries link in the meantime. A real definition
// anywhere in the link replaces them; this file goes away once they exist.
#include "uefi.h"
#include "src/naltypes.h"

__attribute__((weak)) NAL_STATUS NalInitializeOsLayer(EFI_HANDLE, EFI_SYSTEM_TABLE *) { return NAL_SUCCESS; }
__attribute__((weak)) NAL_STATUS NalReleaseOsLayer(void) { return NAL_SUCCESS; }
__attribute__((weak)) int TessalineToolMain(int, char **) { return 0; }
