#pragma once
// The settings-row interface of the preferences catalogue: each row names its label and help,
// its control, and whether it holds its default. The catalogue and the screen that shows it are
// built on this; rows that exist so far are the cord-tuning rows.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <variant>

namespace vantel::cord {
struct RouteTuning;
}
namespace vantel::saved {
template <class T>
class Saved;
}

namespace vantel::config::setting {

// The edited models, read-only and writable.
struct Models {
    const cord::RouteTuning* cord_tuning = nullptr;
};
struct ModelsMut {
    saved::Saved<cord::RouteTuning>* cord_tuning = nullptr;
};

struct Scale {
    std::optional<std::string_view> unit;
    float min = 0.0f;
    float max = 1.0f;
    std::uint8_t decimals = 0;
    float (*get)(const Models&) = nullptr;
    void (*set)(ModelsMut&, float) = nullptr;
};

// One of the preferences' matrix editors, by kind.
struct Matrix {
    std::uint8_t kind = 0;
};

using Control = std::variant<Scale, Matrix>;

class Field {
public:
    virtual ~Field() = default;
    virtual std::string_view label() const = 0;
    virtual std::string_view help() const = 0;
    virtual Control control() const = 0;
    virtual bool is_default(const Models& m) const = 0;
    virtual void reset(ModelsMut& m) const = 0;
    virtual bool is_inert() const { return false; }
    virtual bool awaits_launch() const { return false; }
};

}  // namespace vantel::config::setting
