// The registry's bookkeeping, the entry's saved form and the sample file names.
#include <gtest/gtest.h>

#include "support/expect_fatal.hpp"
#include "vantel_core/notation/notation.hpp"
#include "vantel_dsp/sample/registry.hpp"
#include "vantel_dsp/sample/sample_fixtures.hpp"

namespace {
using namespace vantel_dsp::sample::registry;
using sample_fixtures::counting;
using sample_fixtures::shared;
using vantel_core::ids::ModuleId;
namespace notation = vantel_core::notation;

constexpr ModuleId A{1}, B{2}, C{3};

TEST(SampleRegistry, EqualAudioSharesOneEntryAndOneData) {
    SampleRegistry r;
    const auto kick = shared(counting(10));
    // The first registration makes the entry, and its data is what later modules get. A match is
    // found by content, not by pointer.
    r.register_sample(A, kick, "kick", std::string("/a/kick.wav"));
    // Equal values under another pointer, name and path join the same entry.
    r.register_sample(B, shared(counting(10)), "other", std::string("/b/kick.wav"));
    EXPECT_EQ(r.entries().size(), 1u);
    const SampleEntry* e = r.get_entry_for_module(B);
    ASSERT_NE(e, nullptr);
    // The two labels behave differently on a join: the name stays with the first registration,
    // while the source path follows the latest one.
    EXPECT_EQ(e->name, "kick");
    EXPECT_EQ(e->source_path, "/b/kick.wav");
    EXPECT_EQ(e->consumers, (std::vector<ModuleId>{A, B}));
    // The count covers everyone on the module's entry, not just the module asked about.
    EXPECT_EQ(r.consumer_count(A), 2u);
    // B gets the pointer A registered, so the second buffer with equal values is not kept by the
    // registry.
    EXPECT_EQ(r.sample_for_module(B), kick);
    EXPECT_EQ(e->entry_id, EntryId{1});
}

TEST(SampleRegistry, ReRegisteringLeavesTheOldEntryFirst) {
    SampleRegistry r;
    const auto one = shared(counting(10));
    r.register_sample(A, one, "one", std::nullopt);
    // A leaves its entry before the new one is looked up. As its only consumer it takes the entry
    // with it, so even the same data gets a fresh entry with id 2, the new name and default
    // settings instead of joining entry 1.
    r.register_sample(A, one, "again", std::nullopt);
    const SampleEntry* e = r.get_entry_for_module(A);
    EXPECT_EQ(e->entry_id, EntryId{2});
    EXPECT_EQ(e->name, "again");
    EXPECT_EQ(e->storage_mode, StorageMode::Unpack);
    EXPECT_EQ(e->codec_pref, CodecPref::Auto);
    // With other audio the old entry goes the same way, and its hash finds nothing any more.
    r.register_sample(A, shared(counting(11)), "two", std::nullopt);
    EXPECT_EQ(r.entries().size(), 1u);
    EXPECT_EQ(r.sample_by_hash(hash_sample_data(one->samples)), nullptr);
}

TEST(SampleRegistry, SlotConsumersAreListedOnceAndRemovedEverywhere) {
    SampleRegistry r;
    const auto s = shared(counting(10)), t = shared(counting(12)), u = shared(counting(14));
    // Three slots of one module with the same audio name one consumer of one entry, not three.
    for (int i = 0; i < 3; ++i) r.register_slot(A, s, "s");
    const ContentHash h = r.register_slot(B, s, "s");
    r.register_slot(A, t, "t");
    r.register_slot(A, u, "u");
    EXPECT_EQ(h, hash_sample_data(s->samples));
    EXPECT_EQ(r.entries().size(), 3u);
    EXPECT_EQ(r.get_entry_for_module(A), nullptr);  // slots do not make an own entry
    // Removal goes through every entry: those of t and u had no one but A and disappear, while
    // that of s lives on through B.
    r.remove_consumer(A);
    EXPECT_EQ(r.entries().size(), 1u);
    EXPECT_EQ(r.sample_by_hash(h), s);
    EXPECT_EQ(r.sample_by_hash(hash_sample_data(t->samples)), nullptr);
}

TEST(SampleRegistry, MakeUniqueAndDedup) {
    SampleRegistry r;
    const auto s = shared(counting(10));
    r.register_sample(A, s, "s", std::nullopt);
    r.register_sample(B, s, "s", std::nullopt);
    r.register_sample(C, s, "s", std::nullopt);
    // The setting belongs to the shared entry, so it is made before the split to show that the
    // copy takes it along under its new id.
    r.set_codec_pref(A, CodecPref::Flac);
    r.make_unique(A);
    const SampleEntry* mine = r.get_entry_for_module(A);
    EXPECT_EQ(mine->entry_id, EntryId{2});
    EXPECT_EQ(mine->codec_pref, CodecPref::Flac);
    EXPECT_EQ(mine->consumers, (std::vector<ModuleId>{A}));
    EXPECT_EQ(r.consumer_count(A), 1u);
    // Counts the consumers of other entries with the same content, here B and C: those A would
    // join by merging back.
    EXPECT_EQ(r.dedup_target_count(A), 2u);
    EXPECT_EQ(r.consumer_count(B), 2u);
    // Merging moves A back and drops the entry it had alone, which brings the shared one to three
    // consumers again.
    r.dedup(A);
    EXPECT_EQ(r.entries().size(), 1u);
    EXPECT_EQ(r.consumer_count(A), 3u);
    EXPECT_EQ(r.sample_for_module(A), s);
    // A module without an entry is a fatal error for make_unique but is ignored by set_codec_pref,
    // so callers of the first must know the module has one.
    EXPECT_FATAL(r.make_unique(ModuleId{9}), "no entry found for key");
    r.set_codec_pref(ModuleId{9}, CodecPref::Wav);  // nothing to change
}

// An entry as a project load would hand it over, with its id and consumers already set and the
// hash taken from the data.
SampleEntry saved(std::uint64_t id, const vantel_dsp::sample::data::SampleData& d, std::vector<ModuleId> consumers) {
    SampleEntry e = SampleEntry::from_sample(EntryId{id}, hash_sample_data(d.samples), "x", d);
    e.consumers = std::move(consumers);
    return e;
}

TEST(SampleRegistry, RestoredIdsRaiseTheNextId) {
    SampleRegistry r;
    const auto a = shared(counting(5)), b = shared(counting(6));
    // The next id follows the highest one restored, not the number of entries: 3 and 9 lead to 10.
    r.restore_entry(saved(3, *a, {A}), a);
    r.restore_entry(saved(9, *b, {B}), b);
    r.register_sample(C, shared(counting(7)), "new", std::nullopt);
    EXPECT_EQ(r.get_entry_for_module(C)->entry_id, EntryId{10});

    // Ids are reserved before a load's entries arrive, so nothing made meanwhile collides.
    SampleRegistry loading;
    // Reserving 9 has the same effect as restoring an entry with that id, without an entry being
    // there yet.
    loading.reserve_ids(EntryId{9});
    loading.register_sample(C, shared(counting(7)), "new", std::nullopt);
    EXPECT_EQ(loading.get_entry_for_module(C)->entry_id, EntryId{10});
}

TEST(SampleRegistry, TheHashIsTakenOnceAndFollowsTheData) {
    SampleRegistry r;
    // Data decoded lossily: its values no longer hash to the saved hash, which stays its identity.
    const auto lossy = shared(counting(8));
    SampleEntry e = saved(4, *lossy, {A});
    // Set apart from the data on purpose: hashing the values again would give another number, and
    // slots that name the saved hash would lose their sample.
    e.hash = ContentHash{0x1234};
    r.restore_entry(e, lossy);
    EXPECT_EQ(r.hash_of(*lossy), ContentHash{0x1234});
    // The slot is registered with the same data object, is recognised under the saved hash and
    // joins A's entry instead of making a second one.
    EXPECT_EQ(r.register_slot(B, lossy, "again"), ContentHash{0x1234});
    EXPECT_EQ(r.entries().size(), 1u);
    EXPECT_EQ(r.consumer_count(A), 2u);

    // Two restored entries of one content: one data, each counts the other's consumers.
    const auto again = shared(counting(8));
    SampleEntry twin = saved(5, *again, {C});
    twin.hash = ContentHash{0x1234};
    // The twin stays an entry of its own with its own consumer C, but a look-up by the hash now
    // returns the data restored last. For C the other entry's A and B are the two it could merge
    // with.
    r.restore_entry(twin, again);
    EXPECT_EQ(r.sample_by_hash(ContentHash{0x1234}), again);
    EXPECT_EQ(r.dedup_target_count(C), 2u);
}

TEST(SampleRegistry, UnloadedEntriesAreSavedBackUntilTheirConsumersGo) {
    SampleRegistry r;
    const auto d = counting(8);
    SampleEntry broken = saved(6, d, {A});
    broken.storage =
        SampleStorage{SampleStorage::External{SampleCodec{SampleCodec::RawWav{}}, "samples/x_00000001.wav"}};
    // The entry has no audio to go with it, so it is handed back to the save with a null pointer
    // and its fields untouched. Its id still counts: 6 makes the next one 7.
    r.keep_unloaded(broken);
    auto save = r.entries_for_save();
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(save[0].first, broken);
    EXPECT_EQ(save[0].second, nullptr);
    EXPECT_EQ(r.next_id(), EntryId{7});
    // A was its last consumer, so nothing is left that would want the entry saved.
    r.remove_consumer(A);
    EXPECT_TRUE(r.entries_for_save().empty());
    EXPECT_TRUE(SampleRegistry{}.entries_for_save().empty());
}

TEST(SampleEntry, GoldenTextOfAllEighteenFields) {
    auto d = counting(100, 2, vantel_dsp::sample::data::BitDepth::I24);
    // The loop's third number, its window, does not appear in the text below: it is a position in
    // the decoded values and is made again on loading.
    d.loop = vantel_dsp::sample::data::SampleLoop{10, 90, 0, LoopMode::PingPong};
    SampleEntry e = SampleEntry::from_sample(EntryId{3}, ContentHash{255}, "Kick 01", d);
    e.consumers = {ModuleId{4}, ModuleId{7}};
    e.storage = SampleStorage{
        SampleStorage::External{SampleCodec{SampleCodec::Flac{BitDepth::I24}}, "samples/Kick_01_000000ff.flac"}};
    e.source_path = "/home/ana/kick.wav";
    e.codec_pref = CodecPref::Flac;
    // The compact text fixes the field order, the spelling of the variants and that defaults are
    // written out, so changing any of these changes the saved form. The second half reads the
    // longer form back into an equal entry.
    EXPECT_EQ(notation::to_compact(e).value(),
              "(entry_id:(3),hash:(255),name:\"Kick 01\",sample_rate:44100,frames:100,channels:2,source_bit_depth:24,"
              "loop_mode:PingPong,loop_start:10,loop_end:90,sustain_loop_mode:None,sustain_loop_start:0,"
              "sustain_loop_end:0,storage:External(codec:Flac(stored_bits:24),path:\"samples/Kick_01_000000ff.flac\"),"
              "consumers:[(4),(7)],storage_mode:Unpack,source_path:Some(\"/home/ana/kick.wav\"),codec_pref:Flac)");
    auto back = notation::from_text<SampleEntry>(notation::to_text(e).value());
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, e);
}

TEST(SampleEntry, ReadingDefaultsAndRequiredFields) {
    // Type names before the parentheses are accepted here though the compact form leaves them out,
    // and the unknown field extra is skipped. The string ends in a comma so each case can add its
    // own tail.
    const std::string base =
        "SampleEntry(entry_id: EntryId(1), hash: ContentHash(2), name: \"a\", sample_rate: 8000, frames: 4, "
        "channels: 1, source_bit_depth: 12, loop_mode: None, loop_start: 0, loop_end: 0, extra: [1, 2], ";
    auto e =
        notation::from_text<SampleEntry>(base + "storage: Embedded(codec: Zstd(level: 3), data: \"\"), consumers: [])");
    ASSERT_TRUE(e.ok()) << e.error().message;
    EXPECT_EQ(e->storage_mode, StorageMode::Unpack);
    EXPECT_EQ(e->codec_pref, CodecPref::Auto);
    EXPECT_EQ(e->source_path, std::nullopt);
    EXPECT_EQ(e->sustain_loop_mode, LoopMode::None);
    EXPECT_EQ(e->source_bit_depth, BitDepth::I16);
    // Storage is required, and in the next case the consumers are missing. The last case has both
    // but names a storage kind that does not exist.
    EXPECT_FALSE(notation::from_text<SampleEntry>(base + "consumers: [])").ok());
    EXPECT_FALSE(notation::from_text<SampleEntry>(base + "storage: FileRef(path: \"a\"))").ok());
    EXPECT_FALSE(notation::from_text<SampleEntry>(base + "storage: Zip(path: \"a\"), consumers: [])").ok());
}

TEST(SampleFileNames, StemsAndNames) {
    struct Case {
        std::string name, stem;
    };
    // A run of other characters becomes one underscore, and underscores at the ends are dropped,
    // so the final bracket leaves no trace; a name with nothing left becomes sample. The limit is
    // 50 bytes, not characters, and the cut keeps whole characters: 49 letters plus the two bytes
    // of é would be 51, so é goes.
    const Case cases[] = {
        {"My Kick (final)", "My_Kick_final"},
        {"___", "sample"},
        {"a..b", "a_b"},
        {"Ünïcödé-Name", "Ünïcödé-Name"},
        {std::string(60, 'x'), std::string(50, 'x')},
        {std::string(49, 'x') + "é", std::string(49, 'x')},  // byte 50 falls inside é
        {"Kick 01", "Kick_01"},
        {"Ⅻ ٣ ½", "Ⅻ_٣_½"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_sample_name(c.name), c.stem) << c.name;
    // The hash is written as eight lower-case hex digits padded with zeros, so 255 becomes
    // 000000ff and 0 still fills the field.
    EXPECT_EQ(sample_filename("Kick 01", 255, "flac"), "Kick_01_000000ff.flac");
    EXPECT_EQ(sample_filename("x", 0, "wav"), "x_00000000.wav");
    EXPECT_EQ(sample_rel_path("Kick 01", 255, "wav"), "samples/Kick_01_000000ff.wav");
    EXPECT_EQ(sample_full_path("/p/song", "Kick 01", 255, "wav"),
              std::filesystem::path("/p/song/samples/Kick_01_000000ff.wav"));
}

}  // namespace
