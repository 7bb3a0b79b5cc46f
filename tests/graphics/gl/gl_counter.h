// A counting wrapper over the engine's GL function table: every entry is
// replaced by a forwarder that counts its calls by name, so that a test can
// see which GL calls an operation made. Texture uploads are also recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::test {

struct TexUpload {
    bool compressed;
    int32_t level;
    int32_t width;
    int32_t height;
    int32_t imageSize;  // compressed uploads
};

class GLCallCounter {
public:
    // Wraps the table (filled already); restores it on destruction.
    GLCallCounter();
    ~GLCallCounter();
    GLCallCounter(const GLCallCounter &) = delete;
    GLCallCounter &operator=(const GLCallCounter &) = delete;

    void reset();
    // Calls of glName since the last reset ("Enable" for glEnable).
    int count(const std::string &name) const;
    // Calls of any function since the last reset.
    int total() const;
    // glTexImage2D / glCompressedTexImage2D calls since the last reset.
    const std::vector<TexUpload> &uploads() const;
};

}  // namespace navi::test
