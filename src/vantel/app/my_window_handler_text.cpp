// The one line of text edited in place: its opening, the caret a press puts down, and what
// committing, cancelling and Escape do for each target, renaming the document among them.
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include "vantel/app/my_window_handler.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

// At most one edit is open, held in text_entry, and opening another cancels it first. Committing
// and cancelling both leave text_entry empty and branch on the target's kind: a panel part, the
// document's name or the preferences. A panel part is kept as a module and key and its widget is
// looked up again at each use, so no pointer to it is held between events.
void MyWindowHandler::begin_text(TextTarget target, std::string text) {
    if (text_entry) cancel_text();
    widgets::text_field::TextField field(std::move(text));
    // All selected, so that typing replaces it.
    field.place_caret(0);
    field.extend_to(field.text().size());
    text_entry = TextEntry{std::move(field), std::move(target), std::nullopt};
}

// May return without a field: an edit already open is left alone, and a document without a path
// goes to saving under a new name instead. A caller that needs the field checks text_entry
// afterwards, as the title bar's press does.
void MyWindowHandler::begin_rename() {
    if (text_entry) return;
    if (!document_.path) {
        save_project_as();
        return;
    }
    begin_text(TextTarget{TextTarget::DocumentName{}}, document_.path->name());
}

void MyWindowHandler::commit_text() {
    if (!text_entry) return;
    TextEntry entry = std::move(*text_entry);
    // Emptied before the target acts, so whatever the branches call finds no edit open, and
    // nothing they open is cleared afterwards.
    text_entry.reset();
    std::visit(vantel_core::Overload{
                   // A module or widget gone meanwhile takes nothing.
                   [&](const TextTarget::PanelPart& part) {
                       auto* entry_widget = panel_text_entry(part);
                       if (entry_widget == nullptr) return;
                       // The lookup above has just found this module's panel, so at() cannot fail
                       // here.
                       widgets::text_edit::PanelView view = world_.panels.at(part.module).text_view();
                       if (auto request = entry_widget->commit_text(&view, entry.field.text()))
                           carry_out(part.module, *request);
                   },
                   [&](const TextTarget::DocumentName&) {
                       const std::string_view typed = widgets::title::trimmed(entry.field.text());
                       // Blank or unchanged names end quietly: " Song " typed for a document
                       // called "Song" renames nothing.
                       if (typed.empty() || !document_.path || typed == document_.path->name()) return;
                       auto renamed = document_.path->with_name(typed);
                       if (!renamed) {
                           say(fmt::format("Can't rename: {}", renamed.error().text()));
                           return;
                       }
                       // The rename on disk comes first; if it fails, the document's path and the
                       // recent list stay as they were.
                       if (auto moved = document_.path->rename_to(*renamed); !moved) {
                           say(fmt::format("Can't rename: {}", moved.error().text()));
                           return;
                       }
                       // The old path is forgotten while the document still holds it, and the new
                       // one is remembered before it is moved into the document.
                       forget_recent(document_.path->path());
                       remember_recent(renamed->path());
                       document_.rename(std::move(renamed).value());
                       say(fmt::format("Renamed to {}", document_.name()));
                   },
                   [&](const TextTarget::Preferences&) { commit_preferences_text(entry.field.text()); },
               },
               entry.target.v);
}

void MyWindowHandler::cancel_text() {
    if (!text_entry) return;
    if (std::holds_alternative<TextTarget::Preferences>(text_entry->target.v) && preferences_)
        preferences_->typing.reset();
    if (const auto* part = std::get_if<TextTarget::PanelPart>(&text_entry->target.v))
        if (auto* entry_widget = panel_text_entry(*part)) {
            widgets::text_edit::PanelView view = world_.panels.at(part->module).text_view();
            entry_widget->cancel_text(&view);
        }
    // Cleared last, because the part used above points into this entry's target.
    text_entry.reset();
}

// Null when the module has no panel, so callers test the result before using it.
widgets::text_edit::TextEntry* MyWindowHandler::panel_text_entry(const TextTarget::PanelPart& part) {
    const auto seat = world_.panels.find(part.module);
    return seat == world_.panels.end() ? nullptr : seat->second.text_entry(part.key);
}

// In a preferences filter with text, the first Escape only empties the field and leaves it open;
// the next finds it empty and cancels. Elsewhere the first press cancels.
void MyWindowHandler::escape_text() {
    if (text_entry && std::holds_alternative<TextTarget::Preferences>(text_entry->target.v) && preferences_ &&
        preferences_->is_filtering() && !text_entry->field.text().empty()) {
        text_entry->field = widgets::text_field::TextField(std::string());
        return;
    }
    cancel_text();
}

void MyWindowHandler::place_text_caret() {
    // Without a layout there is nothing to measure the press against, so the caret stays where it
    // is.
    if (!text_entry || !text_entry->layout || !fonts_) return;
    // A panel part's field is drawn in canvas units, the others in window pixels.
    const float x = std::holds_alternative<TextTarget::PanelPart>(text_entry->target.v) ? view_.pan.x + view_.pointer.x
                                                                                        : view_.pointer.x * view_.zoom;
    widgets::text_field::TextField& field = text_entry->field;
    // The layout may belong to a longer text than the field now holds, so the index is capped at
    // the text's end: 8 in a text of 5 bytes becomes 5.
    const std::size_t at = std::min(text_entry->layout->caret_at(*fonts_, field.text(), x), field.text().size());
    // The field moves an index between two bytes of a character back to that character's start.
    field.place_caret(at);
}

}  // namespace vantel
