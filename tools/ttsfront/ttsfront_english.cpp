// The english stage of ttsfront: the engine's English pipeline over a pack
// held in memory; a trace hook keeps each sentence's token classes before
// tagging and the hand-off copies the finished utterance out.
#include "tools/ttsfront/ttsfront_english.h"

#include "tools/ttsfront/english_host.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "speech/engine/english/sy_en_pipe.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_res.h"

namespace navi::ttsfront {

namespace {

// The engine heap of the stage: generous, the tool is no phone.
constexpr size_t kHeapBytes = 1u << 20;
// Real syllables start behind three sentinels; phones behind two.
constexpr int32_t kLeadSyllables = 3;

}  // namespace

// The engine's hooks get this object back as their instance pointer. Each sentence goes through
// onSource() first, which saves the token classes, and then onHandOff(), which pairs them with the
// finished words.
struct EnglishFront::Impl : EnglishPipeHost {
    // Larger than the record by one alignment, so an aligned record fits wherever the vector's
    // bytes begin. It is never resized, so utt() gives the same address on each call.
    std::vector<uint8_t> uttMemory;  // the utterance record (aligned below)

    // The current run.
    std::vector<uint8_t> text;  // NUL-terminated
    // Token classes of the sentence in progress, indexed by word.
    std::vector<uint8_t> classes;
    // The caller's vector, set only while run() is inside the pipeline.
    std::vector<EnSentence> *out = nullptr;

    Impl() : EnglishPipeHost(kHeapBytes), uttMemory(sizeof(syEnUtt) + alignof(syEnUtt)) {}

    syEnUtt *utt()
    {
        void *p = uttMemory.data();
        size_t room = uttMemory.size();
        return static_cast<syEnUtt *>(std::align(alignof(syEnUtt), sizeof(syEnUtt), p, room));
    }

    // pack.bytes must be filled before this. Returns an empty string on success, else open()'s
    // reason.
    std::string build()
    {
        if (std::string problem = open(); !problem.empty())
            return problem;
        // Set after open(), because open() runs syEnPipe_Init on pipe.
        pipe.traceSource = &Impl::onSource;
        return {};
    }

    // After the sentence source: the token classes, before tagging
    // replaces them.
    static void onSource(syEnv *, void *instance)
    {
        auto *self = static_cast<Impl *>(instance);
        const syEnUtt *u = self->utt();
        // One run can yield several sentences; without the clear, classes of the previous one
        // would shift the word indexes.
        self->classes.clear();
        for (int32_t w = 0; w < u->wordCount && w < SY_EN_MAX_WORDS; ++w)
            self->classes.push_back(u->words[w].tag);
    }

    // The hand-off: the utterance copied out.
    static void onHandOff(syEnv *, void *instance)
    {
        auto *self = static_cast<Impl *>(instance);
        const syEnUtt *u = self->utt();
        EnSentence sentence;
        // With 8 syllables in the record, last is 5 and the real ones are 3 and 4. With 6 or fewer
        // the loop below does not run and the sentence has no syllables.
        const int32_t last = u->syllableCount - kLeadSyllables;  // first trailing sentinel
        for (int32_t s = kLeadSyllables; s < last; ++s) {
            EnSyllable syl;
            syl.stress = u->syllables[s].stress;
            syl.breakAfter = u->syllables[s].breakAfter;
            syl.syllableLabel = u->syllables[s].syllableLabel;
            syl.phraseLabel = u->syllables[s].phraseLabel;
            const uint32_t from = u->syllables[s].firstPhone;
            // A syllable's phones end where the next one's begin: starts 5 and 8 give phones 5, 6
            // and 7. For the last real syllable the next one is the first trailing sentinel, so
            // that entry's firstPhone matters too.
            const uint32_t to = u->syllables[s + 1].firstPhone;
            for (uint32_t p = from; p < to && p < SY_EN_MAX_PHONES; ++p)
                syl.phones.push_back(u->phones[p]);
            sentence.syllables.push_back(syl);
        }
        // Starts are rebased from record indexes to real syllables, so 5 becomes 2; starts inside
        // the leading sentinels are dropped.
        for (int32_t p = 0; p < u->pwordCount && p < SY_EN_MAX_PWORDS - 1; ++p)
            if (u->pwordStarts[p] >= kLeadSyllables)
                sentence.pwordStarts.push_back(u->pwordStarts[p] - kLeadSyllables);
        for (int32_t w = 0; w < u->wordCount && w < SY_EN_MAX_WORDS; ++w) {
            const syEnWord &rec = u->words[w];
            EnWord word;
            // rec.text is an offset into the run's text, so that buffer has to stay in place until
            // the last hand-off.
            for (uint32_t i = 0; i < rec.letters && rec.text + i < self->text.size(); ++i)
                word.text += static_cast<char>(self->text[rec.text + i]);
            word.tag = rec.tag;
            word.tokenClass = static_cast<size_t>(w) < self->classes.size() ? self->classes[w] : 0;
            word.firstSyllable = rec.firstSyllable >= kLeadSyllables ? rec.firstSyllable - kLeadSyllables : 0;
            word.syllableCount = rec.syllables;
            sentence.words.push_back(word);
        }
        if (self->out != nullptr)
            self->out->push_back(std::move(sentence));
    }
};

EnglishFront::EnglishFront(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
EnglishFront::~EnglishFront() = default;

std::unique_ptr<EnglishFront> EnglishFront::fromBytes(std::vector<uint8_t> pack, std::string *error)
{
    auto impl = std::make_unique<Impl>();
    impl->pack.bytes = std::move(pack);
    const std::string problem = impl->build();
    // Returning here destroys impl, and the host's destructor releases whatever open() had already
    // made.
    if (!problem.empty()) {
        if (error != nullptr)
            *error = problem;
        return nullptr;
    }
    return std::unique_ptr<EnglishFront>(new EnglishFront(std::move(impl)));
}

std::unique_ptr<EnglishFront> EnglishFront::open(const std::string &packFile, std::string *error)
{
    std::ifstream in(packFile, std::ios::binary);
    if (!in) {
        if (error != nullptr)
            *error = "cannot read " + packFile;
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<EnglishFront> front = fromBytes(std::move(bytes), error);
    // fromBytes() leaves a bare reason; the file name is put in front of it here.
    if (!front && error != nullptr)
        *error = packFile + ": " + *error;
    return front;
}

// Utterances are appended to *out, which is not cleared, so a caller can gather several runs in
// one vector.
bool EnglishFront::run(const std::string &text, uint8_t readingMode, std::vector<EnSentence> *out,
                       std::string *error)
{
    Impl &m = *impl_;
    if (!syEnv_Ok(m.env)) {
        if (error != nullptr)
            *error = "engine failed earlier";
        return false;
    }
    m.text.assign(text.begin(), text.end());
    // The pipeline gets a pointer without a length, so the NUL marks the end.
    m.text.push_back(0);
    syEnUtt *u = m.utt();
    *u = syEnUtt{};
    // Must follow the reset above, which would wipe the mode.
    u->readingMode = readingMode;
    m.out = out;
    syEnPipe_Run(m.env, &m.pipe, u, m.text.data(), &Impl::onHandOff, &m, 0);
    // Drops the pointer so that it does not outlive the caller's vector.
    m.out = nullptr;
    if (!syEnv_Ok(m.env)) {
        if (error != nullptr)
            *error = "the pipeline failed (status word 0)";
        return false;
    }
    return true;
}

std::vector<std::string> englishLines(const std::vector<EnSentence> &sentences)
{
    std::vector<std::string> lines;
    auto esyl = [&](const EnSyllable &s) {
        std::string phones;
        for (uint8_t p : s.phones) {
            if (!phones.empty())
                phones += ',';
            phones += std::to_string(p);
        }
        if (phones.empty())
            phones = "-";
        lines.push_back("esyl " + phones + " " + syEnStress_Name(s.stress) + " " + std::to_string(s.breakAfter) + " " +
                        std::to_string(s.syllableLabel) + " " + std::to_string(s.phraseLabel));
    };
    for (size_t n = 0; n < sentences.size(); ++n) {
        const EnSentence &sentence = sentences[n];
        lines.push_back("sentence " + std::to_string(n + 1));
        size_t next = 0;   // the first syllable not printed yet
        size_t pword = 0;  // the next prosodic word to announce
        for (const EnWord &w : sentence.words) {
            // Syllables that lie before this word and belong to no earlier one.
            for (; next < w.firstSyllable && next < sentence.syllables.size(); ++next)
                esyl(sentence.syllables[next]);
            // Joined words and the pause words of a clause start none.
            while (w.syllableCount > 0 && pword < sentence.pwordStarts.size() &&
                   sentence.pwordStarts[pword] <= w.firstSyllable) {
                // A start inside a word prints no line but still uses up its number. With starts
                // 0, 2, 3, 5 and words beginning at 0, 2 and 5, the lines are pword 1, 2 and 4.
                // The first start is announced even if it lies before the word.
                if (sentence.pwordStarts[pword] == w.firstSyllable || pword == 0)
                    lines.push_back("pword " + std::to_string(pword + 1));
                ++pword;
            }
            lines.push_back("word " + (w.text.empty() ? std::string("-") : w.text) + " " + std::to_string(w.tag) + " " + std::to_string(w.tokenClass));
            const size_t end = static_cast<size_t>(w.firstSyllable) + w.syllableCount;
            for (size_t s = w.firstSyllable; s < end && s < sentence.syllables.size(); ++s)
                esyl(sentence.syllables[s]);
            // Only moves forward: a word without syllables may carry a first syllable of 0, and
            // stepping back would print earlier syllables again.
            if (end > next)
                next = end;
        }
        for (; next < sentence.syllables.size(); ++next)
            esyl(sentence.syllables[next]);
    }
    return lines;
}

}  // namespace navi::ttsfront
