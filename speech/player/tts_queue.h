// The prompt players' play queue: the prompts waiting and the one playing.
//
// Items keep their arrival order. A prompt is waiting until a playback takes
// it; the playback marks it (and every identical prompt, which the same sound
// then consumes) as playing, and the items marked playing leave the queue
// together when that playback ends or is pre-empted. The next prompt is the
// earliest waiting item of the highest priority present (5 most urgent, 0
// least). Used on the players' run loop only; no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One queued prompt.
struct MWTTSItem {
    // playStatus values.
    static constexpr int32_t kWaiting = 0;
    static constexpr int32_t kPlaying = 2;
    // playType values.
    static constexpr int32_t kText = 0;
    static constexpr int32_t kWave = 1;
    // playPriority runs from kLowestPriority to kHighestPriority; items with
    // other priorities are kept but never chosen.
    static constexpr int32_t kLowestPriority = 0;
    static constexpr int32_t kHighestPriority = 5;

    std::string playString;  // the prompt text (text items)
    std::string playPath;    // the wave file (wave items)
    int32_t playStatus = kWaiting;
    int32_t playType = kText;
    int32_t playPriority = 0;
};

namespace navi::speech {

class PromptQueue {
public:
    // Appends a waiting item: a text (kText) or a wave path (kWave).
    void append(int32_t type, const std::string &textOrPath, int32_t priority);

    // The first item (in arrival order) with that status, or null. The
    // pointer is valid until the queue next changes.
    const MWTTSItem *TTSGetPlayItemWithStatus(int32_t status) const;
    // Removes every item with that status; true when one or more went.
    bool TTSRemovePlayItemForStatus(int32_t status);
    // Marks as playing every text item whose text equals textOrPath and every
    // wave item whose path equals it, whatever their status.
    void TTSSetPlayingStatus(const std::string &textOrPath);
    // The index of the next prompt to play: the first waiting item of the
    // highest priority present in 0..5, or none.
    std::optional<std::size_t> nextToPlay() const;

    const std::vector<MWTTSItem> &items() const { return items_; }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<MWTTSItem> items_;
};

}  // namespace navi::speech
