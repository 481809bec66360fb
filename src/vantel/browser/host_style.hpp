#pragma once
// The records the two browser hosts keep in the app-state file: the floating card's frame and
// the docked column's width and open flag, each with its body's look and place.
#include <optional>
#include <string_view>
#include <utility>

#include "vantel/browser/body_style.hpp"

namespace vantel::browser::floating {

inline constexpr float kLeastColumn = 140.0f;
inline constexpr float kMostColumn = 320.0f;
// The middle column keeps at least this much of the card's width.
inline constexpr float kLeastMiddle = 184.0f;
inline constexpr float kLeastCardHeight = 240.0f;

// The floating card's frame. Stored values that are not numbers read as their defaults; others
// are held to what dragging allows.
struct CardFrame {
    static constexpr std::string_view notation_name = "CardFrame";
    // None until the card is first moved or resized: it opens centred.
    std::optional<std::pair<float, float>> at;
    std::pair<float, float> size{840.0f, 584.0f};
    float left = 168.0f;
    float right = 168.0f;

    template <class V>
    void fields(V& v) {
        v("at", at);
        v("size", size);
        v("left", left);
        v("right", right);
    }
    bool operator==(const CardFrame&) const = default;
};

struct FloatingStyle {
    static constexpr std::string_view notation_name = "FloatingStyle";
    body::BrowserStyle browser{};
    CardFrame frame{};
    body::Spot spot{};

    template <class V>
    void fields(V& v) {
        v("browser", browser);
        v("frame", frame);
        v("spot", spot);
    }
    bool operator==(const FloatingStyle&) const = default;
};

}  // namespace vantel::browser::floating

namespace vantel::browser::sidebar {

inline constexpr float kLeastWidth = 200.0f;

struct SidebarStyle {
    static constexpr std::string_view notation_name = "SidebarStyle";
    body::BrowserStyle browser{};
    // At least kLeastWidth; the window's half is the host's to keep, when it draws.
    float width = 282.0f;
    // Open when last taken: building the window opens it again.
    bool open = false;
    body::Spot spot{};

    template <class V>
    void fields(V& v) {
        v("browser", browser);
        v("width", width);
        v("open", open);
        v("spot", spot);
    }
    bool operator==(const SidebarStyle&) const = default;
};

}  // namespace vantel::browser::sidebar

template <>
struct vantel_core::notation::Codec<vantel::browser::floating::CardFrame> {
    static void write(Writer& w, const vantel::browser::floating::CardFrame& f);
    static void read(Reader& r, vantel::browser::floating::CardFrame& f);
};
template <>
struct vantel_core::notation::Codec<vantel::browser::sidebar::SidebarStyle> {
    static void write(Writer& w, const vantel::browser::sidebar::SidebarStyle& s);
    static void read(Reader& r, vantel::browser::sidebar::SidebarStyle& s);
};
