#pragma once
#include "tests/support/test_adapter.h"  // moved; this name goes once no test includes it
