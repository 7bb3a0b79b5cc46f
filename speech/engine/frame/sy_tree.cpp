/* Decision-tree models (sy_tree.h). Node layout and node lengths in
 * speech/engine/data/sy_layouts.h.
 *
 * The walk reads only the bytes a node's test needs, each through the item,
 * so every read is bounded by the section. A node's length (where the next
 * node starts) comes from the shared layout helpers. A jump must land past
 * the end of the node it leaves and inside the section; offsets therefore
 * only grow and no tree can loop. */
#include "speech/engine/frame/sy_tree.h"

#include <cstdint>

namespace {

// The byte at section offset at; false (status 0) when it lies outside the
// section or cannot be read.
bool byteAt(syEnv *env, syResItem *item, uint64_t at, uint8_t *out)
{
    if (at >= syRes_ItemSize(item)) {
        syEnv_Fail(env);
        return false;
    }
    item->current = item->start + static_cast<uint32_t>(at);
    *out = syRes_ReadU8(env, item);
    return env->status != 0;
}

// Whether bit (v mod 8) of mask byte v / 8 is set, for a mask of maskBytes
// bytes at section offset at (values past the mask: clear).
bool maskHas(syEnv *env, syResItem *item, uint64_t at, uint32_t maskBytes, uint8_t v, bool *ok)
{
    const uint32_t k = static_cast<uint32_t>(v) >> 3;
    *ok = true;
    if (k >= maskBytes)
        return false;
    uint8_t b = 0;
    if (!byteAt(env, item, at + k, &b)) {
        *ok = false;
        return false;
    }
    return ((b >> (v & 7u)) & 1u) != 0;
}

struct Walk {
    syEnv *env;
    syTree *model;
    uint64_t size;
    uint32_t cls;
    uint8_t confidence;
    bool done;
};

// Fails the walk: status 0, class 0.
bool fail(Walk *w)
{
    syEnv_Fail(w->env);
    w->cls = 0;
    w->confidence = 0;
    w->done = true;
    return false;
}

// Ends the walk in a leaf of class cls whose confidence byte (in a confident
// model) is at section offset confAt.
bool leaf(Walk *w, uint32_t cls, uint64_t confAt)
{
    uint8_t conf = SY_TREE_NO_CONFIDENCE;
    if (w->model->confident != 0 && !byteAt(w->env, w->model->item, confAt, &conf))
        return fail(w);
    w->cls = cls & SY_TREE_INDEX_MASK;
    w->confidence = conf;
    w->done = true;
    return true;
}

// Follows the target code at section offset at, for a node ending at
// nodeEnd: a jump (to *next) or a leaf (the walk ends).
bool follow(Walk *w, uint64_t at, uint64_t nodeEnd, uint64_t *next)
{
    uint8_t c = 0;
    if (!byteAt(w->env, w->model->item, at, &c))
        return fail(w);
    if (c >= SY_TREE_CODE_LEAF)
        return leaf(w, c, at + 1u);
    uint8_t e = 0;
    if (!byteAt(w->env, w->model->item, at + 1u, &e))
        return fail(w);
    const uint64_t target = static_cast<uint64_t>(c) * 256u + e;
    if (target < nodeEnd || target >= w->size)
        return fail(w);
    *next = target;
    return true;
}

}  // namespace

void syTree_Load(syEnv *env, syTree *model, syResPackList *packs, const syResId *id)
{
    if (!syEnv_Ok(env))
        return;
    model->item = nullptr;
    model->confident = 0;
    model->root = 0;
    model->featureCount = 0;
    syResItem *item = syRes_Find(env, packs, id);
    if (item == nullptr)
        return;
    model->item = item;
    item->current = item->start + SY_TREE_CONFIDENT_OFFSET;
    const uint32_t confident = syRes_ReadU32(env, item);
    const uint32_t count = syRes_ReadU32(env, item);
    if (env->status == 0)
        return;
    if (count > SY_TREE_MAX_FEATURES ||
        static_cast<uint64_t>(SY_TREE_SIZES_OFFSET) + 4u * static_cast<uint64_t>(count) > syRes_ItemSize(item)) {
        syEnv_Fail(env);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        model->sizes[i] = syRes_ReadU32(env, item);
    if (env->status == 0)
        return;
    model->confident = confident != 0 ? 1 : 0;
    model->featureCount = count;
    model->root = SY_TREE_SIZES_OFFSET + 4u * count;
}

void syTree_Free(syEnv *env, syTree *model)
{
    // Freeing runs whatever the status word says, like every release, so
    // that the frees after a failure keep the arena's order.
    if (env == nullptr || model == nullptr)
        return;
    if (model->item != nullptr) {
        syRes_FreeItem(env, model->item);
        model->item = nullptr;
    }
}

uint32_t syTree_Classify(syEnv *env, syTree *model, const uint8_t *features, uint8_t *confidence)
{
    if (!syEnv_Ok(env))
        return 0;
    if (confidence != nullptr)
        *confidence = 0;
    if (model->item == nullptr)
        return 0;

    Walk w{env, model, syRes_ItemSize(model->item), 0, 0, false};
    syResItem *item = model->item;
    const int confident = model->confident;
    uint64_t off = model->root;
    while (!w.done) {
        uint8_t first = 0;
        if (!byteAt(env, item, off, &first)) {
            fail(&w);
            break;
        }
        const uint32_t kind = static_cast<uint32_t>(first) >> SY_TREE_KIND_SHIFT;
        const uint32_t index = static_cast<uint32_t>(first) & SY_TREE_INDEX_MASK;
        if (kind == SY_TREE_KIND_LEAF) {
            leaf(&w, index, off + 1u);
            break;
        }
        if (index >= model->featureCount) {
            fail(&w);
            break;
        }
        const uint32_t size = model->sizes[index];
        const uint8_t v = features[index];
        const uint32_t maskBytes = syTreeMaskBytes(size);

        // Where the node ends (the next node starts).
        uint8_t count = 0;
        if (kind == SY_TREE_KIND_SET_LIST && !byteAt(env, item, off + 1u, &count)) {
            fail(&w);
            break;
        }
        const uint64_t lastAt = syTreeLastCodeOffset(kind, size, count);
        uint64_t end = off + 1u;
        uint8_t last = 0;
        if (lastAt == 0u) {
            end = off + (kind == SY_TREE_KIND_SET_LIST ? 2u : 1u);
        } else {
            if (!byteAt(env, item, off + lastAt, &last)) {
                fail(&w);
                break;
            }
            end = off + lastAt + 1u + (syTreeCodeHasE(last, confident) ? 1u : 0u);
        }
        if (end > w.size) {
            fail(&w);
            break;
        }

        bool ok = true;
        uint64_t next = end;
        if (kind < SY_TREE_KIND_VALUE_SET) {
            // Value list of n = kind values, then the target code.
            bool pass = false;
            for (uint32_t k = 0; k < kind && ok; ++k) {
                uint8_t value = 0;
                ok = byteAt(env, item, off + 1u + k, &value);
                if (size != 0u)
                    pass = pass || value == v;
                else if (k == 0)
                    pass = value < v;
            }
            if (!ok) {
                fail(&w);
                break;
            }
            if (last >= SY_TREE_CODE_FAIL_LEAF) {
                if (!pass)
                    leaf(&w, last, off + lastAt + 1u);
            } else if (pass) {
                follow(&w, off + lastAt, end, &next);
            }
        } else if (kind == SY_TREE_KIND_VALUE_SET) {
            const bool pass = maskHas(env, item, off + 1u, maskBytes, v, &ok);
            if (!ok) {
                fail(&w);
                break;
            }
            if (pass)
                follow(&w, off + lastAt, end, &next);
        } else if (kind == SY_TREE_KIND_VALUE_TABLE) {
            if (size == 2u && last >= SY_TREE_CODE_FAIL_LEAF) {
                // Leaf for value 0 (and, like value 0, for values past the
                // table); value 1 goes on with the next node.
                if (v != 1u)
                    leaf(&w, last, off + lastAt + 1u);
            } else if (v >= 1u && v < size) {
                follow(&w, off + 1u + 2u * (static_cast<uint64_t>(v) - 1u), end, &next);
            }
            // Value 0, and values past the table: the next node.
        } else {
            // Set list: the first entry whose mask holds v.
            for (uint32_t k = 0; k < count; ++k) {
                const uint64_t entry = off + 2u + static_cast<uint64_t>(k) * (maskBytes + 2u);
                const bool hit = maskHas(env, item, entry, maskBytes, v, &ok);
                if (!ok) {
                    fail(&w);
                    break;
                }
                if (hit) {
                    follow(&w, entry + maskBytes, end, &next);
                    break;
                }
            }
        }
        off = next;
    }
    if (confidence != nullptr)
        *confidence = w.confidence;
    return w.cls;
}
