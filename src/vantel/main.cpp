/*
 * Answers the first version or help flag among the arguments on stdout, skipping others; without
 * one it prints a notice to stderr, and the exit code is 0 either way.
 */
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("%s\n", VANTEL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("The general purpose modular environment\n\nUsage: vantel [OPTIONS] [PROJECT]\n");
            return 0;
        }
    }
    std::fprintf(stderr, "vantel: the window is not built yet; try --render out.wav\n");
    return 0;
}
