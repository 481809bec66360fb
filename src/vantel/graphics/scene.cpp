/*
 * Copies path elements into a scene's pool, traces paths backwards and splices one scene into
 * another. Commands hold index ranges into the pools rather than pointers, so a range stays valid
 * when a pool grows, but must be shifted when its elements land in another scene's pool. The
 * add_path overloads take a mark, append, then return the range since that mark.
 */
#include "vantel/graphics/scene.hpp"

namespace vantel::graphics {

PathEl transformed(const PathEl& el, const Affine& t) {
    PathEl out = el;
    // All the points are mapped, including those the verb does not use, so no case per verb is
    // needed.
    for (Vec2& p : out.p) p = t.apply(p);
    return out;
}

void append_reversed(std::span<const PathEl> in, std::vector<PathEl>& out) {
    for_each_subpath(in, [&](std::size_t i, std::size_t j, bool closed) {
        // Points P0 (the move) .. Pn (the last segment's end); segment k runs P(k-1) -> Pk.
        const Vec2 start = in[i].p[0];
        const Vec2 last = j > i + 1 ? in[j - 1].end() : start;
        out.push_back({Verb::Move, {start, {}, {}}});
        // The implied closing edge comes first when a closed subpath is walked backwards: a
        // triangle A, B, C gives move A, line C, line B, line A, close.
        if (closed && !(last == start)) out.push_back({Verb::Line, {last, {}, {}}});
        for (std::size_t k = j - 1; k > i; --k) {
            const PathEl& seg = in[k];
            const Vec2 from = in[k - 1].end();
            switch (seg.verb) {
                case Verb::Line: out.push_back({Verb::Line, {from, {}, {}}}); break;
                // A quad keeps its control point and only swaps its end; a cubic also swaps its
                // two controls.
                case Verb::Quad: out.push_back({Verb::Quad, {seg.p[0], from, {}}}); break;
                case Verb::Cubic: out.push_back({Verb::Cubic, {seg.p[1], seg.p[0], from}}); break;
                default: break;
            }
        }
        if (closed) out.push_back({Verb::Close, {}});
    });
}

LinearGradient::LinearGradient(Vec2 s, Vec2 e, std::span<const GradientStop> given) : start(s), end(e) {
    // Stops beyond kMaxStops are dropped, keeping the earliest ones.
    count = static_cast<std::uint8_t>(given.size() < kMaxStops ? given.size() : kMaxStops);
    for (std::size_t i = 0; i < count; ++i) stops[i] = given[i];
}

PathRange Scene::add_path(std::span<const PathEl> els) {
    const std::uint32_t m = mark();
    // `els` must not view this scene's own pool, which may reallocate during the insert.
    els_.insert(els_.end(), els.begin(), els.end());
    return since(m);
}

PathRange Scene::add_path(std::span<const PathEl> els, const Affine& t) {
    const std::uint32_t m = mark();
    for (const PathEl& el : els) els_.push_back(transformed(el, t));
    return since(m);
}

void Scene::append(const Scene& other, const Affine& transform) {
    // Both bases are read before their inserts: with 10 elements already here, a copied range {3,
    // 4} becomes {13, 4}. `other` must be a different scene, since the loop below grows commands_
    // while reading other.commands_.
    const std::uint32_t base = mark();
    els_.insert(els_.end(), other.els_.begin(), other.els_.end());
    auto moved = [base](PathRange r) { return PathRange{r.first + base, r.count}; };
    const auto glyph_base = static_cast<std::uint32_t>(glyphs_.size());
    glyphs_.insert(glyphs_.end(), other.glyphs_.begin(), other.glyphs_.end());
    commands_.emplace_back(cmd::PushTransform{transform});
    for (const Command& c : other.commands_) {
        Command copy = c;
        std::visit(
            [&](auto& k) {
                using K = std::decay_t<decltype(k)>;
                // Fill, Stroke and PushClip are matched by their `path` member; a new command that
                // holds a range under another name needs its own line here.
                if constexpr (requires { k.path; }) k.path = moved(k.path);
                if constexpr (std::is_same_v<K, cmd::BlurredRect>) k.confine = moved(k.confine);
                if constexpr (std::is_same_v<K, cmd::GlyphRun>) k.glyphs.first += glyph_base;
            },
            copy);
        commands_.push_back(std::move(copy));
    }
    commands_.emplace_back(cmd::PopTransform{});
}

}  // namespace vantel::graphics
