#pragma once
// A value that differs between light and dark themes. The shadow renderer picks one from the
// current theme's canvas colour.
namespace vantel::theme {

enum class Cast : unsigned char { Dark, Light };

template <class T>
struct ByCast {
    T light{};
    T dark{};
    const T& of(Cast c) const { return c == Cast::Dark ? dark : light; }
    bool operator==(const ByCast&) const = default;
    template <class V>
    void fields(V& v) {
        v.required("light", light);
        v.required("dark", dark);
    }
};

}  // namespace vantel::theme
