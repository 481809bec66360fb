/*
 * Reads a tracker file whole through the shared regular-file reader, under this library's size
 * limit.
 */
#include "vantel_dsp/formats/tracker_file.hpp"

namespace vantel_dsp::formats {

vantel_core::Result<std::string, vantel_core::files::ReadError> read_tracker_file(const std::filesystem::path& path) {
    return vantel_core::files::read_regular(path, tracker_file_limit);
}

}  // namespace vantel_dsp::formats
