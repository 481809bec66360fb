// Context menus: opening them at the pointer or under the title bar's mark, what choosing a row
// does, and keeping presses on a menu from reaching what lies beneath.
#include <algorithm>
#include <memory>

#include <fmt/format.h>
#include "vantel/app/my_window_handler.hpp"
#include "vantel/browser/offer.hpp"
#include "vantel/cord/sub_class.hpp"
#include "vantel/files/document.hpp"
#include "vantel/keymap/keymap.hpp"
#include "vantel/layout/panel_map.hpp"
#include "vantel/titlebar/theme_picker.hpp"
#include "vantel/widgets/menu_browser.hpp"
#include "vantel_core/fatal.hpp"
#include "vantel_dsp/modules/module_discriminants.hpp"

namespace vantel {

namespace {

namespace menu = widgets::menu;
using keymap::action::Action;
using keymap::action::Tag;
using menu::MenuItem;
using menu::MenuItemBuilder;
using menu::RowIcon;
using vantel_dsp::modules::ModuleDiscriminants;

// The word the document menu's context carries, so a second press on the mark closes it.
constexpr std::uint64_t kDocumentMenuWord = 1;

// The names are written into the menu code, so an unknown one is a programming mistake: it stops
// the program when the menu is built instead of leaving a row without its icon.
RowIcon icon(std::string_view name) {
    const auto i = vantel_icons::Icon::from_name(name);
    if (!i) vantel_core::fatal(fmt::format("the icon catalogue holds \"{}\"", name));
    return RowIcon::glyph(*i);
}

}  // namespace

// Replaces whatever menu is present. The new menu must take over the old one's progress first,
// since the assignment destroys the old one.
void MyWindowHandler::open_menu(widgets::menu::Menu m) {
    if (menu_) m.take_progress_of(*menu_);
    menu_ = std::move(m);
}

void MyWindowHandler::open_menu_at_cursor(std::vector<widgets::menu::MenuItem> rows) {
    menu::Menu m(std::move(rows), menu::MenuContext{});
    const graphics::Point p = pointer_pixels();
    m.placement = menu::Placement::at_point(p.x, p.y);
    open_menu(std::move(m));
}

// The rows are built afresh on each call, so key chords, recent projects and the autosave mark
// show their state at that moment. A menu already open keeps the rows it was given.
std::vector<widgets::menu::MenuItem> MyWindowHandler::document_menu_rows() const {
    const keymap::KeyMap& keys = files_.keymap.value();
    const auto chord = [&](Tag t) { return keys.chord_label(Action(t)); };
    std::vector<MenuItem> rows;
    rows.push_back(MenuItemBuilder("New")
                       .icon(icon("file-plus"))
                       .subtitle(chord(Tag::NewProject))
                       .with_hint("Replace the patch with a fresh one. Asks first if this one has unsaved work.")
                       .app_action({menu::app::NewProject{}})
                       .build());
    rows.push_back(MenuItemBuilder("Open...")
                       .icon(icon("folder-open"))
                       .subtitle(chord(Tag::OpenProject))
                       .app_action({menu::app::OpenProject{}})
                       .build());
    const std::vector<RecentRow> recent = recent_rows();
    // Added only when there are recent projects, because another separator always follows the
    // list. Without this test an empty list would leave two separators side by side.
    if (!recent.empty()) rows.push_back(MenuItem::separator());
    for (const RecentRow& r : recent)
        rows.push_back(MenuItemBuilder(r.label).app_action({menu::app::OpenRecent{r.path.string()}}).build());
    rows.push_back(MenuItem::separator());
    rows.push_back(MenuItemBuilder("Save")
                       .icon(icon("floppy-disk"))
                       .subtitle(chord(Tag::SaveProject))
                       .with_hint("Write the project to its file. An untitled project asks where first.")
                       .app_action({menu::app::SaveProject{}})
                       .build());
    rows.push_back(MenuItemBuilder("Save As...")
                       .icon(icon("floppy-disk"))
                       .subtitle(chord(Tag::SaveProjectAs))
                       .app_action({menu::app::SaveProjectAs{}})
                       .build());
    rows.push_back(MenuItem::separator());
    // The row shows the present state and carries the opposite one: with autosave on, the mark is
    // set and the action is `SetAutosave{false}`. The value is fixed when the row is built.
    const bool autosave = files_.settings.value().general.autosave;
    rows.push_back(MenuItemBuilder("Autosave")
                       .icon(RowIcon::mark(false, autosave))
                       .with_hint("Write the project on a debounce. With it off, the dot in the title is the only "
                                  "thing asking you to save.")
                       .app_action({menu::app::SetAutosave{!autosave}})
                       .build());
    rows.push_back(MenuItemBuilder("Preferences")
                       .icon(icon("sliders-horizontal"))
                       .subtitle(chord(Tag::ShowPreferences))
                       .app_action({menu::app::TogglePreferences{}})
                       .build());
    rows.push_back(MenuItem::separator());
    const browser::offer::Offer offer = browser::offer::offer(files_.usage.value(), keys, world_);
    rows.push_back(MenuItem::submenu("Add module", icon("plus-square").shown(), offer.groups(false)));
    rows.push_back(MenuItem::separator());
    rows.push_back(
        MenuItemBuilder("Hotkeys").subtitle(chord(Tag::ShowHelp)).app_action({menu::app::ShowHotkeys{}}).build());
    return rows;
}

void MyWindowHandler::open_document_menu() {
    // The word in the context is what `document_menu_live` looks for, so this menu can be told
    // apart from others opened over the canvas.
    menu::Menu m(document_menu_rows(), menu::MenuContext{menu::MenuContext::Canvas{kDocumentMenuWord}});
    // The title bar may have no layout to measure, in which case the menu opens at the pointer
    // instead of below the mark.
    if (const auto& laid = titlebar_.layout()) {
        m.placement = menu::Placement::below(laid->mark.x, laid->mark.bottom());
    } else {
        const graphics::Point p = pointer_pixels();
        m.placement = menu::Placement::at_point(p.x, p.y);
    }
    open_menu(std::move(m));
}

// Each row carries its sub-class as a number, which `perform_menu_action` later uses as an index
// into `kSubClasses`. The two agree only while each enumerator's value equals its place in that
// list, so reordering one without the other makes a row choose the wrong entry.
std::vector<widgets::menu::MenuItem> sub_class_rows(cord::SubClass current) {
    std::vector<MenuItem> rows;
    for (const cord::SubClass c : cord::kSubClasses) {
        const auto n = static_cast<std::uint8_t>(c);
        // Groups: 0 and 1, 2, 3 and 4, 5 to 7.
        if (n == 2 || n == 3 || n == 5) rows.push_back(MenuItem::separator());
        rows.push_back(MenuItemBuilder(std::string(cord::written_name(c)))
                           .icon(RowIcon::mark(false, c == current))
                           .app_action({menu::app::PreferencesChoice{n}})
                           .build());
    }
    return rows;
}

void MyWindowHandler::open_sub_class_menu(graphics::Rect anchor, cord::SubClass current) {
    menu::Menu m(sub_class_rows(current), menu::MenuContext{});
    // The gap below the anchor grows with the display scale: 4 pixels at a factor of 1 and 8 at a
    // factor of 2.
    m.placement = menu::Placement::below(anchor.x, anchor.bottom() + 4.0f * view_.scale_factor);
    open_menu(std::move(m));
}

void MyWindowHandler::open_canvas_menu() {
    const browser::offer::Offer offer = browser::offer::offer(files_.usage.value(), files_.keymap.value(), world_);
    // The offer is local to this call, so the search made from it is put under shared ownership,
    // which lets the menu keep it after the function returns.
    menu::Menu m = widgets::menu_browser::menu_browser(
        std::make_shared<const browser::offer::Search>(offer.search(false)), menu::MenuContext{}, false);
    const graphics::Point p = pointer_pixels();
    m.placement = menu::Placement::at_point(p.x, p.y);
    open_menu(std::move(m));
}

// Opens the same kind of module browser as the canvas menu, but with both flags true and placed
// below `at` rather than at the pointer. The chosen kind is to be bound to a key, which the
// `BindSpawn` branch of `perform_menu_action` handles.
void MyWindowHandler::open_spawn_binder(graphics::Rect at) {
    const browser::offer::Offer offer = browser::offer::offer(files_.usage.value(), files_.keymap.value(), world_);
    menu::Menu m = widgets::menu_browser::menu_browser(
        std::make_shared<const browser::offer::Search>(offer.search(true)), menu::MenuContext{}, true);
    m.placement = menu::Placement::below(at.x, at.bottom());
    open_menu(std::move(m));
}

// A panel that has gone, or whose declaration supplies no menu builder, opens nothing, and a menu
// already open is left as it is.
void MyWindowHandler::open_panel_menu(vantel_core::ids::ModuleId module) {
    const auto seat = world_.panels.find(module);
    if (seat == world_.panels.end() || !seat->second.menu || !*seat->second.menu) return;
    const menu::MenuBuildContext ctx{.panel = &seat->second,
                                     .samples = &world_.samples,
                                     .store = &world_.params,
                                     .teleports = &world_.teleports,
                                     .keys = &files_.keymap.value(),
                                     .module = module};
    menu::Menu m = (*seat->second.menu)(ctx, menu::MenuContext{menu::MenuContext::Panel{module}});
    // Set again after the builder returns, so the menu names this module whatever context the
    // builder left in it. `choose_menu_row` relies on it to find the panel and to take the panel
    // branch.
    m.context = menu::MenuContext{menu::MenuContext::Panel{module}};
    const graphics::Point p = pointer_pixels();
    m.placement = menu::Placement::at_point(p.x, p.y);
    open_menu(std::move(m));
}

// Answers false while the document menu is closing, because `live_menu` already leaves it out; a
// press on the mark at that time finds no menu to close.
bool MyWindowHandler::document_menu_live() const {
    const menu::Menu* m = live_menu();
    const auto* canvas = m ? std::get_if<menu::MenuContext::Canvas>(&m->context.v) : nullptr;
    return canvas && canvas->word == kDocumentMenuWord;
}

// `menu_` stays filled after `set_closing`, so testing it alone would still find a menu that has
// been dismissed. Callers that deal with input or hover use this instead.
const widgets::menu::Menu* MyWindowHandler::live_menu() const {
    return menu_ && !menu_->root_closing() ? &*menu_ : nullptr;
}

// A menu with a panel context runs its row against that panel, and any other menu yields an
// application action for `perform_menu_action`. `level` and `row` count from 0 in the open menu,
// as in `menu_row_boxes`.
void MyWindowHandler::choose_menu_row(std::size_t level, std::size_t row) {
    VANTEL_ASSERT(menu_.has_value(), "a row is chosen off an open menu");
    if (const auto* panel = std::get_if<menu::MenuContext::Panel>(&menu_->context.v)) {
        const auto seat = world_.panels.find(panel->module);
        // The panel must outlive its menu: a module removed while its menu is still open for
        // choosing would end up at this assertion.
        VANTEL_ASSERT(seat != world_.panels.end(), "No panel while clicked on item!");
        menu::MenuActionContext ctx{&seat->second, &world_.samples, &world_.positions_dirty, panel->module};
        const std::optional<menu::WidgetRequest> asked = menu_->execute(level, row, ctx);
        // The menu is closed before the request is carried out. In the reverse order, a request
        // that opened a menu of its own would have the new one closed here, since both live in
        // `menu_`.
        menu_->set_closing();
        // Carrying it out marks the document changed.
        if (asked) carry_out(panel->module, *asked);
        return;
    }
    // The action is held by this function, not by the menu, so it stays valid even if performing
    // it replaces `menu_`.
    const std::optional<menu::MenuAction> action = menu_->execute_app(level, row);
    menu_->set_closing();
    if (action) perform_menu_action(*action);
}

// Picks the branch from the action's type at compile time; an alternative with no branch does
// nothing. Hosts, sort keys and similar choices arrive as plain numbers, so each branch checks
// their range before casting or indexing.
void MyWindowHandler::perform_menu_action(const widgets::menu::MenuAction& action) {
    using namespace menu::app;
    std::visit(
        // A command that starts an entry in a host gives that host the keyboard.
        [&, take_keyboard =
                [this](Dragging::Host h) {
                    using H = Dragging::Host;
                    // Exactly one of the two hosts should take typing, so the other is blurred in
                    // the same step. Either may be absent, and is then passed over.
                    if (browser::body::Browser* b = host_body(h)) b->blurred = false;
                    if (browser::body::Browser* o = host_body(h == H::Floating ? H::Sidebar : H::Floating))
                        o->blurred = true;
                }](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, NewProject>) {
                // New, open and recent hand their step to `discard_then` rather than running it
                // here, so that unsaved work can be asked about before the patch is replaced.
                discard_then(DocumentStep{DocumentStep::New{}});
            } else if constexpr (std::is_same_v<A, OpenProject>) {
                discard_then(DocumentStep{DocumentStep::Pick{}});
            } else if constexpr (std::is_same_v<A, OpenRecent>) {
                discard_then(DocumentStep{DocumentStep::Open{document::DocumentPath(a.path)}});
            } else if constexpr (std::is_same_v<A, SaveProject>) {
                save_project();
            } else if constexpr (std::is_same_v<A, SaveProjectAs>) {
                save_project_as();
            } else if constexpr (std::is_same_v<A, OpenThemePicker>) {
                // A picker already on screen is refreshed in place. Otherwise one opens below the
                // theme control, and nothing happens if the title bar has no layout.
                if (theme_picker_) {
                    theme_picker_->refresh(theme_, files_.settings.value().look.hidden_themes, a.show_hidden);
                } else if (const auto& laid = titlebar_.layout()) {
                    open_theme_picker_at({laid->theme_control.x, laid->theme_control.bottom()}, a.show_hidden);
                }
            } else if constexpr (std::is_same_v<A, SpawnAtPointer>) {
                (void)spawn_at_pointer(a.kind);
            } else if constexpr (std::is_same_v<A, PlaceSpawn>) {
                // Only 0 and 1 name a host. The number is tested before the cast, and a host
                // without a browser body places nothing.
                if (a.host <= 1 && host_body(static_cast<Dragging::Host>(a.host)))
                    place_spawn(a.kind, static_cast<Dragging::Host>(a.host), false);
            } else if constexpr (std::is_same_v<A, SetFavourite>) {
                usage::set_favourite(files_.usage.edit(), a.kind, a.on);
                refresh_browser();
            } else if constexpr (std::is_same_v<A, BrowserTagMatch>) {
                // For `match`, 0 means all tags and 1 means any tag; a larger number is refused
                // instead of being read as one of them.
                if (a.host > 1 || a.match > 1) return;
                if (browser::body::Browser* body = host_body(static_cast<Dragging::Host>(a.host)))
                    body->set_tag_match(browser_offer(), a.match == 0 ? browser::listing::TagMatch::All
                                                                      : browser::listing::TagMatch::Any);
                remember_browser_styles();
            } else if constexpr (std::is_same_v<A, BrowserSortKey>) {
                if (a.host > 1 || a.key >= browser::listing::kSortKeys.size()) return;
                if (browser::body::Browser* body = host_body(static_cast<Dragging::Host>(a.host)))
                    body->set_sort_key(browser_offer(), browser::listing::kSortKeys[a.key]);
                remember_browser_styles();
            } else if constexpr (std::is_same_v<A, CollectionIcon>) {
                if (a.host > 1) return;
                // The row holds the collection's name as text, so it is turned into a label and
                // looked up again. A name that is not a valid label, or no longer belongs to a
                // collection, leaves `c` null and the command ends.
                const auto name = usage::UserLabel::try_from(a.collection);
                const usage::Collection* c = name ? files_.usage.value().collections.find(*name) : nullptr;
                browser::body::Browser* body = host_body(static_cast<Dragging::Host>(a.host));
                if (!c || !body) return;
                // The icon picker is anchored to the collection's row, so it does not open when
                // the browser has no such row to give.
                if (const auto row = body->collection_row(*name))
                    open_collection_icons(widgets::icon_picker::NamedCollection{a.collection}, *row, c->icon);
            } else if constexpr (std::is_same_v<A, RenameCollection>) {
                if (a.host > 1) return;
                const auto name = usage::UserLabel::try_from(a.collection);
                const usage::Collection* c = name ? files_.usage.value().collections.find(*name) : nullptr;
                browser::body::Browser* body = host_body(static_cast<Dragging::Host>(a.host));
                if (!c || !body) return;
                body->rename_collection(a.collection, c->icon);
                take_keyboard(static_cast<Dragging::Host>(a.host));
            } else if constexpr (std::is_same_v<A, BeginAdding> || std::is_same_v<A, BeginAddingNew>) {
                if (a.host > 1) return;
                browser::body::Browser* body = host_body(static_cast<Dragging::Host>(a.host));
                if (!body) return;
                // The choice is made at compile time, so `a.what` is compiled only for
                // `BeginAdding`. There 0 starts a tag entry and any other value starts a hotkey
                // entry.
                if constexpr (std::is_same_v<A, BeginAddingNew>)
                    body->name_collection(a.kind);
                else if (a.what == 0)
                    body->add_tag_to(a.kind);
                else
                    body->assign_hotkey_to(a.kind);
                take_keyboard(static_cast<Dragging::Host>(a.host));
            } else if constexpr (std::is_same_v<A, RemoveCollection>) {
                // A row naming a collection that has gone meanwhile does nothing.
                const auto name = usage::UserLabel::try_from(a.collection);
                // The lookup comes before `edit()`, so a stale row does not open the usage file
                // for editing.
                if (!name || !files_.usage.value().collections.find(*name)) return;
                usage::remove_collection(files_.usage.edit(), *name);
                refresh_browser();
            } else if constexpr (std::is_same_v<A, SetInCollection>) {
                const auto name = usage::UserLabel::try_from(a.collection);
                if (!name || !files_.usage.value().collections.find(*name)) return;
                usage::set_in_collection(files_.usage.edit(), *name, a.kind, a.on);
                refresh_browser();
            } else if constexpr (std::is_same_v<A, SetAutosave>) {
                files_.settings.edit().general.autosave = a.on;
                say(fmt::format("Autosave {}", a.on ? "on" : "off"));
            } else if constexpr (std::is_same_v<A, TogglePreferences>) {
                toggle_preferences();
            } else if constexpr (std::is_same_v<A, PreferencesChoice>) {
                // The choice matters only while the preferences are present, and the bound keeps
                // the number inside `kSubClasses`.
                if (preferences_ && a.choice < cord::kSubClasses.size())
                    preferences_->sub_class = cord::kSubClasses[a.choice];
            } else if constexpr (std::is_same_v<A, SetViewValue>) {
                take_card_style(a.value);
            } else if constexpr (std::is_same_v<A, ShowHotkeys>) {
                show_hotkeys();
            } else if constexpr (std::is_same_v<A, BindSpawn>) {
                // The kind chosen in the binder waits for its chord in the screen that asked.
                if (auto* screen = hotkeys()) {
                    screen->editor().arm(
                        keymap::Place{keymap::action::Action::spawn_module(a.kind), keymap::context::Global});
                    return;
                }
                if (prefs::Preferences* dock = open_preferences()) {
                    dock->bind_spawn(a.kind);
                    return;
                }
                // Only the key sheet and the preferences dock open the binder's menu.
                vantel_core::fatal(
                    "internal error: entered unreachable code: only the sheet and the dock pick a "
                    "module to bind");
            } else if constexpr (std::is_same_v<A, menu::Run>) {
                // `Run` belongs to panel menus, whose rows `choose_menu_row` sends through
                // `execute`. One arriving here means a panel row was put in a menu without a panel
                // context.
                vantel_core::fatal(
                    "internal error: entered unreachable code: panel menu item executed with a canvas context");
            }
            // The hotkeys screen, the preferences dock, spawning, the browsers and their
            // collections come with their screens; until then their commands do nothing.
        },
        action.v);
}

// The outer index is the menu level and the inner one the row, matching what `choose_menu_row`
// takes. No live menu gives an empty list.
std::vector<std::vector<canvas::hover::MenuRowBox>> MyWindowHandler::menu_row_boxes() const {
    std::vector<std::vector<canvas::hover::MenuRowBox>> out;
    const menu::Menu* m = live_menu();
    if (!m) return out;
    for (std::size_t k = 0; k < m->levels.size(); ++k) {
        auto& level = out.emplace_back();
        for (std::size_t r = 0; r < m->levels[k].rows.size(); ++r) {
            const MenuItem* it = m->item(k, r);
            // Rows that cannot be chosen, such as separators, still get an entry marked false.
            // Leaving them out would shift the number of each row after them.
            level.push_back({m->levels[k].rows[r], it && it->selectable()});
        }
    }
    return out;
}

// False only when the pointer is inside the live menu but on no row, such as its padding. A point
// on a row, a point outside the menu and the absence of a live menu all give true.
bool MyWindowHandler::press_menu_surface() const {
    const menu::Menu* m = live_menu();
    if (!m) return true;
    const graphics::Point p = pointer_pixels();
    if (!m->contains(p.x, p.y)) return true;
    return m->row_at(p.x, p.y).has_value();
}

// True means the key was used up by the menu. A closing menu takes no keys, so they pass on at
// once, as does a key the menu itself ignores.
bool MyWindowHandler::menu_key(input::KeyCode code, std::optional<char32_t> text, keymap::chord::Mods mods) {
    if (!live_menu()) return false;
    const menu::KeyResult r = menu_->key(code, text, mods);
    switch (r.kind) {
        case menu::KeyResult::Kind::Chosen: choose_menu_row(r.level, r.row); return true;
        case menu::KeyResult::Kind::Ignored: return false;
        case menu::KeyResult::Kind::Handled:
        case menu::KeyResult::Kind::Close: return true;
    }
    return true;
}

}  // namespace vantel
