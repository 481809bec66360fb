#pragma once
// The program's built-in knowledge of tracker effect commands: one fixed table written in a
// format-neutral form, shown per tracker format. A command belongs to a format exactly when the
// format's own effect letters can spell it, so nothing here repeats what the song model knows.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "vantel_core/fatal.hpp"
#include "vantel_dsp/formats/effect.hpp"
#include "vantel_dsp/formats/highlight.hpp"

namespace vantel::effect_help::catalog {

using vantel_dsp::formats::effect::EffectCode;
using vantel_dsp::formats::effect::VolCmd;
using vantel_dsp::formats::highlight::EffectClass;
using vantel_dsp::formats::types::TrackerFormat;

// An extended sub-command in the numbering of the MOD and XM E commands.
struct ExtendedSub {
    std::uint8_t value = 0;

    static constexpr ExtendedSub make(unsigned number) {
        if (number > 15) vantel_core::fatal("an extended sub-command is one nibble");
        return ExtendedSub{static_cast<std::uint8_t>(number)};
    }
    bool operator==(const ExtendedSub&) const = default;
};

// Identifies a command: a main command of the effect column, an extended sub-command, or a
// command of the volume column (set level is the plain level, `VolCmd::None`).
struct Key {
    struct Effect {
        EffectCode code{};
        bool operator==(const Effect&) const = default;
    };
    struct Extended {
        ExtendedSub sub{};
        bool operator==(const Extended&) const = default;
    };
    struct Volume {
        VolCmd cmd{};
        bool operator==(const Volume&) const = default;
    };
    std::variant<Effect, Extended, Volume> v;

    EffectClass domain() const noexcept;
    // The command as the format writes it in a pattern cell; none when it cannot.
    std::optional<std::string> spelling(TrackerFormat format) const;
    bool operator==(const Key&) const = default;
};

enum class Operand : std::uint8_t { Nibbles, Byte, Nibble };
std::string_view placeholder(Operand operand) noexcept;

enum class Mark : std::uint8_t { X, Y, Whole };
// "x", "y" or the operand's placeholder.
std::string_view mark_text(Mark mark, Operand operand) noexcept;

// A command letter a help line names, with the parameter that chooses among the letters.
struct CommandRef {
    EffectCode code{};
    std::uint8_t param = 0;
};

// The formats a line is shown in, one bit each.
inline constexpr std::uint8_t kMod = 1, kS3m = 2, kXm = 4, kIt = 8, kAll = 15;
constexpr std::uint8_t format_bit(TrackerFormat format) noexcept {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(format));
}

struct Line {
    std::string_view text;  // "{}" takes the mark's text, "{cmd}" the referenced letter
    std::optional<char> selector;
    std::optional<CommandRef> reference;
    Mark mark = Mark::Whole;
    std::uint8_t formats = kAll;

    // The selector digit, or the mark's text.
    std::string mark_label(Operand operand) const;
    std::string text_for(Operand operand, TrackerFormat format) const;
};

struct Command {
    std::optional<std::string_view> note;
    std::string_view name;
    std::span<const std::string_view> keywords;
    std::span<const Line> all_lines;
    Key key;
    Operand operand = Operand::Nibbles;

    // The lines shown in the format, in order (at most the table's longest list).
    struct Lines {
        std::array<const Line*, 8> items{};
        std::size_t count = 0;
        const Line* const* begin() const { return items.data(); }
        const Line* const* end() const { return items.data() + count; }
        bool empty() const { return count == 0; }
        const Line& front() const { return *items[0]; }
    };
    Lines lines(TrackerFormat format) const;
    bool spellable(TrackerFormat format) const { return key.spelling(format).has_value(); }
};

struct Domain {
    EffectClass cls;
    std::string_view name;
};
inline constexpr std::array<Domain, 6> DOMAINS{{{EffectClass::Pitch, "Pitch"},
                                                {EffectClass::Volume, "Volume"},
                                                {EffectClass::Panning, "Panning"},
                                                {EffectClass::Playback, "Playback"},
                                                {EffectClass::Timing, "Timing"},
                                                {EffectClass::Transport, "Transport"}}};

extern const std::array<Command, 59> COMMANDS;

const Command* find(const Key& key) noexcept;
// The command a pattern cell's effect names; the format is the caller's to check.
const Command* of_cell(std::uint8_t command, std::uint8_t param) noexcept;

// The commands the format spells, in table order; the volume column's included.
struct FormatCommands {
    std::array<const Command*, 59> items{};
    std::size_t count = 0;
    const Command* const* begin() const { return items.data(); }
    const Command* const* end() const { return items.data() + count; }
};
FormatCommands for_format(TrackerFormat format);

// A typed search: trimmed, ASCII letters lowered.
struct Query {
    std::string text;

    static std::optional<Query> make(std::string_view typed);
    bool answers(const Command& command, TrackerFormat format) const;
};

}  // namespace vantel::effect_help::catalog
