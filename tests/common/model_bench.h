#pragma once
#include "tests/support/model_bench.h"  // moved; this name goes once no test includes it
