#include "naltypes.h"
