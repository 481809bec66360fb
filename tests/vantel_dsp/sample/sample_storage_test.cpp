// Saving and loading stored entries in real folders, the loader, and hostile entries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "vantel_dsp/sample/base64.hpp"
#include "vantel_dsp/sample/codec.hpp"
#include "vantel_dsp/sample/loader.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"
#include "vantel_dsp/sample/slot_table.hpp"

namespace {
using namespace vantel_dsp::sample;
using namespace vantel_dsp::sample::registry;
using namespace vantel_dsp::sample::storage;
using sample_fixtures::tone;
using vantel_core::ids::ModuleId;
using vantel_test::TempDir;
namespace fs = std::filesystem;

// Makes the missing parent folders first, since an ofstream does not. The stream is a temporary,
// so it is flushed and closed before the function returns and the file can be read at once.
void write(const fs::path& p, const codec::Bytes& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A load's outcome together with the progress values reported on the way, so tests can check both.
struct Loaded {
    SampleEntry entry;
    std::vector<float> progress;
    vantel_core::Result<Decoded> result;
};

// Collects each progress report in order before handing over the list with the result.
Loaded load(const SampleEntry& e, const fs::path& dir) {
    std::vector<float> seen;
    auto r = load_entry(e, dir, [&](float f) { seen.push_back(f); });
    return Loaded{e, std::move(seen), std::move(r)};
}

// Hashes the sample's own values and gives every entry id 1, so a test that stores two at once
// sets another id on the second.
SampleEntry entry_of(const data::SampleData& d, std::string name = "Kick 01") {
    return SampleEntry::from_sample(EntryId{1}, hash_sample_data(d.samples), std::move(name), d);
}

// Save, load, save, load of a flat table holding an F32 sample stored as WAV leaves every slot
// playable, for every storage mode.
TEST(SampleStorage, SaveLoadSaveLoadKeepsEverySlotPlayable) {
    for (StorageMode mode : {StorageMode::Embed, StorageMode::Unpack, StorageMode::External}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir tmp;
        // The project folder does not exist yet; storing has to make it when a mode needs it.
        const fs::path dir = tmp.path() / "song";
        SampleRegistry reg;
        const auto sample = tone(300, 1, data::BitDepth::F32).into_arc();
        const fs::path source = tmp.path() / "kick.wav";
        write(source, codec::encode_wav(*sample));
        for (int s = 0; s < 3; ++s) reg.register_slot(ModuleId{5}, sample, "Kick 01");
        // Slots alone don't give a module an entry of its own, so the mode and codec could not be
        // set through module 5. Module 6 registers the same audio, joins the entry and is the
        // handle for both settings.
        reg.register_sample(ModuleId{6}, sample, "Kick 01", source.string());
        reg.set_storage_mode(ModuleId{6}, mode);
        reg.set_codec_pref(ModuleId{6}, CodecPref::Wav);
        slot_table::SlotTable table;
        for (int s = 0; s < 3; ++s) table.slots.push_back(slot_table::Slot::make("k", sample));
        const slot_table::SlotConfig live{
            slot_table::SlotConfig::Flat{std::make_shared<const slot_table::SlotTable>(table)}};
        auto hash_of = [&reg](const data::SampleData& d) { return reg.hash_of(d); };
        slot_table::SlotConfigDto dto = live.to_dto(hash_of);

        // The second round stores what the first one loaded, so an identity or a sample lost in
        // one pass shows in the next.
        for (int round = 0; round < 2; ++round) {
            const auto saved = store_samples(dir, reg.entries_for_save());
            // Three slots and one module share the audio, so a single entry is stored.
            ASSERT_EQ(saved.size(), 1u);
            SampleRegistry next;
            for (const SampleEntry& e : saved) {
                auto l = load(e, dir);
                ASSERT_TRUE(l.result.ok()) << l.result.error().message;
                // The entry is restored with its saved hash, which the slots below use to find the
                // decoded data.
                next.restore_entry(e, std::move(l.result.value().data).into_arc());
            }
            const slot_table::SlotConfig restored = dto.restore([&](ContentHash h) { return next.sample_by_hash(h); });
            for (const auto& slot : restored.slots()) EXPECT_TRUE(slot.playable());
            // The stored 16-bit sample keeps the hash its slots name.
            dto = restored.to_dto([&next](const data::SampleData& d) { return next.hash_of(d); });
            // Compared with the hash of the float values from the start, before a save touched
            // them.
            EXPECT_EQ(dto.slots()[0].sample, hash_sample_data(sample->samples));
            // Done last, as the save table above still had to take its hashes from next.
            reg = std::move(next);
        }
    }
}

TEST(SampleStorage, EveryCodecRoundTripsUnpackedAndEmbedded) {
    const auto sample = tone(5000, 2, data::BitDepth::I16).into_arc();
    for (CodecPref pref : {CodecPref::Auto, CodecPref::Wav, CodecPref::Zstd, CodecPref::Flac, CodecPref::OggVorbis}) {
        for (StorageMode mode : {StorageMode::Embed, StorageMode::Unpack}) {
            SCOPED_TRACE(static_cast<int>(pref) * 10 + static_cast<int>(mode));
            TempDir tmp;
            SampleEntry e = entry_of(*sample);
            e.codec_pref = pref;
            e.storage_mode = mode;
            // The loop is set on the entry, not on the sample, so a loop found after loading must
            // have come from the entry's fields.
            e.loop_mode = data::LoopMode::Forward;
            e.loop_start = 100;
            e.loop_end = 4000;
            const auto saved = store_samples(tmp.path(), {{e, sample}});
            ASSERT_EQ(saved.size(), 1u);
            const bool unpacked = std::holds_alternative<SampleStorage::External>(saved[0].storage.v);
            EXPECT_EQ(unpacked, mode == StorageMode::Unpack);
            auto l = load(saved[0], tmp.path());
            ASSERT_TRUE(l.result.ok()) << l.result.error().message;
            const data::SampleData& d = l.result->data;
            // Lossless codecs give every frame back; the lossy one about as many.
            if (pref == CodecPref::OggVorbis)
                EXPECT_NEAR(static_cast<double>(d.frames), 5000.0, 256.0);
            else
                EXPECT_EQ(d.frames, 5000u);
            EXPECT_EQ(d.channels, 2);
            ASSERT_TRUE(d.loop);
            // The window begins right after the decoded frames. For Vorbis those may differ from
            // 5000, so it is compared with the actual count.
            EXPECT_EQ(d.loop->window, d.frames);
            // An unpacked file reports 0.2 and an embedded one 0.4, one report each for these
            // whole-buffer decodes.
            EXPECT_EQ(l.progress, unpacked ? std::vector<float>{0.2f} : std::vector<float>{0.4f});
            EXPECT_EQ(l.result->ogg_bytes.has_value(), pref == CodecPref::OggVorbis);
            if (pref == CodecPref::OggVorbis) {
                // Saved again, the kept stream is stored as it came.
                SampleEntry again = saved[0];
                // Handing the stream back through the entry avoids a second lossy encode, which
                // would lose a little more on each save. Embedding it makes the stored bytes easy
                // to compare as base64.
                again.ogg_bytes = l.result->ogg_bytes;
                again.storage_mode = StorageMode::Embed;
                const auto resaved = store_samples(tmp.path(), {{again, sample}});
                EXPECT_EQ(std::get<SampleStorage::Embedded>(resaved[0].storage.v).data,
                          base64::encode(*l.result->ogg_bytes));
            }
        }
    }
}

// An entry of an earlier save that names rel as its unpacked file. Its audio and name don't matter
// to the clean-up, which goes by the path.
SampleEntry unpacked_at(std::string rel, std::uint64_t id) {
    SampleEntry e = entry_of(tone(8, 1), "old");
    e.entry_id = EntryId{id};
    e.storage = SampleStorage{SampleStorage::External{SampleCodec{SampleCodec::RawWav{}}, std::move(rel)}};
    return e;
}

TEST(SampleStorage, OnlyFilesTheReplacedProjectNamedAreRemoved) {
    TempDir tmp;
    const fs::path samples = tmp.path() / "samples";
    // The user's own files, some of them shaped like the program's.
    const char* users[] = {"kick.wav", "vocals_20240115.wav", "take_00000001.wav", "drums_12345678.ogg"};
    for (const char* name : users) write(samples / name, {1, 2, 3});
    fs::create_directories(samples / "takes");
    // Files the replaced project named: one the new save drops, one it keeps by reference, one a
    // user replaced with a folder, and one named from outside the folder.
    write(samples / "Old_Snare_0000abcd.flac", {1, 2, 3});
    write(samples / "Kept_Ref_00000001.wav", {1, 2, 3});
    fs::create_directories(samples / "Now_A_Folder_00000002.wav");
    write(tmp.path() / "outside.wav", {1, 2, 3});
    const std::vector<SampleEntry> previous{
        unpacked_at("samples/Old_Snare_0000abcd.flac", 1), unpacked_at("samples/Kept_Ref_00000001.wav", 2),
        unpacked_at("samples/Now_A_Folder_00000002.wav", 3), unpacked_at("samples/../outside.wav", 4)};

    const auto sample = tone(64, 1).into_arc();
    SampleEntry e = entry_of(*sample);
    e.codec_pref = CodecPref::Wav;
    SampleEntry ref = entry_of(*sample, "ref");
    // Shares its audio with the other entry, so a separate id keeps the two apart. In External
    // mode its source path is kept as a reference and no new file is written for it.
    ref.entry_id = EntryId{2};
    ref.storage_mode = StorageMode::External;
    ref.source_path = "samples/Kept_Ref_00000001.wav";
    const auto saved = store_samples(tmp.path(), {{e, sample}, {ref, sample}});
    // Storing removes nothing: the project that names the new files is not written yet.
    EXPECT_TRUE(fs::exists(samples / "Old_Snare_0000abcd.flac"));
    // The stored path is relative to the project folder and built from the name, the low 32 bits
    // of the hash and the extension.
    const auto& ext = std::get<SampleStorage::External>(saved[0].storage.v);
    EXPECT_EQ(ext.path, sample_rel_path("Kick 01", hash_sample_data(sample->samples).low32(), "wav"));
    EXPECT_TRUE(fs::exists(tmp.path() / ext.path));
    EXPECT_EQ(std::get<SampleStorage::FileRef>(saved[1].storage.v).path, "samples/Kept_Ref_00000001.wav");

    // Of the four files the earlier entries name, one goes. The snare is named by nothing in the
    // new save, while the second is still referenced, the third is a folder and the fourth
    // resolves outside the samples folder. The user's files match the naming pattern but no
    // earlier entry names them, so the pattern alone is not enough to remove a file.
    EXPECT_EQ(remove_orphans(tmp.path(), previous, saved), 1u);
    EXPECT_FALSE(fs::exists(samples / "Old_Snare_0000abcd.flac"));
    for (const char* name : users) EXPECT_TRUE(fs::exists(samples / name)) << name;
    EXPECT_TRUE(fs::exists(samples / "takes"));
    EXPECT_TRUE(fs::exists(samples / "Kept_Ref_00000001.wav"));
    EXPECT_TRUE(fs::exists(samples / "Now_A_Folder_00000002.wav"));
    EXPECT_TRUE(fs::exists(tmp.path() / "outside.wav"));
    EXPECT_TRUE(fs::exists(tmp.path() / ext.path));
    // A save over no earlier project removes nothing, however the files are named.
    EXPECT_EQ(remove_orphans(tmp.path(), {}, {}), 0u);
    EXPECT_TRUE(fs::exists(tmp.path() / ext.path));

    // A save without samples makes nothing.
    TempDir empty;
    EXPECT_TRUE(store_samples(empty.path(), {}).empty());
    EXPECT_FALSE(fs::exists(empty.path() / "samples"));
    // The form is a sanitised stem, an underscore, eight lower-case hex digits and a known
    // extension. The three refusals are a space in the stem, upper-case digits and an empty stem.
    EXPECT_TRUE(is_sample_file_name("My_Kick_000000ff.ogg"));
    EXPECT_FALSE(is_sample_file_name("my kick_000000ff.ogg"));
    EXPECT_FALSE(is_sample_file_name("kick_000000FF.wav"));
    EXPECT_FALSE(is_sample_file_name("_000000ff.wav"));
}

// Reads the raw bytes up to the end, following a link if p is one; a file that can't be opened
// gives an empty string.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sample file is written through a temporary of its own (never a name a user or a link can
// hold), renamed over the target; temporaries a killed writer left are swept.
TEST(SampleStorage, SampleFilesAreWrittenThroughExclusiveTemporaries) {
    TempDir tmp;
    const auto sample = tone(64, 1).into_arc();
    SampleEntry e = entry_of(*sample);
    e.codec_pref = CodecPref::Wav;
    const fs::path target = sample_full_path(tmp.path(), e.name, e.hash.low32(), "wav");
    const fs::path outside = tmp.path() / "outside.txt";
    std::ofstream(outside) << "precious";
    fs::create_directories(target.parent_path());
    // A link where an older writer put its temporary, and a user's file of the same shape.
    fs::create_symlink(outside, fs::path(target).concat(".tmp"));
    const fs::path users = fs::path(target).replace_extension("flac.tmp");
    std::ofstream(users) << "mine";
    // Temporaries of a process that has ended and of this one, which still runs.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const fs::path stale = fs::path(target).concat("." + std::to_string(gone) + ".3.tmp");
    // Belongs to another sample, so the sweep has to cover the folder and not just the file being
    // saved.
    const fs::path other_stale =
        fs::path(target).replace_filename("Other_0000beef.ogg." + std::to_string(gone) + ".0.tmp");
    // Carries the id of this running process. It could belong to a save still going on, so it must
    // stay.
    const fs::path live = fs::path(target).concat("." + std::to_string(::getpid()) + ".999999.tmp");
    for (const fs::path& p : {stale, other_stale, live}) std::ofstream(p) << "half";

    const auto saved = store_samples(tmp.path(), {{e, sample}});
    ASSERT_TRUE(std::holds_alternative<SampleStorage::External>(saved[0].storage.v));
    EXPECT_EQ(text_of(outside), "precious");
    EXPECT_TRUE(fs::is_symlink(fs::path(target).concat(".tmp")));
    EXPECT_EQ(text_of(users), "mine");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(other_stale));
    EXPECT_TRUE(fs::exists(live));
    const std::string written = text_of(target);
    // The file at the final name decodes, so the rename happened after the content was complete.
    EXPECT_TRUE(codec::decode_wav(codec::Bytes(written.begin(), written.end())).ok());

    // A link in the target's place is replaced, never written through.
    fs::remove(target);
    // Now the link sits at the final name itself. A rename replaces the link, whereas opening the
    // name would write into the file it points to.
    fs::create_symlink(outside, target);
    (void)store_samples(tmp.path(), {{e, sample}});
    EXPECT_EQ(text_of(outside), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    // Only the target and the files put there before remain: no temporary of this save.
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(target.parent_path())) names.push_back(f.path().filename().string());
    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{target.filename().string(), fs::path(target).concat(".tmp").filename().string(),
                                      live.filename().string(), users.filename().string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// Links in the project's folder are followed only while they stay inside it.
TEST(SampleStorage, LinksAreFollowedOnlyInsideTheProjectFolder) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "song";
    const auto sample = tone(300, 1);
    write(tmp.path() / "outside.wav", codec::encode_wav(sample));
    write(dir / "takes" / "inside.wav", codec::encode_wav(sample));
    fs::create_directories(dir / "samples");
    fs::create_symlink(tmp.path() / "outside.wav", dir / "samples" / "out_00000001.wav");
    fs::create_symlink(dir / "takes" / "inside.wav", dir / "samples" / "in_00000002.wav");
    // A link in the middle of a path: up/outside.wav has no dots in it and looks like a path
    // inside the project until the folder is resolved.
    fs::create_symlink(tmp.path(), dir / "up");
    auto external = [&](std::string name) {
        SampleEntry e = entry_of(sample);
        e.storage = SampleStorage{SampleStorage::External{SampleCodec{SampleCodec::RawWav{}}, "samples/" + name}};
        return e;
    };
    // Unlike an External entry, which must name a file directly in samples, a reference may point
    // to any place in the project or give an absolute path.
    auto file_ref = [&](std::string path) {
        SampleEntry e = entry_of(sample);
        e.storage = SampleStorage{SampleStorage::FileRef{std::move(path)}};
        return e;
    };
    const struct {
        SampleEntry entry;
        std::string refused;  // empty: loads
    } cases[] = {
        {external("out_00000001.wav"), "the sample file 'samples/out_00000001.wav' leads outside the project's folder"},
        {external("in_00000002.wav"), ""},
        {file_ref("up/outside.wav"), "the sample file 'up/outside.wav' leads outside the project's folder"},
        {file_ref("takes/inside.wav"), ""},
        // The user's own file, named as such.
        {file_ref((tmp.path() / "outside.wav").string()), ""},
    };
    // The same outside.wav is refused through a link and accepted by its absolute path, so what
    // counts is how the entry names it, not the file itself.
    for (const auto& c : cases) {
        auto l = load(c.entry, dir);
        if (c.refused.empty()) {
            EXPECT_TRUE(l.result.ok()) << l.result.error().message;
        } else {
            ASSERT_FALSE(l.result.ok());
            EXPECT_EQ(l.result.error().message, c.refused);
        }
    }
}

TEST(SampleStorage, UnwritableFoldersEmbedAndFailedEntriesGoBackUnchanged) {
    TempDir tmp;
    // The data folder is a file: no samples folder can be made.
    write(tmp.path() / "song", {1});
    const auto sample = tone(64, 1).into_arc();
    SampleEntry e = entry_of(*sample);
    SampleEntry broken = entry_of(*sample, "broken");
    broken.entry_id = EntryId{7};
    broken.storage =
        SampleStorage{SampleStorage::External{SampleCodec{SampleCodec::RawWav{}}, "samples/gone_00000001.wav"}};
    // The second pair has no audio, as for an entry that failed to load. It comes back equal to
    // what went in, storage included, so a file that is missing today can still be found by a
    // later load.
    const auto saved = store_samples(tmp.path() / "song", {{e, sample}, {broken, nullptr}});
    EXPECT_TRUE(std::holds_alternative<SampleStorage::Embedded>(saved[0].storage.v));
    EXPECT_EQ(saved[1], broken);

    SampleEntry nosource = entry_of(*sample);
    // This save goes to a usable folder, so the cause is the missing source path: with nothing to
    // point to, the audio is embedded instead of lost.
    nosource.storage_mode = StorageMode::Absolute;
    EXPECT_TRUE(
        std::holds_alternative<SampleStorage::Embedded>(store_samples(tmp.path(), {{nosource, sample}})[0].storage.v));
}

// A save that can't write its samples still saves them embedded: the failure is a warning.
TEST(SampleStorage, SamplesThatCantBeWrittenAreLoggedAsWarnings) {
    const auto sample = tone(64, 1).into_arc();
    SampleEntry e = entry_of(*sample);
    e.codec_pref = CodecPref::Wav;
    struct Case {
        std::string what;
        // Prepares the obstacle inside a fresh temporary folder and returns the data folder to
        // save into, so the cases don't disturb each other.
        std::function<fs::path(const fs::path&)> data_dir;  // made in the given folder
        std::string text;
    };
    const std::vector<Case> cases{
        {"the data folder is a file",
         [](const fs::path& tmp) {
             write(tmp / "song", {1});
             return tmp / "song";
         },
         "Failed to create samples dir: "},
        {"the sample's name is taken by a folder",
         [&](const fs::path& tmp) {
             // The samples folder can be made here, but a file can't be renamed over an existing
             // folder, so the failure comes one step later than in the first case.
             fs::create_directories(fs::path(sample_full_path(tmp, e.name, e.hash.low32(), "wav")));
             return tmp;
         },
         "Failed to write sample '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path dir = c.data_dir(tmp.path());
        // The save runs in a child process so that its log output can be captured. An assertion
        // failing there would not reach this process, so a wrong storage kind is reported as exit
        // code 3.
        auto run = vantel_test::run_in_child([&] {
            const auto saved = store_samples(dir, {{e, sample}});
            if (!std::holds_alternative<SampleStorage::Embedded>(saved[0].storage.v)) std::_Exit(3);
        });
        ASSERT_TRUE(run.exited(0)) << run.out;
        // The level and the source file are checked apart from the text, and no line may say
        // ERROR, because the audio was still saved.
        EXPECT_NE(run.out.find(" WARN vantel::tasks: storage.cpp:"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
    }
}

TEST(SampleStorage, FileRefsLoadFromTheDataFolderOrTheirAbsolutePath) {
    TempDir tmp;
    const auto sample = tone(800, 1);
    // The folder is refs and not samples, which a relative reference may use as long as it stays
    // in the project.
    write(tmp.path() / "refs" / "a.wav", codec::encode_wav(sample));
    SampleEntry e = entry_of(sample);
    e.storage = SampleStorage{SampleStorage::FileRef{"refs/a.wav"}};
    auto rel = load(e, tmp.path());
    ASSERT_TRUE(rel.result.ok()) << rel.result.error().message;
    EXPECT_EQ(rel.result->data.frames, 800u);
    // The first report is the 0.2 of an unpacked file; the later ones follow the packets read, so
    // the last falls a little short of 1.
    EXPECT_EQ(rel.progress.front(), 0.2f);
    EXPECT_GT(rel.progress.back(), 0.9f);  // the header is in no packet
    EXPECT_LE(rel.progress.back(), 1.0f);
    e.storage = SampleStorage{SampleStorage::FileRef{(tmp.path() / "refs" / "a.wav").string()}};
    // The project folder does not exist, which shows that an absolute reference is not joined to
    // it.
    EXPECT_TRUE(load(e, "/nonexistent").result.ok());
    e.storage = SampleStorage{SampleStorage::FileRef{(tmp.path() / "missing.wav").string()}};
    EXPECT_EQ(load(e, tmp.path()).result.error().message,
              "I/O error: No such file or directory (" + (tmp.path() / "missing.wav").string() + ")");
}

TEST(SampleStorage, HostileEntriesFailWithPlainTexts) {
    TempDir tmp;
    const auto sample = tone(64, 1);
    const std::string wav64 = base64::encode(codec::encode_wav(sample));
    // Wraps any text as the embedded data of an entry for the 64-frame tone, so that a case
    // changes one thing at a time.
    auto embedded = [&](SampleCodec c, std::string text) {
        SampleEntry e = entry_of(sample);
        e.storage = SampleStorage{SampleStorage::Embedded{std::move(c), std::move(text)}};
        return e;
    };
    const SampleCodec wav{SampleCodec::RawWav{}};
    // A valid WAV one level above the project folder used below. If ../secret.wav were followed it
    // would load, so the failure has to come from the path check and not from a missing file.
    write(tmp.path() / "secret.wav", codec::encode_wav(sample));
    struct Case {
        std::string what;
        SampleEntry entry;
        std::string starts;
    };
    std::vector<Case> cases;
    cases.push_back({"damaged base64", embedded(wav, "AAA*"), "base64 decode: "});
    {
        // The cases hold copies of e. Each fault is put right before the next is set, so an error
        // can be matched to one field.
        SampleEntry e = embedded(wav, wav64);
        e.channels = 0;
        cases.push_back({"channels 0", e, "the entry has no channels"});
        e.channels = 1;
        e.sample_rate = 0;
        cases.push_back({"rate 0", e, "the entry's sample rate is 0"});
        e.sample_rate = 44100;
        e.frames = std::uint64_t{1} << 40;
        cases.push_back({"frames 2^40", e, "1099511627776 frames of 1 channels are more"});
    }
    {
        // A zstd bomb: 64 MiB of zeros for an entry of 2^27 frames x 4 channels (past the limit).
        const data::SampleData zeros =
            data::SampleData::from_values(std::vector<float>(16u << 20, 0.0f), 1, 44100, data::BitDepth::F32);
        // The floats take 16 Mi * 4 bytes = 64 MiB but compress to very little. The entry claims
        // 2^27 * 4 = 2^29 values, and the expected message names these counts, so the entry is
        // refused by its own numbers.
        SampleEntry e = embedded(SampleCodec{SampleCodec::Zstd{3}}, base64::encode(codec::encode_zstd(zeros, 3)));
        e.frames = std::uint64_t{1} << 27;
        e.channels = 4;
        cases.push_back({"zstd bomb", e, "134217728 frames of 4 channels are more"});
    }
    // These are refused by the form of the path, before a file is looked for: parent steps, an
    // absolute path, no file name, and a folder below samples.
    for (const char* path : {"samples/../secret.wav", "../secret.wav", "samples/", "/etc/passwd", "samples/a/b.wav"}) {
        SampleEntry e = entry_of(sample);
        e.storage = SampleStorage{SampleStorage::External{wav, path}};
        cases.push_back(
            {path, e, "the sample file '" + std::string(path) + "' is not a file of the project's samples folder"});
    }
    {
        SampleEntry e = entry_of(sample);
        e.storage = SampleStorage{SampleStorage::FileRef{"../secret.wav"}};
        cases.push_back(
            {"FileRef outside", e, "the referenced file '../secret.wav' lies outside the project's folder"});
        // The form of this path is right, so it passes the check above and fails at reading, with
        // the full path in the message.
        e.storage = SampleStorage{SampleStorage::External{wav, "samples/missing_00000000.wav"}};
        cases.push_back(
            {"missing file", e, "read " + (tmp.path() / "song" / "samples" / "missing_00000000.wav").string() + ": "});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto l = load(c.entry, tmp.path() / "song");
        ASSERT_FALSE(l.result.ok());
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test; what follows may depend on the system or a library.
        EXPECT_EQ(l.result.error().message.rfind(c.starts, 0), 0u) << l.result.error().message;
    }

    // A loop past the end is dropped; the sample still loads.
    SampleEntry loop = embedded(wav, wav64);
    // The tone has 64 frames, so an end of 500 lies outside it, and the sustain loop from 5 to 5
    // is empty. Either one is dropped without failing the load.
    loop.loop_mode = data::LoopMode::Forward;
    loop.loop_start = 10;
    loop.loop_end = 500;
    loop.sustain_loop_mode = data::LoopMode::PingPong;
    loop.sustain_loop_start = 5;
    loop.sustain_loop_end = 5;
    auto l = load(loop, tmp.path());
    ASSERT_TRUE(l.result.ok());
    EXPECT_FALSE(l.result->data.loop);
    EXPECT_FALSE(l.result->data.sustain_loop);
}

TEST(SampleStorage, DecodedStreamsAreCutToTheEntrysFrames) {
    const auto sample = tone(4100, 1);
    SampleEntry e = entry_of(sample);
    auto flac = decode_with_entry(codec::encode_flac(sample), SampleCodec{SampleCodec::Flac{data::BitDepth::I16}}, e);
    ASSERT_TRUE(flac.ok()) << flac.error().message;
    // With the entry's count equal to the stream's, nothing may be cut off.
    EXPECT_EQ(flac->data.frames, 4100u);
    EXPECT_EQ(flac->data.samples.size(), 4100u);
    e.frames = 4000;
    auto z = decode_with_entry(codec::encode_zstd(sample, 3), SampleCodec{SampleCodec::Zstd{3}}, e);
    ASSERT_TRUE(z.ok());
    EXPECT_EQ(z->data.frames, 4000u);
    // An overview over the uncut 4100 frames would use buckets of 8 and have 513 of them, so 572
    // shows that the cut came first.
    EXPECT_EQ(z->data.overview().levels[0].size(), 572u);  // of the kept 4000 frames, in buckets of 7
}

// ---- the loader ----

TEST(SampleLoader, LimitsChannelsAndDepths) {
    TempDir tmp;
    const fs::path wav = tmp.path() / "tone.wav";
    write(wav, codec::encode_wav(tone(1000, 2)));
    const auto size = fs::file_size(wav);
    std::vector<float> seen;
    // The limit is the file's exact size, which is still allowed; one byte less is refused further
    // down with both numbers in the text.
    auto ok = loader::load_sample_with_progress(wav, size, [&](float f) { seen.push_back(f); });
    ASSERT_TRUE(ok.ok()) << ok.error().message();
    EXPECT_EQ(ok->channels, 2);
    EXPECT_EQ(ok->frames, 1000u);
    EXPECT_EQ(ok->source_bit_depth, data::BitDepth::I16);
    ASSERT_FALSE(seen.empty());
    // Progress may stay level but must not go back, and must not pass 1.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), 1.0f);
    EXPECT_EQ(loader::load_sample(wav, size - 1).error().message(),
              "File too large: " + std::to_string(size) + " bytes (max " + std::to_string(size - 1) + ")");

    const fs::path six = tmp.path() / "surround";  // no extension: found by content
    write(six, codec::encode_wav(tone(100, 6)));
    // The content is a valid WAV and well under the size limit, so the channel count is the one
    // reason left to refuse it.
    EXPECT_EQ(loader::load_sample(six, 1 << 20).error().message(), "Too many channels: 6 (max 2)");

    const fs::path ogg = tmp.path() / "tone.ogg";
    write(ogg, codec::encode_ogg_vorbis(tone(3000, 1), 5));
    auto vorbis = loader::load_sample(ogg, 1 << 20);
    ASSERT_TRUE(vorbis.ok()) << vorbis.error().message();
    EXPECT_EQ(vorbis->source_bit_depth, data::BitDepth::F32);  // states no depth

    const fs::path empty = tmp.path() / "empty.wav";
    // A file of no bytes has no format to recognise, whatever its extension says. It fails before
    // any progress is reported.
    write(empty, {});
    std::vector<float> none;
    auto zero = loader::load_sample_with_progress(empty, 10, [&](float f) { none.push_back(f); });
    EXPECT_EQ(zero.error().message().rfind("Unsupported format: ", 0), 0u) << zero.error().message();
    EXPECT_TRUE(none.empty());
    // Here the path is the folder itself, which is turned down as such before its size or format
    // matters.
    EXPECT_EQ(loader::load_sample(tmp.path(), 10).error().message(),
              "I/O error: not a regular file (" + tmp.path().string() + ")");
}

}  // namespace
