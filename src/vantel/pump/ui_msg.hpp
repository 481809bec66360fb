#pragma once
// Messages to the UI thread: whatever another thread (or a build on the UI thread itself) wants
// the user to see or the UI to take over. They travel on one unbounded channel, `UiMsgQueue`,
// which the UI drains once per frame (headless: after a world load, around a settle and before
// the render). Sending never blocks; a UI that is gone hands the message back.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "vantel_core/chan/channel.hpp"
#include "vantel_core/ids.hpp"
#include "vantel_dsp/sample/data.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace vantel::audio::runtime {
struct AudioOutcome;
}

namespace vantel::pump {

// The tone of an error notice.
inline constexpr std::uint8_t kErrorTone = 1;

struct UiMsg {
    // A line for the message strip.
    struct Notice {
        std::string text;
        std::uint8_t tone = 0;
    };
    // A project file that could not be written, with the error notice that tells it ("Can't save
    // {path}: {reason}"): the document counts as unsaved again while it still saves to `path`.
    struct SaveFailed {
        std::filesystem::path path;
        std::string text;
    };
    // What the "Audio" thread reports: a stream resumed or suspended, or a notice of its backend.
    // Held by pointer so that this header stays light; the message is its only owner.
    struct Audio {
        std::shared_ptr<audio::runtime::AudioOutcome> outcome;
    };
    // A saved entry of the project being opened, decoded, with the stored Ogg Vorbis bytes it
    // came from (Ogg Vorbis entries only) so that a save need not encode it again.
    struct SampleLoaded {
        vantel_dsp::sample::registry::SampleEntry entry;
        vantel_dsp::sample::data::SharedSample data;
        std::uint64_t generation = 0;
    };
    // A file loaded for one module; a load for several modules sends one each, sharing the data.
    struct SampleForModule {
        std::string name;
        // The file's path as text, invalid characters replaced.
        std::string path;
        vantel_dsp::sample::data::SharedSample data;
        std::uint64_t generation = 0;
        vantel_core::ids::ModuleId target;
        // The user gave the module this file (a drop): its arrival is an edit of the document,
        // where a project's own file arriving as it opens is none.
        bool edit = false;
    };
    // The slot configuration a slot-drop loader built from the files dropped on one module: 1 in
    // `keyzone` for a key-zone configuration, 0 for a flat table (as `config` holds it).
    struct SlotConfig {
        std::uint8_t keyzone = 0;
        vantel_dsp::sample::slot_table::SlotConfig config;
        // The world the files were dropped on.
        std::uint64_t generation = 0;
        vantel_core::ids::ModuleId module;
    };
    std::variant<Notice, SaveFailed, Audio, SampleLoaded, SampleForModule, SlotConfig> v;

    static UiMsg notice(std::string text, std::uint8_t tone = 0) { return UiMsg{Notice{std::move(text), tone}}; }
};

using UiSender = vantel_core::chan::Sender<UiMsg>;
using UiReceiver = vantel_core::chan::Receiver<UiMsg>;

// The UiMsgQueue: unbounded, multi-producer, one receiver on the UI thread.
inline std::pair<UiSender, UiReceiver> ui_msg_queue() { return vantel_core::chan::channel<UiMsg>(); }

// Sends one message; a receiver that is gone drops it.
inline void send(UiSender& sender, UiMsg msg) { (void)sender.send(std::move(msg)); }

}  // namespace vantel::pump
