// The text front end (ttsfront_lib.h). Skeleton: every operation reports
// that the front end is not built yet; the engine's text modules fill it.
#include "tools/ttsfront/ttsfront_lib.h"

namespace navi::ttsfront {

struct Front::Impl {};

Front::Front(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Front::~Front() = default;

std::unique_ptr<Front> Front::open(const std::string &packFile, std::string *error)
{
    if (error != nullptr)
        *error = "text front end not available (pack " + packFile + ")";
    return nullptr;
}

bool Front::run(const std::vector<uint8_t> &, const Options &, std::vector<Chunk> *chunks, std::string *error)
{
    if (chunks != nullptr)
        chunks->clear();
    if (error != nullptr)
        *error = "text front end not available";
    return false;
}

bool Front::label(const std::vector<uint8_t> &, const Options &, const std::string &, bool,
                  std::vector<uint8_t> *out, std::string *error)
{
    if (out != nullptr)
        out->clear();
    if (error != nullptr)
        *error = "text front end not available";
    return false;
}

bool encodeText(const std::string &, uint32_t, std::vector<uint8_t> *out, std::string *error)
{
    if (out != nullptr)
        out->clear();
    if (error != nullptr)
        *error = "text conversion not available";
    return false;
}

bool decodeText(const std::vector<uint8_t> &, uint32_t, std::string *utf8, std::string *error)
{
    if (utf8 != nullptr)
        utf8->clear();
    if (error != nullptr)
        *error = "text conversion not available";
    return false;
}

std::string chunkText(const Chunk &)
{
    return {};
}

}  // namespace navi::ttsfront
