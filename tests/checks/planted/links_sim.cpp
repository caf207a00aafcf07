// Planted for the self-test of check_test_programs.py: a test program that links the handset
// simulator's library.
int main() {
    return 0;
}
