// What every tree encoder of tools/irf keeps while it lays a tree out: the
// bytes so far, the first fault met (later ones are dropped and the walk
// unwinds on ok_), and which nodes lie on the path from the root, so that a
// node reached again from below itself is refused instead of walked for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace navi::irf {

class TreeEncoderBase {
protected:
    // nodeCount: the nodes the walk may enter (0 for an encoder whose tree
    // was checked before and which does not guard its path).
    explicit TreeEncoderBase(size_t nodeCount = 0) : onPath_(nodeCount, 0) {}

    // Keeps the first fault; the walk stops at the next check of ok_.
    void fail(const std::string &message)
    {
        if (ok_)
            error_ = message;
        ok_ = false;
    }

    // Whether node index may be laid out now: nothing failed so far, the
    // node exists and it does not lie on the path to itself (a fault
    // otherwise).
    bool enterable(uint32_t index)
    {
        if (!ok_)
            return false;
        if (index >= onPath_.size()) {
            fail("a branch to a missing node");
            return false;
        }
        if (onPath_[index] != 0) {
            fail("node " + std::to_string(index) + " lies below itself");
            return false;
        }
        return true;
    }

    // Copies the first fault into *error (when given); whether there was none.
    bool report(std::string *error) const
    {
        if (!ok_ && error != nullptr)
            *error = error_;
        return ok_;
    }

    // Hands the bytes to *out, or the first fault to *error.
    bool finish(std::vector<uint8_t> *out, std::string *error)
    {
        if (!report(error))
            return false;
        *out = std::move(out_);
        return true;
    }

    std::vector<uint8_t> onPath_;
    std::vector<uint8_t> out_;
    bool ok_ = true;
    std::string error_;
};

}  // namespace navi::irf
