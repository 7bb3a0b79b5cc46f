// The prompt players' play queue (see tts_queue.h).
#include "speech/player/tts_queue.h"

#include <algorithm>
#include <array>

namespace navi::speech {

// The type is stored as given, and anything other than kWave goes into playString. The priority is
// not checked here; nextToPlay() passes over one outside the range.
void PromptQueue::append(int32_t type, const std::string &textOrPath, int32_t priority)
{
    MWTTSItem item;
    if (type == MWTTSItem::kWave) {
        item.playPath = textOrPath;
    } else {
        item.playString = textOrPath;
    }
    item.playType = type;
    item.playPriority = priority;
    item.playStatus = MWTTSItem::kWaiting;
    items_.push_back(std::move(item));
}

const MWTTSItem *PromptQueue::TTSGetPlayItemWithStatus(int32_t status) const
{
    for (const MWTTSItem &item : items_) {
        if (item.playStatus == status) return &item;
    }
    return nullptr;
}

bool PromptQueue::TTSRemovePlayItemForStatus(int32_t status)
{
    const auto removed = std::erase_if(items_, [status](const MWTTSItem &item) { return item.playStatus == status; });
    return removed > 0;
}

void PromptQueue::TTSSetPlayingStatus(const std::string &textOrPath)
{
    // The type is compared along with the string, so a text equal to some wave path does not mark
    // that wave item.
    for (MWTTSItem &item : items_) {
        const bool sameText = item.playType == MWTTSItem::kText && item.playString == textOrPath;
        const bool samePath = item.playType == MWTTSItem::kWave && item.playPath == textOrPath;
        if (sameText || samePath) item.playStatus = MWTTSItem::kPlaying;
    }
}

std::optional<std::size_t> PromptQueue::nextToPlay() const
{
    // One pass: the first waiting index per priority, then the most urgent.
    constexpr std::size_t kLevels = MWTTSItem::kHighestPriority - MWTTSItem::kLowestPriority + 1;
    // With waiting priorities 1, 4, 4 in arrival order, slot 1 holds index 0 and slot 4 holds
    // index 1, so index 1 is returned.
    std::array<std::optional<std::size_t>, kLevels> firstWaiting{};
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const MWTTSItem &item = items_[i];
        if (item.playStatus != MWTTSItem::kWaiting) continue;
        // This must come before the slot is computed: priority 6 would index past the six slots,
        // and -1 would wrap to a huge unsigned index.
        if (item.playPriority < MWTTSItem::kLowestPriority || item.playPriority > MWTTSItem::kHighestPriority) continue;
        auto &slot = firstWaiting[static_cast<std::size_t>(item.playPriority - MWTTSItem::kLowestPriority)];
        if (!slot) slot = i;
    }
    // The test reads level before decrementing it, so the body sees 5 down to 0 and the unsigned
    // counter ends the loop cleanly.
    for (std::size_t level = kLevels; level-- > 0;) {
        if (firstWaiting[level]) return firstWaiting[level];
    }
    return std::nullopt;
}

}  // namespace navi::speech
