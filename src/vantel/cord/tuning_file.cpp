/*
 * Loads the cord tuning by handing the path to the generic saved-value loader.
 */
#include "vantel/cord/tuning_file.hpp"

namespace vantel::cord {

saved::Saved<RouteTuning> load_tuning(const std::filesystem::path& path) {
    return saved::Saved<RouteTuning>::load(path);
}

}  // namespace vantel::cord
