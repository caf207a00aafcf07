// Planted for the self-tests: an object that includes a header of the main window's library.
#include "mdlav.h"

int plantedEvents() {
    return kRingtoneEvents;
}
