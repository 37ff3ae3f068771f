#pragma once
#include "tests/support/fake_nvm.h"  // moved; this name goes once no test includes it
