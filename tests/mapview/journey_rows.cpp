// Scripted journey rows behind the wrapped journey readers (journey_rows.h).
#include "tests/mapview/journey_rows.h"

#include <cstring>

#include "tests/fakes/fake_recorder.h"

namespace {

constexpr int32_t kRows = 7;
constexpr int32_t kNothingGuided = 6;

struct Rows {
    tagGPOI rows[kRows];
    int32_t result = kNothingGuided;
    int32_t calls = 0;
};
Rows s_current;
Rows s_planned;

void clear(Rows &r)
{
    std::memset(r.rows, 0, sizeof(r.rows));
    r.result = kNothingGuided;
    r.calls = 0;
}

const bool s_registered = navi::fake::onReset([] {
    clear(s_current);
    clear(s_planned);
});

void set(Rows &r, const tagGPOI *rows, int32_t result)
{
    std::memset(r.rows, 0, sizeof(r.rows));
    if (rows != nullptr) {
        std::memcpy(r.rows, rows, sizeof(r.rows));
    }
    r.result = result;
}

int32_t handOut(Rows &r, void *out)
{
    ++r.calls;
    if (out == nullptr) {
        return 1;
    }
    if (r.result != 0) {
        return r.result;
    }
    *static_cast<tagGPOI **>(out) = r.rows;
    return 0;
}

}  // namespace

void navi::test::setJourneyRows(const tagGPOI *rows, int32_t result) { set(s_current, rows, result); }
void navi::test::setPlannedJourneyRows(const tagGPOI *rows, int32_t result) { set(s_planned, rows, result); }
int32_t navi::test::currentJourneyCalls() { return s_current.calls; }
int32_t navi::test::plannedJourneyCalls() { return s_planned.calls; }

extern "C" int32_t __wrap_JNY_GetCurrentJourneyPoint(void *rows) { return handOut(s_current, rows); }
extern "C" int32_t __wrap_JNY_GetJourneyPoint(void *rows) { return handOut(s_planned, rows); }
