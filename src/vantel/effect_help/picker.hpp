#pragma once
// The small popover from which the effect command of one pattern cell is chosen by name: the
// commands the song's format spells, grouped by domain, a filter field over names, keywords and
// spellings, and two action rows. It changes nothing itself: every key and press answers with an
// outcome that the window handler settles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vantel/effect_help/catalog.hpp"
#include "vantel/input/keys.hpp"
#include "vantel/keymap/chord.hpp"
#include "vantel/tracker_edit/cursor.hpp"
#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/popover.hpp"
#include "vantel/widgets/text_field.hpp"
#include "vantel_core/ids.hpp"

namespace vantel::surface {
class ScaledGraphics;
}
namespace vantel::fonts {
class Fonts;
}
namespace vantel::theme {
class Theme;
}

namespace vantel::effect_help::picker {

using catalog::EffectClass;
using catalog::Key;
using catalog::TrackerFormat;

enum class PickerAction : std::uint8_t { ClearCell, FullReference };

// One line of the menu. The variant's order matters: from `Command` on a row can be chosen.
struct Row {
    struct Gap {};
    struct Heading {
        std::string text;
    };
    struct Command {
        const catalog::Command* command = nullptr;
    };
    struct Domain {
        EffectClass cls{};
        std::size_t count = 0;
        std::string_view name;
    };
    struct Action {
        PickerAction action{};
    };
    std::variant<Gap, Heading, Command, Domain, Action> v;

    bool selectable() const noexcept { return v.index() >= 2; }
    // Logical units.
    float height() const noexcept { return std::holds_alternative<Gap>(v) ? 9.0f : 24.0f; }
};

// Offered first while nothing is typed.
extern const std::array<Key, 5> COMMON;

struct PickOutcome {
    struct Chosen {
        Key key;
    };
    struct Stay {};
    struct Dismissed {};
    struct Act {
        PickerAction action{};
    };
    std::variant<Chosen, Stay, Dismissed, Act> v;
};

class EffectPicker {
public:
    // Opens at `anchor` (window pixels) on the cell holding effect `command` with `param`.
    static EffectPicker open(graphics::Point anchor, vantel_core::ids::ModuleId module, tracker_edit::Cursor cell,
                             TrackerFormat format, std::uint8_t command, std::uint8_t param);
    // The commands of one domain the format spells, volume column left out, in table order.
    static std::vector<const catalog::Command*> of_domain(TrackerFormat format, EffectClass domain);

    void rebuild();
    PickOutcome key(std::optional<input::KeyCode> key, std::optional<char32_t> character, keymap::chord::Mods mods);
    PickOutcome press(float x, float y);
    // False once it has faded out after closing: the owner then drops it.
    bool draw(surface::ScaledGraphics& g, fonts::Fonts& fonts, const theme::Theme& theme, float dt, float width,
              float height, float s);

    // The popover's rectangle as last drawn, left and top edges included.
    bool contains(float x, float y) const;
    // The drawn row whose span holds the height `y`, top included.
    std::optional<std::size_t> row_at(float y) const;
    // The pointer's row, when it can be chosen, becomes the highlight.
    void hover(float x, float y);

    const std::vector<Row>& rows() const { return rows_; }
    const std::vector<std::pair<float, float>>& spans() const { return spans_; }
    const std::string& count_text() const { return count_; }
    std::size_t highlight() const { return highlight_; }
    const widgets::text_field::TextField& filter() const { return filter_; }
    vantel_core::ids::ModuleId module() const { return module_; }
    tracker_edit::Cursor cell() const { return cell_; }
    TrackerFormat format() const { return format_; }
    const std::optional<Key>& current_key() const { return current_; }
    const std::optional<EffectClass>& open_domain() const { return open_domain_; }
    graphics::Point position() const { return popover_.position; }
    bool closing() const { return popover_.closing; }
    // Starts the fade out.
    void close() { popover_.closing = true; }

private:
    void step(bool forward);
    void open_domain(EffectClass cls);
    PickOutcome commit(std::size_t index);

    widgets::text_field::TextField filter_;
    std::vector<Row> rows_;
    std::vector<std::pair<float, float>> spans_;
    std::string count_;
    vantel_core::ids::ModuleId module_{};
    std::size_t highlight_ = 0;
    graphics::Point size_{0.0f, 0.0f};
    widgets::popover::Popover popover_;
    tracker_edit::Cursor cell_{};
    std::optional<Key> current_;
    TrackerFormat format_{};
    std::optional<EffectClass> open_domain_;
};

}  // namespace vantel::effect_help::picker
