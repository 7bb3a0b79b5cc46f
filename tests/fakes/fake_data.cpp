// Recording fakes of map data access that hand out data (the rest of its
// functions are generated fakes).
#include <map>
#include <utility>

#include "Engine/data/dbl_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
std::map<int32_t, std::pair<int32_t, uint32_t>> s_imagePix;
const bool s_registered = onReset([] { s_imagePix.clear(); });
}  // namespace

void navi::fake::setImagePix(int32_t kind, uint32_t size, int32_t result) { s_imagePix[kind] = {result, size}; }

int32_t dbl_imgl_GetCurrentImagePix(int32_t kind, uint32_t *size)
{
    FAKE_CALL(arg(kind));
    auto it = s_imagePix.find(kind);
    if (it == s_imagePix.end()) {
        return GD_ERR_FAILED;
    }
    if (size) {
        *size = it->second.second;
    }
    return it->second.first;
}

void Mesh_DataRecvCallbackFunc(const char *data, int32_t length, int32_t status, uint32_t task)
{
    FAKE_CALL(argValue(static_cast<const void *>(data)), arg(length), arg(status), arg(task));
}
