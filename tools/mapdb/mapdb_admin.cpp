/*
 * Walks a JSON text by recursive descent and stores the code and name pairs found in its objects;
 * other content is parsed past and dropped. Control starts in loadAdminNames, and value hands over
 * to array, object or string according to the next character. These methods share the cursor i and
 * leave it just past what they accepted, so the order of reads matters. A false result travels
 * straight up and ends the read. An object is stored at its closing brace, so children enter the
 * map before their parent, and entries stored before a failure stay there.
 */
#include "tools/mapdb/mapdb_admin.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace navi::mapdb {

namespace {

// ---- A small JSON reader for the administrative table -----------------------------

struct JsonReader {
    // Held by reference, so the text must outlive the reader.
    const std::string &s;
    size_t i = 0;
    AdminNames &names;

    void ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
    }
    bool string(std::string &out)
    {
        ws();
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        out.clear();
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\' && i + 1 < s.size()) {
                ++i;
                // Four hex digits become one code point, written as one to three UTF-8 bytes: 5317
                // gives E5 8C 97.
                if (s[i] == 'u' && i + 4 < s.size()) {
                    const unsigned cp = static_cast<unsigned>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
                    if (cp < 0x80) {
                        out.push_back(static_cast<char>(cp));
                    } else if (cp < 0x800) {
                        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    } else {
                        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
                        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                    }
                    // i stands on the u here, so five steps pass it and its four digits.
                    i += 5;
                    continue;
                }
                out.push_back(s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i]);
                ++i;
                continue;
            }
            out.push_back(s[i++]);
        }
        if (i >= s.size()) return false;
        ++i;
        return true;
    }
    // The depth limit bounds the recursion: the outermost value has depth 0, and a value at depth
    // 33 makes the whole read fail.
    bool value(int depth)
    {
        ws();
        if (i >= s.size() || depth > 32) return false;
        if (s[i] == '[') return array(depth);
        if (s[i] == '{') return object(depth);
        if (s[i] == '"') {
            std::string ignored;
            return string(ignored);
        }
        while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}') ++i;
        // Numbers, true, false and null are not checked; the delimiter that ended them is left for
        // the caller.
        return true;
    }
    bool array(int depth)
    {
        ++i;
        ws();
        if (i < s.size() && s[i] == ']') {
            ++i;
            return true;
        }
        while (true) {
            if (!value(depth + 1)) return false;
            ws();
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == ']') {
                ++i;
                return true;
            }
            return false;
        }
    }
    bool object(int depth)
    {
        ++i;
        std::string code;
        std::string name;
        ws();
        if (i < s.size() && s[i] == '}') {
            ++i;
            return true;
        }
        while (true) {
            std::string key;
            if (!string(key)) return false;
            ws();
            if (i >= s.size() || s[i] != ':') return false;
            ++i;
            ws();
            // Code and name count when they are strings. A numeric code is skipped by value,
            // leaves code empty, and so adds no entry.
            if ((key == "code" || key == "name") && i < s.size() && s[i] == '"') {
                if (!string(key == "code" ? code : name)) return false;
            } else if (!value(depth + 1)) {
                return false;
            }
            ws();
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            return false;
        }
        // Codes that are empty, longer than six characters or not all digits are dropped without
        // failing the read.
        if (!code.empty() && code.size() <= 6 && std::all_of(code.begin(), code.end(), ::isdigit)) {
            uint32_t c = static_cast<uint32_t>(std::stoul(code));
            // Short codes are filled with zeros on the right: 11 becomes 110000 and 1101 becomes
            // 110100. A repeated code takes the later name.
            for (size_t n = code.size(); n < 6; ++n) c *= 10;
            names[c] = name;
        }
        return true;
    }
};

}  // namespace

bool loadAdminNames(const std::string &path, AdminNames &names, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    JsonReader r{text, 0, names};
    if (!r.value(0)) {
        if (error) *error = "malformed JSON in " + path;
        return false;
    }
    return true;
}

}  // namespace navi::mapdb
