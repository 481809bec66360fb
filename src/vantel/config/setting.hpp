#pragma once
// The settings catalogue: how every row of the preferences screen describes itself. A row is
// named by a `Setting` (section kind and field byte); its `Field` gives the label, the help, the
// control that reads and writes the value, the default test and reset, whether the row is inert
// now and whether a change waits for the next launch. The controls carry their arithmetic
// (shown text, typed entry, steps, scale positions) so the screen only draws and forwards.
//
// Getters see the edited records through `Models`, setters and resets change them through
// `ModelsMut`; every setter and reset marks its file dirty, also when the value is unchanged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vantel::config {
struct Config;
}
namespace vantel::cord {
struct RouteTuning;
}
namespace vantel::elevation::tuning {
struct ShadowTuning;
}
namespace vantel::keymap {
class KeyMap;
}
namespace vantel::mousemap {
class MouseMap;
}
namespace vantel::saved {
template <class T>
class Saved;
}

namespace vantel::config::setting {

// The edited records, read-only: the settings, the cord-route tuning, the shadow tuning and the
// key and mouse maps. A row dereferences only the records it edits.
struct Models {
    const Config* settings = nullptr;
    const cord::RouteTuning* cord_tuning = nullptr;
    const elevation::tuning::ShadowTuning* shadow_tuning = nullptr;
    const keymap::KeyMap* keymap = nullptr;
    const mousemap::MouseMap* mousemap = nullptr;
};

// The saved files that hold the same records, for setters and resets.
struct ModelsMut {
    saved::Saved<Config>* settings = nullptr;
    saved::Saved<cord::RouteTuning>* cord_tuning = nullptr;
    saved::Saved<elevation::tuning::ShadowTuning>* shadow_tuning = nullptr;
    saved::Saved<keymap::KeyMap>* keymap = nullptr;
    saved::Saved<mousemap::MouseMap>* mousemap = nullptr;
};

// The number of a radio option: the position of its value in the value's enumeration.
struct Pick {
    std::size_t value = 0;

    template <class E>
        requires std::is_enum_v<E>
    static constexpr Pick of(E e) { return Pick{static_cast<std::size_t>(e)}; }
    bool operator==(const Pick&) const = default;
};

enum class Direction { Up, Down };

struct Toggle {
    bool (*get)(const Models&) = nullptr;
    void (*set)(ModelsMut&, bool) = nullptr;
};

struct Stepper {
    std::uint32_t (*get)(const Models&) = nullptr;
    void (*set)(ModelsMut&, std::uint32_t) = nullptr;
    std::optional<std::string_view> unit;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t step = 1;

    // The value in decimal, then a blank and the unit when there is one.
    std::string shown(std::uint32_t value) const;
    // Typed entry: digits (an optional leading plus, the unit allowed at the end), rounded to
    // the nearest multiple of the step, halves upward, and clamped; none for anything else.
    std::optional<std::uint32_t> typed(std::string_view text) const;
    // The next multiple of the step above or below (counted from 0), clamped.
    std::uint32_t stepped(std::uint32_t value, Direction direction) const;
};

struct Scale {
    float (*get)(const Models&) = nullptr;
    void (*set)(ModelsMut&, float) = nullptr;
    std::optional<std::string_view> unit;
    float min = 0.0f;
    float max = 1.0f;
    std::uint8_t decimals = 0;

    // The value at a fraction of the way (clamped to 0..1), rounded to the decimals, clamped.
    float at(float fraction) const;
    // A value rounded to the decimals (halves away from zero) and clamped.
    float settle(float value) const;
    // Where a value lies, 0..1.
    float fraction(float value) const;
    // Where zero lies when the scale spans it, else 0.
    float origin() const;
    // The value with exactly `decimals` digits after the point, then a blank and the unit.
    std::string shown(float value) const;
};

struct Radio {
    std::string_view (*label)(Pick) = nullptr;
    Pick (*get)(const Models&) = nullptr;
    void (*set)(ModelsMut&, Pick) = nullptr;
    std::size_t count = 0;

    Pick chosen(const Models& m) const;
    // A pick at or past the count is a broken invariant.
    void choose(ModelsMut& m, Pick pick) const;
    struct Option {
        Pick pick;
        std::string_view label;
    };
    std::vector<Option> options() const;
};

// The dedicated editors of the preferences screen, by code.
enum class CustomEditor : std::uint8_t {
    Theme = 0,
    HiddenThemes = 1,
    StemDarkening = 2,
    CordCoefficients = 3,
    ShadowLayers = 4,
    ShadowFinish = 5,
    ShadowRim = 6,
};

struct Custom {
    CustomEditor editor = CustomEditor::Theme;
};

using Control = std::variant<Toggle, Stepper, Scale, Radio, Custom>;

// One settings row. The operations stand in this order in every implementation.
class Field {
public:
    virtual ~Field() = default;
    virtual std::string_view label() const = 0;
    virtual std::optional<std::string_view> help() const = 0;
    virtual Control control() const = 0;
    virtual bool is_default(const Models& m) const = 0;
    // Writes the default and marks the file dirty, also when the value already was the default.
    virtual void reset(ModelsMut& m) const = 0;
    // Greyed: the value has no effect under the current value of another setting.
    virtual bool is_inert(const Models&) const { return false; }
    // Whether a change still waits for the next launch: the value differs between the current
    // settings and those the program started with.
    virtual bool awaits_launch(const Config& /*current*/, const Config& /*started*/) const { return false; }
};

// The section kinds of `Setting`, by code.
enum class SectionKind : std::uint8_t {
    General = 0,
    Pointer = 1,
    Look = 2,
    Canvas = 3,
    PanelCorners = 4,
    PanelBorder = 5,
    SelectorScale = 6,
    Cords = 7,
    Spawning = 8,
    FloatingSpawns = 9,
    SidebarSpawns = 10,
    PreviewStyle = 11,
    CardStyle = 12,
    Tracker = 13,
    Engine = 14,
    Debug = 15,
    RouteTuning = 16,
    Thresholds = 17,
    ShadowTuning = 18,
};
inline constexpr std::size_t kSectionKinds = 19;

// A row by name: its section kind and its position in that section's field list.
struct Setting {
    SectionKind section = SectionKind::General;
    std::uint8_t index = 0;

    // The row's `Field`; a field byte past the section's rows is a broken invariant.
    const Field& field() const;
    // How many rows the section kind has.
    static std::size_t rows_in(SectionKind section);
    bool operator==(const Setting&) const = default;
};

// The text, followed by a blank and the unit when one is given.
std::string with_unit(std::string_view text, std::optional<std::string_view> unit);

// Builds a value from a stepper's number; a number outside the type's range is a broken
// invariant ("a stepper stays inside its field's range"). Specialised per value type.
template <class T>
struct Stepped;

[[noreturn]] void stepper_out_of_range();

template <class T>
    requires std::is_unsigned_v<T>
struct Stepped<T> {
    static T from_step(std::uint32_t step) {
        if (step > std::numeric_limits<T>::max()) stepper_out_of_range();
        return static_cast<T>(step);
    }
};

template <class T>
T from_step(std::uint32_t step) {
    return Stepped<T>::from_step(step);
}

// The option chips of a radio row laid out on lines across the row. `text_width` gives a
// label's width at the UI scale `s`, in the units of `row_width`.
struct Chip {
    std::string_view label;
    Pick pick;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
};
struct ChipLayout {
    std::vector<Chip> chips;
    std::size_t lines = 0;
};
ChipLayout layout_chips(const Radio& radio, float row_width, float s,
                        const std::function<float(std::string_view)>& text_width);

}  // namespace vantel::config::setting
