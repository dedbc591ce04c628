// Leaks one block on purpose. The test that runs it passes only when the
// leak checker reports it, which shows that the test environment has leak
// checking on for every test binary of the sanitizer builds.
#include <cstdlib>

static void *volatile sink;

int main() {
    sink = std::malloc(24);
    sink = nullptr;
    return 0;
}
