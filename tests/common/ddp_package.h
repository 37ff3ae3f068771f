#pragma once
#include "tests/support/ddp_package.h"  // moved; this name goes once no test includes it
