// The spawn card at the loose end of a cord: opened with the port's spawn site and its two
// sets, fed keys, presses, moves and the wheel ahead of everything under it, committed into a
// module connected to the port and carried by the pointer, restyled from its look menu, and
// drawn at its stage of the frame.
#include <algorithm>
#include <utility>

#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/cord_target.hpp"
#include "vantel/spawn_card/card.hpp"
#include "vantel/spawn_site/spawn_site.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel_core/overload.hpp"
#include "vantel_dsp/recommend.hpp"

namespace vantel {

namespace {

namespace target = canvas::cord_target;
namespace menu = widgets::menu;
using input::MouseButton;
using Kind = input::MouseButton::Kind;
using spawn_card::CardReply;
using vantel_core::ids::Direction;
using vantel_dsp::modules::ModuleDiscriminants;

// The signal port of an end; voice and song ports have no spawn site.
std::optional<std::uint64_t> signal_port(const spawn_card::End& end) {
    if (const auto* out = std::get_if<widgets::port_handle::SignalOut>(&end.role)) return out->port;
    if (const auto* in = std::get_if<widgets::port_handle::SignalIn>(&end.role)) return in->port;
    return std::nullopt;
}

// The direction is the port's own, not the new module's: an output end gives Out, and
// commit_spawn_card then looks for an input on the spawned module.
Direction direction_of(const spawn_card::End& end) {
    return target::is_output_end(end) ? Direction::Out : Direction::In;
}

}  // namespace

// Null once the card is closing, although spawn_card_ still holds it for draw_spawn_card to
// finish. Input handlers go through here, so keys, presses, moves and the wheel pass a fading card
// by.
spawn_card::SpawnCard* MyWindowHandler::live_spawn_card() {
    return spawn_card_ && !spawn_card_->closing ? &*spawn_card_ : nullptr;
}

// The end is taken by value because spawn_on_port hands over the handle kept inside dragging_,
// which is reset here before the end is moved into the card. Without a signal port on a module
// still in the panels there is no site: both sets stay empty and the card has only the offer's
// kinds and candidates to show.
void MyWindowHandler::open_spawn_card(spawn_card::End end) {
    const spawn_site::PatchRoles roles(world_.panels, world_.cords, world_.teleports);
    std::optional<vantel_dsp::recommend::SpawnSite> site;
    if (const auto port = signal_port(end); port && world_.panels.contains(end.module))
        site = roles.site(end.module, direction_of(end), *port);
    const browser::offer::Offer offer = browser_offer();
    const auto offered = [&](std::vector<ModuleDiscriminants> kinds) {
        std::erase_if(kinds, [&](ModuleDiscriminants k) { return !offer.offers(k); });
        return kinds;
    };
    std::vector<ModuleDiscriminants> used, typical;
    if (site) {
        used = offered(files_.usage.value().habits.used(*site));
        typical = offered(vantel_dsp::recommend::typical(site->direction, site->role));
    }
    // The cord being drawn has ended: its loose end only joins the port and the card now.
    if (dragging_ && std::holds_alternative<Dragging::Cord>(dragging_->v)) dragging_.reset();
    // Unlike the drag, drag_cord is left standing: pin_spawn_cord ties its free end to the card,
    // and dismiss_spawn_card clears it.
    graft_preview_.reset();
    // A live menu takes presses and moves ahead of the card, so one left over from before must not
    // stay up.
    if (menu_) menu_->set_closing();
    const config::CardStyle& style = files_.settings.value().spawning.in_place;
    // A style that names neither set falls back to the one stored by remember_card_set when a card
    // was last dismissed.
    const spawn_card::Set asked = style.opens_on == config::OpensOn::Used      ? spawn_card::Set::Used
                                  : style.opens_on == config::OpensOn::Typical ? spawn_card::Set::Typical
                                                                               : files_.app_state.value().in_place_set;
    spawn_card_ = spawn_card::SpawnCard::open(std::move(end), site, std::move(used), std::move(typical), offer.kinds(),
                                              offer.candidates(), style, asked, pointer_pixels());
    note_frame_input();
}

void MyWindowHandler::remember_card_set(spawn_card::Set shown) {
    if (files_.app_state.value().in_place_set != shown) files_.app_state.edit().in_place_set = shown;
}

// Only marks the card as closing; the object lives until its draw returns false. The cord goes at
// once, and the set on show is kept for the next card.
void MyWindowHandler::dismiss_spawn_card() {
    if (!spawn_card_) return;
    spawn_card_->closing = true;
    drag_cord.reset();
    remember_card_set(spawn_card_->set);
    note_frame_input();
}

// The card is dismissed before the spawn, so it closes even when introduce_spawn refuses, as it
// does for a second Out. A port with no fitting partner does not stop the spawn: the module is
// then carried unconnected.
void MyWindowHandler::commit_spawn_card(ModuleDiscriminants kind) {
    if (!spawn_card_) return;
    const spawn_card::End end = spawn_card_->end;
    const std::optional<vantel_dsp::recommend::SpawnSite> site = spawn_card_->site;
    dismiss_spawn_card();
    const auto id = introduce_spawn(
        kind, world::Landing{world::Landing::Centred{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y}});
    if (!id) return;
    const bool output = target::is_output_end(end);
    if (const auto port = signal_port(end); port && world_.panels.contains(end.module)) {
        // Built after introduce_spawn, because landing looks for a fitting port on the new module,
        // which has to be in the world by then.
        const spawn_site::PatchRoles roles(world_.panels, world_.cords, world_.teleports);
        const auto role = roles.resolve(end.module, direction_of(end), *port);
        const auto fits = role ? roles.landing(*id, output, *role) : std::nullopt;
        if (fits) {
            // A cord runs from output to input whichever end was drawn. With port 3 of module A
            // and fitting port 1 on the new module B, an output end gives A:3 to B:1 and an input
            // end gives B:1 to A:3.
            const auto [from, out_port] = output ? std::pair{end.module, *port} : std::pair{*id, *fits};
            const auto [to, in_port] = output ? std::pair{*id, *fits} : std::pair{end.module, *port};
            // A single input takes one cord: the new one replaces what it held.
            const auto receiving = world_.panels.find(to);
            if (receiving != world_.panels.end() && !receiving->second.input_is_multi(in_port)) {
                const widgets::port_handle::PortHandle input{
                    to, widgets::port_handle::SignalIn{in_port, widgets::port_handle::SingleSource{}}};
                if (world_.cords.is_handle_connected(input)) detach_cords(input);
            }
            if (connect_signal(from, out_port, to, in_port)) recompute_graph_for(crew_);
        }
    }
    // The site travels with the drag, so count_landed_spawn can record the kind against this port
    // when the module is set down, not while it is still carried.
    carry_spawn(*id, Dragging::Spawned{.kind = kind, .site = site, .from = std::nullopt, .dragged_out = false});
}

// True means the key is used up, and a live card uses up every key, including those whose reply
// changes nothing.
bool MyWindowHandler::key_spawn_card(input::KeyCode code, std::optional<char32_t> text) {
    spawn_card::SpawnCard* card = live_spawn_card();
    if (!card) return false;
    const CardReply reply = card->key(code, text, modifiers);
    note_frame_input();
    std::visit(vantel_core::Overload{
                   [&](const spawn_card::reply::Spawn& s) { commit_spawn_card(s.kind); },
                   [&](const spawn_card::reply::Closed&) { dismiss_spawn_card(); },
                   [&](const auto&) {},
               },
               reply);
    return true;
}

// The result runs opposite to key_spawn_card: true lets the press go on to what lies beneath,
// false means it was taken here.
bool MyWindowHandler::press_spawn_card(MouseButton button) {
    spawn_card::SpawnCard* card = live_spawn_card();
    if (!card) return true;
    const graphics::Point p = pointer_pixels();
    note_frame_input();
    // The look menu's rows take a press over them; one beside it only closes it.
    if (const auto* m = live_menu()) {
        if (m->contains(p.x, p.y)) return true;
        menu_->set_closing();
        return false;
    }
    // Only a Stay reply keeps the card open after a left press; Spawn commits, and any other reply
    // dismisses it.
    if (button.kind == Kind::Left) {
        const CardReply reply = card->press(p.x, p.y);
        if (const auto* spawn = std::get_if<spawn_card::reply::Spawn>(&reply))
            commit_spawn_card(spawn->kind);
        else if (!std::holds_alternative<spawn_card::reply::Stay>(reply))
            dismiss_spawn_card();
        return false;
    }
    // A right press off the card, or another button anywhere, falls through to the dismissal
    // below.
    if (button.kind == Kind::Right && card->holds(p.x, p.y)) {
        open_card_menu();
        return false;
    }
    dismiss_spawn_card();
    return false;
}

// With a menu up the move is passed on, so its rows can be hovered. Otherwise the hover and the
// title bar are cleared, so nothing under the card stays lit.
bool MyWindowHandler::move_spawn_card() {
    spawn_card::SpawnCard* card = live_spawn_card();
    if (!card || live_menu()) return false;
    const graphics::Point p = pointer_pixels();
    card->pointer_moved(p.x, p.y);
    hover = {};
    titlebar_.hovered.reset();
    return true;
}

bool MyWindowHandler::scroll_spawn_card(bool pixels, float amount) {
    spawn_card::SpawnCard* card = live_spawn_card();
    if (!card) return true;
    // Pixel amounts pass unchanged; others grow with the display scale, so 3 at a scale factor of
    // 2 becomes 6.
    card->wheel(pixels, pixels ? amount : amount * view_.scale_factor);
    note_frame_input();
    return false;
}

// A cord drawn from an output has its loose end at `end`, one drawn from an input at `start`. The
// tether is in window pixels and is turned into canvas units: x 300 at zoom 2 and pan 40 lands at
// 190.
void MyWindowHandler::pin_spawn_cord() {
    spawn_card::SpawnCard* card = live_spawn_card();
    if (!card || !card->drawn || !drag_cord) return;
    const bool output = target::is_output_end(card->end);
    cord::CordPort& free = output ? drag_cord->end : drag_cord->start;
    free.position = {card->drawn->tether.x / view_.zoom + view_.pan.x,
                     card->drawn->tether.y / view_.zoom + view_.pan.y};
    // The loose end faces as the missing port would: left for an input, right for an output.
    free.direction = output ? graphics::Point{-1.0f, 0.0f} : graphics::Point{1.0f, 0.0f};
}

// Each row carries a whole packed style, the current one with a single field changed, because
// take_card_style replaces the style outright.
std::vector<menu::MenuItem> MyWindowHandler::card_menu_rows() const {
    const config::CardStyle now = spawn_card_ ? spawn_card_->style : files_.settings.value().spawning.in_place;
    std::vector<menu::MenuItem> rows;
    const auto row = [&](std::string label, bool ticked, bool disabled, config::CardStyle style) {
        rows.push_back(menu::MenuItemBuilder(std::move(label))
                           .icon(menu::RowIcon::mark(true, ticked))
                           .disabled(disabled)
                           .app_action({menu::app::SetViewValue{spawn_card::pack(style)}})
                           .build());
    };
    const auto with = [&](auto change) {
        config::CardStyle s = now;
        change(s);
        return s;
    };
    using config::previews::Mode;
    using Layout = config::spawn_card::CardLayout;
    row("Previews", now.mode == Mode::Previews, false, with([](auto& s) { s.mode = Mode::Previews; }));
    row("Text", now.mode == Mode::Text, false, with([](auto& s) { s.mode = Mode::Text; }));
    rows.push_back(menu::MenuItem::separator());
    row("Horizontal", now.layout == Layout::Horizontal, false, with([](auto& s) { s.layout = Layout::Horizontal; }));
    row("Vertical", now.layout == Layout::Vertical, false, with([](auto& s) { s.layout = Layout::Vertical; }));
    rows.push_back(menu::MenuItem::separator());
    const auto plain = [&](std::string label, bool disabled, config::CardStyle style) {
        rows.push_back(menu::MenuItemBuilder(std::move(label))
                           .disabled(disabled)
                           .app_action({menu::app::SetViewValue{spawn_card::pack(style)}})
                           .build());
    };
    // Scale moves in quarters between 0.25 and 1. From 0.5, Smaller gives 0.25 and is then
    // disabled; an uneven 0.9 is clamped to 1 by Larger.
    plain("Smaller", now.scale <= 0.25f, with([](auto& s) { s.scale = std::max(s.scale - 0.25f, 0.25f); }));
    plain("Larger", now.scale >= 1.0f, with([](auto& s) { s.scale = std::min(s.scale + 0.25f, 1.0f); }));
    return rows;
}

void MyWindowHandler::open_card_menu() { open_menu_at_cursor(card_menu_rows()); }

// A value that does not unpack changes nothing. The settings take the style even if the card has
// gone since its menu opened, so the next card opens with it.
void MyWindowHandler::take_card_style(std::uint64_t value) {
    const auto style = spawn_card::unpack(value);
    if (!style) return;
    files_.settings.edit().spawning.in_place = *style;
    if (spawn_card_) spawn_card_->restyle(*style);
}

// With no drag under way, the hover is refreshed first so that the cord begins at the port now
// under the pointer.
void MyWindowHandler::spawn_on_port() {
    if (!dragging_) {
        update_hover();
        if (const auto* item = hover.item())
            if (const auto* port = std::get_if<canvas::hover::HoveredWidget::Port>(&item->v)) begin_cord(port->handle);
    }
    // Checked afresh, since begin_cord may just have started the drag. A drag of another sort,
    // such as carried panels, opens no card.
    if (dragging_)
        if (const auto* cord = std::get_if<Dragging::Cord>(&dragging_->v)) open_spawn_card(cord->handle);
}

// Works on spawn_card_ itself, not live_spawn_card, so a closing card keeps being drawn until draw
// returns false and it is dropped.
void MyWindowHandler::draw_spawn_card(surface::ScaledGraphics& g, float dt) {
    if (!spawn_card_ || !fonts_) return;
    spawn_card::DrawContext c{g,
                              *fonts_,
                              theme_,
                              previews_,
                              files_.settings.value().spawning.previews,
                              static_cast<float>(window_size_.width),
                              static_cast<float>(window_size_.height),
                              dt,
                              view_.scale_factor};
    if (!spawn_card_->draw(c)) spawn_card_.reset();
}

}  // namespace vantel
