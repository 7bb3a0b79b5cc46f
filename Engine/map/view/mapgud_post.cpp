// The guide-post panel and the sign posts, drawn over the main map near the next junction.
//
// The guide posts come from guidance (tagVMGUIDEPOST, nearest first). The sign
// board record (tagVMSIGNBOARD) carries two picture keys: the road's key with
// the board's picture id (u8LayerID/u8Rev/u16AdareaID as one word, unMeshID,
// unPicture) is the background, the board's own key (aunWord[0], aunWord[1],
// unLast) is the arrow. Both are read from the map's images of kind 5 with the
// first key word as the class word, the second as the word after it.
#include "Engine/map/view/mapdraw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/config/gstr_language.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/graphics/ggi/ggi.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/map/map_services.h"
#include "Engine/map/scene_services.h"
#include "Engine/map/view/mapparam.h"
#include "Engine/map/view/mappub_util.h"
#include "Engine/map/view/mapview.h"

using namespace navi::mapview;

namespace {

/* Kernel service-area flag bits and the middle bit each becomes. */
struct ServiceBitMap {
    uint32_t kernel;
    uint32_t middle;
};
constexpr ServiceBitMap kServiceBits[] = {
    {0x00008000u, 0x80000000u}, {0x00010000u, 0x40000000u}, {0x00020000u, 0x00100000u},
    {0x00040000u, 0x00020000u}, {0x00080000u, 0x08000000u}, {0x00100000u, 0x00800000u},
    {0x00200000u, 0x04000000u}, {0x00400000u, 0x01000000u}, {0x00800000u, 0x00080000u},
    {0x01000000u, 0x00008000u}, {0x02000000u, 0x00010000u}, {0x04000000u, 0x10000000u},
    {0x08000000u, 0x02000000u}, {0x10000000u, 0x20000000u}, {0x20000000u, 0x00400000u},
    {0x40000000u, 0x00200000u}, {0x80000000u, 0x00040000u},
};

/* Low byte of the picture of service index i (middle bit 31 - i). */
constexpr uint8_t kServicePictureLow[17] = {
    0x10, 0x11, 0x1D, 0x1B, 0x14, 0x16, 0x1C, 0x17, 0x15,
    0x1E, 0x1F, 0x12, 0x18, 0x20, 0x13, 0x1A, 0x19,
};

/* ---- The panel's layout ----------------------------------------------------------------- */

constexpr int32_t kSlotPanel = 0;
constexpr int32_t kSlotIcon = 1;
constexpr int32_t kSlotName = 4;
constexpr int32_t kSlotTime = 8;
constexpr int32_t kSlotDistance = 10;
constexpr int32_t kSlotExit = 13;
constexpr int32_t kSlotService = 14;
constexpr int32_t kServiceSlots = 7;
constexpr int32_t kSlotCount = kSlotService + kServiceSlots;
constexpr int32_t kStyles = 16;
constexpr int32_t kEnglish = 1;
constexpr int32_t kEnglishStyleBase = 8;
constexpr int32_t kRaise = 10;
constexpr int32_t kMaxPosts = 3;

// The panel as one drawing sees it: screen rectangles per slot, the font size
// of each style, the name length, the board picture and whether the service
// icons may be drawn.
struct PostLayout {
    tagGRECT slot[kSlotCount];
    int32_t font[kStyles][2];
    int32_t nameLength;
    int32_t pictureId;
    int32_t serviceAllowed;
};

// Boards: one, two, three posts; the nearest of kind 1 or of another kind.
constexpr int32_t kBoardKind1[kMaxPosts] = {0x0A010001, 0x0A010002, 0x0A010003};
constexpr int32_t kBoardOther[kMaxPosts] = {0x0A010004, 0x0A010005, 0x0A010006};
constexpr int32_t kBoardMinKind1[kMaxPosts] = {12, 16, 18};
constexpr int32_t kBoardMinOther[kMaxPosts] = {8, 12, 14};
constexpr int32_t kExitPlate = 0x0A010007;
constexpr int32_t kExitSuffixString = 161;
constexpr int32_t kServiceKind = 1;

// Palette items of the styles 0-7 per post count (0: unset).
constexpr int32_t kStyleItems[kMaxPosts][8] = {
    {148, 149, 150, 0, 0, 0, 0, 157},
    {151, 152, 153, 148, 149, 150, 0, 157},
    {154, 156, 151, 153, 148, 149, 150, 157},
};

// Kind icons by kind 1-4 and language (Simplified, English, Traditional).
constexpr int32_t kKindIcons[4][3] = {
    {0x0A020001, 0x0A020004, 0x0A020007},
    {0x0A020003, 0x0A020006, 0x0A020003},
    {0x0A020002, 0x0A020005, 0x0A020002},
    {0x0A02000A, 0x0A02000C, 0x0A02000B},
};

// Texts: colours (alpha first), text modes, the cut.
constexpr uint32_t kNameDark = 0xFF424D00u;
constexpr uint32_t kNameWhite = 0xFFFFFFFFu;
constexpr uint32_t kFigureColour = 0xFFFFF1FFu;
constexpr uint32_t kOutline = 0xFF000000u;
constexpr int32_t kModeLeft = 0x11;
constexpr int32_t kModeRight = 0x14;
constexpr int32_t kLineUnits = 260;
constexpr GCHAR kEllipsis[] = {u'.', u'.', u'.'};
constexpr int32_t kEllipsisUnits = 3;

// The sign post: the farthest shown, and the picture requests.
constexpr int32_t kSignPostRange = 500;
constexpr int32_t kImageKindSign = 5;
constexpr int32_t kDrawKindBackground = 5;
constexpr int32_t kDrawKindArrow = 6;
constexpr uint32_t kCacheFlags = 0x4400;
constexpr uint32_t kDecodeFlags = 0x4000;

// Panels of the pipeline's exclusion test.
constexpr int32_t kExclusionSignPost = 1;
constexpr int32_t kExclusionGuidePost = 2;
constexpr int32_t kSlotGuidePost = 6;

bool gp_Empty(const tagGRECT &r) { return r.left <= 0 && r.top <= 0 && r.right <= 0 && r.bottom <= 0; }

tagGRGBA gp_Colour(uint32_t argb)
{
    tagGRGBA c;
    c.a = static_cast<uint8_t>(argb >> 24);
    c.r = static_cast<uint8_t>(argb >> 16);
    c.g = static_cast<uint8_t>(argb >> 8);
    c.b = static_cast<uint8_t>(argb);
    return c;
}

// A picture at a point in its natural size.
void gp_DrawAt(tagGBITMAP *picture, int32_t x, int32_t y)
{
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + picture->nWidth),
                           static_cast<float>(y + picture->nHeight)};
    GGI_DrawBitmap(&attr, picture, &dst, nullptr, 1);
}

// Text drawing of the panel: font size, colour, outline and mode.
tagGGIATTR gp_TextAttr(int32_t font, uint32_t colour, int32_t mode)
{
    tagGGIATTR attr = FrameAttr();
    tagGGITEXTATTR &t = attr.stText;
    t.stTextColour = gp_Colour(colour);
    t.stTextColour.a = 255;
    t.stHaloColour = gp_Colour(kOutline);
    t.nFontWidth = font;
    t.nFontHeight = font;
    t.nAlign = mode;
    t.fGLScale = 1.0f;
    return attr;
}

// Width of units of text, measured one unit at a time.
int32_t gp_Width(tagGGIATTR *attr, const GCHAR *text, int32_t count)
{
    int32_t w = 0;
    for (int32_t i = 0; i < count; ++i) {
        w += GGI_GetTextPixelSize(attr, &text[i], 1);
    }
    return w;
}

// Units of a text, never looking past limit units.
int32_t gp_Length(const GCHAR *text, int32_t limit)
{
    int32_t n = 0;
    while (text != nullptr && n < limit && text[n] != 0) {
        ++n;
    }
    return n;
}

void gp_DrawLine(tagGGIATTR *attr, const GCHAR *text, int32_t count, float x, float y)
{
    if (count < 1) {
        return;
    }
    tagGGITEXTITEM item;
    std::memset(&item, 0, sizeof(item));
    item.pText = text;
    item.acLineLen[0] = static_cast<int8_t>(std::min(count, 127));
    item.nLineCount = 1;
    item.fX = x;
    item.fY = y;
    GGI_DrawText(attr, &item);
}

// Text of an ASCII string in a unit buffer: its units.
int32_t gp_Ascii(const char *s, GCHAR *out, int32_t capacity)
{
    int32_t n = 0;
    while (s[n] != 0 && n < capacity - 1) {
        out[n] = static_cast<GCHAR>(static_cast<unsigned char>(s[n]));
        ++n;
    }
    out[n] = 0;
    return n;
}

// An ASCII text centred in a slot.
void gp_DrawCentred(const char *text, const tagGRECT &slot, int32_t font)
{
    GCHAR units[32];
    const int32_t n = gp_Ascii(text, units, 32);
    tagGGIATTR attr = gp_TextAttr(font, kFigureColour, kModeLeft);
    const int32_t w = gp_Width(&attr, units, n);
    const float x = static_cast<float>(slot.left + slot.right + 1 - w) / 2.0f;
    const float y = static_cast<float>(slot.top + slot.bottom) / 2.0f;
    gp_DrawLine(&attr, units, n, x, y);
}

int32_t gp_Font(const PostLayout &layout, int32_t style)
{
    return (style >= 0 && style < kStyles) ? layout.font[style][0] : 0;
}

bool gp_HasExit(const tagVMGUIDEPOST &nearest)
{
    return nearest.nType != kServiceKind && nearest.pszExit != nullptr && nearest.pszExit[0] != 0;
}

/* Distance and travel-time texts of the panel (written into out, at most size bytes). */
void gp_FormatDistance(int32_t metres, char *out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    if (metres < 0) {
        std::snprintf(out, size, "...");
    } else if (metres < 1000) {
        std::snprintf(out, size, "%ldm", static_cast<long>(metres));
    } else if (metres < 10000) {
        std::snprintf(out, size, "%0.2fkm", metres / 1000.0);
    } else if (metres < 100000) {
        std::snprintf(out, size, "%0.1fkm", metres / 1000.0);
    } else {
        std::snprintf(out, size, "%ldkm", static_cast<long>(metres / 1000));
    }
}

void gp_FormatTime(int32_t seconds, char *out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    int32_t minutes = seconds / 60;
    if (seconds % 60 >= 20) {
        ++minutes;
    }
    if (minutes >= 60) {
        std::snprintf(out, size, "%dh%dmin", minutes / 60, minutes % 60);
    } else {
        std::snprintf(out, size, "%dmin", std::max(minutes, 1));
    }
}

} // namespace

int32_t MAPGUD_VaeSAFlag2MidSAFlag(uint32_t bit, uint32_t *midFlags)
{
    if (midFlags == nullptr) {
        return 1;
    }
    for (const ServiceBitMap &m : kServiceBits) {
        if (m.kernel == bit) {
            *midFlags |= m.middle;
            break;
        }
    }
    return 0;
}

int32_t MAPGUD_MidSAFlag2PicID(int32_t index, int32_t *pictureId, int32_t panel)
{
    if (pictureId == nullptr) {
        return 1;
    }
    if (index < 0 || index > 16) {
        return 0;
    }
    const int32_t base = (panel == 1) ? 0x0A030000 : 0x0C010000;
    *pictureId = base + kServicePictureLow[index];
    return 0;
}

namespace {

/* ---- Layout ---------------------------------------------------------------------------- */

// Board rectangle e[i] as a screen slot (raised: top 10 pixels higher).
void gp_Slot(PostLayout &layout, int32_t slot, const tagGRECT *rects, int32_t index, const tagGRECT &panel,
             bool raised)
{
    const tagGRECT &e = rects[index];
    if (gp_Empty(e)) {
        layout.slot[slot] = {0, 0, 0, 0};
        return;
    }
    layout.slot[slot] = {e.left + panel.left, e.top + panel.top - (raised ? kRaise : 0), e.right + panel.left,
                         e.bottom + panel.top};
}

int32_t MAPGUD_GetGudPostRectInfo(const tagVMGUIDEPOST *posts, int32_t count, int32_t language, PostLayout *out)
{
    if (posts == nullptr || out == nullptr || count < 1 || count > kMaxPosts) {
        return 1;
    }
    std::memset(out, 0, sizeof(*out));
    out->serviceAllowed = 1;
    out->nameLength = language == kEnglish ? 14 : 7;
    const tagVMGUIDEPOST &nearest = posts[0];
    const bool kind1 = nearest.nType == kServiceKind;
    out->pictureId = kind1 ? kBoardKind1[count - 1] : kBoardOther[count - 1];
    tagGBITMAP *board = Picture(out->pictureId);
    if (board == nullptr) {
        return -1;
    }
    const int32_t need = kind1 ? kBoardMinKind1[count - 1] : kBoardMinOther[count - 1];
    if (board->pstRect == nullptr || board->nRectCount < need) {
        return 3;
    }
    int32_t status = 0;
    const tagGRECT panel = RectParam(G_HRECT_GUIDEPOST, &status);
    out->slot[kSlotPanel] = panel;
    const tagGRECT *e = board->pstRect;
    const bool exit = gp_HasExit(nearest);
    int32_t service = 0;
    switch (count) {
    case 1:
        gp_Slot(*out, kSlotIcon, e, 0, panel, false);
        gp_Slot(*out, kSlotName, e, 1, panel, true);
        gp_Slot(*out, kSlotName + 1, e, 2, panel, true);
        gp_Slot(*out, kSlotTime, e, exit ? 6 : 3, panel, false);
        gp_Slot(*out, kSlotDistance, e, exit ? 7 : 4, panel, false);
        if (exit) {
            gp_Slot(*out, kSlotExit, e, 5, panel, false);
        }
        service = 5;
        break;
    case 2:
        gp_Slot(*out, kSlotIcon, e, 0, panel, false);
        gp_Slot(*out, kSlotIcon + 1, e, 1, panel, false);
        for (int32_t i = 0; i < 3; ++i) {
            gp_Slot(*out, kSlotName + i, e, 2 + i, panel, false);
        }
        gp_Slot(*out, kSlotTime, e, 5, panel, true);
        gp_Slot(*out, kSlotTime + 1, e, exit ? 10 : 6, panel, true);
        gp_Slot(*out, kSlotDistance, e, 7, panel, false);
        gp_Slot(*out, kSlotDistance + 1, e, exit ? 11 : 8, panel, false);
        if (exit) {
            gp_Slot(*out, kSlotExit, e, 9, panel, false);
        }
        service = 9;
        break;
    default:
        for (int32_t i = 0; i < 3; ++i) {
            gp_Slot(*out, kSlotIcon + i, e, i, panel, false);
        }
        for (int32_t i = 0; i < 4; ++i) {
            gp_Slot(*out, kSlotName + i, e, 3 + i, panel, true);
        }
        gp_Slot(*out, kSlotTime, e, exit ? 12 : 7, panel, false);
        gp_Slot(*out, kSlotDistance, e, 8, panel, false);
        gp_Slot(*out, kSlotDistance + 1, e, 9, panel, false);
        gp_Slot(*out, kSlotDistance + 2, e, exit ? 13 : 10, panel, false);
        if (exit) {
            gp_Slot(*out, kSlotExit, e, 11, panel, false);
        }
        service = 11;
        break;
    }
    if (kind1) {
        for (int32_t i = 0; i < kServiceSlots; ++i) {
            if (gp_Empty(e[service + i])) {
                out->serviceAllowed = 0;
                break;
            }
            gp_Slot(*out, kSlotService + i, e, service + i, panel, false);
        }
    }
    for (int32_t s = 0; s < 8; ++s) {
        const int32_t item = kStyleItems[count - 1][s];
        if (item == 0) {
            continue;
        }
        const int32_t base = MAPPALETTE_GetLineWidth(item, 0);
        const int32_t english = MAPPALETTE_GetLineWidth(item, 1);
        out->font[s][0] = out->font[s][1] = base;
        out->font[s + 8][0] = out->font[s + 8][1] = english;
    }
    return status;
}

/* ---- Elements ---------------------------------------------------------------------------- */

int32_t MAPGUD_DrawGudPostIcon(const tagVMGUIDEPOST *posts, int32_t count, const PostLayout &layout, int32_t language)
{
    const int32_t column = (language == 1 || language == 2) ? language : 0;
    int32_t id = 0;
    int32_t result = 0;
    for (int32_t k = 0; k < count; ++k) {
        const tagVMGUIDEPOST &post = posts[count - 1 - k];   // farthest first
        if (post.nType >= 1 && post.nType <= 4) {
            id = kKindIcons[post.nType - 1][column];
        }
        const tagGRECT &slot = layout.slot[kSlotIcon + k];
        if (id == 0 || gp_Empty(slot)) {
            continue;
        }
        tagGBITMAP *icon = Picture(id);
        if (icon == nullptr) {
            result = -1;
            continue;
        }
        gp_DrawAt(icon, slot.left, slot.top);
    }
    return result;
}

// One name line in a name slot: cut with "..." when it does not fit.
void MAPGUD_DrawGudPostTxt(const GCHAR *text, int32_t count, const PostLayout &layout, int32_t nameSlot, int32_t style,
                 uint32_t colour)
{
    if (text == nullptr || count < 1 || nameSlot < 0 || nameSlot > 3 || style < 0 || style >= kStyles) {
        return;
    }
    const tagGRECT &slot = layout.slot[kSlotName + nameSlot];
    if (gp_Empty(slot)) {
        return;
    }
    tagGGIATTR attr = gp_TextAttr(gp_Font(layout, style), colour, kModeLeft);
    attr.stText.nStyle = 1;   // names are outlined
    attr.stText.nHaloWidth = 1;
    const int32_t slotWidth = slot.right - slot.left + 1;
    GCHAR line[kLineUnits + 1];
    int32_t n = std::min(count, kLineUnits);
    std::memcpy(line, text, sizeof(GCHAR) * static_cast<size_t>(n));
    if (gp_Width(&attr, text, n) >= slotWidth) {
        const int32_t room = slotWidth - gp_Width(&attr, kEllipsis, kEllipsisUnits);
        int32_t keep = 0;
        int32_t w = 0;
        while (keep < n && keep + kEllipsisUnits < kLineUnits) {
            const int32_t c = GGI_GetTextPixelSize(&attr, &text[keep], 1);
            if (w + c > room) {
                break;
            }
            w += c;
            ++keep;
        }
        std::memcpy(&line[keep], kEllipsis, sizeof(kEllipsis));
        n = keep + kEllipsisUnits;
    }
    line[n] = 0;
    gp_DrawLine(&attr, line, n, static_cast<float>(slot.left), static_cast<float>(slot.top + slot.bottom) / 2.0f);
}

// A post's names: one line, or two for the nearest post (text 2 "/" text 3).
void MAPGUD_DrawGudPostName(const tagVMGUIDEPOST &post, bool nearest, const PostLayout &layout, int32_t nameSlot,
                 int32_t style, uint32_t colour)
{
    const GCHAR *first = post.astName[0].pszText;
    MAPGUD_DrawGudPostTxt(first, gp_Length(first, kLineUnits), layout, nameSlot, style, colour);
    if (!nearest) {
        return;
    }
    GCHAR second[kLineUnits + 1];
    const GCHAR *t2 = post.astName[1].pszText;
    const GCHAR *t3 = post.astName[2].pszText;
    int32_t n = gp_Length(t2, kLineUnits);
    if (n > 0) {
        std::memcpy(second, t2, sizeof(GCHAR) * static_cast<size_t>(n));
    }
    const int32_t n3 = gp_Length(t3, kLineUnits);
    if (n > 0 && n3 > 0 && n < kLineUnits) {
        second[n++] = u'/';
        const int32_t take = std::min(n3, kLineUnits - n);
        std::memcpy(&second[n], t3, sizeof(GCHAR) * static_cast<size_t>(take));
        n += take;
    }
    MAPGUD_DrawGudPostTxt(second, n, layout, nameSlot + 1, style, colour);
}

void MAPGUD_DrawGudPostNames(const tagVMGUIDEPOST *posts, int32_t count, const PostLayout &layout, int32_t base)
{
    switch (count) {
    case 1: MAPGUD_DrawGudPostName(posts[0], true, layout, 0, base, kNameDark); break;
    case 2:
        MAPGUD_DrawGudPostName(posts[1], false, layout, 0, base, kNameDark);
        MAPGUD_DrawGudPostName(posts[0], true, layout, 1, base + 3, kNameDark);
        break;
    default:
        MAPGUD_DrawGudPostName(posts[2], false, layout, 0, base, kNameWhite);
        MAPGUD_DrawGudPostName(posts[1], false, layout, 1, base + 2, kNameWhite);
        MAPGUD_DrawGudPostName(posts[0], true, layout, 2, base + 4, kNameDark);
        break;
    }
}

// Guidance's road list, car position and time table, read once per panel.
struct RouteTimes {
    const tagVMROUTELISTREC *roads = nullptr;
    const int32_t *seconds = nullptr;
    int32_t count = 0;
    int32_t carIndex = 0;
    int32_t driven = 0;
};

bool gp_ReadTimes(RouteTimes *out)
{
    void *roads = nullptr;
    const int32_t n = MEK_GUIDE_GetStaticRoadList(nullptr, &roads);
    void *times = nullptr;
    const int32_t t = MEK_GUIDE_GetTimeInfo(nullptr, &times);
    tagVMCURCARINFO car;
    std::memset(&car, 0, sizeof(car));
    MEK_GUIDE_GetCurCarInfo(&car);
    if (n < 1 || n != t || roads == nullptr || times == nullptr) {
        return false;
    }
    out->roads = static_cast<const tagVMROUTELISTREC *>(roads);
    out->seconds = static_cast<const int32_t *>(times);
    out->count = n;
    out->carIndex = car.nRoad;
    out->driven = car.nDriven;
    return true;
}

// Seconds to a post: the first entry from *from on whose end lies the post's
// distance ahead of the car and whose index is a time-table entry after the
// car's; *from moves past the entry found. 0 when none.
int32_t gp_PostSeconds(const RouteTimes &r, int32_t distance, int32_t *from)
{
    for (int32_t i = std::max(*from, 0); i < r.count; ++i) {
        if (r.roads[i].nFromStart - r.driven != distance) {
            continue;
        }
        if (i >= r.carIndex + 1 && i < r.count) {
            *from = i + 1;
            return r.seconds[i];
        }
    }
    return 0;
}

void MAPGUD_DrawGudPostRemainTime(int32_t seconds, const PostLayout &layout, int32_t slot, int32_t style)
{
    if (gp_Empty(layout.slot[slot])) {
        return;
    }
    char text[32];
    gp_FormatTime(seconds, text, sizeof(text));
    gp_DrawCentred(text, layout.slot[slot], gp_Font(layout, style));
}

void MAPGUD_DrawGudPostTime(const tagVMGUIDEPOST *posts, int32_t count, const PostLayout &layout, int32_t base)
{
    RouteTimes r;
    if (!gp_ReadTimes(&r)) {
        return;
    }
    int32_t from = 0;
    switch (count) {
    case 1: MAPGUD_DrawGudPostRemainTime(gp_PostSeconds(r, posts[0].nDistance, &from), layout, kSlotTime, base + 1); break;
    case 2: {
        const int32_t nearest = gp_PostSeconds(r, posts[0].nDistance, &from);
        MAPGUD_DrawGudPostRemainTime(nearest, layout, kSlotTime + 1, base + 4);
        MAPGUD_DrawGudPostRemainTime(gp_PostSeconds(r, posts[1].nDistance, &from), layout, kSlotTime, base + 1);
        break;
    }
    default: MAPGUD_DrawGudPostRemainTime(gp_PostSeconds(r, posts[0].nDistance, &from), layout, kSlotTime, base + 5); break;
    }
}

void MAPGUD_DrawGudPostRemainDis(int32_t metres, const PostLayout &layout, int32_t slot, int32_t style)
{
    if (gp_Empty(layout.slot[slot])) {
        return;
    }
    char text[32];
    gp_FormatDistance(metres, text, sizeof(text));
    gp_DrawCentred(text, layout.slot[slot], gp_Font(layout, style));
}

void MAPGUD_DrawGudPostDis(const tagVMGUIDEPOST *posts, int32_t count, const PostLayout &layout, int32_t base)
{
    switch (count) {
    case 1: MAPGUD_DrawGudPostRemainDis(posts[0].nDistance, layout, kSlotDistance, base + 2); break;
    case 2:
        MAPGUD_DrawGudPostRemainDis(posts[1].nDistance, layout, kSlotDistance, base + 2);
        MAPGUD_DrawGudPostRemainDis(posts[0].nDistance, layout, kSlotDistance + 1, base + 5);
        break;
    default:
        MAPGUD_DrawGudPostRemainDis(posts[2].nDistance, layout, kSlotDistance, base + 1);
        MAPGUD_DrawGudPostRemainDis(posts[1].nDistance, layout, kSlotDistance + 1, base + 3);
        MAPGUD_DrawGudPostRemainDis(posts[0].nDistance, layout, kSlotDistance + 2, base + 6);
        break;
    }
}

void MAPGUD_DrawGudPostExitNum(const tagVMGUIDEPOST &nearest, const PostLayout &layout, int32_t base)
{
    const tagGRECT &slot = layout.slot[kSlotExit];
    if (!gp_HasExit(nearest) || gp_Empty(slot)) {
        return;
    }
    tagGBITMAP *plate = Picture(kExitPlate);
    if (plate == nullptr) {
        return;
    }
    gp_DrawAt(plate, slot.left, slot.top);
    GCHAR text[kLineUnits + 1];
    int32_t n = gp_Length(nearest.pszExit, kLineUnits);
    std::memcpy(text, nearest.pszExit, sizeof(GCHAR) * static_cast<size_t>(n));
    const GCHAR *suffix = GSTR_GetString(kExitSuffixString);
    const int32_t s = std::min(gp_Length(suffix, kLineUnits), kLineUnits - n);
    if (s > 0) {
        std::memcpy(&text[n], suffix, sizeof(GCHAR) * static_cast<size_t>(s));
        n += s;
    }
    text[n] = 0;
    tagGGIATTR attr = gp_TextAttr(gp_Font(layout, base + 7), kNameDark, kModeLeft);
    const int32_t w = gp_Width(&attr, text, n);
    const float x = static_cast<float>(2 * slot.left + plate->nWidth - w) / 2.0f;
    const float y = static_cast<float>(slot.top) + static_cast<float>(plate->nHeight) / 2.0f;
    gp_DrawLine(&attr, text, n, x, y);
}

void MAPGUD_DrawGudPostSerIcon(uint32_t kernelFlags, const PostLayout &layout)
{
    uint32_t middle = 0;
    for (int32_t b = 31; b >= 0; --b) {
        if ((kernelFlags & (1u << b)) != 0) {
            MAPGUD_VaeSAFlag2MidSAFlag(1u << b, &middle);
        }
    }
    int32_t drawn = 0;
    const tagGBITMAP *last = nullptr;
    for (int32_t b = 31; b >= 0; --b) {
        if ((middle & (1u << b)) == 0) {
            continue;
        }
        if (drawn == kServiceSlots) {
            const tagGRECT &slot = layout.slot[kSlotService + kServiceSlots - 1];
            const int32_t w = last != nullptr ? last->nWidth : 0;
            const int32_t h = last != nullptr ? last->nHeight : 0;
            tagGGIATTR attr = gp_TextAttr(gp_Font(layout, 0), kFigureColour, kModeRight);
            gp_DrawLine(&attr, kEllipsis, kEllipsisUnits, static_cast<float>(slot.left + 2 * w),
                        static_cast<float>(slot.top) + static_cast<float>(h) / 2.0f);
            return;
        }
        int32_t id = 0;
        MAPGUD_MidSAFlag2PicID(31 - b, &id, 1);
        tagGBITMAP *icon = id != 0 ? Picture(id) : nullptr;
        if (icon == nullptr) {
            continue;
        }
        const tagGRECT &slot = layout.slot[kSlotService + drawn];
        gp_DrawAt(icon, slot.left, slot.top);
        last = icon;
        ++drawn;
    }
}

/* ---- The sign post ------------------------------------------------------------------------ */

// A sign picture at w x h: the scaled copy from the cache, else decoded from
// the map's images and stretched.
tagGBITMAP *gp_SignPicture(uint32_t classWord, uint32_t second, uint32_t id, int32_t drawKind, int32_t w, int32_t h)
{
    const int32_t palette = g_pstViewData != nullptr ? g_pstViewData->stFrame.lPaletteMode : 0;
    tagGPICATTR cached;
    std::memset(&cached, 0, sizeof(cached));
    cached.unFlags = kCacheFlags;
    cached.nUser1 = drawKind;
    cached.nUser2 = palette;
    // The day/night value in the cache's key word: the day and the night
    // picture of an id are cached apart.
    cached.nUserKey = palette;
    cached.nDstWidth = w;
    cached.nDstHeight = h;
    tagGBITMAP *picture = GGI_LoadBuffer(nullptr, 0, static_cast<int32_t>(id), &cached);
    if (picture != nullptr) {
        return picture;
    }
    tagGMAPIMAGEREQUEST request;
    std::memset(&request, 0, sizeof(request));
    request.eType = kImageKindSign;
    request.stObjectID.unMeshID = static_cast<uint32_t>(palette == 1 ? 1 : 0);
    request.unClass = classWord;
    request.nReserved = static_cast<int32_t>(second);
    request.unPicture = id;
    tagGMAPIMAGE image;
    std::memset(&image, 0, sizeof(image));
    if (MEK_RES_GetImage(&request, &image) != 0 || image.pData == nullptr || image.nSize <= 0) {
        return nullptr;
    }
    tagGPICATTR decode;
    std::memset(&decode, 0, sizeof(decode));
    decode.unFlags = kDecodeFlags;
    decode.nUser1 = drawKind;
    decode.nUserKey = palette;
    tagGBITMAP *decoded = GGI_LoadBuffer(static_cast<const uint8_t *>(image.pData), image.nSize,
                                         static_cast<int32_t>(id), &decode);
    if (decoded == nullptr) {
        return nullptr;
    }
    return GGI_StretchBitmap(decoded, &cached);
}

int32_t MAPGUD_DrawOneSignPost(const tagVMSIGNBOARD *board)
{
    if (board == nullptr) {
        return 0;
    }
    const tagGRECT rect = RectParam(G_HRECT_SIGNPOST, nullptr);
    if (rect.left <= 0 || rect.top <= 0 || rect.right <= 0 || rect.bottom <= 0) {
        return 0;
    }
    const int32_t w = rect.right - rect.left + 1;
    const int32_t h = rect.bottom - rect.top + 1;
    if (w <= 0 || h <= 0) {
        return 0;
    }
    const tagGFRECT dst = {static_cast<float>(rect.left), static_cast<float>(rect.top),
                           static_cast<float>(rect.left + w), static_cast<float>(rect.top + h)};
    const uint32_t roadWord = uint32_t{board->u8LayerID} | uint32_t{board->u8Rev} << 8 |
                              uint32_t{board->u16AdareaID} << 16;
    tagGBITMAP *background = gp_SignPicture(roadWord, board->unMeshID, board->unPicture, kDrawKindBackground, w, h);
    if (background != nullptr) {
        tagGGIATTR attr = FrameAttr();
        GGI_DrawBitmap(&attr, background, &dst, nullptr, 1);
        if (g_pstMapGuide != nullptr) {
            g_pstMapGuide->stState.bSignPostDrawn = 1;
        }
    }
    tagGBITMAP *arrow = gp_SignPicture(board->aunWord[0], board->aunWord[1], board->unLast, kDrawKindArrow, w, h);
    if (arrow == nullptr) {
        return 0;
    }
    tagGGIATTR attr = FrameAttr();
    const tagGRECT src = {0, 0, arrow->nWidth - 1, arrow->nHeight - 1};
    GGI_DrawBitmap(&attr, arrow, &dst, &src, 1);
    return 1;
}

} // namespace

int32_t MAPGUD_DrawSignPost(void *mapObj, void *posts, int32_t count)
{
    if (g_pstMapGuide != nullptr) {
        g_pstMapGuide->stState.bSignPostDrawn = 0;
    }
    if (posts == nullptr || count < 1 || g_pstViewData == nullptr) {
        return 0;
    }
    const auto *board = static_cast<const tagVMSIGNBOARD *>(posts);
    if (Param(G_MAP_PLAIN_MODE) == 1 || MAPPARAM_GetMapViewMoveStatus(mapObj) == 1 ||
        board->nDistance > kSignPostRange || g_pstViewData->stFrame.bZoomVisible == 1 ||
        MAPVIEW_NeedDrawZoomSignGuide(kExclusionSignPost) != 1) {
        return 0;
    }
    if (MAPGUD_DrawOneSignPost(board) == 1) {
        g_pstViewData->stFrame.bSignPostDrawn = 1;
    }
    return 0;
}

int32_t MAPGUD_DrawGuidePost(void *mapObj, void *records, int32_t count)
{
    if (records == nullptr || count < 1 || MAPPARAM_GetMapViewMoveStatus(mapObj) == 1 ||
        MAPPARAM_GetVMMapParam(kSlotGuidePost) == 0 || Param(G_GUIDE_HAS_ROUTE) == 0 ||
        MAPVIEW_NeedDrawZoomSignGuide(kExclusionGuidePost) != 1) {
        return 0;
    }
    const auto *posts = static_cast<const tagVMGUIDEPOST *>(records);
    count = std::min(count, kMaxPosts);
    const int32_t language = Param(G_SYS_LANGUAGE);
    const tagGRECT panel = RectParam(G_HRECT_GUIDEPOST, nullptr);
    if (panel.left <= 0 && panel.top <= 0 && panel.right <= 0 && panel.bottom <= 0) {
        return 0;
    }
    PostLayout layout;
    if (MAPGUD_GetGudPostRectInfo(posts, count, language, &layout) != 0) {
        return 0;
    }
    tagGBITMAP *board = Picture(layout.pictureId);
    if (board == nullptr) {
        return 0;
    }
    tagGGIATTR attr = FrameAttr();
    const tagGFRECT dst = {static_cast<float>(panel.left), static_cast<float>(panel.top),
                           static_cast<float>(panel.right + 1), static_cast<float>(panel.bottom + 1)};
    GGI_DrawBitmap(&attr, board, &dst, nullptr, 1);
    const int32_t base = language == kEnglish ? kEnglishStyleBase : 0;
    MAPGUD_DrawGudPostIcon(posts, count, layout, language);
    MAPGUD_DrawGudPostNames(posts, count, layout, base);
    MAPGUD_DrawGudPostTime(posts, count, layout, base);
    MAPGUD_DrawGudPostDis(posts, count, layout, base);
    MAPGUD_DrawGudPostExitNum(posts[0], layout, base);
    if (posts[0].nType == kServiceKind && layout.serviceAllowed == 1) {
        MAPGUD_DrawGudPostSerIcon(posts[0].unValue, layout);
    }
    return 0;
}
