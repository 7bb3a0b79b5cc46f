// The business-layer location record as the engine frame reads it, for
// programs without the real location module: zeroed at each fake reset. Kept
// apart from the other location fakes so that this object is linked only
// when nothing else defines the record.
#include "Engine/location/loc_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGBLLOC s_stBLLoc;
const bool s_registered = navi::fake::onReset([] {
    s_stBLLoc = tagGBLLOC{};
    g_pstBLLoc = &s_stBLLoc;
});
}  // namespace

tagGBLLOC *g_pstBLLoc = &s_stBLLoc;
