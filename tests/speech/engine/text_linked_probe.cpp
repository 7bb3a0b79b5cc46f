// Linked as the text-intake tests are (navi_speech_text first, the weak
// stand-ins last): calls each creator of the text modules on a failed
// environment and checks that none of the stand-ins ran (they record every
// call, the real modules return at once). Exit status 0 when so.
#include <cstdio>

#include "speech/engine/text/sy_codepage.h"
#include "speech/engine/text/sy_prep.h"
#include "tests/fakes/fake_recorder.h"

int main()
{
    navi::fake::reset();
    syEnv env{};
    env.status = 0;
    int failures = 0;
    if (syCharMap_Init(&env, nullptr, nullptr) != nullptr)
        ++failures;
    if (syCp_CreateDecoder(&env, SYTTS_CP_GBK, nullptr, nullptr, nullptr) != nullptr)
        ++failures;
    if (syCp_CreateSelector(&env, nullptr, nullptr, 0) != nullptr)
        ++failures;
    if (createTextPreprocessor(&env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != nullptr)
        ++failures;
    for (const std::string &name : navi::fake::callNames()) {
        std::printf("stand-in called: %s\n", name.c_str());
        ++failures;
    }
    if (failures != 0)
        std::printf("%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
