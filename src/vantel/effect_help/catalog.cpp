/*
 * Holds the help for tracker effect commands as one constant table and answers questions about it
 * for a given tracker format. Each row joins keywords, help lines, an operand shape and a key, and
 * Key::spelling asks the song model's effect tables whether and how a format writes that key.
 * Callers narrow the table with for_format, or go from a pattern cell to its row with of_cell,
 * then pick the lines for the format and let each fill in its placeholders. A typed search passes
 * through Query::make before commands are asked whether they answer. Returned pointers lead into
 * the static table, so nobody has to free them.
 */
#include "vantel/effect_help/catalog.hpp"

#include <algorithm>

#include "vantel_dsp/formats/display.hpp"

namespace vantel::effect_help::catalog {

namespace {

namespace effect = vantel_dsp::formats::effect;

// The number in kWordsN and kLinesN is the row's position in COMMANDS, counted from 0. Nothing
// checks the pairing, so inserting a row in the middle means renumbering or breaking that
// correspondence. Keywords must be in lower case, because Query::answers compares them as they
// stand with a query that has been lowered: "Chord" here would not be found by typing chord.
constexpr std::string_view kWords0[] = {"chord", "cycle"};
// The mark supplies both the label beside a line and the text for "{}". The first line is
// therefore labelled x and reads "note + x semitones", the second is labelled y.
constexpr Line kLines0[] = {
    Line{"note + {} semitones", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"note + {} semitones, cycling every tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords1[] = {"slide up", "bend up", "pitch up"};
// A selector replaces the label but not the mark, so the second line is labelled F although its
// mark is X. Its format bits are 2 + 8 = 10: S3M and IT show both lines, MOD and XM just the
// first.
constexpr Line kLines1[] = {
    Line{"pitch up per tick, after the first", std::nullopt, std::nullopt, Mark::Whole, kAll},
    Line{"F fine, E extra fine -- one move, on the first tick", 'F', std::nullopt, Mark::X, kS3m | kIt},
};
constexpr std::string_view kWords2[] = {"slide down", "bend down", "pitch down"};
constexpr Line kLines2[] = {
    Line{"pitch down per tick, after the first", std::nullopt, std::nullopt, Mark::Whole, kAll},
    Line{"F fine, E extra fine -- one move, on the first tick", 'F', std::nullopt, Mark::X, kS3m | kIt},
};
constexpr std::string_view kWords3[] = {"glide", "slide to note", "bend to"};
constexpr Line kLines3[] = {
    Line{"rate toward the cell's note, which is not struck; 00 reuses the last", std::nullopt, std::nullopt,
         Mark::Whole, kAll},
};
constexpr std::string_view kWords4[] = {"wobble", "waver"};
constexpr Line kLines4[] = {
    Line{"speed", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"depth; 0 in either recalls that half", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords5[] = {"wobble", "shallow vibrato"};
// The vibrato letter differs between formats, so the line refers to the command and text_for looks
// the letter up. Each format that spells this command must also spell the one referred to, or
// text_for stops the program.
constexpr Line kLines5[] = {
    Line{"speed", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"depth, a quarter of {cmd}", std::nullopt, CommandRef{EffectCode::Vibrato, 0x11}, Mark::Y, kAll},
};
constexpr std::string_view kWords6[] = {"glide and fade"};
// Mark::Whole on a Nibbles operand is labelled xy, while on a Byte operand it is labelled xx. The
// letter lands directly before the literal xy, so in XM, where volume slide is A, the text reads
// "as Axy".
constexpr Line kLines6[] = {
    Line{"volume slide, as {cmd}xy; the portamento continues on no parameter", std::nullopt,
         CommandRef{EffectCode::VolumeSlide, 0x11}, Mark::Whole, kAll},
};
constexpr std::string_view kWords7[] = {"wobble and fade"};
constexpr Line kLines7[] = {
    Line{"volume slide, as {cmd}xy; the vibrato continues", std::nullopt, CommandRef{EffectCode::VolumeSlide, 0x11},
         Mark::Whole, kAll},
};
constexpr std::string_view kWords8[] = {"slide up", "bend up"};
constexpr Line kLines8[] = {
    Line{"pitch up once, on the first tick, a quarter of a fine slide's step", std::nullopt, std::nullopt, Mark::Y,
         kAll},
};
constexpr std::string_view kWords9[] = {"slide down", "bend down"};
constexpr Line kLines9[] = {
    Line{"pitch down once, on the first tick, a quarter of a fine slide's step", std::nullopt, std::nullopt, Mark::Y,
         kAll},
};
constexpr std::string_view kWords10[] = {"slide up", "bend up"};
constexpr Line kLines10[] = {
    Line{"pitch up once, on the first tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords11[] = {"slide down", "bend down"};
constexpr Line kLines11[] = {
    Line{"pitch down once, on the first tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords12[] = {"semitones", "stepped glide"};
constexpr Line kLines12[] = {
    Line{"0 slides smoothly, 1 steps in semitones", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords13[] = {"tune", "detune"};
constexpr Line kLines13[] = {
    Line{"signed offset: 0 to 7 up, 8 to F down", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords14[] = {"wave", "shape"};
// The +4 adds to the wave number: 6 is 2 + 4, a square that does not retrigger. The tremolo's
// kLines22 carries the same wording, so a change here probably belongs there too.
constexpr Line kLines14[] = {
    Line{"0 sine, 1 ramp, 2 square, 3 random; +4 does not retrigger", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords15[] = {"fade", "quieter", "louder"};
// In "xF up, Fy down" the letters are plain text. Only "{}" and "{cmd}" are replaced, so a bare x
// or y stays as written whatever the line's mark is.
constexpr Line kLines15[] = {
    Line{"up per tick", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"down per tick -- one digit or the other", std::nullopt, std::nullopt, Mark::Y, kAll},
    Line{"xF up, Fy down: fine, on the first tick only", 'F', std::nullopt, Mark::X, kS3m | kIt},
};
constexpr std::string_view kWords16[] = {"level", "quieter", "louder"};
constexpr Line kLines16[] = {
    Line{"the note's own level, 00 to 40", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords17[] = {"wobble", "pulse"};
constexpr Line kLines17[] = {
    Line{"speed", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"depth", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords18[] = {"level", "channel level"};
constexpr Line kLines18[] = {
    Line{"the channel's own level, which multiplies the note's", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords19[] = {"fade", "quieter", "louder"};
constexpr Line kLines19[] = {
    Line{"as {cmd}xy, on the channel level", std::nullopt, CommandRef{EffectCode::VolumeSlide, 0x11}, Mark::Whole,
         kAll},
};
constexpr std::string_view kWords20[] = {"louder", "fade in"};
constexpr Line kLines20[] = {
    Line{"up once, on the first tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords21[] = {"quieter", "fade out"};
constexpr Line kLines21[] = {
    Line{"down once, on the first tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords22[] = {"wave", "shape"};
constexpr Line kLines22[] = {
    Line{"0 sine, 1 ramp, 2 square, 3 random; +4 does not retrigger", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords23[] = {"position", "left", "right", "stereo"};
constexpr Line kLines23[] = {
    Line{"00 left, 20 centre, 40 right; 80 and over sometimes reads as surround", std::nullopt, std::nullopt,
         Mark::Whole, kAll},
};
constexpr std::string_view kWords24[] = {"sweep", "move", "stereo"};
// The two digits swap direction between formats: x moves left in IT and right in XM. The bits
// split the five lines so that IT gets the first three and XM the last two; MOD and S3M get none.
// This is the longest list in the table, and Command::Lines has room for eight.
constexpr Line kLines24[] = {
    Line{"left", std::nullopt, std::nullopt, Mark::X, kIt},
    Line{"right -- one digit or the other", std::nullopt, std::nullopt, Mark::Y, kIt},
    Line{"F in the still digit marks a fine slide", 'F', std::nullopt, Mark::X, kIt},
    Line{"right", std::nullopt, std::nullopt, Mark::X, kXm},
    Line{"left -- one digit or the other", std::nullopt, std::nullopt, Mark::Y, kXm},
};
constexpr std::string_view kWords25[] = {"sweep", "wobble", "stereo"};
constexpr Line kLines25[] = {
    Line{"speed, four times slower than vibrato", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"depth", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords26[] = {"position", "left", "right", "stereo"};
constexpr Line kLines26[] = {
    Line{"0 left to F right", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords27[] = {"start", "skip", "chop"};
// The operand is a hex byte, so a parameter of 10 is 16 and starts 16 * 256 = 4096 samples in.
constexpr Line kLines27[] = {
    Line{"start {} * 256 samples in; 00 reuses the last offset", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords28[] = {"release", "note off", "stop"};
constexpr Line kLines28[] = {
    Line{"release the note at tick {}, as the note column's === does", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords29[] = {"envelope", "jump"};
constexpr Line kLines29[] = {
    Line{"move the volume and panning envelopes to frame {}", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords30[] = {"amiga", "low pass"};
constexpr Line kLines30[] = {
    Line{"0 the Amiga low-pass on, 1 off", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords31[] = {"funk repeat"};
constexpr Line kLines31[] = {
    Line{"speed of the funk repeat; 0 stops it", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords32[] = {"gate", "stutter", "chop"};
constexpr Line kLines32[] = {
    Line{"ticks gated on, plus one", std::nullopt, std::nullopt, Mark::X, kAll},
    Line{"ticks gated off, plus one", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords33[] = {"repeat", "stutter", "roll"};
constexpr Line kLines33[] = {
    Line{"1-5 subtract 1 2 4 8 16, 9-D add the same, 6 7 E F multiply, 0 and 8 leave it", std::nullopt, std::nullopt,
         Mark::X, kAll},
    Line{"retrigger every {} ticks", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords34[] = {"repeat", "stutter", "roll"};
constexpr Line kLines34[] = {
    Line{"strike the sample again every {} ticks; 0 does not", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords35[] = {"stop", "shorten", "stab"};
constexpr Line kLines35[] = {
    Line{"cut the note after {} ticks", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords36[] = {"late", "shuffle", "swing"};
constexpr Line kLines36[] = {
    Line{"delay {} ticks; the whole row event waits", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords37[] = {"goto", "order", "jump"};
constexpr Line kLines37[] = {
    Line{"order position to play next, from row 0", std::nullopt, std::nullopt, Mark::Whole, kAll},
};
constexpr std::string_view kWords38[] = {"next", "skip", "jump"};
// The two masks do not overlap and together cover kAll, so each format shows exactly one line. The
// same digits lead to different rows: 10 means row 16 in IT and row 10 in the other three.
constexpr Line kLines38[] = {
    Line{"row to enter the next pattern at, read as hex", std::nullopt, std::nullopt, Mark::Whole, kIt},
    Line{"row to enter the next pattern at, read as decimal", std::nullopt, std::nullopt, Mark::Whole,
         kMod | kS3m | kXm},
};
constexpr std::string_view kWords39[] = {"faster", "slower", "ticks", "bpm", "tempo"};
// The first line is shared and each format adds one of the other two, as their masks are
// complements. The reference carries 0x20 because the letter can depend on the parameter: this
// line wants the tempo letter, and a value below 0x20 would ask for the speed letter instead.
constexpr Line kLines39[] = {
    Line{"ticks per row; 00 sets nothing", std::nullopt, std::nullopt, Mark::Whole, kAll},
    Line{"20 and over sets beats a minute instead", std::nullopt, std::nullopt, Mark::Whole, kMod | kXm},
    Line{"20 and over is a tempo, written {cmd}", std::nullopt, CommandRef{EffectCode::SetSpeed, 0x20}, Mark::Whole,
         kS3m | kIt},
};
constexpr std::string_view kWords40[] = {"faster", "slower", "bpm", "tempo"};
// The high digit chooses the direction, so the first two lines are labelled 0 and 1 by their
// selectors. The digits also stand in the text after "{cmd}" and have to be kept in step with the
// selectors by hand.
constexpr Line kLines40[] = {
    Line{"{cmd}0y slides the tempo down", '0', CommandRef{EffectCode::TempoSlide, 0x11}, Mark::X, kAll},
    Line{"{cmd}1y slides it up", '1', CommandRef{EffectCode::TempoSlide, 0x11}, Mark::X, kAll},
    Line{"beats a minute, every tick", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords41[] = {"master", "quieter", "louder"};
// The ranges are hex: 40 is 64 and 80 is 128, so the same parameter is half as loud in relative
// terms under the second scale. MOD is in neither mask and gets an empty list.
constexpr Line kLines41[] = {
    Line{"00 to 40", std::nullopt, std::nullopt, Mark::Whole, kXm},
    Line{"00 to 80, which is a hundred and twenty-eight steps", std::nullopt, std::nullopt, Mark::Whole, kS3m | kIt},
};
constexpr std::string_view kWords42[] = {"master", "fade", "quieter"};
constexpr Line kLines42[] = {
    Line{"as {cmd}xy, on the song's own level", std::nullopt, CommandRef{EffectCode::VolumeSlide, 0x11}, Mark::Whole,
         kAll},
};
constexpr std::string_view kWords43[] = {"repeat", "loop", "bar"};
// "{}" occurs twice and both are replaced with the mark's text, giving "y loops back to it y
// times".
constexpr Line kLines43[] = {
    Line{"0 sets the loop point, {} loops back to it {} times; does not nest", std::nullopt, std::nullopt, Mark::Y,
         kAll},
};
constexpr std::string_view kWords44[] = {"repeat", "hold", "stretch"};
constexpr Line kLines44[] = {
    Line{"repeat this row {} more times", std::nullopt, std::nullopt, Mark::Y, kAll},
};
constexpr std::string_view kWords45[] = {"surround", "reverb"};
constexpr Line kLines45[] = {
    Line{"0 surround off, 1 on", std::nullopt, std::nullopt, Mark::Y, kAll},
};
// From here on the rows belong to the volume column. They have keywords but no help lines, so
// Command::lines returns an empty list for them and a caller must test empty() before using
// front().
constexpr std::string_view kWords46[] = {"volume", "quieter", "louder"};
constexpr std::string_view kWords47[] = {"fade", "quieter"};
constexpr std::string_view kWords48[] = {"fade", "louder"};
constexpr std::string_view kWords49[] = {"fade", "quieter"};
constexpr std::string_view kWords50[] = {"fade", "louder"};
constexpr std::string_view kWords51[] = {"wobble"};
constexpr std::string_view kWords52[] = {"wobble"};
constexpr std::string_view kWords53[] = {"glide", "slide to note"};
constexpr std::string_view kWords54[] = {"bend down"};
constexpr std::string_view kWords55[] = {"bend up"};
constexpr std::string_view kWords56[] = {"position", "stereo"};
constexpr std::string_view kWords57[] = {"sweep", "stereo"};
constexpr std::string_view kWords58[] = {"sweep", "stereo"};

}  // namespace

// Rows 0 to 45 are effect-column commands, including all sixteen extended sub-commands, and rows
// 46 to 58 are volume-column commands. The key identifies a row, not the name: "Tone portamento"
// occurs once in each column. The size 59 is repeated in the header's declaration and in
// FormatCommands::items, so all three change together. Too many rows fail to compile, but too few
// would leave blank rows at the end with an empty name. The order here is the order for_format
// returns. Being constinit, the table is ready before any dynamic initialisation runs.
constinit const std::array<Command, 59> COMMANDS{{
    Command{std::nullopt, "Arpeggio", kWords0, kLines0, Key{Key::Effect{EffectCode::Arpeggio}}, Operand::Nibbles},
    Command{std::nullopt, "Portamento up", kWords1, kLines1, Key{Key::Effect{EffectCode::PortaUp}}, Operand::Byte},
    Command{std::nullopt, "Portamento down", kWords2, kLines2, Key{Key::Effect{EffectCode::PortaDown}}, Operand::Byte},
    Command{std::nullopt, "Tone portamento", kWords3, kLines3, Key{Key::Effect{EffectCode::TonePorta}}, Operand::Byte},
    Command{std::nullopt, "Vibrato", kWords4, kLines4, Key{Key::Effect{EffectCode::Vibrato}}, Operand::Nibbles},
    Command{std::nullopt, "Fine vibrato", kWords5, kLines5, Key{Key::Effect{EffectCode::FineVibrato}},
            Operand::Nibbles},
    Command{std::nullopt, "Tone portamento + volume slide", kWords6, kLines6,
            Key{Key::Effect{EffectCode::TonePortaVolSlide}}, Operand::Nibbles},
    Command{std::nullopt, "Vibrato + volume slide", kWords7, kLines7, Key{Key::Effect{EffectCode::VibratoVolSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Extra fine portamento up", kWords8, kLines8, Key{Key::Effect{EffectCode::ExtraFinePortaUp}},
            Operand::Nibble},
    Command{std::nullopt, "Extra fine portamento down", kWords9, kLines9,
            Key{Key::Effect{EffectCode::ExtraFinePortaDown}}, Operand::Nibble},
    Command{std::nullopt, "Fine portamento up", kWords10, kLines10, Key{Key::Extended{ExtendedSub::make(0x1)}},
            Operand::Nibble},
    Command{std::nullopt, "Fine portamento down", kWords11, kLines11, Key{Key::Extended{ExtendedSub::make(0x2)}},
            Operand::Nibble},
    Command{std::nullopt, "Glissando", kWords12, kLines12, Key{Key::Extended{ExtendedSub::make(0x3)}}, Operand::Nibble},
    Command{std::nullopt, "Set finetune", kWords13, kLines13, Key{Key::Extended{ExtendedSub::make(0x5)}},
            Operand::Nibble},
    Command{"The vibrato is always a sine here.", "Vibrato waveform", kWords14, kLines14,
            Key{Key::Extended{ExtendedSub::make(0x4)}}, Operand::Nibble},
    Command{std::nullopt, "Volume slide", kWords15, kLines15, Key{Key::Effect{EffectCode::VolumeSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Set volume", kWords16, kLines16, Key{Key::Effect{EffectCode::SetVolume}}, Operand::Byte},
    Command{std::nullopt, "Tremolo", kWords17, kLines17, Key{Key::Effect{EffectCode::Tremolo}}, Operand::Nibbles},
    Command{std::nullopt, "Set channel volume", kWords18, kLines18, Key{Key::Effect{EffectCode::SetChannelVolume}},
            Operand::Byte},
    Command{std::nullopt, "Channel volume slide", kWords19, kLines19, Key{Key::Effect{EffectCode::ChannelVolumeSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Fine volume slide up", kWords20, kLines20, Key{Key::Extended{ExtendedSub::make(0xA)}},
            Operand::Nibble},
    Command{std::nullopt, "Fine volume slide down", kWords21, kLines21, Key{Key::Extended{ExtendedSub::make(0xB)}},
            Operand::Nibble},
    Command{"The tremolo is always a sine here.", "Tremolo waveform", kWords22, kLines22,
            Key{Key::Extended{ExtendedSub::make(0x7)}}, Operand::Nibble},
    Command{std::nullopt, "Set pan", kWords23, kLines23, Key{Key::Effect{EffectCode::SetPan}}, Operand::Byte},
    Command{std::nullopt, "Panning slide", kWords24, kLines24, Key{Key::Effect{EffectCode::PanningSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Panbrello", kWords25, kLines25, Key{Key::Effect{EffectCode::Panbrello}}, Operand::Nibbles},
    Command{std::nullopt, "Coarse pan", kWords26, kLines26, Key{Key::Extended{ExtendedSub::make(0x8)}},
            Operand::Nibble},
    Command{std::nullopt, "Sample offset", kWords27, kLines27, Key{Key::Effect{EffectCode::SampleOffset}},
            Operand::Byte},
    Command{std::nullopt, "Key off", kWords28, kLines28, Key{Key::Effect{EffectCode::KeyOff}}, Operand::Byte},
    Command{std::nullopt, "Set envelope position", kWords29, kLines29,
            Key{Key::Effect{EffectCode::SetEnvelopePosition}}, Operand::Byte},
    Command{"Vantel has no Amiga filter to switch.", "Set filter", kWords30, kLines30,
            Key{Key::Extended{ExtendedSub::make(0x0)}}, Operand::Nibble},
    Command{"It rewrites the sample as it plays, which Vantel does not do.", "Invert loop", kWords31, kLines31,
            Key{Key::Extended{ExtendedSub::make(0xF)}}, Operand::Nibble},
    Command{std::nullopt, "Tremor", kWords32, kLines32, Key{Key::Effect{EffectCode::Tremor}}, Operand::Nibbles},
    Command{std::nullopt, "Retrigger + volume change", kWords33, kLines33, Key{Key::Effect{EffectCode::RetrigVolSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Retrigger", kWords34, kLines34, Key{Key::Extended{ExtendedSub::make(0x9)}}, Operand::Nibble},
    Command{std::nullopt, "Note cut", kWords35, kLines35, Key{Key::Extended{ExtendedSub::make(0xC)}}, Operand::Nibble},
    Command{std::nullopt, "Note delay", kWords36, kLines36, Key{Key::Extended{ExtendedSub::make(0xD)}},
            Operand::Nibble},
    Command{std::nullopt, "Position jump", kWords37, kLines37, Key{Key::Effect{EffectCode::PositionJump}},
            Operand::Byte},
    Command{std::nullopt, "Pattern break", kWords38, kLines38, Key{Key::Effect{EffectCode::PatternBreak}},
            Operand::Nibbles},
    Command{std::nullopt, "Set speed", kWords39, kLines39, Key{Key::Effect{EffectCode::SetSpeed}}, Operand::Byte},
    Command{std::nullopt, "Tempo slide", kWords40, kLines40, Key{Key::Effect{EffectCode::TempoSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Set global volume", kWords41, kLines41, Key{Key::Effect{EffectCode::SetGlobalVolume}},
            Operand::Byte},
    Command{std::nullopt, "Global volume slide", kWords42, kLines42, Key{Key::Effect{EffectCode::GlobalVolumeSlide}},
            Operand::Nibbles},
    Command{std::nullopt, "Pattern loop", kWords43, kLines43, Key{Key::Extended{ExtendedSub::make(0x6)}},
            Operand::Nibble},
    Command{std::nullopt, "Pattern delay", kWords44, kLines44, Key{Key::Extended{ExtendedSub::make(0xE)}},
            Operand::Nibble},
    Command{"Carried so the grid can show it; the engine has no surround.", "Sound control", kWords45, kLines45,
            Key{Key::Effect{EffectCode::SoundControl}}, Operand::Nibble},
    Command{std::nullopt, "Set level", kWords46, {}, Key{Key::Volume{VolCmd::None}}, Operand::Byte},
    Command{std::nullopt, "Volume slide down", kWords47, {}, Key{Key::Volume{VolCmd::VolSlideDown}}, Operand::Nibble},
    Command{std::nullopt, "Volume slide up", kWords48, {}, Key{Key::Volume{VolCmd::VolSlideUp}}, Operand::Nibble},
    Command{std::nullopt, "Fine slide down", kWords49, {}, Key{Key::Volume{VolCmd::FineVolDown}}, Operand::Nibble},
    Command{std::nullopt, "Fine slide up", kWords50, {}, Key{Key::Volume{VolCmd::FineVolUp}}, Operand::Nibble},
    Command{std::nullopt, "Vibrato speed", kWords51, {}, Key{Key::Volume{VolCmd::VibratoSpeed}}, Operand::Nibble},
    Command{std::nullopt, "Vibrato depth", kWords52, {}, Key{Key::Volume{VolCmd::VibratoDepth}}, Operand::Nibble},
    Command{std::nullopt, "Tone portamento", kWords53, {}, Key{Key::Volume{VolCmd::TonePorta}}, Operand::Nibble},
    Command{std::nullopt, "Pitch slide down", kWords54, {}, Key{Key::Volume{VolCmd::PitchSlideDown}}, Operand::Nibble},
    Command{std::nullopt, "Pitch slide up", kWords55, {}, Key{Key::Volume{VolCmd::PitchSlideUp}}, Operand::Nibble},
    Command{std::nullopt, "Set panning", kWords56, {}, Key{Key::Volume{VolCmd::SetPanning}}, Operand::Nibble},
    Command{std::nullopt, "Pan slide left", kWords57, {}, Key{Key::Volume{VolCmd::PanSlideLeft}}, Operand::Nibble},
    Command{std::nullopt, "Pan slide right", kWords58, {}, Key{Key::Volume{VolCmd::PanSlideRight}}, Operand::Nibble},
}};

namespace {

// Changes just the bytes A to Z, independently of the locale, so the bytes of a multi-byte UTF-8
// character pass through unchanged and the length stays the same.
std::string lowered_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not expanded again. The pattern must not be empty, since an empty one matches at every position
// and the loop would not end; the callers here pass literals. The replacement must not be a view
// into the text being edited.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The result is optional because 0 is a real digit value. Both cases are accepted, so F and f each
// give 15, while G gives none.
std::optional<int> hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

// The letter and, where the format names a sub-command by a digit, that digit.
std::optional<std::string> spell(EffectCode code, std::uint8_t param, TrackerFormat format) {
    // A missing letter means the format cannot write the command, and that absence travels through
    // Key::spelling to Command::spellable. The parameter takes part in both lookups: for the MOD
    // Extended command with 0x31 the letter is E and the naming digit 3, which gives "E3".
    const std::optional<char> letter = effect::symbol(code, param, format);
    if (!letter) return std::nullopt;
    std::string out(1, *letter);
    if (const auto nibble = effect::naming_nibble(code, param, format))
        out.push_back(vantel_dsp::formats::hex_digit(*nibble));
    return out;
}

}  // namespace

EffectClass Key::domain() const noexcept {
    namespace hl = vantel_dsp::formats::highlight;
    if (const auto* e = std::get_if<Effect>(&v))
        // The pattern's colours count sound control with pitch; the help files it with panning,
        // where surround belongs.
        return e->code == EffectCode::SoundControl ? EffectClass::Panning : hl::class_of(e->code, 0);
    // The sub-command number goes into the high nibble, where an extended command's parameter
    // carries it: 0xA becomes 0xA0. The value must fit one nibble, as the cast would drop higher
    // bits.
    if (const auto* x = std::get_if<Extended>(&v))
        return hl::class_of(EffectCode::Extended, static_cast<std::uint8_t>(x->sub.value << 4));
    // The branches above have returned for the other two alternatives, so the variant holds Volume
    // here. A further alternative would need its own branch before this line: std::get throws on a
    // mismatch, and in this noexcept function that ends the program.
    const VolCmd cmd = std::get<Volume>(v).cmd;
    // Set level is the plain volume, which the pattern's colours do not class.
    return cmd == VolCmd::None ? EffectClass::Volume : hl::class_of(cmd);
}

// No real cell is at hand, so a sample parameter is passed to choose among the letters. 0x11 has
// two non-zero nibbles and lies below 0x20, which makes Set speed ask for its speed spelling and
// not its tempo spelling. Sound control uses 0x91 instead.
std::optional<std::string> Key::spelling(TrackerFormat format) const {
    if (const auto* e = std::get_if<Effect>(&v))
        return spell(e->code, e->code == EffectCode::SoundControl ? 0x91 : 0x11, format);
    if (const auto* x = std::get_if<Extended>(&v)) {
        // The stored number follows the MOD and XM numbering, so the format is first asked whether
        // it has a counterpart at all. Only the presence of an answer counts here; the internal
        // number is what goes on to spell.
        if (!effect::extended_sub_from_internal(x->sub.value, format)) return std::nullopt;
        // This builds a whole parameter with the sub-command in the high nibble and 1 in the low
        // one: 0x3 gives 3 * 16 + 1 = 49, or 0x31. The largest, 0xF, gives 241 and still fits the
        // byte.
        return spell(EffectCode::Extended, static_cast<std::uint8_t>(x->sub.value * 16 + 1), format);
    }
    const VolCmd cmd = std::get<Volume>(v).cmd;
    // The order of these tests decides what each format offers. MOD has no volume column and
    // leaves at once, S3M gets past the Set level test but no further, and XM and IT reach the
    // letter lookup. Moving the S3M test above the Set level one would take the plain level away
    // from S3M.
    if (format == TrackerFormat::MOD) return std::nullopt;
    // A plain level is written as a number with no command letter, so a sample level stands in for
    // the spelling.
    if (cmd == VolCmd::None) return std::string("64");
    if (format == TrackerFormat::S3M) return std::nullopt;
    return std::string(1, vantel_dsp::formats::display::vol_cmd_letter(cmd));
}

// Nibble leaves the switch and shares the final return, which also covers a value outside the
// enumeration. The views returned refer to string literals and stay valid for the whole run.
std::string_view placeholder(Operand operand) noexcept {
    switch (operand) {
        case Operand::Nibbles: return "xy";
        case Operand::Byte: return "xx";
        case Operand::Nibble: break;
    }
    return "y";
}

// X and Y ignore the operand; Whole defers to it and gives xy, xx or y.
std::string_view mark_text(Mark mark, Operand operand) noexcept {
    switch (mark) {
        case Mark::X: return "x";
        case Mark::Y: return "y";
        case Mark::Whole: break;
    }
    return placeholder(operand);
}

// The selector wins over the mark when a line applies to one particular digit. Passing it through
// hex_value and back gives the label hex_digit's letter case, however the table wrote it. The test
// below is for presence, so a selector of '0' with value 0 is accepted, whereas a typing slip such
// as 'G' stops the program.
std::string Line::mark_label(Operand operand) const {
    if (!selector) return std::string(mark_text(mark, operand));
    const std::optional<int> value = hex_value(*selector);
    if (!value) vantel_core::fatal("a selector is a hex digit");
    return std::string(1, vantel_dsp::formats::hex_digit(static_cast<unsigned>(*value)));
}

std::string Line::text_for(Operand operand, TrackerFormat format) const {
    std::string out(text);
    // This uses the mark even when the line has a selector. "{cmd}" is untouched by this pass,
    // because its braces are not adjacent.
    replace_all(out, "{}", mark_text(mark, operand));
    if (reference) {
        // The caller should pass a line obtained from Command::lines, for a format that spells the
        // command; neither is checked here. A reference contributes a single letter without a
        // naming digit, so it suits main commands and not extended ones. The view handed to
        // replace_all points at the local letter and is used only during that call.
        const std::optional<char> letter = effect::symbol(reference->code, reference->param, format);
        if (!letter) vantel_core::fatal("a line only names a command the same format spells");
        replace_all(out, "{cmd}", std::string_view(&*letter, 1));
    }
    return out;
}

// Keeps table order and stores pointers to the lines, not copies. format_bit shifts 1 by the
// enumerator's value, so the masks agree with it only while MOD, S3M, XM and IT are numbered 0 to
// 3 in that order: IT then gives 1 << 3 = 8, which is kIt.
Command::Lines Command::lines(TrackerFormat format) const {
    Lines out;
    const std::uint8_t bit = format_bit(format);
    for (const Line& line : all_lines) {
        if ((line.formats & bit) == 0) continue;
        // The check comes before the write, so eight matching lines fit and a ninth stops the
        // program instead of running past the array. Lines of other formats have been skipped and
        // do not count.
        if (out.count == out.items.size()) vantel_core::fatal("a command shows at most eight lines in a format");
        out.items[out.count++] = &line;
    }
    return out;
}

// The comparison covers the kind of key as well as its value, so an effect and a volume command
// with equal numeric codes stay distinct. A key without a row gives null, which callers must
// handle.
const Command* find(const Key& key) noexcept {
    const auto at = std::find_if(COMMANDS.begin(), COMMANDS.end(), [&](const Command& c) { return c.key == key; });
    return at == COMMANDS.end() ? nullptr : &*at;
}

const Command* of_cell(std::uint8_t command, std::uint8_t param) noexcept {
    // Both ends are rejected before the cast: 0 and any number outside the known effect codes name
    // no command and give null.
    if (command == 0 || command >= effect::effect_code_count) return nullptr;
    const auto code = static_cast<EffectCode>(command);
    // Extended commands share one code, so the high nibble of the parameter selects the row and
    // the low nibble remains the operand: 0xC3 finds Note cut with operand 3. The shift cannot
    // exceed 15, and each of the sixteen values has a row. For other codes the parameter plays no
    // part.
    if (code == EffectCode::Extended)
        return find(Key{Key::Extended{ExtendedSub{static_cast<std::uint8_t>(param >> 4)}}});
    return find(Key{Key::Effect{code}});
}

FormatCommands for_format(TrackerFormat format) {
    FormatCommands out;
    // The write needs no bounds check because items is as long as COMMANDS. MOD ends up without
    // the volume-column rows and S3M with just Set level from among them.
    for (const Command& c : COMMANDS)
        if (c.spellable(format)) out.items[out.count++] = &c;
    return out;
}

// Input that is empty or all white space gives no query. This matters because an empty text is
// found in any string and would make every command answer, so queries should be built here and not
// by filling the struct directly.
std::optional<Query> Query::make(std::string_view typed) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const std::size_t first = typed.find_first_not_of(space);
    if (first == std::string_view::npos) return std::nullopt;
    // A non-space character is known to exist by now, so this search succeeds. For two spaces,
    // "Slide Up" and a newline, first is 2 and last is 9, and the 8 characters between become
    // "slide up". Spaces inside the text are kept.
    const std::size_t last = typed.find_last_not_of(space);
    return Query{lowered_ascii(typed.substr(first, last - first + 1))};
}

// The text must match as one unbroken piece: "slide up" finds Portamento up through a keyword, but
// "up slide" does not. Names and keywords are tried without regard to the format, so a command the
// format cannot spell may still answer; search the list from for_format to leave those out. Help
// lines and notes are not searched.
bool Query::answers(const Command& command, TrackerFormat format) const {
    if (lowered_ascii(command.name).find(text) != std::string::npos) return true;
    if (std::any_of(command.keywords.begin(), command.keywords.end(),
                    [&](std::string_view word) { return word.find(text) != std::string_view::npos; }))
        return true;
    // The spelling is matched together with its placeholder and in lower case, since command
    // letters are capitals. Note cut in XM becomes "ecy", so typing EC or ecy finds it, but EC3
    // does not, as the operand is a letter here and not a digit. Without a spelling the answer is
    // no.
    const std::optional<std::string> spelled = command.key.spelling(format);
    return spelled &&
           lowered_ascii(*spelled + std::string(placeholder(command.operand))).find(text) != std::string::npos;
}

}  // namespace vantel::effect_help::catalog
