// The i8259x module's validity signature ("NAL2"), which the registry
// checks against its own table before the module may open an adapter.
#include "src/module_i.h"

uint32_t _NalModule2GetSignature(void) { return 0x4E414C32; }
