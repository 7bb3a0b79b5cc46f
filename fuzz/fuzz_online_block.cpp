// Fuzzes the online 3D block cache images: the input is the whole cache file
// "3dmap_<n>.dat" as downloaded. It is read into a sub-mesh record through a
// block handle whose read buffer starts small (so that it must grow), and the
// record is converted when that succeeds. The reader must stay inside the
// image and the converter inside the record's buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/data/netmap_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4 * 1024 * 1024) {
        return 0;
    }
    // An exact copy, so that any read past the image is caught.
    auto *image = static_cast<uint8_t *>(std::malloc(size > 0 ? size : 1));
    if (image == nullptr) {
        return 0;
    }
    if (size > 0) {
        std::memcpy(image, data, size);
    }
    tagBLOCKHANDLE handle{};
    handle.stObject.stKey.u16AdareaID = 156;
    handle.lReadCapacity = 16;
    handle.pRead = static_cast<uint8_t *>(std::malloc(16));
    tagBLOCKSUBMESH record{};
    record.lState = 1;
    if (net_BlockL_GetInfoFromMem(&handle, image, static_cast<int32_t>(size), &record) == 0) {
        if (record.pBuf != handle.pRead || record.lBufSize > handle.lReadCapacity) {
            std::abort();  // the record must point into the grown read buffer
        }
        if (net_BlockL_ParseOneSubMesh(&record) == 0) {
            BlockL_ReleaseOneSubMesh(&record);
        }
    }
    std::free(handle.pRead);
    std::free(image);
    return 0;
}
