#pragma once
// Runs a piece of a test in a forked child, for behaviour that is once per process or that ends
// the process (crash reporting, logging start-up). The child's standard output and error go to
// files the parent reads back.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace vantel_test {

struct ChildOutcome {
    int status = 0;  // as waitpid gives it
    std::string out;
    std::string err;

    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    bool killed_by(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// Runs `body` in a child; a body that returns ends the child with status 0. An exception that
// leaves `body` ends the child as an uncaught one ends a program: it must never unwind into the
// test runner's copy in the child.
inline ChildOutcome run_in_child(const std::function<void()>& body) {
    TempDir io;
    const std::string out_path = (io.path() / "out").string();
    const std::string err_path = (io.path() / "err").string();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        [&]() noexcept { body(); }();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    ChildOutcome outcome;
    ::waitpid(pid, &outcome.status, 0);
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    return outcome;
}

}  // namespace vantel_test
