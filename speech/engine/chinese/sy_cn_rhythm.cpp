// Rhythm rules: a scored tree of tag-letter nodes, searched from every word
// of a run, groups words into rhythm units; the surname reading of a name's
// first character.
//
// Words of the search: a virtual anchor before the run's first word (tag
// letters "q" and "r"), the run's words from the first slot asked for, and a
// virtual closing word after the last (tag letters "k" and "s"). The search
// at word p is anchored on word p - 1: the roots are matched against the
// anchor, their children against word p, and so on up to the closing word.
//
// Scratch: the word list and the search stack live on the C stack (about
// 5 KB, bounded by the run's slot count).
#include "speech/engine/chinese/sy_cn_rules.h"

#include "speech/engine/chinese/sy_cn_lex.h"
#include "speech/engine/chinese/sy_cn_run.h"
#include "speech/engine/data/sy_cn_syllables.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"

namespace {

// ---- Section geometry ----

// Non-root nodes lie in blocks that start at most at SY_RHYTHM_MAX_OFFSET:
// their 32-bit positions stay below this bound.
constexpr uint32_t kNodePositions =
    (SY_RHYTHM_MAX_OFFSET + 4u + 4u * SY_RHYTHM_MAX_CHILDREN) / 4u + 1u;
constexpr uint32_t kNodeBitmapBytes = (kNodePositions + 7u) / 8u;

constexpr uint32_t kChildCountMask = SY_RHYTHM_MAX_CHILDREN;
constexpr uint32_t kOffsetMask = SY_RHYTHM_MAX_OFFSET;

struct Node {
    uint8_t letter;
    uint32_t childCount;
    uint32_t block;  // offset of the score word or the first child
    bool scored;
};

Node decodeNode(uint32_t word)
{
    Node n;
    n.letter = static_cast<uint8_t>(word & 0xFFu);
    n.childCount = (word >> SY_RHYTHM_CHILD_COUNT_SHIFT) & kChildCountMask;
    n.block = (word >> SY_RHYTHM_OFFSET_SHIFT) & kOffsetMask;
    n.scored = (word & SY_RHYTHM_SCORE_BIT) != 0;
    return n;
}

// Offset of a node's first child.
uint32_t childrenAt(const Node &n)
{
    return n.block + (n.scored ? 4u : 0u);
}

// Whether a node's block (score word and children) lies inside the section.
// Blocks are laid on 32-bit boundaries like the nodes themselves; a block
// off that grid is refused.
bool blockFits(const Node &n, uint32_t size)
{
    if (n.childCount == 0 && !n.scored)
        return true;
    if ((n.block & 3u) != 0)
        return false;
    return static_cast<uint64_t>(childrenAt(n)) + 4u * static_cast<uint64_t>(n.childCount) <= size;
}

enum class Check { Valid, Malformed, ReadFailed };

// Queues the children of a checked node: their positions go into pending
// unless seen already. Positions are below kNodePositions by construction.
void queueChildren(const Node &n, uint8_t *pending, const uint8_t *seen)
{
    const uint32_t first = childrenAt(n) / 4u;
    for (uint32_t c = 0; c < n.childCount; ++c) {
        const uint32_t pos = first + c;
        if ((seen[pos >> 3] & (1u << (pos & 7u))) == 0)
            pending[pos >> 3] = static_cast<uint8_t>(pending[pos >> 3] | (1u << (pos & 7u)));
    }
}

// Every root and every node reachable from one: its block inside the
// section. Each node is checked once (a second path to it, or children that
// loop back, only meet a seen mark), so the check is bounded by the node
// positions the section can address.
Check checkSection(syEnv *env, syResItem *item, uint32_t size, uint32_t count)
{
    if (static_cast<uint64_t>(SY_RHYTHM_ROOTS_OFFSET) + 4u * static_cast<uint64_t>(count) > size)
        return Check::Malformed;

    uint8_t seen[kNodeBitmapBytes] = {};
    uint8_t pending[kNodeBitmapBytes] = {};
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t word = 0;
        if (syRes_ReadU32At(env, item, SY_RHYTHM_ROOTS_OFFSET + 4u * r, &word) == 0)
            return Check::ReadFailed;
        const Node n = decodeNode(word);
        if (!blockFits(n, size))
            return Check::Malformed;
        queueChildren(n, pending, seen);
    }

    bool more = true;
    while (more) {
        more = false;
        for (uint32_t pos = 0; pos < kNodePositions; ++pos) {
            const uint8_t bit = static_cast<uint8_t>(1u << (pos & 7u));
            if ((pending[pos >> 3] & bit) == 0)
                continue;
            pending[pos >> 3] = static_cast<uint8_t>(pending[pos >> 3] & ~bit);
            if ((seen[pos >> 3] & bit) != 0)
                continue;
            seen[pos >> 3] = static_cast<uint8_t>(seen[pos >> 3] | bit);
            uint32_t word = 0;
            if (syRes_ReadU32At(env, item, 4u * pos, &word) == 0)
                return Check::ReadFailed;
            const Node n = decodeNode(word);
            if (!blockFits(n, size))
                return Check::Malformed;
            queueChildren(n, pending, seen);
            more = true;
        }
    }
    return Check::Valid;
}

// ---- Words ----

constexpr uint32_t kMaxWords = SY_CN_RUN_SLOTS + 2u;  // anchor, run words, closing

// Built-in tag letters and score bytes of the virtual words.
constexpr uint8_t kAnchorLetters[2] = {'q', 'r'};
constexpr uint8_t kAnchorScores[2] = {183, 183};
constexpr uint8_t kClosingLetters[2] = {'k', 's'};
constexpr uint8_t kClosingScores[2] = {224, 178};

constexpr int32_t kScoreBase = 178;  // a score byte of 178 changes nothing
constexpr int32_t kClosingBonus = 35;
constexpr int32_t kLongWordBonus = 7;

// Characters of the long-unit layout (GBK).
constexpr uint16_t kEr = 0xB6FB;   // 尔
constexpr uint16_t kSi = 0xCBB9;   // 斯
constexpr uint16_t kTe = 0xCCD8;   // 特
constexpr uint16_t kKa = 0xBFA8;   // 卡

struct Word {
    uint8_t slot;      // first slot (virtual words: unused)
    uint8_t len;       // syllables; 0 for the virtual words
    uint8_t virt;      // 1 for the anchor and the closing word
    uint8_t tagCount;
    uint8_t letters[SY_CN_LEX_MAX_TAGS];
    uint8_t scores[SY_CN_LEX_MAX_TAGS];
    uint32_t ref;      // lexicon reference of the word
};

void setVirtual(Word &w, const uint8_t *letters, const uint8_t *scores)
{
    w.slot = 0;
    w.len = 0;
    w.virt = 1;
    w.tagCount = 2;
    w.ref = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        w.letters[i] = letters[i];
        w.scores[i] = scores[i];
    }
}

// Whether two run words have the same syllables and characters.
bool sameWord(const syCnRun *run, const Word &a, const Word &b)
{
    if (a.virt != 0 || b.virt != 0 || a.len != b.len)
        return false;
    for (uint32_t i = 0; i < a.len; ++i)
        if (syCnRun_TextAt(run, a.slot + i) != syCnRun_TextAt(run, b.slot + i))
            return false;
    return true;
}

int32_t tagIndex(const Word &w, uint8_t letter)
{
    for (uint32_t i = 0; i < w.tagCount; ++i)
        if (w.letters[i] == letter)
            return static_cast<int32_t>(i);
    return -1;
}

// Score change of "d", "m" and "n" by a one-character word's extra cost.
int32_t costScore(uint8_t cost)
{
    if (cost > 230)
        return 48;
    if (cost >= 168)
        return 41;
    if (cost >= 139)
        return 30;
    if (cost >= 111)
        return 12;
    if (cost >= 84)
        return -17;
    if (cost >= 20)
        return -56;
    return -90;
}

struct Search {
    syEnv *env;
    syCnPipe *pipe;
    syCnRun *run;
    Word *words;
    uint32_t last;  // index of the run's last word; last + 1 is the closing word
};

// Matches a node letter against word w; prevChange is the score change of
// the node matched against the word before. false: no match.
bool matchNode(const Search &s, uint8_t letter, uint32_t w, int32_t prevChange, int32_t *change)
{
    const Word &word = s.words[w];
    if (letter == 'n' && w > 0 && sameWord(s.run, word, s.words[w - 1])) {
        const int32_t e = 2 - prevChange;
        *change = e > 0 ? e : 0;
        return true;
    }
    const int32_t tag = tagIndex(word, letter);
    if (tag >= 0) {
        const uint8_t score = word.scores[tag];
        if (score == 0)
            return false;
        *change = static_cast<int32_t>(score) - kScoreBase;
        return true;
    }
    if (w > s.last)
        return false;
    // The anchor has no syllables and no entry: of the letters below only
    // "s" (not a one-syllable word: 0) matches it.
    switch (letter) {
    case 's':
        *change = word.len == 1 ? 8 : 0;
        return true;
    case 'q':
    case 'r':
        *change = 0;
        return true;
    case 'o':
        if (word.len != 2)
            return false;
        *change = syCnRun_TextAt(s.run, word.slot) == syCnRun_TextAt(s.run, word.slot + 1u) ? 0 : -27;
        return true;
    case 'd':
    case 'm':
    case 'n': {
        if (word.len != 1 || word.ref == 0)
            return false;
        int32_t e = costScore(syCnLex_ExtraCost(s.env, &s.pipe->lex, word.ref));
        if (tagIndex(word, 13) >= 0) {
            if (letter == 'n')
                e -= 10;
            else if (letter == 'm')
                e -= 20;
        }
        *change = e;
        return true;
    }
    default:
        return false;
    }
}

struct Best {
    int32_t score;   // 0: no candidate
    uint32_t word;   // the node's score word
    int32_t mark;    // marked depth, -1 none
};

// One level of the search. A score change lies within -178..180 and a bonus
// adds at most 35: 16 bits hold them.
struct Frame {
    uint32_t next;   // offset of the next sibling to try
    uint16_t left;   // siblings left (at most the 16-bit rule count)
    int16_t change;  // score change of the node expanded at this depth
    int16_t added;   // what it added to the running score (with a bonus)
    uint8_t marked;  // it set the mark
};

// The search anchored on word anchor. 0 on a failed read.
int32_t searchAt(const Search &s, uint32_t anchor, Best *best)
{
    syCnRhythm *rules = &s.pipe->rhythm;
    syResItem *item = rules->item;
    best->score = 0;
    best->word = 0;
    best->mark = -1;
    // Children that loop back could make a search long: it visits at most as
    // many nodes as the section holds.
    uint32_t budget = rules->size / 4u;
    int32_t running = kScoreBase;
    int32_t mark = -1;

    Frame stack[kMaxWords + 1];
    uint32_t d = 0;
    stack[0] = {SY_RHYTHM_ROOTS_OFFSET, static_cast<uint16_t>(rules->ruleCount), 0, 0, 0};
    for (;;) {
        Frame &f = stack[d];
        if (f.left == 0 || budget == 0) {
            if (d == 0)
                break;
            --d;
            running -= stack[d].added;
            if (stack[d].marked != 0)
                mark = -1;
            continue;
        }
        const uint32_t at = f.next;
        f.next += 4u;
        --f.left;
        --budget;
        uint32_t value = 0;
        if (syRes_ReadU32At(s.env, item, at, &value) == 0)
            return 0;
        const Node node = decodeNode(value);
        const uint32_t w = anchor + d;
        int32_t change = 0;
        if (!matchNode(s, node.letter, w, d > 0 ? stack[d - 1].change : 0, &change)) {
            if (!syEnv_Ok(s.env))
                return 0;
            continue;
        }
        if (!syEnv_Ok(s.env))
            return 0;
        f.change = static_cast<int16_t>(change);
        f.added = static_cast<int16_t>(change);
        f.marked = 0;
        running += change;
        // "x" marks the word it matched (one carrying the tag letter x):
        // the first such word on the path.
        if (node.letter == 'x' && mark < 0) {
            mark = static_cast<int32_t>(d);
            f.marked = 1;
        }
        if (node.scored) {
            uint32_t scoreWord = 0;
            if (syRes_ReadU32At(s.env, item, node.block, &scoreWord) == 0)
                return 0;
            const int32_t threshold = static_cast<int32_t>(scoreWord & 0xFFFFu);
            if (threshold < running) {
                int32_t bonus = 0;
                if (w > s.last)
                    bonus = kClosingBonus;
                else if (s.words[w].len > 1)
                    bonus = kLongWordBonus;
                running += bonus;
                f.added = static_cast<int16_t>(f.added + bonus);
                const int32_t candidate = running - threshold;
                if (candidate > best->score) {
                    best->score = candidate;
                    best->word = scoreWord;
                    best->mark = mark;
                }
            }
        }
        if (node.childCount > 0 && w <= s.last) {
            ++d;
            stack[d] = {childrenAt(node), static_cast<uint16_t>(node.childCount), 0, 0, 0};
        } else {
            running -= f.added;
            if (f.marked != 0)
                mark = -1;
        }
    }
    return -1;
}

// ---- Units ----

// Code at a unit's (or sub-unit's) first slot and -1, -2 ... on the next
// len - 1 slots.
void putCode(syCnRun *run, uint32_t slot, uint32_t len, int32_t code)
{
    run->slots[slot].rhythm = static_cast<int8_t>(code);
    for (uint32_t i = 1; i < len; ++i)
        run->slots[slot + i].rhythm = static_cast<int8_t>(-static_cast<int32_t>(i));
}

// A stretch of m one-syllable words from slot at.
void layoutSingles(syCnRun *run, uint32_t at, uint32_t m)
{
    if (m == 1) {
        putCode(run, at, 1, 1);
        return;
    }
    if (m <= 4) {
        putCode(run, at, m, m == 4 ? SY_CN_RHYTHM_36 : static_cast<int32_t>(m));
        return;
    }
    while (m > 6) {
        putCode(run, at, 2, SY_CN_RHYTHM_2);
        at += 2;
        m -= 2;
    }
    const uint16_t third = syCnRun_TextAt(run, at + 2u);
    const bool split = third == kEr || third == kSi || third == kTe;
    if (m == 6) {
        if (split || third == kKa) {
            putCode(run, at, 2, SY_CN_RHYTHM_2);
            putCode(run, at + 2, 2, SY_CN_RHYTHM_2);
            putCode(run, at + 4, 2, SY_CN_RHYTHM_2);
        } else {
            putCode(run, at, 3, SY_CN_RHYTHM_3);
            putCode(run, at + 3, 3, SY_CN_RHYTHM_3);
        }
    } else if (split) {
        putCode(run, at, 2, SY_CN_RHYTHM_2);
        putCode(run, at + 2, 3, SY_CN_RHYTHM_3);
    } else {
        putCode(run, at, 3, SY_CN_RHYTHM_3);
        putCode(run, at + 3, 2, SY_CN_RHYTHM_2);
    }
}

// Rhythm codes of a unit of more than four syllables, word by word (words
// first..last of the list).
//
// A unit whose first word has one syllable and whose second has two is laid
// out like any other: the single keeps a unit of its own (1) and the
// two-syllable word its code 2; the later steps see 1 + 2 there, not one
// unit of 3.
void layoutLong(syCnRun *run, const Word *words, uint32_t first, uint32_t last)
{
    uint32_t end = last + 1;  // words from end on were laid out by the join
    if (last > first && words[last].len == 1 && words[last - 1].len >= 2 && words[last - 1].len <= 4) {
        const Word &w = words[last - 1];
        if (w.len == 2) {
            putCode(run, w.slot, 3, SY_CN_RHYTHM_3);
        } else if (w.len == 3) {
            putCode(run, w.slot, 4, SY_CN_RHYTHM_36);
        } else if (run->slots[w.slot].rhythm == SY_CN_RHYTHM_36) {
            putCode(run, w.slot, 2, SY_CN_RHYTHM_2);
            putCode(run, w.slot + 2u, 3, SY_CN_RHYTHM_3);
        } else {
            putCode(run, w.slot, 3, SY_CN_RHYTHM_3);
            putCode(run, w.slot + 3u, 2, SY_CN_RHYTHM_2);
        }
        end = last - 1;
    }
    uint32_t k = first;
    while (k < end) {
        const Word &w = words[k];
        if (w.len == 1) {
            uint32_t m = 1;
            while (k + m < end && words[k + m].len == 1)
                ++m;
            layoutSingles(run, w.slot, m);
            k += m;
            continue;
        }
        if (w.len == 4)
            putCode(run, w.slot, 4, SY_CN_RHYTHM_36);
        else if (w.len == 2 || w.len == 3)
            putCode(run, w.slot, w.len, w.len);
        ++k;
    }
}

// Makes words first..last (of *count words, the closing word included) one
// word of the run and of the list.
void formUnit(syCnRun *run, Word *words, uint32_t *count, uint32_t first, uint32_t last, uint8_t pos)
{
    const uint32_t start = words[first].slot;
    uint32_t n = 0;
    for (uint32_t k = first; k <= last; ++k)
        n += words[k].len;

    for (uint32_t i = 0; i < n; ++i)
        run->slots[start + i].syl.pos = pos;
    if (n == 3 && words[first].len == 1 && last > first && words[first + 1].len == 2)
        putCode(run, start, 3, SY_CN_RHYTHM_19);
    else if (n == 4 && words[first].len == 1 && last > first && words[first + 1].len == 3)
        putCode(run, start, 4, SY_CN_RHYTHM_20);
    else if (n == 4)
        putCode(run, start, 4, SY_CN_RHYTHM_36);
    else if (n <= 3)
        putCode(run, start, n, static_cast<int32_t>(n));
    else
        layoutLong(run, words, first, last);

    for (uint32_t i = 0; i < n; ++i) {
        syCnSlot &s = run->slots[start + i];
        s.wordLen = static_cast<int8_t>(i == 0 ? static_cast<int32_t>(n) : -static_cast<int32_t>(i));
        s.lexRef = 0;
    }

    Word &unit = words[first];
    unit.len = static_cast<uint8_t>(n);
    unit.ref = 0;
    unit.tagCount = 0;
    const uint32_t removed = last - first;
    for (uint32_t k = last + 1; k < *count; ++k)
        words[k - removed] = words[k];
    *count -= removed;
}

}  // namespace

extern "C" {

int32_t syCnRhythm_Open(syEnv *env, syCnRhythm *rhythm, syResPackList *packs)
{
    if (rhythm == nullptr)
        return 0;
    rhythm->item = nullptr;
    rhythm->size = 0;
    rhythm->ruleCount = 0;
    if (!syEnv_Ok(env))
        return 0;
    if (packs == nullptr)
        return -1;
    syResItem *item = syRes_Find(env, packs, &syId_Rhythm);
    if (item == nullptr)
        return syEnv_Ok(env) ? -1 : 0;

    const uint32_t size = syRes_ItemSize(item);
    uint32_t count = 0;
    Check verdict = Check::Malformed;
    if (size >= SY_RHYTHM_ROOTS_OFFSET) {
        verdict = syRes_ReadU16At(env, item, SY_RHYTHM_COUNT_OFFSET, &count) != 0
                      ? checkSection(env, item, size, count)
                      : Check::ReadFailed;
    }
    if (verdict != Check::Valid) {
        syRes_FreeItem(env, item);
        return 0;
    }
    rhythm->item = item;
    rhythm->size = size;
    rhythm->ruleCount = count;
    return -1;
}

void syCnRhythm_Close(syEnv *env, syCnRhythm *rhythm)
{
    // Runs whatever the status word says, so that the arena keeps its order.
    if (env == nullptr || rhythm == nullptr)
        return;
    if (rhythm->item != nullptr)
        syRes_FreeItem(env, rhythm->item);
    rhythm->item = nullptr;
    rhythm->size = 0;
    rhythm->ruleCount = 0;
}

int32_t syCnRhythm_Apply(syEnv *env, syCnPipe *pipe, syCnRun *run, uint32_t first)
{
    if (!syEnv_Ok(env))
        return 0;
    if (pipe == nullptr || run == nullptr || pipe->rhythm.item == nullptr)
        return -1;
    const uint32_t slots = run->slotCount < SY_CN_RUN_SLOTS ? run->slotCount : SY_CN_RUN_SLOTS;
    // A first slot inside a word: the rules start at the next word.
    while (first < slots && run->slots[first].wordLen < 0)
        ++first;
    if (first >= slots)
        return -1;

    // The words: anchor, run words, closing word.
    Word words[kMaxWords];
    setVirtual(words[0], kAnchorLetters, kAnchorScores);
    uint32_t count = 1;
    for (uint32_t i = first; i < slots;) {
        const int32_t code = run->slots[i].wordLen;
        uint32_t len = code > 0 ? static_cast<uint32_t>(code) : 1u;
        if (len > slots - i)
            len = slots - i;
        Word &w = words[count++];
        w.slot = static_cast<uint8_t>(i);
        w.len = static_cast<uint8_t>(len);
        w.virt = 0;
        w.tagCount = 0;
        w.ref = run->slots[i].lexRef;
        if (w.ref != 0 && pipe->lex.item != nullptr) {
            syCnTagLetters tags{};
            if (syCnLex_TagLetters(env, &pipe->lex, w.ref, &tags) == 0 || !syEnv_Ok(env))
                return 0;
            const uint32_t n = tags.count < SY_CN_LEX_MAX_TAGS ? tags.count : SY_CN_LEX_MAX_TAGS;
            w.tagCount = static_cast<uint8_t>(n);
            for (uint32_t t = 0; t < n; ++t) {
                w.letters[t] = tags.letters[t];
                w.scores[t] = tags.scores[t];
            }
        }
        i += len;
    }
    setVirtual(words[count++], kClosingLetters, kClosingScores);

    Search s{env, pipe, run, words, 0};
    // Position p: the search anchored on word p - 1; words[count - 1] is the
    // closing word.
    for (uint32_t p = 1; p + 1 < count; ++p) {
        s.last = count - 2;
        Best best{};
        if (searchAt(s, p - 1, &best) == 0)
            return 0;
        if (best.score <= 0)
            continue;
        const uint32_t firstWord = (best.word >> 24) & 0xFu;
        const uint32_t wordCount = best.word >> 28;
        const uint8_t pos = static_cast<uint8_t>((best.word >> 16) & 0xFFu);

        if (pipe->kind == SY_CN_LANG_MANDARIN && pos == SY_CN_POS_NAME && best.mark >= 0) {
            const uint32_t marked = p - 1 + static_cast<uint32_t>(best.mark);
            if (marked <= s.last && words[marked].virt == 0 && words[marked].len == 1)
                syCnSurname_Apply(run, words[marked].slot);
        }

        const uint32_t start = p - 1 + firstWord;
        if (start == 0 || start > s.last || wordCount == 0)
            continue;
        uint32_t end = start + wordCount - 1;
        if (end > s.last)
            end = s.last;
        formUnit(run, words, &count, start, end, pos);
    }
    return -1;
}

uint16_t syCnSurname_Code(uint16_t gbk)
{
    for (uint32_t i = 0; i < SY_CN_SURNAMES; ++i)
        if (sySyl_Surnames[i].gbk == gbk)
            return sySyl_SurnameCode(sySyl_Surnames[i].packed);
    return 0;
}

}  // extern "C"
