// The module browser's two hosts in the window: opening, closing and focusing them, the presses,
// keys, moves, drags and wheel turns they take before the canvas, acting on what their body
// reports, keeping their looks in the app state, and placing a kind taken from one.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include "vantel/app/my_window_handler.hpp"
#include "vantel/canvas/placement.hpp"
#include "vantel/surface/scaled.hpp"
#include "vantel/usage/usage.hpp"
#include "vantel_core/fatal.hpp"

namespace vantel {

namespace {

using Host = Dragging::Host;
using browser::body::BrowserPress;
using vantel_core::ids::ModuleId;
using vantel_dsp::modules::ModuleDiscriminants;
using window_helper_shim::CursorIcon;
namespace bp = browser::body::press;
namespace bk = browser::body::key;

// Gives pointer and key input to two browser hosts, a floating card and a docked sidebar, and
// turns what their bodies report into changes to usage, keymap, settings and canvas. The blurred
// flag of each body tells which host hears the keys. Closing is gradual: a host lives on until its
// draw call reports that it is done, so existing and being shown are different things.
// carried_from_ names a host that stepped aside for a drag and keeps it from being dropped
// meanwhile. Spawns by press or key go through place_spawn, those dragged out through
// drag_browser.
constexpr float kTitle = 28.0f;

CursorIcon icon_of(browser::floating::Shape shape) {
    using browser::floating::Shape;
    switch (shape) {
        case Shape::Default: return CursorIcon::Default;
        case Shape::EastWest: return CursorIcon::EastWestResize;
        case Shape::NorthSouth: return CursorIcon::NorthSouthResize;
        case Shape::NorthEastSouthWest: return CursorIcon::NeswResize;
        case Shape::NorthWestSouthEast: return CursorIcon::NwseResize;
    }
    return CursorIcon::Default;
}

}  // namespace

// Built afresh from usage, keymap and world on each call, so a copy held across an edit is out of
// date; refresh_browser hands the bodies a new one.
browser::offer::Offer MyWindowHandler::browser_offer() const {
    return browser::offer::offer(files_.usage.value(), files_.keymap.value(), world_);
}

bool MyWindowHandler::floating_shown() const { return floating_ && floating_->shown(); }
bool MyWindowHandler::sidebar_shown() const { return sidebar_ && sidebar_->shown(); }

// Null when that host is not shown, even if its object still exists. The pointer is into the host
// itself and must not outlive it.
browser::body::Browser* MyWindowHandler::host_body(Host host) {
    if (host == Host::Floating) return floating_shown() ? &floating_->body : nullptr;
    return sidebar_shown() ? &sidebar_->body : nullptr;
}

void MyWindowHandler::open_browser() {
    // Opening while the card has stepped aside for a drag calls that off first, ahead of the test
    // that decides whether a new card is made.
    if (carried_from_ == Host::Floating) {
        carried_from_.reset();
        if (floating_) floating_->closing = false;
    }
    if (!floating_shown()) {
        floating_ = browser::floating::FloatingBrowser::open(browser_offer(), files_.app_state.value().floating_browser,
                                                             view_.scale_factor);
    }
    floating_->body.blurred = false;
    if (sidebar_shown()) sidebar_->body.blurred = true;
    note_frame_input();
}

void MyWindowHandler::close_browser() {
    if (!floating_shown()) return;
    remember_browser_styles();
    floating_->close();
}

void MyWindowHandler::open_sidebar() {
    if (carried_from_ == Host::Sidebar) {
        carried_from_.reset();
        if (sidebar_) {
            // Stepping aside only set closing and did not lay the window out again, so clearing
            // the flag is enough.
            sidebar_->closing = false;
            return;
        }
    }
    if (sidebar_shown()) return;
    sidebar_ =
        browser::sidebar::Sidebar::open(browser_offer(), files_.app_state.value().sidebar_browser, view_.scale_factor);
    remember_browser_styles();
    // The size has not changed; the sidebar now takes room beside the canvas, so the window is
    // laid out again. close_sidebar and a width change in drag_browser do the same.
    set_window(window_size_, view_.scale_factor);
    note_frame_input();
}

void MyWindowHandler::close_sidebar() {
    if (!sidebar_shown()) return;
    sidebar_->close();
    browser::sidebar::SidebarStyle kept = sidebar_->style(view_.scale_factor);
    // Stored here because remember_browser_styles passes over a sidebar that is not shown, and
    // would leave it recorded as open.
    kept.open = false;
    files_.app_state.edit().sidebar_browser = std::move(kept);
    set_window(window_size_, view_.scale_factor);
}

void MyWindowHandler::toggle_sidebar() {
    if (sidebar_shown()) {
        close_sidebar();
        return;
    }
    open_sidebar();
    // Moves the keys to the sidebar when the setting asks for it, blurring the card so that
    // key_browser does not pick it first.
    if (files_.settings.value().spawning.sidebar_focus == config::browser::body::Focus::Browser && sidebar_) {
        if (floating_shown()) floating_->body.blurred = true;
        sidebar_->body.blurred = false;
    }
}

// The card comes first when shown. Otherwise open_sidebar is called even for a shown sidebar,
// where it returns without opening another, and the sidebar gets the keys.
void MyWindowHandler::focus_browser() {
    if (floating_shown()) {
        floating_->body.blurred = false;
        if (sidebar_shown()) sidebar_->body.blurred = true;
        return;
    }
    open_sidebar();
    if (sidebar_) sidebar_->body.blurred = false;
}

void MyWindowHandler::refresh_browser() {
    const browser::offer::Offer offer = browser_offer();
    if (floating_) floating_->body.refresh(offer);
    if (sidebar_) sidebar_->body.refresh(offer);
    note_frame_input();
}

void MyWindowHandler::set_down_from(Host host) {
    if (carried_from_ == host) {
        carried_from_.reset();
        if (host == Host::Floating && floating_) floating_->closing = false;
        if (host == Host::Sidebar && sidebar_) sidebar_->closing = false;
    }
    refresh_browser();
}

// Runs after presses, keys and releases, so the looks are compared first and edit() is reached
// just when one differs. A sidebar that is not shown is left alone, which keeps the closed state
// written by close_sidebar.
void MyWindowHandler::remember_browser_styles() {
    const float s = view_.scale_factor;
    if (floating_) {
        browser::floating::FloatingStyle now = floating_->style(s);
        if (!(now == files_.app_state.value().floating_browser)) files_.app_state.edit().floating_browser = now;
    }
    if (sidebar_shown()) {
        browser::sidebar::SidebarStyle now = sidebar_->style(s);
        if (!(now == files_.app_state.value().sidebar_browser)) files_.app_state.edit().sidebar_browser = now;
    }
}

graphics::Rect MyWindowHandler::sidebar_rect() const {
    const float s = view_.scale_factor;
    const float w = static_cast<float>(window_size_.width), h = static_cast<float>(window_size_.height);
    const bool right = files_.settings.value().spawning.browser_dock == config::dock::DockSide::Right;
    float beside = 0.0f;
    // Preferences docked on the same side push the sidebar inwards by their own width, held
    // between 200 and half the window in unscaled units. In a window 1600 wide at scale 1, a width
    // of 900 counts as 800 and one of 150 as 200.
    if (preferences_ && !preferences_->closing &&
        (files_.settings.value().general.prefs_dock == config::dock::DockSide::Right) == right)
        beside = std::floor(std::max(std::min(preferences_->dock.width, w / s / 2.0f), 200.0f) * s);
    const float own = sidebar_ ? sidebar_->width : files_.app_state.value().sidebar_browser.width;
    return browser::sidebar::dock_rect(own, right, beside, w, h, s);
}

// --- Input -----------------------------------------------------------------------------------

bool MyWindowHandler::press_browser(input::MouseButton button) {
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    // Here true lets the press go on to whatever comes next and false ends it. A press on an open
    // menu is passed on even where the menu hangs over a host.
    if (live_menu() && live_menu()->contains(p.x, p.y)) return true;
    const bool floating_loose =
        floating_shown() && files_.settings.value().spawning.floating_pin == config::browser::Pin::Loose;
    // The card is asked first, so it wins where both hosts hold the point.
    std::optional<Host> host;
    if (floating_shown() && floating_->holds(p.x, p.y, s))
        host = Host::Floating;
    else if (sidebar_shown() && sidebar_->holds(p.x, p.y, s))
        host = Host::Sidebar;
    if (!host) {
        // Outside both hosts a loose card closes and uses up the press, while a pinned one merely
        // loses the keys and lets it through.
        if (floating_loose) {
            close_browser();
            return false;
        }
        if (floating_shown()) floating_->body.blurred = true;
        if (sidebar_shown()) sidebar_->body.blurred = true;
        return true;
    }
    // A loose card counts the sidebar as outside too: this press closes the card and does nothing
    // in the sidebar.
    if (*host == Host::Sidebar && floating_loose) {
        close_browser();
        return false;
    }
    if (live_menu()) {
        menu_->set_closing();
        return false;
    }
    const browser::offer::Offer offer = browser_offer();
    const auto interval = double_click_window();
    BrowserPress outcome = bp::Nothing{};
    const bool left = button.kind == input::MouseButton::Kind::Left;
    const bool right = button.kind == input::MouseButton::Kind::Right;
    if (*host == Host::Floating) {
        if (left) {
            // Set on every left press inside the card; drag_browser later finds out from the body
            // whether a kind is being carried.
            dragging_ = Dragging{Dragging::Browser{Host::Floating}};
            outcome = floating_->press(offer, p.x, p.y, interval, s, clock_->now());
        } else if (right) {
            floating_->body.blurred = false;
            outcome = floating_->body.press_right(p.x, p.y);
        }
    } else {
        if (left) {
            dragging_ = Dragging{Dragging::Browser{Host::Sidebar}};
            outcome = sidebar_->press(offer, p.x, p.y, interval, s, clock_->now());
        } else if (right) {
            outcome = sidebar_->body.press_right(p.x, p.y);
        }
    }
    browser::body::Browser* pressed = host_body(*host);
    // The body decides whether a press gives it the keys. If it does, the other host is blurred:
    // for the sidebar this sets the card's flag to true and its own to false.
    if (pressed && !pressed->blurred) {
        if (floating_shown()) floating_->body.blurred = *host == Host::Sidebar;
        if (sidebar_shown()) sidebar_->body.blurred = *host == Host::Floating;
    }
    act_on_press(*host, outcome);
    remember_browser_styles();
    note_frame_input();
    return false;
}

void MyWindowHandler::act_on_press(Host host, const BrowserPress& outcome) {
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, bp::Spawn>) {
                place_spawn(o.kind, host, false);
            } else if constexpr (std::is_same_v<O, bp::RemoveHotkey>) {
                const keymap::Place place{keymap::Action::spawn_module(o.kind), keymap::context::Global};
                // assign takes the whole list for the place, so the other chords are read out and
                // given back with just this one removed.
                std::vector<keymap::Chord> kept = files_.keymap.value().chords_in(place);
                std::erase(kept, o.chord);
                (void)files_.keymap.edit().assign(place, kept);
                say(fmt::format("'{}' is no longer {}", place.action.label(), o.chord.label()));
                refresh_browser();
            } else if constexpr (std::is_same_v<O, bp::RemoveTag>) {
                usage::remove_tag(files_.usage.edit(), o.kind, o.label);
                refresh_browser();
            } else if constexpr (std::is_same_v<O, bp::IconMenu>) {
                open_collection_icons(
                    widgets::icon_picker::PendingCollection{host == Host::Floating
                                                                ? widgets::icon_picker::BrowserHost::Floating
                                                                : widgets::icon_picker::BrowserHost::Docked},
                    o.button, std::nullopt);
            } else if constexpr (std::is_same_v<O, bp::SortMenu>) {
                open_sort_menu(host, o);
            } else if constexpr (std::is_same_v<O, bp::Pin>) {
                auto& pin = files_.settings.edit().spawning.floating_pin;
                pin = pin == config::browser::Pin::Loose ? config::browser::Pin::Pinned : config::browser::Pin::Loose;
            } else if constexpr (std::is_same_v<O, bp::KindMenu>) {
                // The menu acts later, when the press is over, so its actions carry the host along
                // as a number.
                const auto h = static_cast<std::uint8_t>(host);
                namespace menu = widgets::menu;
                std::vector<menu::MenuItem> rows;
                rows.push_back(menu::MenuItemBuilder("Spawn").app_action({menu::app::PlaceSpawn{o.kind, h}}).build());
                // The row carries the opposite of the present state: choosing it on a marked
                // favourite sets false.
                const bool favourite = usage::is_favourite(files_.usage.value(), o.kind);
                rows.push_back(menu::MenuItemBuilder("Favourite")
                                   .icon(menu::RowIcon::mark(false, favourite))
                                   .app_action({menu::app::SetFavourite{o.kind, !favourite}})
                                   .build());
                std::vector<menu::MenuItem> members = browser::offer::membership_rows(files_.usage.value(), o.kind);
                if (!members.empty()) members.push_back(menu::MenuItem::separator());
                members.push_back(menu::MenuItemBuilder("New collection...")
                                      .app_action({menu::app::BeginAddingNew{o.kind, h}})
                                      .build());
                rows.push_back(menu::MenuItem::submenu("Add to collection", std::nullopt, std::move(members)));
                // The last field separates two otherwise equal actions: 0 for a tag, 1 for a
                // hotkey.
                rows.push_back(
                    menu::MenuItemBuilder("Add tag...").app_action({menu::app::BeginAdding{o.kind, h, 0}}).build());
                rows.push_back(menu::MenuItemBuilder("Assign hotkey...")
                                   .app_action({menu::app::BeginAdding{o.kind, h, 1}})
                                   .build());
                open_menu_at_cursor(std::move(rows));
            } else if constexpr (std::is_same_v<O, bp::TagMatchMenu>) {
                namespace menu = widgets::menu;
                const auto h = static_cast<std::uint8_t>(host);
                std::vector<menu::MenuItem> rows;
                rows.push_back(menu::MenuItemBuilder("Match all chosen tags")
                                   .icon(menu::RowIcon::mark(false, o.current == browser::listing::TagMatch::All))
                                   .app_action({menu::app::BrowserTagMatch{0, h}})
                                   .build());
                rows.push_back(menu::MenuItemBuilder("Match any chosen tag")
                                   .icon(menu::RowIcon::mark(false, o.current == browser::listing::TagMatch::Any))
                                   .app_action({menu::app::BrowserTagMatch{1, h}})
                                   .build());
                open_menu_at_cursor(std::move(rows));
            } else if constexpr (std::is_same_v<O, bp::CollectionMenu>) {
                namespace menu = widgets::menu;
                std::vector<menu::MenuItem> rows;
                rows.push_back(
                    menu::MenuItemBuilder("Rename...")
                        .app_action({menu::app::RenameCollection{o.collection, static_cast<std::uint8_t>(host)}})
                        .build());
                rows.push_back(
                    menu::MenuItemBuilder("Change icon...")
                        .app_action({menu::app::CollectionIcon{o.collection, static_cast<std::uint8_t>(host)}})
                        .build());
                rows.push_back(menu::MenuItem::separator());
                rows.push_back(
                    menu::MenuItemBuilder("Remove").app_action({menu::app::RemoveCollection{o.collection}}).build());
                open_menu_at_cursor(std::move(rows));
            }
        },
        outcome);
}

void MyWindowHandler::open_sort_menu(Host host, const browser::body::press::SortMenu& dropdown) {
    // Hung under the dropdown rather than at the pointer, at least as wide as it.
    const float s = view_.scale_factor;
    widgets::menu::Menu m(browser::listing::sort_menu(dropdown.current, static_cast<std::uint8_t>(host)),
                          widgets::menu::MenuContext{});
    // bounds are in pixels already, so just the gap of 4 is scaled: at scale 1.5 the menu starts 6
    // pixels below the dropdown.
    m.placement = widgets::menu::Placement::at_point(dropdown.bounds.x, dropdown.bounds.bottom() + 4.0f * s);
    m.least_width = dropdown.bounds.w;
    open_menu(std::move(m));
}

// True means the key is used up, and that goes for each key while a shown host is not blurred,
// whatever the body made of it.
bool MyWindowHandler::key_browser(input::KeyCode code, std::optional<char32_t> text) {
    std::optional<Host> host;
    if (floating_shown() && !floating_->body.blurred)
        host = Host::Floating;
    else if (sidebar_shown() && !sidebar_->body.blurred)
        host = Host::Sidebar;
    if (!host) return false;
    browser::body::Browser& body = *host_body(*host);
    const browser::offer::Offer offer = browser_offer();
    const browser::body::BrowserKey outcome = body.key(offer, code, text, modifiers);
    // A return in a branch leaves just the visitor; saving the styles and noting the frame still
    // follow.
    std::visit(
        [&](const auto& o) {
            using O = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<O, bk::Spawn>) {
                place_spawn(o.kind, *host, true);
            } else if constexpr (std::is_same_v<O, bk::AddTag>) {
                // A tag the kind carries already is no news.
                if (offer.carries(o.kind, o.label.text())) return;
                usage::add_tag(files_.usage.edit(), o.kind, o.label);
                refresh_browser();
            } else if constexpr (std::is_same_v<O, bk::AssignHotkey>) {
                const keymap::Place place{keymap::Action::spawn_module(o.kind), keymap::context::Global};
                // Binding may take the chord from other actions. Each of those losses is added to
                // the message, so the user learns what no longer answers.
                const std::vector<keymap::Steal> steals = files_.keymap.edit().bind(place, o.chord);
                std::string said = fmt::format("'{}' is now also {}", place.action.label(), o.chord.label());
                for (const keymap::Steal& st : steals)
                    said += fmt::format("; unbound '{}' ({})", st.action.label(), o.chord.label());
                say(said);
                refresh_browser();
            } else if constexpr (std::is_same_v<O, bk::CreateCollection>) {
                // Stops when the name is taken, or when no kind was waiting to be put in the new
                // collection. The second refresh is needed because the membership is set after the
                // one inside create_collection.
                if (!create_collection(o.label, o.icon) || !o.kind) return;
                usage::set_in_collection(files_.usage.edit(), o.label, *o.kind, true);
                refresh_browser();
            } else if constexpr (std::is_same_v<O, bk::RenameCollection>) {
                // The rename comes first because the icon is then stored under the new name; a
                // refused rename leaves the icon as it was.
                if (!rename_collection(o.from, o.to)) return;
                usage::set_collection_icon(files_.usage.edit(), o.to, o.icon);
                refresh_browser();
            }
        },
        outcome);
    remember_browser_styles();
    note_frame_input();
    return true;
}

// True means a host has claimed the pointer. The card is asked first, and once it claims it the
// sidebar is not told of the move.
bool MyWindowHandler::move_browser(window_helper_shim::WindowHelper& window) {
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    using Is = browser::floating::PointerAnswer::Is;
    for (const Host host : {Host::Floating, Host::Sidebar}) {
        browser::floating::PointerAnswer a;
        if (host == Host::Floating && floating_shown())
            a = floating_->pointer_moved(p.x, p.y, s);
        else if (host == Host::Sidebar && sidebar_shown())
            a = sidebar_->pointer_moved(p.x, p.y, s);
        else
            continue;
        if (a.is == Is::Shape) {
            hover = {};
            titlebar_.hovered.reset();
            set_cursor(window, icon_of(a.shape));
            note_frame_input();
            return true;
        }
        // Does not return: a pointer leaving the card may be entering the sidebar in the same
        // move, whose shape then replaces the default.
        if (a.is == Is::Left) set_cursor(window, CursorIcon::Default);
    }
    return false;
}

void MyWindowHandler::on_pointer_left_impl(window_helper_shim::WindowHelper& window) {
    if (!sidebar_shown()) return;
    if (sidebar_->pointer_hidden().is == browser::floating::PointerAnswer::Is::Left)
        set_cursor(window, CursorIcon::Default);
    note_frame_input();
}

// While the pointer stays inside the host this is the host's own drag, such as a change of the
// sidebar's width. Once a carried kind leaves the host, the gesture ends there and becomes the
// drag of a newly spawned module.
void MyWindowHandler::drag_browser(Host host) {
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    std::optional<ModuleDiscriminants> carried;
    bool inside = false;
    if (host == Host::Floating && floating_shown()) {
        carried = floating_->dragged(p.x, p.y, s);
        inside = floating_->holds(p.x, p.y, s);
    } else if (host == Host::Sidebar && sidebar_shown()) {
        const float before = sidebar_->width;
        carried = sidebar_->dragged(p.x, p.y, static_cast<float>(window_size_.width), s);
        inside = sidebar_->holds(p.x, p.y, s);
        if (sidebar_->width != before) set_window(window_size_, s);
    }
    browser::body::Browser* body = host_body(host);
    const auto* carrying = body ? std::get_if<browser::body::Carrying>(&body->gesture) : nullptr;
    (void)carried;
    note_frame_input();
    if (!carrying || inside) return;
    // Copied out first: carrying points into the body's gesture, which released() is free to
    // replace.
    const ModuleDiscriminants kind = carrying->kind;
    body->released();
    // The browser drag is over before the spawn is tried, so a refused spawn leaves nothing being
    // dragged.
    dragging_.reset();
    // Centred on the pointer in canvas coordinates, the pan added to its place in the view: pan
    // 100 and pointer 40 give 140.
    const auto id = introduce_spawn(
        kind, world::Landing{world::Landing::Centred{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y}});
    if (!id) return;
    // carry_spawn has to leave a Panels drag in dragging_, as the std::get below throws on another
    // kind.
    carry_spawn(*id, Dragging::Spawned{.kind = kind, .site = std::nullopt, .from = host, .dragged_out = true});
    // The button that pulled it out is still held: its release sets it down.
    std::get<Dragging::Panels>(dragging_->v).carry = Dragging::Carry::Held;
    const config::Spawning& rules = files_.settings.value().spawning;
    const bool pinned = host == Host::Floating && rules.floating_pin == config::browser::Pin::Pinned;
    const config::browser::OnDrag rule =
        pinned ? config::browser::OnDrag::Stay : (host == Host::Floating ? rules.floating : rules.sidebar).drag;
    if (rule == config::browser::OnDrag::StepAside) {
        // Set along with closing, so that the draw call which finds the host finished keeps the
        // object for set_down_from to bring back. A Close rule goes the ordinary way and has no
        // such return.
        carried_from_ = host;
        if (host == Host::Floating) floating_->closing = true;
        if (host == Host::Sidebar) sidebar_->closing = true;
    } else if (rule == config::browser::OnDrag::Close) {
        if (host == Host::Floating) close_browser();
        if (host == Host::Sidebar) close_sidebar();
    }
}

void MyWindowHandler::release_browser(Host host) {
    // Existence is enough here: a host that began to close in mid-gesture must still be told of
    // the release.
    if (host == Host::Floating && floating_) floating_->released();
    if (host == Host::Sidebar && sidebar_) sidebar_->released();
    remember_browser_styles();
    note_frame_input();
}

// False means the wheel turn was taken by a host, the opposite sense to key_browser and
// move_browser.
bool MyWindowHandler::scroll_browser(bool pixels, float amount) {
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    const float line = 30.0f * s;
    if (floating_shown() && floating_->holds(p.x, p.y, s)) {
        floating_->body.scroll(p.x, p.y, pixels, amount, line / s);
        note_frame_input();
        return false;
    }
    if (sidebar_shown() && sidebar_->holds(p.x, p.y, s)) {
        sidebar_->body.scroll(p.x, p.y, pixels, amount, line / s);
        note_frame_input();
        return false;
    }
    return true;
}

bool MyWindowHandler::over_browser() const {
    const graphics::Point p = pointer_pixels();
    const float s = view_.scale_factor;
    return (floating_shown() && floating_->holds(p.x, p.y, s)) || (sidebar_shown() && sidebar_->holds(p.x, p.y, s));
}

void MyWindowHandler::draw_sidebar(surface::ScaledGraphics& g, float dt) {
    if (!sidebar_ || !fonts_) return;
    browser::body::DrawContext c{g, *fonts_, theme_, previews_, 1.0f, view_.scale_factor};
    const bool right = files_.settings.value().spawning.browser_dock == config::dock::DockSide::Right;
    // draw returns false when closing has run out. The sidebar is then dropped, except while a
    // drag taken from it is under way, since the drag's end may call it back.
    if (!sidebar_->draw(c, browser_offer(), sidebar_rect(), right, dt)) {
        if (carried_from_ == Host::Sidebar) return;
        sidebar_.reset();
        return;
    }
    sidebar_->body.draw_naming(c, static_cast<float>(window_size_.width), static_cast<float>(window_size_.height));
    sidebar_->body.draw_carried(c);
}

void MyWindowHandler::draw_floating(surface::ScaledGraphics& g, float dt) {
    if (!floating_ || !fonts_) return;
    browser::body::DrawContext c{g, *fonts_, theme_, previews_, 1.0f, view_.scale_factor};
    const bool pinned = files_.settings.value().spawning.floating_pin == config::browser::Pin::Pinned;
    if (!floating_->draw(c, browser_offer(), static_cast<float>(window_size_.width),
                         static_cast<float>(window_size_.height), dt, pinned)) {
        if (carried_from_ == Host::Floating) return;
        floating_.reset();
    }
}

// A closing host moves until its progress reaches 0, an opening one until 1. One that stepped
// aside and has reached 0 still exists but no longer counts as moving.
bool MyWindowHandler::browsers_animating() const {
    const auto moving = [](float progress, bool closing) { return closing ? progress > 0.0f : progress < 1.0f; };
    return (floating_ && moving(floating_->progress, floating_->closing)) ||
           (sidebar_ && moving(sidebar_->progress, sidebar_->closing));
}

// --- The icon picker ---------------------------------------------------------------------------

void MyWindowHandler::open_collection_icons(widgets::icon_picker::IconTarget target, graphics::Rect anchor,
                                            std::optional<vantel_icons::Icon> current) {
    const float s = view_.scale_factor;
    std::vector<vantel_icons::Icon> taken;
    for (const auto& [name, collection] : files_.usage.value().collections.entries())
        if (std::find(taken.begin(), taken.end(), collection.icon) == taken.end()) taken.push_back(collection.icon);
    // Twelve rows of 24 and the picker's own chrome, flipped above the row when that passes the
    // window's bottom.
    const float estimated = (24.0f * 12.0f + 66.0f) * s;
    graphics::Point corner{anchor.x, anchor.bottom()};
    if (anchor.bottom() + estimated > static_cast<float>(window_size_.height))
        corner = {anchor.x, std::max(anchor.y - estimated, 0.0f)};
    icon_picker_ = widgets::icon_picker::IconPicker::open(widgets::picker::Placement{false, corner}, std::move(target),
                                                          taken, current);
    note_frame_input();
}

bool MyWindowHandler::create_collection(const usage::UserLabel& label, vantel_icons::Icon icon) {
    if (!usage::create_collection(files_.usage.edit(), label, icon)) {
        say(fmt::format("There is a collection called {} already", label.text()));
        return false;
    }
    refresh_browser();
    return true;
}

bool MyWindowHandler::rename_collection(const std::string& from, const usage::UserLabel& to) {
    const auto current = usage::UserLabel::try_from(from);
    // A name that is no valid label or has gone meanwhile fails without a message; the message is
    // for a new name already in use.
    if (!current || !files_.usage.value().collections.find(*current)) return false;
    if (!usage::rename_collection(files_.usage.edit(), *current, to)) {
        say(fmt::format("There is a collection called {} already", to.text()));
        return false;
    }
    for (const Host h : {Host::Floating, Host::Sidebar})
        if (browser::body::Browser* body = host_body(h)) body->collection_renamed(from, to);
    refresh_browser();
    return true;
}

void MyWindowHandler::apply_icon_picker() {
    if (!icon_picker_) return;
    // Two layers of optional: an empty outer one means nothing was chosen, an empty inner one a
    // choice without an icon, which collections turn into the default. Choice and target are both
    // taken before the picker is closed.
    const auto chosen = icon_picker_->chosen();
    const widgets::icon_picker::IconTarget target = icon_picker_->target();
    icon_picker_->picker().close();
    if (!chosen) return;
    if (const auto* slot = std::get_if<widgets::icon_picker::PatternSlot>(&target)) label_pattern(*slot, *chosen);
    if (const auto* named = std::get_if<widgets::icon_picker::NamedCollection>(&target)) {
        // A collection that has gone meanwhile takes nothing.
        const auto name = usage::UserLabel::try_from(named->name);
        if (!name || !files_.usage.value().collections.find(*name)) return;
        usage::set_collection_icon(files_.usage.edit(), *name, chosen->value_or(usage::default_icon()));
        refresh_browser();
    } else if (const auto* pending = std::get_if<widgets::icon_picker::PendingCollection>(&target)) {
        // The name being typed keeps its card; only its icon changes.
        browser::body::Browser* body =
            host_body(pending->host == widgets::icon_picker::BrowserHost::Floating ? Host::Floating : Host::Sidebar);
        // The naming may have ended or its host closed since the picker opened; the choice is then
        // dropped.
        if (body && body->naming) body->naming->icon = chosen->value_or(usage::default_icon());
    }
}

// A picker that is closing is still drawn but no longer takes input.
bool MyWindowHandler::icon_picker_open() const { return icon_picker_ && !icon_picker_->picker().closing(); }

// An open picker takes each key, used or not, so none reaches what lies behind it.
bool MyWindowHandler::key_icon_picker(input::KeyCode code, std::optional<char32_t> text) {
    if (!icon_picker_open()) return false;
    switch (icon_picker_->key(code, text, modifiers)) {
        case widgets::picker::KeyOutcome::Chosen: apply_icon_picker(); break;
        case widgets::picker::KeyOutcome::Cancelled: icon_picker_->picker().close(); break;
        case widgets::picker::KeyOutcome::Handled: break;
    }
    note_frame_input();
    return true;
}

// True passes the press on, here and in scroll_icon_picker; for keys and moves true means taken.
bool MyWindowHandler::press_icon_picker(input::MouseButton button) {
    if (!icon_picker_open()) return true;
    const graphics::Point p = pointer_pixels();
    if (!icon_picker_->contains(p.x, p.y)) {
        icon_picker_->picker().close();
        // A press outside closes the picker; a left one is used up by that, other buttons go on.
        return button.kind != input::MouseButton::Kind::Left;
    }
    if (button.kind == input::MouseButton::Kind::Left)
        if (icon_picker_->press(p.x, p.y).kind == widgets::picker::PressOutcome::Kind::Cell) apply_icon_picker();
    note_frame_input();
    return false;
}

bool MyWindowHandler::move_icon_picker() {
    if (!icon_picker_open()) return false;
    const graphics::Point p = pointer_pixels();
    icon_picker_->pointer_moved(p.x, p.y);
    return icon_picker_->contains(p.x, p.y);
}

bool MyWindowHandler::scroll_icon_picker(bool pixels, float amount) {
    if (!icon_picker_open()) return true;
    const graphics::Point p = pointer_pixels();
    if (!icon_picker_->contains(p.x, p.y)) return true;
    icon_picker_->scroll(pixels, amount);
    note_frame_input();
    return false;
}

void MyWindowHandler::draw_icon_picker(surface::ScaledGraphics& g, float dt) {
    if (!icon_picker_ || !fonts_) return;
    if (!icon_picker_->draw(g, *fonts_, theme_, dt, view_.scale_factor)) icon_picker_.reset();
}

// --- Placing -----------------------------------------------------------------------------------

void MyWindowHandler::place_spawn(ModuleDiscriminants kind, Host host, bool enter) {
    const float s = view_.scale_factor;
    const config::Spawning& rules = files_.settings.value().spawning;
    const bool pinned = host == Host::Floating && rules.floating_pin == config::browser::Pin::Pinned;
    const config::BrowserSpawns& spawns = host == Host::Floating ? rules.floating : rules.sidebar;
    // Enter and double click have rules of their own, and a pinned card stays under both.
    const config::browser::OnPlace rule =
        pinned ? config::browser::OnPlace::Stay : (enter ? spawns.enter : spawns.double_click);
    const bool closes = rule == config::browser::OnPlace::Close;
    // Closing comes before the obstacles are gathered, so a host that goes away no longer blocks
    // the room it covered.
    if (closes) {
        if (host == Host::Floating) close_browser();
        if (host == Host::Sidebar) close_sidebar();
    }
    // Obstacles: the shown hosts, the card as drawn and the sidebar as the settings put it.
    const float zoom = view_.zoom;
    std::vector<vantel_panel_decl::grid::GridRect> obstacles;
    if (floating_shown() && floating_->drawn) {
        const auto& d = *floating_->drawn;
        obstacles.push_back(browser::offer::clear_of(d.x, d.y, d.w, d.h, zoom, view_.pan.x, view_.pan.y));
    }
    if (sidebar_shown() && rules.sidebar.drag != config::browser::OnDrag::Stay) {
        const graphics::Rect r = sidebar_rect();
        obstacles.push_back(browser::offer::clear_of(r.x, r.y, r.w, r.h, zoom, view_.pan.x, view_.pan.y));
    }
    const graphics::Rect canvas = canvas_rect();
    // The strip of 28 along the canvas top is left out, 42 pixels at scale 1.5. A canvas lower
    // than the strip gives a height of 0 rather than a negative one.
    const float top = canvas.y + kTitle * s;
    const float height = std::max(canvas.bottom() - top, 0.0f);
    // From pixels to canvas units: an edge at 300 with zoom 2 and pan 50 lies at 300 / 2 + 50 =
    // 200.
    const auto region = canvas::placement::cells_within(canvas.x / zoom + view_.pan.x, top / zoom + view_.pan.y,
                                                        canvas.w / zoom, height / zoom);
    world::Landing landing;
    // After a double click on a host that stays, the pointer is over the browser and says little
    // about the place, so the freest spot is asked for. Otherwise the spot nearest the pointer is.
    if (!enter && !closes)
        landing.where = world::Landing::MostFree{region, obstacles};
    else
        landing.where =
            world::Landing::Nearest{view_.pan.x + view_.pointer.x, view_.pan.y + view_.pointer.y, region, obstacles};
    const auto id = introduce_spawn(kind, std::move(landing));
    // A refused spawn counts as no use and leaves selection and document alone.
    if (!id) return;
    usage::record_spawn(files_.usage.edit(), kind);
    // Emptied even when the new module is not to be selected; the editors are settled after, on
    // the final selection.
    selection_.clear();
    if (rules.select_spawned) selection_.insert(*id);
    settle_editors();
    document_.mark_dirty(clock_->now());
    refresh_browser();
}

}  // namespace vantel
