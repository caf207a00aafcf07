// Planted for the self-test of check_test_programs.py: a test program linked with the main
// window, whose file-system page converts a WAV file to upload with g722enc.
[[maybe_unused]] static const char* const kUpload = "Neu.wav";

int main() {
    return 0;
}
