// Acoustic parameter generation: the voice model, the span loop, tree walks,
// durations and the layout of states into frames.
#include <atomic>
#include <cstring>

#include "speech/engine/backend/sy_back_private.h"
#include "speech/engine/backend/sy_voice.h"
#include "speech/engine/data/sy_engine_data.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_layouts.h"
#include "speech/engine/frame/sy_heap.h"

namespace {

// Readers load this pointer once and then use it without a lock, so an observer that is replaced
// must stay alive until reports already under way have returned.
std::atomic<const syBackObserver *> s_observer{nullptr};

// ---- Bounded reads of an item (offsets from its start) ----

bool readS16At(syEnv *env, syResItem *item, uint64_t at, int32_t *value)
{
    // The stored word is unsigned, so it passes through a 16-bit signed type to bring back the
    // sign: 0xFFFE becomes -2, not 65534.
    uint32_t raw = 0;
    if (syRes_ReadU16At(env, item, at, &raw) == 0)
        return false;
    *value = static_cast<int16_t>(static_cast<uint16_t>(raw));
    return true;
}

// Marks the environment failed and gives the false its caller hands on, so a malformed entry stops
// the whole run and not just the current read.
bool fail(syEnv *env)
{
    syEnv_Fail(env);
    return false;
}

// ---- Collections ----

// Bytes of a leaf record per collection.
constexpr uint32_t kPairBytes = 4u;  // {mean, variance}, signed 16-bit each
constexpr uint32_t kPhoneRecordBytes = kPairBytes;
constexpr uint32_t kStateRecordBytes = SY_BACK_STATES * kPairBytes;
constexpr uint32_t kPitchRecordBytes = SY_WAVE_PITCH_LEAF;
constexpr uint32_t kSpectrumRecordBytes = SY_WAVE_STREAMS * SY_WAVE_STREAM_RECORD;

// Entry data heads: the words before the first tree.
constexpr uint32_t kDurationHeadBytes = 2u + 2u + 2u + 2u + 1u + 2u;
constexpr uint32_t kDurationFlagsAt = 2u;
constexpr uint32_t kDurationAreaAt = 4u;
// The head is 2+2+2+2+1+2 = 11 bytes, so this length is its last word and the first tree's nodes
// begin right behind it.
constexpr uint32_t kDurationFirstLengthAt = 9u;
constexpr uint32_t kStateFlagsAt = 2u;
constexpr uint32_t kStateWordAt = 4u;   // mean pitch or sample rate
constexpr uint32_t kStateLengthsAt = 6u;
// The lengths of the state trees stand together in the head, unlike the duration entry, whose
// second length is found only behind the first tree's leaf table.
constexpr uint32_t kStateHeadBytes = kStateLengthsAt + 2u * SY_VOICE_STATE_TREES;

constexpr uint32_t kRequiredRate = SY_WAVE_RATE;

using Entry = syVoiceEntry;

enum class Match { Exact, LowByte };

int32_t findEntry(syEnv *env, syResItem *item, uint32_t modelId, Match match, Entry *out)
{
    return syVoice_FindEntry(env, item, modelId, match == Match::LowByte ? 1 : 0, out);
}

const syResId *speakerKey(uint32_t speakerId) { return syVoice_SpeakerKey(speakerId); }

// A tree's node bytes read through a small window (trees are read whole
// when a model is selected).
struct TreeBytes {
    syEnv *env;
    syResItem *item;
    uint32_t start;
    uint32_t length;
    uint8_t window[256];
    uint32_t windowAt;
    // Starts at 0, which makes the first call of at() load the window whatever offset it asks for.
    uint32_t windowLength;

    // The byte at offset off of the tree (off < length).
    bool at(uint32_t off, uint32_t *value)
    {
        if (off < windowAt || off >= windowAt + windowLength) {
            // The load is cut at the tree's end: in a tree of 300 bytes, offset 256 loads 44
            // bytes, so bytes behind the tree are never taken for nodes.
            const uint32_t n = length - off < sizeof window ? length - off : static_cast<uint32_t>(sizeof window);
            if (syRes_SeekFor(env, item, static_cast<uint64_t>(start) + off, n) == 0 ||
                syRes_ReadBytes(env, item, window, n) == 0)
                return false;
            windowAt = off;
            windowLength = n;
        }
        *value = window[off - windowAt];
        return true;
    }
};

// Lays out the tree at start (length node bytes) and its leaf table: the
// table reaches as far as the farthest record a leaf names. Every node must
// be whole inside the tree; with headers every record has its 4 bytes
// before it. The table must end by limit.
bool layTree(syEnv *env, syResItem *item, uint32_t start, uint32_t length, uint32_t recordBytes, bool headers,
             uint32_t limit, syVoiceTree *tree)
{
    if (length == 0 || static_cast<uint64_t>(start) + length > limit)
        return fail(env);
    TreeBytes bytes{env, item, start, length, {}, 0, 0};
    uint64_t table = 0;
    uint32_t off = 0;
    // Nodes lie back to back, so this goes through them in storage order instead of following
    // answers. That reaches each leaf, and the table size found below covers them all.
    while (off < length) {
        uint32_t b = 0;
        if (!bytes.at(off, &b))
            return false;
        if ((b & SY_VOICE_TREE_QUESTION) != 0) {
            if (length - off < SY_VOICE_TREE_QUESTION_BYTES)
                return fail(env);
            off += SY_VOICE_TREE_QUESTION_BYTES;
            continue;
        }
        uint32_t lo = 0, hi = 0;
        if (length - off < SY_VOICE_TREE_LEAF_BYTES || !bytes.at(off + 1u, &lo) || !bytes.at(off + 2u, &hi))
            return syEnv_Ok(env) ? fail(env) : false;
        // The leaf's record offset is stored low byte first and counts from the start of the leaf
        // table, not of the tree.
        const uint32_t value = lo | hi << 8;
        // The header lies in the bytes just before the record, so a smaller offset would place it
        // outside the table, among the node bytes.
        if (headers && value < SY_VOICE_LEAF_HEADER_BYTES)
            return fail(env);
        // With 4-byte records and leaves naming offsets 0, 12 and 4, the table grows to 4, then
        // 16, and stays at 16.
        if (value + static_cast<uint64_t>(recordBytes) > table)
            table = value + static_cast<uint64_t>(recordBytes);
        off += SY_VOICE_TREE_LEAF_BYTES;
    }
    const uint64_t leafStart = static_cast<uint64_t>(start) + length;
    if (leafStart + table > limit)
        return fail(env);
    tree->start = start;
    tree->length = length;
    tree->leafStart = static_cast<uint32_t>(leafStart);
    tree->leafEnd = static_cast<uint32_t>(leafStart + table);
    tree->recordBytes = recordBytes;
    return true;
}

// The entry is read front to back: head, first tree, its leaf table, a length word, second tree,
// its leaf table. The format gives no position for the second tree, so the first must be laid out
// before it can be found.
bool selectDuration(syEnv *env, syVoiceModel *model, const Entry &e)
{
    syResItem *item = model->duration;
    uint32_t flags = 0, area = 0, firstLength = 0, secondLength = 0;
    if (static_cast<uint64_t>(e.data) + kDurationHeadBytes > e.end)
        return fail(env);
    if (syRes_ReadU16At(env, item, e.data + kDurationFlagsAt, &flags) == 0 ||
        syRes_ReadU16At(env, item, e.data + kDurationAreaAt, &area) == 0 ||
        syRes_ReadU16At(env, item, e.data + kDurationFirstLengthAt, &firstLength) == 0)
        return false;
    const bool headers = (flags & SY_VOICE_LEAF_HEADER_FLAG) != 0;
    model->durLeafHeaders = headers ? 1 : 0;
    if (!layTree(env, item, e.data + kDurationHeadBytes, firstLength, kPhoneRecordBytes, headers, e.end,
                 &model->phoneTree))
        return false;
    const uint32_t second = model->phoneTree.leafEnd;
    if (static_cast<uint64_t>(second) + 2u > e.end ||
        syRes_ReadU16At(env, item, second, &secondLength) == 0)
        return syEnv_Ok(env) ? fail(env) : false;
    if (!layTree(env, item, second + 2u, secondLength, kStateRecordBytes, headers, e.end, &model->stateTree))
        return false;
    // The second tree's leaf area is given: it bounds its leaves.
    const uint64_t areaEnd = static_cast<uint64_t>(model->stateTree.leafStart) + area;
    // An area that ends before the farthest record the leaves name contradicts the tree, and one
    // that passes the entry's end would let reads run into other data.
    if (areaEnd > e.end || areaEnd < model->stateTree.leafEnd)
        return fail(env);
    // walkVoiceTree checks leaf offsets against leafEnd, so from here on the declared area is the
    // bound, not the one derived from the leaves.
    model->stateTree.leafEnd = static_cast<uint32_t>(areaEnd);
    return true;
}

// The five state trees of a pitch or spectrum entry; *word is the u16
// before the tree lengths.
bool selectStates(syEnv *env, syResItem *item, const Entry &e, uint32_t recordBytes, syVoiceTree *trees,
                  uint8_t *headersOut, uint32_t *word)
{
    uint32_t flags = 0;
    if (static_cast<uint64_t>(e.data) + kStateHeadBytes > e.end)
        return fail(env);
    if (syRes_ReadU16At(env, item, e.data + kStateFlagsAt, &flags) == 0 ||
        syRes_ReadU16At(env, item, e.data + kStateWordAt, word) == 0)
        return false;
    const bool headers = (flags & SY_VOICE_LEAF_HEADER_FLAG) != 0;
    *headersOut = headers ? 1 : 0;
    uint32_t at = e.data + kStateHeadBytes;
    for (uint32_t j = 0; j < SY_VOICE_STATE_TREES; ++j) {
        uint32_t length = 0;
        if (syRes_ReadU16At(env, item, e.data + kStateLengthsAt + 2u * j, &length) == 0 ||
            !layTree(env, item, at, length, recordBytes, headers, e.end, &trees[j]))
            return false;
        // Each tree starts where the previous leaf table ends, and that end is only known after
        // layTree, so the trees have to be laid out in order.
        at = trees[j].leafEnd;
    }
    return true;
}

// ---- Accessor table with defaults for missing entries ----

uint32_t unitSyllable(const syBackAccess *a, uint32_t unit)
{
    return a->unitSyllable != nullptr ? a->unitSyllable(a->utt, unit) : SY_BACK_NO_SYLLABLE;
}

uint32_t unitModel(const syBackAccess *a, uint32_t unit)
{
    // Without the accessor each unit asks for model 0, so an utterance then never changes model.
    return a->syllableModel != nullptr ? a->syllableModel(a->utt, unitSyllable(a, unit)) : 0u;
}

const uint8_t *unitGroup(const syBackAccess *a, uint32_t unit)
{
    // Without the accessor each unit has the null group. Equal groups join in synthesizeSpan, so
    // the utterance is then spoken as a single span.
    return a->syllableText != nullptr ? a->syllableText(a->utt, unitSyllable(a, unit)) : nullptr;
}

// Synthesis goes on while the prosody block's running byte and the output
// channel's run state (which the host's callback can clear) allow it.
bool running(const syBack *back)
{
    const syOutChannel *ch = back->model.channel;
    // A missing channel, run state pointer or prosody block does not stop anything; only a zero
    // that can be read does.
    if (ch != nullptr && ch->runState != nullptr && *ch->runState == 0)
        return false;
    return back->model.prosody == nullptr || back->model.prosody->running != 0;
}

// ---- Durations ----

constexpr int64_t kWeightOne = 32768;      // w_j = v_j x 32768 / V
// This share of the weight sum belongs to no state, so the states approach the phone length D
// without quite reaching it. If the w_j add up to 32768 and D exceeds the sum of means by 1000, W
// is 39322 and rho is 833, so the states together take up about 833 of the 1000.
constexpr int64_t kWeightFloor = 6554;     // W = 6554 + sum w_j
// The longest state before scaling, duration units. Non-negative variances
// give at most 32767 + 6 x 32768 (< 2^18); only a hostile leaf goes beyond.
constexpr int64_t kLongestState = (1 << 18) - 1;

// State durations from the phone pair (D, V) and the state pairs (m_j, v_j):
// w_j = v_j x 32768 / V; W = 6554 + sum w_j; rho = (D - sum m_j) x 32768 / W;
// d_j = m_j + rho x w_j / 32768, at least 100. V = 0 gives every w_j 0 and
// W = 0 gives rho 0 (d_j = m_j). Integer division truncates.
void stateDurations(int32_t D, int32_t V, const int32_t *m, const int32_t *v, uint32_t *d)
{
    int64_t w[SY_BACK_STATES];
    int64_t W = kWeightFloor, sumM = 0;
    for (uint32_t j = 0; j < SY_BACK_STATES; ++j) {
        w[j] = V != 0 ? static_cast<int64_t>(v[j]) * kWeightOne / V : 0;
        W += w[j];
        sumM += m[j];
    }
    // Negative variances in a leaf can bring the sum to exactly -6554, and the division would then
    // be by zero.
    const int64_t rho = W != 0 ? (static_cast<int64_t>(D) - sumM) * kWeightOne / W : 0;
    for (uint32_t j = 0; j < SY_BACK_STATES; ++j) {
        // With rho 833, a state of weight 16384 gains 416 units (416.5 truncated). A negative rho
        // shortens the states by the same rule, the most variable ones most.
        int64_t dj = m[j] + rho * w[j] / kWeightOne;
        if (dj < SY_BACK_MIN_DURATION)
            dj = SY_BACK_MIN_DURATION;
        // The cap bounds the number of frames one state can lay and keeps the value well inside 32
        // bits before the speed scaling.
        if (dj > kLongestState)
            dj = kLongestState;
        d[j] = static_cast<uint32_t>(dj);
    }
}

// ---- Frames ----

constexpr uint32_t kFirstCentre = SY_BACK_FRAME_UNITS / 2u;
constexpr uint32_t kVoicingKeep = 5u;   // frames that simply take a new voicing
// Weights are fractions of 0x8000, and these limits are compared with a strict greater-than. So
// 0x3FFF means at least a half, 0x1FFF at least a quarter and 0x7FFF a sum of at least one.
constexpr int32_t kVoicedAlone = 0x3FFF;
constexpr int32_t kVoicedBetween = 0x1FFF;
constexpr int32_t kVoicedPair = 0x7FFF;
constexpr int64_t kVoicingHalf = 0x4000;
constexpr int64_t kVoicingOne = 0x8000;

// Steps may be negative. The remainder keeps the sign of its left side, so slot 0 with step -1
// gives -1, and adding the ring size turns it into the last slot.
uint32_t ringAt(uint32_t slot, int64_t step)
{
    const int64_t r = (static_cast<int64_t>(slot) + step) % static_cast<int64_t>(SY_BACK_SLOTS);
    return static_cast<uint32_t>(r < 0 ? r + SY_BACK_SLOTS : r);
}

// The voicing weight of the state in slot (first field of its pitch leaf);
// 0 for a slot without a pitch leaf.
bool voicingOf(syEnv *env, syBack *back, uint32_t slot, int32_t *m)
{
    *m = 0;
    // startPass zeroes the ring, so the slot before a pass's first state reads as leaf 0 and
    // counts as an unvoiced neighbour.
    const uint32_t leaf = back->work->slots[slot].pitchLeaf;
    return leaf == 0 || readS16At(env, back->model.pitch, leaf, m);
}

// Generates the pending frames; the times are set again from what stayed.
void generate(syEnv *env, syBack *back, int32_t continues)
{
    // This distance has to survive the renumbering below, because expandStates places the next
    // state's frames from the difference of the two times. It is taken before syWave_Generate
    // changes the frame count.
    const uint32_t phase = back->timeFrame - back->timeStart;  // next centre after the state's start
    syWave_Generate(env, back, continues);
    // expandStates appends at frames[frameCount] and notices a full buffer only when the count
    // equals the limit. Generation must therefore leave room for at least one frame, or the next
    // append would go past the limit.
    if (back->work->wave.frameCount >= SY_BACK_FRAMES) {
        syEnv_Fail(env);
        return;
    }
    back->timeFrame = kFirstCentre + SY_BACK_FRAME_UNITS * back->work->wave.frameCount;
    // This may wrap below zero when the phase is larger than the new frame time. Both times are
    // unsigned 32-bit, so their difference still comes out as the phase.
    back->timeStart = back->timeFrame - phase;
    if (back->work->wave.frameCount > 0)
        back->slotOldest = back->work->wave.frames[0].slot;
}

void flush(syEnv *env, syBack *back)
{
    // Passing 0 tells the generator that no frame directly continues the pending run; a full
    // buffer in expandStates passes 1 instead.
    if (syEnv_Ok(env) && back->work->wave.frameCount > 0)
        generate(env, back, 0);
}

// Whether frame at rel duration units into a state of duration t is voiced.
bool voicedAt(int64_t rel, int64_t t, int32_t m, int32_t r, int32_t o)
{
    // Here m is the state's own weight, r the previous state's and o the next one's. The previous
    // state is the partner when the pair reaches one; otherwise the next state is.
    const int64_t other = m + r < kVoicingOne ? o : r;
    // u is the voiced part of the state, in proportion to how far the pair exceeds one, rounded.
    // With t = 1000, m = 12288 and r = 24576 the excess is 4096 and u is 125.
    const int64_t u = (t * (m + other - kVoicingOne) + kVoicingHalf) / kVoicingOne;
    // A state is voiced throughout if its own weight is at least a half, or at least a quarter
    // between two neighbours of at least a half. Failing that, only the first u units beside a
    // strong previous state or the last u beside a strong next one are voiced. In the example
    // above, frames with rel below 125 are voiced.
    return (o > kVoicedAlone && r > kVoicedAlone && m > kVoicedBetween) || m > kVoicedAlone ||
           (m + r > kVoicedPair && rel < u) || (m + o > kVoicedPair && rel >= t - u);
}

// All states of the unit must have been computed before this is called, since it reads the
// durations of the whole unit from the ring.
void reportUnit(syBack *back, const syBackAccess *access, uint32_t slot)
{
    const syBackObserver *obs = syBack_Observer();
    if (obs == nullptr || obs->unit == nullptr)
        return;
    syBackUnitInfo info;
    std::memset(&info, 0, sizeof info);
    const uint32_t unit = back->work->slots[slot].unit;
    info.model = static_cast<uint32_t>(back->model.model);
    info.unit = unit;
    info.code = access != nullptr && access->unitCode != nullptr ? access->unitCode(access->utt, unit) : 0u;
    info.syllable = access != nullptr ? unitSyllable(access, unit) : SY_BACK_NO_SYLLABLE;
    // Steps back by the state number to the unit's state 0, across the ring's end if need be, so
    // any slot of the unit can be passed in.
    const uint32_t first = ringAt(slot, -static_cast<int64_t>(back->work->slots[slot].state));
    for (uint32_t j = 0; j < SY_BACK_STATES; ++j)
        info.durations[j] = back->work->slots[ringAt(first, j)].duration;
    // framesLaid counts frames placed, not samples written, so the position is right even while
    // earlier frames still wait for generation.
    info.firstSample = back->framesLaid * SY_WAVE_FRAME_SAMPLES;
    obs->unit(obs->user, &info);
}

// ---- One pass ----

struct Pass {
    syEnv *env;
    syBack *back;
    const syBackAccess *access;
    bool deferred;       // the last computed state waits for its successor
    uint32_t deferSlot;
};

void layDeferred(Pass *p, int32_t nextKnown)
{
    // With nextKnown 0 the state is laid as if an unvoiced state followed, which is how the end of
    // a pass and a model change are treated.
    if (p->deferred)
        expandStates(p->env, p->back, p->access, p->deferSlot, 1, nextKnown);
    p->deferred = false;
}

// Generates first the pending frames whose slots units would overwrite from
// slot g on.
void guardRing(Pass *p, uint32_t g, uint32_t n)
{
    const syWave &wave = p->back->work->wave;
    for (uint32_t i = 0; i < wave.frameCount; ++i) {
        // The distance from g to the frame's slot, counted forward round the ring, tells whether
        // the new states reach it. With g on the last slot, a frame in slot 1 is 2 steps ahead and
        // is overwritten once three or more states are written.
        if (ringAt(wave.frames[i].slot, -static_cast<int64_t>(g)) < SY_BACK_STATES * n) {
            flush(p->env, p->back);
            return;
        }
    }
}

void startPass(syBack *back, const syBackAccess *access, uint32_t first)
{
    syWave_Reset(back, access);
    // Cleared slots carry leaf 0, so neither voicing nor a stale record from an earlier pass,
    // perhaps of another model, leaks into this one.
    std::memset(back->work->slots, 0, sizeof back->work->slots);
    back->slotNext = 0;
    back->slotOldest = 0;
    back->timeStart = 0;
    back->timeFrame = kFirstCentre;
    back->unitFirst = first;
    back->framesLaid = 0;
    back->word = 0;
}

// Units first..last (the utterance-start unit, the units, the utterance-end
// unit).
void onePass(syEnv *env, syBack *back, const syBackAccess *access, uint32_t first, uint32_t last)
{
    if (!syEnv_Ok(env) || first > last || !running(back))
        return;
    uint32_t modelId = unitModel(access, first);
    // A model that cannot be selected ends the pass with no output. The environment fails only if
    // the entry itself was broken.
    if (selectModel(env, &back->model, modelId) != 0)
        return;
    startPass(back, access, first);
    syOutChannel *ch = back->model.channel;
    syOut_SetFormat(ch, SY_WAVE_FORMAT);
    if (computeUnits(env, back, access, first, 1, 0) == 0)
        return;
    reportUnit(back, access, 0);
    // Only the last state of the first unit is queued for laying, so this unit serves as context
    // and adds just its final state to the output. It is also why expandStates never sees its
    // state 0 and the report is made here.
    Pass p{env, back, access, true, SY_BACK_STATES - 1u};
    back->slotNext = SY_BACK_STATES;
    uint32_t u = first + 1u;
    // The second condition ends the loop if u wraps round after the largest unit number.
    while (u <= last && u > first) {
        if (!syEnv_Ok(env) || !running(back))
            return;
        const uint32_t id = unitModel(access, u);
        uint32_t n = 1;
        // A chunk takes consecutive units of one model, so the trees selected below hold for all
        // of them.
        while (n < SY_BACK_CHUNK_UNITS && u + n <= last && u + n > u && unitModel(access, u + n) == id)
            ++n;
        const uint32_t g = back->slotNext;
        // Must come before computeUnits, because pending frames find their pitch and spectrum
        // records through the slots it is about to overwrite.
        guardRing(&p, g, n);
        if (id != modelId) {
            // The waiting state and the pending frames hold leaf positions of the old model, so
            // they must be laid and generated before selectModel replaces its layout. The next
            // unit is not computed yet, hence no known successor.
            layDeferred(&p, 0);
            flush(env, back);
            if (!syEnv_Ok(env))
                return;
            modelId = id;
            // Leaves the loop instead of the function, so that the speech already generated is
            // still finished below.
            if (selectModel(env, &back->model, modelId) != 0)
                break;
        }
        syOut_SetFormat(ch, SY_WAVE_FORMAT);
        if (computeUnits(env, back, access, u, n, g) == 0)
            return;
        const uint32_t count = SY_BACK_STATES * n;
        // Starting at the waiting slot, count states take in that one and all new states but the
        // last, which waits in turn for its successor's voicing. After a model change nothing
        // waits, so laying starts at g with one state fewer.
        if (p.deferred)
            expandStates(env, back, access, p.deferSlot, count, 1);
        else
            expandStates(env, back, access, g, count - 1u, 1);
        if (!syEnv_Ok(env))
            return;
        p.deferred = true;
        p.deferSlot = ringAt(g, count - 1u);
        back->slotNext = ringAt(g, count);
        // The word comes back from the last unit's query. If it is not zero, the notice for this
        // chunk is skipped and the word is cleared. The notice is given once per chunk, with the
        // chunk's first unit.
        if (back->word != 0)
            back->word = 0;
        else if (access->unitDone != nullptr)
            access->unitDone(access->utt, u);
        u += n;
    }
    if (!syEnv_Ok(env))
        return;
    // Nothing follows the last state, so it is laid with no successor. The flush has to come after
    // it, or its frames would stay in the buffer.
    layDeferred(&p, 0);
    flush(env, back);
    if (syEnv_Ok(env))
        syWave_Finish(env, back);
}

// The collections' items, allocated after the sub-pack, duration first:
// freed in reverse.
void freeCollections(syEnv *env, syVoiceModel *model)
{
    if (model->spectrum != nullptr)
        syRes_FreeItem(env, model->spectrum);
    if (model->pitch != nullptr)
        syRes_FreeItem(env, model->pitch);
    if (model->duration != nullptr)
        syRes_FreeItem(env, model->duration);
    // closeVoiceModel frees again after openVoiceModel may already have done so, and selectModel
    // takes a null item as a voice that cannot speak.
    model->spectrum = nullptr;
    model->pitch = nullptr;
    model->duration = nullptr;
}

}  // namespace

extern "C" {

// Only the pointer is stored, so the caller keeps ownership. Null switches the reports off.
void syBack_SetObserver(const syBackObserver *observer)
{
    s_observer.store(observer);
}

const syBackObserver *syBack_Observer(void)
{
    return s_observer.load();
}

// ---- Voice model ----

void openVoiceModel(syEnv *env, syVoiceModel *model, syResPackList *packs, const syResId *key,
                    syOutChannel *channel, const syBackProsody *prosody)
{
    std::memset(model, 0, sizeof *model);
    model->channel = channel;
    model->prosody = prosody;
    // Model 0 is a valid id, so -1 marks that none is laid out.
    model->model = -1;
    if (!syEnv_Ok(env) || packs == nullptr || key == nullptr)
        return;
    model->voice = syRes_OpenSubPack(env, packs, key);
    if (model->voice == nullptr)
        return;
    model->duration = syRes_Find(env, model->voice, &syId_VoiceDuration);
    model->pitch = syRes_Find(env, model->voice, &syId_VoicePitch);
    model->spectrum = syRes_Find(env, model->voice, &syId_VoiceSpectrum);
    if (model->spectrum == nullptr)
        freeCollections(env, model);  // no spectrum: no model, nothing is spoken
}

void closeVoiceModel(syEnv *env, syVoiceModel *model)
{
    freeCollections(env, model);
    if (model->voice != nullptr)
        syRes_ClosePackList(env, model->voice);
    model->voice = nullptr;
    model->model = -1;
}

int32_t selectModel(syEnv *env, syVoiceModel *model, uint32_t modelId)
{
    if (!syEnv_Ok(env))
        return -1;
    if (model->model >= 0 && static_cast<uint32_t>(model->model) == modelId)
        return 0;  // already laid out
    // Forgotten before any tree is touched: if a later step fails, a half-replaced layout is not
    // taken for the old model on the next call.
    model->model = -1;
    if (model->duration == nullptr || model->pitch == nullptr || model->spectrum == nullptr)
        return -1;
    Entry dur{}, pit{}, spe{};
    if (findEntry(env, model->duration, modelId, Match::Exact, &dur) == 0 ||
        findEntry(env, model->pitch, modelId, Match::Exact, &pit) == 0 ||
        findEntry(env, model->spectrum, modelId, Match::Exact, &spe) == 0)
        return -1;
    uint32_t rate = 0, mean = 0;
    // The spectrum comes first because its head holds the sample rate, so a voice at another rate
    // is refused before the other two layouts are read.
    if (!selectStates(env, model->spectrum, spe, kSpectrumRecordBytes, model->specTrees, &model->specLeafHeaders,
                      &rate))
        return -1;
    model->sampleRate = static_cast<uint16_t>(rate);
    if (rate != kRequiredRate)
        return -1;
    if (!selectDuration(env, model, dur) ||
        !selectStates(env, model->pitch, pit, kPitchRecordBytes, model->pitchTrees, &model->pitchLeafHeaders,
                      &mean))
        return -1;
    model->meanPitch = static_cast<uint16_t>(mean);
    model->highRegister = highRegisterOf(mean);
    // Set last, once all three collections are laid out, since the early return above relies on
    // it.
    model->model = static_cast<int32_t>(modelId);
    return 0;
}

// Picks the nearer of the two register pitches. 186 is 34 from 220 and 36 from 150, so it is high;
// 185 lies exactly between and counts as low.
uint8_t highRegisterOf(uint32_t meanPitch)
{
    constexpr uint32_t kRegisterHigh = 220u;
    constexpr uint32_t kRegisterLow = 150u;
    const uint32_t toHigh = meanPitch > kRegisterHigh ? meanPitch - kRegisterHigh : kRegisterHigh - meanPitch;
    const uint32_t toLow = meanPitch > kRegisterLow ? meanPitch - kRegisterLow : kRegisterLow - meanPitch;
    return toHigh < toLow ? 1 : 0;
}

// Returns the position of the leaf record within the item. 0 means failure, and a malformed tree
// also fails the environment.
uint32_t walkVoiceTree(syEnv *env, syResItem *item, const syVoiceTree *tree, const syBackAccess *access,
                       syQuery *query)
{
    if (!syEnv_Ok(env) || item == nullptr || tree == nullptr)
        return 0;
    // Every step goes forward inside the tree: at most length steps.
    uint32_t off = 0;
    while (off < tree->length) {
        uint8_t node[SY_VOICE_TREE_QUESTION_BYTES] = {};
        const uint32_t left = tree->length - off;
        // A leaf is shorter than a question, so near the tree's end fewer bytes may be left than a
        // question takes. The node buffer is zeroed and n is checked before the fields are used.
        const uint32_t n = left < sizeof node ? left : static_cast<uint32_t>(sizeof node);
        if (syRes_SeekFor(env, item, static_cast<uint64_t>(tree->start) + off, n) == 0 ||
            syRes_ReadBytes(env, item, node, n) == 0)
            return 0;
        if ((node[0] & SY_VOICE_TREE_QUESTION) == 0) {
            const uint32_t value = node[1] | static_cast<uint32_t>(node[2]) << 8;
            const uint64_t table = tree->leafEnd > tree->leafStart ? tree->leafEnd - tree->leafStart : 0u;
            if (n < SY_VOICE_TREE_LEAF_BYTES || value + static_cast<uint64_t>(tree->recordBytes) > table)
                break;
            return tree->leafStart + value;
        }
        if (n < SY_VOICE_TREE_QUESTION_BYTES)
            break;
        query->v = node[1];
        const uint32_t yes = node[2] | static_cast<uint32_t>(node[3]) << 8;
        const int32_t answer = access != nullptr && access->askQuestion != nullptr
                                   ? access->askQuestion(access->utt, query, node[0] & SY_VOICE_TREE_QUESTION_MASK)
                                   : 0;
        if (!syEnv_Ok(env))
            return 0;
        // The yes branch is an offset from the start of the tree, while the no branch is simply
        // the node that follows.
        const uint32_t next = answer != 0 ? yes : off + SY_VOICE_TREE_QUESTION_BYTES;
        // A branch that does not lead forward could loop for ever, so it is treated as a broken
        // tree.
        if (next <= off)
            break;
        off = next;
    }
    syEnv_Fail(env);
    return 0;
}

// Fills the slots from g on, one per state, for n units of the selected model. Returns 0 as soon
// as a walk or read fails, leaving the later slots as they were.
int32_t computeUnits(syEnv *env, syBack *back, const syBackAccess *access, uint32_t first, uint32_t n,
                     uint32_t g)
{
    if (!syEnv_Ok(env))
        return 0;
    syVoiceModel *model = &back->model;
    const uint32_t speed = model->prosody != nullptr ? model->prosody->speed : SY_BACK_SPEED_NORMAL;
    const bool slow = access->slowDown != nullptr && access->slowDown(access->utt) != 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t unit = first + i;
        syQuery q;
        std::memset(&q, 0, sizeof q);
        q.utt = access->utt;
        // The word is handed from one unit's query to the next, so units must be computed in
        // order.
        q.word = back->word;
        q.phone = static_cast<uint16_t>(unit);
        q.syl = static_cast<uint8_t>(unitSyllable(access, unit));
        const uint32_t phoneLeaf = walkVoiceTree(env, model->duration, &model->phoneTree, access, &q);
        const uint32_t stateLeaf = phoneLeaf != 0 ? walkVoiceTree(env, model->duration, &model->stateTree, access, &q)
                                                  : 0u;
        if (stateLeaf == 0)
            return 0;
        int32_t D = 0, V = 0, m[SY_BACK_STATES], v[SY_BACK_STATES];
        if (!readS16At(env, model->duration, phoneLeaf, &D) || !readS16At(env, model->duration, phoneLeaf + 2u, &V))
            return 0;
        for (uint32_t j = 0; j < SY_BACK_STATES; ++j) {
            if (!readS16At(env, model->duration, stateLeaf + kPairBytes * j, &m[j]) ||
                !readS16At(env, model->duration, stateLeaf + kPairBytes * j + 2u, &v[j]))
                return 0;
        }
        uint32_t d[SY_BACK_STATES];
        stateDurations(D, V, m, v, d);
        for (uint32_t j = 0; j < SY_BACK_STATES; ++j) {
            syStateSlot *slot = &back->work->slots[ringAt(g, SY_BACK_STATES * i + j)];
            slot->pitchLeaf = walkVoiceTree(env, model->pitch, &model->pitchTrees[j], access, &q);
            slot->specLeaf = slot->pitchLeaf != 0
                                 ? walkVoiceTree(env, model->spectrum, &model->specTrees[j], access, &q)
                                 : 0u;
            if (slot->specLeaf == 0)
                return 0;
            // A larger speed value gives longer states: at twice the normal value 250 units become
            // 500, and the slow-down below makes that 750. The minimum duration is applied before
            // this scaling, so a small speed value can go below it.
            uint64_t scaled = static_cast<uint64_t>(d[j]) * speed / SY_BACK_SPEED_NORMAL;
            if (slow)
                scaled = scaled * 3u / 2u;
            slot->duration = static_cast<uint32_t>(scaled);
            slot->unit = static_cast<uint16_t>(unit);
            slot->state = static_cast<uint8_t>(j);
            slot->spare = 0;
        }
        back->word = q.word;
        if (n == SY_BACK_STATES) {
            // Lets the host's output callback stop the synthesis.
            uint8_t none = 0;
            syOut_Write(model->channel, &none, 0);
        }
    }
    return syEnv_Ok(env) ? 1 : 0;
}

void expandStates(syEnv *env, syBack *back, const syBackAccess *access, uint32_t slot, uint32_t count,
                  int32_t nextKnown)
{
    syWave *wave = &back->work->wave;
    for (uint32_t k = 0; k < count; ++k) {
        if (!syEnv_Ok(env))
            return;
        const uint32_t s = ringAt(slot, k);
        int32_t m = 0, r = 0, o = 0;
        // The previous slot must still hold its state, and the slot behind the last one is read
        // only if nextKnown says it has been computed.
        if (!voicingOf(env, back, s, &m) || !voicingOf(env, back, ringAt(s, -1), &r) ||
            ((k + 1u < count || nextKnown != 0) && !voicingOf(env, back, ringAt(s, 1), &o)))
            return;
        if (back->work->slots[s].state == 0)
            reportUnit(back, access, s);
        const int64_t t = back->work->slots[s].duration;
        // Centres lie in [start, start + t): rel is the next centre from the start.
        int64_t rel = static_cast<uint32_t>(back->timeFrame - back->timeStart);
        // A state that ends before the next centre gets no frame, and the centre then falls into a
        // later state.
        while (rel < t) {
            const uint8_t voiced = voicedAt(rel, t, m, r, o) ? 1 : 0;
            // The buffer has one voicing for all its frames, so a longer run is generated before
            // the change. With five or fewer pending, the flag is switched and those frames take
            // the new voicing too.
            if (wave->frameCount > 0 && voiced != wave->voiced && wave->frameCount > kVoicingKeep) {
                generate(env, back, 0);
                if (!syEnv_Ok(env))
                    return;
            }
            wave->voiced = voiced;
            if (wave->frameCount == 0)
                back->slotOldest = s;
            syFrame *frame = &wave->frames[wave->frameCount++];
            frame->gain = 0;
            frame->period = 0;
            frame->slot = static_cast<uint8_t>(s);
            back->timeFrame += SY_BACK_FRAME_UNITS;
            ++back->framesLaid;
            // rel is kept apart from timeFrame because generate may renumber both times in the
            // middle of a state.
            rel += SY_BACK_FRAME_UNITS;
            if (wave->frameCount == SY_BACK_FRAMES) {
                generate(env, back, 1);
                if (!syEnv_Ok(env))
                    return;
            }
        }
        // With the next centre 130 units into a state of 100, the following state finds its first
        // centre at 30.
        back->timeStart += static_cast<uint32_t>(t);
    }
}

void synthesizeSpan(syEnv *env, syBack *back, const syBackAccess *access)
{
    if (!syEnv_Ok(env) || back == nullptr || access == nullptr || access->firstUnit == nullptr ||
        access->endUnit == nullptr)
        return;
    const uint32_t first = access->firstUnit(access->utt);
    uint32_t end = access->endUnit(access->utt);
    if (access->style != 0) {
        // At the end of the text the pass stops one unit short of the end unit.
        if (access->textEnd != 0 && end > 0)
            --end;
        onePass(env, back, access, first, end);
        return;
    }
    // Spans: runs of units whose syllables share a group, each spoken on its
    // own between the edges that isolating it makes.
    uint32_t u = first + 1u;
    while (u < end && syEnv_Ok(env) && running(back)) {
        const uint8_t *group = unitGroup(access, u);
        uint32_t v = u;
        // Groups are compared by address, not by content. Units 1 to 6 with groups A A B B B C
        // give the spans 1-2, 3-5 and 6, spoken as passes 0-3, 2-6 and 5-7.
        while (v + 1u < end && unitGroup(access, v + 1u) == group)
            ++v;
        if (access->isolateSpan != nullptr)
            access->isolateSpan(access->utt, u, v);
        onePass(env, back, access, u - 1u, v + 1u);
        // Runs even when the pass stopped early, so the utterance does not keep the edges made for
        // this span.
        if (access->restoreSpan != nullptr)
            access->restoreSpan(access->utt, u, v);
        u = v + 1u;
    }
}

// ---- The back end of a processor instance ----

syBack *syBack_Create(syEnv *env, syResPackList *packs, syOutChannel *channel, uint32_t speakerId,
                      const syBackProsody *prosody)
{
    if (!syEnv_Ok(env))
        return nullptr;
    auto *back = static_cast<syBack *>(syHeap_Alloc(env->arena, sizeof(syBack)));
    if (back == nullptr) {
        syEnv_Fail(env);
        return nullptr;
    }
    // The zeros matter later: a null work pointer makes syBack_Speak supply its own, and started 0
    // lets the first start notice through.
    std::memset(back, 0, sizeof *back);
    back->env = env;
    openVoiceModel(env, &back->model, packs, speakerKey(speakerId), channel, prosody);
    if (!syEnv_Ok(env)) {
        syBack_Release(env, back);
        return nullptr;
    }
    return back;
}

void syBack_Release(syEnv *env, syBack *back)
{
    if (back == nullptr)
        return;
    closeVoiceModel(env, &back->model);
    syHeap_Free(env->arena, back, sizeof(syBack));
}

int32_t syBack_Speak(syEnv *env, syBack *back, const syBackAccess *access)
{
    const syBackObserver *obs = syBack_Observer();
    // Told before the voice is checked, so an observer also hears of sentences that a missing
    // voice leaves unspoken.
    if (obs != nullptr && obs->sentence != nullptr && access != nullptr && syEnv_Ok(env))
        obs->sentence(obs->user, access);
    // Having no spectrum is not an error: nothing is spoken, yet -1, the value for success, is
    // returned while the environment is good.
    if (back == nullptr || access == nullptr || back->model.spectrum == nullptr)
        return syEnv_Ok(env) ? -1 : 0;
    // The host hears the start notice once per text, before its first
    // samples, as from every other voice of the engine.
    syOutChannel *channel = back->model.channel;
    if (channel != nullptr && back->started == 0 && syEnv_Ok(env)) {
        syOut_SetFormat(channel, SY_WAVE_FORMAT);
        syOut_Start(channel);
        back->started = 1;
    }
    if (back->work != nullptr) {
        synthesizeSpan(env, back, access);
    } else {
        // The work area lives on the calling thread's stack for this one call, so that thread
        // needs room for a whole syBackWork.
        syBackWork work;
        std::memset(&work, 0, sizeof work);
        back->work = &work;
        synthesizeSpan(env, back, access);
        // The pointer refers to a local, so it must be cleared before the block ends, or the next
        // call would use a dead stack frame.
        back->work = nullptr;
    }
    if (access->textEnd != 0)
        back->started = 0;
    return syEnv_Ok(env) ? -1 : 0;
}

}  // extern "C"
