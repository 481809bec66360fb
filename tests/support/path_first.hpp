#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vantel_test {

// Puts a folder first on PATH, or makes it the only one, for the life of the object.
class PathFirst {
public:
    PathFirst(const std::filesystem::path& folder, bool alone) {
        const char* was = std::getenv("PATH");
        if (was) before_ = was;
        const std::string path = alone || !was ? folder.string() : folder.string() + ":" + was;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathFirst() {
        if (before_) {
            ::setenv("PATH", before_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    PathFirst(const PathFirst&) = delete;
    PathFirst& operator=(const PathFirst&) = delete;

private:
    std::optional<std::string> before_;
};

}  // namespace vantel_test
