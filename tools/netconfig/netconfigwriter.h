// Writer of project configuration documents: what the configuration server
// answers and what the engine keeps in NetConfig.txt. A document (identity and
// sections of {name, field, value} entries) is written as XML, wrapped in a
// zlib stream, padded to the AES block and enciphered with AES-128-CBC, the
// 16-byte initialisation vector in front:
//
//   reply = IV || AES-128-CBC(key, IV, zlib(XML) || padding)
//
// The padding is zeros up to the block, or the standard block padding
// (PKCS#7: n bytes of value n, a whole block when the stream fills its last
// one), as a server that leaves the cipher's default on writes it.
//
// Tests build their replies and cache files with it, and the hostile variants
// too: another key, a stream cut short, a missing element, a Result other
// than OK, bytes after the stream or after the cipher text, values written as
// escaped CDATA sections.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navi::netconfig {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;
using Iv = std::array<uint8_t, 16>;

struct Entry {
    std::string name;   // the entry's element name
    std::string field;  // what services look entries up by ("url", "timeout", ...)
    std::string value;
};

struct Section {
    std::string name;
    std::vector<Entry> entries;
};

// How field and value texts are written.
enum class TextForm {
    Plain,        // as they are (the engine's parser knows no entities)
    CData,        // inside <![CDATA[ ]]>
    EscapedCData  // as &lt;![CDATA[ ... ]]&gt;, which the engine turns back into a CDATA section
};

struct Document {
    std::string result = "OK";
    std::string projectName = "navi";
    std::string projectVersion = "1.0";
    std::string configVersion = "1";
    std::string cfgHost;
    std::string cfgHostBak;
    std::vector<Section> sections;
    // Elements left out: "Result", "ProjectName", "ProjectVersion",
    // "ConfigVersion", "CfgHost", "CfgHostBak" or "Project".
    std::vector<std::string> omit;
    TextForm textForm = TextForm::Plain;
};

// How the plain text is brought to whole cipher blocks.
enum class Padding {
    Zero,     // zeros up to the block; none when the text fills its last block
    Standard  // PKCS#7: 1 to 16 bytes, each holding their count
};

// Changes to the layers around the document.
struct Envelope {
    Iv iv = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    std::size_t cutStream = 0;  // drop this many bytes from the end of the zlib stream
    Bytes afterStream;          // bytes after the stream, enciphered with it
    Bytes afterCipher;          // bytes after the cipher text
    Padding padding = Padding::Zero;
};

// The document as XML text, with its declaration.
std::string xmlText(const Document &document);
// A zlib stream (default window) of text.
Bytes zlibWrap(std::string_view text);
// IV || AES-128-CBC of plain padded to whole blocks (with zeros by default:
// no block is added when plain fills its last one).
Bytes encipher(const Bytes &plain, const Key &key, const Iv &iv, Padding padding = Padding::Zero);
// The engine's configuration key (its setting or default).
Key engineKey();
// A random initialisation vector.
Iv randomIv();

// A whole reply of an XML text / a document.
Bytes replyFromText(std::string_view xml, const Key &key, const Envelope &envelope = {});
Bytes reply(const Document &document, const Key &key, const Envelope &envelope = {});

// A document for a configuration host URL: identity navi / 1.0 / 1, CfgHost
// the URL, CfgHostBak the same URL, and for each online service section (AOS,
// BUS, MTR, TMC, TPEG, TELEMATICS, UGC, NETMAP) a "url" entry on the URL's
// server (its scheme and authority followed by "/" and the section name in
// lower case) and a "timeout" entry of 40 seconds.
Document defaultDocument(std::string_view host);

// Writes bytes to path (0644) through a file beside it that is renamed over it.
bool writeFile(const std::string &path, const Bytes &bytes);

}  // namespace navi::netconfig
