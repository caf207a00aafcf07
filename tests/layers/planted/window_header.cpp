// Planted for the self-test: a header of core's window folder, reached through core's include
// folder, that declares no widget.
#include "window/controls/listview.h"

int plantedKeyRole() {
    return ListView::KeyRole;
}
