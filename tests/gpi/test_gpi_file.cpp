// Stream files, folders and listings of the platform interface, in a fresh
// temporary folder per test: whole-block reads and writes, open modes,
// permissions, folder creation, wildcard listings, renames and removals,
// line reads with UTF-8 conversion, and the refusal of paths and modes too
// long for their buffers.
#include "Engine/frame/api/gpi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Text = std::vector<GCHAR>;

// Zero-terminated engine text.
Text engineText(std::u16string_view text) {
    // Element by element copy from char16_t to GCHAR, so a character outside the 16-bit range
    // stays a surrogate pair of two units.
    Text units(text.begin(), text.end());
    // The functions under test get a bare pointer, so the end has to be in the data; a
    // u16string_view does not promise one. Empty text still becomes one zero unit, which is how
    // the mode test passes an empty mode rather than a null pointer.
    units.push_back(0);
    return units;
}

// One byte becomes one unit, which is only right for ASCII: the two bytes of a UTF-8 é would
// become two separate units instead of U+00E9. SetUp therefore refuses a temporary folder with
// other bytes in its path.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Needs a zero inside the buffer, since there is no size to stop at. Units behind the first zero
// are ignored; collectEntry checks those separately.
std::u16string untilZero(const GCHAR *units) {
    std::u16string text;
    while (*units != 0) {
        text.push_back(static_cast<char16_t>(*units++));
    }
    return text;
}

// Replaces what the file held. The stream is closed when the function returns, so the bytes are in
// the file before the next call of the platform interface opens it.
void writeFile(const fs::path &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, just like an empty one. Tests that mean "gone" or
// "never created" must ask fs::exists instead.
std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a folder of its own and two names for whatever is in it: path() is the UTF-16
// text handed to the engine, disk() the UTF-8 path handed to the standard library. Set-up and
// checks go through disk(), so a wrong conversion in the engine shows up as a file missing at the
// expected place.
class GpiFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen letters over the six X in place, so the pattern must be a
        // writable string and is the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "gpi-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. TearDown also runs after a failed SetUp and then has
        // just an empty path to remove.
        dir_ = pattern;
        // Read as unsigned char because a plain char may be signed; a byte such as 0xC3 would then
        // be negative and pass the comparison with 0x80.
        for (unsigned char c : dir_) {
            ASSERT_LT(c, 0x80) << "the tests build engine paths from an ASCII temporary folder";
        }
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be cleaned up
        // does not turn a passed test into a failed one.
        fs::remove_all(dir_, ignored);
    }

    // The engine path of name inside the test folder.
    Text path(std::u16string_view name) const { return engineText(widen(dir_) + u"/" + std::u16string(name)); }
    // The bytes of the name are used as they are, so callers spell non-ASCII names as UTF-8
    // escapes.
    fs::path disk(std::string_view utf8Name) const { return fs::path(dir_) / utf8Name; }

    // Absolute folder path without a trailing slash. path() adds the slash itself, and the buffer
    // limit test counts it as one extra byte.
    std::string dir_;
};

// ---- Streams --------------------------------------------------------------

TEST_F(GpiFileTest, BlocksAreReadAndWrittenWholeOrNotAtAll) {
    // Mode "wb+" creates the file and lets the same stream read back what it wrote.
    GPI_FILE file = GPI_FileOpen(path(u"blocks.bin").data(), engineText(u"wb+").data());
    ASSERT_NE(file, nullptr);
    // The result counts blocks, not bytes: 16 bytes written as one block give 1. The short read
    // below gives 0 for the same reason.
    EXPECT_EQ(GPI_FileWrite("0123456789ABCDEF", 16, file), 1);
    EXPECT_EQ(GPI_FileLength(file), 16);
    EXPECT_EQ(GPI_FileTell(file), 16) << "the length is measured without moving";

    char buffer[16] = {};
    ASSERT_EQ(GPI_FileSeek(file, 12, 0), 0);
    EXPECT_EQ(GPI_FileRead(buffer, 10, file), 0) << "10 bytes asked, 4 left: 0, not a byte count";
    EXPECT_EQ(GPI_FileEof(file), 1);

    // Six back from the end of 16 bytes is offset 10, where "ABCDEF" starts. The seek must also
    // take back the end-of-file mark that the short read left, or the check on the next line
    // fails.
    ASSERT_EQ(GPI_FileSeek(file, -6, 2), 0);
    EXPECT_EQ(GPI_FileEof(file), 0);
    EXPECT_EQ(GPI_FileRead(buffer, 6, file), 1);
    EXPECT_EQ(std::string(buffer, 6), "ABCDEF");

    // Origin 0 counts from the start and origin 1 from the current place, so 2 and then 3 more end
    // at offset 5.
    ASSERT_EQ(GPI_FileSeek(file, 2, 0), 0);
    ASSERT_EQ(GPI_FileSeek(file, 3, 1), 0);
    EXPECT_EQ(GPI_FileTell(file), 5);
    // An unknown origin and a place before the start both give -1, where a seek that worked gives
    // 0.
    EXPECT_EQ(GPI_FileSeek(file, 0, 3), -1) << "no origin 3";
    EXPECT_EQ(GPI_FileSeek(file, -1, 0), -1);

    EXPECT_EQ(GPI_FileFlush(file), 0);
    EXPECT_EQ(GPI_FileClose(file), 0);
    // Read back with a standard stream, so a mistake shared by the engine's own write and read
    // cannot hide here.
    EXPECT_EQ(readFile(disk("blocks.bin")), "0123456789ABCDEF");
}

TEST_F(GpiFileTest, OpenModesCreateTruncateAppendAndUpdate) {
    // One open mode together with what the file holds before and after an attempt to write two
    // bytes.
    struct Case {
        const char16_t *mode;
        std::optional<std::string> before;  // content before opening, none: no file
        bool opens;
        bool writes;        // writing "XY" succeeds
        std::string after;  // content afterwards (when it existed or was created)
    };
    // The content tells the modes apart. On "abc", "wb" empties the file first and leaves "XY",
    // "ab" adds at the end and leaves "abcXY", and "r+b" overwrites from the start and leaves
    // "XYc". An "x" demands a new file, so "wbx" fails on an existing one and must not empty it.
    // An unknown first letter, an empty mode and an unknown later letter are refused, again with
    // the content untouched.
    const Case cases[] = {
        {u"rb", "abc", true, false, "abc"},
        {u"rb", std::nullopt, false, false, ""},
        {u"wb", "abc", true, true, "XY"},
        {u"w+", std::nullopt, true, true, "XY"},
        {u"ab", "abc", true, true, "abcXY"},
        {u"a+b", "abc", true, true, "abcXY"},
        {u"r+b", "abc", true, true, "XYc"},
        {u"wbx", "abc", false, false, "abc"},
        {u"wx", std::nullopt, true, true, "XY"},
        {u"q", "abc", false, false, "abc"},
        {u"", "abc", false, false, "abc"},
        {u"rz", "abc", false, false, "abc"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Built before the increment on the next line, so the number in a failure message is also
        // the number in the file name.
        SCOPED_TRACE(testing::Message() << "mode #" << n);
        const std::string name = "mode" + std::to_string(n++);
        if (c.before) {
            writeFile(disk(name), *c.before);
        }
        GPI_FILE file = GPI_FileOpen(path(widen(name)).data(), engineText(c.mode).data());
        EXPECT_EQ(file != nullptr, c.opens);
        if (file != nullptr) {
            // The flush belongs to the check because a buffered write can seem to succeed before
            // anything reaches the file. For "rb" the write itself has to fail.
            EXPECT_EQ(GPI_FileWrite("XY", 2, file) == 1 && GPI_FileFlush(file) == 0, c.writes);
            // Closed before the content is read back below, so nothing is left in a buffer.
            GPI_FileClose(file);
        }
        if (c.before || c.opens) {
            EXPECT_EQ(readFile(disk(name)), c.after);
        } else {
            // Opening a missing file for reading must not create it on the way to failing.
            EXPECT_FALSE(fs::exists(disk(name)));
        }
    }
}

TEST_F(GpiFileTest, NewFilesAndFoldersAreNotWritableByOthersWhateverTheUmask) {
    // With a mask of 0 the permissions found are exactly those the code asked for. Under the
    // common mask 022 a request for 0666 would also end as 0644 and the test would prove nothing.
    const mode_t saved = umask(0);
    GPI_FILE file = GPI_FileOpen(path(u"new.dat").data(), engineText(u"wb").data());
    const int32_t made = GPI_CreateDirectory(path(u"folder").data());
    // The mask belongs to the whole process, so it is put back before the first ASSERT, which
    // could leave the function early and pass a mask of 0 on to later tests.
    umask(saved);
    ASSERT_NE(file, nullptr);
    GPI_FileClose(file);
    ASSERT_EQ(made, 1);

    struct stat st;
    ASSERT_EQ(stat(disk("new.dat").c_str(), &st), 0);
    // The mask 07777 keeps the set-user, set-group and sticky bits in the comparison, so these
    // have to be clear as well.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(disk("folder").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(GpiFileTest, LinesAreReadWithinTheirSizeAndConvertedFromUtf8) {
    // The text is split after \xFF because "c" and "d" are hexadecimal digits and would otherwise
    // be read as part of the escape.
    writeFile(disk("lines.txt"),
              "h\xC3\xA9llo\n"           // two-byte character
              "\xF0\x9F\x98\x80 x\n"     // four-byte character: a surrogate pair
              "ab\xFF" "cd\n"            // an invalid byte ends the text
              "0123456789\n"
              "last");
    GPI_FILE file = GPI_FileOpen(path(u"lines.txt").data(), engineText(u"rb").data());
    ASSERT_NE(file, nullptr);
    GCHAR units[64];
    // The reads below share one stream, each starting where the one before stopped, so their order
    // cannot be changed. The size counts the closing zero, and the line's newline is kept in the
    // result.
    ASSERT_NE(GPI_FileGets(units, 64, file), nullptr);
    EXPECT_EQ(untilZero(units), u"h\u00E9llo\n");
    ASSERT_NE(GPI_FileGets(units, 64, file), nullptr);
    EXPECT_EQ(untilZero(units), u"\U0001F600 x\n");
    ASSERT_NE(GPI_FileGets(units, 64, file), nullptr);
    // Only the converted text stops at the invalid byte; the stream has still consumed the whole
    // line. The next read starts at "0123456789", not at "cd".
    EXPECT_EQ(untilZero(units), u"ab");
    // Size 5 leaves room for four bytes and the zero, so "0123" is returned and the rest of the
    // line stays in the stream for the next read.
    ASSERT_EQ(GPI_FileGets(units, 5, file), units) << "at most size - 1 bytes";
    EXPECT_EQ(untilZero(units), u"0123");

    char bytes[64];
    // The byte variant goes on from the same position, which is why it starts at "456789".
    ASSERT_EQ(GPI_FileGetsA(bytes, 64, file), bytes);
    EXPECT_STREQ(bytes, "456789\n");
    ASSERT_EQ(GPI_FileGetsA(bytes, 64, file), bytes);
    // The last line has no newline in the file and none is added.
    EXPECT_STREQ(bytes, "last");
    // A known byte other than zero, so that the zero found after the failed read can only have
    // come from that call.
    bytes[0] = 'z';
    EXPECT_EQ(GPI_FileGetsA(bytes, 64, file), nullptr);
    EXPECT_EQ(bytes[0], '\0') << "the buffer is cleared before the read";
    EXPECT_EQ(GPI_FileGets(units, 64, file), nullptr);
    GPI_FileClose(file);

    // The raw bytes of a line, unconverted.
    file = GPI_FileOpen(path(u"lines.txt").data(), engineText(u"r").data());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(GPI_FileGetsA(bytes, 64, file), bytes);
    // The two bytes of é come through as they are in the file, where GPI_FileGets made one unit of
    // them.
    EXPECT_STREQ(bytes, "h\xC3\xA9llo\n");
    GPI_FileClose(file);
}

// ---- Folders --------------------------------------------------------------

TEST_F(GpiFileTest, CreateDirectoryMakesOneNewLevelOnly) {
    EXPECT_EQ(GPI_CreateDirectory(path(u"one").data()), 1);
    EXPECT_EQ(GPI_CreateDirectory(path(u"one").data()), 0) << "an existing folder";
    EXPECT_EQ(GPI_CreateDirectory(path(u"two/three").data()), 0) << "a missing parent";
    // A slash at the end of the new folder's path is accepted.
    EXPECT_EQ(GPI_CreateDirectory(path(u"one/inner/").data()), 1);
    EXPECT_TRUE(fs::is_directory(disk("one/inner")));
    // The failed call for "two/three" must not leave the missing parent behind.
    EXPECT_FALSE(fs::exists(disk("two")));
}

// A copy of one listed entry. The engine reuses a single tagFILEINFO for the whole listing, so
// keeping the pointers would not keep the names.
struct Listed {
    std::u16string name;
    int32_t size;
};
// Global because the callback gets nothing but the entry and so has no way to reach a test object.
std::vector<Listed> g_listed;
// Compared with each other only, never read through, as the entry need not outlive the listing.
std::vector<const tagFILEINFO *> g_entryAddresses;

// Runs inside GPI_FindFile, once for each match. An ASSERT that fails here leaves this function
// only: the listing goes on, but the entry is not added, so the test's comparison of names fails
// too.
void collectEntry(const tagFILEINFO *entry) {
    g_entryAddresses.push_back(entry);
    EXPECT_EQ(entry->reserved, 0u);
    const std::u16string name = untilZero(entry->name);
    // A reused entry must be cleared: nothing of a longer earlier name may
    // remain behind this one's end.
    for (std::size_t i = name.size(); i < GMAX_PATH; ++i) {
        // For "a.dat" this looks at units 5 up to GMAX_PATH - 1. After "track-long-name.trk" a
        // name that only overwrote its own units and one zero would leave the longer name's tail
        // here.
        ASSERT_EQ(entry->name[i], 0) << "unit " << i << " after " << std::string(name.begin(), name.end());
    }
    g_listed.push_back({name, entry->size});
}

// The listing sorted by name (the file system's order is its own).
std::map<std::u16string, int32_t> listing(const Text &folder, std::u16string_view pattern, int32_t *count) {
    // Emptied first, since a test may list several times and each result must stand alone.
    g_listed.clear();
    g_entryAddresses.clear();
    *count = GPI_FindFile(folder.data(), engineText(pattern).data(), collectEntry);
    std::map<std::u16string, int32_t> sorted;
    for (const Listed &item : g_listed) {
        sorted.emplace(item.name, item.size);
    }
    // The map drops a repeated name silently, so a difference in size is the only trace of an
    // entry reported twice.
    EXPECT_EQ(sorted.size(), g_listed.size()) << "a name listed twice";
    return sorted;
}

TEST_F(GpiFileTest, FindFileListsWholeNameMatchesWithTheirSizes) {
    fs::create_directory(disk("list"));
    writeFile(disk("list/a.dat"), "aaa");
    writeFile(disk("list/b.txt"), "b");
    writeFile(disk("list/c.dat"), "ccccc");
    int32_t count = 0;
    // Two of the three files match, and the sizes 3 and 5 are the lengths of the contents written
    // above.
    const auto found = listing(path(u"list"), u"*.dat", &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(found, (std::map<std::u16string, int32_t>{{u"a.dat", 3}, {u"c.dat", 5}}));
    ASSERT_EQ(g_entryAddresses.size(), 2u);
    // Both callbacks saw the same address: whoever wants to keep an entry has to copy it.
    EXPECT_EQ(g_entryAddresses[0], g_entryAddresses[1]) << "one entry, reused";

    // A folder path ending in "/" lists the same.
    EXPECT_EQ(listing(path(u"list/"), u"*.dat", &count), found);
    EXPECT_EQ(count, 2);
}

TEST_F(GpiFileTest, FindFilePatterns) {
    fs::create_directory(disk("p"));
    for (const char *name : {"a.dat", "ab.dat", "b.txt", "A.DAT", "track-long-name.trk", "x"}) {
        writeFile(disk(std::string("p/") + name), name);
    }
    // A folder whose name fits a pattern is listed like a file; what lies inside it is not.
    fs::create_directory(disk("p/sub.dat"));
    writeFile(disk("p/sub.dat/inner.dat"), "not listed: the listing is not recursive");
    struct Case {
        const char16_t *pattern;
        // In the order of the map, which compares code units: capitals come before small letters,
        // so "A.DAT" precedes "a.dat".
        std::vector<std::u16string> names;
    };
    // A "?" stands for exactly one character, so "?.dat" leaves out "ab.dat" and "x?" does not
    // match "x". A "*" may stand for nothing, which lets "**x**" match "x". The pattern has to
    // cover the whole name: "a" and "a.da" find nothing although names begin that way. Case
    // counts, and an empty pattern matches no name.
    const Case cases[] = {
        {u"*", {u"A.DAT", u"a.dat", u"ab.dat", u"b.txt", u"sub.dat", u"track-long-name.trk", u"x"}},
        {u"*.dat", {u"a.dat", u"ab.dat", u"sub.dat"}},
        {u"?.dat", {u"a.dat"}},
        {u"*.DAT", {u"A.DAT"}},
        {u"a*", {u"a.dat", u"ab.dat"}},
        {u"*a*t", {u"a.dat", u"ab.dat", u"sub.dat"}},
        {u"*.?a?", {u"a.dat", u"ab.dat", u"sub.dat"}},
        {u"**x**", {u"b.txt", u"x"}},
        {u"a", {}},
        {u"a.da", {}},
        {u"", {}},
        {u"x?", {}},
    };
    for (const Case &c : cases) {
        const std::u16string pattern = c.pattern;
        SCOPED_TRACE(std::string(pattern.begin(), pattern.end()));
        const std::vector<std::u16string> &expected = c.names;
        int32_t count = 0;
        const auto found = listing(path(u"p"), pattern, &count);
        std::vector<std::u16string> names;
        for (const auto &entry : found) {
            names.push_back(entry.first);
        }
        EXPECT_EQ(names, expected);
        // The returned count is checked on its own because the map says nothing about what the
        // call returned.
        EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
    }
}

TEST_F(GpiFileTest, FindFileOfAMissingFolderCallsNothing) {
    // Starts at -1 so that the 0 expected below has to come from the call.
    int32_t count = -1;
    EXPECT_TRUE(listing(path(u"missing"), u"*", &count).empty());
    EXPECT_EQ(count, 0);
}

TEST_F(GpiFileTest, NonAsciiNamesRoundTripThroughUtf8) {
    // One character each of two, three and four UTF-8 bytes; the last is a surrogate pair in
    // UTF-16. Creating the file tests the conversion to UTF-8, listing it the way back.
    const std::u16string name = u"stra\u00DFe-\u4E2D-\U0001F600.dat";
    GPI_FILE file = GPI_FileOpen(path(name).data(), engineText(u"wb").data());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GPI_FileWrite("1234", 4, file), 1);
    GPI_FileClose(file);
    // The literal is split after \x9F because the following "e" is a hexadecimal digit and would
    // join the escape.
    EXPECT_EQ(readFile(disk("stra\xC3\x9F" "e-\xE4\xB8\xAD-\xF0\x9F\x98\x80.dat")), "1234");

    int32_t count = 0;
    EXPECT_EQ(listing(engineText(widen(dir_)), u"*.dat", &count), (std::map<std::u16string, int32_t>{{name, 4}}));
}

// ---- Renames and removals ---------------------------------------------------

TEST_F(GpiFileTest, RenameAndDeleteFileResults) {
    writeFile(disk("old.dat"), "payload");
    writeFile(disk("taken.dat"), "replaced");
    // A rename gives 0 when it worked and -1 when it did not.
    EXPECT_EQ(GPI_RenameFile(path(u"old.dat").data(), path(u"new.dat").data()), 0);
    EXPECT_FALSE(fs::exists(disk("old.dat")));
    EXPECT_EQ(readFile(disk("new.dat")), "payload");
    EXPECT_EQ(GPI_RenameFile(path(u"old.dat").data(), path(u"other.dat").data()), -1) << "no such file";
    // An existing target is replaced without complaint; its old content is gone.
    EXPECT_EQ(GPI_RenameFile(path(u"new.dat").data(), path(u"taken.dat").data()), 0);
    EXPECT_EQ(readFile(disk("taken.dat")), "payload");

    EXPECT_EQ(GPI_DeleteFile(path(u"taken.dat").data()), 0);
    EXPECT_FALSE(fs::exists(disk("taken.dat")));
    // Deleting gives 0 on success and 2 on failure, both for a missing file and, below, for a
    // folder.
    EXPECT_EQ(GPI_DeleteFile(path(u"taken.dat").data()), 2);
    fs::create_directory(disk("folder"));
    EXPECT_EQ(GPI_DeleteFile(path(u"folder").data()), 2) << "folders are not files";
    EXPECT_TRUE(fs::is_directory(disk("folder")));
}

TEST_F(GpiFileTest, DeleteDirectoryRemovesTheTreeButNothingLinkedFromIt) {
    fs::create_directories(disk("outside/keep"));
    writeFile(disk("outside/keep/precious.dat"), "keep");
    writeFile(disk("outside/alone.dat"), "keep");
    // The second round builds the tree again at the same place. Creating the links would throw if
    // the first round had left them behind.
    for (const char *trailing : {"", "/"}) {
        SCOPED_TRACE(std::string("path ending in '") + trailing + "'");
        fs::create_directories(disk("tree/a/b/c"));
        writeFile(disk("tree/top.dat"), "1");
        writeFile(disk("tree/a/b/c/deep.dat"), "2");
        // The links sit at different depths, one to a folder and one to a file. A removal that
        // followed the first would delete precious.dat.
        fs::create_directory_symlink(disk("outside/keep"), disk("tree/a/link-to-folder"));
        fs::create_symlink(disk("outside/alone.dat"), disk("tree/a/b/link-to-file"));

        EXPECT_EQ(GPI_DeleteDirectory(path(u"tree" + widen(trailing)).data()), 1);
        // Asks about the name itself without following a link, so a leftover link would be noticed
        // even if it pointed nowhere.
        EXPECT_FALSE(fs::exists(fs::symlink_status(disk("tree"))));
        EXPECT_EQ(readFile(disk("outside/keep/precious.dat")), "keep");
        EXPECT_EQ(readFile(disk("outside/alone.dat")), "keep");
    }
}

TEST_F(GpiFileTest, DeleteDirectoryRefusesWhatIsNoFolder) {
    writeFile(disk("file.dat"), "x");
    fs::create_directory(disk("target"));
    writeFile(disk("target/inside.dat"), "x");
    fs::create_directory_symlink(disk("target"), disk("link"));
    fs::create_directory(disk("kept"));
    // "link/" matters because a trailing slash makes the system follow the link to "target".
    // "kept/.." names the test folder itself, so accepting it would delete everything the checks
    // below look for.
    for (const char16_t *name : {u"missing", u"file.dat", u"link", u"link/", u"kept/.", u"kept/.."}) {
        const std::u16string text = name;
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(GPI_DeleteDirectory(path(name).data()), 0);
    }
    EXPECT_TRUE(fs::exists(disk("file.dat")));
    EXPECT_TRUE(fs::is_symlink(disk("link")));
    EXPECT_TRUE(fs::exists(disk("target/inside.dat")));
    EXPECT_TRUE(fs::is_directory(disk("kept")));
}

// ---- Buffer limits --------------------------------------------------------

TEST_F(GpiFileTest, PathsAndModesLongerThanTheirBuffersAreRefused) {
    // A name of three-byte characters padded with ASCII so that the whole
    // path is exactly pathBytes long in UTF-8.
    const auto nameFor = [&](std::size_t pathBytes, std::u16string &name, std::string &utf8) {
        // What the folder and the slash leave for the name. For a folder path of 20 bytes and a
        // total of 259, that is 238 bytes: 79 characters of three bytes and one "p".
        const std::size_t nameBytes = pathBytes - dir_.size() - 1;
        name.assign(nameBytes / 3, u'\u4E2D');
        utf8.clear();
        // The UTF-8 form is put together by hand rather than converted from the other one, so it
        // can serve as an independent expectation.
        for (std::size_t i = 0; i < nameBytes / 3; ++i) {
            utf8 += "\xE4\xB8\xAD";
        }
        name.append(nameBytes % 3, u'p');
        utf8.append(nameBytes % 3, 'p');
    };
    // Passes for folder paths of 3 to 255 bytes. Longer ones leave no room for a three-byte
    // character, shorter ones need a name beyond the 255 bytes that common file systems allow. The
    // first test also keeps the subtraction in the second from wrapping around.
    if (dir_.size() + 1 + 3 > 259 || 259 - dir_.size() - 1 > 255) {
        GTEST_SKIP() << "temporary folder path of unusual length";
    }
    std::u16string fits;
    std::u16string tooLong;
    std::string fitsUtf8;
    std::string tooLongUtf8;
    // One byte apart, on either side of the limit. The limit is on UTF-8 bytes: with a folder path
    // of 20 bytes the longer path has about 100 units, far below 260, and must be refused all the
    // same.
    nameFor(259, fits, fitsUtf8);
    nameFor(260, tooLong, tooLongUtf8);

    GPI_FILE file = GPI_FileOpen(path(fits).data(), engineText(u"wb").data());
    ASSERT_NE(file, nullptr) << "259 bytes fit";
    GPI_FileClose(file);
    EXPECT_TRUE(fs::exists(disk(fitsUtf8)));

    EXPECT_EQ(GPI_FileOpen(path(tooLong).data(), engineText(u"wb").data()), nullptr);
    EXPECT_EQ(GPI_CreateDirectory(path(tooLong).data()), 0);
    // Here only the target is too long. The source must stay where it is, which the count of one
    // entry below confirms.
    EXPECT_EQ(GPI_RenameFile(path(fits).data(), path(tooLong).data()), -1);
    // Each call refuses with its usual failure value, so a caller cannot tell a path that is too
    // long from a missing file.
    EXPECT_EQ(GPI_DeleteFile(path(tooLong).data()), 2);
    EXPECT_EQ(GPI_DeleteDirectory(path(tooLong).data()), 0);
    int32_t count = -1;
    EXPECT_TRUE(listing(path(tooLong), u"*", &count).empty());
    EXPECT_EQ(count, 0);
    // Nothing was made under a cut-down name either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // Modes: 19 bytes fit ("b" means nothing on this system), 20 do not.
    const std::u16string mode19 = u"w" + std::u16string(18, u'b');
    file = GPI_FileOpen(path(u"mode.dat").data(), engineText(mode19).data());
    EXPECT_NE(file, nullptr);
    GPI_FileClose(file);
    // The same file was opened a moment ago with one letter less, so the refusal can only be due
    // to the mode.
    EXPECT_EQ(GPI_FileOpen(path(u"mode.dat").data(), engineText(mode19 + u"b").data()), nullptr);
}

// Needs no folder, hence no fixture. The failure values differ by call: 0 for reads, writes,
// folder creation and listings, -1 for positions and lengths, EOF for flush and close, null for
// opening and line reads.
TEST(GpiFileHandles, NullHandlesAndBuffersFailWithoutTouchingOtherStreams) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    GCHAR units[4] = {1, 1, 1, 1};
    EXPECT_EQ(GPI_FileOpen(nullptr, engineText(u"rb").data()), nullptr);
    EXPECT_EQ(GPI_FileRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(GPI_FileWrite(buffer, 4, nullptr), 0);
    EXPECT_EQ(GPI_FileSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(GPI_FileTell(nullptr), -1);
    EXPECT_EQ(GPI_FileLength(nullptr), -1);
    // The C function fflush takes a null stream as "flush all of them" and reports success, so EOF
    // here shows that a null handle is not treated that way.
    EXPECT_EQ(GPI_FileFlush(nullptr), EOF);
    EXPECT_EQ(GPI_FileGets(units, 4, nullptr), nullptr);
    EXPECT_EQ(GPI_FileGetsA(buffer, 4, nullptr), nullptr);
    EXPECT_EQ(GPI_FileClose(nullptr), EOF);
    EXPECT_EQ(GPI_CreateDirectory(nullptr), 0);
    EXPECT_EQ(GPI_FindFile(nullptr, engineText(u"*").data(), collectEntry), 0);
}

}  // namespace
