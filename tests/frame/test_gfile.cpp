/*
 * Tests of the engine file wrappers and log channels over a temporary folder:
 * positions and lengths, GBK lines, end of file, folders, refusal of paths
 * and modes that do not fit, and the log files' emptying and header.
 *
 * Log channel records are process-wide and a channel's file is fixed by its
 * first set-up, so each test uses its own channels.
 */
#include "Engine/frame/base/gfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Engine/frame/base/gtext.h"

namespace {

namespace fs = std::filesystem;

/* A NUL-terminated 16-bit string built from UTF-16 text. */
class Wide {
public:
    explicit Wide(std::u16string_view text) : units_(text.begin(), text.end()) { units_.push_back(0); }
    explicit Wide(std::string_view ascii) : units_(ascii.begin(), ascii.end()) { units_.push_back(0); }
    operator const GCHAR *() const { return units_.data(); }

private:
    std::vector<GCHAR> units_;
};

std::u16string Text(const GCHAR *s)
{
    std::u16string out;
    while (*s) {
        out += static_cast<char16_t>(*s++);
    }
    return out;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteAll(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool IsDirectory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "gfileXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    /* A file's path in the temporary folder (ASCII names). */
    std::string Path(const std::string &name) const { return dir_ + name; }
    Wide WPath(const std::string &name) const { return Wide(Path(name)); }

    std::string dir_;
};

/* ---- Streams ------------------------------------------------------------- */

TEST_F(FileTest, ReadWriteSeekAndTell)
{
    GFILE *f = Gfopen(WPath("data.bin"), GSTR(u"wb+"));
    ASSERT_NE(f, nullptr);
    const char bytes[] = "0123456789";
    EXPECT_EQ(Gfwrite(bytes, 10, f), 10);
    EXPECT_EQ(Gftell(f), 10);

    EXPECT_EQ(Gfseek(f, 2, GFILE_SEEK_SET), 0);
    EXPECT_EQ(Gflength(f), 10);
    EXPECT_EQ(Gftell(f), 2) << "Gflength moved the position";
    char got[16] = {};
    EXPECT_EQ(Gfread(got, 3, f), 3);
    EXPECT_STREQ(got, "234");

    EXPECT_EQ(Gfseek(f, 1, GFILE_SEEK_CUR), 0);
    EXPECT_EQ(Gftell(f), 6);
    EXPECT_EQ(Gfseek(f, -3, GFILE_SEEK_END), 0);
    EXPECT_EQ(Gftell(f), 7);
    EXPECT_EQ(Gflength(f), 10);
    EXPECT_EQ(Gftell(f), 7);
    EXPECT_NE(Gfseek(f, 0, 3), 0) << "unknown origin accepted";
    EXPECT_NE(Gfseek(f, -1, GFILE_SEEK_SET), 0);

    EXPECT_EQ(Gfeof(f), 0);
    EXPECT_EQ(Gfread(got, 16, f), 3) << "short read at the end";
    EXPECT_EQ(Gfeof(f), 1);
    EXPECT_EQ(Gfflush(f), 0);
    EXPECT_EQ(Gfclose(f), 0);
    EXPECT_EQ(ReadAll(Path("data.bin")), "0123456789");
}

TEST_F(FileTest, OpenFailuresGiveNoHandle)
{
    EXPECT_EQ(Gfopen(WPath("missing.bin"), GSTR(u"rb")), nullptr);
    EXPECT_EQ(Gfopen(nullptr, GSTR(u"rb")), nullptr);
    EXPECT_EQ(Gfopen(WPath("x.bin"), nullptr), nullptr);
    EXPECT_FALSE(fs::exists(Path("x.bin")));
}

/* ---- Mapped files --------------------------------------------------------- */

// A mapped file shows exactly the file's bytes (a size that ends inside a page
// and one that ends on a page boundary alike), an empty file maps to an empty
// view, and what is no readable regular file (missing, a folder, a path that
// does not convert) gives -1 with the view emptied.
TEST_F(FileTest, MappedFilesShowTheirBytesAndRefuseWhatIsNoFile)
{
    std::string page(4096, '\0');
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<char>('a' + i % 26);
    }
    for (const std::string &bytes : {std::string("0123456789"), page, page + "x", std::string()}) {
        SCOPED_TRACE(bytes.size());
        WriteAll(Path("mapped.bin"), bytes);
        tagGFILEMAP view{reinterpret_cast<const uint8_t *>(&view), 99};
        ASSERT_EQ(Gfmap(WPath("mapped.bin"), &view), 0);
        ASSERT_EQ(view.size, bytes.size());
        if (bytes.empty()) {
            EXPECT_EQ(view.data, nullptr);
        } else {
            ASSERT_NE(view.data, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(view.data), view.size), bytes);
        }
        Gfunmap(&view);
        EXPECT_EQ(view.data, nullptr);
        EXPECT_EQ(view.size, 0u);
    }
    ASSERT_TRUE(fs::create_directory(Path("folder")));
    // A name GBK holds only as a look-alike is refused, not altered into the
    // existing file's name.
    WriteAll(Path("a2b.bin"), "look-alike");
    const std::u16string lookAlike = std::u16string(dir_.begin(), dir_.end()) + u"a\u00B2b.bin";
    for (const Wide &path : {WPath("missing.bin"), WPath("folder"), Wide(lookAlike)}) {
        tagGFILEMAP view{reinterpret_cast<const uint8_t *>(&view), 99};
        EXPECT_EQ(Gfmap(path, &view), -1);
        EXPECT_EQ(view.data, nullptr);
        EXPECT_EQ(view.size, 0u);
    }
    tagGFILEMAP view{};
    EXPECT_EQ(Gfmap(nullptr, &view), -1);
    EXPECT_EQ(Gfmap(WPath("mapped.bin"), nullptr), -1);
    Gfunmap(&view);  // an empty view and a null one are ignored
    Gfunmap(nullptr);
}

TEST_F(FileTest, GfgetsConvertsGbkLinesToSixteenBitText)
{
    /* "AB" + two Chinese characters (GBK D6D0 CEC4), then CR LF; an ASCII
     * line; a last line without line end (B5DA). The leading ASCII bytes
     * would be overwritten by a conversion done in place. */
    WriteAll(Path("lines.txt"), "AB\xD6\xD0\xCE\xC4\r\nsecond\n\xB5\xDA");
    GFILE *f = Gfopen(WPath("lines.txt"), GSTR(u"rb"));
    ASSERT_NE(f, nullptr);
    GCHAR buf[64];
    ASSERT_NE(Gfgets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(Text(buf), u"AB\u4E2D\u6587\r\n");
    ASSERT_NE(Gfgets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(Text(buf), u"second\n");
    ASSERT_NE(Gfgets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(Text(buf), u"\u7B2C");
    EXPECT_EQ(Gfgets(buf, sizeof buf, f), nullptr);
    Gfclose(f);
}

TEST_F(FileTest, GfgetsStaysInsideTheGivenBytes)
{
    /* 8 bytes hold 3 units and the terminator; the units after them are a
     * guard that must survive. */
    struct Case {
        std::string line;
        std::u16string expected;
    };
    const Case cases[] = {
        {"\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\n", u"\u4E2D\u6587\u4E2D"},
        {"abcdefghij\n", u"abc"},
    };
    for (const Case &c : cases) {
        WriteAll(Path("long.txt"), c.line);
        GFILE *f = Gfopen(WPath("long.txt"), GSTR(u"rb"));
        ASSERT_NE(f, nullptr);
        GCHAR buf[16];
        std::fill(std::begin(buf), std::end(buf), GCHAR{0xAAAA});
        ASSERT_NE(Gfgets(buf, 8, f), nullptr);
        EXPECT_EQ(Text(buf), c.expected);
        for (int i = 4; i < 16; ++i) {
            EXPECT_EQ(buf[i], 0xAAAA) << "unit " << i << " overwritten";
        }
        Gfclose(f);
    }
}

TEST_F(FileTest, GfgetsAReturnsLinesThenNullWithAnEmptyString)
{
    WriteAll(Path("a.txt"), "one\ntwo");
    GFILE *f = Gfopen(WPath("a.txt"), GSTR(u"r"));
    ASSERT_NE(f, nullptr);
    char buf[32];
    ASSERT_EQ(GfgetsA(buf, sizeof buf, f), buf);
    EXPECT_STREQ(buf, "one\n");
    ASSERT_EQ(GfgetsA(buf, sizeof buf, f), buf);
    EXPECT_STREQ(buf, "two");
    std::strcpy(buf, "stale");
    EXPECT_EQ(GfgetsA(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "");
    Gfclose(f);
}

/* ---- Folders ------------------------------------------------------------- */

TEST_F(FileTest, GmkdirCreatesOneLevelAndAlwaysReturnsOne)
{
    /* With no mask the folder shows the permission bits asked for. */
    const mode_t mask = umask(0);
    const int32_t made = Gmkdir(WPath("maps"));
    umask(mask);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(IsDirectory(Path("maps")));
    struct stat st;
    ASSERT_EQ(stat(Path("maps").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    EXPECT_EQ(Gmkdir(WPath("maps")), 1) << "existing folder";
    EXPECT_TRUE(IsDirectory(Path("maps")));
    EXPECT_EQ(Gmkdir(WPath("no/such/parent")), 1) << "folder that cannot be made";
    EXPECT_FALSE(fs::exists(Path("no")));
    EXPECT_EQ(Gmkdir(nullptr), 1);
}

/* ---- Paths and modes that do not fit -------------------------------------- */

TEST_F(FileTest, PathsBeyond259BytesOrUnconvertibleAreRefusedNotCut)
{
    /* Name lengths chosen so that the whole path takes exactly the given
     * number of bytes once converted (a Chinese character takes two). */
    const size_t prefix = dir_.size();
    ASSERT_LT(prefix, 100u);
    auto asciiName = [&](size_t total) { return std::string(total - prefix, 'n'); };
    struct Case {
        std::u16string name;
        std::string native; /* the name as it would reach the file system */
        bool accepted;
    };
    /* ASCII padding of the parity that lets two-byte characters end at 259. */
    const size_t padding = (259 - prefix) % 2 == 0 ? 2 : 1;
    std::u16string chinese259(padding, u'x');
    std::string chinese259Native(padding, 'x');
    while (prefix + chinese259Native.size() + 2 <= 259) {
        chinese259 += u"\u4E2D";
        chinese259Native += "\xD6\xD0";
    }
    ASSERT_EQ(prefix + chinese259Native.size(), 259u);
    std::string a259 = asciiName(259), a260 = asciiName(260);
    const Case cases[] = {
        {std::u16string(a259.begin(), a259.end()), a259, true},
        {std::u16string(a260.begin(), a260.end()), a260, false},
        {chinese259, chinese259Native, true},
        {chinese259 + u"\u4E2D", chinese259Native + "\xD6\xD0", false}, /* 130 units, 261 bytes */
        {u"a\u0500b", "a", false},                                       /* no GBK code */
        {u"a\u00B2b", "a2b", false},                                     /* only a look-alike "2" */
    };
    for (const Case &c : cases) {
        std::u16string full(dir_.begin(), dir_.end());
        full += c.name;
        GFILE *f = Gfopen(Wide(full), GSTR(u"wb"));
        EXPECT_EQ(f != nullptr, c.accepted) << "name of " << c.native.size() << " bytes";
        if (f != nullptr) {
            Gfclose(f);
            EXPECT_TRUE(fs::exists(Path(c.native)));
        }
        /* Nothing was created under a shortened name. */
        size_t created = 0;
        for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir_)) {
            ++created;
        }
        EXPECT_EQ(created, c.accepted ? 1u : 0u);
        fs::remove_all(dir_);
        fs::create_directory(dir_);

        EXPECT_EQ(Gmkdir(Wide(full)), 1);
        EXPECT_EQ(IsDirectory(Path(c.native)), c.accepted);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
    }
}

TEST_F(FileTest, ModesBeyond15BytesAreRefused)
{
    /* The stream library ignores letters it does not know after the first. */
    GFILE *f = Gfopen(WPath("m15.bin"), Wide(std::string("w") + std::string(14, 'b')));
    ASSERT_NE(f, nullptr);
    Gfclose(f);
    EXPECT_EQ(Gfopen(WPath("m16.bin"), Wide(std::string("w") + std::string(15, 'b'))), nullptr);
    EXPECT_FALSE(fs::exists(Path("m16.bin")));
}

/* ---- Log channels -------------------------------------------------------- */

void PrintVia(int32_t channel, const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...)
{
    va_list args;
    va_start(args, format);
    log_print(channel, tag, label, format, args);
    va_end(args);
}

/* The five header lines; the date line is checked for its shape
 * "=           Date: [dddd-dd-dd]". */
void ExpectHeader(const std::string &file, const std::string &nameAndVersion, const std::string &build)
{
    const std::string rule = "======================================================\n";
    const std::string text = ReadAll(file);
    const std::string head = rule + "=           " + nameAndVersion + "\n" + "=           Build: " + build + "\n";
    const std::string datePrefix = "=           Date: [";
    const std::string dateShape = "dddd-dd-dd";
    const std::string tail = "]\n" + rule;
    ASSERT_EQ(text.size(), head.size() + datePrefix.size() + dateShape.size() + tail.size()) << file << ":\n" << text;
    EXPECT_EQ(text.substr(0, head.size() + datePrefix.size()), head + datePrefix) << text;
    const std::string date = text.substr(head.size() + datePrefix.size(), dateShape.size());
    for (size_t i = 0; i < dateShape.size(); ++i) {
        EXPECT_TRUE(dateShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == '-')
            << "date " << date;
    }
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(FileTest, SettingUpAChannelEmptiesItsLogButCreatesNone)
{
    /* The name (GBK B5BC BABD) reaches the file system and the header in GBK. */
    const std::string log = Path("\xB5\xBC\xBA\xBDLog.txt");
    /* No version: no header will be written at the first message. */
    log_SetLogInfo_(Wide(dir_), Wide(u"\u5BFC\u822A"), nullptr, 0, GSTR(u"Jan  1 2024"), GSTR(u"10:00:00"));
    EXPECT_FALSE(fs::exists(log));

    WriteAll(log, "old run\n");
    /* The channel keeps the file named by its first set-up. */
    log_SetLogInfo_(Wide(dir_ + "other/"), GSTR(u"Other"), nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(fs::exists(log));
    EXPECT_EQ(fs::file_size(log), 0u);

    /* Messages stay in the channel's line buffer; nothing reaches the file. */
    PrintVia(0, GSTR(u"[MID]"), GSTR(u"start"), GSTR(u"%d maps in %s"), 3, GSTR(u"/data"));
    PrintVia(0, nullptr, nullptr, GSTR(u"no tag"));
    EXPECT_EQ(fs::file_size(log), 0u);

    /* Channel 0 has no print function; its header is written directly. */
    log_PrintHeader(0);
    ExpectHeader(log, "\xB5\xBC\xBA\xBD ", "Jan  1 2024  10:00:00");
}

TEST_F(FileTest, EachPrintFunctionWritesItsChannelsHeaderOnceAtTheFirstMessage)
{
    using PrintFn = void (*)(const GCHAR *, const GCHAR *, const GCHAR *, ...);
    struct Channel {
        int32_t channel;
        const char *name;
        PrintFn print;
    };
    const Channel channels[] = {
        {1, "Bl", log_print_bl}, {1, "Mid", log_print_mid}, {2, "Ggi", log_print_ggi}, {3, "Ggl", log_print_ggl},
        {4, "Net", log_print_net}, {5, "Ane", log_print_ane}, {6, "Gpi", log_print_gpi},
    };
    for (int32_t channel = 1; channel <= 6; ++channel) {
        const std::string name = "Ch" + std::to_string(channel);
        log_SetLogInfo_(Wide(dir_), Wide(name), GSTR(u"V7.1.30"), channel, GSTR(u"May  9 2012"), GSTR(u"08:40:50"));
        EXPECT_FALSE(fs::exists(Path(name + "Log.txt")));
    }
    for (const Channel &c : channels) {
        c.print(GSTR(u"[T]"), GSTR(u"label"), GSTR(u"value %d"), 1);
        c.print(nullptr, nullptr, GSTR(u"again"));
        for (int32_t channel = 1; channel <= 6; ++channel) {
            const std::string file = Path("Ch" + std::to_string(channel) + "Log.txt");
            if (channel <= c.channel) {
                ExpectHeader(file, "Ch" + std::to_string(channel) + " V7.1.30", "May  9 2012  08:40:50");
            } else {
                EXPECT_FALSE(fs::exists(file)) << c.name << " wrote to channel " << channel;
            }
        }
    }
}

}  // namespace
