/*
 * Tests of the XML parser and file accessor.
 *
 * Trees are compared through Dump(), a compact independent rendering:
 *   element  name{...}      declaration  ?name{...}      root  {...}
 *   attribute @name=value (or @name without value)
 *   text     T[value]       clear        C[open|content|close]
 * with entries separated by single spaces, in entry order.
 *
 * Hostile input (truncated, unterminated, deeply nested, arena-exhausting)
 * must fail with a code and no tree; ASan checks that nothing is read past the
 * input and nothing leaks.
 */
#include "Engine/frame/base/gxml.h"

#include "Engine/frame/base/gmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Declared ahead because Dump and DumpNode call one another: an element renders its entries, and
// an entry that is an element renders through Dump again, so the recursion goes as deep as the
// tree.
std::string Dump(const tagPXNELEMENT *e);

// Renders a single entry according to its type. An entry of an unlisted type, such as one emptied
// by PxnDeleteNode, becomes "_" instead of vanishing, so a dump also shows that the entries behind
// it kept their positions.
std::string DumpNode(const tagPXNNODE &node)
{
    switch (node.nType) {
    case PXN_TYPE_ATTRIBUTE: {
        const tagPXNATTRIBUTE *a = node.u.pstAttribute;
        std::string s = "@" + std::string(a->pszName);
        // A null value marks a bare attribute, written without "=". Quotes are part of the stored
        // value, so x="1" dumps as @x="1" and x=1 as @x=1.
        if (a->pszValue != nullptr)
            s += "=" + std::string(a->pszValue);
        return s;
    }
    case PXN_TYPE_ELEMENT:
        return Dump(node.u.pstElement);
    case PXN_TYPE_TEXT:
        // A text entry must have a value here: building a std::string from a null pointer is
        // undefined.
        return "T[" + std::string(node.u.pstText->pszValue) + "]";
    case PXN_TYPE_CLEAR: {
        const tagPXNCLEAR *c = node.u.pstClear;
        // Empty content is stored as NULL and rendered as nothing between the bars. A dump
        // therefore cannot tell a null value from an empty string.
        return "C[" + std::string(c->pszOpen) + "|" + (c->pszValue ? c->pszValue : "") + "|" + c->pszClose + "]";
    }
    default:
        return "_";
    }
}

std::string Dump(const tagPXNELEMENT *e)
{
    std::string s;
    // The root has no name, which is why it dumps as bare braces. For a named element the "?"
    // comes from bDeclaration, not from the name.
    if (e->pszName != nullptr)
        s = (e->bDeclaration ? "?" : "") + std::string(e->pszName);
    s += "{";
    // Runs to nNodeCount, the entries in use; nNodeMax is the capacity of the array and may be
    // larger.
    for (int32_t i = 0; i < e->nNodeCount; ++i) {
        if (i > 0)
            s += " ";
        s += DumpNode(e->pstNodes[i]);
    }
    return s + "}";
}

// Lets unique_ptr free a whole tree through the parser's own function. unique_ptr skips the
// deleter for a null pointer, so the result of a failed parse can be held in a Tree as well.
struct TreeDeleter {
    void operator()(tagPXNELEMENT *root) const { PxnDeleteRoot(root); }
};
using Tree = std::unique_ptr<tagPXNELEMENT, TreeDeleter>;

// Passes a terminated string and no length, so a NUL inside the text would end the input there.
// Tests that need an exact length or an arena go through ParseExact.
Tree Parse(const std::string &text, tagPXNRESULTS *results = nullptr)
{
    return Tree(PxnParseXML(text.c_str(), results));
}

/* Parses from a heap copy of exactly the text's bytes, no terminator after
 * it: any read past the end is an ASan error. */
Tree ParseExact(const std::string &text, const tagPXNMEMORY *memory, tagPXNRESULTS *results)
{
    // For empty text one byte is allocated although none is copied, so the parser gets the address
    // of a real byte together with length 0.
    std::unique_ptr<char[]> copy(new char[text.size() + (text.empty() ? 1 : 0)]);
    std::memcpy(copy.get(), text.data(), text.size());
    // The tree is built before the copy is freed on return. A tree that still pointed into its
    // input would therefore be caught by ASan as soon as a test dumps it.
    return Tree(PxnParseXMLEx(copy.get(), text.size(), memory, results));
}

/* ======================================================================== */
/* Parser: trees                                                             */
/* ======================================================================== */

struct TreeCase {
    const char *what;
    const char *xml;
    const char *tree;
};

// Parses each row and compares its dump. The rows also pin the lenient rules: the end of the input
// closes whatever is open, and an end tag closes unclosed children on the way to its own element.
TEST(XmlParser, BuildsTheseTrees)
{
    // In the implicit close row the second i start tag closes the first i, since they share a name
    // and have no attributes. The end tag of l then closes the open i and l itself, so the third i
    // lands beside l at the top level.
    const TreeCase cases[] = {
        {"element with text", "<a>x</a>", "{a{T[x]}}"},
        {"attribute values keep their quotes", "<a x=\"1\" y='2' z=3/>", "{a{@x=\"1\" @y='2' @z=3}}"},
        {"bare attributes", "<a b c=1 d>", "{a{@b @c=1 @d}}"},
        {"declaration holds the document", "<?xml version=\"1.0\"?><r/>", "{?xml{@version=\"1.0\" r{}}}"},
        {"unquoted declaration value loses the ?", "<?xml version=1.0?><r/>", "{?xml{@version=1.0 r{}}}"},
        {"unclosed child closed by the parent's end tag", "<a><b>1</a>", "{a{b{T[1]}}}"},
        {"same-name start tags are siblings", "<p>one<p>two", "{p{T[one]} p{T[two]}}"},
        {"same name with attributes nests", "<p a=1>one<p a=2>two", "{p{@a=1 T[one] p{@a=2 T[two]}}}"},
        {"implicit close hands up to the right level", "<l><i>1<i>2</l><i>3", "{l{i{T[1]} i{T[2]}} i{T[3]}}"},
        {"unclosed start tag with attribute", "<a x=1", "{a{@x=1}}"},
        {"text runs keep inner space, lose trailing", "<a>  hello   world \n </a>", "{a{T[hello   world]}}"},
        {"quotes and = in text", "<a>say \"hi there\" x = 1</a>", "{a{T[say \"hi there\" x = 1]}}"},
        {"entities stay as written", "<a>&amp;&lt;</a>", "{a{T[&amp;&lt;]}}"},
        {"comment content untrimmed", "<a><!-- hi --></a>", "{a{C[<!--| hi |-->]}}"},
        {"CDATA keeps markup", "<a><![CDATA[<b>x</b>]]></a>", "{a{C[<![CDATA[|<b>x</b>|]]>]}}"},
        {"empty clear content is NULL", "<a><!----></a>", "{a{C[<!--||-->]}}"},
        {"DOCTYPE", "<!DOCTYPE html><html/>", "{C[<!DOCTYPE| html|>] html{}}"},
        {"PRE and Script are clear tags", "<PRE><b></PRE><Script>if(a<b)</Script>",
         "{C[<PRE>|<b>|</PRE>] C[<Script>|if(a<b)|</Script>]}"},
        {"clear tags are case-sensitive", "<pre>x</pre>", "{pre{T[x]}}"},
        {"text, element, text", "<a>x<b/>y</a>", "{a{T[x] b{} T[y]}}"},
        {"end tag with space before >", "<a>x</a >", "{a{T[x]}}"},
        {"top-level text", "hello <a/>", "{T[hello] a{}}"},
        {"empty input", "", "{}"},
        {"white space only", " \t\r\n", "{}"},
        {"slash inside a name", "<a/b>x</a/b>", "{a/b{T[x]}}"},
    };
    for (const TreeCase &c : cases) {
        // Starts at -1, which is not the code for success, so the check of nError below passes
        // only if a successful parse writes the code itself.
        tagPXNRESULTS r{-1, -1, -1};
        Tree t = Parse(c.xml, &r);
        // An ASSERT, because Dump dereferences the tree; going on with a null one would crash the
        // run instead of reporting the row.
        ASSERT_NE(t, nullptr) << c.what << ": " << PxnGetError(r.nError);
        EXPECT_EQ(r.nError, PXN_ERR_NONE) << c.what;
        EXPECT_EQ(Dump(t.get()), c.tree) << c.what;
    }
}

TEST(XmlParser, ParentLinksAndDeclarationFlags)
{
    Tree t = Parse("<?xml version=\"1.0\"?><a><b/></a>");
    ASSERT_NE(t, nullptr);
    // The document element is a child of the declaration, not of the root. Attributes share the
    // entry array with elements, so version takes index 0 of xml and the a element index 1.
    const tagPXNELEMENT *xml = t->pstNodes[0].u.pstElement;
    const tagPXNELEMENT *a = xml->pstNodes[1].u.pstElement;
    const tagPXNELEMENT *b = a->pstNodes[0].u.pstElement;
    EXPECT_EQ(xml->pstParent, t.get());
    EXPECT_EQ(a->pstParent, xml);
    EXPECT_EQ(b->pstParent, a);
    EXPECT_EQ(xml->bDeclaration, 1);
    EXPECT_EQ(a->bDeclaration, 0);
    EXPECT_EQ(t->pszName, nullptr);
}

/* ======================================================================== */
/* Parser: errors                                                            */
/* ======================================================================== */

struct ErrorCase {
    const char *what;
    const char *xml;
    // Both count from 1. In the first row the second line starts with two spaces, then the tag, so
    // the characters before the open quote fill columns 1 to 7 and the quote is at column 8.
    int32_t error, line, column;
};

// An unterminated clear tag is reported right behind its opener, not at the end of the input. In
// the CDATA row the nine characters of the opener fill columns 4 to 12, which gives column 13, and
// the code is that of an unmatched end tag.
TEST(XmlParser, FailsWithCodeLineAndColumn)
{
    /* Line and column are those of the position where parsing stopped: just
     * after the offending token, or at an unmatched quote. */
    const ErrorCase cases[] = {
        {"unmatched quote", "<a>\n  <b x=\"1>\n</a>", PXN_ERR_UNMATCHED_QUOTE, 2, 8},
        {"unmatched quote in text", "<a>'x</a>", PXN_ERR_UNMATCHED_QUOTE, 1, 4},
        {"end tag without a name", "<a></>", PXN_ERR_MISSING_END_NAME, 1, 7},
        {"end tag not closed", "<a>x</a", PXN_ERR_MISSING_END_NAME, 1, 8},
        {"second tag close", "<a>>", PXN_ERR_UNEXPECTED_TOKEN, 1, 5},
        {"short close in content", "<a>x/></a>", PXN_ERR_UNEXPECTED_TOKEN, 1, 7},
        {"quoted attribute name", "<a \"x\"=1>", PXN_ERR_UNEXPECTED_TOKEN, 1, 7},
        {"tag after =", "<a x=<b>", PXN_ERR_UNEXPECTED_TOKEN, 1, 7},
        {"missing start tag name", "<>", PXN_ERR_MISSING_START_NAME, 1, 3},
        {"quoted start tag name", "<\"a\">", PXN_ERR_MISSING_START_NAME, 1, 5},
        {"end tag closing nothing open", "<a></b></a>", PXN_ERR_UNMATCHED_END_TAG, 1, 8},
        {"end tag at the top level", "</a>", PXN_ERR_UNMATCHED_END_TAG, 1, 5},
        {"names match exactly, not by prefix", "<a><b>x</ab></a>", PXN_ERR_UNMATCHED_END_TAG, 1, 13},
        {"unterminated comment", "<a><!-- x", PXN_ERR_UNMATCHED_END_TAG, 1, 8},
        {"unterminated CDATA", "<a><![CDATA[x]]", PXN_ERR_UNMATCHED_END_TAG, 1, 13},
    };
    for (const ErrorCase &c : cases) {
        tagPXNRESULTS r{};
        Tree t = Parse(c.xml, &r);
        EXPECT_EQ(t, nullptr) << c.what;
        EXPECT_EQ(r.nError, c.error) << c.what << ": " << PxnGetError(r.nError);
        EXPECT_EQ(r.nLine, c.line) << c.what;
        EXPECT_EQ(r.nColumn, c.column) << c.what;
    }
}

TEST(XmlParser, ErrorMessages)
{
    // The index in this array is the error code, so the order pins the numeric value behind each
    // message. A new code needs a new string here, a higher loop bound, and another first
    // "Unknown" code below.
    const char *expected[] = {"No error",          "No XML data",          "First token not start tag",
                              "Missing start tag name", "Missing end tag name", "Unmatched quote",
                              "Unmatched end tag", "Unexpected token found", "Invalid tag found",
                              "No elements found", "Elements nested too deeply", "Out of memory"};
    for (int32_t code = 0; code < 12; ++code)
        EXPECT_STREQ(PxnGetError(code), expected[code]);
    EXPECT_STREQ(PxnGetError(12), "Unknown");
    EXPECT_STREQ(PxnGetError(-1), "Unknown");

    tagPXNRESULTS r{};
    // Null input is an error with its own code, unlike an empty string, which parses to an empty
    // root as the tree table above shows.
    EXPECT_EQ(PxnParseXML(nullptr, &r), nullptr);
    EXPECT_EQ(r.nError, PXN_ERR_NO_DATA);
}

/* ======================================================================== */
/* Parser: hostile input                                                     */
/* ======================================================================== */

TEST(XmlParser, ReadsNoFurtherThanTheLength)
{
    /* No terminator after these bytes (ASan would see a read past them). */
    const struct {
        const char *xml;
        // The number of bytes handed over, which may be less than the literal holds. Length 5 of
        // the first row leaves the start tag and "xy": the missing end tag does no harm, since the
        // end of the input closes a.
        size_t length;
        // Null means that the parse must fail; which code it gives is not compared, only that it
        // is an error.
        const char *tree;
    } cases[] = {
        {"<a>xy</a>", 5, "{a{T[xy]}}"},
        {"<a x=\"1\">", 6, nullptr},  /* cut inside a quote: unmatched */
        {"<a x=\"1\"/>", 10, "{a{@x=\"1\"}}"},
        {"<a x=\"1\"/>", 9, "{a{@x=\"1\" @/}}"}, /* cut between "/" and ">" */
        {"<a><!-- c -->", 9, nullptr}, /* cut inside a comment */
        {"<a>x</a>", 7, nullptr},      /* end tag without ">" */
        {"<", 1, nullptr},
    };
    for (const auto &c : cases) {
        tagPXNRESULTS r{};
        // Cuts the literal to its first c.length bytes before ParseExact copies them, so the bytes
        // behind the cut are not in the buffer that gets parsed.
        Tree t = ParseExact(std::string(c.xml, c.length), nullptr, &r);
        if (c.tree == nullptr) {
            EXPECT_EQ(t, nullptr) << c.xml;
            EXPECT_NE(r.nError, PXN_ERR_NONE) << c.xml;
        } else {
            ASSERT_NE(t, nullptr) << c.xml;
            EXPECT_EQ(Dump(t.get()), c.tree);
        }
    }
    /* A NUL ends the input even when the length says more. */
    const char withNul[] = "<a>x</a>\0<b>";
    // The length passed is 12: eight bytes of document, the NUL and the three bytes of the b tag;
    // the minus one drops the terminator of the literal itself. A parser that went on behind the
    // NUL would add b{} to the dump.
    Tree t(PxnParseXMLEx(withNul, sizeof withNul - 1, nullptr, nullptr));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Dump(t.get()), "{a{T[x]}}");
}

/* depth nested elements. Names alternate: a start tag of its parent's name
 * would close the parent (the <p> rule) instead of nesting. */
std::string Nested(int depth, bool withText = false)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += i % 2 == 0 ? "<a>" : "<b>";
    if (withText)
        s += "x";
    // Counts down so that the parity of i picks the same name as it did for the matching start
    // tag. Depth 3 gives the start tags a, b, a and then the end tags a, b, a.
    for (int i = depth - 1; i >= 0; --i)
        s += i % 2 == 0 ? "</a>" : "</b>";
    return s;
}

TEST(XmlParser, NestingIsBounded)
{
    tagPXNRESULTS r{};
    // The limit is inclusive: exactly PXN_MAX_DEPTH nested elements parse, and text inside the
    // innermost one does not count as a further level.
    Tree ok = Parse(Nested(PXN_MAX_DEPTH, true), &r);
    ASSERT_NE(ok, nullptr) << PxnGetError(r.nError);
    const tagPXNELEMENT *e = ok.get();
    int depth = 0;
    // Follows the first entry down until it is not an element. The innermost element holds the
    // text "x", which ends the walk; depth starts at 0 on the unnamed root, so the root itself is
    // not counted.
    while (e->nNodeCount > 0 && e->pstNodes[0].nType == PXN_TYPE_ELEMENT) {
        e = e->pstNodes[0].u.pstElement;
        ++depth;
    }
    EXPECT_EQ(depth, PXN_MAX_DEPTH);

    // One element more than the limit must fail, which together with the parse above fixes the
    // exact boundary.
    EXPECT_EQ(Parse(Nested(PXN_MAX_DEPTH + 1), &r), nullptr);
    EXPECT_EQ(r.nError, PXN_ERR_TOO_DEEP);
    /* A hostile depth fails the same way, without exhausting the stack; so
     * does one made of unclosed tags only, in the arena. */
    EXPECT_EQ(Parse(Nested(200000), &r), nullptr);
    EXPECT_EQ(r.nError, PXN_ERR_TOO_DEEP);
    // The attribute makes these tags nest. Without it each e would close the e before it, and the
    // result would be 100,000 siblings at depth 1 that never reach the limit.
    std::string open;
    for (int i = 0; i < 100000; ++i)
        open += "<e x=1>";
    // 16 MiB, enough for the parse to reach the depth limit before the arena runs out; a much
    // smaller arena would give "out of memory" instead.
    const tagPXNMEMORY arena{PXN_MEM_ARENA, 1u << 24};
    EXPECT_EQ(ParseExact(open, &arena, &r), nullptr);
    EXPECT_EQ(r.nError, PXN_ERR_TOO_DEEP);
}

// Builds a reply with the given number of city elements. It mixes attributes in double and single
// quotes, nested elements and text, so a parse of it has to store several kinds of entry.
std::string Reply(int cities)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><response><status>0</status><cities ver=\"3\">";
    for (int i = 0; i < cities; ++i)
        s += "<city adcode=\"" + std::to_string(110000 + i) + "\" name=\"City " + std::to_string(i) +
             "\"><board id='" + std::to_string(i) + "'>text of board " + std::to_string(i) + "</board></city>";
    return s + "</cities></response>";
}

/* Every arena size from nothing up to enough either gives the full tree or
 * fails cleanly with "out of memory": this walks the parse through a failed
 * allocation at every point where it allocates. */
TEST(XmlParser, ArenaExhaustionAtEveryPointFailsCleanly)
{
    // The trailing comment adds a clear entry, so the sweep below also runs out of memory around
    // that kind of record.
    const std::string xml = Reply(3) + "<!-- end -->";
    Tree expected = Parse(xml);
    ASSERT_NE(expected, nullptr);
    const std::string tree = Dump(expected.get());
    bool succeeded = false;
    // The sizes tried are 1, 9, 17 and so on up to 8185, and the loop stops at the first one that
    // holds the full tree. A larger document in Reply or larger records may need a higher bound.
    for (uint32_t size = 1; size <= 8192 && !succeeded; size += 8) {
        const tagPXNMEMORY arena{PXN_MEM_ARENA, size};
        tagPXNRESULTS r{};
        Tree t = ParseExact(xml, &arena, &r);
        if (t == nullptr) {
            // Running short may show as this one code only. Any other error would mean that a
            // failed allocation was mistaken for bad input.
            ASSERT_EQ(r.nError, PXN_ERR_NO_MEMORY) << size;
            continue;
        }
        EXPECT_EQ(Dump(t.get()), tree) << size;
        // The root keeps a pointer to its arena. It is null for a tree from the heap, which is how
        // the two can be told apart.
        EXPECT_EQ(t->pstArena != nullptr, true);
        succeeded = true;
    }
    // Without this check the test would also pass if the parse failed at each size, because the
    // comparison with the expected tree would not be reached.
    EXPECT_TRUE(succeeded);
}

TEST(XmlParser, WideElementsGrowInLinearMemory)
{
    /* 20,000 children: entry arrays grow geometrically (a wide element costs
     * linear time, and an arena keeps only a geometric series of old arrays). */
    const std::string xml = Reply(20000);
    // Sixteen bytes of arena for each byte of XML. Growing by a small fixed step would leave
    // behind old arrays whose total rises with the square of the child count, and the parse would
    // run out.
    const tagPXNMEMORY arena{PXN_MEM_ARENA, static_cast<uint32_t>(xml.size() * 16)};
    tagPXNRESULTS r{};
    Tree t = ParseExact(xml, &arena, &r);
    ASSERT_NE(t, nullptr) << PxnGetError(r.nError);
    // The path starts at the declaration's name, because the document hangs below xml and the
    // unnamed root is not part of a path.
    const tagPXNELEMENT *cities = PxnFindElement(t.get(), "xml/response/cities");
    ASSERT_NE(cities, nullptr);
    // The 20,000 cities and the ver attribute, which takes an entry of its own.
    EXPECT_EQ(cities->nNodeCount, 20001);
    // Limits the unused capacity. Growth that at most doubles a full array keeps to it: going from
    // 16,384 to 32,768 for entry 16,385 stays below 2 x 16,385 = 32,770.
    EXPECT_LT(cities->nNodeMax, 2 * cities->nNodeCount);
}

/* ======================================================================== */
/* Tokenizer                                                                 */
/* ======================================================================== */

TEST(XmlParser, TokenizerTypes)
{
    // The text need not be well formed, since the tokenizer does not check grammar. The quote at
    // the very end belongs to the text token because it does not start one, so it is not reported
    // as unmatched.
    const std::string text = "<?x a='1 2'/> </b> = <![CDATA[ text\"";
    // The state is filled by hand here; zeroing it puts the read position at the start of the
    // text. The loop below then moves through the text by passing the same state to each call.
    tagPXNSTATE s{};
    s.pszText = text.c_str();
    s.nLength = text.size();
    s.pstClearTags = PxnGetClearTags();
    const struct {
        int32_t type;
        const char *token;
    } expected[] = {
        {PXN_TOKEN_DECL_START, "<?"}, {PXN_TOKEN_TEXT, "x"},        {PXN_TOKEN_TEXT, "a"},
        {PXN_TOKEN_EQUALS, "="},      {PXN_TOKEN_QUOTED, "'1 2'"},  {PXN_TOKEN_SHORT_CLOSE, "/>"},
        {PXN_TOKEN_END_TAG_START, "</"}, {PXN_TOKEN_TEXT, "b"},     {PXN_TOKEN_TAG_CLOSE, ">"},
        {PXN_TOKEN_EQUALS, "="},      {PXN_TOKEN_CLEAR, "<![CDATA["}, {PXN_TOKEN_TEXT, "text\""},
        {PXN_TOKEN_END, ""},
    };
    for (const auto &e : expected) {
        // Preset to values no row expects, so the tokenizer has to write them. At the end of the
        // input the length must become 0; a leftover 99 would make the string below read beyond
        // the text.
        uint32_t length = 99;
        int32_t type = -1;
        const tagPXNCLEARTAG *clear = nullptr;
        const char *token = PxnGetNextToken(&s, &length, &type, &clear);
        EXPECT_EQ(type, e.type) << e.token;
        EXPECT_EQ(std::string(token, length), e.token);
        // A clear token covers the opener alone. The tag handed back with it carries the string
        // that ends the content; the tokenizer itself goes on with the content as ordinary tokens,
        // here the final text.
        if (type == PXN_TOKEN_CLEAR) {
            EXPECT_STREQ(clear->pszClose, "]]>");
        }
    }
    EXPECT_EQ(s.nError, PXN_ERR_NONE);

    /* The small tools over the same state. */
    tagPXNSTATE t{};
    t.pszText = " \tab";
    t.nLength = 4;
    // Skips the space and the tab, then returns the "a" and moves past it, so the next call gets
    // "b". At the end the result is NUL and the position stays at 4, the length.
    EXPECT_EQ(PxnFindNonWhiteSpace(&t), 'a');
    EXPECT_EQ(PxnGetNextChar(&t), 'b');
    EXPECT_EQ(PxnGetNextChar(&t), '\0');
    EXPECT_EQ(t.nIndex, 4u);
    // Goes in as the end of the text and comes back moved in front of the trailing white space:
    // from 5 back over the newline, the return and the space to 2.
    size_t index = 5;
    PxnFindEndOfText("ab \r\n", &index);
    EXPECT_EQ(index, 2u);
    tagPXNRESULTS r{};
    PxnCountLinesAndColumns("ab\ncd\nef", 7, &r);
    EXPECT_EQ(r.nLine, 3);
    EXPECT_EQ(r.nColumn, 2);
}

/* ======================================================================== */
/* Writer and builder                                                        */
/* ======================================================================== */

struct HeapString {
    char *p = nullptr;
    // The string made by the writer belongs to the caller and is given back through Gfree, not
    // delete. As the struct owns p, it is built in place and must not be copied, or both copies
    // would free it.
    ~HeapString() { Gfree(p); }
};

TEST(XmlWriter, FormattedAndPlain)
{
    Tree t = Parse("<a x=\"1\" b><c>t</c><d/><!--n--></a>");
    ASSERT_NE(t, nullptr);
    size_t length = 0;
    HeapString plain{PxnCreateXMLString(t.get(), 0, &length)};
    ASSERT_NE(plain.p, nullptr);
    // The output equals the input because values are stored with their quotes, and bare attributes
    // with no value; the writer adds no quotes of its own.
    EXPECT_STREQ(plain.p, "<a x=\"1\" b><c>t</c><d/><!--n--></a>");
    EXPECT_EQ(length, std::strlen(plain.p));
    HeapString formatted{PxnCreateXMLString(t.get(), 1, &length)};
    // Each level adds one tab, and text gets a line of its own. Reading this back gives the same
    // tree, since the parser drops white space around a run of text.
    EXPECT_STREQ(formatted.p, "<a x=\"1\" b>\n\t<c>\n\t\tt\n\t</c>\n\t<d/>\n\t<!--n-->\n</a>\n");
    /* A declaration is written like any element. */
    Tree d = Parse("<?xml version=\"1.0\"?><r/>");
    HeapString decl{PxnCreateXMLString(d.get(), 0, &length)};
    EXPECT_STREQ(decl.p, "<xml version=\"1.0\"><r/></xml>");
}

/* Property: a random tree written as text and parsed again is the same tree. */
TEST(XmlWriter, RandomTreesSurviveWriteAndParse)
{
    // A fixed seed, so a failing round comes back on the next run and can be debugged.
    std::mt19937 rng(1500u);
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto word = [&](const char *prefix) { return std::string(prefix) + std::to_string(pick(40)); };
    for (int round = 0; round < 200; ++round) {
        Tree root(PxnCreateRoot());
        // Holds the root and each element added so far, as plain pointers; the tree owns the
        // elements. They stay valid while entry arrays grow, because an entry points to its
        // element and does not contain it.
        std::vector<tagPXNELEMENT *> open{root.get()};
        for (int step = 0; step < 40; ++step) {
            tagPXNELEMENT *e = open[static_cast<size_t>(pick(static_cast<int>(open.size())))];
            // The root gets child elements and nothing else. For other elements 0 and 1 add a
            // child, 2 an attribute, 3 text and 4 CDATA; a step whose condition does not hold adds
            // nothing.
            const int what = e == root.get() ? 0 : pick(5);
            // Looking at the last entry is enough: an attribute is added only while this holds, so
            // if the last entry is an attribute, those before it are attributes too.
            const bool onlyAttributes =
                e->nNodeCount == 0 || e->pstNodes[e->nNodeCount - 1].nType == PXN_TYPE_ATTRIBUTE;
            if (what == 0 || what == 1) {
                /* A child named like its parent, without attributes, would
                 * close the parent when read back (the <p> rule). */
                std::string name = word("e");
                // Draws again until the name differs from the direct parent's. Ancestors further
                // up need no check, as Nested shows with its alternating names.
                while (e->pszName != nullptr && name == e->pszName)
                    name = word("e");
                // On success the tree takes over the duplicated name and frees it later, so it
                // must be a string from PxnStrdup of its own and not a pointer into name.
                tagPXNELEMENT *child = PxnAddElement(e, PxnStrdup(name.c_str(), 0), 0, 1);
                ASSERT_NE(child, nullptr);
                open.push_back(child);
            } else if (what == 2 && onlyAttributes) {
                /* Attributes come first, as the parser reads them. */
                const std::string value = "\"" + word("v ") + "\"";
                // The value contains a space, so it needs its quotes, and the writer would not add
                // them. Unquoted, "v 7" would be read back as the value v followed by a bare
                // attribute named 7.
                ASSERT_NE(PxnAddAttribute(e, PxnStrdup(word("a").c_str(), 0), PxnStrdup(value.c_str(), 0), 2), nullptr);
            } else if (what == 3 && (e->nNodeCount == 0 || e->pstNodes[e->nNodeCount - 1].nType != PXN_TYPE_TEXT)) {
                // Two text entries in a row would be written next to each other and read back as
                // one run, so text is added only behind another kind of entry.
                ASSERT_NE(PxnAddText(e, PxnStrdup((word("t") + " " + word("u")).c_str(), 0), 3), nullptr);
            } else if (what == 4) {
                // The content looks like an element on purpose: it has to come back as CDATA
                // content and not as a child.
                ASSERT_NE(PxnAddCData(e, PxnStrdup(("<" + word("x") + "/>").c_str(), 0), 5), nullptr);
            }
        }
        for (int formatted = 0; formatted < 2; ++formatted) {
            HeapString text{PxnCreateXMLString(root.get(), formatted, nullptr)};
            ASSERT_NE(text.p, nullptr);
            Tree again = Parse(text.p);
            ASSERT_NE(again, nullptr) << text.p;
            EXPECT_EQ(Dump(again.get()), Dump(root.get())) << text.p;
        }
    }
}

TEST(XmlBuilder, FindAndCreateByExactName)
{
    Tree root(PxnCreateRoot());
    ASSERT_NE(root, nullptr);
    // Creates the levels of the path that are missing and returns the last one.
    tagPXNELEMENT *cfg = PxnCreateElements(root.get(), "opt/Project/NETMAP");
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(PxnCreateElements(root.get(), "opt/Project/NETMAP"), cfg); /* found, not made twice */
    // urlBak is added before url, and timeoutMs before timeout, so a lookup that compared only the
    // beginning of the name would meet the wrong entry first and fail the checks below.
    tagPXNELEMENT *bak = PxnAddElement(cfg, PxnStrdup("urlBak", 0), 0, PXN_GROW_STEP);
    tagPXNELEMENT *url = PxnAddElement(cfg, PxnStrdup("url", 0), 0, PXN_GROW_STEP);
    ASSERT_NE(PxnAddAttribute(cfg, PxnStrdup("timeoutMs", 0), PxnStrdup("1", 0), 1), nullptr);
    tagPXNATTRIBUTE *timeout = PxnAddAttribute(cfg, PxnStrdup("timeout", 0), PxnStrdup("40", 0), 1);
    EXPECT_EQ(PxnFindElement(root.get(), "opt/Project/NETMAP/url"), url); /* not urlBak */
    EXPECT_EQ(PxnFindElement(root.get(), "opt/Project/NETMAP/urlBak"), bak);
    EXPECT_EQ(PxnFindElement(root.get(), "opt/Proj"), nullptr);
    EXPECT_EQ(PxnFindElement(root.get(), "opt//Project"), nullptr);
    EXPECT_EQ(PxnFindElement(root.get(), ""), nullptr);
    EXPECT_EQ(PxnFindAttribute(cfg, "timeout"), timeout);
    EXPECT_EQ(PxnFindAttribute(cfg, "time"), nullptr);

    /* Enumeration skips the other kinds of entry. */
    int32_t i = 0;
    // The index is a cursor that the call moves past the entry it returned. It has to be set back
    // to 0 before another enumeration, as the attribute and node walks below do.
    EXPECT_EQ(PxnEnumElements(cfg, &i), bak);
    EXPECT_EQ(PxnEnumElements(cfg, &i), url);
    EXPECT_EQ(PxnEnumElements(cfg, &i), nullptr);
    i = 0;
    EXPECT_STREQ(PxnEnumAttributes(cfg, &i)->pszName, "timeoutMs");
    i = 0;
    int n = 0;
    while (PxnEnumNodes(cfg, &i) != nullptr)
        ++n;
    // The two elements and the two attributes; this walk returns entries whatever their kind.
    EXPECT_EQ(n, 4);

    /* A deleted node is skipped by the writer. */
    PxnDeleteNode(&cfg->pstNodes[0]);
    EXPECT_EQ(cfg->pstNodes[0].nType, PXN_TYPE_EMPTY);
    HeapString text{PxnCreateXMLString(root.get(), 0, nullptr)};
    // The attributes were added behind the elements but are still written inside the start tag.
    // The values were stored without quotes, and so they are written without them.
    EXPECT_STREQ(text.p, "<opt><Project><NETMAP timeoutMs=1 timeout=40><url/></NETMAP></Project></opt>");

    /* Moving entries to a bigger array. */
    tagPXNNODE *bigger = PxnAllocNodes(64);
    // On success the element takes over the new array, so the test does not free it. The last
    // check finds the same url pointer, which shows that the entries were moved while the records
    // stayed in place.
    ASSERT_EQ(PxnAttachNodes(cfg, bigger, 64), 1);
    EXPECT_EQ(cfg->nNodeMax, 64);
    EXPECT_EQ(PxnFindElement(cfg, "url"), url);
}

/* Parsed records hold their strings (and an element its first entries) in
 * one block; deleting parts of a parsed tree, moving its entries and adding
 * builder nodes to it must free each block exactly once (ASan checks). */
TEST(XmlBuilder, DeletingPartsOfAParsedTree)
{
    Tree t = Parse("<r a=\"1\" b=\"2\">t<!--c--><x>1</x><y/><z k=v>2</z><w/></r>");
    ASSERT_NE(t, nullptr);
    tagPXNELEMENT *r = t->pstNodes[0].u.pstElement;
    ASSERT_EQ(r->nNodeCount, 8);

    tagPXNATTRIBUTE *a = r->pstNodes[0].u.pstAttribute;
    // Clears the record but leaves it in the tree, so the name can still be read in the next line.
    // The call of PxnDeleteNode after that frees the record itself, and a must not be used any
    // more.
    PxnDeleteAttribute(a); /* strings are part of the record: nothing freed */
    EXPECT_EQ(a->pszName, nullptr);
    PxnDeleteNode(&r->pstNodes[0]);  /* the attribute record */
    PxnDeleteNode(&r->pstNodes[2]);  /* text */
    PxnDeleteNode(&r->pstNodes[3]);  /* clear */
    PxnDeleteNode(&r->pstNodes[6]);  /* z with its attribute and text */
    // The four deleted entries still hold their positions, so x is found at index 4 and y at index
    // 5 below.
    EXPECT_EQ(Dump(t.get()), "{r{_ @b=\"2\" _ _ x{T[1]} y{} _ w{}}}");

    /* x still uses its inline entries; r has grown past them. */
    tagPXNELEMENT *x = r->pstNodes[4].u.pstElement;
    // The new arrays have room for what is moved into them: 4 slots for the single entry of x, 16
    // for the eight of r, where the emptied ones count too.
    ASSERT_EQ(PxnAttachNodes(x, PxnAllocNodes(4), 4), 1);
    ASSERT_EQ(PxnAttachNodes(r, PxnAllocNodes(16), 16), 1);
    /* An emptied parsed element takes builder nodes with heap strings. */
    tagPXNELEMENT *y = r->pstNodes[5].u.pstElement;
    // Empties y but keeps its record and its entry in r, so the element can be filled again. It
    // needs a new name, as the old one is gone.
    PxnDeleteElement(y);
    y->pszName = PxnStrdup("y2", 0);
    ASSERT_NE(PxnAddText(y, PxnStrdup("new", 0), 1), nullptr);
    ASSERT_NE(PxnAddAttribute(x, PxnStrdup("n", 0), nullptr, 1), nullptr);
    EXPECT_EQ(Dump(t.get()), "{r{_ @b=\"2\" _ _ x{T[1] @n} y2{T[new]} _ w{}}}");
}

TEST(XmlBuilder, ArenaTreesRefuseHeapStrings)
{
    const tagPXNMEMORY arena{PXN_MEM_ARENA, 4096};
    // SIZE_MAX means no limit from the length; the input then ends at its terminator.
    Tree t(PxnParseXMLEx("<a><b/></a>", SIZE_MAX, &arena, nullptr));
    ASSERT_NE(t, nullptr);
    char *name = PxnStrdup("c", 0);
    // A string from the heap would not be freed with the arena, so the call refuses it and does
    // not take it over. That is why the test frees the name itself.
    EXPECT_EQ(PxnAddElement(t->pstNodes[0].u.pstElement, name, 0, 1), nullptr);
    Gfree(name); /* still the caller's */
    // The a element exists but x would have to be created with a name from the heap, which an
    // arena tree refuses.
    EXPECT_EQ(PxnCreateElements(t.get(), "a/x"), nullptr);
    /* Deleting a node of an arena tree frees nothing on its own. */
    PxnDeleteNode(&t->pstNodes[0].u.pstElement->pstNodes[0]);
    EXPECT_EQ(Dump(t.get()), "{a{_}}");
}

/* ======================================================================== */
/* Accessor                                                                  */
/* ======================================================================== */

class XmlAccessor : public testing::Test {
protected:
    // Fills the table of functions and the state that most of them get passed. If this fails,
    // gtest skips the test body.
    void SetUp() override { ASSERT_EQ(InitXmlFileAccessor(&ops, &acc), 1); }
    void TearDown() override { ReleaseXmlFileAccessor(&acc); }

    // Can be called again within a test: the new document replaces the old tree, which makes
    // pointers and scan handles from before unusable.
    bool Load(const std::string &xml) { return ops.Load(xml.c_str(), static_cast<int32_t>(xml.size()), &acc) == 1; }

    tagXMLFILEACCESSOROPS ops{};
    tagXMLFILEACCESSOR acc{};
};

// The order matters to the tests: type is entry 0 of response and status entry 1, urlBak stands
// before url to catch prefix matches, and note lies between two cities so that a scan has to step
// over it.
const char *const kReply =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<response type=\"logon\">"
    "<status>0</status>"
    "<urlBak>http://b</urlBak><url>http://a</url>"
    "<city adcode=\"110000\">Beijing</city>"
    "<note>n</note>"
    "<city adcode=\"310000\">Shanghai</city>"
    "<city adcode=\"440100\">Guangzhou</city>"
    "<empty/>"
    "</response>";

// Turns a lookup result into a string so that one table can hold hits and misses; "(none)" stands
// for null. Attribute values keep their quotes, and an attribute passed in must have a value.
std::string TextOf(const tagPXNNODE *node)
{
    if (node == nullptr)
        return "(none)";
    if (node->nType == PXN_TYPE_TEXT)
        return node->u.pstText->pszValue;
    if (node->nType == PXN_TYPE_ATTRIBUTE)
        return node->u.pstAttribute->pszValue;
    if (node->nType == PXN_TYPE_ELEMENT)
        return std::string("<") + node->u.pstElement->pszName + ">";
    return "?";
}

TEST_F(XmlAccessor, FileHeadCopiesValuesAsStoredWithinCapacity)
{
    ASSERT_TRUE(Load(kReply));
    char version[16] = "", encoding[16] = "";
    tagPXNELEMENT *head = ops.GetFileHead(version, sizeof version, encoding, sizeof encoding, &acc);
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->bDeclaration);
    EXPECT_STREQ(version, "\"1.0\"");
    EXPECT_STREQ(encoding, "\"UTF-8\"");
    EXPECT_NE(ops.GetFileHead(nullptr, 0, nullptr, 0, &acc), nullptr);

    /* A value longer than its buffer fails the call and leaves the buffer
     * empty rather than writing past it. */
    char small[5] = "zzzz";
    EXPECT_EQ(ops.GetFileHead(version, sizeof version, small, sizeof small, &acc), nullptr);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ops.GetFileHead(small, 0, nullptr, 0, &acc), nullptr);

    /* The last attribute of the declaration must have a value. */
    ASSERT_TRUE(Load("<?xml version=\"1.0\" standalone?><r/>"));
    EXPECT_EQ(ops.GetFileHead(version, sizeof version, nullptr, 0, &acc), nullptr);
    ASSERT_TRUE(Load("<r/>"));
    EXPECT_EQ(ops.GetFileHead(version, sizeof version, nullptr, 0, &acc), nullptr);
}

TEST_F(XmlAccessor, RootElementNeedsADeclaration)
{
    ASSERT_TRUE(Load(kReply));
    tagPXNELEMENT *root = ops.GetRootElem("response", &acc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ops.GetRootElem("response", &acc), root);
    EXPECT_EQ(ops.GetRootElem("respons", &acc), nullptr);
    EXPECT_EQ(ops.GetRootElem(nullptr, &acc), nullptr);
    ASSERT_TRUE(Load("<response/>"));
    EXPECT_EQ(ops.GetRootElem("response", &acc), nullptr);
    ASSERT_TRUE(Load("<?xml standalone?><response/>"));
    // A declaration whose last attribute has no value is refused here just as it is by
    // GetFileHead.
    EXPECT_EQ(ops.GetRootElem("response", &acc), nullptr);
}

TEST_F(XmlAccessor, PathPrograms)
{
    ASSERT_TRUE(Load(kReply));
    const struct {
        // Each letter uses up one name: r selects the root element, n a child element, a an
        // attribute, t the text inside a child element. For "%r%n%a" with response, city, adcode
        // this goes to the root, to its first city, and to that city's adcode.
        const char *program, *a, *b, *c;
        const char *expected;
    } cases[] = {
        {"%r%t", "response", "status", nullptr, "0"},
        {"%r%n", "response", "city", nullptr, "<city>"},
        {"%r%n%a", "response", "city", "adcode", "\"110000\""},
        {"%r%t", "response", "url", nullptr, "http://a"},      /* exact: not urlBak */
        {"%r%a", "response", "type", nullptr, "\"logon\""},
        {"r", "response", nullptr, nullptr, "<response>"},
        {"%r%r%t", "response", "ignored", "status", "0"},     /* a second r takes its name, does nothing */
        {"%r%t", "response", "empty", nullptr, "(none)"},     /* no text inside */
        {"%r%n", "response", "missing", nullptr, "(none)"},
        {"%r%a", "response", "city", nullptr, "(none)"},      /* "city" is an element: the kind decides */
        {"%r%n", "response", "type", nullptr, "(none)"},      /* "type" is an attribute */
        {"%r%n%t", "response", "city", "adcode", "(none)"},
        {"%n", "city", nullptr, nullptr, "(none)"},           /* no root selected */
        {"%r%a%n", "response", "type", "status", "(none)"},  /* nothing below an attribute */
        {"%r", "nope", nullptr, nullptr, "(none)"},
    };
    // Three names are passed for each row, even when the program has fewer letters; the rest are
    // null and not used.
    for (const auto &c : cases)
        EXPECT_EQ(TextOf(ops.FindTreeNode(&acc, c.program, c.a, c.b, c.c)), c.expected) << c.program << " " << c.b;
}

TEST_F(XmlAccessor, ChildLookups)
{
    ASSERT_TRUE(Load(kReply));
    tagPXNELEMENT *root = ops.GetRootElem("response", &acc);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(TextOf(ops.FindChildNode("type", root)), "\"logon\"");
    EXPECT_EQ(TextOf(ops.FindChildNode("url", root)), "<url>");
    EXPECT_EQ(TextOf(ops.FindChildNode(nullptr, root)), "\"logon\""); /* the first entry */
    EXPECT_EQ(ops.FindChildNode("ur", root), nullptr);
    EXPECT_EQ(TextOf(ops.FindChildNodeEx("city", XML_KIND_ELEMENT, root)), "<city>");
    EXPECT_EQ(ops.FindChildNodeEx("city", XML_KIND_ATTRIBUTE, root), nullptr);
    EXPECT_EQ(TextOf(ops.FindChildNodeEx(nullptr, XML_KIND_ATTRIBUTE, root)), "\"logon\"");
    // Without a name only entry 0 is looked at, and the kind must fit. Here that is the type
    // attribute, so asking for an element gives null although response has several.
    EXPECT_EQ(ops.FindChildNodeEx(nullptr, XML_KIND_ELEMENT, root), nullptr);
    EXPECT_EQ(TextOf(ops.FindChildAttribute("type", root)), "\"logon\"");
    EXPECT_EQ(ops.FindChildAttribute("status", root), nullptr);
    // The index counts attributes too: type is 0, so status is 1.
    EXPECT_EQ(TextOf(ops.GetChildNodeAt(root, 1)), "<status>");
    EXPECT_EQ(ops.GetChildNodeAt(root, -1), nullptr);
    EXPECT_EQ(ops.GetChildNodeAt(root, root->nNodeCount), nullptr);
    EXPECT_EQ(ops.FindChildNode("x", nullptr), nullptr);
}

TEST_F(XmlAccessor, ScansOverNamedChildren)
{
    ASSERT_TRUE(Load(kReply));
    tagPXNELEMENT *root = ops.GetRootElem("response", &acc);
    int32_t handle = 0;
    std::vector<std::string> names;
    // FindNextNode gets nothing but the handle, because the slot behind it remembers the parent,
    // the name and the position. The order is document order, and note is stepped over.
    for (tagPXNNODE *n = ops.FindFirstNode("city", root, &handle); n != nullptr; n = ops.FindNextNode(handle))
        names.push_back(n->u.pstElement->pstNodes[1].u.pstText->pszValue);
    EXPECT_EQ(names, (std::vector<std::string>{"Beijing", "Shanghai", "Guangzhou"}));
    // Valid handles run from PXN_HANDLE_BASE to PXN_HANDLE_BASE + PXN_SEARCH_SLOTS - 1, so a
    // zeroed handle is not one of them.
    EXPECT_GE(handle, PXN_HANDLE_BASE);
    EXPECT_EQ(ops.FindNextNode(handle), nullptr); /* the slot was freed at the end */
    EXPECT_EQ(ops.FindFirstNode("nothing", root, &handle), nullptr);
    EXPECT_EQ(ops.FindFirstNode(nullptr, root, &handle), nullptr);
    EXPECT_EQ(ops.FindNextNode(0), nullptr);
    EXPECT_EQ(ops.FindNextNode(PXN_HANDLE_BASE + PXN_SEARCH_SLOTS), nullptr);
}

TEST_F(XmlAccessor, FifteenScansAtOnceAndNoMore)
{
    ASSERT_TRUE(Load(kReply));
    tagPXNELEMENT *root = ops.GetRootElem("response", &acc);
    std::vector<int32_t> handles(PXN_SEARCH_SLOTS);
    for (int32_t &h : handles)
        ASSERT_NE(ops.FindFirstNode("city", root, &h), nullptr);
    int32_t sixteenth = 0;
    EXPECT_EQ(ops.FindFirstNode("city", root, &sixteenth), nullptr);
    /* Other copies have slots of their own. */
    tagXMLFILEACCESSOROPS rdsOps{};
    tagXMLFILEACCESSOR rds{};
    ASSERT_EQ(RdsInitXmlFileAccessor(&rdsOps, &rds), 1);
    EXPECT_NE(rdsOps.FindFirstNode("city", root, &sixteenth), nullptr);
    RdsReleaseXmlFileAccessor(&rds);
    /* Running one scan to its end frees its slot. */
    while (ops.FindNextNode(handles[3]) != nullptr) {
    }
    EXPECT_NE(ops.FindFirstNode("city", root, &sixteenth), nullptr);
    EXPECT_EQ(sixteenth, handles[3]);
}

TEST_F(XmlAccessor, ReloadEndsScansOfTheOldTree)
{
    ASSERT_TRUE(Load(kReply));
    int32_t handle = 0;
    ASSERT_NE(ops.FindFirstNode("city", ops.GetRootElem("response", &acc), &handle), nullptr);
    ASSERT_TRUE(Load(kReply)); /* the old tree is gone */
    // The slot refers to nodes of the tree it was started on. Had Load not ended the scan, this
    // call would read nodes that were freed with the old tree.
    EXPECT_EQ(ops.FindNextNode(handle), nullptr);
    EXPECT_NE(ops.GetRootElem("response", &acc), nullptr);
}

TEST_F(XmlAccessor, LastErrorIsSharedAndBounded)
{
    EXPECT_FALSE(Load("<a x=\"1></a>"));
    EXPECT_EQ(acc.pstTree, nullptr);
    char message[64];
    // Takes no accessor: the result of the last parse lies in g_Results, which the next line reads
    // directly.
    EXPECT_EQ(ops.GetLastError(message, sizeof message), PXN_ERR_UNMATCHED_QUOTE);
    EXPECT_STREQ(message, "Unmatched quote");
    EXPECT_EQ(g_Results.nLine, 1);
    char cut[6];
    // Six bytes hold five characters and the terminator; the text is cut while the code comes back
    // in full.
    EXPECT_EQ(ops.GetLastError(cut, sizeof cut), PXN_ERR_UNMATCHED_QUOTE);
    EXPECT_STREQ(cut, "Unmat");
    ops.ClearLastError();
    EXPECT_EQ(ops.GetLastError(message, sizeof message), PXN_ERR_NONE);
    EXPECT_STREQ(message, "No error");
    /* The length argument bounds the input. */
    const char text[] = "<?xml v=\"1\"?><r/>\"garbage";
    // The first 17 bytes are the declaration with 13 and the r element with 4. The next byte is a
    // quote without a partner, so reading on to the terminator, as length 0 does below, fails.
    EXPECT_TRUE(ops.Load(text, 17, &acc) == 1);
    EXPECT_FALSE(ops.Load(text, 0, &acc) == 1); /* 0: up to the terminator */
}

TEST_F(XmlAccessor, ReleaseFreesTheLoadingText)
{
    acc.pszText = PxnStrdup("<r/>", 0); /* ASan reports a leak if release keeps it */
    ASSERT_TRUE(ops.Load(acc.pszText, 0, &acc) == 1);
}

TEST(XmlAccessorCopies, FavouritesCopyUsesAnArenaAndKeepsTheText)
{
    tagXMLFILEACCESSOROPS ops{};
    tagXMLFILEACCESSOR acc{};
    ASSERT_EQ(Often_InitXmlFileAccessor(&ops, &acc), 1);
    std::string fav = "<?xml version=\"1.0\"?><FAV><FavHead><FileVer>V 7.00</FileVer></FavHead><FavNum>1</FavNum></FAV>";
    ASSERT_EQ(ops.Load(fav.c_str(), 0, &acc), 1);
    EXPECT_NE(acc.pstTree->pstArena, nullptr);
    EXPECT_EQ(TextOf(ops.FindTreeNode(&acc, "%r%t", "FAV", "FavNum")), "1");
    tagPXNNODE *head = ops.FindTreeNode(&acc, "%r%n", "FAV", "FavHead");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(TextOf(ops.GetChildNodeAt(head->u.pstElement, 0)), "<FileVer>");

    /* A document whose tree outgrows the 768,000-byte arena fails to load
     * with "out of memory" instead of writing past the arena. */
    std::string big = "<?xml version=\"1.0\"?><FAV>";
    // Adds whole elements and closes FAV afterwards, so the document is well formed and the lack
    // of memory is the only reason to fail.
    while (big.size() < 800000)
        big += "<FavNode><czName>n</czName><lX>116397128</lX></FavNode>";
    big += "</FAV>";
    EXPECT_EQ(ops.Load(big.c_str(), 0, &acc), 0);
    char message[32];
    EXPECT_EQ(ops.GetLastError(message, sizeof message), PXN_ERR_NO_MEMORY);

    /* Release forgets the loading text without freeing it: it stays the
     * caller's (a double free would show under ASan). */
    char *text = PxnStrdup("<r/>", 0);
    // The test keeps its own pointer in text, since release sets the one in acc to null and the
    // string still has to be freed below.
    acc.pszText = text;
    Often_ReleaseXmlFileAccessor(&acc);
    EXPECT_EQ(acc.pszText, nullptr);
    Gfree(text);
}

TEST(XmlAccessorCopies, ParserTablesAndStationSuffix)
{
    tagPXNXMLOPER arena{}, heap{};
    ASSERT_EQ(MTR_InitPxnXmlParser(&arena), 1);
    ASSERT_EQ(Rds_InitPxnXmlParser(&heap), 1);
    // Goes over pointers, not copies, so that the comparison with &arena below can tell which
    // table is in use.
    for (const tagPXNXMLOPER *oper : {&arena, &heap}) {
        tagPXNRESULTS r{};
        tagPXNELEMENT *root = oper->ParseXML("<a>x</a><b/>", &r);
        ASSERT_NE(root, nullptr);
        // The table from MTR_InitPxnXmlParser parses into an arena and the one from
        // Rds_InitPxnXmlParser does not.
        EXPECT_EQ(root->pstArena != nullptr, oper == &arena);
        int32_t i = 0;
        EXPECT_EQ(oper->EnumNodes(root, &i)->nType, PXN_TYPE_ELEMENT);
        EXPECT_NE(oper->EnumNodes(root, &i), nullptr);
        EXPECT_EQ(oper->EnumNodes(root, &i), nullptr);
        EXPECT_STREQ(oper->GetError(PXN_ERR_UNMATCHED_QUOTE), "Unmatched quote");
        // The root is a plain pointer here, so it has to be deleted by hand, through the table
        // that parsed it.
        oper->DeleteRoot(root);
    }

    char out[16];
    // Returns 1 if the name ends in the two-byte suffix, and copies the part before it to out.
    EXPECT_EQ(StringIsZhan("Xizhimen\xD5\xBE", out, sizeof out), 1);
    EXPECT_STREQ(out, "Xizhimen");
    EXPECT_EQ(StringIsZhan("Xizhimen", out, sizeof out), 0);
    // One byte is shorter than the suffix, so there is no match, even though it equals the
    // suffix's second byte.
    EXPECT_EQ(StringIsZhan("\xBE", out, sizeof out), 0);
    // The name without its suffix has eight characters and needs nine bytes with the terminator,
    // one more than the size given.
    EXPECT_EQ(StringIsZhan("Xizhimen\xD5\xBE", out, 8), 0); /* does not fit */
}

}  // namespace
