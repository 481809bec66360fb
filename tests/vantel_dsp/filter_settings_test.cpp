/*
 * Checks the text form of module settings: what dump writes for a new module, what load accepts
 * and what it refuses. One table pairs each kind with its default text, and the first test derives
 * altered records from that text by cutting, repeating or adding fields. The second test loads
 * values outside their ranges and reads the limited ones back through dump.
 */
#include <gtest/gtest.h>

#include <string>

#include "vantel_dsp/modules/module.hpp"

namespace {

using namespace vantel_dsp::modules;
using K = ModuleDiscriminants;
using vantel_core::ids::ModuleId;

struct Saved {
    K kind;
    std::string text;
    // A field to leave out or repeat; empty for kinds without settings.
    std::string field;
};

// Each text must equal the dump of a newly created module, so a changed default or number format
// has to be changed here too.
const Saved kSaved[] = {
    {K::Lpf, "(cutoff:261.626)", "cutoff"},
    {K::Hpf, "(cutoff:261.626)", "cutoff"},
    {K::ButterworthLpf, "(cutoff:261.626,res:0.1)", "res"},
    {K::KeyPoly, "(max_voices:8)", "max_voices"},
    {K::Clipper, "(knee:1.0,softness:0.5,section:Closed)", "section"},
    {K::Headroom, "(ceiling:1.0)", "ceiling"},
    {K::Delay, "(delay_time:0.25,feedback:0.4,dry_wet:0.5,soft_clip:true)", "soft_clip"},
    {K::Unison, "(count:3,detune:0.01,spread:Equal)", "spread"},
    {K::StereoUnison, "(count:3,detune:0.01,spread:1.0)", "detune"},
    {K::Stack, "(channels:1,voices:One,unison:1)", "voices"},
    {K::Fold, "(voices:true,unison:true,channels:false)", "channels"},
    {K::VoiceFold, "()", ""},
    {K::UnisonFold, "()", ""},
};

// The saved text with `field` and its value cut out.
std::string without(const std::string& text, const std::string& field) {
    // The field has to occur in the text, and its value has to be free of commas and parentheses,
    // because the first of these ends the cut.
    const auto at = text.find(field + ":");
    auto end = text.find_first_of(",)", at);
    if (text[end] == ',') ++end;
    std::string out = text.substr(0, at) + text.substr(end);
    // Cutting the last field leaves the comma before it: without res, "(cutoff:261.626,)" becomes
    // "(cutoff:261.626)".
    if (out.size() > 2 && out[out.size() - 2] == ',') out.erase(out.size() - 2, 1);
    return out;
}

TEST(FilterSettings, SavedFormsAndTheirReading) {
    for (const auto& s : kSaved) {
        SCOPED_TRACE(s.text);
        Module m = Module::create(s.kind, ModuleId{1});
        EXPECT_EQ(m.dump(), s.text);
        EXPECT_TRUE(m.load(s.text).ok());
        EXPECT_EQ(m.dump(), s.text);
        // An unknown field is skipped, even with a list as its value. For kinds without settings
        // the comma is left out, giving "(other:[1,2])".
        EXPECT_TRUE(
            m.load("(" + s.text.substr(1, s.text.size() - 2) + (s.field.empty() ? "" : ",") + "other:[1,2])").ok());
        if (s.field.empty()) {
            EXPECT_FALSE(m.load("(x:1) junk").ok());
            continue;
        }
        const auto missing = m.load(without(s.text, s.field));
        ASSERT_FALSE(missing.ok());
        EXPECT_NE(missing.error().message.find("missing field `" + s.field + "`"), std::string::npos)
            << missing.error().message;
        const std::string value = s.text.substr(s.text.find(s.field + ":"));
        // The field goes in front of the full record, so for res the text reads
        // "(res:0.1,cutoff:261.626,res:0.1)".
        const auto twice = m.load("(" + value.substr(0, value.find_first_of(",)")) + "," + s.text.substr(1));
        ASSERT_FALSE(twice.ok());
        EXPECT_NE(twice.error().message.find("duplicate field `" + s.field + "`"), std::string::npos)
            << twice.error().message;
        EXPECT_EQ(m.dump(), s.text) << "a refused record leaves the settings as they were";
    }
}

TEST(FilterSettings, ReadValuesAreClamped) {
    struct Case {
        K kind;
        std::string in;
        std::string out;
    };
    // Whole numbers are accepted for fractional settings, and dump writes them with a decimal
    // point: cutoff 5 is raised to the lower limit and comes back as 20.0.
    const Case cases[] = {
        {K::Lpf, "(cutoff:5)", "(cutoff:20.0)"},
        {K::ButterworthLpf, "(cutoff:90000,res:0)", "(cutoff:20000.0,res:0.1)"},
        {K::KeyPoly, "(max_voices:40)", "(max_voices:32)"},
        {K::Clipper, "(knee:2,softness:-1,section:Open(Tail))", "(knee:1.0,softness:0.0,section:Open(Tail))"},
        {K::Delay, "(delay_time:10,feedback:1,dry_wet:2,soft_clip:false)",
         "(delay_time:4.0,feedback:0.99,dry_wet:1.0,soft_clip:false)"},
        {K::Unison, "(count:40,detune:0.5,spread:Prime)", "(count:32,detune:0.1,spread:Prime)"},
        {K::StereoUnison, "(count:20,detune:0.01,spread:2.0)", "(count:16,detune:0.01,spread:1.0)"},
        {K::Stack, "(channels:5,voices:Sixteen,unison:0)", "(channels:2,voices:Sixteen,unison:1)"},
    };
    for (const auto& c : cases) {
        Module m = Module::create(c.kind, ModuleId{1});
        ASSERT_TRUE(m.load(c.in).ok()) << c.in;
        EXPECT_EQ(m.dump(), c.out);
    }
    Module stack = Module::create(K::Stack, ModuleId{1});
    // An unknown name is refused rather than clamped, and the message names the accepted
    // `Sixteen`.
    const auto bad = stack.load("(channels:1,voices:Nine,unison:1)");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message.find("`Sixteen`"), std::string::npos) << bad.error().message;
    Module unison = Module::create(K::Unison, ModuleId{1});
    EXPECT_FALSE(unison.load("(count:3,detune:0.01,spread:Wide)").ok());
}

}  // namespace
