// The one line of text edited in place: its opening, the caret a press puts down, and what
// committing, cancelling and Escape do for each target, renaming the document among them.
#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include "vantel/app/my_window_handler.hpp"
#include "vantel/widgets/title.hpp"
#include "vantel_core/overload.hpp"

namespace vantel {

void MyWindowHandler::begin_text(TextTarget target, std::string text) {
    if (text_entry) cancel_text();
    widgets::text_field::TextField field(std::move(text));
    // All selected, so that typing replaces it.
    field.place_caret(0);
    field.extend_to(field.text().size());
    text_entry = TextEntry{std::move(field), std::move(target), std::nullopt};
}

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
    text_entry.reset();
    std::visit(vantel_core::Overload{
                   // The panels' text-entry widgets come with the panels; until then no panel part
                   // has one and the commit does nothing.
                   [&](const TextTarget::PanelPart&) {},
                   [&](const TextTarget::DocumentName&) {
                       const std::string_view typed = widgets::title::trimmed(entry.field.text());
                       if (typed.empty() || !document_.path || typed == document_.path->name()) return;
                       auto renamed = document_.path->with_name(typed);
                       if (!renamed) {
                           say(fmt::format("Can't rename: {}", renamed.error().text()));
                           return;
                       }
                       if (auto moved = document_.path->rename_to(*renamed); !moved) {
                           say(fmt::format("Can't rename: {}", moved.error().text()));
                           return;
                       }
                       forget_recent(document_.path->path());
                       remember_recent(renamed->path());
                       document_.rename(std::move(renamed).value());
                       say(fmt::format("Renamed to {}", document_.name()));
                   },
                   // The preferences dock's typing comes with the dock; without it nothing is pending.
                   [&](const TextTarget::Preferences&) {},
               },
               entry.target.v);
}

void MyWindowHandler::cancel_text() {
    // A panel part's widget hears of the cancel once panels hold their widgets; the dock's
    // pending typing is dropped with the dock.
    text_entry.reset();
}

void MyWindowHandler::escape_text() {
    // A filled preferences filter is emptied before it is cancelled, once the dock comes.
    cancel_text();
}

void MyWindowHandler::place_text_caret() {
    if (!text_entry || !text_entry->layout || !fonts_) return;
    // A panel part's field is drawn in canvas units, the others in window pixels.
    const float x = std::holds_alternative<TextTarget::PanelPart>(text_entry->target.v) ? view_.pan.x + view_.pointer.x
                                                                                        : view_.pointer.x * view_.zoom;
    widgets::text_field::TextField& field = text_entry->field;
    const std::size_t at = std::min(text_entry->layout->caret_at(*fonts_, field.text(), x), field.text().size());
    // The field moves an index between two bytes of a character back to that character's start.
    field.place_caret(at);
}

}  // namespace vantel
