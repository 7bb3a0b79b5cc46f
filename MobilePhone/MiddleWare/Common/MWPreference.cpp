// The preference store stand-in: the three keys the prompt player reads.
#include "MobilePhone/MiddleWare/Common/MWPreference.h"

#include <utility>

namespace {

bool isKept(int key)
{
    return key == MWPreference::ttsRoleIndex || key == MWPreference::UILanguage ||
           key == MWPreference::backgroundNavi;
}

// What a key that the store does not keep reads.
constexpr int kUnknownKeyValue = -1;

}  // namespace

MWPreference &MWPreference::sharedInstance()
{
    // Never destroyed: threads still running at exit may read preferences.
    static MWPreference *instance = new MWPreference;
    return *instance;
}

int MWPreference::getValue(int key) const
{
    if (!isKept(key)) return kUnknownKeyValue;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it != values_.end() ? it->second : 0;
}

void MWPreference::setValue(int key, int value)
{
    if (!isKept(key)) return;
    RoleObserver observer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_[key] = value;
        if (key == ttsRoleIndex) observer = roleObserver_;
    }
    // Outside the lock: the observer may read the preferences again.
    if (observer) observer(value);
}

void MWPreference::setRoleObserver(RoleObserver observer)
{
    RoleObserver old;
    std::lock_guard<std::mutex> lock(mutex_);
    old = std::exchange(roleObserver_, std::move(observer));
    // old is destroyed after the lock is released (declared before the guard).
}

void MWPreference::reset()
{
    RoleObserver old;
    std::lock_guard<std::mutex> lock(mutex_);
    values_.clear();
    old = std::exchange(roleObserver_, RoleObserver());
}
