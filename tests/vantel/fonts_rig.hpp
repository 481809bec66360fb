#pragma once
// A handler in an 800 x 500 window at scale 1 with the embedded fonts and a clock the test moves:
// what the window says reaches its message strip, and its screens lay out their text.
#include <string>

#include "handler_fixture.hpp"
#include "support/fonts.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_window.hpp"

namespace vantel_test {

struct ManualClocked {
    ManualClock clock;
};

struct FontsRig : ManualClocked, HandlerRig {
    explicit FontsRig(const std::string& name)
        : HandlerRig(name, 2, Serve::Thread, vantel_test_support::kRate, {}, &clock, {},
                     &vantel::test::shared_fonts()) {
        handler.set_window({800, 500}, 1.0f);
    }
    vantel::test::RecordingWindow window;
};

}  // namespace vantel_test
