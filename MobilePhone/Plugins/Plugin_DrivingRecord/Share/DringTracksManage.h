// The driving record: tracks and driving events of guided drives.
//
// Stand-in until the driving record comes: it keeps every prompt text it is
// shown (the record counts speeding from the speed-warning prompts). Safe from
// any thread.
#pragma once

#include <string>
#include <vector>

class DringTracksManage {
public:
    static DringTracksManage &sharedInstance();

    // Called with every prompt text before it is queued (UTF-8).
    void countHypervelocityWithTTSString(const std::string &text);

    std::vector<std::string> texts() const;
    void reset();

private:
    DringTracksManage() = default;
};
