// Fuzzes the configuration readers: Gconfig.dat, GconfigUser.dat, Gconfig.ini
// and GLanguages.dat, all taken from one input, then loaded and read back the
// way the engine does at start-up and shut-down.
//
// Input layout: three parts prefixed with a 16-bit little-endian length
// (Gconfig.dat, GconfigUser.dat, Gconfig.ini), the rest is GLanguages.dat.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gstr_language.h"
#include "tests/fakes/fake_recorder.h"

namespace {

const std::string &root()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/navi-fuzz-config-XXXXXX";
        std::string made = mkdtemp(pattern) ? pattern : "/tmp";
        mkdir((made + "/PathorRes").c_str(), 0755);
        mkdir((made + "/Config").c_str(), 0755);
        // Paths in a fuzzed file that are neither absolute nor "./" relative
        // resolve against the working directory: keep them in the scratch folder.
        if (chdir(made.c_str()) != 0) {
            std::abort();
        }
        return made + "/";
    }();
    return folder;
}

void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// Takes one length-prefixed part from the front of the input.
bool takePart(const uint8_t *&data, size_t &size, const uint8_t *&part, size_t &partSize)
{
    if (size < 2) {
        return false;
    }
    partSize = static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8;
    data += 2;
    size -= 2;
    if (partSize > size) {
        partSize = size;
    }
    part = data;
    data += partSize;
    size -= partSize;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &folder = root();
    const char *names[] = {"PathorRes/Gconfig.dat", "Config/GconfigUser.dat", "Gconfig.ini"};
    for (const char *name : names) {
        const uint8_t *part = nullptr;
        size_t partSize = 0;
        if (!takePart(data, size, part, partSize)) {
            std::remove((folder + name).c_str());
            continue;
        }
        writeFile(folder + name, part, partSize);
    }
    writeFile(folder + "PathorRes/GLanguages.dat", data, size);

    navi::fake::reset();
    GCHAR rootPath[GMAX_PATH] = {};
    for (size_t i = 0; i < folder.size() && i + 1 < GMAX_PATH; ++i) {
        rootPath[i] = static_cast<GCHAR>(static_cast<unsigned char>(folder[i]));
    }
    CFG_Startup(rootPath);
    uint8_t value[GMAX_PATH * sizeof(GCHAR)] = {};
    for (int32_t id : {0, 1, 5, 256, 1024, 1026, 1280, 2560, 3585, 4386, 16389}) {
        CFG_GetParam(id, value);
    }
    for (int32_t language = 0; language < 3; ++language) {
        GSTR_LanguageChanged(language);
        GSTR_GetString(0);
        GSTR_GetStringByLanguage(2 - language, 161);
    }
    CFG_Cleanup();
    return 0;
}
