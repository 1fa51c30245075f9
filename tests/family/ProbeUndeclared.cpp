// Compiled with the include path of the live-list engine's family: the live view sits above it, so its
// header must not be found.
#include "WTS.Controller.h"
