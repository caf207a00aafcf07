// Planted for the self-test of check_test_programs.py: a test program that starts the
// simulator from the program folder.
#include <cstdlib>
#include <string>

int main(int, char** argv) {
    const std::string folder = argv[0];
    return std::system((folder.substr(0, folder.rfind('/')) + "/handsetsim --help").c_str());
}

// The path as the tests spell it.
[[maybe_unused]] static const char* const kSimulator = "build/bin/handsetsim";
