/*
 * libFuzzer target of the XML parser and file accessor.
 *
 * Each input is parsed as it comes (no terminator after it, so any read past
 * its end is an ASan error):
 *   1. into a heap tree and into an arena tree of a size taken from the input;
 *      the arena tree must equal the heap tree when it succeeds, and fail with
 *      the heap parse's error or "out of memory" when it does not;
 *   2. through the accessor (Load with the input's length), whose every
 *      operation is then driven over the whole tree with names taken from it;
 *   3. the heap tree is written back as text and parsed again.
 */
#include "Engine/frame/base/gxml.h"

#include "Engine/frame/base/gmem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_xml: %s\n", what);
        std::abort();
    }
}

std::string Written(const tagPXNELEMENT *root)
{
    size_t length = 0;
    char *text = PxnCreateXMLString(root, 0, &length);
    Check(text != nullptr, "writer failed");
    Check(std::strlen(text) == length, "writer length");
    std::string s(text, length);
    Gfree(text);
    return s;
}

const char *NameOf(const tagPXNNODE &node)
{
    if (node.nType == PXN_TYPE_ELEMENT)
        return node.u.pstElement->pszName;
    if (node.nType == PXN_TYPE_ATTRIBUTE)
        return node.u.pstAttribute->pszName;
    return nullptr;
}

/* Drives the accessor operations over element and its subtree. */
void Walk(const tagXMLFILEACCESSOROPS &ops, tagXMLFILEACCESSOR *acc, tagPXNELEMENT *e, int depth)
{
    Check(depth <= PXN_MAX_DEPTH + 1, "tree deeper than the parser allows");
    Check(e->nNodeCount >= 0 && e->nNodeCount <= e->nNodeMax, "entry counts");
    ops.GetChildNodeAt(e, -1);
    ops.GetChildNodeAt(e, e->nNodeCount);
    ops.FindChildNode(nullptr, e);
    ops.FindChildAttribute(nullptr, e);
    ops.FindChildNodeEx(nullptr, XML_KIND_ELEMENT, e);
    for (int32_t i = 0; i < e->nNodeCount; ++i) {
        tagPXNNODE *node = ops.GetChildNodeAt(e, i);
        Check(node == &e->pstNodes[i], "GetChildNodeAt");
        const char *name = NameOf(*node);
        if (name != nullptr) {
            tagPXNNODE *found = ops.FindChildNode(name, e);
            Check(found != nullptr && found <= node, "FindChildNode misses a name");
            ops.FindChildNodeEx(name, XML_KIND_ATTRIBUTE, e);
            ops.FindChildAttribute(name, e);
            int32_t handle = 0;
            int scanned = 0;
            for (tagPXNNODE *n = ops.FindFirstNode(name, e, &handle); n != nullptr; n = ops.FindNextNode(handle))
                Check(++scanned <= e->nNodeCount, "scan does not end");
            ops.FindTreeNode(acc, "%r%n%t%a", name, name, name, name);
        }
        if (node->nType == PXN_TYPE_ELEMENT) {
            Check(node->u.pstElement->pstParent == e, "parent link");
            Walk(ops, acc, node->u.pstElement, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);

    /* 1. Heap and arena trees of the same input. */
    tagPXNRESULTS heapResults{};
    tagPXNELEMENT *heap = PxnParseXMLEx(text, size, nullptr, &heapResults);
    Check((heap != nullptr) == (heapResults.nError == PXN_ERR_NONE), "result and tree disagree");
    const uint32_t arenaSize = size > 0 ? 64u + 64u * data[0] * static_cast<uint32_t>(size % 97 + 1) : 64u;
    const tagPXNMEMORY arena{PXN_MEM_ARENA, arenaSize};
    tagPXNRESULTS arenaResults{};
    tagPXNELEMENT *inArena = PxnParseXMLEx(text, size, &arena, &arenaResults);
    if (inArena != nullptr) {
        Check(heap != nullptr, "arena parse succeeded where the heap parse failed");
        Check(Written(heap) == Written(inArena), "arena tree differs from heap tree");
    } else {
        Check(arenaResults.nError == heapResults.nError || arenaResults.nError == PXN_ERR_NO_MEMORY,
              "arena parse failed differently");
    }
    PxnDeleteRoot(inArena);

    /* 2. The accessor over the same bytes. */
    tagXMLFILEACCESSOROPS ops{};
    tagXMLFILEACCESSOR acc{};
    InitXmlFileAccessor(&ops, &acc);
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    if (length > 0 && ops.Load(text, length, &acc) == 1) {
        char version[8], encoding[4], message[16];
        ops.GetFileHead(version, sizeof version, encoding, sizeof encoding, &acc);
        ops.GetLastError(message, sizeof message);
        tagPXNELEMENT *tree = acc.pstTree;
        for (int32_t i = 0; i < tree->nNodeCount; ++i) {
            const tagPXNNODE &top = tree->pstNodes[i];
            if (top.nType != PXN_TYPE_ELEMENT)
                continue;
            for (int32_t j = 0; j < top.u.pstElement->nNodeCount; ++j)
                if (const char *name = NameOf(top.u.pstElement->pstNodes[j]))
                    ops.GetRootElem(name, &acc);
        }
        Walk(ops, &acc, tree, 0);
    }
    ReleaseXmlFileAccessor(&acc);

    /* 3. Written back and parsed again. */
    if (heap != nullptr) {
        const std::string again = Written(heap);
        PxnDeleteRoot(PxnParseXMLEx(again.data(), again.size(), nullptr, nullptr));
        char *formatted = PxnCreateXMLString(heap, 1, nullptr);
        Gfree(formatted);
    }
    PxnDeleteRoot(heap);
    return 0;
}
