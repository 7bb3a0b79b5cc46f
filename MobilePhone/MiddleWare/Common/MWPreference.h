// The user's preferences, by numbered key.
//
// Stand-in of the app shell's preference store until the settings screens
// come: it holds the keys the prompt player reads, each 0 until set; other
// keys read -1. Setting key 7 (the speaker role) tells the role observer, as
// the preference code tells the prompt player. Safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>

class MWPreference {
public:
    enum Key {
        ttsRoleIndex = 7,     // speaker role of the voice prompts (0: by language)
        UILanguage = 8,       // 0 Simplified Chinese, 1 Traditional Chinese, 2 English
        backgroundNavi = 27,  // keep navigating and speaking in the background
    };
    using RoleObserver = std::function<void(int role)>;

    static MWPreference &sharedInstance();

    int getValue(int key) const;
    void setValue(int key, int value);
    // Called (on the setting thread, outside the store's lock) when key 7 is set.
    void setRoleObserver(RoleObserver observer);
    // Every key back to 0, no observer.
    void reset();

private:
    MWPreference() = default;
    mutable std::mutex mutex_;
    std::map<int, int> values_;
    RoleObserver roleObserver_;
};
