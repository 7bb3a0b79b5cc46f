// The app shell's stand-ins: the preference keys the prompt players read, the
// role observer, the shared flags, and the car link and driving record
// recorders.
#include "MobilePhone/MiddleWare/CarLinkBridge/OrbecListener.h"
#include "MobilePhone/MiddleWare/Common/MWApp.h"
#include "MobilePhone/MiddleWare/Common/MWPreference.h"
#include "MobilePhone/MiddleWare/Common/VAParamValue.h"
#include "MobilePhone/Plugins/Plugin_DrivingRecord/Share/DringTracksManage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(StandInsTest, PreferencesKeepOnlyTheirKeysAndTellTheRoleObserver) {
    MWPreference &prefs = MWPreference::sharedInstance();
    prefs.reset();
    std::vector<std::pair<int, int>> roles;  // (value given, value read back inside the call)
    prefs.setRoleObserver([&](int role) { roles.emplace_back(role, prefs.getValue(MWPreference::ttsRoleIndex)); });

    struct Case {
        int key;
        int set;
        int before;  // read before setting
        int after;
    };
    const std::vector<Case> cases = {
        {MWPreference::ttsRoleIndex, 17, 0, 17},
        {MWPreference::UILanguage, 2, 0, 2},
        {MWPreference::backgroundNavi, 1, 0, 1},
        {0, 5, -1, -1},
        {6, 5, -1, -1},
        {9, 5, -1, -1},
        {26, 5, -1, -1},
        {28, 5, -1, -1},
        {-7, 5, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefs.getValue(c.key), c.before);
        prefs.setValue(c.key, c.set);
        EXPECT_EQ(prefs.getValue(c.key), c.after);
    }
    // Only key 7 reaches the observer, which may read the store meanwhile.
    EXPECT_EQ(roles, (std::vector<std::pair<int, int>>{{17, 17}}));

    prefs.reset();
    prefs.setValue(MWPreference::ttsRoleIndex, 3);
    EXPECT_EQ(roles.size(), 1u);  // the observer went with the reset
    EXPECT_EQ(prefs.getValue(MWPreference::UILanguage), 0);
    prefs.reset();
}

TEST(StandInsTest, SharedFlagsAndRecordersKeepWhatTheyAreGiven) {
    EXPECT_EQ(&VAParamValue::sharedInstance(), &VAParamValue::sharedInstance());
    VAParamValue::sharedInstance().setIsReqOrvidDes(1);
    VAParamValue::sharedInstance().setIsWarningView(true);
    VAParamValue::sharedInstance().reset();
    EXPECT_EQ(VAParamValue::sharedInstance().isReqOrvidDes(), 0);
    EXPECT_FALSE(VAParamValue::sharedInstance().isWarningView());
    EXPECT_EQ(isEngineInit.load(), 0);

    OrbecListener::reset();
    DringTracksManage &record = DringTracksManage::sharedInstance();
    record.reset();
    // From two threads: each record kept, in each thread's order.
    std::thread other([&] {
        OrbecListener::setOrbecSoundStatus(1);
        record.countHypervelocityWithTTSString("limit 60");
    });
    other.join();
    OrbecListener::setOrbecSoundStatus(0);
    record.countHypervelocityWithTTSString("");
    EXPECT_EQ(OrbecListener::soundStatuses(), (std::vector<int>{1, 0}));
    EXPECT_EQ(record.texts(), (std::vector<std::string>{"limit 60", ""}));

    OrbecListener::reset();
    record.reset();
    EXPECT_TRUE(OrbecListener::soundStatuses().empty());
    EXPECT_TRUE(record.texts().empty());
}

}  // namespace
