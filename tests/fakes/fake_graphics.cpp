// Recording fake of the graphics interface's services.
#include <map>
#include <string>
#include <vector>

#include "Engine/graphics/ggi_services.h"
#include "tests/fakes/fake_modules.h"
#include "tests/fakes/fake_recorder.h"

using namespace navi::fake;

namespace {
// The pointers are not owned. Clearing the map deletes no bitmap, so a test must keep its bitmap
// alive for as long as the code under test may fetch it.
std::map<int32_t, tagGBITMAP *> s_bitmaps;
const bool s_registered = onReset([] { s_bitmaps.clear(); });
}  // namespace

// Storing null is allowed and looks to callers of GGI_GetBitmap the same as an id that was never
// set.
void navi::fake::setBitmap(int32_t id, tagGBITMAP *bitmap) { s_bitmaps[id] = bitmap; }

tagGBITMAP *GGI_GetBitmap(const tagGPICKEY *key)
{
    // The null key is handled first because the normal log entry reads two of its fields; the call
    // is still recorded.
    if (key == nullptr) {
        FAKE_CALL("null");
        return nullptr;
    }
    FAKE_CALL(arg(key->nID), arg(key->unTexFlags));
    // The lookup uses nID alone, so requests with different unTexFlags get the same bitmap; the
    // flags show up only in the log. Using find keeps an unknown id from being added to the map.
    auto it = s_bitmaps.find(key->nID);
    return it == s_bitmaps.end() ? nullptr : it->second;
}

int32_t GGI_DeInitFont(void) { return FAKE_CALL(); }
int32_t GGI_NotifyEnvChange(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    return FAKE_CALL(arg(kind), arg(a), arg(b), arg(c), arg(d), arg(e));
}
int32_t GGI_FreeCacheBitmaps(void) { return FAKE_CALL(); }
int32_t GGI_ResetImageManageBitmaps(int32_t logoPixels, int32_t markPixels)
{
    return FAKE_CALL(arg(logoPixels), arg(markPixels));
}
int32_t GGI_SetAntialias(int32_t on) { return FAKE_CALL(arg(on)); }

// ---- The glow of flashing pictures, until it is built.
#include "Engine/graphics/ggi/ggi_parts.h"

// Nothing is drawn and neither list nor its bitmaps are read: pointers are logged as pointers, and
// the plain numbers as values.
int32_t SHINE_FlashingBitmap(uint32_t now, uint32_t colour, int32_t arrowId, tagGBITMAP **list, int32_t count,
                             tagGBITMAP *background, const tagGGIATTR *attr, const tagGFRECT *dst,
                             const tagGRECT *src, const tagGPICATTR *request)
{
    return FAKE_CALL(arg(now), arg(colour), arg(arrowId), argPtr(list), arg(count), argPtr(background),
                     argPtr(attr), argPtr(dst), argPtr(src), argPtr(request));
}

// ---- The real-city scene calls of the map view (the map scene never offers one).
#include "Engine/graphics/ggi/ggi.h"

int32_t GGI_SetRealCityObjectAttr(const tagGMAPOBJATTR *attr, int32_t originX, int32_t originY)
{
    // Of the attributes only nMode is logged, and a null attr is recorded as "null".
    return FAKE_CALL(attr != nullptr ? arg(attr->nMode) : "null", arg(originX), arg(originY));
}
int32_t GGI_DrawRealCity(int32_t lighting, const tagGGIREALCITY *scene) { return FAKE_CALL(arg(lighting), argPtr(scene)); }
int32_t GGI_DrawRealCityReuseModel(const tagGGIRCTREUSEOBJ *objects, int32_t count)
{
    return FAKE_CALL(argPtr(objects), arg(count));
}
int32_t GGI_SetRCTReuseTex(const uint32_t *textures, int32_t count) { return FAKE_CALL(argPtr(textures), arg(count)); }
int32_t GGI_SetRCTReuseModel(const tagGGIRCTREUSEMODEL *models, int32_t count)
{
    return FAKE_CALL(argPtr(models), arg(count));
}

namespace {
// Packs a colour with red in the top byte and alpha in the lowest. Each shifted channel is widened
// to 64 bits first, so a red of 0x80 or more cannot reach a sign bit. For example, r=0xFF, g=0x80,
// b=0, a=0x40 gives 0xFF800040, logged as the positive number 4286578752.
int64_t packed(const tagGRGBA &c)
{
    return static_cast<int64_t>(c.r) << 24 | static_cast<int64_t>(c.g) << 16 | static_cast<int64_t>(c.b) << 8 | c.a;
}
}  // namespace

// The GL turn arrow: logs the first arrow's record (angle, head point, shaft
// count, each shaft's point count) and the style the GL backend reads (width
// word, fill and border colour as 0xRRGGBBAA).
int32_t GGI_DrawArrowObjects(const tagGGIATTR *attr, const tagGGIARROWOBJ *arrows, int32_t count)
{
    // Everything below reads attr and arrows[0], so a null pointer or an empty list is logged in a
    // short form of three arguments instead.
    if (attr == nullptr || arrows == nullptr || count < 1) {
        return FAKE_CALL(argPtr(attr), argPtr(arrows), arg(count));
    }
    // Later arrows leave no trace in the log apart from count.
    const tagGGIARROWOBJ &a = arrows[0];
    std::vector<std::string> args = {arg(count),   arg(a.nAngle),      arg(a.nHeadX),
                                     arg(a.nHeadY), arg(a.nHeadZ),     arg(a.nShaftCount),
                                     arg(attr->stLine.nWidth), arg(packed(attr->stLine.stColor)),
                                     arg(packed(attr->stLine.stBorderColor))};
    // Appends one argument per shaft after the nine fixed ones: two shafts with 5 and 7 points
    // give eleven arguments ending in 5, 7. A null shaft array or a count of zero or less adds
    // none, though nShaftCount is still logged.
    for (int32_t i = 0; i < a.nShaftCount && a.pstShafts != nullptr; ++i) {
        args.push_back(arg(a.pstShafts[i].nPointCount));
    }
    // The number of arguments is known only at run time, so the finished vector goes straight to
    // record, with the function name passed by hand.
    return record(__func__, args);
}
