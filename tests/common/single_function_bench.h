#pragma once
#include "tests/support/single_function_bench.h"  // moved; this name goes once no test includes it
