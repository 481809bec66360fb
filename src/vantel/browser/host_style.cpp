/*
 * Reads and writes the hosts' records, correcting each one after it has been read raw.
 */
#include "vantel/browser/host_style.hpp"

#include <cmath>

#include "vantel_core/notation/notation.hpp"

namespace {

namespace nt = vantel_core::notation;
namespace body = vantel::browser::body;
namespace floating = vantel::browser::floating;
namespace sidebar = vantel::browser::sidebar;

// `held_or` needs an upper limit; this one lies just under the largest float, so in practice only
// the lower limit bites.
constexpr float kHuge = 3.4e38f;

}  // namespace

void nt::Codec<floating::CardFrame>::write(Writer& w, const floating::CardFrame& f) { nt::detail::write_fields(w, f); }

void nt::Codec<floating::CardFrame>::read(Reader& r, floating::CardFrame& f) {
    const floating::CardFrame d{};
    f = body::read_stored<floating::CardFrame>(r);
    // One bad coordinate drops the pair, and the card opens centred.
    if (f.at && !(std::isfinite(f.at->first) && std::isfinite(f.at->second))) f.at.reset();
    f.left = body::held_or(f.left, d.left, floating::kLeastColumn, floating::kMostColumn);
    f.right = body::held_or(f.right, d.right, floating::kLeastColumn, floating::kMostColumn);
    // Both columns must be held before this, since the least width is built from them: 320 and 320
    // with the middle's 184 make 824.
    f.size.first = body::held_or(f.size.first, d.size.first, f.left + f.right + floating::kLeastMiddle, kHuge);
    f.size.second = body::held_or(f.size.second, d.size.second, floating::kLeastCardHeight, kHuge);
}

void nt::Codec<sidebar::SidebarStyle>::write(Writer& w, const sidebar::SidebarStyle& s) {
    nt::detail::write_fields(w, s);
}

void nt::Codec<sidebar::SidebarStyle>::read(Reader& r, sidebar::SidebarStyle& s) {
    s = body::read_stored<sidebar::SidebarStyle>(r);
    s.width = body::held_or(s.width, sidebar::SidebarStyle{}.width, sidebar::kLeastWidth, kHuge);
}
