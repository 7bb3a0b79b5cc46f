// Seeds of fuzz_sy_cn_break, written with the voice-pack builder (tools/irf):
// scoring trees from encodeBreakTree (a table on the tag before the boundary,
// thresholds over tones and lengths, a tree over every feature) and length
// costs from writeLengthCosts, behind an options byte and a run description
// (input layout in fuzz/fuzz_sy_cn_break.cpp); sections broken on purpose
// (nodes pointing at each other, children and tables past the section, a
// feature index out of range, cost tables past the section).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/cn_section_parts.h"
#include "fuzz/pack_fuzz_common.h"
#include "speech/engine/data/sy_layouts.h"
#include "tools/irf/tables.h"
#include "tools/irf/breaktree.h"

namespace {

namespace irf = navi::irf;
using Bytes = std::vector<uint8_t>;
using Node = irf::BreakTreeNode;
using navi::cnparts::cat;
using navi::packfuzz::writeSeed;

Node Leaf(uint16_t score, uint16_t bonus = 1)
{
    Node n;
    n.score = score;
    n.bonus = bonus;
    return n;
}

// A table on feature f; value v reaches the leaf scoreFor(v).
irf::BreakTree Table(uint8_t f, uint16_t (*scoreFor)(uint32_t))
{
    irf::BreakTree tree;
    Node root;
    root.kind = Node::Kind::Table;
    root.feature = f;
    tree.nodes.push_back(root);
    for (uint32_t v = 0; v < syBreakFeatureRange[f]; ++v) {
        tree.nodes[0].children.push_back(static_cast<uint32_t>(tree.nodes.size()));
        tree.nodes.push_back(Leaf(scoreFor(v)));
    }
    return tree;
}

uint16_t ByTag(uint32_t tag)
{
    switch (tag) {
    case 11: return 0;      // t
    case 2: return 100;     // c
    case 4: return 300;     // f
    case 9: return 500;     // q
    case 8: return 2000;    // p
    case 3: return 8000;    // d
    default: return 20000;
    }
}

uint16_t Spread(uint32_t v)
{
    return static_cast<uint16_t>(v * 997u % 30000u);
}

// Thresholds: length of the word before > 2, then its last tone > 7 or the
// tag after > 12; one branch ends without a leaf.
irf::BreakTree Thresholds()
{
    irf::BreakTree tree;
    Node root, tone, tag;
    root.kind = tone.kind = tag.kind = Node::Kind::Threshold;
    root.feature = 1;
    root.threshold = 2;
    root.children = {1, 2};
    tone.feature = 2;
    tone.threshold = 7;
    tone.children = {3, 4};
    tag.feature = 8;
    tag.threshold = 12;
    tag.children = {Node::kEnd, 5};
    tree.nodes = {root, tone, tag, Leaf(900), Leaf(15000, 0), Leaf(40, 0xFFFF)};
    return tree;
}

uint16_t Phrase(uint32_t n)
{
    return static_cast<uint16_t>(1000 * (n > 6 ? n - 6 : 6 - n));
}

Bytes Costs()
{
    irf::LengthCosts c;
    for (uint32_t n = 1; n <= 14; ++n)
        c.phrase[n - 1] = Phrase(n);
    for (uint32_t a = 1; a <= 11; ++a)
        for (uint32_t b = 1; b <= 11; ++b) {
            c.pair[(a - 1) * 11 + (b - 1)] = static_cast<uint16_t>(Phrase(a) + Phrase(b));
            for (uint32_t d = 1; d <= 11; ++d)
                c.triple[(a - 1) * 121 + (b - 1) * 11 + (d - 1)] =
                    static_cast<uint16_t>(Phrase(a) + Phrase(b) + Phrase(d));
        }
    return irf::writeLengthCosts(c);
}

Bytes RawNode(uint8_t kind, uint8_t feature, uint8_t threshold, const std::vector<uint16_t> &next)
{
    Bytes n = {kind, feature, 0, 0, threshold, 0};
    for (uint16_t o : next) {
        n.push_back(static_cast<uint8_t>(o));
        n.push_back(static_cast<uint8_t>(o >> 8));
    }
    return n;
}


std::string Input(uint8_t options, const Bytes &tree, const Bytes &costs, const Bytes &run)
{
    std::string out(1, static_cast<char>(options));
    for (const Bytes *b : {&tree, &costs}) {
        out += static_cast<char>(b->size() & 0xFF);
        out += static_cast<char>(b->size() >> 8);
        out.append(b->begin(), b->end());
    }
    out.append(run.begin(), run.end());
    return out;
}

// Runs (pairs: length - 1 | character << 3 | level << 6, tag | flags).
// Levels: 1 -> 2, 3 -> 4. Characters: 0 五 1 十 2 百 3 千 4 万 5 点 6 两 7 路.
const Bytes kWords14 = {0x79, 6, 0x79, 13, 0x78, 9, 0x79, 6, 0x79, 2, 0x78, 3, 0x79, 13, 0x79, 6};
const Bytes kNumbers = {0x40, 5, 0x50, 5, 0x40, 5, 0x48, 5, 0x40, 5, 0x60, 5, 0x40, 5, 0x58, 5,
                        0x40, 5, 0x70, 5, 0x40, 5, 0x68, 5, 0x40, 5, 0x78, 6};
const Bytes kMixed = {0x79, 6, 0xC0, 0x46, 0x79, 0x20 | 13, 0x7A, 0x80, 0x78, 11, 0x79, 25, 0x7F, 6,
                      0x79, 4, 0x3A, 6, 0x79, 9, 0x7B, 2, 0x79, 6, 0x79, 3, 0x7D, 6, 0x79, 13};

}  // namespace

bool ChineseBreakSeeds(const std::string &root)
{
    const std::string dir = root + "/sy_cn_break/";
    std::string error;
    const Bytes costs = Costs();
    const irf::BreakTree trees[] = {Table(0, ByTag), Thresholds(), Table(3, Spread), Table(14, Spread)};
    const char *names[] = {"by-tag", "thresholds", "label", "length-after"};
    bool ok = true;
    for (size_t t = 0; t < 4 && ok; ++t) {
        const auto tree = irf::encodeBreakTree(trees[t], &error);
        if (!tree)
            return false;
        const std::string base = dir + names[t];
        ok = writeSeed(base + "-words", Input(0, *tree, costs, kWords14)) &&
             writeSeed(base + "-numbers", Input(1, *tree, costs, kNumbers)) &&
             writeSeed(base + "-mixed", Input(2, *tree, costs, kMixed));
    }

    Bytes shortCosts = costs;
    shortCosts.resize(43);
    Bytes triplePast = costs;
    const uint32_t past = static_cast<uint32_t>(costs.size() - 2661);
    for (int i = 0; i < 4; ++i)
        triplePast[SY_COSTS_OFFSETS_OFFSET + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(past >> (8 * i));
    const Bytes leaf = {0, 0, 1, 0, 1, 0};
    struct Broken {
        const char *name;
        Bytes tree, costs;
    };
    const Broken broken[] = {
        {"loop", cat({RawNode(2, 0, 6, {10, 0}), RawNode(2, 1, 2, {20, 0}), RawNode(2, 2, 7, {0, 10})}), costs},
        {"self", cat({RawNode(2, 0, 6, {0, 10}), RawNode(2, 1, 2, {10, 0})}), costs},
        {"child-past", cat({RawNode(2, 0, 6, {10, 200}), leaf}), costs},
        {"short-table", RawNode(1, 0, 0, std::vector<uint16_t>(20, 0)), costs},
        {"feature-15", RawNode(2, 15, 0, {0, 0}), costs},
        {"shared", cat({RawNode(2, 0, 6, {10, 10}), RawNode(2, 1, 2, {20, 20}), leaf}), costs},
        {"short-costs", leaf, shortCosts},
        {"triple-past", leaf, triplePast},
    };
    for (const Broken &b : broken)
        ok = ok && writeSeed(dir + "broken-" + b.name, Input(0, b.tree, b.costs, kWords14));
    return ok;
}
