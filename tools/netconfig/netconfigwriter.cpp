// Writer of project configuration documents (see netconfigwriter.h).
#include "tools/netconfig/netconfigwriter.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/frame/net/vmnet_settings.h"

namespace navi::netconfig {
namespace {

// Builds a configuration reply as bytes in memory and can put it on disk. A Document becomes XML
// text, the text a zlib stream, and the stream AES-128-CBC cipher text with the initialisation
// vector in front; replyFromText joins the last two layers and applies the changes an Envelope
// asks for between them. Failures in compression, random bytes or the cipher are thrown as
// runtime_error, while writeFile reports its own by returning false. No state is kept between
// calls.
constexpr std::size_t kBlock = 16;
constexpr mode_t kFileMode = 0644;
constexpr const char *kServices[] = {"AOS", "BUS", "MTR", "TMC", "TPEG", "TELEMATICS", "UGC", "NETMAP"};
constexpr const char *kDefaultTimeout = "40";

// The match is exact and case-sensitive, so an entry in omit that names no element simply has no
// effect.
bool omitted(const Document &document, std::string_view name)
{
    return std::find(document.omit.begin(), document.omit.end(), name) != document.omit.end();
}

// Applied to the field and value of entries only; the identity elements and the host names are
// written as they stand, whatever textForm says.
std::string text(const Document &document, const std::string &value)
{
    switch (document.textForm) {
        case TextForm::CData:
            return "<![CDATA[" + value + "]]>";
        case TextForm::EscapedCData:
            return "&lt;![CDATA[" + value + "]]&gt;";
        case TextForm::Plain:
            break;
    }
    return value;
}

void element(std::string &out, const Document &document, const char *name, const std::string &value)
{
    if (!omitted(document, name)) {
        out += std::string("<") + name + ">" + value + "</" + name + ">";
    }
}

// "scheme://authority" of a URL (the text before the first '/' after "://"),
// or the URL up to its first '/' when it has no scheme.
std::string origin(std::string_view url)
{
    const std::size_t mark = url.find("://");
    const std::size_t from = mark == std::string_view::npos ? 0 : mark + 3;
    return std::string(url.substr(0, url.find('/', from)));
}

}  // namespace

std::string xmlText(const Document &document)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opt>";
    element(out, document, "Result", document.result);
    element(out, document, "ProjectName", document.projectName);
    element(out, document, "ProjectVersion", document.projectVersion);
    element(out, document, "ConfigVersion", document.configVersion);
    element(out, document, "CfgHost", document.cfgHost);
    element(out, document, "CfgHostBak", document.cfgHostBak);
    // Omitting "Project" drops all sections with it, whereas an empty section list still writes an
    // empty Project element.
    if (!omitted(document, "Project")) {
        out += "<Project>";
        for (const Section &section : document.sections) {
            out += "<" + section.name + ">";
            for (const Entry &entry : section.entries) {
                out += "<" + entry.name + "><field>" + text(document, entry.field) + "</field><value>" +
                       text(document, entry.value) + "</value></" + entry.name + ">";
            }
            out += "</" + section.name + ">";
        }
        out += "</Project>";
    }
    out += "</opt>\n";
    return out;
}

Bytes zlibWrap(std::string_view text)
{
    // compressBound gives the worst-case size, so the output buffer is large enough even for text
    // that does not shrink. compress2 then replaces size with the length really used, and the
    // resize below cuts off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef *>(text.data()), static_cast<uLong>(text.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib refused the document");
    }
    out.resize(size);
    return out;
}

Bytes encipher(const Bytes &plain, const Key &key, const Iv &iv, Padding padding)
{
    // Zero padding is added here and the cipher pads nothing; the standard
    // padding is the cipher's own (always at least one byte).
    const bool standard = padding == Padding::Standard;
    Bytes padded = plain;
    if (!standard) {
        // Rounds up to whole blocks: 20 bytes give 35 / 16 * 16 = 32, 16 bytes stay 16 and 0 stay
        // 0.
        padded.resize((plain.size() + kBlock - 1) / kBlock * kBlock, 0);
    }
    // Standard padding always adds something, so 20 bytes give 32 but 16 bytes also give 32. The
    // buffer must have this size before the cipher writes into it through raw pointers.
    const std::size_t cipherBytes = standard ? (plain.size() / kBlock + 1) * kBlock : padded.size();
    Bytes out(iv.begin(), iv.end());
    out.resize(kBlock + cipherBytes);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int produced = 0;
    int last = 0;
    // The chain stops at the first failing call, a null context included. With padding switched
    // off the final call adds no bytes and succeeds only because the input is already whole
    // blocks; the last test ties the bytes produced to the size reserved.
    const bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx, standard ? 1 : 0) == 1 &&
                    EVP_EncryptUpdate(ctx, out.data() + kBlock, &produced, padded.data(),
                                      static_cast<int>(padded.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx, out.data() + kBlock + produced, &last) == 1 &&
                    static_cast<std::size_t>(produced + last) == cipherBytes;
    // Freed before the throw so that a failure does not leak the context; freeing a null one does
    // nothing.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        throw std::runtime_error("the cipher failed");
    }
    return out;
}

Key engineKey()
{
    Key key{};
    VMNET_GetConfigKey(key.data());
    return key;
}

Iv randomIv()
{
    Iv iv{};
    // Throwing here keeps the zero-filled array from going out as if it were random.
    if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return iv;
}

Bytes replyFromText(std::string_view xml, const Key &key, const Envelope &envelope)
{
    Bytes stream = zlibWrap(xml);
    // The cut is limited to the stream's length, because a larger cutStream would wrap the
    // unsigned subtraction into a huge size. Cutting and appending both come before encipher, so
    // the padding is worked out from the changed stream.
    stream.resize(stream.size() - std::min(envelope.cutStream, stream.size()));
    stream.insert(stream.end(), envelope.afterStream.begin(), envelope.afterStream.end());
    Bytes out = encipher(stream, key, envelope.iv, envelope.padding);
    // Added outside the cipher, so these bytes stay readable and the reply's length need no longer
    // be a multiple of 16.
    out.insert(out.end(), envelope.afterCipher.begin(), envelope.afterCipher.end());
    return out;
}

Bytes reply(const Document &document, const Key &key, const Envelope &envelope)
{
    return replyFromText(xmlText(document), key, envelope);
}

Document defaultDocument(std::string_view host)
{
    Document document;
    document.cfgHost = std::string(host);
    document.cfgHostBak = std::string(host);
    const std::string server = origin(host);
    for (const char *name : kServices) {
        std::string path(name);
        std::transform(path.begin(), path.end(), path.begin(), [](char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        document.sections.push_back({name, {{"url", "url", server + "/" + path}, {"timeout", "timeout", kDefaultTimeout}}});
    }
    return document;
}

bool writeFile(const std::string &path, const Bytes &bytes)
{
    // The temporary name shares the target's directory, which keeps the rename within one file
    // system, where it replaces the old file in one step. mkstemp fills in the X's in place, so
    // temp holds the real name afterwards.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file readable by its owner only, hence the explicit mode.
    bool ok = fchmod(fd, kFileMode) == 0;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // write may take fewer bytes than offered, so the loop goes on from written. A return of 0
        // counts as failure, since retrying it could loop for ever.
        ok = put > 0;
        written += ok ? static_cast<std::size_t>(put) : 0;
    }
    // close stands first so that it runs even after a failed write, and its own error still
    // prevents the rename.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // On failure only the temporary file goes; an existing file at path keeps its content.
        unlink(temp.c_str());
    }
    return ok;
}

}  // namespace navi::netconfig
