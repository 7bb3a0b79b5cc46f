/*
 * libFuzzer target of the project configuration reply (CFG_ConfigParse).
 *
 * Each input is tried twice:
 *   1. as a whole reply, cipher layer included, exactly as the server or the
 *      cache file would hand it over;
 *   2. as the XML document inside a valid envelope (zlib stream, zero padding,
 *      AES-128-CBC with the engine's key), so that the fuzzer reaches the
 *      entity step, the parser and the document reader behind the cipher.
 * A parse that succeeds must give a list whose every text is terminated inside
 * its field; a parse that fails must leave the earlier outputs as they were.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "Engine/frame/base/gmem.h"
#include "Engine/frame/net/vmnet_config.h"
#include "tools/netconfig/netconfigwriter.h"

namespace {

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_netconfig: %s\n", what);
        std::abort();
    }
}

bool Terminated(const char *text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

void Parse(const uint8_t *reply, size_t size)
{
    if (size > INT32_MAX) {
        return;
    }
    tagCfgSection *sections = nullptr;
    int32_t count = 0;
    char name[CFG_PROJECT_NAME_SIZE] = "before";
    char version[CFG_VERSION_SIZE] = "before";
    char configVersion[CFG_VERSION_SIZE] = "before";
    char host[CFG_HOST_SIZE] = "before";
    char hostBak[CFG_HOST_SIZE] = "before";
    char error[CFG_ERROR_SIZE] = {};
    const int32_t result = CFG_ConfigParse(reply, static_cast<int32_t>(size), &sections, &count, name, version,
                                           configVersion, host, hostBak, error);
    if (result != 1) {
        Check(sections == nullptr && count == 0, "a failed parse changed the sections");
        Check(std::strcmp(name, "before") == 0 && std::strcmp(hostBak, "before") == 0,
              "a failed parse changed the identity");
        Check(error[0] != '\0', "a failed parse gave no reason");
        return;
    }
    Check(count >= 0 && (count == 0) == (sections == nullptr), "section count and list disagree");
    for (int32_t s = 0; s < count; ++s) {
        const tagCfgSection &section = sections[s];
        Check(Terminated(section.szName, sizeof section.szName), "section name not terminated");
        Check(section.nCount >= 0 && (section.nCount == 0) == (section.pstEntries == nullptr), "entry count");
        for (int32_t e = 0; e < section.nCount; ++e) {
            const tagCfgEntry &entry = section.pstEntries[e];
            Check(Terminated(entry.szName, sizeof entry.szName) && Terminated(entry.szField, sizeof entry.szField) &&
                      Terminated(entry.szValue, sizeof entry.szValue),
                  "entry text not terminated");
        }
    }
    CFG_FreeData(sections, count);
    Gfree(sections);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Parse(data, size);
    try {
        static const navi::netconfig::Key key = navi::netconfig::engineKey();
        const navi::netconfig::Bytes reply = navi::netconfig::replyFromText(
            std::string_view(reinterpret_cast<const char *>(data), size), key);
        Parse(reply.data(), reply.size());
    } catch (const std::exception &) {
        // The envelope could not be made (no memory): nothing to parse.
    }
    return 0;
}
