#pragma once
// Crash reports. The first fatal failure of a process (a fatal assertion on any thread, a fault
// signal, an unrecoverable engine or audio state) writes "vantel-crash-{secs}.txt" into the
// report folder and starts the program again with `--crash-report PATH`, which shows it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vantel_core/result.hpp"

namespace vantel::crash {

// Once per process: stores the report folder, installs the fatal hook (after the previous one,
// which prints the usual failure message) and the fault handlers (fault::install).
void install(const std::filesystem::path& folder);

// The program that shows a report: by default this executable, started through /proc/self/exe.
// Empty: no viewer is started. Set it before a crash can happen (test programs must, since
// their own executable is the test runner).
void set_viewer_program(std::string_view program);

// Writes the report of `what` (trimmed of trailing white space) and starts the viewer. Only the
// first call of a process reports; the others return at once. Every failure inside is printed
// on standard error and the call returns. Safe to call from the fault handler.
void report(std::string_view what);

// Ends the process on an unrecoverable engine or audio state: prints
// "vantel: fatal audio shutdown: {reason}", reports when installed, then aborts without
// unwinding.
[[noreturn]] void fatal(std::string_view reason);

// What the GPU layer tells about the adapter it draws with.
struct AdapterInfo {
    std::string name;
    std::string backend;
    std::string device_type;
    std::string driver;
    std::string driver_info;
};

// "{name} ({backend}, {device type}, driver: {driver} {driver info})".
std::string gpu_description(const AdapterInfo& info);

// Once per process: logs "Drawing with {description}" and names the GPU in later reports.
void note_gpu(const AdapterInfo& info);

// Shows a saved report: a message box with its first line, a copy of the whole report on the
// clipboard, and the offer to open the file. Returns when the user has answered; fails only
// when the file cannot be read.
vantel_core::Status<> show(const std::filesystem::path& path);

// The first line of a report as the message box shows it: up to 400 characters.
std::string first_line(std::string_view report);

// The message box's text.
std::string box_text(std::string_view first_line, bool copied, std::string_view path);

// The place of a code address: "{module file name}+0x{offset}" or "0x{address}, in no module".
std::string place(std::uintptr_t address);

// The calling thread's stack, innermost frame first, as a report lists it.
std::string stack();

}  // namespace vantel::crash
