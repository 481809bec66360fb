// The launch script over a recording target and a stepped clock: what each UI update dispatches.
#include "vantel/app/launch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantel/cli/cli.hpp"

namespace vantel {
namespace {

using Clock = LaunchScript::Clock;
using namespace std::chrono_literals;

// Writes down every call with the update it came on.
class Recorder final : public LaunchTarget {
public:
    int tick = 0;
    bool quit = false;
    std::optional<std::string> quits_on;  // an action's name that starts a quit
    std::vector<std::string> calls;

    bool quitting() const override { return quit; }
    void import_tracker_file(const std::filesystem::path& p) override { note("import " + p.string()); }
    void extract_by_instrument() override { note("extract"); }
    void on_mouse_move(float x, float y) override {
        note("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void on_mouse_button_down(input::MouseButton b) override { note("down " + b.label()); }
    void on_mouse_button_up(input::MouseButton b) override { note("up " + b.label()); }
    void on_key_down(input::KeyCode, std::optional<char32_t>, bool) override { note("key down"); }
    void on_key_up(input::KeyCode, std::optional<char32_t>) override { note("key up"); }
    void on_wheel(const input::wheel::Wheel&) override { note("wheel"); }
    void perform(const keymap::action::Action& a) override {
        note("perform " + keymap::action::to_text(a));
        if (quits_on == keymap::action::to_text(a)) quit = true;
    }
    void release_pointer() override {}
    void drop_file(const std::filesystem::path& p) override { note("drop " + p.string()); }
    void schedule_capture(std::filesystem::path p) override { note("capture " + p.string()); }

private:
    void note(const std::string& what) { calls.push_back(std::to_string(tick) + ": " + what); }
};

LaunchScript script(std::vector<std::string> args) {
    auto cli = cli::Cli::parse(std::span<const std::string>(args));
    EXPECT_TRUE(cli.ok()) << (cli.ok() ? "" : cli.error().err);
    return LaunchScript::from(cli.value());
}

// Runs `ticks` updates 10 ms apart from t0; the clock the input steps read is the tick's own.
void run(LaunchScript& s, Recorder& r, int ticks, Clock::duration spacing = 10ms) {
    const Clock::time_point t0{};
    for (int i = 1; i <= ticks; ++i) {
        r.tick = i;
        const Clock::time_point now = t0 + spacing * i;
        s.advance(r, now, [now] { return now; });
    }
}

TEST(LaunchScript, EachOptionActsOnItsUpdate) {
    struct Case {
        std::vector<std::string> args;
        int ticks;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{}, 200, {}},
        {{"--perform", "ShowBrowser", "--perform", "ShowHelp"},
         100,
         {"60: perform ShowBrowser", "60: perform ShowHelp"}},
        // The press on the 60th update, the release on the first one 100 ms or more later.
        {{"--input", "Event(Mouse(Left,Pressed))", "--input", "Wait(100)", "--input", "Event(Mouse(Left,Released))"},
         100,
         {"60: down Left", "70: up Left"}},
        {{"--input", "Event(Mouse(Left,Pressed))", "--input", "Wait(0)", "--input", "Event(Mouse(Left,Released))"},
         100,
         {"60: down Left", "60: up Left"}},
        {{"--extract"}, 200, {"120: extract"}},
        {{"--import", "song.xm", "--hover", "5,6"}, 2, {"1: import song.xm", "1: move 5,6", "2: move 5,6"}},
        // The actions, then the wheel or the steps, on the 60th update.
        {{"--wheel", "notches,0,1", "--perform", "ShowHelp"}, 61, {"60: perform ShowHelp", "60: wheel"}},
        {{"--input", "Event(Drop(\"a.wav\"))", "--perform", "ShowHelp"},
         61,
         {"60: perform ShowHelp", "60: drop a.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        LaunchScript s = script(c.args);
        Recorder r;
        run(s, r, c.ticks);
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(LaunchScript, AQuittingActionStopsTheRestAndEveryLaterUpdate) {
    LaunchScript s = script({"--perform", "ShowHelp", "--perform", "Quit", "--perform", "ShowBrowser", "--input",
                             "Event(Mouse(Left,Pressed))", "--extract"});
    Recorder r;
    r.quits_on = "Quit";
    run(s, r, 200);
    ASSERT_GE(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[r.calls.size() - 2], "60: perform ShowHelp");
    EXPECT_EQ(r.calls.back(), "60: perform Quit");
}

TEST(LaunchScript, TheCaptureSettleCountsFromTheFirstUpdate) {
    LaunchScript s = script({"--capture", "shot.png:3000"});
    Recorder r;
    run(s, r, 3);
    EXPECT_EQ(r.calls, std::vector<std::string>{"1: capture shot.png"});
    ASSERT_TRUE(s.capture_due);
    EXPECT_EQ(*s.capture_due, Clock::time_point{} + 10ms + 3000ms);
}

// The capture is taken once its instant has come and the script has nothing left: after the
// actions, the re-cut and the wait after the last input step, however short its settle delay.
TEST(LaunchScript, TheCaptureWaitsForTheScriptToBeDone) {
    struct Case {
        std::vector<std::string> args;
        int ready_on;  // the first update at which the capture may be taken
    };
    const Case cases[] = {
        {{"--capture", "shot.png:200"}, 21},
        {{"--perform", "SaveProject", "--capture", "shot.png:200"}, 60},
        {{"--perform", "SaveProject", "--capture", "shot.png:3000"}, 301},
        {{"--import", "song.xm", "--extract", "--capture", "shot.png:200"}, 120},
        {{"--input", "Event(Mouse(Left,Pressed))", "--input", "Wait(500)", "--capture", "shot.png:200"}, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        LaunchScript s = script(c.args);
        Recorder r;
        const Clock::time_point t0{};
        int ready = 0;
        for (int i = 1; i <= 400 && ready == 0; ++i) {
            r.tick = i;
            const Clock::time_point now = t0 + 10ms * i;
            s.advance(r, now, [now] { return now; });
            if (s.capture_ready(now)) ready = i;
        }
        EXPECT_EQ(ready, c.ready_on);
    }
}

}  // namespace
}  // namespace vantel
