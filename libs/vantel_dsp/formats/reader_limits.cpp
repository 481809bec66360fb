/*
 * Words the messages for oversized and cut files, finds where a file was cut, and unpacks 4-bit
 * delta samples. `CutFinder` collects the records that do not fit through `fits_record`, and `cut`
 * picks one once they have all been noted. `read_packed_present` lowers the frame count to what
 * the file holds before it calls `decode_modplug_adpcm`, which takes all or nothing.
 */
#include "vantel_dsp/formats/reader_limits.hpp"

namespace vantel_dsp::formats {

std::string too_many_cells(std::string_view format, std::uint64_t cells) {
    return std::string(format) + " patterns hold " + std::to_string(cells) + " cells; at most " +
           std::to_string(max_pattern_cells) + " are read";
}

std::string CutShort::sentence(std::string_view file) const {
    return std::string(file) + (inside ? " ends inside " : " ends before ") + std::string(part) + " " +
           std::to_string(number) + " of " + std::to_string(count);
}

bool CutFinder::fits_record(std::string_view part, std::uint64_t index, std::uint64_t count, std::uint64_t at,
                            std::uint64_t bytes) {
    // The start is noted before the fit is tested, so that a record running past the end can
    // itself be the last start, which `cut` looks for.
    starts(at);
    if (fits(size_, at, bytes)) return true;
    unfit_.push_back(CutShort{part, index + 1, count, at < size_, at});
    return false;
}

std::optional<CutShort> CutFinder::cut() const {
    std::optional<CutShort> first;
    for (const CutShort& c : unfit_)
        if ((!c.inside || c.at == last_start_) && (!first || c.at < first->at)) first = c;
    return first;
}

std::string SamplesCut::sentence(std::string_view file) const {
    std::string s = std::string(file) + (inside ? " ends inside" : " ends before") + " the data of " +
                    std::string(part) + " " + std::to_string(first) + " of " + std::to_string(count) + ": ";
    if (cut == 1) return s + "the sample keeps only the frames the file holds";
    return s + std::to_string(cut) + " samples keep only the frames the file holds";
}

std::optional<std::vector<float>> decode_modplug_adpcm(Bytes file, std::uint64_t offset, std::uint64_t frames) {
    if (!fits(file.size(), offset, 16)) return std::nullopt;
    // Halving first and adding the odd frame avoids the overflow that `frames + 1` could have.
    const std::uint64_t packed = frames / 2 + (frames & 1);
    if (!fits(file.size(), offset + 16, packed)) return std::nullopt;
    const std::uint8_t* table = file.data() + offset;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(frames));
    std::uint8_t acc = 0;
    for (std::uint64_t i = 0; i < packed; ++i) {
        const std::uint8_t b = file[offset + 16 + i];
        // With table[1] = 5 and table[2] = 0xFE, the byte 0x21 gives 5/128 and then, wrapping,
        // 3/128.
        acc = static_cast<std::uint8_t>(acc + table[b & 0x0F]);
        out.push_back(static_cast<float>(static_cast<std::int8_t>(acc)) / 128.0f);
        // An odd count ends on a low nibble; the last high nibble is padding.
        if (out.size() == frames) break;
        acc = static_cast<std::uint8_t>(acc + table[b >> 4]);
        out.push_back(static_cast<float>(static_cast<std::int8_t>(acc)) / 128.0f);
    }
    return out;
}

std::vector<float> read_packed_present(Bytes file, std::uint64_t offset, std::uint64_t frames) {
    if (!fits(file.size(), offset, 16)) return {};
    const std::uint64_t held = 2 * (file.size() - offset - 16);
    return decode_modplug_adpcm(file, offset, std::min(frames, held)).value_or(std::vector<float>{});
}

}  // namespace vantel_dsp::formats
