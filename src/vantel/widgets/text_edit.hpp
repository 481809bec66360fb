#pragma once
// What the window handler needs of a widget whose text the user edits in place: where the edit
// field goes, how it looks, and what committing the text means. Panel titles implement it, and
// so will the arrangement matrix's names.
#include <optional>
#include <string_view>

#include "vantel/utils/geometry.hpp"
#include "vantel/widgets/field.hpp"
#include "vantel/widgets/menu.hpp"

namespace vantel::theme {
class Theme;
}

namespace vantel::widgets::text_edit {

// The panel's display state as its owner keeps it; only the arrangement matrix reads it.
struct PanelView;

class TextEntry {
public:
    virtual ~TextEntry() = default;
    // Where the field goes for the widget centred at (x, y); none when it cannot be edited.
    virtual std::optional<graphics::Rect> field_rect(float x, float y, const PanelView* view) const = 0;
    virtual field::FieldStyle field_style(const PanelView* view, const theme::Theme& theme, float scale) const = 0;
    // The request that carries the edited text out; none when nothing is to change.
    virtual std::optional<menu::WidgetRequest> commit_text(const PanelView* view, std::string_view text) = 0;
    virtual void cancel_text(const PanelView* view) = 0;
};

}  // namespace vantel::widgets::text_edit
