#pragma once
// The module kinds, one row each, in their fixed order: a kind's index keys every per-kind table,
// sorts sets of kinds and is the order of iteration, so a new kind goes at the end. Everything the
// library knows of a kind without holding a module of it is generated from this list: the
// `ModuleDiscriminants` enum and its tables, `Module`'s variant, `Module::create`, the dispatch
// and the layouts table; CMake reads the two header columns to include the kinds' headers.
//
// X(kind, header, processor, inputs, outputs, panel header, panel, name, category, (tags), flags,
//   description)
//   kind         the enum name and the saved identifier
//   header       the kind's processor header below vantel_dsp/modules/, without ".hpp"
//   processor    the processor type in vantel_dsp::modules
//   inputs       signal input and output counts: the adaptor's `ModulePack<P, IN, OUT>`
//   outputs
//   panel header the header declaring the kind's panel
//   panel        the kind's `PanelDecl`
//   name         what the browser shows
//   category     a `ModuleCategory`
//   (tags)       one to three `ModuleTag`s
//   flags        kWithheld (kept from the browser), kPolicy (inputs with attenuverters), kBlock
//                (wants whole-block buffers), kUiSide (never runs in the engine), or kNone
//   description  one sentence for the browser

// clang-format off
#define VANTEL_MODULE_KINDS(X) \
    X(Arranger, "data/arranger", arranger::Arranger, 3, 5, "data/arranger_layout", arranger::LAYOUT, "Arranger", Data, (T::Sequencer, T::Timing), kNone, "Plays a song's pattern order, driving every sequencer on one transport.") \
    X(AudioCollector, "mix/audio_collector", audio_collector::AudioCollector, 8, 1, "mix/audio_collector_layout", audio_collector::LAYOUT, "Collector", Mix, (T::Mixing, T::Routing), kWithheld, "Sums every audio source in the patch into one bus.") \
    X(Ad, "envelope/ad", envelope::ad::Ad, 3, 1, "envelope/envelope_layout", envelope::ad::LAYOUT, "AD", Envelope, (T::Envelope, T::Trigger), kPolicy | kBlock, "Two-stage envelope: attack, then decay, fired by a gate.") \
    X(Adsr, "envelope/adsr", envelope::adsr::Adsr, 5, 1, "envelope/envelope_layout", envelope::adsr::LAYOUT, "ADSR", Envelope, (T::Envelope, T::Trigger), kPolicy | kBlock, "Four-stage envelope: attack, decay, sustain, release.") \
    X(Attn, "tool/attn", attn::Attn, 1, 1, "tool/attn_layout", attn::LAYOUT, "Attn", Tool, (T::Level, T::Utility), kNone, "Scales a signal by a knob, and inverts it past zero.") \
    X(Bank, "tool/bank", bank::Bank, 1, 1, "tool/bank_layout", bank::LAYOUT, "Bank", Tool, (T::Utility, T::Voices), kNone, "A bank of constants, one value per lane.") \
    X(BiUni, "function/biuni", biuni::BiUni, 1, 1, "function/biuni_layout", biuni::LAYOUT, "Bi\u2192Uni", Function, (T::Conversion, T::Utility), kNone, "Maps a bipolar signal into the unipolar range.") \
    X(ButterworthLpf, "filter/butterworth", butterworth::ButterworthLpf, 3, 1, "filter/butterworth_layout", butterworth::LAYOUT, "Butterworth LPF", Filter, (T::Filter), kPolicy, "Two-pole low-pass with a maximally flat passband.") \
    X(ChannelMerge, "mix/channel_merge", channel_merge::ChannelMerge, 2, 1, "mix/channel_merge_layout", channel_merge::LAYOUT, "ChannelMerge", Mix, (T::Routing, T::Stereo, T::Conversion), kNone, "Joins two mono signals into one stereo pair.") \
    X(ChannelSplit, "mix/channel_split", channel_split::ChannelSplit, 1, 2, "mix/channel_split_layout", channel_split::LAYOUT, "ChannelSplit", Mix, (T::Routing, T::Stereo, T::Conversion), kNone, "Splits a stereo pair back into its two mono channels.") \
    X(Clipper, "mix/clipper", clipper::Clipper, 1, 1, "mix/clipper_layout", clipper::LAYOUT, "Clipper", Mix, (T::Dynamics, T::Distortion, T::Level), kNone, "Holds a signal under a ceiling, with a knee from hard to soft.") \
    X(Clock, "clock/clock", clock::Clock, 0, 4, "clock/clock_layout", clock::LAYOUT, "Clock", Clock, (T::Timing, T::Trigger), kNone, "The patch transport: a running phase and a pulse at a tempo.") \
    X(Declick, "mix/declick", declick::Declick, 1, 1, "mix/declick_layout", declick::LAYOUT, "Declick", Mix, (T::Envelope, T::Utility), kNone, "Turns a note's gate edges into a gain ramp, so an edit does not click.") \
    X(Delay, "tool/delay", delay::Delay, 4, 1, "tool/delay_layout", delay::LAYOUT, "Delay", Tool, (T::Delay, T::Timing), kPolicy, "Repeats its input after a delay, with feedback.") \
    X(Machine, "generator/machine", machine::Machine, 5, 1, "generator/machine_layout", machine::LAYOUT, "Machine", Generator, (T::Sampler, T::Sequencer, T::Trigger), kNone, "A kit of sample pads, each struck on its own lane.") \
    X(Dispatcher, "tool/dispatcher", dispatcher::Dispatcher, 4, 48, "tool/dispatcher_layout", dispatcher::LAYOUT, "Dispatcher", Tool, (T::Routing, T::Voices), kWithheld, "Fans one note stream out across several voices.") \
    X(Fold, "mix/fold", fold::Fold, 1, 1, "mix/fold_layout", fold::LAYOUT, "Fold", Mix, (T::Routing, T::Voices, T::Mixing), kWithheld, "Sums a multi-lane stream across whichever dimensions are enabled.") \
    X(Headroom, "function/headroom", headroom::Headroom, 2, 1, "function/headroom_layout", headroom::LAYOUT, "Headroom", Function, (T::Level, T::Utility), kWithheld | kPolicy, "Scales a modulation to the room left below a ceiling.") \
    X(Hpf, "filter/one_pole", one_pole::Hpf, 2, 1, "filter/one_pole_layout", one_pole::HPF_LAYOUT, "1-Pole HPF", Filter, (T::Filter), kNone, "Gentle one-pole high-pass, six decibels per octave.") \
    X(KeyPoly, "system/key_poly", key_poly::KeyPoly, 0, 2, "system/key_poly_layout", key_poly::LAYOUT, "KeyPoly", System, (T::Voices, T::Pitch), kWithheld, "Held keys become per-voice pitch, up to a polyphony limit.") \
    X(Lpf, "filter/one_pole", one_pole::Lpf, 2, 1, "filter/one_pole_layout", one_pole::LPF_LAYOUT, "1-Pole LPF", Filter, (T::Filter), kNone, "Gentle one-pole low-pass, six decibels per octave.") \
    X(Mixer, "mix/mixer", mixer::Mixer, 32, 1, "mix/mixer_layout", mixer::LAYOUT, "Mixer", Mix, (T::Mixing, T::Level), kNone, "Sums its inputs, each with its own level. Grows a channel as you patch.") \
    X(MotionDetector, "tool/motion_detector", motion_detector::MotionDetector, 1, 1, "tool/motion_detector_layout", motion_detector::LAYOUT, "Motion", Tool, (T::Logic, T::Analysis, T::Utility), kNone, "Puts out one while its input is changing, and fades to zero when it stops.") \
    X(Noise, "generator/noise", noise::Noise, 1, 1, "generator/noise_layout", noise::LAYOUT, "Noise", Generator, (T::Noise, T::Oscillator), kNone, "A noise source.") \
    X(Out, "system/out", out::Out, 1, 0, "system/out_layout", out::LAYOUT, "Out", System, (T::Io), kNone, "The patch's output. One to a patch.") \
    X(Pan, "mix/pan", pan::Pan, 2, 1, "mix/pan_layout", pan::LAYOUT, "Pan", Mix, (T::Stereo, T::Mixing), kPolicy, "Places a signal across the stereo field.") \
    X(Phasor, "generator/phasor", phasor::Phasor, 4, 1, "generator/phasor_layout", phasor::LAYOUT, "Phasor", Generator, (T::Oscillator, T::Timing), kPolicy, "A ramp from zero to one at an audio rate: the phase everything else is shaped from.") \
    X(VoiceFold, "mix/voice_fold", voice_fold::VoiceFold, 1, 1, "mix/voice_fold_layout", voice_fold::LAYOUT, "VoiceFold", Mix, (T::Voices, T::Mixing), kNone, "Collapses a multi-voice stream to the sum of its voices.") \
    X(Quantize, "pitch/quantize", quantize::Quantize, 1, 1, "pitch/quantize_layout", quantize::LAYOUT, "Quantize", Pitch, (T::Pitch), kWithheld, "Snaps a pitch to the notes of a scale.") \
    X(SampleHold, "tool/snh", snh::SampleHold, 3, 1, "tool/snh_layout", snh::LAYOUT, "S&H", Tool, (T::Utility, T::Timing, T::Logic), kWithheld, "Samples its input on a clock edge and holds it until the next.") \
    X(KeyzoneSampler, "generator/keyzone_sampler", keyzone_sampler::KeyzoneSampler, 6, 1, "generator/keyzone_sampler_layout", keyzone_sampler::LAYOUT, "KeyzoneSampler", Generator, (T::Sampler, T::Pitch), kWithheld, "A sample per key range, pitched from a root note.") \
    X(RetroMseg, "envelope/retro_mseg", retro_mseg::RetroMseg, 5, 1, "envelope/retro_mseg_layout", retro_mseg::LAYOUT, "RetroMseg", Envelope, (T::Envelope), kWithheld, "A multi-stage envelope drawn as breakpoints.") \
    X(Roller, "generator/roller", roller::Roller, 5, 1, "generator/roller_layout", roller::LAYOUT, "Roller", Generator, (T::Sampler), kNone, "A flat table of samples: one input picks the slot, another carries pitch.") \
    X(Sampler, "generator/sampler", sampler::Sampler, 4, 1, "generator/sampler_layout", sampler::LAYOUT, "Sampler", Generator, (T::Sampler), kNone, "Plays one sample, pitched by its input.") \
    X(Scope, "display/scope", scope::Scope, 1, 1, "display/scope_layout", scope::LAYOUT, "Scope", Display, (T::Analysis), kNone, "Draws its input against time.") \
    X(Seq, "data/seq", seq::Seq, 2, 1, "data/seq_layout", seq::LAYOUT, "Seq", Data, (T::Sequencer, T::Timing), kNone, "A step sequencer: each clock edge advances one step.") \
    X(TrackerSequencer, "data/tracker_sequencer", tracker_sequencer::TrackerSequencer, 8, 8, "data/tracker_sequencer_layout", tracker_sequencer::LAYOUT, "Tracker", Data, (T::Sequencer, T::Timing, T::Pitch), kNone, "A pattern grid in the tracker tradition: notes, instruments and effect columns.") \
    X(TrigSeq, "data/trigseq", trigseq::TrigSeq, 2, 1, "data/trigseq_layout", trigseq::LAYOUT, "Trig Seq", Data, (T::Sequencer, T::Trigger, T::Timing), kNone, "A step sequencer of triggers: each lit step fires.") \
    X(Sin, "function/sin", sin::Sin, 1, 1, "function/sin_layout", sin::LAYOUT, "Sin", Function, (T::Oscillator, T::Shaper), kNone, "Shapes a phase into a sine.") \
    X(Spectrum, "display/spectrum", spectrum::Spectrum, 1, 1, "display/spectrum_layout", spectrum::LAYOUT, "Spectrum", Display, (T::Analysis), kNone, "Draws its input against frequency.") \
    X(Sqr, "function/sqr", sqr::Sqr, 1, 1, "function/sqr_layout", sqr::LAYOUT, "Sqr", Function, (T::Oscillator, T::Shaper), kNone, "Shapes a phase into a pulse, with a width.") \
    X(TeleTx, "tool/tele_tx", teleport::tx::TeleTx, 16, 0, "tool/teleport_layout", teleport::tx::LAYOUT, "Tele TX", Tool, (T::Routing, T::Utility), kUiSide, "Sends a signal across the patch without a cord.") \
    X(TeleRx, "tool/tele_rx", teleport::rx::TeleRx, 0, 16, "tool/teleport_layout", teleport::rx::LAYOUT, "Tele RX", Tool, (T::Routing, T::Utility), kUiSide, "Receives whatever a transmitter is carrying.") \
    X(Stack, "mix/stack", stack::Stack, 1, 1, "mix/stack_layout", stack::LAYOUT, "Stack", Mix, (T::Routing, T::Voices), kNone, "Multiplies a stream's channels, voices or unison copies.") \
    X(StereoUnison, "generator/stereo_unison", stereo_unison::StereoUnison, 1, 1, "generator/stereo_unison_layout", stereo_unison::LAYOUT, "StereoUnison", Generator, (T::Voices, T::Pitch, T::Stereo), kNone, "Detuned copies of each voice, spread across the stereo field.") \
    X(Trigger, "tool/trigger", trigger::Trigger, 1, 1, "tool/trigger_layout", trigger::LAYOUT, "Trigger", Tool, (T::Trigger, T::Logic), kBlock, "Turns a gate into a trigger: one fires on every rise past the threshold.") \
    X(Trig, "tool/trig", trig::Trig, 0, 1, "tool/trig_layout", trig::LAYOUT, "Trig", Tool, (T::Trigger, T::Utility), kNone, "A button that fires one trigger.") \
    X(UniBi, "function/unibi", unibi::UniBi, 1, 1, "function/unibi_layout", unibi::LAYOUT, "Uni\u2192Bi", Function, (T::Conversion, T::Utility), kNone, "Maps a unipolar signal into the bipolar range.") \
    X(Unison, "generator/unison", unison::Unison, 1, 3, "generator/unison_layout", unison::LAYOUT, "Unison", Generator, (T::Voices, T::Pitch), kNone, "Detuned copies of each voice, spread by an amount.") \
    X(UnisonFold, "mix/unison_fold", unison_fold::UnisonFold, 1, 1, "mix/unison_fold_layout", unison_fold::LAYOUT, "UnisonFold", Mix, (T::Voices, T::Mixing), kNone, "Collapses unison copies back to one per voice.") \
    X(Value, "tool/value", value::Value, 0, 1, "tool/value_layout", value::LAYOUT, "Value", Tool, (T::Utility), kNone, "A constant, set by a knob.") \
    X(Vca, "mix/vca", vca::Vca, 2, 1, "mix/vca_layout", vca::LAYOUT, "VCA", Mix, (T::Level, T::Mixing), kPolicy | kBlock, "Gain under control: a signal in, an amount in, the product out.") \
    X(VoiceMeter, "display/voice_meter", voice_meter::VoiceMeter, 1, 0, "display/voice_meter_layout", voice_meter::LAYOUT, "VoiceMeter", Display, (T::Analysis, T::Voices), kWithheld, "Shows what each voice is doing.")
// clang-format on
