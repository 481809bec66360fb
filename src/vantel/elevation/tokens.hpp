#pragma once
// The vocabulary of shadows: elevation levels, quality tiers, layer roles, and the layers each
// level casts.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vantel::elevation::tokens {

enum class Level : std::uint8_t { RaisedTile, Panel, Popover, Modal };
inline constexpr std::array<Level, 4> kLevels{Level::RaisedTile, Level::Panel, Level::Popover, Level::Modal};
// The names texts use.
constexpr std::string_view short_name(Level l) {
    constexpr std::string_view names[] = {"tile", "panel", "popover", "modal"};
    return names[static_cast<int>(l)];
}

// A lower tier never draws more than a higher one.
enum class Tier : std::uint8_t { Flat, Layered, Full };

enum class LayerRole : std::uint8_t { Flat, Contact, Mid, Ambient };
inline constexpr std::array<LayerRole, 4> kLayerRoles{LayerRole::Flat, LayerRole::Contact, LayerRole::Mid,
                                                      LayerRole::Ambient};

struct ShadowLayer {
    float dy = 0.0f;       // downward, logical units
    float std_dev = 0.0f;  // logical units
    float spread = 0.0f;   // growth on every side; negative shrinks
    float alpha = 0.0f;

    // alpha x k, clamped to 0..1.
    float scaled_alpha(float k) const;
    bool finite() const;
    bool operator==(const ShadowLayer&) const = default;
    template <class V>
    void fields(V& v) {
        v.required("dy", dy);
        v.required("std_dev", std_dev);
        v.required("spread", spread);
        v.required("alpha", alpha);
    }
};

struct Rim {
    float top = 1.0f;
    float side = 0.49f;
    float bottom = 0.37f;

    // [top, side, bottom] x k, each clamped to 0..1.
    std::array<float, 3> alphas(float k) const;
    bool operator==(const Rim&) const = default;
    template <class V>
    void fields(V& v) {
        v("top", top);
        v("side", side);
        v("bottom", bottom);
    }
};

struct Stack {
    ShadowLayer flat{3.31f, 10.61f, -4.76f, 0.147f};
    ShadowLayer contact{0.42f, 2.42f, -0.29f, 0.124f};
    ShadowLayer mid{1.9f, 3.65f, 0.72f, 0.064f};
    std::optional<ShadowLayer> ambient = ShadowLayer{13.71f, 20.73f, -6.0f, 0.31f};

    // The present layers in role order.
    struct Stacked {
        std::array<std::pair<LayerRole, ShadowLayer>, 4> items{};
        std::size_t count = 0;
        auto begin() const { return items.begin(); }
        auto end() const { return items.begin() + static_cast<std::ptrdiff_t>(count); }
    };
    Stacked stacked() const;
    bool operator==(const Stack&) const = default;
    // A stack read from a file has no ambient layer unless it names one (see tuning_notation.hpp).
    template <class V>
    void fields(V& v) {
        v.required("flat", flat);
        v.required("contact", contact);
        v.required("mid", mid);
        v("ambient", ambient);
    }
};

struct LevelStacks {
    Stack raised_tile, panel, popover, modal;

    const Stack& of(Level l) const;
    bool operator==(const LevelStacks&) const = default;
    template <class V>
    void fields(V& v) {
        v("raised_tile", raised_tile);
        v("panel", panel);
        v("popover", popover);
        v("modal", modal);
    }
};

}  // namespace vantel::elevation::tokens
