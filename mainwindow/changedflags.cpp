/*
 * Holds the two change flags, both clear at program start.
 */
#include "changedflags.h"

bool blnTBChanged = false;
bool blnNEChanged = false;
