/*
 * Suggests module kinds for a spawn site, from two sources. Habits ranks what was recorded at that
 * site, while typical picks a fixed list by signal kind and cord direction. Both leave out the
 * kinds for which modules::release answers true and keep the order of the rest.
 */
#include "vantel_dsp/recommend.hpp"

#include <span>

namespace vantel_dsp::recommend {
namespace {

using K = ModuleDiscriminants;
using vantel_panel_decl::role::Band;
using vantel_panel_decl::role::SignalKind;
using List = std::span<const K>;

// Copies into a vector because the source lists are constant. The result can be shorter than the
// list, or empty.
std::vector<K> offered(List kinds) {
    std::vector<K> out;
    for (K k : kinds)
        if (!modules::release(k)) out.push_back(k);
    return out;
}

// Shared by the Audio kind and by waveforms in the audio band, so an edit here changes both
// suggestions.
constexpr K kAudioTakers[]{K::Lpf, K::ButterworthLpf, K::Hpf,      K::Vca, K::Mixer, K::Clipper, K::Delay,
                           K::Pan, K::Scope,          K::Spectrum, K::Out};

// Kinds that can feed an input of the given signal kind. Only the kind matters here, unlike in
// takers, which also looks at the band.
List makers(SignalKind kind) {
    switch (kind) {
        case SignalKind::Audio: {
            // Static storage is required in these cases: the returned List is a span that only
            // points at the array, and a plain local would be gone by the time offered reads it.
            static constexpr K k[]{K::Noise, K::Sampler, K::Phasor, K::Sin, K::Sqr, K::Mixer, K::Roller, K::Machine};
            return k;
        }
        case SignalKind::Phase: {
            static constexpr K k[]{K::Phasor, K::Clock};
            return k;
        }
        case SignalKind::Waveform: {
            static constexpr K k[]{K::Sin, K::Sqr};
            return k;
        }
        case SignalKind::Note: {
            static constexpr K k[]{K::Seq, K::TrackerSequencer, K::KeyPoly, K::Value, K::Quantize, K::Unison};
            return k;
        }
        case SignalKind::Gate: {
            static constexpr K k[]{K::TrigSeq, K::Trigger, K::Clock, K::TrackerSequencer, K::KeyPoly, K::Trig};
            return k;
        }
        case SignalKind::Trigger: {
            static constexpr K k[]{K::Trig, K::Trigger, K::TrigSeq, K::Clock};
            return k;
        }
        case SignalKind::Clock: {
            static constexpr K k[]{K::Clock, K::TrigSeq, K::Trigger};
            return k;
        }
        // An empty list, so typical suggests nothing for an Envelope input.
        case SignalKind::Envelope: return {};
        case SignalKind::Amount: {
            static constexpr K k[]{K::Value, K::Adsr, K::Ad, K::Sin, K::Declick, K::Attn};
            return k;
        }
        case SignalKind::Pan: {
            static constexpr K k[]{K::Value, K::Sin, K::Unison};
            return k;
        }
        case SignalKind::Index: {
            static constexpr K k[]{K::Value, K::Bank};
            return k;
        }
        case SignalKind::Offset: {
            static constexpr K k[]{K::Value, K::Bank};
            return k;
        }
    }
    // Reached only by a value outside the cases above, which gets an empty list.
    return {};
}

// Kinds that can receive an output with the given role. The band is consulted for waveforms alone;
// for the other signal kinds it has no effect.
List takers(const SignalRole& role) {
    switch (role.kind) {
        case SignalKind::Audio: return kAudioTakers;
        case SignalKind::Phase: {
            static constexpr K k[]{K::Sin, K::Sqr, K::Scope};
            return k;
        }
        // Each path below returns, so control never falls through into the Note case.
        case SignalKind::Waveform:
            if (role.band == Band::Audio) return kAudioTakers;
            if (role.band == Band::Modulation) {
                static constexpr K k[]{K::Vca, K::Attn, K::BiUni, K::Lpf, K::Phasor, K::Pan, K::Scope};
                return k;
            }
            {
                // Any band other than Audio and Modulation lands here, and the list mixes audio
                // and modulation destinations.
                static constexpr K k[]{K::Vca, K::Lpf, K::Mixer, K::Attn, K::BiUni, K::Scope};
                return k;
            }
        case SignalKind::Note: {
            static constexpr K k[]{K::Phasor,   K::Sampler, K::Roller,      K::KeyzoneSampler,
                                   K::Quantize, K::Unison,  K::StereoUnison};
            return k;
        }
        case SignalKind::Gate: {
            static constexpr K k[]{K::Adsr, K::Ad, K::Declick, K::Sampler, K::Roller, K::Machine, K::Trigger};
            return k;
        }
        case SignalKind::Trigger: {
            static constexpr K k[]{K::Ad, K::Adsr, K::Sampler, K::Roller, K::Machine, K::Seq, K::TrigSeq};
            return k;
        }
        case SignalKind::Clock: {
            static constexpr K k[]{K::Seq, K::TrigSeq, K::TrackerSequencer, K::Arranger, K::Ad};
            return k;
        }
        case SignalKind::Envelope: {
            static constexpr K k[]{K::Vca, K::Attn, K::UniBi, K::Lpf, K::Scope};
            return k;
        }
        case SignalKind::Amount: {
            static constexpr K k[]{K::Vca, K::Attn, K::UniBi, K::Pan, K::Lpf, K::Scope};
            return k;
        }
        case SignalKind::Pan: {
            static constexpr K k[]{K::Pan};
            return k;
        }
        case SignalKind::Index: {
            static constexpr K k[]{K::Roller, K::KeyzoneSampler, K::Dispatcher};
            return k;
        }
        case SignalKind::Offset: {
            static constexpr K k[]{K::Sampler, K::Roller, K::Machine, K::KeyzoneSampler, K::RetroMseg};
            return k;
        }
    }
    return {};
}

}  // namespace

// The first record at a site creates its entry. Nothing is filtered at this point, so a kind that
// used later leaves out is still counted.
void Habits::record(const SpawnSite& site, ModuleDiscriminants kind) { sites_[site].record(kind); }

std::vector<ModuleDiscriminants> Habits::used(const SpawnSite& site) const {
    std::vector<K> out;
    // Uses find because the method is const and a lookup must not add an entry. A site without
    // records gives an empty result.
    auto it = sites_.find(site);
    if (it == sites_.end()) return out;
    // The filter runs after ranking, so a dropped kind closes up the list without disturbing the
    // order of the others.
    for (K k : it->second.ranked())
        if (!modules::release(k)) out.push_back(k);
    return out;
}

// Direction In asks what could feed the socket; any other direction asks what could take its
// signal. For example, In with Phase starts from Phasor and Clock, while the opposite direction
// starts from Sin, Sqr and Scope.
std::vector<ModuleDiscriminants> typical(Direction direction, const SignalRole& role) {
    return offered(direction == Direction::In ? makers(role.kind) : takers(role));
}

}  // namespace vantel_dsp::recommend
