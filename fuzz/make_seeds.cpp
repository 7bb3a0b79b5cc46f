/*
 * Writes the seed corpora of the network fuzz targets with the project's own
 * configuration writer:
 *
 *   fuzz_make_seeds CORPUS_DIR
 *
 * writes CORPUS_DIR/netconfig/ (whole replies and XML documents: a default
 * configuration, escaped CDATA values, a hostile reply) and CORPUS_DIR/vmnet/
 * (callback sequences: a reply in pieces, several services interleaved, a
 * full row of one service, the online map-data pass-through), and the speech
 * group with the voice-pack builder (tools/irf): CORPUS_DIR/irf_pack/ (a cache
 * choice byte, then a pack: the data set's shape, a pack with a voice sub-pack,
 * sounds, a tree and tables, and its hostile variants), CORPUS_DIR/irf_tree/
 * (a cache choice byte, the u16 section length, a tree section, feature
 * vectors) and CORPUS_DIR/sound_ima/ (IMA ADPCM sound sections); the speech
 * interface's group: CORPUS_DIR/router_tags/ (chunk sequences: control
 * tags, symbols the router reads, prompt sounds, odd types) and
 * CORPUS_DIR/sytts/ (a flags byte, the u16 text length, a minimal pack, a
 * text with tags); and CORPUS_DIR/poi_category/ (category files written by
 * tools/poibuild and their damaged copies) and CORPUS_DIR/poil_dict/ (the
 * character dictionaries written by tools/poibuild and their damaged
 * copies), CORPUS_DIR/poil_index/ (the index files written by tools/poibuild,
 * damaged and cut), CORPUS_DIR/poil_shared/ (the POI data's shared files
 * written by tools/poibuild, damaged and cut) and CORPUS_DIR/poil_area/ (the
 * per-area POI files of a sample city written by tools/poibuild, whole and
 * cut). Folders missing under CORPUS_DIR are made.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_ids.h"
#include "tools/irf/container.h"
#include "tools/irf/hostile.h"
#include "tools/irf/minrules.h"
#include "tools/irf/sounds.h"
#include "tools/irf/tables.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"
#include "tools/netconfig/netconfigwriter.h"

namespace nc = navi::netconfig;
using navi::packfuzz::sectionInput;
using navi::packfuzz::writeSeed;

// The Chinese front end's sections (seeds_cn_*.cpp): CORPUS_DIR/sy_cn_lexicon/,
// CORPUS_DIR/sy_cn_udict/, CORPUS_DIR/sy_cn_rhythm/, CORPUS_DIR/sy_cn_pos/,
// CORPUS_DIR/sy_cn_poly/, CORPUS_DIR/sy_cn_merge/, CORPUS_DIR/sy_cn_break/.
bool ChineseLexiconSeeds(const std::string &root);
bool ChineseUdictSeeds(const std::string &root);
bool ChineseRhythmSeeds(const std::string &root);
bool ChinesePosSeeds(const std::string &root);
bool ChinesePolySeeds(const std::string &root);
bool ChineseMergeSeeds(const std::string &root);
bool ChineseBreakSeeds(const std::string &root);
// The voice sub-pack through the engine (seeds_voice.cpp): CORPUS_DIR/sy_voice/.
bool VoiceSeeds(const std::string &root);
// The category file (seeds_poi_category.cpp): CORPUS_DIR/poi_category/.
bool PoiCategorySeeds(const std::string &root);
// The character dictionaries (seeds_poil_dict.cpp): CORPUS_DIR/poil_dict/.
bool PoilDictSeeds(const std::string &root);
// The index files (seeds_poil_index.cpp): CORPUS_DIR/poil_index/.
bool PoilIndexSeeds(const std::string &root);

// The POI data's shared files (seeds_poil_shared.cpp): CORPUS_DIR/poil_shared/.
bool PoilSharedSeeds(const std::string &root);

// The per-area POI files (seeds_poil_area.cpp): CORPUS_DIR/poil_area/.
bool PoilAreaSeeds(const std::string &root);

namespace {

std::string Text(const nc::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// One callback record of fuzz_vmnet.
void Record(std::string &out, uint8_t status, uint8_t service, uint8_t offset, const std::string &piece)
{
    out += static_cast<char>(status);
    out += static_cast<char>(service);
    out += static_cast<char>(offset);
    out += static_cast<char>(piece.size() & 0xFF);
    out += static_cast<char>(piece.size() >> 8);
    out += piece;
}

// A tree section from its description (empty when it does not compile).
std::vector<uint8_t> Tree(const char *description)
{
    std::string error;
    const auto desc = navi::irf::parseTreeDesc(description, &error);
    if (!desc)
        return {};
    return navi::irf::encodeDecisionTree(*desc, navi::irf::DecisionTreeOptions{}, &error).value_or(std::vector<uint8_t>{});
}

// A few seconds' worth of a falling tone as 16-bit samples.
std::vector<int16_t> Tone(size_t count, int period)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>((static_cast<int>(i % static_cast<size_t>(period)) - period / 2) * 12000 / period);
    return out;
}

// The speech group: seeds of fuzz_irf_pack, fuzz_irf_tree and fuzz_sound_ima.
bool SpeechSeeds(const std::string &root)
{
    namespace irf = navi::irf;
    std::string error;
    const auto sounds = irf::writeImaSounds(16, {Tone(400, 40), Tone(81, 16), {}}, &error);
    const auto tree = Tree("tree features=4 sizes=5,0,16,2 confidences=yes\n"
                           "(in 0 (1 3) (leaf 2 200) (gt 1 7 (switch 3 ((leaf 1 90)) (leaf 0 10))"
                           " (sets 2 (((0 1 2) (leaf 4 50)) ((9 15) (leaf 5 60))) (leaf 6 70))))\n");
    const auto plain = Tree("tree features=1 sizes=2 confidences=no\n(in 0 (1) (leaf 3) (leaf 0))\n");
    const auto mapper = irf::writeMapperSorted(0x4E00, {{0x4E00, 0xD2BB}, {0x4E8C, 0xB6FE}}, &error);
    const auto readings = irf::writeReadings(irf::ReadingKind::Keyed, 0x4E00, 0x9FA5,
                                             {{0x4E00, {0x17D1}}, {0x4E8C, {0x0011, 0x0022}}}, &error);
    if (!sounds || tree.empty() || plain.empty() || !mapper || !readings)
        return false;

    irf::PackWriter small;
    irf::PackWriter empty;
    small.addSubPack(syId_Speaker3, empty);

    irf::PackWriter voice;
    voice.add(syId_LetterSounds, *sounds);
    voice.add(syId_VoiceModel5, {});
    irf::PackWriter pack;
    pack.addSubPack(syId_Speaker20, voice);
    pack.add(syId_EnLtsA, tree);
    pack.add(syId_MapperMain0, *mapper);
    pack.add(syId_Readings0, *readings);
    pack.add(syId_ZhLengthCosts, irf::writeLengthCosts(irf::LengthCosts{}));
    pack.add(syId_SoundData, *sounds);

    auto withCache = [](uint8_t cache, const std::vector<uint8_t> &bytes) {
        return std::string(1, static_cast<char>(cache)) + std::string(bytes.begin(), bytes.end());
    };
    bool ok = true;
    for (uint8_t cache = 0; cache < 3; ++cache) {
        const std::string n = std::to_string(cache);
        ok = ok && writeSeed(root + "/irf_pack/data-set-" + n, withCache(cache, small.bytes())) &&
             writeSeed(root + "/irf_pack/voice-" + n, withCache(cache, pack.bytes()));
    }
    for (const irf::HostileVariant &variant : irf::hostileVariants(pack))
        ok = ok && writeSeed(root + "/irf_pack/hostile-" + variant.name, withCache(1, variant.bytes));

    // Tree inputs: cache, u16 length, section, 32-byte feature vectors.
    std::vector<uint8_t> vectors;
    for (uint8_t v = 0; v < 16; ++v) {
        for (size_t f = 0; f < 32; ++f)
            vectors.push_back(static_cast<uint8_t>((v * 7 + f * 3) % 17));
    }
    for (uint8_t cache = 0; cache < 3; ++cache) {
        const std::string n = std::to_string(cache);
        ok = ok && writeSeed(root + "/irf_tree/confident-" + n, sectionInput(cache, tree, vectors)) &&
             writeSeed(root + "/irf_tree/plain-" + n, sectionInput(cache, plain, vectors));
    }

    const auto one = irf::writeImaSounds(16, {Tone(80, 20)}, &error);
    ok = ok && one && writeSeed(root + "/sound_ima/three-sounds", std::string(sounds->begin(), sounds->end())) &&
         writeSeed(root + "/sound_ima/one-block", std::string(one->begin(), one->end()));
    return ok;
}

// A chunk of fuzz_router_tags: type, length, bytes.
void Chunk(std::string &out, uint8_t type, const std::string &bytes)
{
    out += static_cast<char>(type);
    out += static_cast<char>(bytes.size() & 0xFF);
    out += bytes.substr(0, 255);
}

// GBK bytes the speech seeds use (written out: the seeds are inputs, any
// bytes do).
const std::string kOpen = "\xA3\xDB";        // "［"
const std::string kClose = "\xA3\xDD";       // "］"
const std::string kComma = "\xA3\xAC";       // "，"
const std::string kStop = "\xA1\xA3";        // "。"
const std::string kCircled1 = "\xA2\xD9";    // "①"
const std::string kTwelveDot = "\xA2\xBC";   // "⒓"
const std::string kPlusMinus = "\xA1\xC0";   // "±"
const std::string kSharp = "\xA3\xA3";       // "＃"
const std::string kAlpha = "\xA6\xC1";       // "α"
const std::string kKana = "\xA4\xA2";        // "あ"
const std::string kChinese = "\xC4\xE3\xBA\xC3";  // "你好"

std::string Tag(const std::string &inside) { return kOpen + inside + kClose; }

// The speech interface's group: seeds of fuzz_router_tags (chunk sequences)
// and fuzz_sytts ([flags][u16 text length][pack][text]).
bool SpeechApiSeeds(const std::string &root)
{
    namespace irf = navi::irf;
    std::string tags;
    for (const char *t : {"s5", "t10", "v0", "m3", "m51", "m22", "mc15", "d", "g2", "p300", "p10001", "z1", "k1",
                          "e7", "w", "x1", "s99999999999999999999"})
        Chunk(tags, 1, Tag(t));
    Chunk(tags, 3, kChinese);
    std::string reading;
    for (const std::string &symbol : {kComma, kStop, kCircled1, kTwelveDot, kPlusMinus, kSharp, kAlpha, kKana})
        Chunk(reading, 2, symbol);
    Chunk(reading, 1, Tag("z1"));
    Chunk(reading, 2, kSharp);
    Chunk(reading, 1, Tag("g2"));
    Chunk(reading, 2, kCircled1);
    Chunk(reading, 4, "GPS");
    std::string mixed;
    Chunk(mixed, 11, std::string("\x00\x00", 2));
    Chunk(mixed, 11, std::string("\x02\x00", 2));
    Chunk(mixed, 7, "12");
    Chunk(mixed, 14, "abc");
    Chunk(mixed, 8, "x");
    Chunk(mixed, 2, "  ");
    Chunk(mixed, 1, Tag("p10000"));
    Chunk(mixed, 2, kComma + kComma);
    bool ok = writeSeed(root + "/router_tags/tags", tags) && writeSeed(root + "/router_tags/symbols", reading) &&
              writeSeed(root + "/router_tags/mixed", mixed);

    std::string error;
    const auto rules = irf::writeRulePack(irf::minimalRulePack(), &error);
    if (!rules)
        return false;
    irf::PackWriter pack;
    pack.add(syId_RulesMode0, *rules);
    pack.addSubPack(syId_Speaker3, irf::PackWriter{});
    const std::vector<uint8_t> bytes = pack.bytes();
    auto apiInput = [&bytes](uint8_t flags, const std::string &text) {
        std::string out(1, static_cast<char>(flags));
        out += static_cast<char>(text.size() & 0xFF);
        out += static_cast<char>((text.size() >> 8) & 0xFF);
        out += std::string(bytes.begin(), bytes.end());
        out += text;
        return out;
    };
    const std::string text = kChinese + kComma + Tag("s5") + "GPS" + kStop + Tag("p100") + kPlusMinus;
    for (uint8_t flags : {0x00, 0x01, 0x02, 0x07, 0x10, 0x21, 0xFF}) {
        char name[16];
        std::snprintf(name, sizeof name, "minimal-%02x", flags);
        ok = ok && writeSeed(root + "/sytts/" + name, apiInput(flags, text));
    }
    return ok;
}

// Status selectors of fuzz_vmnet.
constexpr uint8_t kPiece = 0, kFinished = 3, kFailed = 4, kTimeout = 5, kStopped = 6;

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    const nc::Key key = nc::engineKey();
    const nc::Document base = nc::defaultDocument("https://127.0.0.1:8443/netconfig");
    nc::Document escaped = base;
    escaped.textForm = nc::TextForm::EscapedCData;
    nc::Document noBackup = base;
    noBackup.omit = {"CfgHostBak"};
    nc::Envelope padded;
    padded.afterStream = {0x01};

    bool ok = writeSeed(root + "/netconfig/default-reply", Text(nc::reply(base, key))) &&
              writeSeed(root + "/netconfig/default.xml", nc::xmlText(base)) &&
              writeSeed(root + "/netconfig/escaped-cdata.xml", nc::xmlText(escaped)) &&
              writeSeed(root + "/netconfig/no-backup-host.xml", nc::xmlText(noBackup)) &&
              writeSeed(root + "/netconfig/bad-padding-reply", Text(nc::reply(base, key, padded)));

    const std::string reply = Text(nc::reply(base, key));
    std::string pieces;
    Record(pieces, kPiece, 10, 0, reply.substr(0, 40));
    Record(pieces, kPiece, 10, 0, reply.substr(40));
    Record(pieces, kFinished, 10, 0, reply);
    Record(pieces, kPiece, 9, 1, "weather");
    Record(pieces, kTimeout, 9, 1, "");
    ok = ok && writeSeed(root + "/vmnet/config-in-pieces", pieces);

    std::string mixed;
    for (uint8_t service = 0; service < 12; ++service) {
        Record(mixed, kPiece, service, service, "piece of " + std::to_string(service));
    }
    for (uint8_t service = 0; service < 12; ++service) {
        Record(mixed, service % 2 ? kFinished : kFailed, service, service, "whole body");
    }
    Record(mixed, kStopped, 3, 7, "");
    ok = ok && writeSeed(root + "/vmnet/services-interleaved", mixed);

    std::string full;
    for (uint8_t task = 0; task < 21; ++task) {
        Record(full, kPiece, 4, task, std::string(300, static_cast<char>('a' + task)));
    }
    for (uint8_t task = 0; task < 21; ++task) {
        Record(full, kFinished, 4, task, "");
    }
    Record(full, kPiece, 7, 19, "Begin:");
    Record(full, kFinished, 7, 19, "Begin:EndNetMap");
    ok = ok && writeSeed(root + "/vmnet/full-row", full);
    ok = ok && SpeechSeeds(root);
    ok = ok && SpeechApiSeeds(root);
    ok = ok && ChineseLexiconSeeds(root) && ChineseUdictSeeds(root) && ChineseRhythmSeeds(root);
    ok = ok && ChinesePosSeeds(root) && ChinesePolySeeds(root) && ChineseMergeSeeds(root) && ChineseBreakSeeds(root);
    ok = ok && VoiceSeeds(root);
    ok = ok && PoiCategorySeeds(root);
    ok = ok && PoilDictSeeds(root);
    ok = ok && PoilIndexSeeds(root);
    ok = ok && PoilSharedSeeds(root);
    ok = ok && PoilAreaSeeds(root);
    if (!ok) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write into %s\n", root.c_str());
        return 1;
    }
    return 0;
}
