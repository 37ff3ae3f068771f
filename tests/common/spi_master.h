#pragma once
#include "tests/support/spi_master.h"  // moved; this name goes once no test includes it
