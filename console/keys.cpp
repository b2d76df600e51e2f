// placeholder
#include "console/console.h"
