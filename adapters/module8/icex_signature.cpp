// The icex module's validity signature ("NAL8"), which the registry
// checks against its own table before the module may open an adapter.
#include "src/module_i.h"

uint32_t _NalModule8GetSignature(void) { return 0x4E414C38; }
