// What the module registry tells a caller about a PCI function before it is
// opened: which family module serves it and what the function is called. The
// rest of the registry (src/module_i.h) is the NAL's own.
#pragma once

#include "src/naltypes.h"

// Branding text of a function. Size is the buffer's size on input and the
// text's full length on output; NAL_NOT_ENOUGH_SPACE when the text did not fit (cut to
// Size-1 characters, or nothing written for a size of 0).
NAL_STATUS NalGetDeviceBrandingString(const NAL_DEVICE_LOCATION *Location, char *Buffer, uint32_t *Size);

// The family module that serves the function: modules 0 to 9 in order, the
// first that supports it. False when none does; Module may be NULL.
bool NalGetDeviceModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module);
