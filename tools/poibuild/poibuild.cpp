// Writer of the category file GPOIType.dat from the authored category list.
#include "tools/poibuild/poibuild.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

#include "Engine/poi/poi_category_layout.h"

namespace navi::poibuild {
namespace {

// Turns a comma-separated category list into one binary file, and makes damaged copies of such a
// file. buildCategoryFile reads the text, parseCategories checks it into rows, encodeCategoryFile
// lays the rows out as a tree of blocks, and writeFileAtomically puts the bytes in place. The
// encoder does not check again: it relies on the parser for parents that come before their
// children, unique codes and names that fit their fields. Numbers are stored low byte first,
// whatever the host's byte order.
constexpr int kColumns = 5;
// One byte of the fixed name field is held back so that a zero always follows the longest name.
constexpr size_t kMaxNameBytes = GPOITYPE_NAME_BYTES - 1;
constexpr const char *kLanguageNames[GPOITYPE_LANGUAGES] = {"Chinese", "English", "traditional Chinese"};

std::string lineError(int line, const std::string &what) { return "line " + std::to_string(line) + ": " + what; }

// Also strips '\r', because the list is read in binary mode and lines ending in "\r\n" keep it.
// Blanks inside a name stay; a line of blanks alone becomes empty.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A positive decimal code that fits 32 bits.
bool parseCode(std::string_view s, int32_t *code)
{
    if (s.empty()) return false;
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "12x" parses as 12 but is refused. "007" gives 7, while "0" and "-3" parse and then fail the
    // test for a positive value.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *code);
    return ec == std::errc() && end == s.data() + s.size() && *code > 0;
}

// UTF-8 to GBK; false when the text is not UTF-8 or GBK lacks one of its characters.
bool toGbk(std::string_view utf8, std::string *out)
{
    out->clear();
    if (utf8.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    // With no buffer this call only measures the text in UTF-16 units. ICU then reports a buffer
    // overflow even for good text, so that one error is let through.
    u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::vector<UChar> text(static_cast<size_t>(units) + 1);
    // ICU functions return at once when they are handed a failed status, so the overflow left by
    // the measuring call must be cleared first.
    status = U_ZERO_ERROR;
    u_strFromUTF8(text.data(), units + 1, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) return false;
    UConverter *gbk = ucnv_open("GBK", &status);
    if (U_FAILURE(status)) return false;
    // By default the converter would put a substitute for a character GBK lacks; with the stop
    // callback the conversion fails instead, and the list's author gets an error.
    ucnv_setFromUCallBack(gbk, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // GBK needs at most two bytes a character, so four per UTF-16 unit is ample. A Chinese
    // character of three UTF-8 bytes is one unit here and two bytes in the result.
    std::vector<char> bytes(static_cast<size_t>(units) * 4 + 4);
    const int32_t length =
        ucnv_fromUChars(gbk, bytes.data(), static_cast<int32_t>(bytes.size()), text.data(), units, &status);
    // Closed before the status is tested, so that a failed conversion releases the converter as
    // well.
    ucnv_close(gbk);
    if (U_FAILURE(status)) return false;
    out->assign(bytes.data(), static_cast<size_t>(length));
    return true;
}

// Overwrites four bytes that must already exist; there is no bounds check. The unsigned copy keeps
// the shifts well defined for negative values.
void putI32(Bytes *out, size_t at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

void appendI32(Bytes *out, int32_t v)
{
    out->resize(out->size() + 4);
    putI32(out, out->size() - 4, v);
}

int32_t getI32(const Bytes &in, size_t at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[at + static_cast<size_t>(i)]) << (8 * i);
    return static_cast<int32_t>(u);
}

// The category tree: node 0 is the root, node k + 1 is row k.
struct Tree {
    std::vector<std::vector<size_t>> children;
    std::vector<std::vector<int32_t>> codes; // own code, then every descendant's, in file order
};

// Depth first: a child's list is complete before it is copied into its parent's. With 10 at the
// top, 11 and 12 under 10, and 111 under 11, node 10 gets 10, 11, 111, 12. The reference to codes
// stays valid through the recursion because makeTree sizes the outer vector beforehand.
void collectCodes(const std::vector<Category> &rows, Tree *tree, size_t node)
{
    std::vector<int32_t> &codes = tree->codes[node];
    if (node > 0) codes.push_back(rows[node - 1].code);
    for (size_t child : tree->children[node]) {
        collectCodes(rows, tree, child);
        const std::vector<int32_t> &sub = tree->codes[child];
        codes.insert(codes.end(), sub.begin(), sub.end());
    }
}

Tree makeTree(const std::vector<Category> &rows)
{
    Tree tree;
    tree.children.resize(rows.size() + 1);
    tree.codes.resize(rows.size() + 1);
    std::map<int32_t, size_t> nodeOf;
    for (size_t k = 0; k < rows.size(); ++k) {
        nodeOf[rows[k].code] = k + 1;
        // Works in one pass because a parent's row comes first; at() throws if a list that was not
        // checked breaks that order.
        const size_t parent = rows[k].parent == 0 ? 0 : nodeOf.at(rows[k].parent);
        tree.children[parent].push_back(k + 1);
    }
    collectCodes(rows, &tree, 0);
    return tree;
}

size_t recordBytes(const Tree &tree, size_t node)
{
    return GPOITYPE_RECORD_HEAD_BYTES + GPOITYPE_CODE_BYTES * tree.codes[node].size();
}

// Must count exactly the bytes encodeCategoryFile appends for a node, since the offsets are
// computed from this before anything is written. A change to the block there needs the same change
// here.
size_t blockBytes(const Tree &tree, size_t node)
{
    size_t bytes = GPOITYPE_NODE_HEAD_BYTES + GPOITYPE_OFFSET_BYTES * tree.children[node].size();
    for (size_t child : tree.children[node]) bytes += recordBytes(tree, child);
    return bytes;
}

// Puts the root first and each parent ahead of its children, so the root's block starts at offset
// 0 and child offsets point forward.
void preorder(const Tree &tree, size_t node, std::vector<size_t> *order)
{
    order->push_back(node);
    for (size_t child : tree.children[node]) preorder(tree, child, order);
}

// Where the root's fields lie in a file this writer made.
struct RootFields {
    size_t count = 4;
    size_t firstOffset = GPOITYPE_NODE_HEAD_BYTES;
    size_t firstRecord = 0;
};

// Reads the child count from the file, because the first record lies behind an offset table of
// that length. With two top-level categories, two offsets come between the head and the record.
RootFields rootFields(const Bytes &file)
{
    RootFields f;
    const int32_t n = getI32(file, f.count);
    f.firstRecord = GPOITYPE_NODE_HEAD_BYTES + GPOITYPE_OFFSET_BYTES * static_cast<size_t>(n);
    return f;
}

}  // namespace

bool parseCategories(std::string_view text, std::vector<Category> *rows, std::string *error)
{
    rows->clear();
    std::map<int32_t, int> lineOf;   // code -> its line
    std::map<int32_t, int> levelOf;  // code -> 1..3
    std::map<int32_t, int> childrenOf;
    int line = 0;
    while (!text.empty()) {
        ++line;
        const size_t eol = text.find('\n');
        std::string_view s = text.substr(0, eol);
        // The last line may lack a line feed; the whole rest is then consumed, which ends the
        // loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        s = trim(s);
        if (s.empty() || s.front() == '#') continue;

        std::vector<std::string_view> cols;
        // Splits at every comma, so a trailing comma yields one more, empty column and the line
        // fails the column count.
        for (size_t start = 0;;) {
            const size_t comma = s.find(',', start);
            cols.push_back(trim(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (cols.size() != kColumns) {
            *error = lineError(line, std::to_string(cols.size()) + " columns, expected " + std::to_string(kColumns) +
                                         " (code,parent,Chinese,English,traditional Chinese)");
            return false;
        }
        Category c;
        c.line = line;
        if (!parseCode(cols[0], &c.code)) {
            *error = lineError(line, "code '" + std::string(cols[0]) + "' is no positive number");
            return false;
        }
        // An empty parent or "0" never reaches parseCode, which would refuse it; c.parent then
        // keeps its default 0 for the top level.
        if (!cols[1].empty() && cols[1] != "0" && !parseCode(cols[1], &c.parent)) {
            *error = lineError(line, "parent '" + std::string(cols[1]) + "' is no positive number");
            return false;
        }
        for (int l = 0; l < GPOITYPE_LANGUAGES; ++l) {
            const std::string_view name = cols[static_cast<size_t>(2 + l)];
            if (name.empty()) {
                *error = lineError(line, std::string("empty ") + kLanguageNames[l] + " name");
                return false;
            }
            if (!toGbk(name, &c.names[l])) {
                *error = lineError(line, std::string(kLanguageNames[l]) + " name '" + std::string(name) +
                                             "' is not UTF-8 text representable in GBK");
                return false;
            }
            // Measured after conversion, since the field in the file holds GBK bytes and not UTF-8
            // ones.
            if (c.names[l].size() > kMaxNameBytes) {
                *error = lineError(line, std::string(kLanguageNames[l]) + " name '" + std::string(name) + "' takes " +
                                             std::to_string(c.names[l].size()) + " GBK bytes, at most " +
                                             std::to_string(kMaxNameBytes));
                return false;
            }
        }
        if (const auto seen = lineOf.find(c.code); seen != lineOf.end()) {
            *error = lineError(line, "duplicate code " + std::to_string(c.code) + " (first on line " +
                                         std::to_string(seen->second) + ")");
            return false;
        }
        int level = 1;
        if (c.parent != 0) {
            // The row's own code is entered only at the end of the loop, so a category naming
            // itself as parent is refused as unknown.
            const auto parent = levelOf.find(c.parent);
            if (parent == levelOf.end()) {
                *error = lineError(line, "unknown parent " + std::to_string(c.parent) + " (not on an earlier line)");
                return false;
            }
            if (parent->second >= GPOITYPE_LEVELS) {
                *error = lineError(line, "parent " + std::to_string(c.parent) + " is on level " +
                                             std::to_string(parent->second) + ": categories go " +
                                             std::to_string(GPOITYPE_LEVELS) + " levels deep at most");
                return false;
            }
            level = parent->second + 1;
        }
        // Counted by parent code with 0 for the top level, so the same limit holds for the number
        // of top-level categories.
        if (++childrenOf[c.parent] > GPOITYPE_MAX_CHILDREN) {
            *error = lineError(line, "more than " + std::to_string(GPOITYPE_MAX_CHILDREN) + " categories under " +
                                         (c.parent == 0 ? std::string("the top level") : std::to_string(c.parent)));
            return false;
        }
        lineOf[c.code] = line;
        levelOf[c.code] = level;
        rows->push_back(std::move(c));
    }
    return true;
}

Bytes encodeCategoryFile(const std::vector<Category> &rows)
{
    const Tree tree = makeTree(rows);
    std::vector<size_t> order;
    preorder(tree, 0, &order);
    // First pass: every block's position is fixed before writing, because a parent's block holds
    // the offsets of children that come later.
    std::vector<size_t> offsetOf(tree.children.size());
    size_t total = 0;
    for (size_t node : order) {
        offsetOf[node] = total;
        total += blockBytes(tree, node);
    }
    Bytes out;
    out.reserve(total);
    // Second pass, in the same order as the first. For category A with one child B and 64-byte
    // name fields, the root block takes 8 + 4 + (192 + 4 + 8) = 216 bytes, so A's block starts at
    // 216. B has no children, yet it still gets a block of its own, just the 8-byte head.
    for (size_t node : order) {
        appendI32(&out, 0);
        appendI32(&out, static_cast<int32_t>(tree.children[node].size()));
        for (size_t child : tree.children[node]) appendI32(&out, static_cast<int32_t>(offsetOf[child]));
        for (size_t child : tree.children[node]) {
            const Category &c = rows[child - 1];
            for (const std::string &name : c.names) {
                const size_t at = out.size();
                // The field is zero-filled first, so the bytes after the name serve as terminator
                // and padding. The name must be shorter than the field, or the copy would leave no
                // terminator.
                out.resize(at + GPOITYPE_NAME_BYTES, 0);
                std::memcpy(out.data() + at, name.data(), name.size());
            }
            appendI32(&out, static_cast<int32_t>(tree.codes[child].size()));
            for (int32_t code : tree.codes[child]) appendI32(&out, code);
        }
    }
    return out;
}

std::string categoryFilePath(const std::string &outDir) { return outDir + "/PathorRes/" GPOITYPE_FILE_NAME; }

bool writeFileAtomically(const std::string &path, const Bytes &bytes, std::string *error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            *error = "cannot create " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    // The temporary file lies in the target's folder so that the rename stays within one file
    // system; the process id keeps two running processes from sharing it.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so the result of fclose counts as much as
    // that of fwrite. The file is closed even after a short write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        // Removed after the message is built, because remove may change errno.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool buildCategoryFile(const std::string &outDir, const std::string &csvPath, size_t *bytes, std::string *error)
{
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) {
        *error = "cannot read " + csvPath;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Category> rows;
    // The rows own their converted names, so nothing points into the temporary string once this
    // call is over. A list without categories passes and gives a file with an empty root.
    if (!parseCategories(text.str(), &rows, error)) {
        *error = csvPath + ": " + *error;
        return false;
    }
    const Bytes file = encodeCategoryFile(rows);
    if (!writeFileAtomically(categoryFilePath(outDir), file, error)) return false;
    *bytes = file.size();
    return true;
}

// Expects a file from encodeCategoryFile with at least one top-level category, since all cases but
// the first write into the root's first offset or first record.
Bytes damaged(const Bytes &file, Damage damage)
{
    Bytes out = file;
    const RootFields root = rootFields(file);
    switch (damage) {
    case Damage::RootCountTooLarge:
        putI32(&out, root.count, 0x00FFFFFF);
        break;
    case Damage::CodeCountTooLarge: {
        const size_t count = root.firstRecord + GPOITYPE_NAMES_BYTES;
        // The division starts at the count field itself, so the result exceeds what fits. With 436
        // bytes and the count at 204 it gives 232 / 4 + 1 = 59, while only 57 codes have room
        // after the field.
        putI32(&out, count, static_cast<int32_t>((out.size() - count) / GPOITYPE_CODE_BYTES + 1));
        break;
    }
    case Damage::ChildOffsetOutside:
        putI32(&out, root.firstOffset, static_cast<int32_t>(out.size()));
        break;
    case Damage::NameUnterminated: {
        const size_t name = root.firstRecord + GPOITYPE_LANG_ENGLISH * GPOITYPE_NAME_BYTES;
        // Fills the whole field, padding included, so that no zero is left in it.
        std::memset(out.data() + name, 'A', GPOITYPE_NAME_BYTES);
        break;
    }
    }
    return out;
}

Bytes cutShort(const Bytes &file, size_t length)
{
    // A length beyond the file is clamped and gives a full copy.
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min(length, file.size())));
}

}  // namespace navi::poibuild
