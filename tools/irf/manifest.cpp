// Pack manifests (manifest.h).
#include "tools/irf/manifest.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "speech/engine/data/sy_id_names.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/container.h"
#include "tools/irf/put.h"
#include "tools/irf/result.h"
#include "tools/irf/sounds.h"
#include "tools/irf/dtree.h"
#include "tools/irf/treedesc.h"

namespace navi::irf {

namespace {

// Turns manifest text into the bytes of a voice pack in two stages. Builder takes the text line by
// line, reads or encodes each section as its statement is met, and collects the results in
// ManifestParts; packWithVoice then writes those parts through PackWriter, with one speaker's
// voice swapped if asked. Builder's optional voice_ carries the state between lines: while it is
// set, sections go to the open voice block, otherwise to the top level. Reading stops at the first
// line that fails, and finish() has to come after the last line to catch a block left open.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The stored form of an identifier, as a map key.
std::string idKey(const syResId &id)
{
    // The bytes come from putId, the same call that stores an identifier, so two identifiers share
    // a key exactly when their stored bytes agree. A std::string holds zero bytes without cutting
    // the key short.
    std::vector<uint8_t> bytes;
    putId(bytes, id);
    return std::string(bytes.begin(), bytes.end());
}

// Goes by the name registered for the identifier, not by the text in the manifest, so a speaker
// written in hex digits is accepted as well as one written by name.
bool isSpeaker(const syResId &id)
{
    return navi::speechdata::idName(id).substr(0, 8) == "speaker-";
}

// An empty text gives an empty list. An empty item in the middle is kept, but one after a last
// comma is not: "a,,b" gives three items and "a," gives one. Spaces are not trimmed; manifest
// values cannot hold them, since a line is split at white space first.
std::vector<std::string> splitList(const std::string &text)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ','))
        out.push_back(item);
    return out;
}

// Plain decimal digits only: a sign, a space or a hex prefix gives nothing, as does empty text,
// which is how a missing key is refused by the callers.
std::optional<uint32_t> parseNumber(const std::string &text, uint32_t max)
{
    // Ten digits are enough for 4294967295, the largest 32-bit value. The cap also keeps the sum
    // below from overflowing, since even 9999999999 fits in 64 bits and is then refused by the
    // comparison with max.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

bool sameId(const syResId &a, const syResId &b)
{
    return idKey(a) == idKey(b);
}

// These three are the sections packWithVoice replaces and a left-out speaker skips. Both places
// must use the same test, or a section would be skipped on reading and not put back, or appear
// twice in the sub-pack.
bool isVoiceCollection(const syResId &id)
{
    return sameId(id, syId_VoiceDuration) || sameId(id, syId_VoicePitch) || sameId(id, syId_VoiceSpectrum);
}

// One manifest being built.
class Builder {
public:
    // The voiceLeftOut pointer is kept, not the identifier behind it, so that identifier must
    // outlive the calls to line(). Null means no speaker is left out.
    Builder(const std::string &name, const std::string &baseDir, const syResId *voiceLeftOut = nullptr)
        : name_(name), baseDir_(baseDir), voiceLeftOut_(voiceLeftOut)
    {
    }

    bool line(size_t number, std::string_view text);
    std::optional<ManifestParts> finish();
    const std::string &error() const { return error_; }

private:
    struct Container {
        std::vector<ManifestSection> sections;  // a voice block's (the top level's go to parts_)
        std::set<std::string> ids;
    };

    // Returns false so that a caller can report and leave in one statement. The line number is the
    // one stored by the latest line() call, which is why finish() changes it before calling here.
    bool fail(const std::string &why)
    {
        error_ = name_ + ":" + std::to_string(lineNumber_) + ": " + why;
        return false;
    }
    // An absolute path, or one used with an empty baseDir, is returned as written. Otherwise
    // "a.raw" with the folder "packs" becomes a path to a.raw inside packs.
    std::string path(const std::string &file) const
    {
        const std::filesystem::path p(file);
        return p.is_absolute() || baseDir_.empty() ? file : (std::filesystem::path(baseDir_) / p).string();
    }
    Container &current() { return voice_ ? *voice_ : top_; }
    bool addSection(const syResId &id, std::vector<uint8_t> bytes);
    bool readFile(const std::string &file, std::vector<uint8_t> *out);
    bool sounds(const syResId &id, std::map<std::string, std::string> &args);

    std::string name_;
    std::string baseDir_;
    std::string error_;
    size_t lineNumber_ = 0;
    bool sawStatement_ = false;
    Container top_;
    ManifestParts parts_;
    // Set by a voice statement and cleared by end; its presence is what tells the other statements
    // that a block is open.
    std::optional<Container> voice_;
    syResId voiceId_{};
    size_t voiceLine_ = 0;
    // Speakers whose block has been opened, so a second block is reported at its own voice line
    // rather than at its end.
    std::set<std::string> voices_;
    const syResId *voiceLeftOut_;  // a speaker whose voice collections are not read
};

// Duplicates are looked for in the open container alone, so two speakers can each have a
// voice-duration section. The identifier is recorded before the bytes are stored; on a duplicate
// the bytes are dropped and reading ends.
bool Builder::addSection(const syResId &id, std::vector<uint8_t> bytes)
{
    Container &c = current();
    if (!c.ids.insert(idKey(id)).second)
        return fail("section " + std::string(navi::speechdata::idName(id)) + " given twice");
    if (voice_)
        c.sections.push_back(ManifestSection{id, std::move(bytes)});
    else
        parts_.parts.push_back(ManifestPart{ManifestSection{id, std::move(bytes)}, false, {}});
    return true;
}

bool Builder::readFile(const std::string &file, std::vector<uint8_t> *out)
{
    std::optional<std::vector<uint8_t>> bytes = readFileBytes(path(file));
    if (!bytes)
        return fail("cannot read " + path(file));
    *out = std::move(*bytes);
    return true;
}

// Builds a sounds section in three steps: check the keys that go with the codec, load the listed
// files in order, and hand them to the writer for that codec. The lookups with args[] add an empty
// value for a missing key, so "pcm=" and no pcm at all are treated alike.
bool Builder::sounds(const syResId &id, std::map<std::string, std::string> &args)
{
    const std::optional<uint32_t> codec = parseNumber(args["codec"], 255);
    const std::optional<uint32_t> format = parseNumber(args["format"], 255);
    if (!codec || !format)
        return fail("sounds needs codec= and format=");
    std::string why;
    std::optional<std::vector<uint8_t>> section;
    if (*codec == SY_SOUND_CODEC_IMA) {
        if (args["pcm"].empty() || !args["frames"].empty() || !args["samples"].empty() || !args["level"].empty())
            return fail("IMA sounds take pcm= only");
        std::vector<std::vector<int16_t>> pcm;
        for (const std::string &file : splitList(args["pcm"])) {
            std::vector<uint8_t> bytes;
            if (!readFile(file, &bytes))
                return false;
            // Each sample takes two bytes, so an odd size would leave half a sample at the end.
            if (bytes.size() % 2 != 0)
                return fail(path(file) + " is not 16-bit PCM (odd size)");
            std::vector<int16_t> samples(bytes.size() / 2);
            // Joins low byte first whatever the byte order of the machine: 34 12 in the file gives
            // 0x1234, and FF FF gives 65535, which becomes -1 as a signed sample.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            pcm.push_back(std::move(samples));
        }
        section = writeImaSounds(static_cast<uint8_t>(*format), pcm, &why);
    } else if (*codec == SY_SOUND_CODEC_G7231_53 || *codec == SY_SOUND_CODEC_G7231_63) {
        if (!args["pcm"].empty())
            return fail("G.723.1 sounds take frames= and samples=");
        const std::vector<std::string> files = splitList(args["frames"]);
        const std::vector<std::string> counts = splitList(args["samples"]);
        // Frames and counts are paired by position, so the lists must be equally long: two files
        // with "samples=4800" alone are refused before the loop indexes counts.
        if (files.empty() || files.size() != counts.size())
            return fail("frames= and samples= must list as many items");
        // Stays empty when level= is not given, which lets the writer tell "no level" from a level
        // of 0.
        std::optional<uint16_t> level;
        if (!args["level"].empty()) {
            const std::optional<uint32_t> v = parseNumber(args["level"], 0xFFFF);
            if (!v)
                return fail("bad level " + args["level"]);
            level = static_cast<uint16_t>(*v);
        }
        std::vector<G7231Sound> list;
        for (size_t i = 0; i < files.size(); ++i) {
            const std::optional<uint32_t> n = parseNumber(counts[i], 0xFFFFFFFFu);
            if (!n)
                return fail("bad sample count " + counts[i]);
            G7231Sound sound{*n, {}};
            if (!readFile(files[i], &sound.frames))
                return false;
            list.push_back(std::move(sound));
        }
        section = writeG7231Sounds(static_cast<uint8_t>(*codec), static_cast<uint8_t>(*format), level, list, &why);
    } else {
        return fail("unknown codec " + args["codec"]);
    }
    // Both writers report failure by an empty result and a reason in why; it gets the manifest's
    // line number here.
    if (!section)
        return fail(why);
    return addSection(id, std::move(*section));
}

// Handles one manifest line in a fixed order: cut the comment, split into words, collect the
// key=value arguments, then act on the statement. Each statement checks its own keys, because the
// general pass knows the form of an argument but not which names are valid.
bool Builder::line(size_t number, std::string_view text)
{
    lineNumber_ = number;
    // The cut is made at the first '#' wherever it stands, even inside a value, so a file name
    // containing '#' cannot be written in a manifest.
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos)
        text = text.substr(0, hash);
    std::vector<std::string> words;
    // Splitting at white space also drops the carriage return of a CRLF line end.
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;)
        words.push_back(word);
    if (words.empty())
        return true;

    const std::string statement = words[0];
    // Blank and comment lines have returned already, so they may stand before pack; any real
    // statement, pack included, uses up the first place.
    const bool first = !sawStatement_;
    sawStatement_ = true;
    // key=value arguments after the statement (and its identifier).
    const size_t argsFrom = statement == "pack" || statement == "end" ? 1 : 2;
    std::map<std::string, std::string> args;
    for (size_t i = argsFrom; i < words.size(); ++i) {
        // The first '=' divides key from value, so the value may contain more of them: "file=a=b"
        // gives the key "file" and the value "a=b". An empty key is refused, an empty value is
        // left to the statement.
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0)
            return fail("expected key=value, got " + words[i]);
        if (!args.emplace(words[i].substr(0, eq), words[i].substr(eq + 1)).second)
            return fail("key " + words[i].substr(0, eq) + " given twice");
    }
    auto allowOnly = [&](std::initializer_list<const char *> keys) {
        for (const auto &[key, value] : args) {
            bool known = false;
            for (const char *k : keys)
                known = known || key == k;
            if (!known)
                return fail("unknown key " + key + " for " + statement);
        }
        return true;
    };
    // The statement's one argument key=path, the file read into *bytes.
    auto readOnlyFile = [&](const char *key, std::vector<uint8_t> *bytes) {
        if (!allowOnly({key}))
            return false;
        if (args[key].empty())
            return fail(statement + " needs " + key + "=");
        return readFile(args[key], bytes);
    };

    if (statement == "pack") {
        if (!first)
            return fail("pack must be the first statement");
        if (!allowOnly({"second"}))
            return false;
        if (args.count("second")) {
            const std::optional<uint32_t> second = parseNumber(args["second"], 0xFFFF);
            if (!second)
                return fail("bad second " + args["second"]);
            parts_.second = static_cast<uint16_t>(*second);
        }
        return true;
    }
    if (statement == "end") {
        if (!voice_)
            return fail("end without voice");
        if (!allowOnly({}))
            return false;
        // Checked against top_ directly, since current() still means the voice block here. It
        // catches a top-level section that already uses the speaker's identifier; recording it
        // also makes a later section with that identifier fail.
        if (!top_.ids.insert(idKey(voiceId_)).second)
            return fail("section " + std::string(navi::speechdata::idName(voiceId_)) + " given twice");
        // The block takes its place in the pack order at its end statement. The sections are moved
        // out first, and resetting voice_ then sends the following statements to the top level.
        parts_.parts.push_back(ManifestPart{ManifestSection{voiceId_, {}}, true, std::move(voice_->sections)});
        voice_.reset();
        return true;
    }
    if (statement != "voice" && statement != "section" && statement != "tree" && statement != "sounds")
        return fail("unknown statement " + statement);
    if (words.size() < 2)
        return fail(statement + " needs an identifier");
    const std::optional<syResId> id = parseResId(words[1]);
    if (!id)
        return fail("unknown identifier " + words[1]);

    if (statement == "voice") {
        if (voice_)
            return fail("voice inside a voice");
        if (!isSpeaker(*id))
            return fail(words[1] + " is not a speaker");
        if (!allowOnly({}))
            return false;
        if (!voices_.insert(idKey(*id)).second)
            return fail("voice " + words[1] + " given twice");
        voice_.emplace();
        voiceId_ = *id;
        voiceLine_ = number;
        return true;
    }
    if (statement == "section") {
        // For the left-out speaker the keys are still checked, but the file is not opened and no
        // section is added, so the file need not exist. Other sections of that speaker's block are
        // read as usual.
        if (voice_ && voiceLeftOut_ != nullptr && sameId(voiceId_, *voiceLeftOut_) && isVoiceCollection(*id))
            return allowOnly({"file"});
        std::vector<uint8_t> bytes;
        return readOnlyFile("file", &bytes) && addSection(*id, std::move(bytes));
    }
    if (statement == "tree") {
        std::vector<uint8_t> bytes;
        if (!readOnlyFile("desc", &bytes))
            return false;
        std::string why;
        const std::optional<TreeDesc> desc = parseTreeDesc(std::string(bytes.begin(), bytes.end()), &why);
        if (!desc)
            return fail(path(args["desc"]) + ": " + why);
        // The tree is encoded while its line is being read, so a description that cannot be
        // encoded is reported with both the manifest line and the description's path.
        std::optional<std::vector<uint8_t>> tree = encodeDecisionTree(*desc, DecisionTreeOptions{}, &why);
        if (!tree)
            return fail(path(args["desc"]) + ": " + why);
        return addSection(*id, std::move(*tree));
    }
    // sounds
    if (!allowOnly({"codec", "format", "pcm", "frames", "samples", "level"}))
        return false;
    return sounds(*id, args);
}

std::optional<ManifestParts> Builder::finish()
{
    // Points the message at the voice line that opened the block, since the last line read says
    // little about where end is missing.
    if (voice_) {
        lineNumber_ = voiceLine_;
        fail("voice without end");
        return std::nullopt;
    }
    // Moves the parts out of the builder, so finish() is to be called once, after the last line.
    return std::move(parts_);
}

}  // namespace

std::optional<syResId> parseResId(std::string_view text)
{
    // Names are tried first, so a registered name made of hex digits and dashes would win over the
    // hex reading.
    if (std::optional<syResId> named = navi::speechdata::idByName(text))
        return named;
    // Group lengths of the two text forms.
    std::vector<size_t> groups{0};
    std::string digits;
    for (char c : text) {
        if (c == '-') {
            // A dash opens a new group and a digit lengthens the last one, while digits gathers
            // all of them without dashes. "12-345" leaves the groups {2, 3} and the digits
            // "12345".
            groups.push_back(0);
        } else if (hexDigit(c) >= 0) {
            digits += c;
            ++groups.back();
        } else {
            return std::nullopt;
        }
    }
    // Both accepted forms hold 32 digits, so the fixed offsets used below stay inside digits, and
    // the split of the last 16 no longer matters.
    if (groups != std::vector<size_t>{8, 4, 4, 16} && groups != std::vector<size_t>{8, 4, 4, 4, 12})
        return std::nullopt;
    auto hex = [&](size_t from, size_t count) {
        uint32_t v = 0;
        for (size_t i = 0; i < count; ++i)
            v = v << 4 | static_cast<uint32_t>(hexDigit(digits[from + i]));
        return v;
    };
    syResId id{};
    id.d1 = hex(0, 8);
    id.d2 = static_cast<uint16_t>(hex(8, 4));
    id.d3 = static_cast<uint16_t>(hex(12, 4));
    // Digits 16 to 31 fill the eight bytes in reading order, two digits each: i = 0 takes digits
    // 16 and 17, i = 7 takes 30 and 31.
    for (size_t i = 0; i < 8; ++i)
        id.d4[i] = static_cast<uint8_t>(hex(16 + 2 * i, 2));
    return id;
}

std::optional<ManifestParts> readManifestPartsText(std::string_view text, const std::string &name,
                                                   const std::string &baseDir, std::string *error,
                                                   const syResId *voiceLeftOut)
{
    Builder builder(name, baseDir, voiceLeftOut);
    size_t number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!builder.line(number, line))
            return fail(error, builder.error());
        // Steps past the newline. A last line without one is still read, and a newline at the very
        // end adds no empty line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    std::optional<ManifestParts> parts = builder.finish();
    if (!parts && error != nullptr)
        *error = builder.error();
    return parts;
}

std::optional<ManifestParts> readManifestParts(const std::string &path, std::string *error,
                                               const syResId *voiceLeftOut)
{
    const std::optional<std::vector<uint8_t>> text = readFileBytes(path);
    if (!text)
        return fail(error, "cannot read " + path);
    const std::string baseDir = std::filesystem::path(path).parent_path().string();
    return readManifestPartsText(std::string_view(reinterpret_cast<const char *>(text->data()), text->size()), path,
                                 baseDir, error, voiceLeftOut);
}

std::vector<uint8_t> packBytes(const ManifestParts &parts)
{
    // With a null voice the speaker is not compared with anything, so the empty identifier is a
    // mere filler.
    return packWithVoice(parts, syResId{}, nullptr);
}

std::vector<uint8_t> packWithVoice(const ManifestParts &parts, const syResId &speaker,
                                   const std::vector<ManifestSection> *voice)
{
    PackWriter pack;
    pack.head().second = parts.second;
    // Tells whether the speaker's block has been written. It starts true without a replacement
    // voice, so that no block is added at the end.
    bool placed = voice == nullptr;
    auto addVoice = [&](const syResId &id, const std::vector<ManifestSection> *own) {
        PackWriter sub;
        const bool replaced = voice != nullptr && sameId(id, speaker);
        if (replaced)
            for (const ManifestSection &s : *voice)
                sub.add(s.id, s.bytes);
        // In the replaced block the manifest's own collections are skipped even when voice has no
        // counterpart. A block with duration, pitch and sounds, given a voice of duration alone,
        // ends up with the new duration and the old sounds.
        if (own != nullptr)
            for (const ManifestSection &s : *own)
                if (!replaced || !isVoiceCollection(s.id))
                    sub.add(s.id, s.bytes);
        pack.addSubPack(id, sub);
        placed = placed || replaced;
    };
    for (const ManifestPart &part : parts.parts) {
        if (part.voice)
            addVoice(part.section.id, &part.voiceSections);
        else
            pack.add(part.section.id, part.section.bytes);
    }
    if (!placed)
        addVoice(speaker, nullptr);
    return pack.bytes();
}

std::optional<std::vector<uint8_t>> buildManifestText(std::string_view text, const std::string &name,
                                                      const std::string &baseDir, std::string *error)
{
    std::optional<ManifestParts> parts = readManifestPartsText(text, name, baseDir, error);
    if (!parts)
        return std::nullopt;
    return packBytes(*parts);
}

std::optional<std::vector<uint8_t>> buildManifest(const std::string &path, std::string *error)
{
    std::optional<ManifestParts> parts = readManifestParts(path, error);
    if (!parts)
        return std::nullopt;
    return packBytes(*parts);
}

bool writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes, std::string *error)
{
    auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    const std::filesystem::path file(path);
    std::error_code ec;
    // A bare file name has no parent path, and there is then no folder to create.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec)
            return fail("cannot make " + file.parent_path().string() + ": " + ec.message());
    }
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return fail("cannot write " + path);
    // An empty vector may have a null data pointer, so fwrite is skipped for it and an empty file
    // results.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Output is buffered, so a full disk may show up only when the file is closed. The close runs
    // even after a short write, which keeps the handle from leaking.
    const bool closed = std::fclose(out) == 0;
    return written && closed ? true : fail("cannot write " + path);
}

std::optional<std::vector<uint8_t>> readFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace navi::irf
