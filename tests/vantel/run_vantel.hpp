#pragma once
// Runs the real program with the given arguments in a folder of its own, with HOME and the
// per-user folders pointed into that folder, and collects its exit status and output.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel_test {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// A fresh, empty folder for one test.
std::filesystem::path fresh_folder(const std::string& name);

// `env`: entries added to the environment ("NAME=value").
Run run_vantel(const std::vector<std::string>& args, const std::filesystem::path& folder,
               const std::vector<std::string>& env = {});

// The same in two steps, for a test that acts on the running program: `in_child` runs in the
// child just before the program starts (limits, signal dispositions).
struct Started {
    int pid = -1;
    std::filesystem::path folder;
};
Started start_vantel(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::function<void()>& in_child = {}, const std::vector<std::string>& env = {});
// Waits for the program to end; `status` is -1 when a signal ended it.
Run finish_vantel(const Started& started);

// The program running in the background, its standard output read through a pipe; killed when
// dropped while it runs.
class Running {
public:
    // `env`: entries added to the environment ("NAME=value").
    Running(const std::vector<std::string>& args, const std::filesystem::path& folder,
            const std::vector<std::string>& env = {});
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Blocks until the output holds `needle`; false when the output ends first.
    bool read_until(std::string_view needle);
    // Whether the program has not ended yet.
    bool running() const;
    // Sends `signal` and returns at once.
    void signal(int signal) const;
    // Sends `signal`, then collects the rest of the output and the exit status.
    Run stop(int signal);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string out_text_;
    std::filesystem::path err_file_;
};

// All files below `folder`, as paths relative to it.
std::vector<std::string> files_below(const std::filesystem::path& folder);

}  // namespace vantel_test
