/*
 * The engine's XML parser against libxml2's DOM parser, on online-service
 * replies of 10 KB, 100 KB and 1 MB.
 *
 *   xml_dom        parse a reply into a tree and free the tree. Ours builds
 *                  its tree from the heap (as the network clients do);
 *                  libxml2 reads the same bytes with xmlReadMemory (no
 *                  network, default options) and frees with xmlFreeDoc.
 *   xml_dom_arena  the same with our tree in one sequential arena taken from
 *                  the heap per parse (as the favourites files are read).
 *
 * The replies are POI-search style documents: a declaration, a status block,
 * then records of nested elements with attributes and text (names, addresses,
 * coordinates, phone numbers, tag lists, an entity now and then), as the
 * services send them; every reply is well-formed, and both parsers are
 * checked to accept it before timing. Rates are input bytes per second.
 * Benchmarks are named BM_<comparison>/<side>/<bytes>; bench/run.sh pairs
 * them by name.
 */
#include "Engine/frame/base/gxml.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int64_t kSizes[] = {10 * 1024, 100 * 1024, 1024 * 1024};

/* A reply of at least size bytes, the same for every run of that size. */
const std::string &Reply(int64_t size)
{
    static std::map<int64_t, std::string> replies;
    std::string &s = replies[size];
    if (!s.empty())
        return s;
    std::mt19937 rng(static_cast<uint32_t>(size));
    const auto pick = [&rng](uint32_t n) { return rng() % n; };
    static const char *const kKinds[] = {"restaurant", "hotel", "fuel", "parking", "bank", "hospital"};
    static const char *const kStreets[] = {"Chang'an Avenue", "Wangfujing Street", "Jianguo Road",
                                           "Zhongguancun Street", "Xizhimen Outer Street"};
    s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<response type=\"poisearch\" version=\"2.1\">\n"
        "  <status>0</status>\n  <message>OK</message>\n"
        "  <page index=\"1\" size=\"20\"/>\n  <pois>\n";
    for (int i = 0; static_cast<int64_t>(s.size()) < size; ++i) {
        const char *kind = kKinds[pick(6)];
        s += "    <poi id=\"B0FFF" + std::to_string(100000 + i) + "\" type=\"" + kind + "\" distance=\"" +
             std::to_string(pick(50000)) + "\" rank=\"" + std::to_string(pick(100)) + "\">\n";
        s += "      <name>" + std::string(kind) + " " + std::to_string(i) + "</name>\n";
        s += "      <address>No. " + std::to_string(1 + pick(300)) + " " + kStreets[pick(5)] +
             ", Dongcheng District, Beijing</address>\n";
        s += "      <location lon=\"116." + std::to_string(300000 + pick(200000)) + "\" lat=\"39." +
             std::to_string(800000 + pick(200000)) + "\"/>\n";
        s += "      <tel>010-" + std::to_string(60000000 + pick(30000000)) + "</tel>\n";
        s += "      <tags><tag>open 24h</tag><tag>parking &amp; charging</tag></tags>\n";
        if (pick(4) == 0)
            s += "      <detail><![CDATA[<b>Recommended</b> by " + std::to_string(pick(999)) + " users]]></detail>\n";
        s += "    </poi>\n";
    }
    s += "  </pois>\n</response>\n";
    return s;
}

bool OursAccepts(const std::string &xml)
{
    tagPXNELEMENT *root = PxnParseXMLEx(xml.data(), xml.size(), nullptr, nullptr);
    PxnDeleteRoot(root);
    return root != nullptr;
}

bool Libxml2Accepts(const std::string &xml)
{
    xmlInitParser(); /* once, before any timed parse */
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "reply.xml", nullptr, XML_PARSE_NONET);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

/* Arena for a reply: the tree takes several times the text (records,
 * entry arrays, copies of every name and value). */
uint32_t ArenaFor(const std::string &xml)
{
    return static_cast<uint32_t>(xml.size() * 12 + 65536);
}

void Ours(benchmark::State &state, const tagPXNMEMORY *memory)
{
    const std::string &xml = Reply(state.range(0));
    if (!OursAccepts(xml) || !Libxml2Accepts(xml)) {
        state.SkipWithError("reply not accepted");
        return;
    }
    for (auto _ : state) {
        tagPXNELEMENT *root = PxnParseXMLEx(xml.data(), xml.size(), memory, nullptr);
        benchmark::DoNotOptimize(root);
        if (root == nullptr) {
            state.SkipWithError("parse failed");
            return;
        }
        PxnDeleteRoot(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void BM_XmlDomOurs(benchmark::State &state)
{
    Ours(state, nullptr);
}

void BM_XmlDomArenaOurs(benchmark::State &state)
{
    const tagPXNMEMORY memory{PXN_MEM_ARENA, ArenaFor(Reply(state.range(0)))};
    Ours(state, &memory);
}

void BM_XmlDomLibxml2(benchmark::State &state)
{
    const std::string &xml = Reply(state.range(0));
    if (!Libxml2Accepts(xml)) {
        state.SkipWithError("reply not accepted");
        return;
    }
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "reply.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        if (doc == nullptr) {
            state.SkipWithError("parse failed");
            return;
        }
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}

void Sizes(benchmark::internal::Benchmark *b)
{
    for (int64_t size : kSizes)
        b->Arg(size);
}

}  // namespace

BENCHMARK(BM_XmlDomOurs)->Name("BM_xml_dom/ours")->Apply(Sizes);
BENCHMARK(BM_XmlDomLibxml2)->Name("BM_xml_dom/libxml2")->Apply(Sizes);
BENCHMARK(BM_XmlDomArenaOurs)->Name("BM_xml_dom_arena/ours")->Apply(Sizes);
BENCHMARK(BM_XmlDomLibxml2)->Name("BM_xml_dom_arena/libxml2")->Apply(Sizes);

BENCHMARK_MAIN();
