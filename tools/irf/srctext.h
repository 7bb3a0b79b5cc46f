// Plain-text sources of the compiled sections, read line by line or as
// parenthesised expressions: one place for how their lines are split, their
// comments cut and their numbers read, and for the "line N: reason" form of
// their errors.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navi::irf {

// "line N: reason" (N counted from 1, of any integer type).
template <typename Number>
std::string lineError(Number line, const std::string &reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

// The text past a UTF-8 byte-order mark (some editors write one).
inline std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// Takes the next line (without its '\n') off the front of *text; false when
// the text is used up.
inline bool nextLine(std::string_view *text, std::string_view *line)
{
    if (text->empty())
        return false;
    const size_t end = text->find('\n');
    *line = text->substr(0, end);
    *text = end == std::string_view::npos ? std::string_view() : text->substr(end + 1);
    return true;
}

// The line without its comment: "#" outside a string ("...", with
// backslash escapes).
inline std::string_view withoutComment(std::string_view line)
{
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString && c == '\\') {
            ++i;
        } else if (c == '"') {
            inString = !inString;
        } else if (c == '#' && !inString) {
            return line.substr(0, i);
        }
    }
    return line;
}

// A decimal number of one to six digits, at most max.
inline bool decimalNumber(std::string_view token, uint32_t max, uint32_t *value)
{
    if (token.empty() || token.size() > 6)
        return false;
    uint32_t v = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v > max)
        return false;
    *value = v;
    return true;
}

// Parenthesised sources: from pos, past blanks and ";" comments (to the end
// of their line), counting the line breaks passed in *line; the position of
// the next other character, or text.size().
inline size_t skipBlanks(std::string_view text, size_t pos, int *line)
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '\n') {
            ++*line;
            ++pos;
        } else if (c == ';') {
            while (pos < text.size() && text[pos] != '\n')
                ++pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos;
        } else {
            return pos;
        }
    }
    return pos;
}

// The end of the atom starting at pos: the next blank, parenthesis or ";".
inline size_t atomEnd(std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '(' || c == ')' || c == ';' || std::isspace(static_cast<unsigned char>(c)))
            break;
        ++pos;
    }
    return pos;
}

}  // namespace navi::irf
