#pragma once
#include "tests/support/aq_ring.h"  // moved; this name goes once no test includes it
