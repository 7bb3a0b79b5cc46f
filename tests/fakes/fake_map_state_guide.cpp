// The map-guide record (g_pstMapGuide) for programs without the real guidance
// overlays: a zeroed record at each fake reset. Kept in an object of its own so
// that it is linked only when nothing else defines the record, and its reset
// never points the real module's pointer at this record.
#include <cstring>

#include "Engine/map/map_services.h"
#include "tests/fakes/fake_recorder.h"

namespace {
tagGMAPGUIDE s_stMapGuide;
const bool s_registered = navi::fake::onReset([] {
    std::memset(&s_stMapGuide, 0, sizeof(s_stMapGuide));
    g_pstMapGuide = &s_stMapGuide;
});
}  // namespace

tagGMAPGUIDE *g_pstMapGuide = &s_stMapGuide;
