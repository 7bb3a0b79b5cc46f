// The driving record stand-in: keeps the prompt texts in the order shown.
#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"

#include <mutex>

namespace {

struct Recorded {
    std::mutex mutex;
    std::vector<std::string> texts;
};

Recorded &recorded()
{
    // Never destroyed: threads still running at exit may count a prompt.
    static Recorded *state = new Recorded;
    return *state;
}

}  // namespace

DringTracksManage &DringTracksManage::sharedInstance()
{
    static DringTracksManage *instance = new DringTracksManage;
    return *instance;
}

void DringTracksManage::countHypervelocityWithTTSString(const std::string &text)
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.texts.push_back(text);
}

std::vector<std::string> DringTracksManage::texts() const
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.texts;
}

void DringTracksManage::reset()
{
    Recorded &state = recorded();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.texts.clear();
}
