// What the module registry tells a caller about a PCI function before it is
// opened: which family module serves it and what the function is called. The
// rest of the registry (src/module_i.h) is the NAL's own.
#pragma once

#include "src/base/naltypes.h"

// The registry's module numbers. 1, 2, 4, 6, 8 and 9 belong to families this
// system does not serve; they still recognise their own devices so that such
// a function is listed and refused rather than mistaken for another family's.
constexpr NAL_MODULE_ID NAL_MODULE_I8254X = 0;  // 1-gigabit
constexpr NAL_MODULE_ID NAL_MODULE_I8255X = 1;
constexpr NAL_MODULE_ID NAL_MODULE_I8259X = 2;
constexpr NAL_MODULE_ID NAL_MODULE_IXGBE = 3;  // 10-gigabit
constexpr NAL_MODULE_ID NAL_MODULE_IXGOL = 4;
constexpr NAL_MODULE_ID NAL_MODULE_I40E = 5;  // X710 family
constexpr NAL_MODULE_ID NAL_MODULE_FM10K = 6;
constexpr NAL_MODULE_ID NAL_MODULE_ICE = 7;  // E810
constexpr NAL_MODULE_ID NAL_MODULE_ICEX = 8;
constexpr NAL_MODULE_ID NAL_MODULE_IFC = 9;
constexpr uint32_t NAL_MODULE_COUNT = 10;

// Branding text of a function. Size is the buffer's size on input and the
// text's full length on output; NAL_NOT_ENOUGH_SPACE when the text did not fit (cut to
// Size-1 characters, or nothing written for a size of 0).
NAL_STATUS NalGetDeviceBrandingString(const NAL_DEVICE_LOCATION *Location, char *Buffer, uint32_t *Size);

// The family module that serves the function: modules 0 to 9 in order, the
// first that supports it. False when none does; Module may be NULL.
bool NalGetDeviceModule(NAL_DEVICE_LOCATION Location, NAL_MODULE_ID *Module);
