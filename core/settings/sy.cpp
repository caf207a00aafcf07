/*
 * Defines the one system record and the debug flag, initially off.
 */
#include "sy.h"

SystemRecord Sy;
bool DebugMode = false;
