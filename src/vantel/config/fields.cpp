/*
 * Describes the settings held in Config as tables of rows and serves them as typed field lists. A
 * Key names one member of Config by its path; toggle, stepper, scale and radio turn a key into a
 * control, and row adds the default test and the reset for that key. inert_when and awaits_launch
 * then attach optional conditions. Each table is a function-local static, and list_of wraps it
 * once into fields that keep pointers into it, so a field only forwards to its RowSpec, which
 * works on the Models it is handed.
 */
#include "vantel/config/fields.hpp"

#include <array>
#include <type_traits>

#include "vantel/config/config.hpp"
#include "vantel/files/saved.hpp"

namespace vantel::config {

using setting::Control;
using setting::Custom;
using setting::CustomEditor;
using setting::Models;
using setting::ModelsMut;
using setting::Pick;

namespace detail {

// Everything a field needs to answer for one setting. The behaviour is held as plain function
// pointers without captures, so the key a row works on is fixed by template argument and the
// models are passed in at each call. The texts are views, so they must outlive the spec; the
// tables here pass string literals.
struct RowSpec {
    std::string_view label;
    std::optional<std::string_view> help;
    Control control;
    // RowField calls is_default and reset without a null test, so a spec must have both by the
    // time a field points at it. row() sets them; only the two conditions below may stay null.
    bool (*is_default)(const Models&) = nullptr;
    void (*reset)(ModelsMut&) = nullptr;
    bool (*is_inert)(const Models&) = nullptr;                      // none: never inert
    bool (*awaits_launch)(const Config&, const Config&) = nullptr;  // none: never waits
};

}  // namespace detail

namespace {

using detail::RowSpec;
using Help = std::optional<std::string_view>;
constexpr Help kNoHelp = std::nullopt;
using Unit = std::optional<std::string_view>;
constexpr Unit kNoUnit = std::nullopt;

// One key of the settings, named by its path of members from the root record. Its default is
// the default record's value, so reset and the default test agree with reading and writing.
template <auto... Path>
struct Key {
    // A left fold over the path, applied outermost member first: for Config::look, Look::corners
    // and PanelCorners::radius it reads ((c.*look).*corners).*radius. The result is a reference
    // into the record passed in, so it lives no longer than that record.
    static const auto& of(const Config& c) { return (c.*....*Path); }
    static const auto& get(const Models& m) { return of(*m.settings); }
    // The same walk from the writable record. A write changes just the member at the path's end,
    // so resetting a corner's radius leaves its smoothing alone.
    static auto& edit(ModelsMut& m) { return (m.settings->edit().*....*Path); }
    static const auto& def() {
        // One default record per key, built on first use and kept for the whole run, because def()
        // returns a reference into it. Changing a member's default in Config therefore changes
        // what reset writes and what counts as default, with nothing to update in the tables.
        static const Config d{};
        return of(d);
    }
    using Value = std::decay_t<decltype(of(std::declval<const Config&>()))>;
};

// The stepper number of a stepped value.
std::uint32_t to_step(std::uint32_t v) { return v; }
// The other direction is setting::from_step, chosen by the key's value type. A key of a new type
// needs both before stepper will compile for it.
std::uint32_t to_step(std::uint16_t v) { return v; }
// Needed beside the other two integer overloads: a uint8_t converts equally well to 16 or 32 bits,
// so without this one the call would be ambiguous.
std::uint32_t to_step(std::uint8_t v) { return v; }
std::uint32_t to_step(NonZeroU8 v) { return v.value; }
std::uint32_t to_step(BadgeTextSize v) { return v.points(); }
std::uint32_t to_step(engine::count::WorkerCount v) { return v.count(); }

// The control is built separately and arrives ready made, so the key has to be given twice, as in
// row<KAutosave>(..., toggle<KAutosave>()). Nothing checks that the two agree; with different keys
// the control would edit one setting while the default test and reset worked on another.
template <class K>
RowSpec row(std::string_view label, Help help, Control control) {
    // These lambdas capture nothing, since K is a template argument, and so convert to the
    // function pointers in RowSpec. The key's type must support == and assignment, for whole lists
    // and records as much as for numbers.
    return RowSpec{label, help, control, [](const Models& m) { return K::get(m) == K::def(); },
                   [](ModelsMut& m) { K::edit(m) = K::def(); }};
}

// For keys that are themselves booleans; a two-valued enumeration goes through toggle_as.
template <class K>
Control toggle() {
    return setting::Toggle{[](const Models& m) { return K::get(m); }, [](ModelsMut& m, bool on) { K::edit(m) = on; }};
}

// A two-valued choice shown as a toggle: `on` is the value the toggle's on stands for.
template <class K, auto On, auto Off>
Control toggle_as() {
    // Only On reads as on, and switching writes exactly On or Off. For KPin, on stores Pin::Pinned
    // and off stores Pin::Loose. On a key with a third value, that value would show as off and be
    // lost at the first switch, so such a key belongs in radio.
    return setting::Toggle{[](const Models& m) { return K::get(m) == On; },
                           [](ModelsMut& m, bool on) { K::edit(m) = on ? On : Off; }};
}

// The number shown is to_step of the stored value, and from_step turns the edited number back into
// the key's type. The setter does no range check of its own, so min and max have to stay within
// what that type can hold.
template <class K>
Control stepper(std::uint32_t min, std::uint32_t max, std::uint32_t step, Unit unit) {
    return setting::Stepper{
        [](const Models& m) { return to_step(K::get(m)); },
        [](ModelsMut& m, std::uint32_t n) { K::edit(m) = setting::from_step<typename K::Value>(n); },
        unit,
        min,
        max,
        step};
}

// For float keys. The setter stores the value exactly as it receives it: min, max and decimals are
// only handed on to the control, and nothing here clamps or rounds to them.
template <class K>
Control scale(float min, float max, std::uint8_t decimals, Unit unit) {
    return setting::Scale{[](const Models& m) { return K::get(m); },
                          [](ModelsMut& m, float v) { K::edit(m) = v; },
                          unit,
                          min,
                          max,
                          decimals};
}

// A choice of the key's enumeration; the chips' labels stand in the order of its values.
template <class K, const auto& Labels>
Control radio() {
    // A pick is the enumerator's number: it indexes Labels and is cast straight back to the
    // enumeration. The values must therefore run from 0 without gaps, one label each. With
    // kFrameRates, pick 7 shows "VSync" and stores the eighth value. The lookup is unchecked, so a
    // value beyond the labels would read past the array. Labels is a template argument so that the
    // lambda can name it without a capture, which also requires the array to have static storage.
    return setting::Radio{[](Pick p) { return Labels[p.value]; }, [](const Models& m) { return Pick::of(K::get(m)); },
                          [](ModelsMut& m, Pick p) { K::edit(m) = static_cast<typename K::Value>(p.value); },
                          Labels.size()};
}

// Takes the spec by value and returns the changed copy, so calls can be nested inside a table's
// initialiser. A second call would replace the first condition, not add to it, and a null
// condition means never inert. The stored setting is not touched: it keeps its value while the row
// is inert.
RowSpec inert_when(RowSpec r, bool (*when)(const Models&)) {
    r.is_inert = when;
    return r;
}

// Waits for the next launch while the key differs from the value the program started with.
template <class K>
RowSpec awaits_launch(RowSpec r) {
    // Compares with the value at launch, not with the last one chosen. Going from Auto to Vulkan
    // makes the row wait; going back to Auto clears it again without a restart.
    r.awaits_launch = [](const Config& current, const Config& started) { return K::of(current) != K::of(started); };
    return r;
}

// The fields keep the addresses of the specs, so the array passed in must live as long as the
// program. The tables below are static for that reason.
template <class List, std::size_t N>
std::span<const List> list_of(const std::array<RowSpec, N>& specs) {
    // There is one such static for each pair of List and N, and it is filled on the first call
    // only. A second table passed with the same field type and the same length would be ignored
    // and the first one returned, so each table needs a field type of its own.
    static const auto rows = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<List, N>{List(&specs[I])...};
    }
    (std::make_index_sequence<N>{});
    // The span views the static array above, so callers may keep it.
    return rows;
}

using std::string_view;
// N has to equal the number of labels written out. Too many labels fail to compile, but too few
// leave empty strings at the end, which radio would still count as chips.
template <std::size_t N>
using Labels = std::array<string_view, N>;

// In the order of dock::DockSide, Left then Right. Both the preferences' side and the browser
// sidebar's use this table.
constexpr Labels<2> kDockSides{"Left", "Right"};
// Positions matter here, not the numbers in the text: choosing "60" stores enumerator 1, not 60.
constexpr Labels<8> kFrameRates{"30", "60", "90", "120", "144", "165", "240", "VSync"};
constexpr Labels<4> kBackends{"Auto", "Vulkan", "DirectX 12", "OpenGL"};
constexpr Labels<2> kZoomDirections{"Zooms in", "Zooms out"};
constexpr Labels<2> kControlWheels{"Passes through", "Adjusts it"};
// In the order of DitherPattern. This is wording for the screen only; the notation spells the last
// one "BlueNoise" in EnumNames, so a label can be reworded here without touching that name.
constexpr Labels<3> kDithers{"Off", "Bayer", "Blue noise"};
constexpr Labels<4> kGridShapes{"None", "Dots", "Lines", "Lines and dots"};
constexpr Labels<2> kDotShapes{"Round", "Square"};
constexpr Labels<2> kMarkScales{"Zooms", "Fixed"};
constexpr Labels<3> kCollisions{"Find free", "Reflow", "Displace"};
// Shared by the floating browser and the sidebar, whose drag rows both come from spawn_rows.
constexpr Labels<3> kOnDrags{"Stay", "Step aside", "Close"};
constexpr Labels<2> kCardLayouts{"Horizontal", "Vertical"};
constexpr Labels<2> kModes{"Previews", "Text"};
constexpr Labels<3> kOpensOn{"Used", "Typical", "Last shown"};
constexpr Labels<3> kSyncs{"Blocking", "Calm", "Anxious"};
// The frame counts are text. Choosing "256" stores enumerator 2, so inserting a size means adding
// it at the same place in the enumeration as well.
constexpr Labels<7> kBufferSizes{"64", "128", "256", "512", "1024", "2048", "4096"};
constexpr Labels<3> kSubBlocks{"64", "128", "256"};
constexpr Labels<2> kHighPasses{"Guarded", "Open"};
constexpr Labels<2> kTrackAxes{"Instrument", "Channel"};
constexpr Labels<4> kPanelDepths{"Plates", "Displays", "Controls", "Everything"};

// ---- general and pointer ----

using KAutosave = Key<&Config::general, &General::autosave>;
using KDebounce = Key<&Config::general, &General::autosave_debounce_s>;
using KShowHints = Key<&Config::general, &General::show_hints>;
using KHintDelay = Key<&Config::general, &General::hint_delay_ms>;
using KFrameRate = Key<&Config::general, &General::frame_rate_limit>;
using KPrefsDock = Key<&Config::general, &General::prefs_dock>;
using KGraphics = Key<&Config::general, &General::graphics>;

// Built on the first call and never moved afterwards, which keeps the addresses held by the fields
// valid. The same holds for the tables that follow. The order written here is the order in which
// rows() hands the fields out.
const std::array<RowSpec, 7>& general_rows() {
    // The debounce row depends on the live autosave value, so it turns inert as soon as autosave
    // is switched off, and its delay is still there when autosave comes back. The backend row is
    // the only one here that waits for a launch; the frame rate limit has no such mark.
    static const std::array<RowSpec, 7> rows{
        row<KAutosave>("Autosave",
                       "Write the open project on a debounce. With it off, the dot in the title is the only thing "
                       "asking you to save.",
                       toggle<KAutosave>()),
        inert_when(
            row<KDebounce>("Autosave debounce", "Autosave waits this long after a change before it saves the project.",
                           stepper<KDebounce>(1, 60, 1, "s")),
            [](const Models& m) { return !KAutosave::get(m); }),
        row<KShowHints>("Show hints", "Explain a widget when the pointer rests on it.", toggle<KShowHints>()),
        row<KHintDelay>("Hint delay", "How long the pointer rests before a hint appears.",
                        stepper<KHintDelay>(0, 2000, 50, "ms")),
        row<KFrameRate>(
            "FPS limit",
            "Maximum visible frame rate. Lower limits reduce CPU and GPU use. VSync removes the app's limit "
            "and lets display synchronization pace frames.",
            radio<KFrameRate, kFrameRates>()),
        row<KPrefsDock>("Side", "Which edge of the window the preferences dock on.", radio<KPrefsDock, kDockSides>()),
        awaits_launch<KGraphics>(row<KGraphics>(
            "Backend",
            "What draws the window. Auto takes the best the machine has; a backend it does not have falls back to Auto.",
            radio<KGraphics, kBackends>())),
    };
    return rows;
}

using KDoubleClick = Key<&Config::pointer, &Pointer::double_click_ms>;
using KKnob = Key<&Config::pointer, &Pointer::knob_sensitivity>;
using KSlider = Key<&Config::pointer, &Pointer::slider_sensitivity>;
using KSelector = Key<&Config::pointer, &Pointer::selector_sensitivity>;
using KSpinner = Key<&Config::pointer, &Pointer::spinner_sensitivity>;
using KZoomDirection = Key<&Config::pointer, &Pointer::zoom_direction>;
using KZoomSpeed = Key<&Config::pointer, &Pointer::zoom_speed>;
using KWheelStep = Key<&Config::pointer, &Pointer::wheel_step>;
using KControlWheel = Key<&Config::pointer, &Pointer::control_wheel>;
using KControlWheelStep = Key<&Config::pointer, &Pointer::control_wheel_step>;

// The four sensitivities have separate keys but the same range, 0.1 to 2.0, so resetting or
// changing one has no effect on the others.
const std::array<RowSpec, 10>& pointer_rows() {
    // The last row is inert while the wheel passes through controls, since no control then takes a
    // notch. Its condition names PassesThrough, so a further ControlWheel value would leave the
    // row live unless the condition is extended.
    static const std::array<RowSpec, 10> rows{
        row<KDoubleClick>("Double-click speed", "How soon a second click still counts as a double-click.",
                          stepper<KDoubleClick>(150, 1000, 25, "ms")),
        row<KKnob>("Knob sensitivity", "How far a knob turns for a drag. Shift and Ctrl each make it ten times finer.",
                   scale<KKnob>(0.1f, 2.0f, 2, "x")),
        row<KSlider>("Slider sensitivity",
                     "How far a slider, a fader, a range or a cord's attenuator moves for a drag.",
                     scale<KSlider>(0.1f, 2.0f, 2, "x")),
        row<KSelector>("Selector sensitivity", "How far a cycle selector steps for a drag.",
                       scale<KSelector>(0.1f, 2.0f, 2, "x")),
        row<KSpinner>("Spinner sensitivity", "How far a number spinner counts for a drag.",
                      scale<KSpinner>(0.1f, 2.0f, 2, "x")),
        row<KZoomDirection>(
            "Scrolling up",
            "Which way scrolling up zooms the canvas, and the zoom readout in the titlebar, and which way "
            "a drag-zoom goes. A pinch always follows the fingers.",
            radio<KZoomDirection, kZoomDirections>()),
        row<KZoomSpeed>(
            "Zoom speed",
            "How far a trackpad scroll or a drag-zoom travels to double the zoom. Less is faster. On Windows "
            "and X11 a trackpad scrolls in wheel notches and steps the zoom instead.",
            stepper<KZoomSpeed>(20, 400, 10, "pt")),
        row<KWheelStep>("Wheel step",
                        "How far one notch of the mouse wheel scrolls a list, or pans the canvas where the wheel is "
                        "bound to pan.",
                        stepper<KWheelStep>(16, 160, 8, "pt")),
        row<KControlWheel>(
            "Wheel over a control",
            "Whether the wheel over a knob, a slider, a fader, a range, a selector, a spinner or a cord's "
            "attenuator moves it, or zooms the canvas as it would anywhere else.",
            radio<KControlWheel, kControlWheels>()),
        inert_when(row<KControlWheelStep>("Wheel step on controls",
                                          "How far one notch moves a control, as a drag this long would, at the "
                                          "control's own sensitivity. A selector or a spinner steps one value a notch.",
                                          stepper<KControlWheelStep>(2, 48, 2, "pt")),
                   [](const Models& m) { return KControlWheel::get(m) == ControlWheel::PassesThrough; }),
    };
    return rows;
}

// ---- look ----

using KTheme = Key<&Config::look, &Look::theme>;
using KHidden = Key<&Config::look, &Look::hidden_themes>;
using KHinting = Key<&Config::look, &Look::font_hinting>;
using KStems = Key<&Config::look, &Look::stem_darkening>;
using KDither = Key<&Config::look, &Look::dither>;
using KBadge = Key<&Config::look, &Look::atten_badge>;

// Corners, border and selector scale are also members of Look, but they have tables and field
// types of their own below and do not appear in this one.
const std::array<RowSpec, 6>& look_rows() {
    // The theme, the hidden themes and the stem darkening are edited by custom editors, which get
    // no getter or setter from here. row() still gives them the default test and the reset, and
    // both treat the value as a whole: one hidden theme added to the default list makes that row
    // non-default, and a reset restores the complete list.
    static const std::array<RowSpec, 6> rows{
        row<KTheme>("Theme", kNoHelp, Custom{CustomEditor::Theme}),
        row<KHidden>("Hidden themes", "Themes left out of the picker.", Custom{CustomEditor::HiddenThemes}),
        row<KHinting>("Font hinting",
                      "Grid-fit glyphs: crisper small text, but glyphs shimmer while the zoom animates.",
                      toggle<KHinting>()),
        row<KStems>("Stem darkening",
                    "Outline expansion that ramps in as the size drops from start px to full px, reaching max px.",
                    Custom{CustomEditor::StemDarkening}),
        row<KDither>("Dither", "The threshold the frame is quantised through on its way to the screen.",
                     radio<KDither, kDithers>()),
        row<KBadge>("Font size", "Size of the value shown while you drag an attenuator.",
                    stepper<KBadge>(11, 16, 1, "pt")),
    };
    return rows;
}

using KRadius = Key<&Config::look, &Look::corners, &PanelCorners::radius>;
using KSmoothing = Key<&Config::look, &Look::corners, &PanelCorners::smoothing>;

// These keys have paths of three members, down to a single number inside the corners record, so
// radius and smoothing are tested and reset separately.
const std::array<RowSpec, 2>& corner_rows() {
    static const std::array<RowSpec, 2> rows{
        row<KRadius>("Corner radius", kNoHelp, scale<KRadius>(0.0f, 24.0f, 1, "px")),
        row<KSmoothing>("Corner smoothing",
                        "0 rounds a corner along a circle; 1 spreads the bend out along the edges into a squircle.",
                        scale<KSmoothing>(0.0f, 1.0f, 2, kNoUnit)),
    };
    return rows;
}

using KBorderShown = Key<&Config::look, &Look::border, &PanelBorder::shown>;
using KThickness = Key<&Config::look, &Look::border, &PanelBorder::thickness>;
using KBorderOpacity = Key<&Config::look, &Look::border, &PanelBorder::opacity>;

// A named function because two rows share it. It reads the models at each call, so the rows follow
// the outline toggle without being rebuilt.
bool border_hidden(const Models& m) { return !KBorderShown::get(m); }

const std::array<RowSpec, 3>& border_rows() {
    // The outline toggle itself carries no condition. If it went inert with the others, there
    // would be no way back from this table once the outline was off.
    static const std::array<RowSpec, 3> rows{
        row<KBorderShown>("Outline", "Draw an outline in the text colour round every panel.", toggle<KBorderShown>()),
        inert_when(row<KThickness>("Thickness", kNoHelp, scale<KThickness>(0.5f, 2.0f, 1, "px")), border_hidden),
        inert_when(row<KBorderOpacity>("Opacity", kNoHelp, scale<KBorderOpacity>(0.0f, 1.0f, 2, kNoUnit)),
                   border_hidden),
    };
    return rows;
}

using KScaleShown = Key<&Config::look, &Look::selector_scale, &SelectorScale::shown>;
using KClear = Key<&Config::look, &Look::selector_scale, &SelectorScale::clear>;
using KFade = Key<&Config::look, &Look::selector_scale, &SelectorScale::fade>;

// Used by the two length rows below, which describe nothing while no values are laid out.
bool scale_hidden(const Models& m) { return !KScaleShown::get(m); }

const std::array<RowSpec, 3>& selector_rows() {
    // The ranges start differently: the clear values may be 0, so that no neighbour is shown at
    // full strength, while the fade length starts at 1. Again the toggle that governs the other
    // two has no condition.
    static const std::array<RowSpec, 3> rows{
        row<KScaleShown>("Show values while dragging",
                         "Lay a cycle selector's other values out either side of it while it is dragged.",
                         toggle<KScaleShown>()),
        inert_when(row<KClear>("Clear values", "How many values each side show at full strength.",
                               stepper<KClear>(0, 16, 1, kNoUnit)),
                   scale_hidden),
        inert_when(row<KFade>("Fade length", "How many values past the clear ones it takes to fade out entirely.",
                              stepper<KFade>(1, 16, 1, kNoUnit)),
                   scale_hidden),
    };
    return rows;
}

// ---- canvas and cords ----

using KGrid = Key<&Config::canvas, &Canvas::grid>;
using KDotShape = Key<&Config::canvas, &Canvas::dot_shape>;
using KDotSize = Key<&Config::canvas, &Canvas::dot_size>;
using KLineThickness = Key<&Config::canvas, &Canvas::line_thickness>;
using KMarkScale = Key<&Config::canvas, &Canvas::mark_scale>;
using KLineOpacity = Key<&Config::canvas, &Canvas::line_opacity>;
using KDotOpacity = Key<&Config::canvas, &Canvas::dot_opacity>;
using KPitch = Key<&Config::canvas, &Canvas::min_screen_pitch>;
using KSpotlight = Key<&Config::canvas, &Canvas::spotlight>;
using KSpotRadius = Key<&Config::canvas, &Canvas::spotlight_radius>;
using KSpotFalloff = Key<&Config::canvas, &Canvas::spotlight_falloff>;
using KCollision = Key<&Config::canvas, &Canvas::collision>;

// Shared by the radius and the falloff of the spotlight.
bool spotlight_off(const Models& m) { return !KSpotlight::get(m); }

const std::array<RowSpec, 12>& canvas_rows() {
    // Only the two spotlight rows have a condition. The dot and line rows stay live whatever the
    // grid's shape, even with "None" chosen, so their values can be set before the marks are
    // shown.
    static const std::array<RowSpec, 12> rows{
        row<KGrid>("Shape", kNoHelp, radio<KGrid, kGridShapes>()),
        row<KDotShape>("Dot shape", kNoHelp, radio<KDotShape, kDotShapes>()),
        row<KDotSize>("Dot size", kNoHelp, scale<KDotSize>(0.5f, 8.0f, 1, "px")),
        row<KLineThickness>("Line thickness", kNoHelp, scale<KLineThickness>(0.5f, 4.0f, 1, "px")),
        row<KMarkScale>("Mark size",
                        "Whether the dots and lines grow and shrink with the zoom, or keep their size on screen.",
                        radio<KMarkScale, kMarkScales>()),
        row<KLineOpacity>("Line opacity", kNoHelp, scale<KLineOpacity>(0.0f, 1.0f, 2, kNoUnit)),
        row<KDotOpacity>("Dot opacity", kNoHelp, scale<KDotOpacity>(0.0f, 1.0f, 2, kNoUnit)),
        row<KPitch>("Min pitch", "Below this on-screen spacing the grid steps up to the next power-of-two multiple.",
                    scale<KPitch>(4.0f, 64.0f, 0, "px")),
        row<KSpotlight>("Spotlight", "Fade the grid out away from the cursor. Off draws it evenly across the viewport.",
                        toggle<KSpotlight>()),
        inert_when(row<KSpotRadius>("Spotlight radius", kNoHelp, scale<KSpotRadius>(100.0f, 2000.0f, 0, "px")),
                   spotlight_off),
        inert_when(
            row<KSpotFalloff>("Spotlight falloff",
                              "1 is linear; higher keeps the grid bright near the cursor and drops off at the rim.",
                              scale<KSpotFalloff>(0.5f, 8.0f, 1, kNoUnit)),
            spotlight_off),
        row<KCollision>("Drop onto occupied cells", kNoHelp, radio<KCollision, kCollisions>()),
    };
    return rows;
}

using KCordOpacity = Key<&Config::cords, &Cords::opacity>;
using KCordDebug = Key<&Config::cords, &Cords::debug>;

// This table has two rows, as corner_rows does. Their lists stay apart in list_of only because
// CordsField and PanelCornersField are different types.
const std::array<RowSpec, 2>& cords_rows() {
    static const std::array<RowSpec, 2> rows{
        row<KCordOpacity>("Opacity", kNoHelp, scale<KCordOpacity>(0.0f, 1.0f, 2, kNoUnit)),
        row<KCordDebug>("Debug overlay", "Draw control points and the sub-class of every cord.", toggle<KCordDebug>()),
    };
    return rows;
}

// ---- spawning ----

using KBrowserDock = Key<&Config::spawning, &Spawning::browser_dock>;
using KPin = Key<&Config::spawning, &Spawning::floating_pin>;
using KFocus = Key<&Config::spawning, &Spawning::sidebar_focus>;
using KSelectSpawned = Key<&Config::spawning, &Spawning::select_spawned>;
using KPalette = Key<&Config::spawning, &Spawning::palette>;

const std::array<RowSpec, 5>& spawning_rows() {
    using browser::Pin;
    using browser::body::Focus;
    using spawner::Stickiness;
    // Three enumerations appear as toggles here. The first value given to toggle_as is the one
    // that on stands for, so swapping the two arguments would turn the toggle's meaning round and
    // still compile. The pin also decides whether the rows of floating_rows are inert.
    static const std::array<RowSpec, 5> rows{
        row<KBrowserDock>("Side", "Which edge of the window the sidebar docks on.", radio<KBrowserDock, kDockSides>()),
        row<KPin>("Pinned",
                  "Keep the browser open through every spawn from it and every click outside it, whatever the settings "
                  "below say. The pin in its corner sets this too.",
                  toggle_as<KPin, Pin::Pinned, Pin::Loose>()),
        row<KFocus>("Focus search on open",
                    "Put the keyboard in the sidebar's search as it opens, as its search hotkey does.",
                    toggle_as<KFocus, Focus::Browser, Focus::Canvas>()),
        row<KSelectSpawned>("Select spawned module", "Leave a module selected once it is set down.",
                            toggle<KSelectSpawned>()),
        row<KPalette>(
            "Sticky",
            "Carry a module picked off the palette under the pointer until a click sets it down. Off, it lands "
            "where the pointer was when the palette opened.",
            toggle_as<KPalette, Stickiness::Sticks, Stickiness::Lands>()),
    };
    return rows;
}

// The rows of one browser's spawn behaviour; the floating browser's are inert while pinned.
template <auto Holder>
std::array<RowSpec, 3> spawn_rows(bool (*inert)(const Models&)) {
    using browser::OnPlace;
    using KDrag = Key<&Config::spawning, Holder, &BrowserSpawns::drag>;
    using KDouble = Key<&Config::spawning, Holder, &BrowserSpawns::double_click>;
    using KEnter = Key<&Config::spawning, Holder, &BrowserSpawns::enter>;
    // Holder is the Spawning member that holds one browser's behaviour. As a template argument it
    // gives each browser keys of its own, so the same three rows edit different records. The array
    // is returned by value and the callers keep it in a static; list_of must not be given the
    // temporary. For both closing rows, on stands for OnPlace::Close.
    return {
        inert_when(row<KDrag>("While dragging a module out", "What the browser does while a module is dragged off it.",
                              radio<KDrag, kOnDrags>()),
                   inert),
        inert_when(row<KDouble>("Close after double-click", "Close once a double-clicked module lands.",
                                toggle_as<KDouble, OnPlace::Close, OnPlace::Stay>()),
                   inert),
        inert_when(row<KEnter>("Close after Enter", "Close once a module placed by Enter lands.",
                               toggle_as<KEnter, OnPlace::Close, OnPlace::Stay>()),
                   inert),
    };
}

const std::array<RowSpec, 3>& floating_rows() {
    // While pinned the floating browser stays open whatever these rows say, so all three are
    // inert. Their values are kept and apply again once the pin is loose.
    static const std::array<RowSpec, 3> rows =
        spawn_rows<&Spawning::floating>([](const Models& m) { return KPin::get(m) == browser::Pin::Pinned; });
    return rows;
}

const std::array<RowSpec, 3>& sidebar_rows() {
    // The pin concerns the floating browser only. A null condition reaches is_inert unchanged, and
    // RowField::is_inert answers false for it.
    static const std::array<RowSpec, 3> rows = spawn_rows<&Spawning::sidebar>(nullptr);
    return rows;
}

using KSpacing = Key<&Config::spawning, &Spawning::previews, &PreviewStyle::spacing>;
using KLabels = Key<&Config::spawning, &Spawning::previews, &PreviewStyle::labels>;
using KPacking = Key<&Config::spawning, &Spawning::previews, &PreviewStyle::packing>;

const std::array<RowSpec, 3>& preview_rows() {
    using previews::pack::Packing;
    // Spacing is counted in cells of the lattice, not in pixels. Compact packing is a choice
    // between two Packing values shown as a toggle: off stores Packing::Shelves.
    static const std::array<RowSpec, 3> rows{
        row<KSpacing>("Spacing", "Clear space between neighbouring tiles, on top of the lattice's gap.",
                      scale<KSpacing>(0.0f, 1.0f, 2, "cells")),
        row<KLabels>("Labels", "The module's name over each tile.", toggle<KLabels>()),
        row<KPacking>("Compact packing", "Let a later tile drop into the empty cells under a shorter one.",
                      toggle_as<KPacking, Packing::Compact, Packing::Shelves>()),
    };
    return rows;
}

using KCardLayout = Key<&Config::spawning, &Spawning::in_place, &CardStyle::layout>;
using KCardMode = Key<&Config::spawning, &Spawning::in_place, &CardStyle::mode>;
using KOpensOn = Key<&Config::spawning, &Spawning::in_place, &CardStyle::opens_on>;
using KCardScale = Key<&Config::spawning, &Spawning::in_place, &CardStyle::scale>;

const std::array<RowSpec, 4>& card_rows() {
    // KOpensOn is the key and kOpensOn its labels; the names differ only in the case of the first
    // letter, and the same pattern runs through the other radio rows. No row here depends on
    // another, so none has a condition.
    static const std::array<RowSpec, 4> rows{
        row<KCardLayout>("Layout", kNoHelp, radio<KCardLayout, kCardLayouts>()),
        row<KCardMode>("Show", kNoHelp, radio<KCardMode, kModes>()),
        row<KOpensOn>(
            "Opens on",
            "The set the card shows first. Where it has nothing and the other has something, the other opens.",
            radio<KOpensOn, kOpensOn>()),
        row<KCardScale>("Scale", "The previews' size, of a panel's on the canvas at 1:1.",
                        scale<KCardScale>(0.25f, 1.0f, 2, kNoUnit)),
    };
    return rows;
}

// ---- tracker, engine, debug ----

using KPageStep = Key<&Config::tracker, &Tracker::page_step>;
using KWrap = Key<&Config::tracker, &Tracker::cursor_wrap>;
using KOctave = Key<&Config::tracker, &Tracker::octave>;
using KEditStep = Key<&Config::tracker, &Tracker::edit_step>;

const std::array<RowSpec, 4>& tracker_rows() {
    // The page step starts at 1, since at 0 PgUp and PgDn would not move the cursor, while an edit
    // step of 0 is a real choice that keeps the cursor where it is. Octave and edit step can also
    // be changed from the keyboard; the rows read the models at each call, so they hold no copy
    // that could go stale.
    static const std::array<RowSpec, 4> rows{
        row<KPageStep>("Page step", "Rows the edit cursor moves per PgUp and PgDn.",
                       stepper<KPageStep>(1, 64, 1, "rows")),
        row<KWrap>("Wrap at pattern ends", "Up from the first row lands on the last.", toggle<KWrap>()),
        row<KOctave>("Octave", "The octave a note key enters in. The octave keys step it too.",
                     stepper<KOctave>(0, 7, 1, kNoUnit)),
        row<KEditStep>("Edit step",
                       "Rows the cursor moves on after an entry; 0 stays put. The edit step keys set it too.",
                       stepper<KEditStep>(0, 64, 1, "rows")),
    };
    return rows;
}

using KThreads = Key<&Config::engine, &Engine::threads>;
using KSync = Key<&Config::engine, &Engine::sync>;
using KBuffer = Key<&Config::engine, &Engine::buffer_frames>;
using KSubBlock = Key<&Config::engine, &Engine::sub_block>;
using KOversampling = Key<&Config::engine, &Engine::oversampling>;
using KHighPass = Key<&Config::engine, &Engine::master_high_pass>;
using KTrackAxis = Key<&Config::engine, &Engine::track_axis>;
using KMaxSample = Key<&Config::engine, &Engine::max_sample_mb>;

const std::array<RowSpec, 8>& engine_rows() {
    using engine::Oversampling;
    // Sync is the only row here marked as waiting for the next launch. Buffer and sub-block are
    // radios over enumerations, so both store a position: "128" is 1 in either table, although the
    // two keys and their label tables are separate. Oversampling is a toggle where on stores X2.
    static const std::array<RowSpec, 8> rows{
        row<KThreads>("Worker threads", "Changes briefly suspend audio while preserving the patch.",
                      stepper<KThreads>(1, 16, 1, kNoUnit)),
        awaits_launch<KSync>(row<KSync>("Sync", kNoHelp, radio<KSync, kSyncs>())),
        row<KBuffer>(
            "Buffer, frames",
            "Frames the output device is asked for per callback. Changes briefly suspend audio while preserving "
            "the patch.",
            radio<KBuffer, kBufferSizes>()),
        row<KSubBlock>("Engine sub-block, samples",
                       "64 is the reference. Larger blocks delay block controls and voice retirement. Changes wait for "
                       "already rendered output to drain; device buffer frames are independent.",
                       radio<KSubBlock, kSubBlocks>()),
        row<KOversampling>(
            "Oversampling",
            "Run the patch at twice the device's rate and bring it back down on the way out. The badge in "
            "the titlebar turns it off.",
            toggle_as<KOversampling, Oversampling::X2, Oversampling::Off>()),
        row<KHighPass>("Master high-pass",
                       "Open is for comparing a render against another player, which has no such filter.",
                       radio<KHighPass, kHighPasses>()),
        row<KTrackAxis>(
            "Tracks follow",
            "Instrument makes a track of each group of instruments, Channel one of each source channel. Hold "
            "Shift over a dropped file for channels.",
            radio<KTrackAxis, kTrackAxes>()),
        row<KMaxSample>("Max sample size", kNoHelp, stepper<KMaxSample>(16, 4096, 64, "MB")),
    };
    return rows;
}

using KShowJobs = Key<&Config::debug, &Debug::show_jobs>;
using KStats = Key<&Config::debug, &Debug::stats>;
using KLayout = Key<&Config::debug, &Debug::layout>;
using KPanelDepth = Key<&Config::debug, &Debug::panel_depth>;
using KLod = Key<&Config::debug, &Debug::lod_waveforms>;

const std::array<RowSpec, 5>& debug_rows() {
    // Panel depth is a radio, so its labels must keep the order of the enumeration, from the
    // fewest parts drawn to the most. The waveform scale runs the other way from what its name may
    // suggest: a larger number means less detail.
    static const std::array<RowSpec, 5> rows{
        row<KShowJobs>("Worker tasks", kNoHelp, toggle<KShowJobs>()),
        row<KStats>("Debug stats", kNoHelp, toggle<KStats>()),
        row<KLayout>("Layout debug", "Widget bounds, grid dots and a legend.", toggle<KLayout>()),
        row<KPanelDepth>("Panel depth",
                         "How much of each panel is drawn: its plates, then its displays, then its controls, then the "
                         "rest.",
                         radio<KPanelDepth, kPanelDepths>()),
        row<KLod>("Waveforms", "Higher draws fewer points.", scale<KLod>(0.25f, 8.0f, 2, kNoUnit)),
    };
    return rows;
}

}  // namespace

// The fields own nothing. spec_ points into one of the static tables above, so copying a field
// copies a pointer and the returned views stay valid for the whole run.
std::string_view RowField::label() const { return spec_->label; }
std::optional<std::string_view> RowField::help() const { return spec_->help; }
Control RowField::control() const { return spec_->control; }
// Called without a null test, relying on row() having set the pointer; the same goes for reset
// below.
bool RowField::is_default(const Models& m) const { return spec_->is_default(m); }
void RowField::reset(ModelsMut& m) const { spec_->reset(m); }
// A missing condition means the row is never inert. The null test has to come first, since most
// rows have none.
bool RowField::is_inert(const Models& m) const { return spec_->is_inert != nullptr && spec_->is_inert(m); }
// Both records are supplied by the caller: the settings as they are now and those the program
// started with. Rows without the condition answer false, even if their value has changed since
// launch.
bool RowField::awaits_launch(const Config& current, const Config& started) const {
    return spec_->awaits_launch != nullptr && spec_->awaits_launch(current, started);
}

// Both the table and its list are built on the first call; later calls return the same span. Each
// function pairs one field type with one table, and list_of relies on that pairing.
std::span<const GeneralField> GeneralField::rows() { return list_of<GeneralField>(general_rows()); }
std::span<const PointerField> PointerField::rows() { return list_of<PointerField>(pointer_rows()); }
std::span<const LookField> LookField::rows() { return list_of<LookField>(look_rows()); }
std::span<const CanvasField> CanvasField::rows() { return list_of<CanvasField>(canvas_rows()); }
std::span<const PanelCornersField> PanelCornersField::rows() { return list_of<PanelCornersField>(corner_rows()); }
std::span<const PanelBorderField> PanelBorderField::rows() { return list_of<PanelBorderField>(border_rows()); }
std::span<const SelectorScaleField> SelectorScaleField::rows() { return list_of<SelectorScaleField>(selector_rows()); }
std::span<const CordsField> CordsField::rows() { return list_of<CordsField>(cords_rows()); }
std::span<const SpawningField> SpawningField::rows() { return list_of<SpawningField>(spawning_rows()); }
// The floating and sidebar tables both have three rows, as do several others, so the field type
// alone keeps their cached lists apart. Reusing one type for both would make the second call
// return the first table's rows.
std::span<const FloatingSpawnsField> FloatingSpawnsField::rows() {
    return list_of<FloatingSpawnsField>(floating_rows());
}
std::span<const SidebarSpawnsField> SidebarSpawnsField::rows() { return list_of<SidebarSpawnsField>(sidebar_rows()); }
std::span<const PreviewStyleField> PreviewStyleField::rows() { return list_of<PreviewStyleField>(preview_rows()); }
std::span<const CardStyleField> CardStyleField::rows() { return list_of<CardStyleField>(card_rows()); }
std::span<const TrackerField> TrackerField::rows() { return list_of<TrackerField>(tracker_rows()); }
std::span<const EngineField> EngineField::rows() { return list_of<EngineField>(engine_rows()); }
// A new group of settings needs the same three parts as this one: its keys, a static table, and a
// field type used for no other table.
std::span<const DebugField> DebugField::rows() { return list_of<DebugField>(debug_rows()); }

}  // namespace vantel::config
