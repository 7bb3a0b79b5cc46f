// Runtime state the app's screens and services share.
//
// Stand-in of the app shell's shared state: the flags the prompt player reads
// and sets. Safe from any thread.
#pragma once

#include <atomic>

class VAParamValue {
public:
    static VAParamValue &sharedInstance();

    // The start-up warning screen is shown (prompts are not spoken then).
    bool isWarningView() const { return warningView_.load(); }
    void setIsWarningView(bool shown) { warningView_.store(shown); }
    // 1: a destination was requested through a service-centre call; the
    // prompt player sets 2 when that call is being dialled.
    int isReqOrvidDes() const { return reqOrvidDes_.load(); }
    void setIsReqOrvidDes(int value) { reqOrvidDes_.store(value); }
    void reset()
    {
        warningView_.store(false);
        reqOrvidDes_.store(0);
    }

private:
    VAParamValue() = default;
    std::atomic<bool> warningView_{false};
    std::atomic<int> reqOrvidDes_{0};
};
