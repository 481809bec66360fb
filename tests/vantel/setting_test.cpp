// The settings catalogue: every row against its table, the controls' arithmetic, the inert and
// next-launch rules, and the settings that actions write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <variant>

#include "support/child_process.hpp"
#include "support/expect_fatal.hpp"
#include "vantel/app/logging.hpp"
#include "vantel/config/actions.hpp"
#include "vantel/config/config.hpp"
#include "vantel/config/cord_tuning_rows.hpp"
#include "vantel/config/fields.hpp"
#include "vantel/config/setting.hpp"
#include "vantel/keymap/action.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantel::config;
using namespace vantel::config::setting;

// Saved files bound to paths nothing writes: the tests never flush.
struct Files {
    // Models points at the plain values for reading, ModelsMut at the Saved wrappers, so that a
    // write also marks the file as changed. Both point into this object and must not outlive it.
    vantel::saved::Saved<Config> settings{Config{}, "/nonexistent/vantel-config.vset", false};
    vantel::saved::Saved<vantel::cord::RouteTuning> cord{vantel::cord::RouteTuning{}, "/nonexistent/c.vset", false};
    // The third model is left null here and in mut(), so only rows that read the settings or the
    // cord tuning can be driven with this fixture.
    Models models() const { return Models{&settings.value(), &cord.value(), nullptr}; }
    ModelsMut mut() { return ModelsMut{&settings, &cord, nullptr}; }
};

// The leading space is part of the result, so a row without a unit ends right after its number.
std::string unit_of(std::optional<std::string_view> u) { return u ? " " + std::string(*u) : ""; }

// A row as its table states it: label, whether it has help, its control and its parameters.
std::string describe(const Field& f) {
    // Only the presence of a help text is recorded, not its words; two of the texts are compared
    // separately in the test below.
    std::string out = std::string(f.label()) + (f.help() ? " | help | " : " | none | ");
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Toggle>) {
                out += "toggle";
            } else if constexpr (std::is_same_v<C, Stepper>) {
                out += fmt::format("stepper {}..{} step {}{}", c.min, c.max, c.step, unit_of(c.unit));
            } else if constexpr (std::is_same_v<C, Scale>) {
                // fmt prints a whole float without a fraction, so an upper end of 2.0 reads "2" in
                // the tables.
                out += fmt::format("scale {}..{} dec {}{}", c.min, c.max, c.decimals, unit_of(c.unit));
            } else if constexpr (std::is_same_v<C, Radio>) {
                out += "radio";
                // The separator depends on the pick's value: 0 gets a space, the rest a comma.
                // This gives "radio Left,Right" as long as the options come in order from 0.
                for (const auto& o : c.options()) out += (o.pick.value == 0 ? " " : ",") + std::string(o.label);
            } else {
                // The remaining alternative is the custom editor, shown by its enum number.
                // Reordering that enum changes the expected rows.
                out += fmt::format("custom {}", static_cast<int>(c.editor));
            }
        },
        f.control());
    return out;
}

TEST(SettingsCatalogue, EveryRowStandsAsItsTableSays) {
    // A row's place in its list is the byte that a Setting stores, so the order here is checked as
    // much as the wording. Other tests below also pick rows by these positions.
    const std::vector<std::pair<SectionKind, std::vector<std::string>>> want = {
        {SectionKind::General,
         {"Autosave | help | toggle", "Autosave debounce | help | stepper 1..60 step 1 s", "Show hints | help | toggle",
          "Hint delay | help | stepper 0..2000 step 50 ms", "FPS limit | help | radio 30,60,90,120,144,165,240,VSync",
          "Side | help | radio Left,Right", "Backend | help | radio Auto,Vulkan,DirectX 12,OpenGL"}},
        {SectionKind::Pointer,
         {"Double-click speed | help | stepper 150..1000 step 25 ms", "Knob sensitivity | help | scale 0.1..2 dec 2 x",
          "Slider sensitivity | help | scale 0.1..2 dec 2 x", "Selector sensitivity | help | scale 0.1..2 dec 2 x",
          "Spinner sensitivity | help | scale 0.1..2 dec 2 x", "Scrolling up | help | radio Zooms in,Zooms out",
          "Zoom speed | help | stepper 20..400 step 10 pt", "Wheel step | help | stepper 16..160 step 8 pt",
          "Wheel over a control | help | radio Passes through,Adjusts it",
          "Wheel step on controls | help | stepper 2..48 step 2 pt"}},
        {SectionKind::Look,
         {"Theme | none | custom 0", "Hidden themes | help | custom 1", "Font hinting | help | toggle",
          "Stem darkening | help | custom 2", "Dither | help | radio Off,Bayer,Blue noise",
          "Font size | help | stepper 11..16 step 1 pt"}},
        {SectionKind::Canvas,
         {"Shape | none | radio None,Dots,Lines,Lines and dots", "Dot shape | none | radio Round,Square",
          "Dot size | none | scale 0.5..8 dec 1 px", "Line thickness | none | scale 0.5..4 dec 1 px",
          "Mark size | help | radio Zooms,Fixed", "Line opacity | none | scale 0..1 dec 2",
          "Dot opacity | none | scale 0..1 dec 2", "Min pitch | help | scale 4..64 dec 0 px",
          "Spotlight | help | toggle", "Spotlight radius | none | scale 100..2000 dec 0 px",
          "Spotlight falloff | help | scale 0.5..8 dec 1",
          "Drop onto occupied cells | none | radio Find free,Reflow,Displace"}},
        {SectionKind::PanelCorners,
         {"Corner radius | none | scale 0..24 dec 1 px", "Corner smoothing | help | scale 0..1 dec 2"}},
        {SectionKind::PanelBorder,
         {"Outline | help | toggle", "Thickness | none | scale 0.5..2 dec 1 px", "Opacity | none | scale 0..1 dec 2"}},
        {SectionKind::SelectorScale,
         {"Show values while dragging | help | toggle", "Clear values | help | stepper 0..16 step 1",
          "Fade length | help | stepper 1..16 step 1"}},
        {SectionKind::Cords, {"Opacity | none | scale 0..1 dec 2", "Debug overlay | help | toggle"}},
        {SectionKind::Spawning,
         {"Side | help | radio Left,Right", "Pinned | help | toggle", "Focus search on open | help | toggle",
          "Select spawned module | help | toggle", "Sticky | help | toggle"}},
        {SectionKind::FloatingSpawns,
         {"While dragging a module out | help | radio Stay,Step aside,Close",
          "Close after double-click | help | toggle", "Close after Enter | help | toggle"}},
        {SectionKind::SidebarSpawns,
         {"While dragging a module out | help | radio Stay,Step aside,Close",
          "Close after double-click | help | toggle", "Close after Enter | help | toggle"}},
        {SectionKind::PreviewStyle,
         {"Spacing | help | scale 0..1 dec 2 cells", "Labels | help | toggle", "Compact packing | help | toggle"}},
        {SectionKind::CardStyle,
         {"Layout | none | radio Horizontal,Vertical", "Show | none | radio Previews,Text",
          "Opens on | help | radio Used,Typical,Last shown", "Scale | help | scale 0.25..1 dec 2"}},
        {SectionKind::Tracker,
         {"Page step | help | stepper 1..64 step 1 rows", "Wrap at pattern ends | help | toggle",
          "Octave | help | stepper 0..7 step 1", "Edit step | help | stepper 0..64 step 1 rows"}},
        {SectionKind::Engine,
         {"Worker threads | help | stepper 1..16 step 1", "Sync | none | radio Blocking,Calm,Anxious",
          "Buffer, frames | help | radio 64,128,256,512,1024,2048,4096",
          "Engine sub-block, samples | help | radio 64,128,256", "Oversampling | help | toggle",
          "Master high-pass | help | radio Guarded,Open", "Tracks follow | help | radio Instrument,Channel",
          "Max sample size | none | stepper 16..4096 step 64 MB"}},
        {SectionKind::Debug,
         {"Worker tasks | none | toggle", "Debug stats | none | toggle", "Layout debug | help | toggle",
          "Panel depth | help | radio Plates,Displays,Controls,Everything", "Waveforms | help | scale 0.25..8 dec 2"}},
        {SectionKind::RouteTuning, {"Coefficients | help | custom 3"}},
    };
    for (const auto& [section, rows] : want) {
        // An assertion, not an expectation: the loop below indexes the section's table by the
        // expected count and must not run past its end.
        ASSERT_EQ(Setting::rows_in(section), rows.size()) << static_cast<int>(section);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(describe(Setting{section, static_cast<std::uint8_t>(i)}.field()), rows[i]);
    }
    // This section's rows are counted but not described.
    EXPECT_EQ(Setting::rows_in(SectionKind::Thresholds), 7u);
    EXPECT_EQ(*GeneralField::rows()[5].help(), "Which edge of the window the preferences dock on.");
    EXPECT_EQ(*EngineField::rows()[0].help(), "Changes briefly suspend audio while preserving the patch.");
    // Debug has five rows, 0 to 4, so 5 is the first byte that names none. Such a byte must stop
    // the program and not read past the table.
    EXPECT_FATAL((Setting{SectionKind::Debug, 5}.field()), "a setting's field byte names a row of its section");
}

// Changes the row's value through its control, to something other than what it shows.
void change(const Field& f, Files& files) {
    ModelsMut mut = files.mut();
    // Both views look at the same Files, so the current value is read and the new one written
    // through the same control.
    const Models m = files.models();
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Toggle>) {
                c.set(mut, !c.get(m));
            } else if constexpr (std::is_same_v<C, Stepper>) {
                std::uint32_t v = c.get(m);
                // Steps up except at the maximum, where a step up would leave the value as it is
                // and the caller's check for a change would fail.
                c.set(mut, v == c.max ? c.stepped(v, Direction::Down) : c.stepped(v, Direction::Up));
            } else if constexpr (std::is_same_v<C, Scale>) {
                // Jumps to the farther end: a value in the upper half goes to the minimum, any
                // other to the maximum. A small move could vanish in the rounding to the row's
                // decimals.
                c.set(mut, c.fraction(c.get(m)) > 0.5f ? c.at(0.0f) : c.at(1.0f));
            } else if constexpr (std::is_same_v<C, Radio>) {
                // Takes the next option and wraps from the last to the first. With a single option
                // this would pick the same one again. A custom control matches no branch and is
                // left alone, which is why the caller skips it.
                c.choose(mut, Pick{(c.chosen(m).value + 1) % c.count});
            }
        },
        f.control());
}

TEST(SettingsCatalogue, EverySetterAndResetMarksTheFileAndResetRestoresTheOneDefault) {
    // The last section kind is left out of this walk, as it is in the walks of the inert and
    // next-launch test.
    for (std::size_t s = 0; s < kSectionKinds - 1; ++s) {
        const auto section = static_cast<SectionKind>(s);
        for (std::size_t i = 0; i < Setting::rows_in(section); ++i) {
            const Field& f = Setting{section, static_cast<std::uint8_t>(i)}.field();
            if (std::holds_alternative<Custom>(f.control())) continue;
            // Fresh files for every row, so that a change or a mark left by one row cannot hide a
            // failure in the next.
            Files files;
            EXPECT_TRUE(f.is_default(files.models())) << f.label();
            ModelsMut at_default = files.mut();
            f.reset(at_default);
            // Either file may take the mark, because a row does not say here which of the two it
            // writes.
            EXPECT_TRUE(files.settings.dirty() || files.cord.dirty())
                << "a reset at the default still marks " << f.label();
            // Both wrappers are replaced after the first reset, so the mark checked below can only
            // come from change(). Without this a setter that forgets to mark its file would pass.
            files.settings = vantel::saved::Saved<Config>(Config{}, "/nonexistent/x", false);
            files.cord =
                vantel::saved::Saved<vantel::cord::RouteTuning>(vantel::cord::RouteTuning{}, "/nonexistent/y", false);
            change(f, files);
            EXPECT_TRUE(files.settings.dirty() || files.cord.dirty()) << f.label();
            // Shows that the change really moved the value; otherwise the reset below would have
            // nothing to restore.
            EXPECT_FALSE(f.is_default(files.models())) << f.label();
            ModelsMut mut = files.mut();
            f.reset(mut);
            EXPECT_TRUE(f.is_default(files.models())) << f.label();
            // Compares the whole configuration, not just this row, so a setter or reset that also
            // touches another field is caught.
            EXPECT_EQ(files.settings.value(), Config{}) << f.label();
        }
    }
}

TEST(SettingsCatalogue, StepperArithmetic) {
    // The getter and setter are null because typed, stepped and shown work on the value passed in
    // and never reach the model.
    const Stepper ms{nullptr, nullptr, "ms", 0, 2000, 50};
    // Typed text may have blanks around it, a plus sign and the row's own unit. The number is
    // rounded to the nearest multiple of the step, halves up, and held in the range: 123 gives
    // 100, 125 gives 150 and 2100 gives 2000. Text without digits, a minus sign, a foreign suffix
    // or a number beyond 32 bits gives nothing. 4294967290 still fits in 32 bits, so it is held at
    // 2000 and not refused.
    const std::pair<std::string, std::optional<std::uint32_t>> typed[] = {
        {"123", 100u},         {"125", 150u},
        {"2100 ms", 2000u},    {" 60 ", 50u},
        {"400ms", 400u},       {"400 ms", 400u},
        {" 400 ", 400u},       {"+450", 450u},
        {"ms", std::nullopt},  {"", std::nullopt},
        {"+", std::nullopt},   {"-", std::nullopt},
        {"-5", std::nullopt},  {"12345678901", std::nullopt},
        {"4294967290", 2000u}, {"4x", std::nullopt},
    };
    for (const auto& [text, want] : typed) EXPECT_EQ(ms.typed(text), want) << '"' << text << '"';
    const Stepper wide{nullptr, nullptr, std::nullopt, 0, 4294967295u, 50};
    // Adding half a step, 25, would pass the 32-bit limit, so the sum stops at 4294967295. The
    // multiple of 50 below that is 4294967250; a wrapped sum would have landed near 0.
    EXPECT_EQ(wide.typed("4294967290"), 4294967250u) << "saturates, then falls to a multiple";

    const Stepper double_click = std::get<Stepper>(PointerField::rows()[0].control());
    // 333 / 25 is 13.32, so it settles on 13 * 25 = 325. The 80 below is under the range and goes
    // to its minimum.
    EXPECT_EQ(double_click.typed("333"), 325u);
    EXPECT_EQ(double_click.typed("80"), 150u);
    EXPECT_EQ(double_click.stepped(400, Direction::Up), 425u);
    EXPECT_EQ(double_click.stepped(400, Direction::Down), 375u);
    // At either end a further step keeps the value and does not wrap round to the other.
    EXPECT_EQ(double_click.stepped(1000, Direction::Up), 1000u);
    EXPECT_EQ(double_click.stepped(150, Direction::Down), 150u);

    const Stepper hint = std::get<Stepper>(GeneralField::rows()[3].control());
    // A value read from outside the range is shown as it is. It is brought back on the next step:
    // from 2500 both directions end at 2000, since 2450 is still too high.
    EXPECT_EQ(hint.shown(2500), "2500 ms");
    EXPECT_EQ(hint.stepped(2500, Direction::Up), 2000u);
    EXPECT_EQ(hint.stepped(2500, Direction::Down), 2000u);
    // The values are unsigned, so a step below 0 has to be held at 0 before it can wrap to a huge
    // number.
    EXPECT_EQ(hint.stepped(0, Direction::Down), 0u);

    const Stepper mb = std::get<Stepper>(EngineField::rows()[7].control());
    // The range starts at 16 but the steps are multiples of 64. From 5 a step up gives 64, not 69
    // or 80, and a step down gives the minimum, 16, although that is no multiple.
    EXPECT_EQ(mb.stepped(5, Direction::Up), 64u);
    EXPECT_EQ(mb.stepped(5, Direction::Down), 16u);
    const Stepper minute = std::get<Stepper>(GeneralField::rows()[1].control());
    EXPECT_EQ(minute.stepped(1, Direction::Up), 2u);
    EXPECT_EQ(minute.shown(2), "2 s");
    EXPECT_EQ(std::get<Stepper>(EngineField::rows()[0].control()).shown(4), "4");

    const Stepper page = std::get<Stepper>(TrackerField::rows()[0].control());
    // 0 lies below this row's minimum of 1, so one step up brings it into the range.
    EXPECT_EQ(page.stepped(0, Direction::Up), 1u);
}

TEST(SettingsCatalogue, ScaleArithmetic) {
    const Scale x{nullptr, nullptr, "x", 0.1f, 2.0f, 2};
    // A fraction maps linearly onto the range: 0.1 + 0.5 * 1.9 = 1.05. Fractions outside 0 to 1
    // are held at the ends, as the next two lines show.
    EXPECT_EQ(x.at(0.5f), 1.05f);
    EXPECT_EQ(x.at(-1.0f), 0.1f);
    EXPECT_EQ(x.at(2.0f), 2.0f);
    // The decimals are padded, so the text keeps its width while the value is dragged.
    EXPECT_EQ(x.shown(0.5f), "0.50 x");
    EXPECT_EQ((Scale{nullptr, nullptr, std::nullopt, 0.1f, 2.0f, 2}.shown(0.5f)), "0.50");
    EXPECT_EQ(x.fraction(3.0f), 1.0f) << "a read value past the range shows at the end";
    // Rounds to the row's two decimals, which is the precision shown.
    EXPECT_EQ(x.settle(0.123f), 0.12f);
    EXPECT_EQ((Scale{nullptr, nullptr, "px", 0.0f, 24.0f, 1}.origin()), 0.0f);
    // The origin is where zero lies as a fraction of the range: from -1 to 3 that is 1 / 4 = 0.25.
    // A range that starts at 0 has it at the left end.
    EXPECT_EQ((Scale{nullptr, nullptr, std::nullopt, -1.0f, 3.0f, 2}.origin()), 0.25f);
    const Scale pitch = std::get<Scale>(CanvasField::rows()[7].control());
    // With no decimals a half rounds up to 13; rounding to the nearest even number would give 12.
    EXPECT_EQ(pitch.settle(12.5f), 13.0f);
    EXPECT_EQ(pitch.shown(12.0f), "12 px");
    EXPECT_EQ(with_unit("3", std::nullopt), "3");
    // Equal ends leave a range of zero width, in which a value has no fraction. This is refused as
    // a mistake in the table, like the step of 0 below.
    EXPECT_FATAL((Scale{nullptr, nullptr, std::nullopt, 1.0f, 1.0f, 0}.at(0.5f)),
                 "a scale's minimum lies below its maximum and neither is NaN");
    EXPECT_FATAL((Stepper{nullptr, nullptr, std::nullopt, 0, 10, 0}.stepped(3, Direction::Up)),
                 "a stepper's minimum is not above its maximum and its step is at least 1");
}

TEST(SettingsCatalogue, RadiosPickByTheValuesPosition) {
    Files files;
    ModelsMut mut = files.mut();
    const Radio dither = std::get<Radio>(LookField::rows()[4].control());
    // A pick is the option's position, so Off, Bayer and Blue noise are 0, 1 and 2. The default is
    // the last of them.
    EXPECT_EQ(dither.chosen(files.models()), Pick::of(vantel::config::present::DitherPattern::BlueNoise));
    dither.choose(mut, Pick{1});
    EXPECT_EQ(files.settings.value().look.dither, vantel::config::present::DitherPattern::Bayer);
    // 3 equals the option count and is the first pick out of range. It is fatal and does not fall
    // back to a neighbour.
    EXPECT_FATAL(dither.choose(mut, Pick{3}), "a radio option lies below the option count");

    const Radio mark = std::get<Radio>(CanvasField::rows()[4].control());
    mark.choose(mut, Pick{1});
    // The option labelled "Fixed" stores MarkScale::Screen, so label and enum name differ and the
    // position has to join them.
    EXPECT_EQ(files.settings.value().canvas.mark_scale, MarkScale::Screen);

    // This toggle is backed by an enum, not a bool: on stands for Focus::Browser. Oversampling
    // below works the same way, with X2 and Off.
    const Toggle focus = std::get<Toggle>(SpawningField::rows()[2].control());
    EXPECT_FALSE(focus.get(files.models()));
    focus.set(mut, true);
    EXPECT_EQ(files.settings.value().spawning.sidebar_focus, vantel::config::browser::body::Focus::Browser);
    const Toggle x2 = std::get<Toggle>(EngineField::rows()[4].control());
    x2.set(mut, true);
    EXPECT_EQ(files.settings.value().engine.oversampling, vantel::engine::Oversampling::X2);
    x2.set(mut, false);
    EXPECT_EQ(files.settings.value().engine.oversampling, vantel::engine::Oversampling::Off);

    const Stepper threads = std::get<Stepper>(EngineField::rows()[0].control());
    // 16 is the highest count the row allows and has to be stored whole; 17 further down is fatal.
    threads.set(mut, 16);
    EXPECT_EQ(files.settings.value().engine.threads.count(), 16u);
    EngineField::rows()[0].reset(mut);
    EXPECT_EQ(files.settings.value().engine.threads.byte, 3);

    // A setter does not pull a value into the range. typed and stepped do that beforehand, so a
    // value outside it here is a mistake of the caller.
    EXPECT_FATAL(threads.set(mut, 17), "worker stepper stays in 1..=16");
    EXPECT_FATAL(std::get<Stepper>(LookField::rows()[5].control()).set(mut, 17),
                 "a stepper stays inside its field's range");
    EXPECT_FATAL(std::get<Stepper>(SelectorScaleField::rows()[2].control()).set(mut, 0),
                 "a stepper stays inside its field's range");
    // 256 is the first value that does not fit in 8 bits and would turn into 0 if it were simply
    // cast. 65535 below is the largest that fits in 16 bits and passes.
    EXPECT_FATAL(from_step<std::uint8_t>(256), "a stepper stays inside its field's range");
    EXPECT_EQ(from_step<std::uint16_t>(65535), 65535);
}

TEST(SettingsCatalogue, InertAndNextLaunchRules) {
    Files files;
    // This reference stays in use for the edits below, and the models built on every call of the
    // lambda read the same configuration, so each edit shows at once.
    Config& c = files.settings.edit();
    // Which rows are greyed under the defaults and under the opposite of every condition.
    auto inert_rows = [&] {
        std::vector<std::string> out;
        for (std::size_t s = 0; s < kSectionKinds - 1; ++s)
            for (std::size_t i = 0; i < Setting::rows_in(static_cast<SectionKind>(s)); ++i) {
                const Field& f = Setting{static_cast<SectionKind>(s), static_cast<std::uint8_t>(i)}.field();
                // Rows are named "section/row" by number, so inserting a section or a row shifts
                // the expected names.
                if (f.is_inert(files.models())) out.push_back(fmt::format("{}/{}", s, i));
            }
        return out;
    };
    // Under the defaults a wheel over a control passes through, which greys "Wheel step on
    // controls" (1/9), and the outline is off, which greys its thickness and opacity (5/1 and
    // 5/2).
    EXPECT_EQ(inert_rows(), (std::vector<std::string>{"1/9", "5/1", "5/2"}));
    c.general.autosave = false;
    c.pointer.control_wheel = ControlWheel::Adjusts;
    c.look.border.shown = true;
    c.look.selector_scale.shown = false;
    c.canvas.spotlight = false;
    c.spawning.floating_pin = vantel::config::browser::Pin::Pinned;
    c.canvas.grid = GridShape::None;  // greys nothing
    // Autosave off greys its debounce, the spotlight off its radius and falloff, the hidden values
    // their two rows, and a pinned floating browser its whole section. The three rows greyed
    // before are free again.
    EXPECT_EQ(inert_rows(), (std::vector<std::string>{"0/1", "3/9", "3/10", "6/1", "6/2", "9/0", "9/1", "9/2"}));
    c.look.border.shown = false;
    // Hiding the outline again adds its two rows to the eight above.
    EXPECT_EQ(inert_rows().size(), 10u);

    // Stands for the configuration the program was launched with; awaits_launch compares the
    // current one against it.
    Config started;
    auto waiting = [&](const Config& now) {
        std::vector<std::string> out;
        for (std::size_t s = 0; s < kSectionKinds - 1; ++s)
            for (std::size_t i = 0; i < Setting::rows_in(static_cast<SectionKind>(s)); ++i)
                if (Setting{static_cast<SectionKind>(s), static_cast<std::uint8_t>(i)}.field().awaits_launch(now,
                                                                                                             started))
                    out.push_back(fmt::format("{}/{}", s, i));
        return out;
    };
    Config now;
    // Worker threads and theme differ from the launch here but take effect while running, so
    // neither may be marked.
    now.engine.threads = vantel::engine::count::WorkerCount::of(8);
    now.look.theme = "Nord";
    EXPECT_TRUE(waiting(now).empty());
    now.general.graphics = vantel::config::gpu::Api::Gl;
    now.engine.sync = vantel::engine::sync::SyncMode::Anxious;
    // These are the backend (0/6) and the engine's sync mode (14/1).
    EXPECT_EQ(waiting(now), (std::vector<std::string>{"0/6", "14/1"}));
    // The mark comes from comparing values, not from remembering that an edit was made, so putting
    // the old value back must clear it.
    now.engine.sync = started.engine.sync;
    now.general.graphics = started.general.graphics;
    EXPECT_TRUE(waiting(now).empty()) << "choosing the launched value again removes the mark";
}

TEST(SettingsCatalogue, ChipsFlowOntoLinesAcrossTheRow) {
    // The labels are "None", "Dots", "Lines" and "Lines and dots", which are 40, 40, 50 and 140
    // wide with the measure below.
    const Radio shapes = std::get<Radio>(CanvasField::rows()[0].control());
    // A fixed 10 per character keeps the positions independent of any font.
    auto width = [](std::string_view label) { return 10.0f * static_cast<float>(label.size()); };
    // 16 + (40 + 16) + 8 + (40 + 16) = 136 fits 200 - 16; the third chip does not.
    ChipLayout wide = layout_chips(shapes, 200.0f, 1.0f, width);
    ASSERT_EQ(wide.chips.size(), 4u);
    // The third chip would end at 144 + 66 = 210, beyond 184, and starts line two. The fourth is
    // 156 wide and would end at 246 there, so it takes line three.
    EXPECT_EQ(wide.lines, 3u);
    EXPECT_EQ(wide.chips[0].x, 16.0f);
    // Lines are 30 apart and a chip sits 3 below the top of its line. The first line starts at 30
    // and not at 0, which gives 33, 63 and 93.
    EXPECT_EQ(wide.chips[0].y, 33.0f);
    EXPECT_EQ(wide.chips[1].x, 80.0f);
    EXPECT_EQ(wide.chips[1].y, 33.0f);
    EXPECT_EQ(wide.chips[2].x, 16.0f);
    EXPECT_EQ(wide.chips[2].y, 63.0f);
    EXPECT_EQ(wide.chips[3].label, "Lines and dots");
    EXPECT_EQ(wide.chips[3].y, 93.0f);

    // At a scale of 2 the side margins take 32 each, more than the row's 60 in total. No chip
    // fits, yet each is still placed, alone on its line.
    ChipLayout narrow = layout_chips(shapes, 60.0f, 2.0f, width);
    EXPECT_EQ(narrow.lines, 4u);
    for (std::size_t i = 0; i < narrow.chips.size(); ++i) {
        EXPECT_EQ(narrow.chips[i].x, 32.0f);
        // The scale applies to the finished position: the first chip is at (30 + 3) * 2 = 66.
        EXPECT_EQ(narrow.chips[i].y, (30.0f * static_cast<float>(i + 1) + 3.0f) * 2.0f);
        // Wrapping must not disturb the order, or a click on a chip would choose another option.
        EXPECT_EQ(narrow.chips[i].pick, Pick{i});
    }
    // A chip too wide for an empty line stays on it; moving it down would leave a blank line and
    // help nothing. The null getter and setter show that the layout needs just labels and count.
    const Radio one{[](Pick) { return std::string_view("A very long single option"); }, nullptr, nullptr, 1};
    EXPECT_EQ(layout_chips(one, 10.0f, 1.0f, width).lines, 1u);
}

TEST(SettingsActions, OpacityAndDetailKeepTheirRoundingAndRanges) {
    using vantel::keymap::action::Tag;
    Files files;
    auto& s = files.settings;
    s.edit().cords.opacity = 0.95f;
    // edit() has marked the file, so it is wrapped anew with the same value. The mark checked
    // below then has to come from perform.
    s = vantel::saved::Saved<Config>(s.value(), s.path(), false);
    EXPECT_TRUE(perform(s, vantel::keymap::action::Action(Tag::CordOpacityUp)));
    EXPECT_TRUE(s.dirty());
    // 0.95 + 0.1 would be 1.05 and is held at 1. The step down from 0.05 is held at 0 in the same
    // way.
    EXPECT_EQ(s.value().cords.opacity, 1.0f);
    s.edit().cords.opacity = 0.05f;
    perform(s, vantel::keymap::action::Action(Tag::CordOpacityDown));
    EXPECT_EQ(s.value().cords.opacity, 0.0f);
    s.edit().cords.opacity = 0.5f;
    perform(s, vantel::keymap::action::Action(Tag::CordOpacityUp));
    // Compared exactly, so the sum has to be the float nearest to 0.6, without the error that
    // repeated steps of 0.1 would build up.
    EXPECT_EQ(s.value().cords.opacity, 0.6f);

    // The second 8 is the point: a further step up stays at the upper end of the Waveforms row.
    for (float want : {4.0f, 8.0f, 8.0f}) {
        perform(s, vantel::keymap::action::Action(Tag::LodWaveUp));
        EXPECT_EQ(s.value().debug.lod_waveforms, want);
    }
    s.edit().debug.lod_waveforms = 0.3f;
    perform(s, vantel::keymap::action::Action(Tag::LodWaveDown));
    // The lower end is 0.25, so a step down from 0.3 stops there.
    EXPECT_EQ(s.value().debug.lod_waveforms, 0.25f);

    perform(s, vantel::keymap::action::Action(Tag::ToggleCordDebug));
    perform(s, vantel::keymap::action::Action(Tag::ToggleDebug));
    perform(s, vantel::keymap::action::Action(Tag::ToggleLayoutDebug));
    perform(s, vantel::keymap::action::Action(Tag::ToggleJobsOverlay));
    // One toggle each turns all four on, so they start switched off. Swapping two of the actions
    // would go unnoticed, as they are checked together.
    EXPECT_TRUE(s.value().cords.debug && s.value().debug.stats && s.value().debug.layout && s.value().debug.show_jobs);
    // The result tells whether the action belongs to the settings. Quit does not, so it is left
    // for another handler.
    EXPECT_FALSE(perform(s, vantel::keymap::action::Action(Tag::Quit)));

    // Ten steps are more than the whole range of 0 to 7, so the octave has to stop at the top
    // whatever it started from.
    for (int i = 0; i < 10; ++i) step_octave(s, Direction::Up);
    EXPECT_EQ(s.value().tracker.octave, 7);
    s.edit().tracker.octave = 9;  // read so from the file
    step_octave(s, Direction::Down);
    // One down from 9 is 8, still outside the range, so it is held at 7.
    EXPECT_EQ(s.value().tracker.octave, 7);
    // Unlike a stepper's setter, which is fatal outside its range, this one holds the value: 100
    // becomes 64, the upper end of the Edit step row.
    set_edit_step(s, 100);
    EXPECT_EQ(s.value().tracker.edit_step, 64);
    set_theme(s, "Nord");
    EXPECT_EQ(s.value().look.theme, "Nord");
}

}  // namespace
