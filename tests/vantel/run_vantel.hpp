#pragma once
// Runs the real program with the given arguments in a folder of its own, with HOME and the
// per-user folders pointed into that folder, and collects its exit status and output.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantel_test {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh, empty folder for one test.
std::filesystem::path fresh_folder(const std::string& name);

Run run_vantel(const std::vector<std::string>& args, const std::filesystem::path& folder);

// The same in two steps, for a test that acts on the running program: `in_child` runs in the
// child just before the program starts (limits, signal dispositions).
struct Started {
    int pid = -1;
    std::filesystem::path folder;
};
Started start_vantel(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::function<void()>& in_child = {});
// Waits for the program to end; `status` is -1 when a signal ended it.
Run finish_vantel(const Started& started);

// All files below `folder`, as paths relative to it.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace vantel_test
