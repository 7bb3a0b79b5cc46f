/*
 * Label placement (see maplabel.h): the label list, font sizes, the greedy
 * point-label placement with its overlap relations and evictions, the
 * layout of POI names, road names at one point and the road-name reuse of
 * the label buffer.
 */
#include "Engine/map/module/maplabel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/data/roadcodes.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"

namespace {

/* Entry of the font-size table that serves every label of the junction zoom. */
constexpr int32_t kJunctionFontEntry = 150;
/* Large types placed without spacing (41-45) and dropped instead of being
 * shown without text (41-51). */
constexpr int32_t kNoSpacingFirst = 41;
constexpr int32_t kNoSpacingLast = 45;
constexpr int32_t kMarkFirst = 41;
constexpr int32_t kMarkLast = 51;
/* Text labels of types below this are raised at scale values from 5,000. */
constexpr int32_t kRaisedTypes = 30;
constexpr int32_t kRaisedScale = 5000;
/* cPoiFlags bit 1: text labels above their point. */
constexpr uint8_t kTextAbove = 0x02;
/* Road names of label types 96 and 97 need scale value 200. */
constexpr int32_t kNoTypeFirst = 96;
constexpr int32_t kNoTypeLast = 97;
constexpr int32_t kNoTypeScale = 200;
/* Text layout: widths in 1/1024 of the font height; CJK two-line limit 7 W
 * with more than 7 units; words: at most 48 units and 19 spaces, 8 W plus a
 * space per line. */
constexpr int32_t kWidthUnit = 1024;
constexpr int32_t kCjkUnits = 7;
constexpr int32_t kCjkWidths = 7;
constexpr int32_t kMinSecondLine = 2;
constexpr int32_t kWordMaxUnits = 48;
constexpr int32_t kWordMaxSpaces = 20;
constexpr int32_t kWordLineWidths = 8;
constexpr int32_t kWordLastWidths = 7;
constexpr int32_t kMaxBreaks = 3;
constexpr GCHAR kSpace = 0x20;
/* A road number is shown on one shield along a stretch of its road of this
 * many pixels: the shields of one number stand at least this far apart on
 * the screen (the way along the road is never shorter). */
constexpr float kShieldRepeatPixels = 300.0f;
/* The car's marker around the screen point where the view draws the map
 * centre (the car while it is followed): the car pictures are at most 40 x
 * 40 pixels, the model of the 3D view 20 x 40; no shield covers it. */
constexpr float kCarMarkerHalf = 24.0f;
constexpr GCHAR kLatinFirst = 65;
constexpr GCHAR kLatinLast = 122;
constexpr GCHAR kAscii = 128;
constexpr double kPi = 3.14159265358979323846;

GMAPLABELTRACE s_trace = nullptr;
void *s_traceContext = nullptr;

tagGMAPOBJ *Obj(void *mapObj) { return scene_Obj(mapObj); }
const tagGMAPPARAMS *P() { return g_pstMapParams; }
int32_t DefaultFont() { return P() != nullptr && P()->nLabelTextSize > 0 ? P()->nLabelTextSize : 18; }

tagGLABELBUF *Buf(tagGMAPOBJ *o) { return o != nullptr ? static_cast<tagGLABELBUF *>(o->pPoiCache) : nullptr; }

bool ZoomState(const tagGLABELBUF *b)
{
    return b != nullptr && (b->nState == GMAP_LABELBUF_ZOOM_IN || b->nState == GMAP_LABELBUF_ZOOM_OUT);
}

int32_t FlatPitch(const tagGMAPOBJ *o) { return scene_Trunc(std::floor(o->fPitchAngle + 0.01f + 0.5f)); }

/* Width of a character in 1/1024 of the font height: Latin letters with
 * diacritics that of their plain letter, other codes of 128 and above entry 0. */
int32_t CharWidth(GCHAR c)
{
    const tagGMAPPARAMS *p = P();
    const int32_t *w = p != nullptr ? p->anAsciiWidth : nullptr;
    if (w == nullptr) {
        return kWidthUnit;
    }
    const GCHAR base = maplabel_LatinBase(c);
    return base != 0 ? w[base] : w[0];
}

bool Wide(GCHAR c) { return maplabel_LatinBase(c) == 0; }
bool Letter(GCHAR c)
{
    const GCHAR base = maplabel_LatinBase(c);
    return base >= kLatinFirst && base <= kLatinLast;
}

/* Plain letters of the Latin-1 letters U+00C0 to U+00FF ('\0': not a letter)
 * and of Latin Extended-A, U+0100 to U+017F. */
constexpr GCHAR kLatin1First = 0xC0;
constexpr GCHAR kExtAFirst = 0x100;
constexpr GCHAR kExtALast = 0x17F;
constexpr char kLatin1Base[] = "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYPsaaaaaaaceeeeiiiidnooooo\0ouuuuypy";
constexpr char kExtABase[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSs"
                             "TtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof(kLatin1Base) - 1 == kExtAFirst - kLatin1First, "one letter per Latin-1 code");
static_assert(sizeof(kExtABase) - 1 == kExtALast - kExtAFirst + 1, "one letter per Latin Extended-A code");
/* The pinyin letters of Latin Extended-B, U+01CD to U+01DC (caron and
 * diaeresis forms), and the other Latin letters of GBK's pinyin row. */
constexpr GCHAR kPinyinFirst = 0x1CD;
constexpr GCHAR kPinyinLast = 0x1DC;
constexpr char kPinyinBase[] = "AaIiOoUuUuUuUuUu";
static_assert(sizeof(kPinyinBase) - 1 == kPinyinLast - kPinyinFirst + 1, "one letter per pinyin code");
struct LatinLetter {
    GCHAR code;
    char base;
};
constexpr LatinLetter kOtherLatin[] = {{0x1F8, 'N'}, {0x1F9, 'n'}, {0x251, 'a'}, {0x261, 'g'}, {0x1E3E, 'M'}, {0x1E3F, 'm'}};

}  // namespace

int32_t maplabel_OnScreen(const float *rect, void *mapObj)
{
    const tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr || rect == nullptr) {
        return 0;
    }
    const tagGRECT &s = o->stScreenRect;
    return rect[0] >= static_cast<float>(s.left) && rect[1] >= static_cast<float>(s.top) &&
                   rect[2] <= static_cast<float>(s.right) && rect[3] <= static_cast<float>(s.bottom)
               ? 1
               : 0;
}

GCHAR maplabel_LatinBase(GCHAR c)
{
    if (c < kAscii) {
        return c;
    }
    if (c >= kLatin1First && c < kExtAFirst) {
        return static_cast<GCHAR>(kLatin1Base[c - kLatin1First]);
    }
    if (c >= kExtAFirst && c <= kExtALast) {
        return static_cast<GCHAR>(kExtABase[c - kExtAFirst]);
    }
    if (c >= kPinyinFirst && c <= kPinyinLast) {
        return static_cast<GCHAR>(kPinyinBase[c - kPinyinFirst]);
    }
    for (const LatinLetter &l : kOtherLatin) {
        if (l.code == c) {
            return static_cast<GCHAR>(l.base);
        }
    }
    return 0;
}

namespace {

int32_t Pixels(int64_t widthSum, int32_t fontH) { return static_cast<int32_t>(widthSum * fontH / kWidthUnit); }

bool Overlap(const float *a, const float *b, float m)
{
    return a[0] <= b[2] + m && a[2] >= b[0] - m && a[1] <= b[3] + m && a[3] >= b[1] - m;
}

bool HasIcon(const tagGPOINTTEXT &l) { return l.s16Placement != GMAP_PLACE_TEXT_CENTRED && l.s16Placement != GMAP_PLACE_TEXT; }
bool HasText(const tagGPOINTTEXT &l) { return l.s16Placement != GMAP_PLACE_ICON; }

/* Removes the group [first, last] from the list and moves the labels behind it forward. */
void RemoveGroup(tagGLABELLIST &list, int32_t first, int32_t last)
{
    const int32_t n = list.nCount;
    first = std::clamp(first, 0, n);
    last = std::clamp(last, first - 1, n - 1);
    const int32_t size = last - first + 1;
    if (size <= 0) {
        return;
    }
    for (int32_t i = last + 1; i < n; ++i) {
        tagGPOINTTEXT &l = list.astLabels[i - size];
        l = list.astLabels[i];
        l.s16GroupFirst = static_cast<int16_t>(l.s16GroupFirst - size);
        l.s16GroupLast = static_cast<int16_t>(l.s16GroupLast - size);
    }
    list.nCount = static_cast<int16_t>(n - size);
}

void Append(tagGLABELLIST &list, const tagGPOINTTEXT &label)
{
    list.astLabels[list.nCount] = label;
    maplabel_Trace(GMAP_TRACE_PLACED, &list.astLabels[list.nCount], list.nCount, -1);
    ++list.nCount;
}

bool Shield(const tagGPOINTTEXT &l)
{
    return l.u8LabelType >= navi::roadcodes::kShieldKindFirst && l.u8LabelType <= navi::roadcodes::kShieldKindLast &&
           (l.u8LabelKind & GMAP_LABEL_ROAD_BIT) == 0 && l.nTextLen > 0;
}

/* A shield on the car, or one whose number is already shown on a shield
 * nearer than kShieldRepeatPixels (centres of the text rectangles). */
bool ShieldNotWanted(const tagGPOINTTEXT &label, const tagGMAPOBJ &o, const tagGLABELLIST &list)
{
    const float *r = label.afTextRect;
    const float cx = o.fScreenCenterX;
    const float cy = o.fScreenCenterY;
    if (r[0] <= cx + kCarMarkerHalf && r[2] >= cx - kCarMarkerHalf && r[1] <= cy + kCarMarkerHalf &&
        r[3] >= cy - kCarMarkerHalf) {
        return true;
    }
    const float x = (r[0] + r[2]) / 2;
    const float y = (r[1] + r[3]) / 2;
    const GCHAR *text = maplabel_Text(&label);
    for (int32_t i = 0; i < list.nCount; ++i) {
        const tagGPOINTTEXT &other = list.astLabels[i];
        const GCHAR *t = maplabel_Text(&other);
        if (!Shield(other) || other.nTextLen != label.nTextLen || t == nullptr || text == nullptr ||
            std::memcmp(t, text, static_cast<size_t>(label.nTextLen) * sizeof(GCHAR)) != 0) {
            continue;
        }
        const float *q = other.afTextRect;
        if (std::hypot((q[0] + q[2]) / 2 - x, (q[1] + q[3]) / 2 - y) < kShieldRepeatPixels) {
            return true;
        }
    }
    return false;
}

void Refuse(const tagGPOINTTEXT &label, int32_t blocker)
{
    maplabel_Trace(GMAP_TRACE_REFUSED, &label, -1, blocker);
}

}  // namespace

void maplabel_SetTrace(GMAPLABELTRACE trace, void *context)
{
    s_trace = trace;
    s_traceContext = context;
}

void maplabel_Trace(int32_t event, const tagGPOINTTEXT *label, int32_t at, int32_t other)
{
    if (s_trace != nullptr) {
        s_trace(s_traceContext, event, label, at, other);
    }
}

void maplabel_Init(void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o != nullptr) {
        o->stLabels.nCount = 0;
        o->stShownNames.nCount = 0;
    }
}

int32_t maplabel_Spacing(void)
{
    const tagGMAPPARAMS *p = P();
    switch (p != nullptr ? p->cLabelDensity : -1) {
    case 0: return GMAP_SPACING_0;
    case 1: return GMAP_SPACING_1;
    case 2: return GMAP_SPACING_2;
    default: return 0;
    }
}

void maplabel_PreTextInfo(tagGPOINTTEXT *label)
{
    if (label != nullptr) {
        label->s16Spacing = static_cast<int16_t>(maplabel_Spacing());
    }
}

int32_t maplable_GetFontSize(int32_t labelType, void *mapObj)
{
    const tagGMAPPARAMS *p = P();
    const tagGMAPOBJ *o = Obj(mapObj);
    if (p == nullptr) {
        return DefaultFont();
    }
    int32_t v = 0;
    if (o != nullptr && o->eViewType == GSCENE_VIEW_JUNCTION_ZOOM) {
        v = p->anTextSizeByClass[kJunctionFontEntry];
    } else if (labelType >= 0 && labelType < GMAP_TEXT_SIZES) {
        v = p->anTextSizeByClass[labelType];
    }
    return v < 1 ? DefaultFont() : v;
}

const GCHAR *maplabel_Text(const tagGPOINTTEXT *label)
{
    if (label == nullptr || label->nTextLen <= 0) {
        return nullptr;
    }
    return label->pText != nullptr ? label->pText : label->aszInline;
}

void maplable_PointTextInit(tagGPOINTTEXT *label, int32_t angle, const tagGPOINT *pos, const GCHAR *text,
                            int32_t units, void *mapObj)
{
    if (label == nullptr) {
        return;
    }
    const int32_t type = label->nType;
    const int32_t font = maplable_GetFontSize(type, mapObj);
    label->u8LabelType = static_cast<uint8_t>(type);
    label->u8Spare = 0;
    label->s16Angle = static_cast<int16_t>(angle);
    label->s16LineBreaks = 0;
    label->stPos = pos != nullptr ? *pos : tagGPOINT{0, 0, 0};
    std::memset(label->aucPoiKey, 0, sizeof(label->aucPoiKey));
    label->nIconId = 0;
    std::memset(label->aszInline, 0, sizeof(label->aszInline));
    units = std::clamp(units, 0, 4);
    for (int32_t i = 0; i < units && text != nullptr; ++i) {
        label->aszInline[i] = text[i];
    }
    label->pText = nullptr;
    label->nTextLen = 1;
    label->s16Spacing = static_cast<int16_t>(maplabel_Spacing());
    label->s16FontW = static_cast<int16_t>(font);
    label->s16FontH = static_cast<int16_t>(font);
    label->s16Placement = GMAP_PLACE_TEXT;
    label->s16IconW = 0;
    label->s16IconH = 0;
    label->s16GroupFirst = 0;
    label->s16GroupLast = 0;
    label->s16Priority = GMAP_PRIORITY_OUTSIDE;
    std::memset(label->afIconRect, 0, sizeof(label->afIconRect));
    std::memset(label->afTextRect, 0, sizeof(label->afTextRect));
}

/* ---- Text layout -------------------------------------------------------------------------- */

int32_t maplabel_LayoutPointText(const tagGPOINTTEXT *label, tagGTEXTLAYOUT *layout)
{
    const GCHAR *text = maplabel_Text(label);
    if (layout == nullptr || text == nullptr) {
        return GMAP_FAIL;
    }
    const int32_t n = label->nTextLen;
    const int32_t fontH = label->s16FontH;
    const int32_t fontW = label->s16FontW;
    *layout = {1, 0, 0, 0, fontH, n};
    const int64_t wide = CharWidth(kAscii);  // W, in width units
    bool hasWide = false;
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        hasWide = hasWide || Wide(text[i]);
        total += CharWidth(text[i]);
    }
    const bool words = (P() != nullptr && P()->cLanguage == 1) || !hasWide;
    if (!words) {
        /* Ideographs: one line, or two lines split near the middle. */
        layout->nWidth = n * fontW;
        if (n > kCjkUnits && total > kCjkWidths * wide) {
            int64_t run = 0;
            int32_t brk = n;
            for (int32_t i = 0; i < n; ++i) {
                run += CharWidth(text[i]);
                if (2 * run > total) {
                    brk = i + 1;
                    break;
                }
            }
            while (brk < n && Letter(text[brk - 1]) && Letter(text[brk])) {
                ++brk;
            }
            if (n - brk > kMinSecondLine) {
                int64_t first = 0;
                for (int32_t i = 0; i < brk; ++i) first += CharWidth(text[i]);
                layout->nLines = 2;
                layout->nStart2 = brk;
                layout->nWidth = std::max(Pixels(first, fontH), Pixels(total - first, fontH));
                layout->nHeight = 2 * fontH;
            }
        }
        return 0;
    }
    /* Words. */
    int32_t spaces = 0;
    for (int32_t i = 0; i < n; ++i) spaces += text[i] == kSpace ? 1 : 0;
    if (n > kWordMaxUnits || spaces >= kWordMaxSpaces) {
        *layout = {1, 0, 0, 0, 0, 0};
        return 0;
    }
    const int64_t limit = kWordLineWidths * wide + CharWidth(kSpace);
    int32_t breaks[kMaxBreaks + 1];
    int32_t nb = 0;
    int32_t lineStart = 0;
    int32_t prevSpace = -1;  // the last space of the current line
    int64_t sum = 0;         // widths from the line start to the character before i
    for (int32_t i = 0; i < n && nb < kMaxBreaks; ++i) {
        if (text[i] == kSpace && sum > limit) {
            /* Break at the previous space (at this one when it is the line's first). */
            const int32_t at = prevSpace >= lineStart ? prevSpace : i;
            breaks[nb++] = at + 1;
            lineStart = at + 1;
            prevSpace = at == i ? -1 : i;
            sum = 0;
            for (int32_t k = lineStart; k < i; ++k) sum += CharWidth(text[k]);
            if (at == i) {
                continue;
            }
        } else if (text[i] == kSpace) {
            prevSpace = i;
        }
        sum += CharWidth(text[i]);
    }
    /* A long last line gets a break at its last space. */
    int64_t last = 0;
    int32_t lastSpace = -1;
    const int32_t from = nb > 0 ? breaks[nb - 1] : 0;
    for (int32_t i = from; i < n; ++i) {
        last += CharWidth(text[i]);
        if (text[i] == kSpace) lastSpace = i;
    }
    if (last > kWordLastWidths * wide && nb < kMaxBreaks && lastSpace > from) {
        breaks[nb++] = lastSpace + 1;
    }
    nb = std::min(nb, 2);
    if (nb == 1) {
        /* Balance: the last word of the first line goes down while the second
         * line holds fewer characters than half of the first. */
        while (2 * (n - breaks[0]) < breaks[0]) {
            int32_t back = -1;
            for (int32_t k = breaks[0] - 2; k > 0; --k) {
                if (text[k] == kSpace) {
                    back = k;
                    break;
                }
            }
            if (back < 0) break;
            breaks[0] = back + 1;
        }
    }
    int32_t starts[4] = {0, nb > 0 ? breaks[0] : n, nb > 1 ? breaks[1] : n, n};
    int32_t widest = 0;
    for (int32_t l = 0; l <= nb; ++l) {
        const int32_t end = l == nb ? n : starts[l + 1];
        int64_t w = 0;
        for (int32_t i = starts[l]; i < end; ++i) w += CharWidth(text[i]);
        widest = std::max(widest, Pixels(w, fontH));
    }
    layout->nLines = nb + 1;
    layout->nStart2 = nb > 0 ? breaks[0] : 0;
    layout->nStart3 = nb > 1 ? breaks[1] : 0;
    layout->nWidth = widest;
    layout->nHeight = (nb + 1) * fontH;
    return 0;
}

int32_t maplabel_RelationPointText(const tagGPOINTTEXT *a, const tagGPOINTTEXT *b, float m)
{
    if (a == nullptr || b == nullptr) {
        return GMAP_REL_NONE;
    }
    const bool ai = HasIcon(*a);
    const bool at = HasText(*a);
    const bool bi = HasIcon(*b);
    const bool bt = HasText(*b);
    if (ai && bi && Overlap(a->afIconRect, b->afIconRect, 0.0f)) return GMAP_REL_ICON_ICON;
    if (ai && bt && Overlap(a->afIconRect, b->afTextRect, m)) return GMAP_REL_ICON_TEXT;
    if (at && bi && Overlap(a->afTextRect, b->afIconRect, m)) return GMAP_REL_TEXT_ICON;
    if (at && bt && Overlap(a->afTextRect, b->afTextRect, m)) return GMAP_REL_TEXT_TEXT;
    return GMAP_REL_NONE;
}

/* ---- Point-label placement ---------------------------------------------------------------- */

int32_t maplabel_AutoPoint(tagGPOINTTEXT *label, int32_t n, int32_t start, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    const tagGMAPPARAMS *p = P();
    if (label == nullptr || o == nullptr || p == nullptr) {
        return GMAP_FAIL;
    }
    tagGLABELLIST &list = o->stLabels;
    const int32_t def = DefaultFont();
    /* 1. The position against the view, with a margin by the label's size. */
    int64_t margin = o->nClipMargin;
    if (label->nTextLen > 0) {
        const int64_t prod = int64_t{label->nTextLen} * label->s16FontW;
        if (prod < 4 * def) {
            margin = margin * prod / (4 * def);
        }
    } else {
        margin = margin * std::max(label->s16IconW, label->s16IconH) / (4 * def);
    }
    if (map2d_RectClipEx(label->stPos.x, label->stPos.y, o, static_cast<int32_t>(margin)) == GMAP_NOT_VISIBLE &&
        n == 1) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    /* 2.-3. Spacing and the forced labels of the far scales. */
    const int32_t spacing =
        label->u8LabelType >= kNoSpacingFirst && label->u8LabelType <= kNoSpacingLast ? 0 : label->s16Spacing;
    const tagGLABELBUF *buf = Buf(o);
    if (o->stModule.nLabelScale >= GMAP_FORCE_SCALE && !ZoomState(buf)) {
        label->s16Forced = 1;
    }
    /* 4. Something to show, on the screen, below the horizon. */
    label->stPlaced = label->stPos;
    if (label->nTextLen <= 0 && (label->s16IconW <= 0 || label->s16IconH <= 0) && label->nType != 0) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    float sx = 0.0f;
    float sy = 0.0f;
    if (pub_ConvertCoordEx(label->stPos.x, label->stPos.y, &sx, &sy, o) != 0) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    if (FlatPitch(o) != 90 && sy < static_cast<float>(o->stTrap.nHorizonRow)) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    /* 5. The group. */
    label->s16GroupFirst = static_cast<int16_t>(start);
    label->s16GroupLast = static_cast<int16_t>(start + n - 1);
    /* 6. The text block. */
    float tw = 0.0f;
    float th = 0.0f;
    float layoutH = 0.0f;
    if (label->nTextLen > 1) {
        tagGTEXTLAYOUT lay{};
        maplabel_LayoutPointText(label, &lay);
        if (lay.nTextLen == 0) {
            label->nTextLen = 0;
            label->pText = nullptr;
        } else {
            label->s16LineBreaks =
                static_cast<int16_t>((label->s16LineBreaks & 0xC000) | ((lay.nStart2 & 0x3F) << 8) | (lay.nStart3 & 0xFF));
        }
        tw = static_cast<float>(lay.nWidth);
        th = static_cast<float>(lay.nHeight);
        layoutH = th;
        const int32_t angle = label->s16Angle;
        if (label->nTextLen > 0 && angle != 0 && angle != 180) {
            const double a = angle * kPi / 180.0;
            const double c = std::fabs(std::cos(a));
            const double s = std::fabs(std::sin(a));
            const double w2 = tw * c + th * s + 1.0;
            const double h2 = th * c + tw * s + 1.0;
            tw = static_cast<float>(w2);
            th = static_cast<float>(h2);
        }
    } else if (label->nTextLen == 1) {
        tw = label->s16FontW;
        th = label->s16FontH;
        layoutH = th;
    }
    /* 7. The rectangles. */
    const float iw = label->s16IconW;
    const float ih = label->s16IconH;
    const bool text = label->nTextLen > 0;
    const bool icon = label->s16IconW > 0 && label->s16IconH > 0;
    if (text && icon) {
        const float ir[4] = {sx - iw / 2, sy - ih / 2, sx + iw / 2, sy + ih / 2};
        std::memcpy(label->afIconRect, ir, sizeof(ir));
        const float tr[4] = {sx - tw / 2, sy + ih / 2, sx + tw / 2, sy + ih / 2 + th};
        std::memcpy(label->afTextRect, tr, sizeof(tr));
        label->s16Placement = GMAP_PLACE_ICON_TEXT;
    } else if (text) {
        std::memset(label->afIconRect, 0, sizeof(label->afIconRect));
        float tr[4] = {sx - tw / 2, sy - th / 2, sx + tw / 2, sy + th / 2};
        const bool raise = ((p->cPoiFlags & kTextAbove) != 0 && label->s16Placement == GMAP_PLACE_TEXT) ||
                           (label->nType < kRaisedTypes && o->stModule.nLabelScale >= kRaisedScale);
        if (raise) {
            tr[1] -= layoutH / 2 + label->s16FontH;
            tr[3] -= layoutH / 2;
        } else {
            label->s16Placement = GMAP_PLACE_TEXT_CENTRED;
        }
        std::memcpy(label->afTextRect, tr, sizeof(tr));
    } else {
        std::memset(label->afTextRect, 0, sizeof(label->afTextRect));
        if (label->u8LabelKind == GMAP_LABEL_TEXT_ONLY) {
            std::memset(label->afIconRect, 0, sizeof(label->afIconRect));
        } else {
            float w = iw;
            float h = ih;
            if (label->u8LabelKind == GMAP_LABEL_POI_DEFAULT_ICON) {
                w = h = GMAP_DEFAULT_ICON_SIZE;
                label->s16IconW = label->s16IconH = GMAP_DEFAULT_ICON_SIZE;
            }
            const float ir[4] = {sx - w / 2, sy - h / 2, sx + w / 2, sy + h / 2};
            std::memcpy(label->afIconRect, ir, sizeof(ir));
        }
        label->s16Placement = GMAP_PLACE_ICON;
    }
    /* Road names are shown whole on the screen: the clip margin of step 1
     * lets a label stand partly outside the view, which suits a POI (its
     * icon and most of its name show) but leaves a road name unreadable, so
     * a road name with any part off the screen is refused. */
    if ((label->u8LabelKind & GMAP_LABEL_ROAD_BIT) != 0 && text && maplabel_OnScreen(label->afTextRect, o) == 0) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    if (Shield(*label) && ShieldNotWanted(*label, *o, list)) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    /* 8. A forced label goes on the list without a test (a full list refuses). */
    if (label->s16Forced != 0) {
        if (list.nCount >= GMAP_LABEL_MAX) {
            Refuse(*label, -1);
            return GMAP_FAIL;
        }
        Append(list, *label);
        return 0;
    }
    /* 9. Against every label placed before this label's own group: first the
     * labels it loses to (a higher or equal priority, or forced), which
     * refuse it or take its text; then the weaker labels that its final
     * rectangles overlap leave the list, whole groups at a time. Deciding
     * the losses first means that nothing is evicted for a label that is
     * refused after all, or for a text that it then drops. */
    const float m = static_cast<float>(spacing + (label->u8LabelKind == GMAP_LABEL_ROAD_AT_POINT ? def : 0));
    const auto own = [&](int32_t i) { return n > 1 && i >= label->s16GroupFirst && i <= label->s16GroupLast; };
    const auto losesTo = [&](const tagGPOINTTEXT &other) {
        return label->s16Priority <= other.s16Priority || other.s16Forced != 0;
    };
    for (int32_t i = 0; i < list.nCount; ++i) {
        const tagGPOINTTEXT &other = list.astLabels[i];
        if (own(i) || !losesTo(other)) {
            continue;
        }
        const int32_t rel = maplabel_RelationPointText(label, &other, m);
        if (rel == GMAP_REL_NONE) {
            continue;
        }
        if ((label->u8LabelType >= kMarkFirst && label->u8LabelType <= kMarkLast) ||
            label->s16Placement != GMAP_PLACE_ICON_TEXT || rel == GMAP_REL_ICON_ICON || rel == GMAP_REL_ICON_TEXT) {
            Refuse(*label, i);
            return GMAP_FAIL;
        }
        maplabel_Trace(GMAP_TRACE_TEXT_DROPPED, label, -1, i);
        label->s16Placement = GMAP_PLACE_ICON;
        label->nTextLen = 0;
        label->pText = nullptr;
        std::memset(label->afTextRect, 0, sizeof(label->afTextRect));
    }
    for (int32_t i = 0; i < list.nCount;) {
        const tagGPOINTTEXT &other = list.astLabels[i];
        if (own(i) || losesTo(other) || maplabel_RelationPointText(label, &other, m) == GMAP_REL_NONE) {
            ++i;
            continue;
        }
        /* The new label wins: the other label's whole group leaves. */
        const int32_t first = std::clamp<int32_t>(other.s16GroupFirst, 0, i);
        const int32_t last = std::clamp<int32_t>(other.s16GroupLast, i, list.nCount - 1);
        maplabel_Trace(GMAP_TRACE_EVICTED, label, first, last);
        const int32_t size = last - first + 1;
        RemoveGroup(list, first, last);
        if (label->s16GroupFirst > last) {
            label->s16GroupFirst = static_cast<int16_t>(label->s16GroupFirst - size);
            label->s16GroupLast = static_cast<int16_t>(label->s16GroupLast - size);
        }
        i = first;
    }
    /* 10. Placed, unless the list is full: it counts at most GMAP_LABEL_MAX
     * labels, and a further label is refused rather than written over the
     * last one. */
    if (list.nCount >= GMAP_LABEL_MAX) {
        Refuse(*label, -1);
        return GMAP_FAIL;
    }
    Append(list, *label);
    return 0;
}

/* ---- Road names at a point ------------------------------------------------------------------ */

int32_t maplable_ShowOneRoadName(tagGPOINTTEXT label, int32_t displayMode, void *mapObj)
{
    tagGMAPOBJ *o = Obj(mapObj);
    if (o == nullptr) {
        return GMAP_FAIL;
    }
    if (label.u8LabelType >= kNoTypeFirst && label.u8LabelType <= kNoTypeLast && o->stModule.nLabelScale < kNoTypeScale) {
        return GMAP_FAIL;
    }
    const int32_t start = o->stLabels.nCount;
    if (displayMode == 2 || FlatPitch(o) == 90) {
        return maplabel_AutoPoint(&label, 1, start, o);
    }
    tagGSHOWNNAMES &shown = o->stShownNames;
    const GCHAR *text = maplabel_Text(&label);
    const int32_t units = std::min(label.nTextLen, GMAP_SHOWN_NAME_UNITS - 1);
    for (int32_t k = 0; k < shown.nCount && text != nullptr; ++k) {
        if (std::memcmp(shown.aszNames[k], text, static_cast<size_t>(units) * sizeof(GCHAR)) == 0 &&
            shown.aszNames[k][units] == 0) {
            return GMAP_FAIL;
        }
    }
    if (shown.nCount >= GMAP_SHOWN_NAMES) {
        return GMAP_FAIL;
    }
    if (maplabel_AutoPoint(&label, 1, start, o) != 0) {
        return GMAP_FAIL;
    }
    GCHAR *slot = shown.aszNames[shown.nCount++];
    std::memset(slot, 0, GMAP_SHOWN_NAME_UNITS * sizeof(GCHAR));
    if (text != nullptr) {
        std::memcpy(slot, text, static_cast<size_t>(units) * sizeof(GCHAR));
    }
    return 0;
}

/* ---- Reuse of road-name labels ---------------------------------------------------------------- */

int32_t maplabel_LnName2Buf(void *mapObj, const tagGVAEOBJECTID *road, int32_t first, int32_t perGroup,
                            int32_t slot)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    if (o == nullptr || b == nullptr || road == nullptr || b->pCurrent == nullptr || slot < 0 ||
        slot >= GMAP_ROAD_SLOTS || first < 0) {
        return GMAP_FAIL;
    }
    tagGLABELARRAY &cur = *b->pCurrent;
    tagGLABELSLOT &s = b->u.astSlots[slot];
    const int32_t records = std::max(0, o->stLabels.nCount - first);
    if (records + cur.nCount >= GMAP_LABEL_RECORDS || (records == 0 && s.nFirst != 0)) {
        return GMAP_FAIL;
    }
    s.stRoad = *road;
    s.nFirst = cur.nCount;
    s.nPerGroup = perGroup;
    s.nRecords = records;
    for (int32_t i = 0; i < records; ++i) {
        cur.astLabels[cur.nCount + i] = o->stLabels.astLabels[first + i];
    }
    cur.nCount += records;
    return 0;
}

int32_t maplabel_FLnNameInBuf(void *mapObj, const tagGVAEOBJECTID *road, int32_t slot)
{
    tagGMAPOBJ *o = Obj(mapObj);
    tagGLABELBUF *b = Buf(o);
    if (o == nullptr || b == nullptr || road == nullptr || b->pCurrent == nullptr || b->pPrevious == nullptr ||
        slot < 0 || slot >= GMAP_ROAD_SLOTS) {
        return 0;
    }
    const tagGLABELSLOT &prev = b->astPrevSlots[slot];
    tagGLABELARRAY &cur = *b->pCurrent;
    const tagGLABELARRAY &old = *b->pPrevious;
    if (std::memcmp(&prev.stRoad, road, sizeof(*road)) != 0 || prev.nRecords <= 0 || prev.nFirst < 0 ||
        prev.nFirst + prev.nRecords > old.nCount || prev.nRecords + cur.nCount >= GMAP_LABEL_RECORDS) {
        return 0;
    }
    const int32_t per = std::max(1, prev.nPerGroup);
    for (int32_t g = 0; g < prev.nRecords; g += per) {
        const int32_t size = std::min(per, prev.nRecords - g);
        const int32_t before = o->stLabels.nCount;
        bool whole = true;
        for (int32_t k = 0; k < size; ++k) {
            tagGPOINTTEXT l = old.astLabels[prev.nFirst + g + k];
            l.stPos = l.stPlaced;
            if (maplabel_AutoPoint(&l, size, before, o) != 0) {
                whole = false;
                break;
            }
        }
        if (!whole && o->stLabels.nCount > before) {
            maplabel_Trace(GMAP_TRACE_WITHDRAWN, nullptr, before, o->stLabels.nCount - 1);
            RemoveGroup(o->stLabels, before, o->stLabels.nCount - 1);
        }
    }
    tagGLABELSLOT &s = b->u.astSlots[slot];
    s = prev;
    s.nFirst = cur.nCount;
    for (int32_t i = 0; i < prev.nRecords; ++i) {
        cur.astLabels[cur.nCount + i] = old.astLabels[prev.nFirst + i];
    }
    cur.nCount += prev.nRecords;
    return 1;
}
