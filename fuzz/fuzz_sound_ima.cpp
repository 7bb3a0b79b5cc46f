// Prompt-sound sections with IMA ADPCM sounds, over any bytes.
//
// The input is the sound section; it is put into a pack by navi_irf's
// container writer and read through the engine's readers behind a callback
// that refuses (aborts on) any request outside the pack. The ADPCM class is
// asked whether it accepts the section; when it does, a decoder is created
// and every sound number of its table (and one past it) is played into an
// output callback that counts the samples and, when the input's last byte
// asks for it, stops the run on its third block. The heap is small and its
// size follows the input's length, so creation also runs out of arena. After
// the decoder and the class are released the arena must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "speech/engine/backend/sy_sound.h"
#include "speech/engine/data/sy_ids.h"
#include "speech/engine/data/sy_props.h"
#include "speech/engine/frame/sy_heap.h"
#include "speech/engine/frame/sy_param.h"
#include "speech/engine/frame/sy_res.h"
#include "tests/speech/engine/sound_fixture.h"
#include "tools/irf/container.h"

namespace {

// Most sound numbers played per input (the table may name thousands).
constexpr uint32_t kMostPlays = 64;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

int readPack(void *host, void *dest, uint32_t offset, uint32_t length)
{
    const auto *pack = static_cast<const std::vector<uint8_t> *>(host);
    check(static_cast<uint64_t>(offset) + length <= pack->size());
    std::memcpy(dest, pack->data() + offset, length);
    return 1;
}

struct Sink {
    uint64_t samples = 0;
    uint32_t calls = 0;
    bool stopThird = false;
    static int output(void *user, uint32_t code, const void *data, uint32_t length)
    {
        auto *sink = static_cast<Sink *>(user);
        check(data != nullptr && length % 2 == 0 && (code & 0xFF00u) == 0x200u);
        sink->samples += length / 2;
        ++sink->calls;
        return sink->stopThird && sink->calls == 3 ? 1 : 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    navi::irf::PackWriter writer;
    writer.add(syId_SoundData, std::vector<uint8_t>(data, data + size));
    std::vector<uint8_t> pack = writer.bytes();

    // 448 .. 1,471 bytes: enough for everything at the top, or not quite.
    std::vector<uint64_t> heap((448 + (size * 7) % 1024) / 8);
    syEnv *env = nullptr;
    syHeap_Open(&env, heap.data(), static_cast<uint32_t>(heap.size() * 8));
    if (env == nullptr)
        return 0;
    syResPackDesc desc{};
    desc.host = &pack;
    desc.read = readPack;
    syResPack resPack{};
    syRes_PackOpen(&resPack, &desc);
    syResPackList *list = syRes_OpenPackList(env, &resPack, 1);
    syResItem *section = list != nullptr ? syRes_Find(env, list, &syId_SoundData) : nullptr;

    syParamListener *params = nullptr;
    syParam_InitList(&params);
    Sink sink;
    sink.stopThird = size > 0 && (data[size - 1] & 7u) == 7u;
    int32_t runState = 1;
    syOutChannel ch{};
    navi::speechtest::neutralChannel(ch, env, &Sink::output, &sink, &runState);

    if (section != nullptr) {
        const uint32_t before = syHeap_FreeSpace(env->arena);
        sySoundClass *cls = createAdpcmSounds(env, &ch, &params);
        if (cls != nullptr) {
            syParam_Broadcast(env, &params, syProp_Volume, size > 1 ? static_cast<int16_t>(data[0] << 8 | data[1]) : 0);
            if (cls->ops->accepts(cls, section)) {
                sySoundDecoder *dec = cls->ops->create(cls, section);
                if (dec != nullptr) {
                    const uint32_t plays = dec->count < kMostPlays ? dec->count + 1 : kMostPlays;
                    for (uint32_t k = 0; k < plays; ++k)
                        dec->ops->play(dec, k);
                    // A sound never yields more samples than its section has
                    // nibbles.
                    check(sink.samples <= 2ull * size * plays);
                    dec->ops->release(dec);
                }
            }
            cls->ops->release(cls);
        }
        check(syHeap_FreeSpace(env->arena) == before);
        syRes_FreeItem(env, section);
    }
    if (list != nullptr)
        syRes_ClosePackList(env, list);
    syHeap_Close(env);
    return 0;
}
