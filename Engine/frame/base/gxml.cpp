/*
 * XML parser and file accessor (see gxml.h for the contract).
 *
 * Callers: the project configuration service, the network clients (traffic
 * boards, user POI, online POI search, weather, bus routes) and the favourites
 * files, all through the accessor. Calls: the engine heap and the sequential
 * arena of gmem.
 *
 * Reading. Every byte of input is read through CharAt(), which knows the
 * input's end: the parse length is cut at the first NUL once, so "end of
 * input" is simply nIndex >= nLength everywhere.
 *
 * Grammar, as the tokenizer and the element parser see it:
 *
 *   tokens   text | 'quoted' | "quoted" | < | </ | <? | > | /> | = | clear tag
 *   inside a start tag:  name [= value] ... ( > | /> )
 *   outside: text runs, child elements, end tags, clear tags
 *
 * An element is closed by its own end tag, by an end tag of an element above
 * it (which closes it implicitly and is handed up), by a start tag of its own
 * name without attributes (HTML-style <p>, handed up and created as the next
 * sibling), or by the end of input. Only a set error code discards the tree.
 *
 * Depth. The element parser recurses once per nesting level; the depth is
 * counted in the parse state and capped at PXN_MAX_DEPTH.
 *
 * Memory. Records of a tree come from TreeAlloc(): the heap, or the tree's
 * arena, which lives in the same heap block as its allocator header. Each
 * record the parser makes is one block holding the record and its strings
 * (an element also its first few entries): small allocations
 * dominate the cost of a heap tree, and this makes them one per node. The
 * records' flags say what is inline, so that deletion frees exactly what was
 * allocated; arena records are marked in their entries (PXN_NODE_IN_ARENA)
 * so that deleting a node never hands arena memory to Gfree.
 */
#include "Engine/frame/base/gxml.h"

#include "Engine/frame/base/gmem.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

/* The arena of an arena tree: allocator header, then the arena bytes, all in
 * one heap block that PxnDeleteRoot frees. */
struct tagPXNARENA {
    // This header starts the block, so a pointer to the struct is also the pointer Gfree takes for
    // the arena and the records carved from it.
    tagGSEQALLOCATOR seq;
};

// Result of the latest accessor Load, shared by the three accessor copies. A load through one
// replaces the error of another, and initialising an accessor resets it.
tagPXNRESULTS g_Results;
tagPXNXMLOPER g_PxnXmlOper;

namespace {

/* ---- Constants ----------------------------------------------------------- */

const tagPXNCLEARTAG kClearTags[] = {
    {"<![CDATA[", "]]>"},
    {"<PRE>", "</PRE>"},
    {"<Script>", "</Script>"},
    {"<!--", "-->"},
    {"<!DOCTYPE", ">"},
    {nullptr, nullptr},
};
/* Index of the CDATA pair in kClearTags. */
constexpr int kCDataTag = 0;

// Indexed directly by error code, so the order must follow the PXN_ERR_ values; PxnGetError takes
// its limit from the array's size.
const char *const kErrorMessages[] = {
    "No error",                   /* 0 */
    "No XML data",                /* 1 */
    "First token not start tag",  /* 2 */
    "Missing start tag name",     /* 3 */
    "Missing end tag name",       /* 4 */
    "Unmatched quote",            /* 5 */
    "Unmatched end tag",          /* 6 */
    "Unexpected token found",     /* 7 */
    "Invalid tag found",          /* 8 */
    "No elements found",          /* 9 */
    "Elements nested too deeply", /* 10 */
    "Out of memory",              /* 11 */
};

/* Result of the element parser that means "the start tag ended with '>', go on
 * with the content"; 0 and 1 are the public results. */
constexpr int32_t kContent = 2;

/* Entries that come inline with a parsed element. Leaves hold one entry and
 * most elements a few; three keep an element's block (record, entries and a
 * short name) within the sizes the C heap serves from its fastest lists. */
constexpr int32_t kInlineNodes = 3;

/* Largest entry array: entry counts are 32-bit and the byte size must not wrap. */
constexpr int32_t kMaxNodes = 0x3FFFFFFF / static_cast<int32_t>(sizeof(tagPXNNODE));

/* ---- Memory ------------------------------------------------------------- */

void *TreeAlloc(tagPXNARENA *arena, size_t size)
{
    if (arena == nullptr)
        return Gmalloc(size);
    // The arena allocator takes a 32-bit size; without this test the cast would shorten a larger
    // request and hand back too small a block.
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    return mem_SeqAllocator_Malloc(&arena->seq, static_cast<uint32_t>(size));
}

// Does nothing for an arena tree, whose memory goes back in one piece with the block. Error paths
// can therefore call it without asking which kind of tree they build.
void TreeFree(tagPXNARENA *arena, void *p)
{
    if (arena == nullptr)
        Gfree(p);
}

/* A record with extra bytes after it for its inline strings (and entries). */
template <typename Record>
Record *NewRecord(tagPXNARENA *arena, size_t extra)
{
    // Keeps the sum of record and extra bytes from wrapping to a small number.
    if (extra > SIZE_MAX - sizeof(Record))
        return nullptr;
    return static_cast<Record *>(TreeAlloc(arena, sizeof(Record) + extra));
}

/* Copies length bytes of text and a terminator to dst; returns the byte after. */
char *PutText(char *dst, const char *text, size_t length)
{
    if (length > 0)
        std::memcpy(dst, text, length);
    dst[length] = '\0';
    return dst + length + 1;
}

char *CopyText(tagPXNARENA *arena, const char *text, size_t length)
{
    // The one length for which length + 1 wraps to 0.
    if (length >= SIZE_MAX)
        return nullptr;
    auto *copy = static_cast<char *>(TreeAlloc(arena, length + 1));
    if (copy == nullptr)
        return nullptr;
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

int32_t NodeFlags(const tagPXNARENA *arena)
{
    return arena != nullptr ? PXN_NODE_IN_ARENA : 0;
}

/* Makes room for one more entry, growing the array by growth entries. The old
 * array is freed (heap) or left behind (arena). */
bool ReserveNode(tagPXNELEMENT *e, int32_t growth)
{
    if (e->nNodeCount < e->nNodeMax)
        return true;
    if (growth < 1)
        growth = 1;
    // The limit is compared by subtraction, because nNodeMax + growth could itself overflow.
    if (e->nNodeMax > kMaxNodes - growth)
        return false;
    const int32_t capacity = e->nNodeMax + growth;
    auto *nodes = static_cast<tagPXNNODE *>(TreeAlloc(e->pstArena, sizeof(tagPXNNODE) * static_cast<size_t>(capacity)));
    if (nodes == nullptr)
        return false;
    if (e->nNodeCount > 0)
        std::memcpy(nodes, e->pstNodes, sizeof(tagPXNNODE) * static_cast<size_t>(e->nNodeCount));
    // The unused tail is zeroed, so an entry holds no stray pointer before AppendNode fills it.
    std::memset(nodes + e->nNodeCount, 0, sizeof(tagPXNNODE) * static_cast<size_t>(capacity - e->nNodeCount));
    /* Entries inline in the element's block stay behind with it. */
    if ((e->nFlags & PXN_RECORD_INLINE_NODES) == 0)
        TreeFree(e->pstArena, e->pstNodes);
    // The new array is a block of its own. With the flag left set, deletion would take it for part
    // of the element's block and not free it.
    e->nFlags &= ~PXN_RECORD_INLINE_NODES;
    // Entries have moved, while the records they point to have not. A tagPXNNODE pointer obtained
    // earlier from this element must not be used after an append that grows the array.
    e->pstNodes = nodes;
    e->nNodeMax = capacity;
    return true;
}

/* Growth step of the parser: PXN_GROW_STEP, or the array's size when larger. */
int32_t ParserGrowth(const tagPXNELEMENT *e)
{
    // Small arrays grow by the fixed step and larger ones double, so a long list of siblings is
    // not copied again for every few entries.
    return e->nNodeMax > PXN_GROW_STEP ? e->nNodeMax : PXN_GROW_STEP;
}

/* Appends an entry of type with record data; false when the array cannot grow. */
bool AppendNode(tagPXNELEMENT *e, int32_t type, void *data, int32_t growth)
{
    // Failure comes before anything is changed, so on false the caller still owns data and must
    // release it.
    if (!ReserveNode(e, growth))
        return false;
    tagPXNNODE &node = e->pstNodes[e->nNodeCount++];
    node.nType = type;
    node.nFlags = NodeFlags(e->pstArena);
    node.u.pData = data;
    return true;
}

// Overwrites the whole record without freeing what it held. The name pointer is stored, not
// copied; for a heap element without PXN_RECORD_INLINE_STRINGS it is later passed to Gfree.
void InitElement(tagPXNELEMENT *e, tagPXNELEMENT *parent, char *name, int32_t declaration, tagPXNARENA *arena)
{
    std::memset(e, 0, sizeof *e);
    e->pszName = name;
    e->bDeclaration = declaration != 0 ? 1 : 0;
    e->pstParent = parent;
    e->pstArena = arena;
}

/* ---- Heap deletion ------------------------------------------------------- */

void FreeNodeRecord(tagPXNNODE *node);

/* Frees entries and name of a heap element (arena records are skipped). */
void FreeElementContent(tagPXNELEMENT *e)
{
    // Entries and strings of an arena element are only forgotten here. Their bytes stay in the
    // block until PxnDeleteRoot frees it.
    if (e->pstArena != nullptr) {
        e->pszName = nullptr;
        e->pstNodes = nullptr;
        e->nNodeCount = e->nNodeMax = 0;
        e->nFlags = 0;
        return;
    }
    // Recurses through FreeNodeRecord into child elements, so the children are released before the
    // array that points to them.
    for (int32_t i = 0; i < e->nNodeCount; ++i)
        FreeNodeRecord(&e->pstNodes[i]);
    if ((e->nFlags & PXN_RECORD_INLINE_NODES) == 0)
        Gfree(e->pstNodes);
    if ((e->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
        Gfree(e->pszName);
    e->pstNodes = nullptr;
    e->pszName = nullptr;
    e->nNodeCount = e->nNodeMax = 0;
    e->nFlags = 0;
}

void FreeNodeRecord(tagPXNNODE *node)
{
    // Entries marked as arena records skip the release and are just emptied below.
    if ((node->nFlags & PXN_NODE_IN_ARENA) == 0 && node->u.pData != nullptr) {
        /* Strings inline in a record go with it; only separate ones need a
         * call of their own. */
        switch (node->nType) {
        case PXN_TYPE_ATTRIBUTE:
            // The PxnDelete functions release only the strings; the record itself is freed after
            // the switch.
            if ((node->u.pstAttribute->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
                PxnDeleteAttribute(node->u.pstAttribute);
            break;
        case PXN_TYPE_ELEMENT:
            FreeElementContent(node->u.pstElement);
            break;
        case PXN_TYPE_TEXT:
            if ((node->u.pstText->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
                PxnDeleteText(node->u.pstText);
            break;
        case PXN_TYPE_CLEAR:
            if ((node->u.pstClear->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
                PxnDeleteClear(node->u.pstClear);
            break;
        default:
            break;
        }
        if (node->nType != PXN_TYPE_EMPTY)
            Gfree(node->u.pData);
    }
    // The entry stays in its array as an empty one and nNodeCount does not change, so the other
    // indexes remain valid. Walkers must therefore look at nType before using the data pointer.
    node->nType = PXN_TYPE_EMPTY;
    node->u.pData = nullptr;
}

/* ---- Input -------------------------------------------------------------- */

/* Character classes of the tokenizer, one table lookup per byte. */
enum : uint8_t {
    kWhite = 1, /* TAB, LF, CR, space */
    kStop = 2,  /* ends a text token: white space, "<", "=", ">" */
    kSlash = 4, /* "/": ends a text token when ">" follows */
    kQuote = 8, /* starts a quoted token */
};

// Table built at compile time. Each character with a class lies below 0x40, so the second byte of
// a GBK character, 0x40 or higher, cannot be mistaken for markup. Bytes without a class are
// ordinary text.
struct CharClasses {
    uint8_t of[256];
    constexpr CharClasses() : of()
    {
        for (const char c : {'\t', '\n', '\r', ' '})
            of[static_cast<uint8_t>(c)] = kWhite | kStop;
        for (const char c : {'<', '=', '>'})
            of[static_cast<uint8_t>(c)] = kStop;
        of[static_cast<uint8_t>('/')] = kSlash;
        of[static_cast<uint8_t>('"')] = kQuote;
        of[static_cast<uint8_t>('\'')] = kQuote;
    }
};
constexpr CharClasses kClasses;

inline uint8_t ClassOf(char c)
{
    // The cast matters: where char is signed, a GBK byte would otherwise be a negative index.
    return kClasses.of[static_cast<uint8_t>(c)];
}

inline bool IsWhite(char c)
{
    return (ClassOf(c) & kWhite) != 0;
}

/* The one place that reads input: 0 at and past the end. */
inline char CharAt(const tagPXNSTATE *s, size_t i)
{
    return i < s->nLength ? s->pszText[i] : '\0';
}

inline void SkipWhite(tagPXNSTATE *s)
{
    while (s->nIndex < s->nLength && IsWhite(s->pszText[s->nIndex]))
        ++s->nIndex;
}

/* True when the input at i begins with the NUL-terminated literal. */
bool StartsWith(const tagPXNSTATE *s, size_t i, const char *literal)
{
    const size_t n = std::strlen(literal);
    // Comparing n with the bytes left keeps memcmp inside the input and avoids adding to i. The
    // match is case-sensitive, so "<pre>" does not open the "<PRE>" clear tag.
    return i <= s->nLength && s->nLength - i >= n && std::memcmp(s->pszText + i, literal, n) == 0;
}

// The first error wins. Callers that fail as a consequence while the recursion unwinds cannot hide
// the original cause.
void SetError(tagPXNSTATE *s, int32_t code)
{
    if (s->nError == PXN_ERR_NONE)
        s->nError = code;
}

/* True when the element's name is exactly the token (which holds no NUL). */
bool NameIs(const char *name, const char *token, uint32_t length)
{
    if (name == nullptr)
        return false;
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] != token[i]) /* a shorter name stops at its NUL */
            return false;
    return name[length] == '\0';
}

bool NameIs(const char *name, const char *other)
{
    return name != nullptr && other != nullptr && std::strcmp(name, other) == 0;
}

/* ---- Tree building inside a parse ---------------------------------------- */

/* Each fails the parse with PXN_ERR_NO_MEMORY when memory runs out. */

tagPXNELEMENT *NewChild(tagPXNSTATE *s, tagPXNELEMENT *parent, const char *name, uint32_t length,
                        int32_t declaration)
{
    /* One block: the record, its first entries, its name. */
    tagPXNARENA *arena = s->pstArena;
    // Layout of the block: the element record, then kInlineNodes entries, then the name with its
    // terminator.
    constexpr size_t kInlineBytes = sizeof(tagPXNNODE) * kInlineNodes;
    auto *child = NewRecord<tagPXNELEMENT>(arena, kInlineBytes + size_t{length} + 1);
    // Room in the parent is secured before the child is filled in. The AppendNode at the end then
    // has a free entry and cannot fail, which is why its result is not tested.
    if (child == nullptr || !ReserveNode(parent, ParserGrowth(parent))) {
        TreeFree(arena, child);
        SetError(s, PXN_ERR_NO_MEMORY);
        return nullptr;
    }
    auto *nodes = reinterpret_cast<tagPXNNODE *>(child + 1);
    char *copy = reinterpret_cast<char *>(nodes + kInlineNodes);
    PutText(copy, name, length);
    InitElement(child, parent, copy, declaration, arena);
    child->pstNodes = nodes;
    child->nNodeMax = kInlineNodes;
    child->nFlags = PXN_RECORD_INLINE_STRINGS | PXN_RECORD_INLINE_NODES;
    // Linking comes last, when the child's fields are complete.
    AppendNode(parent, PXN_TYPE_ELEMENT, child, 0);
    return child;
}

bool AddParsedAttribute(tagPXNSTATE *s, tagPXNELEMENT *e, const char *name, uint32_t nameLength,
                        const char *value, uint32_t valueLength)
{
    tagPXNARENA *arena = s->pstArena;
    // A missing value needs no bytes and is stored as NULL, distinct from an empty one. For
    // version="1.0" the sum is 7 + 1 for the name plus 5 + 1 for the value, whose quotes are part
    // of the token: 14 bytes.
    const size_t strings = size_t{nameLength} + 1 + (value != nullptr ? size_t{valueLength} + 1 : 0);
    auto *attribute = NewRecord<tagPXNATTRIBUTE>(arena, strings);
    // When the append fails, the record is not yet in the tree and has to be released here; once
    // appended it belongs to the element.
    if (attribute == nullptr || !AppendNode(e, PXN_TYPE_ATTRIBUTE, attribute, ParserGrowth(e))) {
        TreeFree(arena, attribute);
        SetError(s, PXN_ERR_NO_MEMORY);
        return false;
    }
    char *p = reinterpret_cast<char *>(attribute + 1);
    attribute->pszName = p;
    p = PutText(p, name, nameLength);
    attribute->pszValue = value != nullptr ? p : nullptr;
    if (value != nullptr)
        PutText(p, value, valueLength);
    attribute->nFlags = PXN_RECORD_INLINE_STRINGS;
    return true;
}

/* Adds a pending text run [start, end) with trailing white space removed;
 * nothing when there is no run. */
bool FlushText(tagPXNSTATE *s, tagPXNELEMENT *e, const char *start, const char *end)
{
    // A NULL start means that no text token came since the last markup.
    if (start == nullptr)
        return true;
    size_t length = static_cast<size_t>(end - start);
    // Only trailing white space needs trimming, because a run begins at a token and the tokenizer
    // has skipped the white space before it. Inner spacing stays as in the input.
    while (length > 0 && IsWhite(start[length - 1]))
        --length;
    tagPXNARENA *arena = s->pstArena;
    auto *text = NewRecord<tagPXNTEXT>(arena, length + 1);
    if (text == nullptr || !AppendNode(e, PXN_TYPE_TEXT, text, ParserGrowth(e))) {
        TreeFree(arena, text);
        SetError(s, PXN_ERR_NO_MEMORY);
        return false;
    }
    text->pszValue = reinterpret_cast<char *>(text + 1);
    PutText(text->pszValue, start, length);
    text->nFlags = PXN_RECORD_INLINE_STRINGS;
    return true;
}

/* ---- Element parser ----------------------------------------------------- */

/* Adds an attribute that got no value. In a declaration a name ending in "?"
 * (the "?" of "?>") loses it, and an empty name adds nothing. */
bool AddBareAttribute(tagPXNSTATE *s, tagPXNELEMENT *e, const char *name, uint32_t length)
{
    // In <?xml version="1.0"?> the last "?" arrives as a text token of its own, looking like an
    // attribute name. Cut to length 0, it leaves nothing to add.
    if (e->bDeclaration) {
        if (length > 0 && name[length - 1] == '?')
            --length;
        if (length == 0)
            return true;
    }
    return AddParsedAttribute(s, e, name, length, nullptr, 0);
}

/* Inside a start tag: attributes up to ">" (kContent), "/>" (1) or the end of
 * input or an error (0). */
int32_t ParseTag(tagPXNSTATE *s, tagPXNELEMENT *e)
{
    // Three states: waiting for a name, holding a name, and holding a name with "=". An attribute
    // is added only when the token after its name shows whether it has a value, so name and
    // nameLength carry it across rounds of the loop.
    enum { kExpectName, kAfterName, kAfterEquals } expect = kExpectName;
    const char *name = nullptr;
    uint32_t nameLength = 0;
    for (;;) {
        uint32_t length = 0;
        int32_t type = PXN_TOKEN_END;
        const char *token = PxnGetNextToken(s, &length, &type, nullptr);
        if (s->nError != PXN_ERR_NONE)
            return 0;
        switch (expect) {
        case kExpectName:
            if (type == PXN_TOKEN_TEXT) {
                name = token;
                nameLength = length;
                expect = kAfterName;
                break;
            }
            if (type == PXN_TOKEN_TAG_CLOSE)
                return kContent;
            if (type == PXN_TOKEN_SHORT_CLOSE)
                return 1;
            // Input ending inside a tag is no error: 0 without an error code stops the parse and
            // keeps the tree built so far.
            if (type == PXN_TOKEN_END)
                return 0;
            SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
            return 0;
        case kAfterName:
            if (type == PXN_TOKEN_TEXT) {
                // A second name in a row means the one held had no value. In <a b c=d> the token c
                // completes b, and c becomes the name held.
                if (!AddParsedAttribute(s, e, name, nameLength, nullptr, 0))
                    return 0;
                name = token;
                nameLength = length;
                break;
            }
            if (type == PXN_TOKEN_EQUALS) {
                expect = kAfterEquals;
                break;
            }
            if (type == PXN_TOKEN_TAG_CLOSE || type == PXN_TOKEN_SHORT_CLOSE || type == PXN_TOKEN_END) {
                if (!AddBareAttribute(s, e, name, nameLength))
                    return 0;
                if (type == PXN_TOKEN_TAG_CLOSE)
                    return kContent;
                return type == PXN_TOKEN_SHORT_CLOSE ? 1 : 0;
            }
            SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
            return 0;
        case kAfterEquals:
            if (type == PXN_TOKEN_TEXT || type == PXN_TOKEN_QUOTED) {
                /* In a declaration the "?" of an unquoted last value before
                 * ">" belongs to "?>". */
                if (e->bDeclaration && length > 0 && token[length - 1] == '?')
                    --length;
                // A quoted token includes both quote characters, so they become part of the stored
                // value; WriteElement relies on this and adds none.
                if (!AddParsedAttribute(s, e, name, nameLength, token, length))
                    return 0;
                expect = kExpectName;
                break;
            }
            if (type == PXN_TOKEN_END) {
                // The input ended right after "=", so the name is kept as an attribute without a
                // value.
                AddParsedAttribute(s, e, name, nameLength, nullptr, 0);
                return 0;
            }
            SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
            return 0;
        }
    }
}

/* After a child's parse returned r: settles what it handed up. Returns 0 to
 * stop, 1 when e is closed (or must close to hand something further up), or
 * kContent to go on with e's content. */
int32_t SettlePending(tagPXNSTATE *s, tagPXNELEMENT *e, int32_t r)
{
    // The loop is needed because a sibling created here may itself end by handing up another tag.
    // In <a><p>x<p>y</a> the first p hands up the second, a creates it here, and the second hands
    // up "</a>", which the next round matches with a.
    for (;;) {
        if (s->nError != PXN_ERR_NONE)
            return 0;
        // A pending end tag closes e in either case. If the name matches, the tag is used up; if
        // not, it stays set and the caller of e's parse tests it against the next element up.
        if (s->pEndTag != nullptr) {
            // The nameless root is the top, so an end tag that gets this far matched no open
            // element.
            if (e->pszName == nullptr) {
                SetError(s, PXN_ERR_UNMATCHED_END_TAG);
                return 0;
            }
            if (NameIs(e->pszName, s->pEndTag, s->nEndTagLength)) {
                s->pEndTag = nullptr;
                s->nEndTagLength = 0;
            }
            return 1;
        }
        if (s->pNewElement != nullptr) {
            // An element of the same name cannot take the new one as its child. It closes too, and
            // the tag goes up another level.
            if (NameIs(e->pszName, s->pNewElement, s->nNewElementLength))
                return 1;
            const char *name = s->pNewElement;
            const uint32_t length = s->nNewElementLength;
            const int32_t declaration = s->bNewElementDeclaration;
            // Cleared before the child is parsed, since that parse uses the same fields to hand up
            // tags of its own.
            s->pNewElement = nullptr;
            s->nNewElementLength = 0;
            s->bNewElementDeclaration = 0;
            tagPXNELEMENT *child = NewChild(s, e, name, length, declaration);
            if (child == nullptr)
                return 0;
            r = PxnParseXMLElement(s, child);
            continue;
        }
        // Nothing is pending: 0 means the child stopped at the end of input, which ends e as well;
        // otherwise the child was closed and e's content goes on.
        return r == 0 ? 0 : kContent;
    }
}

/* "<" or "<?" seen in e's content: the tag name, then either an implicit close
 * of e (handed up) or a child element. */
int32_t ParseStartTag(tagPXNSTATE *s, tagPXNELEMENT *e, int32_t declaration)
{
    uint32_t length = 0;
    int32_t type = PXN_TOKEN_END;
    const char *name = PxnGetNextToken(s, &length, &type, nullptr);
    if (s->nError != PXN_ERR_NONE)
        return 0;
    if (type != PXN_TOKEN_TEXT) {
        SetError(s, PXN_ERR_MISSING_START_NAME);
        return 0;
    }
    // The root has no name, so it cannot be closed by a start tag.
    if (e->pszName != nullptr && NameIs(e->pszName, name, length)) {
        /* A start tag of e's own name directly followed by ">" closes e; it is
         * created as a sibling further up. The ">" stays unread for it. */
        size_t i = s->nIndex;
        while (i < s->nLength && IsWhite(s->pszText[i]))
            ++i;
        if (CharAt(s, i) == '>') {
            // The pointer refers to the input text, not to a copy, so it stays usable while the
            // recursion unwinds.
            s->pNewElement = name;
            s->nNewElementLength = length;
            s->bNewElementDeclaration = declaration;
            return 1;
        }
    }
    tagPXNELEMENT *child = NewChild(s, e, name, length, declaration);
    if (child == nullptr)
        return 0;
    return SettlePending(s, e, PxnParseXMLElement(s, child));
}

/* "</" seen in e's content: 1 when e is closed (its own end tag, or one handed
 * up to close an element above), 0 on error. */
int32_t ParseEndTag(tagPXNSTATE *s, tagPXNELEMENT *e)
{
    uint32_t length = 0;
    int32_t type = PXN_TOKEN_END;
    const char *name = PxnGetNextToken(s, &length, &type, nullptr);
    if (s->nError != PXN_ERR_NONE)
        return 0;
    if (type != PXN_TOKEN_TEXT) {
        SetError(s, PXN_ERR_MISSING_END_NAME);
        return 0;
    }
    uint32_t closeLength = 0;
    // The token after the name must be ">". Anything else, such as an attribute in the end tag,
    // fails the parse.
    PxnGetNextToken(s, &closeLength, &type, nullptr);
    if (s->nError != PXN_ERR_NONE)
        return 0;
    if (type != PXN_TOKEN_TAG_CLOSE) {
        SetError(s, PXN_ERR_MISSING_END_NAME);
        return 0;
    }
    if (e->pszName == nullptr) {
        SetError(s, PXN_ERR_UNMATCHED_END_TAG);
        return 0;
    }
    if (!NameIs(e->pszName, name, length)) {
        // Returning 1 with pEndTag set tells SettlePending further up that the end tag has still
        // to find its element.
        s->pEndTag = name;
        s->nEndTagLength = length;
    }
    return 1;
}

/* Fast path of a text run: when the input from the current position up to
 * the next "<" holds no ">" and no quote, every token in it is text or "="
 * and extends the run, so the run reaches that "<" (less trailing white
 * space) without tokenizing word by word. Returns the run's end, or NULL
 * (position unchanged) when the stretch needs the tokenizer. */
const char *SkipPlainText(tagPXNSTATE *s)
{
    const char *text = s->pszText;
    const size_t from = s->nIndex;
    const void *lt = std::memchr(text + from, '<', s->nLength - from);
    const size_t to = lt != nullptr ? static_cast<size_t>(static_cast<const char *>(lt) - text) : s->nLength;
    for (size_t i = from; i < to; ++i) {
        const char c = text[i];
        // A quoted part may contain "<", so the stretch found by memchr might end too early; ">"
        // outside a tag is an error that the tokenizer has to report.
        if (c == '>' || (ClassOf(c) & kQuote) != 0)
            return nullptr;
    }
    s->nIndex = to;
    size_t end = to;
    while (end > from && IsWhite(text[end - 1]))
        --end;
    return text + end;
}

/* Outside a tag: e's content up to its end. */
int32_t ParseContent(tagPXNSTATE *s, tagPXNELEMENT *e)
{
    // Start and end of the current text run, pointing into the input. Text, quoted and "=" tokens
    // only extend it, so one record covers them with the spacing between them unchanged.
    const char *runStart = nullptr;
    const char *runEnd = nullptr;
    for (;;) {
        uint32_t length = 0;
        int32_t type = PXN_TOKEN_END;
        const tagPXNCLEARTAG *clearTag = nullptr;
        const char *token = PxnGetNextToken(s, &length, &type, &clearTag);
        if (s->nError != PXN_ERR_NONE)
            return 0;
        int32_t r = kContent;
        switch (type) {
        case PXN_TOKEN_TEXT:
        case PXN_TOKEN_QUOTED:
        case PXN_TOKEN_EQUALS: {
            if (runStart == nullptr)
                runStart = token;
            runEnd = token + length;
            const char *plainEnd = SkipPlainText(s);
            // The fast path can only lengthen the run. White space it may take in after a quoted
            // token is trimmed by FlushText.
            if (plainEnd != nullptr && plainEnd > runEnd)
                runEnd = plainEnd;
            continue;
        }
        case PXN_TOKEN_TAG_START:
        case PXN_TOKEN_DECL_START:
            // The run is written before the tag is handled, so entries keep document order.
            if (!FlushText(s, e, runStart, runEnd))
                return 0;
            r = ParseStartTag(s, e, type == PXN_TOKEN_DECL_START ? 1 : 0);
            break;
        case PXN_TOKEN_END_TAG_START:
            if (!FlushText(s, e, runStart, runEnd))
                return 0;
            r = ParseEndTag(s, e);
            break;
        case PXN_TOKEN_CLEAR:
            if (!FlushText(s, e, runStart, runEnd))
                return 0;
            // PxnParseClearTag returns 1 for success, which here would mean that e is closed, so
            // the result is translated.
            r = PxnParseClearTag(s, e, clearTag) != 0 ? kContent : 0;
            break;
        // End of input closes e without an error. If storing the last run fails, FlushText has
        // already set the error code.
        case PXN_TOKEN_END:
            FlushText(s, e, runStart, runEnd);
            return 0;
        default: /* ">" or "/>" outside a tag */
            SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
            return 0;
        }
        // The run has been stored by now; without the reset the next flush would add it again.
        runStart = runEnd = nullptr;
        if (r != kContent)
            return r;
    }
}

/* ---- Writer ------------------------------------------------------------- */

/* Counts on the first pass (no buffer) and writes on the second. */
struct Sink {
    char *buffer;
    size_t capacity;
    size_t length;

    void Put(const char *text, size_t n)
    {
        // The length grows even when nothing is copied, which is what makes the first pass a pure
        // measurement. On the second pass the test holds as long as the tree is unchanged between
        // the two.
        if (buffer != nullptr && n <= capacity - length)
            std::memcpy(buffer + length, text, n);
        length += n;
    }
    void Put(const char *text) { Put(text, std::strlen(text)); }
    void Indent(bool formatted, int32_t depth)
    {
        if (formatted)
            for (int32_t i = 0; i < depth; ++i)
                Put("\t", 1);
    }
    void EndLine(bool formatted)
    {
        if (formatted)
            Put("\n", 1);
    }
};

// Attributes and emptied entries do not count, so an element having only those is written in the
// short form ending in "/>".
bool HasContent(const tagPXNELEMENT *e)
{
    for (int32_t i = 0; i < e->nNodeCount; ++i) {
        const int32_t type = e->pstNodes[i].nType;
        if (type == PXN_TYPE_ELEMENT || type == PXN_TYPE_TEXT || type == PXN_TYPE_CLEAR)
            return true;
    }
    return false;
}

// Walks the entries twice: first the attributes, wherever they stand in the array, then the
// content in order. An element without a name, such as the root, writes only its children, at its
// own depth.
void WriteElement(Sink &out, const tagPXNELEMENT *e, bool formatted, int32_t depth)
{
    int32_t childDepth = depth;
    if (e->pszName != nullptr) {
        out.Indent(formatted, depth);
        out.Put("<", 1);
        out.Put(e->pszName);
        for (int32_t i = 0; i < e->nNodeCount; ++i) {
            const tagPXNNODE &node = e->pstNodes[i];
            if (node.nType != PXN_TYPE_ATTRIBUTE || node.u.pstAttribute == nullptr)
                continue;
            const tagPXNATTRIBUTE *a = node.u.pstAttribute;
            if (a->pszName == nullptr || a->pszName[0] == '\0')
                continue;
            out.Put(" ", 1);
            out.Put(a->pszName);
            // The value goes out exactly as stored, with no quotes or escapes added. Parsed values
            // bring their own quotes; builder callers have to supply them. A NULL or empty value
            // leaves just the name.
            if (a->pszValue != nullptr && a->pszValue[0] != '\0') {
                out.Put("=", 1);
                out.Put(a->pszValue);
            }
        }
        if (!HasContent(e)) {
            out.Put("/>", 2);
            out.EndLine(formatted);
            return;
        }
        out.Put(">", 1);
        out.EndLine(formatted);
        childDepth = depth + 1;
    }
    for (int32_t i = 0; i < e->nNodeCount; ++i) {
        const tagPXNNODE &node = e->pstNodes[i];
        if (node.u.pData == nullptr)
            continue;
        switch (node.nType) {
        case PXN_TYPE_ELEMENT:
            WriteElement(out, node.u.pstElement, formatted, childDepth);
            break;
        case PXN_TYPE_TEXT:
            if (node.u.pstText->pszValue == nullptr)
                break;
            // Formatting puts tabs and a line feed around the text. The parser drops such
            // surrounding white space when it reads the output again.
            out.Indent(formatted, childDepth);
            out.Put(node.u.pstText->pszValue);
            out.EndLine(formatted);
            break;
        case PXN_TYPE_CLEAR: {
            const tagPXNCLEAR *c = node.u.pstClear;
            out.Indent(formatted, childDepth);
            if (c->pszOpen != nullptr)
                out.Put(c->pszOpen);
            if (c->pszValue != nullptr)
                out.Put(c->pszValue);
            if (c->pszClose != nullptr)
                out.Put(c->pszClose);
            out.EndLine(formatted);
            break;
        }
        default:
            break;
        }
    }
    if (e->pszName != nullptr) {
        out.Indent(formatted, depth);
        out.Put("</", 2);
        out.Put(e->pszName);
        out.Put(">", 1);
        out.EndLine(formatted);
    }
}

/* ---- Builder helper ----------------------------------------------------- */

/* Appends a record for the builder functions (heap trees only). */
bool BuilderAppend(tagPXNELEMENT *e, int32_t type, void *record, int32_t growth)
{
    // Heap records have no place in an arena tree: its deletion frees only the arena block, so
    // they would be leaked.
    if (e == nullptr || e->pstArena != nullptr)
        return false;
    return AppendNode(e, type, record, growth < 1 ? 1 : growth);
}

}  // namespace

/* ---- Parser ------------------------------------------------------------- */

tagPXNELEMENT *PxnParseXML(const char *text, tagPXNRESULTS *results)
{
    return PxnParseXMLEx(text, SIZE_MAX, nullptr, results);
}

tagPXNELEMENT *PxnParseXMLEx(const char *text, size_t length, const tagPXNMEMORY *memory,
                             tagPXNRESULTS *results)
{
    tagPXNRESULTS local{};
    // With no results record from the caller a local one is used, so the code below can report
    // without testing for NULL.
    tagPXNRESULTS &out = results != nullptr ? *results : local;
    out = tagPXNRESULTS{};
    if (text == nullptr) {
        out.nError = PXN_ERR_NO_DATA;
        return nullptr;
    }

    /* Root record (and, for an arena tree, the arena around it). */
    tagPXNARENA *arena = nullptr;
    tagPXNELEMENT *root = nullptr;
    if (memory != nullptr && memory->nKind == PXN_MEM_ARENA) {
        const uint32_t size = memory->nArenaSize != 0 ? memory->nArenaSize : PXN_ARENA_SIZE;
        /* The arena bytes follow the header, aligned for pointer records. */
        const size_t header = (sizeof(tagPXNARENA) + GMEM_ALIGN - 1) & ~static_cast<size_t>(GMEM_ALIGN - 1);
        // The header size is rounded up to the alignment: with an alignment of 8, 20 bytes become
        // (20 + 7) & ~7 = 24. The arena is a single block of this size, and a request it cannot
        // serve ends the parse with PXN_ERR_NO_MEMORY.
        arena = static_cast<tagPXNARENA *>(Gmalloc(header + size));
        if (arena == nullptr) {
            out.nError = PXN_ERR_NO_MEMORY;
            return nullptr;
        }
        mem_SeqAllocator_Init(&arena->seq, reinterpret_cast<uint8_t *>(arena) + header, size);
    }
    // The root of an arena tree lies in the arena as well, so no record of that tree needs a
    // release of its own.
    root = static_cast<tagPXNELEMENT *>(TreeAlloc(arena, sizeof(tagPXNELEMENT)));
    if (root == nullptr) {
        Gfree(arena);
        out.nError = PXN_ERR_NO_MEMORY;
        return nullptr;
    }
    InitElement(root, nullptr, nullptr, 0, arena);

    tagPXNSTATE state{};
    state.pszText = text;
    // With an explicit length the text needs no terminator, since strnlen looks no further than
    // length bytes.
    state.nLength = length == SIZE_MAX ? std::strlen(text) : strnlen(text, length);
    state.bFirstCall = 1;
    state.pstClearTags = kClearTags;
    state.pstArena = arena;

    PxnParseXMLElement(&state, root);
    // The error code decides, not the return value: PxnParseXMLElement also returns 0 for a normal
    // end of input. An empty text therefore gives a root without entries rather than NULL.
    if (state.nError != PXN_ERR_NONE) {
        out.nError = state.nError;
        // The place reported is where the tokenizer stood when the parse failed.
        PxnCountLinesAndColumns(text, state.nIndex, &out);
        PxnDeleteRoot(root);
        return nullptr;
    }
    return root;
}

int32_t PxnParseXMLElement(tagPXNSTATE *state, tagPXNELEMENT *element)
{
    if (state == nullptr || element == nullptr)
        return 0;
    // The first call is for the root, which has no start tag and begins with content. On later
    // calls the caller has read "<" and the name, so the parse goes on inside the tag.
    const bool inside = state->bFirstCall == 0;
    state->bFirstCall = 0;
    // The root enters at depth 0, so PXN_MAX_DEPTH levels of elements are accepted below it. The
    // limit bounds the stack used by this recursion and by those that later walk or free the tree.
    if (state->nDepth > PXN_MAX_DEPTH) {
        SetError(state, PXN_ERR_TOO_DEEP);
        return 0;
    }
    ++state->nDepth;
    int32_t r = inside ? ParseTag(state, element) : kContent;
    if (r == kContent)
        r = ParseContent(state, element);
    --state->nDepth;
    return r;
}

// Returns a pointer into the input and its length; the token is not terminated. Leading white
// space is skipped, NULL out parameters are replaced by locals, and the end of input is a token of
// length 0 that may be read repeatedly.
const char *PxnGetNextToken(tagPXNSTATE *state, uint32_t *length, int32_t *type, const tagPXNCLEARTAG **clearTag)
{
    uint32_t localLength = 0;
    int32_t localType = PXN_TOKEN_END;
    uint32_t &len = length != nullptr ? *length : localLength;
    int32_t &kind = type != nullptr ? *type : localType;
    len = 0;
    kind = PXN_TOKEN_END;
    if (clearTag != nullptr)
        *clearTag = nullptr;
    if (state == nullptr || state->pszText == nullptr)
        return nullptr;

    tagPXNSTATE *s = state;
    SkipWhite(s);
    const size_t start = s->nIndex;
    const char *token = s->pszText + start;
    const char c = CharAt(s, start);
    if (c == '\0')
        return token;

    if (c == '<') {
        const char second = CharAt(s, start + 1);
        // Clear tags are tried before the plain "<", as each of them also begins with it.
        // Comparing the second character first avoids most of the full comparisons.
        for (const tagPXNCLEARTAG *t = s->pstClearTags; t != nullptr && t->pszOpen != nullptr; ++t) {
            if (t->pszOpen[0] == '<' && t->pszOpen[1] == second && StartsWith(s, start, t->pszOpen)) {
                len = static_cast<uint32_t>(std::strlen(t->pszOpen));
                kind = PXN_TOKEN_CLEAR;
                // Only the opening mark is consumed; PxnParseClearTag reads on from here.
                s->nIndex = start + len;
                if (clearTag != nullptr)
                    *clearTag = t;
                return token;
            }
        }
        len = (second == '?' || second == '/') ? 2 : 1;
        kind = second == '?' ? PXN_TOKEN_DECL_START : second == '/' ? PXN_TOKEN_END_TAG_START : PXN_TOKEN_TAG_START;
        s->nIndex = start + len;
        return token;
    }
    if (c == '=' || c == '>') {
        len = 1;
        kind = c == '=' ? PXN_TOKEN_EQUALS : PXN_TOKEN_TAG_CLOSE;
        s->nIndex = start + 1;
        return token;
    }
    // A "/" not followed by ">" falls through and starts a text token.
    if (c == '/' && CharAt(s, start + 1) == '>') {
        len = 2;
        kind = PXN_TOKEN_SHORT_CLOSE;
        s->nIndex = start + 2;
        return token;
    }
    if (c == '"' || c == '\'') {
        // Looks for the same quote character, so the other kind may appear inside.
        const void *close = std::memchr(token + 1, c, s->nLength - start - 1);
        if (close == nullptr) {
            // The position stays on the opening quote, so the error is reported there and not at
            // the end of the input.
            SetError(s, PXN_ERR_UNMATCHED_QUOTE);
            return token;
        }
        // One past the closing quote, so the token includes both quotes: "1.0" in quotes has
        // length 5.
        const size_t end = static_cast<size_t>(static_cast<const char *>(close) - s->pszText) + 1;
        // Positions are size_t but token lengths are 32-bit, so a longer token is refused rather
        // than cut.
        if (end - start > UINT32_MAX) {
            SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
            return token;
        }
        len = static_cast<uint32_t>(end - start);
        kind = PXN_TOKEN_QUOTED;
        s->nIndex = end;
        SkipWhite(s);
        return token;
    }
    /* Text: up to white space, "<", "=", ">", "/>" or the end. */
    const char *text = s->pszText;
    const size_t end = s->nLength;
    size_t i = start;
    for (;;) {
        while (i < end && ClassOf(text[i]) == 0)
            ++i;
        // A "/" ends the text only before ">". In a/b/> the first "/" is kept and the second stops
        // the loop, giving the text a/b.
        if (i >= end || (ClassOf(text[i]) & kStop) != 0 || CharAt(s, i + 1) == '>')
            break;
        ++i; /* a "/" inside the text */
    }
    if (i - start > UINT32_MAX) {
        SetError(s, PXN_ERR_UNEXPECTED_TOKEN);
        return token;
    }
    len = static_cast<uint32_t>(i - start);
    kind = PXN_TOKEN_TEXT;
    s->nIndex = i;
    return token;
}

int32_t PxnParseClearTag(tagPXNSTATE *state, tagPXNELEMENT *element, const tagPXNCLEARTAG *clearTag)
{
    if (state == nullptr || element == nullptr || clearTag == nullptr || clearTag->pszClose == nullptr)
        return 0;
    tagPXNSTATE *s = state;
    // The position is limited to the length so that the subtraction for the view cannot wrap.
    const size_t start = s->nIndex <= s->nLength ? s->nIndex : s->nLength;
    const std::string_view rest(s->pszText + start, s->nLength - start);
    // Searches for the closing mark directly, without tokenizing, so "<" and quotes in the content
    // are plain bytes. The first closing mark ends the content; there is no nesting.
    const size_t at = rest.find(clearTag->pszClose);
    if (at == std::string_view::npos) {
        SetError(s, PXN_ERR_UNMATCHED_END_TAG);
        return 0;
    }
    tagPXNARENA *arena = s->pstArena;
    auto *clear = NewRecord<tagPXNCLEAR>(arena, at > 0 ? at + 1 : 0);
    if (clear == nullptr || !AppendNode(element, PXN_TYPE_CLEAR, clear, ParserGrowth(element))) {
        TreeFree(arena, clear);
        SetError(s, PXN_ERR_NO_MEMORY);
        return 0;
    }
    // Both marks point to the strings of the clear-tag table and are not copied; deletion leaves
    // them alone.
    clear->pszOpen = clearTag->pszOpen;
    clear->pszClose = clearTag->pszClose;
    clear->pszValue = nullptr;
    // Empty content, as in <![CDATA[]]>, is stored as a NULL value, so readers have to test for
    // it.
    if (at > 0) {
        clear->pszValue = reinterpret_cast<char *>(clear + 1);
        PutText(clear->pszValue, rest.data(), at);
    }
    clear->nFlags = PXN_RECORD_INLINE_STRINGS;
    s->nIndex = start + at + std::strlen(clearTag->pszClose);
    return 1;
}

const char *PxnGetError(int32_t code)
{
    // The returned texts are constants, including the one for unknown codes, and must not be
    // freed.
    if (code < 0 || code >= static_cast<int32_t>(sizeof kErrorMessages / sizeof kErrorMessages[0]))
        return "Unknown";
    return kErrorMessages[code];
}

/* ---- Walking and finding ------------------------------------------------- */

tagPXNNODE *PxnEnumNodes(const tagPXNELEMENT *element, int32_t *index)
{
    // The index is the caller's cursor: start it at 0 and pass it back unchanged. It moves only
    // when an entry is returned, so further calls at the end keep giving NULL.
    if (element == nullptr || index == nullptr || *index < 0 || *index >= element->nNodeCount)
        return nullptr;
    return &element->pstNodes[(*index)++];
}

tagPXNELEMENT *PxnEnumElements(const tagPXNELEMENT *element, int32_t *index)
{
    if (element == nullptr || index == nullptr || *index < 0)
        return nullptr;
    // Skips entries of other types and leaves the index just after the element returned. After the
    // last element the index has moved to the end of the entries.
    while (*index < element->nNodeCount) {
        const tagPXNNODE &node = element->pstNodes[(*index)++];
        if (node.nType == PXN_TYPE_ELEMENT)
            return node.u.pstElement;
    }
    return nullptr;
}

tagPXNATTRIBUTE *PxnEnumAttributes(const tagPXNELEMENT *element, int32_t *index)
{
    if (element == nullptr || index == nullptr || *index < 0)
        return nullptr;
    while (*index < element->nNodeCount) {
        const tagPXNNODE &node = element->pstNodes[(*index)++];
        if (node.nType == PXN_TYPE_ATTRIBUTE)
            return node.u.pstAttribute;
    }
    return nullptr;
}

namespace {

tagPXNELEMENT *FindChildElement(const tagPXNELEMENT *e, const char *name, size_t length)
{
    for (int32_t i = 0; i < e->nNodeCount; ++i) {
        const tagPXNNODE &node = e->pstNodes[i];
        // The length is tested first because NameIs takes 32 bits; a longer step would be cut and
        // could match a wrong name.
        if (node.nType == PXN_TYPE_ELEMENT && length <= UINT32_MAX &&
            NameIs(node.u.pstElement->pszName, name, static_cast<uint32_t>(length)))
            return node.u.pstElement;
    }
    return nullptr;
}

/* Walks path; with create, adds missing steps (heap trees only). An empty
 * step ("a//b", "a/") fails. */
tagPXNELEMENT *WalkPath(tagPXNELEMENT *e, const char *path, bool create)
{
    if (e == nullptr || path == nullptr || path[0] == '\0')
        return nullptr;
    const std::string_view rest(path);
    size_t pos = 0;
    // The equal case is needed for a trailing slash: after "a/" the position equals the size, the
    // step is empty and the walk fails. After "a" the position is one beyond the size and the loop
    // ends.
    while (pos <= rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string_view::npos)
            end = rest.size();
        const std::string_view step = rest.substr(pos, end - pos);
        if (step.empty())
            return nullptr;
        tagPXNELEMENT *next = FindChildElement(e, step.data(), step.size());
        if (next == nullptr) {
            if (!create)
                return nullptr;
            // An element made by PxnAddElement releases its name with Gfree, so it needs a heap
            // copy of its own and not a pointer into path.
            char *name = CopyText(nullptr, step.data(), step.size());
            if (name == nullptr)
                return nullptr;
            next = PxnAddElement(e, name, 0, PXN_GROW_STEP);
            // Only the name of the failed step is released. Steps created before it stay in the
            // tree.
            if (next == nullptr) {
                Gfree(name);
                return nullptr;
            }
        }
        e = next;
        pos = end + 1;
    }
    return e;
}

}  // namespace

tagPXNELEMENT *PxnFindElement(const tagPXNELEMENT *element, const char *path)
{
    // Dropping const is harmless because without create the walk changes nothing.
    return WalkPath(const_cast<tagPXNELEMENT *>(element), path, false);
}

tagPXNELEMENT *PxnCreateElements(tagPXNELEMENT *element, const char *path)
{
    if (element == nullptr || element->pstArena != nullptr)
        return nullptr;
    return WalkPath(element, path, true);
}

tagPXNATTRIBUTE *PxnFindAttribute(const tagPXNELEMENT *element, const char *name)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    // Compares names exactly, case included, and returns the first of several attributes with the
    // same name.
    for (int32_t i = 0; i < element->nNodeCount; ++i) {
        const tagPXNNODE &node = element->pstNodes[i];
        if (node.nType == PXN_TYPE_ATTRIBUTE && NameIs(node.u.pstAttribute->pszName, name))
            return node.u.pstAttribute;
    }
    return nullptr;
}

/* ---- Building and writing ------------------------------------------------ */

tagPXNELEMENT *PxnAddElement(tagPXNELEMENT *element, char *name, int32_t declaration, int32_t growth)
{
    // On success the element owns name and later passes it to Gfree, so it has to come from
    // Gmalloc. On NULL the caller keeps it, as WalkPath shows.
    if (element == nullptr || element->pstArena != nullptr)
        return nullptr;
    auto *child = static_cast<tagPXNELEMENT *>(Gmalloc(sizeof(tagPXNELEMENT)));
    if (child == nullptr)
        return nullptr;
    InitElement(child, element, name, declaration, nullptr);
    if (!BuilderAppend(element, PXN_TYPE_ELEMENT, child, growth)) {
        Gfree(child);
        return nullptr;
    }
    return child;
}

tagPXNATTRIBUTE *PxnAddAttribute(tagPXNELEMENT *element, char *name, char *value, int32_t growth)
{
    // Name and value follow the same ownership rule as in PxnAddElement. The value may be NULL for
    // an attribute without one, and quotes wanted in the output must be part of it.
    if (element == nullptr || element->pstArena != nullptr)
        return nullptr;
    auto *attribute = static_cast<tagPXNATTRIBUTE *>(Gmalloc(sizeof(tagPXNATTRIBUTE)));
    if (attribute == nullptr)
        return nullptr;
    attribute->pszName = name;
    attribute->pszValue = value;
    attribute->nFlags = 0;
    if (!BuilderAppend(element, PXN_TYPE_ATTRIBUTE, attribute, growth)) {
        Gfree(attribute);
        return nullptr;
    }
    return attribute;
}

tagPXNTEXT *PxnAddText(tagPXNELEMENT *element, char *value, int32_t growth)
{
    if (element == nullptr || element->pstArena != nullptr)
        return nullptr;
    auto *text = static_cast<tagPXNTEXT *>(Gmalloc(sizeof(tagPXNTEXT)));
    if (text == nullptr)
        return nullptr;
    text->pszValue = value;
    text->nFlags = 0;
    if (!BuilderAppend(element, PXN_TYPE_TEXT, text, growth)) {
        Gfree(text);
        return nullptr;
    }
    return text;
}

tagPXNCLEAR *PxnAddClear(tagPXNELEMENT *element, char *content, const tagPXNCLEARTAG *clearTag, int32_t growth)
{
    if (element == nullptr || element->pstArena != nullptr || clearTag == nullptr)
        return nullptr;
    auto *clear = static_cast<tagPXNCLEAR *>(Gmalloc(sizeof(tagPXNCLEAR)));
    if (clear == nullptr)
        return nullptr;
    // The marks are borrowed, so the strings of clearTag have to outlive the tree, while content
    // passes to the new record.
    clear->pszOpen = clearTag->pszOpen;
    clear->pszClose = clearTag->pszClose;
    clear->pszValue = content;
    clear->nFlags = 0;
    if (!BuilderAppend(element, PXN_TYPE_CLEAR, clear, growth)) {
        Gfree(clear);
        return nullptr;
    }
    return clear;
}

tagPXNCLEAR *PxnAddCData(tagPXNELEMENT *element, char *content, int32_t growth)
{
    return PxnAddClear(element, content, &kClearTags[kCDataTag], growth);
}

char *PxnCreateXMLString(const tagPXNELEMENT *element, int32_t formatted, size_t *length)
{
    if (length != nullptr)
        *length = 0;
    if (element == nullptr)
        return nullptr;
    // First pass: no buffer, so the sink only counts. The tree must not change before the second
    // pass, whose buffer has exactly this size plus the terminator.
    Sink measure{nullptr, 0, 0};
    WriteElement(measure, element, formatted != 0, 0);
    if (measure.length == SIZE_MAX)
        return nullptr;
    auto *text = static_cast<char *>(Gmalloc(measure.length + 1));
    if (text == nullptr)
        return nullptr;
    Sink write{text, measure.length, 0};
    WriteElement(write, element, formatted != 0, 0);
    text[measure.length] = '\0';
    if (length != nullptr)
        *length = measure.length;
    // The caller owns the text and releases it with Gfree.
    return text;
}

/* ---- Creating and deleting ----------------------------------------------- */

tagPXNELEMENT *PxnCreateRoot(void)
{
    auto *root = static_cast<tagPXNELEMENT *>(Gmalloc(sizeof(tagPXNELEMENT)));
    if (root != nullptr)
        InitElement(root, nullptr, nullptr, 0, nullptr);
    return root;
}

// For a record whose storage the caller provides. Content the record already has is overwritten,
// not freed.
void PxnInitElement(tagPXNELEMENT *element, tagPXNELEMENT *parent, char *name, int32_t declaration)
{
    if (element != nullptr)
        InitElement(element, parent, name, declaration, nullptr);
}

void PxnDeleteRoot(tagPXNELEMENT *root)
{
    if (root == nullptr)
        return;
    // Each element of an arena tree points to the same arena, so passing any of them frees the
    // entire tree.
    if (root->pstArena != nullptr) {
        Gfree(root->pstArena); /* the arena holds the whole tree, root included */
        return;
    }
    FreeElementContent(root);
    Gfree(root);
}

// Empties the element but does not free its record, which still belongs to the parent's entry or
// to whoever allocated it. PxnDeleteNode releases a child together with its record.
void PxnDeleteElement(tagPXNELEMENT *element)
{
    if (element != nullptr)
        FreeElementContent(element);
}

void PxnDeleteNode(tagPXNNODE *node)
{
    if (node != nullptr)
        FreeNodeRecord(node);
}

/* Strings inline in a record's block go with the record. */

void PxnDeleteAttribute(tagPXNATTRIBUTE *attribute)
{
    if (attribute == nullptr)
        return;
    // Inline strings lie in the same block as the record, so passing them to Gfree would hand it
    // an address inside a block.
    if ((attribute->nFlags & PXN_RECORD_INLINE_STRINGS) == 0) {
        Gfree(attribute->pszName);
        Gfree(attribute->pszValue);
    }
    attribute->pszName = attribute->pszValue = nullptr;
    attribute->nFlags = 0;
}

void PxnDeleteText(tagPXNTEXT *text)
{
    if (text == nullptr)
        return;
    if ((text->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
        Gfree(text->pszValue);
    text->pszValue = nullptr;
    text->nFlags = 0;
}

void PxnDeleteClear(tagPXNCLEAR *clear)
{
    if (clear == nullptr)
        return;
    if ((clear->nFlags & PXN_RECORD_INLINE_STRINGS) == 0)
        Gfree(clear->pszValue);
    clear->pszValue = nullptr;
    clear->nFlags = 0;
}

/* ---- Small tools --------------------------------------------------------- */

char *PxnStrdup(const char *text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    // Length 0 means the whole string, so this function cannot be used to copy zero bytes of a
    // longer text.
    if (length == 0)
        length = std::strlen(text);
    return CopyText(nullptr, text, length);
}

char PxnGetNextChar(tagPXNSTATE *state)
{
    if (state == nullptr || state->pszText == nullptr)
        return '\0';
    const char c = CharAt(state, state->nIndex);
    // The end is not consumed: the position stays, and later calls return NUL again.
    if (c != '\0')
        ++state->nIndex;
    return c;
}

char PxnFindNonWhiteSpace(tagPXNSTATE *state)
{
    if (state == nullptr || state->pszText == nullptr)
        return '\0';
    SkipWhite(state);
    return PxnGetNextChar(state);
}

// The index is an end position, one past the last character. For "ab" followed by two spaces and
// index 4 it becomes 2; text that is all white space gives 0.
void PxnFindEndOfText(const char *text, size_t *index)
{
    if (text == nullptr || index == nullptr)
        return;
    while (*index > 0 && IsWhite(text[*index - 1]))
        --*index;
}

void PxnCountLinesAndColumns(const char *text, size_t length, tagPXNRESULTS *results)
{
    if (results == nullptr)
        return;
    int64_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; text != nullptr && i < length; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const size_t column = length - lineStart + 1;
    // Counts too large for the 32-bit fields are held at the maximum.
    results->nLine = line > INT32_MAX ? INT32_MAX : static_cast<int32_t>(line);
    results->nColumn = column > INT32_MAX ? INT32_MAX : static_cast<int32_t>(column);
}

const tagPXNCLEARTAG *PxnGetClearTags(void)
{
    return kClearTags;
}

// Returns zeroed entries that suit PxnAttachNodes. The limit keeps the byte size of the array from
// wrapping.
tagPXNNODE *PxnAllocNodes(int32_t count)
{
    if (count <= 0 || count > kMaxNodes)
        return nullptr;
    auto *nodes = static_cast<tagPXNNODE *>(Gmalloc(sizeof(tagPXNNODE) * static_cast<size_t>(count)));
    if (nodes != nullptr)
        std::memset(nodes, 0, sizeof(tagPXNNODE) * static_cast<size_t>(count));
    return nodes;
}

int32_t PxnAttachNodes(tagPXNELEMENT *element, tagPXNNODE *nodes, int32_t capacity)
{
    // An array smaller than the current entry count is refused. On 0 the caller still owns nodes;
    // on success the element does, and it will pass them to Gfree.
    if (element == nullptr || nodes == nullptr || element->pstArena != nullptr || capacity < element->nNodeCount)
        return 0;
    // Entries are moved before the old array is released. An inline array is only abandoned,
    // because it is part of the element's block.
    PxnAttributeAttach(nodes, element->pstNodes, element->nNodeCount);
    if ((element->nFlags & PXN_RECORD_INLINE_NODES) == 0)
        Gfree(element->pstNodes);
    element->nFlags &= ~PXN_RECORD_INLINE_NODES;
    element->pstNodes = nodes;
    element->nNodeMax = capacity;
    return 1;
}

void PxnAttributeAttach(tagPXNNODE *dst, tagPXNNODE *src, int32_t count)
{
    if (dst == nullptr || src == nullptr || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i) {
        dst[i] = src[i];
        // Clearing the source leaves each record with a single owner. The two arrays must be
        // distinct, as moving an array onto itself would wipe it.
        src[i] = tagPXNNODE{};
    }
}

/* ---- Accessor ------------------------------------------------------------ */

namespace {

// One running search between FindFirstNode and FindNextNode. The slot is released when the search
// finds nothing more, when its tree is dropped, or when the accessor copy is released.
struct SearchSlot {
    int32_t handle;                /* 0 free, else PXN_HANDLE_BASE + index */
    int32_t next;                  /* entry index where the scan goes on */
    char *name;                    /* owned copy of the searched name */
    // Its entry array is read afresh at each step, so entries appended during a search are still
    // found.
    tagPXNELEMENT *parent;
    const tagPXNELEMENT *root;     /* tree the scan belongs to */
};

// State behind one family of accessors: how it allocates trees, whether it frees the text, and its
// searches. Accessors of the same family share the slots.
struct AccessorCopy {
    tagPXNMEMORY memory;
    bool freesText;                /* release frees the accessor's text */
    SearchSlot slots[PXN_SEARCH_SLOTS];
};

enum CopyId { kCopyOften = 0, kCopyRds = 1, kCopyPlain = 2 };

// The order must match CopyId. Only the first copy parses into an arena, and only it leaves the
// accessor's text to the caller.
AccessorCopy g_copies[3] = {
    {{PXN_MEM_ARENA, PXN_ARENA_SIZE}, false, {}},
    {{PXN_MEM_HEAP, 0}, true, {}},
    {{PXN_MEM_HEAP, 0}, true, {}},
};

const tagPXNELEMENT *RootOf(const tagPXNELEMENT *e)
{
    while (e != nullptr && e->pstParent != nullptr)
        e = e->pstParent;
    return e;
}

void FreeSlot(SearchSlot &slot)
{
    Gfree(slot.name);
    slot = SearchSlot{};
}

/* Frees the slots that scan tree (which is about to go). */
void FreeSlotsOfTree(AccessorCopy &copy, const tagPXNELEMENT *tree)
{
    if (tree == nullptr)
        return;
    for (SearchSlot &slot : copy.slots)
        if (slot.handle != 0 && slot.root == tree)
            FreeSlot(slot);
}

void DropTree(AccessorCopy &copy, tagXMLFILEACCESSOR *accessor)
{
    // Slots go first: they hold pointers into the tree and are found by comparing with its root.
    FreeSlotsOfTree(copy, accessor->pstTree);
    PxnDeleteRoot(accessor->pstTree);
    accessor->pstTree = nullptr;
    // This cached entry lies inside the tree just freed, so it must be dropped with it.
    accessor->pstRootEntry = nullptr;
}

/* Declaration element: the tree's first entry, opened with "<?". */
tagPXNELEMENT *Declaration(const tagXMLFILEACCESSOR *accessor)
{
    if (accessor == nullptr || accessor->pstTree == nullptr || accessor->pstTree->nNodeCount == 0)
        return nullptr;
    const tagPXNNODE &first = accessor->pstTree->pstNodes[0];
    if (first.nType != PXN_TYPE_ELEMENT || first.u.pstElement == nullptr || !first.u.pstElement->bDeclaration)
        return nullptr;
    return first.u.pstElement;
}

/* Bounded copy of value into buffer; false (buffer emptied) when it does not fit. */
bool CopyValue(char *buffer, int32_t size, const char *value)
{
    if (size <= 0)
        return false;
    const size_t length = std::strlen(value);
    // A value that needs size bytes or more is refused, as the terminator needs one of them; the
    // caller gets an empty string, not a part.
    if (length >= static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, value, length + 1);
    return true;
}

const char *EntryName(const tagPXNNODE &node)
{
    if (node.nType == PXN_TYPE_ATTRIBUTE && node.u.pstAttribute != nullptr)
        return node.u.pstAttribute->pszName;
    if (node.nType == PXN_TYPE_ELEMENT && node.u.pstElement != nullptr)
        return node.u.pstElement->pszName;
    // Text, clear and emptied entries have no name and therefore match no search.
    return nullptr;
}

int32_t AccessorLoad(AccessorCopy &copy, const char *text, int32_t length, tagXMLFILEACCESSOR *accessor)
{
    if (accessor == nullptr)
        return 0;
    // The old tree goes before the new text is parsed, so a failed load leaves the accessor
    // without a tree instead of with the previous one.
    DropTree(copy, accessor);
    const size_t bound = length > 0 ? static_cast<size_t>(length) : SIZE_MAX;
    // The parser copies each string it keeps, so the tree does not depend on text afterwards.
    accessor->pstTree = PxnParseXMLEx(text, bound, &copy.memory, &g_Results);
    return accessor->pstTree != nullptr ? 1 : 0;
}

tagPXNELEMENT *AccessorGetFileHead(char *version, int32_t versionSize, char *encoding, int32_t encodingSize,
                                   tagXMLFILEACCESSOR *accessor)
{
    tagPXNELEMENT *declaration = Declaration(accessor);
    if (declaration == nullptr)
        return nullptr;
    bool lastComplete = false;
    bool fitted = true;
    for (int32_t i = 0; i < declaration->nNodeCount; ++i) {
        const tagPXNNODE &node = declaration->pstNodes[i];
        if (node.nType != PXN_TYPE_ATTRIBUTE || node.u.pstAttribute == nullptr)
            continue;
        const tagPXNATTRIBUTE *a = node.u.pstAttribute;
        // Overwritten for each attribute, so in the end only the last one decides: it must have
        // both a name and a value.
        lastComplete = a->pszName != nullptr && a->pszValue != nullptr;
        if (a->pszValue == nullptr)
            continue;
        // The values still carry their quotes, so version="1.0" needs a buffer of 6 bytes. The
        // copy stands before the && so that it is made even when an earlier one did not fit.
        if (version != nullptr && NameIs(a->pszName, "version"))
            fitted = CopyValue(version, versionSize, a->pszValue) && fitted;
        else if (encoding != nullptr && NameIs(a->pszName, "encoding"))
            fitted = CopyValue(encoding, encodingSize, a->pszValue) && fitted;
    }
    // NULL can be returned although one of the buffers has been filled, so the caller has to test
    // the result before using them.
    return lastComplete && fitted ? declaration : nullptr;
}

tagPXNELEMENT *AccessorGetRootElem(const char *name, tagXMLFILEACCESSOR *accessor)
{
    if (accessor == nullptr || name == nullptr)
        return nullptr;
    // The entry found last time answers a repeated request for the same name without a search.
    if (accessor->pstRootEntry != nullptr && NameIs(accessor->pstRootEntry->u.pstElement->pszName, name))
        return accessor->pstRootEntry->u.pstElement;
    tagPXNELEMENT *declaration = Declaration(accessor);
    if (declaration == nullptr)
        return nullptr;
    // The declaration counts only when at least one of its attributes has a value.
    bool hasValue = false;
    for (int32_t i = 0; i < declaration->nNodeCount && !hasValue; ++i) {
        const tagPXNNODE &node = declaration->pstNodes[i];
        hasValue = node.nType == PXN_TYPE_ATTRIBUTE && node.u.pstAttribute->pszValue != nullptr;
    }
    if (!hasValue)
        return nullptr;
    // The document element is found among the declaration's own entries: after "<?xml ...?>" the
    // parser goes on with the declaration's content, so what follows becomes its child rather than
    // its sibling.
    for (int32_t i = 0; i < declaration->nNodeCount; ++i) {
        tagPXNNODE &node = declaration->pstNodes[i];
        if (node.nType == PXN_TYPE_ELEMENT && NameIs(node.u.pstElement->pszName, name)) {
            // This points into the declaration's entry array, so it holds only until that array
            // grows or the tree is dropped.
            accessor->pstRootEntry = &node;
            return node.u.pstElement;
        }
    }
    return nullptr;
}

/* Next element entry called name in slot's parent from slot.next on. */
tagPXNNODE *ScanSlot(SearchSlot &slot)
{
    tagPXNELEMENT *parent = slot.parent;
    while (slot.next < parent->nNodeCount) {
        // The position moves on before the test, so the next call continues after the entry
        // returned now.
        tagPXNNODE &node = parent->pstNodes[slot.next++];
        if (node.nType == PXN_TYPE_ELEMENT && NameIs(node.u.pstElement->pszName, slot.name))
            return &node;
    }
    // The end of the search frees the slot and with it the handle. A caller that stops early keeps
    // the slot occupied until its tree is dropped or the accessor is released.
    FreeSlot(slot);
    return nullptr;
}

tagPXNNODE *AccessorFindFirstNode(AccessorCopy &copy, const char *name, tagPXNELEMENT *parent, int32_t *handle)
{
    if (name == nullptr || parent == nullptr || handle == nullptr)
        return nullptr;
    for (int32_t i = 0; i < PXN_SEARCH_SLOTS; ++i) {
        SearchSlot &slot = copy.slots[i];
        if (slot.handle != 0)
            continue;
        // The search outlives this call, so it needs its own copy of the name. If the copy fails,
        // the handle is still 0 and the slot stays free.
        slot.name = CopyText(nullptr, name, std::strlen(name));
        if (slot.name == nullptr)
            return nullptr;
        slot.handle = PXN_HANDLE_BASE + i;
        slot.next = 0;
        slot.parent = parent;
        slot.root = RootOf(parent);
        tagPXNNODE *found = ScanSlot(slot);
        // Without a match ScanSlot has already freed the slot, and the caller's handle is left
        // unchanged.
        if (found != nullptr)
            *handle = slot.handle;
        return found;
    }
    // With all slots in use the result is NULL, the same as for a name that does not occur.
    return nullptr;
}

tagPXNNODE *AccessorFindNextNode(AccessorCopy &copy, int32_t handle)
{
    const int32_t index = handle - PXN_HANDLE_BASE;
    // Comparing the stored handle rejects a finished search. Handles are reused with their slot,
    // so one must not be kept after a NULL result.
    if (index < 0 || index >= PXN_SEARCH_SLOTS || copy.slots[index].handle != handle)
        return nullptr;
    return ScanSlot(copy.slots[index]);
}

tagPXNNODE *AccessorFindChildNodeEx(const char *name, int32_t kind, tagPXNELEMENT *element)
{
    if (element == nullptr)
        return nullptr;
    if (name == nullptr) {
        // Without a name only the first entry is considered; a later one of the wanted type is not
        // looked for.
        if (element->nNodeCount > 0 && element->pstNodes[0].nType == kind)
            return &element->pstNodes[0];
        return nullptr;
    }
    for (int32_t i = 0; i < element->nNodeCount; ++i) {
        tagPXNNODE &node = element->pstNodes[i];
        // The first entry with the name decides, whatever its type. In <a id="1"><id/></a> a
        // request for the element "id" gives NULL, because the attribute comes first.
        if (NameIs(EntryName(node), name))
            return node.nType == kind ? &node : nullptr;
    }
    return nullptr;
}

tagPXNNODE *AccessorFindChildNode(const char *name, tagPXNELEMENT *element)
{
    if (element == nullptr || element->nNodeCount == 0)
        return nullptr;
    // Without a name the first entry is returned, whatever its type.
    if (name == nullptr)
        return &element->pstNodes[0];
    for (int32_t i = 0; i < element->nNodeCount; ++i) {
        tagPXNNODE &node = element->pstNodes[i];
        if (NameIs(EntryName(node), name))
            return &node;
    }
    return nullptr;
}

tagPXNNODE *AccessorFindChildAttribute(const char *name, tagPXNELEMENT *element)
{
    if (element == nullptr || element->nNodeCount == 0)
        return nullptr;
    if (name == nullptr)
        return &element->pstNodes[0];
    for (int32_t i = 0; i < element->nNodeCount; ++i) {
        tagPXNNODE &node = element->pstNodes[i];
        // Unlike AccessorFindChildNodeEx, this skips an element of the same name and goes on to
        // the attribute.
        if (node.nType == PXN_TYPE_ATTRIBUTE && NameIs(node.u.pstAttribute->pszName, name))
            return &node;
    }
    return nullptr;
}

tagPXNNODE *AccessorGetChildNodeAt(tagPXNELEMENT *element, int32_t index)
{
    if (element == nullptr || index < 0 || index >= element->nNodeCount)
        return nullptr;
    return &element->pstNodes[index];
}

// Runs a small program of letters, each taking one name from args: r selects the root element, n
// goes down to a child element, a ends at an attribute, t ends at the text of a child element.
// With "rnt" and the names cfg, item, name, the result is the text entry of name in item in cfg.
tagPXNNODE *AccessorFindTreeNodeV(tagXMLFILEACCESSOR *accessor, const char *program, va_list args)
{
    if (accessor == nullptr || program == nullptr)
        return nullptr;
    tagPXNELEMENT *current = nullptr;
    tagPXNNODE *result = nullptr;
    bool rootSelected = false;
    for (const char *p = program; *p != '\0'; ++p) {
        const char step = *p;
        // Other characters are skipped and take no argument.
        if (step != 'r' && step != 'n' && step != 'a' && step != 't')
            continue;
        // Taken before the step is looked at, so that an ignored second r still uses up its name
        // and the later steps get theirs.
        const char *name = va_arg(args, const char *);
        if (step == 'r') {
            if (rootSelected)
                continue;
            current = AccessorGetRootElem(name, accessor);
            if (current == nullptr)
                return nullptr;
            rootSelected = true;
            result = accessor->pstRootEntry;
            continue;
        }
        // No element is selected: either no r came yet, or an a or t step has already ended the
        // descent.
        if (current == nullptr)
            return nullptr;
        const int32_t kind = step == 'a' ? PXN_TYPE_ATTRIBUTE : PXN_TYPE_ELEMENT;
        tagPXNNODE *node = AccessorFindChildNodeEx(name, kind, current);
        if (node == nullptr)
            return nullptr;
        if (step == 'n') {
            current = node->u.pstElement;
            result = node;
        } else if (step == 'a') {
            current = nullptr;
            result = node;
        } else {
            tagPXNELEMENT *holder = node->u.pstElement;
            // The text must be the first entry. A child with attributes has those first, so a t
            // step on it gives NULL.
            if (holder->nNodeCount == 0 || holder->pstNodes[0].nType != PXN_TYPE_TEXT)
                return nullptr;
            current = nullptr;
            result = &holder->pstNodes[0];
        }
    }
    return result;
}

int32_t AccessorGetLastError(char *buffer, int32_t size)
{
    if (buffer != nullptr && size > 0) {
        const char *message = PxnGetError(g_Results.nError);
        size_t length = std::strlen(message);
        // A long message is cut to size - 1 bytes and terminated. The code is returned in any
        // case, also without a buffer.
        if (length >= static_cast<size_t>(size))
            length = static_cast<size_t>(size) - 1;
        std::memcpy(buffer, message, length);
        buffer[length] = '\0';
    }
    return g_Results.nError;
}

void AccessorClearLastError(void)
{
    // Only the code is reset; line and column of the last failure remain.
    g_Results.nError = PXN_ERR_NONE;
}

/* The operations of one copy, bound to its memory strategy and slots. */
template <int C>
struct CopyOps {
    // The function table stores plain function pointers, which cannot carry a copy as context, so
    // the copy is fixed at compile time through the template parameter.
    static int32_t Load(const char *text, int32_t length, tagXMLFILEACCESSOR *accessor)
    {
        return AccessorLoad(g_copies[C], text, length, accessor);
    }
    static tagPXNNODE *FindFirstNode(const char *name, tagPXNELEMENT *parent, int32_t *handle)
    {
        return AccessorFindFirstNode(g_copies[C], name, parent, handle);
    }
    static tagPXNNODE *FindNextNode(int32_t handle) { return AccessorFindNextNode(g_copies[C], handle); }
    static tagPXNNODE *FindTreeNode(tagXMLFILEACCESSOR *accessor, const char *program, ...)
    {
        va_list args;
        va_start(args, program);
        tagPXNNODE *node = AccessorFindTreeNodeV(accessor, program, args);
        va_end(args);
        return node;
    }
};

template <int C>
int32_t InitCopy(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor)
{
    // The accessor is overwritten without being freed, so one that still holds a tree has to be
    // released first.
    if (ops == nullptr || accessor == nullptr)
        return 0;
    ops->Load = CopyOps<C>::Load;
    ops->GetFileHead = AccessorGetFileHead;
    ops->GetRootElem = AccessorGetRootElem;
    ops->FindFirstNode = CopyOps<C>::FindFirstNode;
    ops->FindNextNode = CopyOps<C>::FindNextNode;
    ops->FindTreeNode = CopyOps<C>::FindTreeNode;
    ops->FindChildNode = AccessorFindChildNode;
    ops->FindChildNodeEx = AccessorFindChildNodeEx;
    ops->FindChildAttribute = AccessorFindChildAttribute;
    ops->GetChildNodeAt = AccessorGetChildNodeAt;
    ops->GetLastError = AccessorGetLastError;
    ops->ClearLastError = AccessorClearLastError;
    *accessor = tagXMLFILEACCESSOR{};
    g_Results = tagPXNRESULTS{};
    return 1;
}

void ReleaseCopy(AccessorCopy &copy, tagXMLFILEACCESSOR *accessor)
{
    if (accessor != nullptr) {
        DropTree(copy, accessor);
        // The heap copies own the accessor's text, so it has to come from Gmalloc there; the arena
        // copy leaves it to the caller.
        if (copy.freesText)
            Gfree(accessor->pszText);
        *accessor = tagXMLFILEACCESSOR{};
    }
    // Frees the slots of the whole copy, so searches running on other accessors of the same family
    // end here too.
    for (SearchSlot &slot : copy.slots)
        FreeSlot(slot);
}

tagPXNELEMENT *ParseIntoArena(const char *text, tagPXNRESULTS *results)
{
    return PxnParseXMLEx(text, SIZE_MAX, &g_copies[kCopyOften].memory, results);
}

}  // namespace

int32_t InitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor)
{
    return InitCopy<kCopyPlain>(ops, accessor);
}

int32_t Often_InitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor)
{
    return InitCopy<kCopyOften>(ops, accessor);
}

int32_t RdsInitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor)
{
    // Besides its own table this refills the global parser table, even when the arguments are then
    // refused.
    Rds_InitPxnXmlParser(&g_PxnXmlOper);
    return InitCopy<kCopyRds>(ops, accessor);
}

void ReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor)
{
    ReleaseCopy(g_copies[kCopyPlain], accessor);
}

void Often_ReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor)
{
    ReleaseCopy(g_copies[kCopyOften], accessor);
}

void RdsReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor)
{
    ReleaseCopy(g_copies[kCopyRds], accessor);
}

int32_t MTR_InitPxnXmlParser(tagPXNXMLOPER *oper)
{
    if (oper == nullptr)
        return 0;
    oper->DeleteRoot = PxnDeleteRoot;
    oper->GetError = PxnGetError;
    // Trees made through this table live in an arena of the fixed default size, while those of
    // Rds_InitPxnXmlParser come from the heap. DeleteRoot handles both, as the root records its
    // arena.
    oper->ParseXML = ParseIntoArena;
    oper->EnumNodes = PxnEnumNodes;
    return 1;
}

int32_t Rds_InitPxnXmlParser(tagPXNXMLOPER *oper)
{
    if (oper == nullptr)
        return 0;
    oper->DeleteRoot = PxnDeleteRoot;
    oper->GetError = PxnGetError;
    oper->ParseXML = PxnParseXML;
    oper->EnumNodes = Rds_PxnEnumNodes;
    return 1;
}

tagPXNNODE *Rds_PxnEnumNodes(const tagPXNELEMENT *element, int32_t *index)
{
    return PxnEnumNodes(element, index);
}

// Tests for one fixed two-byte GBK ending and copies the text without it. An 8-byte text with the
// ending leaves 6 bytes and needs a capacity of 7. When 0 is returned, out is untouched.
int32_t StringIsZhan(const char *text, char *out, int32_t capacity)
{
    static constexpr unsigned char kStation[2] = {0xD5, 0xBE};
    if (text == nullptr || out == nullptr || capacity <= 0)
        return 0;
    const size_t length = std::strlen(text);
    // The length test comes first, because the indexes length - 2 and length - 1 would wrap for a
    // shorter text.
    if (length < 2 || static_cast<unsigned char>(text[length - 2]) != kStation[0] ||
        static_cast<unsigned char>(text[length - 1]) != kStation[1])
        return 0;
    const size_t keep = length - 2;
    if (keep >= static_cast<size_t>(capacity))
        return 0;
    std::memcpy(out, text, keep);
    out[keep] = '\0';
    return 1;
}
