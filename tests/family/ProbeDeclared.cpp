// Compiled with the include path of the live-list engine's family, which declares the filter family.
#include "Filter.Engine.h"
