// Stand-in for the family initialiser until the family's own lands; delete
// this file then. Until that day the registry recognises and names the
// family's devices but opens none of them.
#include "src/module_i.h"
#include "src/strings.h"

NAL_STATUS _NalI40eInitializeAdapter(NAL_DEVICE_LOCATION *Location, NAL_DEVICE *Device, NAL_ADAPTER_HANDLE *Handle,
    NAL_INIT_FLAGS InitFlags) {
  return NAL_WRONG_MODULE_FOR_DEVICE;
}
