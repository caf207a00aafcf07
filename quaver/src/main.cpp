/*
 * Runs quaverMain on the command line, the real files and standard output.
 */
#include "midi_converter.h"

int main(int argc, char** argv) {
    return quaver::quaverMain(argc, argv, quaver::stdioFileSystem(), stdout);
}
