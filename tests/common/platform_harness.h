#pragma once
#include "tests/support/platform_test.h"  // moved; this name goes once no test includes it
