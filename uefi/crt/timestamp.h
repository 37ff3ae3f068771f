// The time-stamp counter the application calibrates and reads. The firmware image
// reads the processor's counter; the host build answers from the simulated
// platform's virtual clock (a 1 GHz counter), so time stamps follow virtual time.
#pragma once

#include <stdint.h>

extern "C" uint64_t TessalineReadTimeStampCounter(void);
