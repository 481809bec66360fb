/*
 * Resolves the two base folders from environment strings and the account database. platform()
 * gathers the raw values and from_environment() chooses from its arguments, sending each folder
 * through xdg_home(). The two are accepted or given up as a pair.
 */
#include "vantel_core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "vantel_core/log.hpp"

namespace vantel_core::paths {

namespace {
constexpr const char* kTarget = "vantel_core::paths";

std::optional<std::string> env(const char* name) {
    // The text is copied at once because a later change to the environment may invalidate getenv's
    // pointer.
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

// The account's home folder when HOME is not set.
std::optional<std::string> account_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no figure, and 16384 bytes serve then. The strings in pw
    // point into buf, so pw_dir must be copied before buf is destroyed.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // An account with no entry gives a return of 0 with found still null, hence both tests.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::filesystem::path> xdg_home(const std::optional<std::string>& xdg,
                                              const std::optional<std::string>& home, const char* fallback_below_home) {
    // A relative value falls through to home: "conf" with home "/home/u" and ".config" gives
    // "/home/u/.config".
    if (xdg && !xdg->empty() && std::filesystem::path(*xdg).is_absolute()) return std::filesystem::path(*xdg);
    if (home && !home->empty() && std::filesystem::path(*home).is_absolute())
        return std::filesystem::path(*home) / fallback_below_home;
    return std::nullopt;
}
}  // namespace

Paths Paths::platform() {
    std::optional<std::string> home = env("HOME");
    if (!home) home = account_home();
    return from_environment(env("XDG_CONFIG_HOME"), env("XDG_DATA_HOME"), home);
}

Paths Paths::from_environment(const std::optional<std::string>& xdg_config_home,
                              const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home) {
    auto config = xdg_home(xdg_config_home, home, ".config");
    auto data = xdg_home(xdg_data_home, home, ".local/share");
    // One unresolved folder discards the other: an absolute XDG_CONFIG_HOME alone, with no usable
    // home, still ends in the current folder for both.
    if (!config || !data) {
        // Keeping settings in whatever folder the program was started from surprises the user, so
        // say which folder that is.
        std::error_code ec;
        // The error_code form reports failure without throwing, and the warning then shows ".".
        auto cwd = std::filesystem::current_path(ec);
        VANTEL_WARN(kTarget,
                    "No per-user configuration or data folder could be found; files are kept in the "
                    "current folder {}",
                    ec ? std::string(".") : cwd.string());
        return Paths(".", ".");
    }
    return Paths(*config / "fenwa" / "Vantel", *data / "fenwa" / "Vantel");
}

Paths Paths::rooted(std::filesystem::path root) { return Paths(root, root); }

}  // namespace vantel_core::paths
