// Writer of the guide route byte forms (guidebytes.h).
#include "tools/guidebytes/guidebytes.h"

#include <algorithm>
#include <cstdlib>

namespace navi::guidebytes {

namespace {

// Serialises a Route into two little-endian byte forms that share the route block, the journeys
// and the tail of each road. exBytes writes the compact form: the masks of the roads, headers
// holding just the fields the masks name, anchors, and points as 16-bit offsets from an anchor.
// plainBytes writes fixed 84-byte road records, then points as full 32-bit x, y and z. The "lie"
// fields replace a written count, mask, length or anchor list, so the output can disagree with the
// data that follows. Everything is appended in order, so the order of calls is the layout.
// sampleRoute builds a filled Route that either writer accepts.
class Out {
public:
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
    void raw(const uint8_t *p, size_t n) { b.insert(b.end(), p, p + n); }
    void id(const Id &k)
    {
        u8(k.layer);
        u8(k.rev);
        u16(k.area);
        u32(k.mesh);
        u32(k.object);
    }
    void box(const Box &r)
    {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    // A UTF-8 text in a zero-filled field, cut to the field's size.
    void text(const std::string &s, size_t field)
    {
        // The size counts bytes, not characters. A text that fills the field has no zero after it.
        const size_t n = std::min(s.size(), field);
        raw(reinterpret_cast<const uint8_t *>(s.data()), n);
        zeros(field - n);
    }
};

int32_t roadCount(const Route &r) { return r.lieRoadCount ? *r.lieRoadCount : static_cast<int32_t>(r.roads.size()); }
int32_t journeyCount(const Route &r)
{
    return r.lieJourneyCount ? *r.lieJourneyCount : static_cast<int32_t>(r.journeys.size());
}
// The real count is narrowed to 16 bits, so 65536 points are announced as 0 although every point
// is still written. The 8-bit counts wrap in the same way at 256.
uint16_t pointCount(const Road &r)
{
    return r.liePointCount ? *r.liePointCount : static_cast<uint16_t>(r.points.size());
}
uint8_t attrCount(const Road &r) { return r.lieAttrCount ? *r.lieAttrCount : static_cast<uint8_t>(r.attrs.size()); }

// Bytes 17-27 as written: byte 23 (index 6) is the attribute count.
std::array<uint8_t, 11> bytes17(const Road &r)
{
    // The caller's own value in slot 6 is always replaced. Since mask() reads this result too, bit
    // 0x0040 follows the announced attribute count, while bit 0x0200 follows the real list.
    std::array<uint8_t, 11> b = r.bytes17;
    b[6] = attrCount(r);
    return b;
}

// The 640-byte route block.
void routeBlock(Out &o, const Route &r)
{
    o.i32(roadCount(r));                      // 0
    o.i32(r.maxPoints);                       // 4
    o.box(r.rect);                            // 8
    o.raw(r.guideWork.data(), 100);           // 24
    o.i32(journeyCount(r));                   // 124
    o.u32(0);                                 // 128: journey records
    // The offsets noted here depend on seven points of 36 bytes each: 132 + 7 * 36 = 384. Adding a
    // field to a point would shift everything after it.
    for (const RoutePoint &p : r.points) {    // 132
        o.id(p.key);
        o.u32(p.sense);
        o.u32(p.position);
        o.i32(p.x);
        o.i32(p.y);
        o.i32(p.next);
        o.i32(p.rule);
    }
    for (const auto &pr : r.projections) {    // 384
        for (int32_t v : pr) o.i32(v);
    }
    o.i32(r.destSide);                        // 552
    for (int32_t v : r.roadIndex) o.i32(v);   // 556
    o.i32(r.flags);                           // 584
    o.i32(r.replan);                          // 588
    o.i32(r.traffic);                         // 592
    o.raw(r.option.data(), 8);                // 596
    o.zeros(28);                              // 604: route memory
    o.zeros(8);                               // 632
}

void journeys(Out &o, const Route &r)
{
    // The real journeys are written, whatever count the route block announced.
    for (const Journey &j : r.journeys) {
        o.id(j.id);
        o.i32(j.admin);
        o.i32(j.category);
        for (int32_t v : j.coord) o.i32(v);
        for (int32_t v : j.navi) o.i32(v);
        o.text(j.name, 96);
        o.text(j.address, 96);
        o.text(j.telephone, 48);
        o.text(j.town, 48);
    }
}

void record20(Out &o, const Record20 &r)
{
    o.u32(r.first);
    o.u32(r.second);
    o.id(r.id);
}

// A 20-byte header of counts and presence words comes first, then the optional second record, the
// lanes, the text, the item headers and the entries. The presence words follow the real content
// even when a count is overridden.
void guide(Out &o, const Guide &g)
{
    o.u8(g.lieItemCount ? *g.lieItemCount : static_cast<uint8_t>(g.items.size()));
    o.u8(g.lieLaneCount ? *g.lieLaneCount : static_cast<uint8_t>(g.lanes.size()));
    o.u8(g.lieTextLength ? *g.lieTextLength : static_cast<uint8_t>(g.text.size()));
    o.u8(g.spare);
    o.u32(g.second ? 1 : 0);
    o.u32(g.items.empty() ? 0 : 1);
    o.u32(g.lanes.empty() ? 0 : 1);
    o.u32(g.text.empty() ? 0 : 1);
    if (g.second) record20(o, *g.second);
    for (const Record20 &l : g.lanes) record20(o, l);
    o.raw(g.text.data(), g.text.size());
    for (const Item &it : g.items) {
        o.u8(it.flag);
        o.u8(it.value);
        o.u8(it.lieEntryCount ? *it.lieEntryCount : static_cast<uint8_t>(it.entries.size()));
        o.u8(it.spare);
        o.u32(it.word);
        o.u32(it.entries.empty() ? 0 : 1);
    }
    // Entries come in a second pass, after all the 12-byte item headers, in item order. A reader
    // splits them by the entry counts: with counts 2 and 0, both entries belong to the first item.
    for (const Item &it : g.items) {
        for (const auto &e : it.entries) {
            for (uint32_t w : e) o.u32(w);
        }
    }
}

// No length of the signs is written in either form, just whether there are any, so a reader must
// get it from elsewhere.
void tail(Out &o, const Road &d)
{
    o.raw(d.signs.data(), d.signs.size());
    for (uint16_t a : d.attrs) o.u16(a);
    if (d.guide) guide(o, *d.guide);
}

}  // namespace

// Tells which optional parts of a road are present. Bytes 26 and 27 have no bit, and exBytes
// leaves them out. In sampleRoute's road 0, bytes 19, 20, 21 and 23 are non-zero and set 0x0004,
// 0x0008, 0x0010 and 0x0040.
uint16_t mask(const Road &d)
{
    const std::array<uint8_t, 11> b = bytes17(d);   // b[k] is byte 17 + k
    uint16_t m = 0;
    if (d.direction != 0) m |= 0x0001;
    if (b[1] != 0) m |= 0x0002;    // byte 18
    if (b[2] != 0) m |= 0x0004;    // byte 19
    if (b[3] != 0) m |= 0x0008;    // byte 20
    if (b[4] != 0) m |= 0x0010;    // byte 21
    if (b[5] != 0) m |= 0x0020;    // byte 22
    if (b[6] != 0) m |= 0x0040;    // byte 23
    if (d.word36 != 0) m |= 0x0080;
    if (d.value28 != 0) m |= 0x0100;
    if (!d.attrs.empty()) m |= 0x0200;
    if (!d.points.empty()) m |= 0x0400;
    if (!d.signs.empty()) m |= 0x0800;
    if (d.marker != 0) m |= 0x1000;
    if (b[7] != 0) m |= 0x2000;    // byte 24
    if (b[8] != 0) m |= 0x4000;    // byte 25
    if (d.guide) m |= 0x8000;
    return m;
}

// Splits the points of all roads, taken as one sequence, into runs that stay within 32766 of the
// run's first point on both axes, so offsets fit 16 bits. With equal y, x values 0, 20000, 40000
// give anchors at 0 (end 2) and 40000 (end 3). The end is exclusive, and a route without points
// has no anchors.
std::vector<Anchor> anchors(const Route &route)
{
    std::vector<Anchor> out;
    int32_t running = 0;
    for (const Road &d : route.roads) {
        for (const Point &p : d.points) {
            if (out.empty() || std::llabs(int64_t{p.x} - out.back().x) > 32766 ||
                std::llabs(int64_t{p.y} - out.back().y) > 32766) {
                // The old run must be closed before the push, as back() then refers to the new
                // anchor.
                if (!out.empty()) out.back().end = running;
                out.push_back({p.x, p.y, 0});
            }
            ++running;
        }
    }
    if (!out.empty()) out.back().end = running;
    return out;
}

std::vector<uint8_t> exBytes(const Route &r)
{
    Out o;
    routeBlock(o, r);
    journeys(o, r);
    for (const Road &d : r.roads) o.u16(d.lieMask ? *d.lieMask : mask(d));
    for (const Road &d : r.roads) {
        // Must be the same mask as the one written above, or the header would not match it. An
        // overridden mask changes the header fields but not the points or the tail.
        const uint16_t m = d.lieMask ? *d.lieMask : mask(d);
        const std::array<uint8_t, 11> b = bytes17(d);
        o.id(d.key);
        if (m & 0x0001) o.u8(d.direction);
        for (int k = 0; k < 4; ++k) o.u8(b[k]);   // bytes 17-20, always
        // Bytes 18-20 can therefore appear twice. Road 0 of sampleRoute writes 1, 0, 0x24, 1 in
        // the fixed run and then 0x24, 1, 8, 2 here.
        for (int k = 1; k <= 6; ++k) {            // bytes 18-23 when their bit is set
            if (m & (0x0002u << (k - 1))) o.u8(b[k]);
        }
        if (m & 0x0080) o.i32(d.word36);
        if (m & 0x0100) o.i16(d.value28);
        o.u16(d.length);
        o.u16(pointCount(d));
        o.box(d.box);
        if (m & 0x1000) o.i32(d.marker);
        if (m & 0x2000) o.u8(b[7]);
        if (m & 0x4000) o.u8(b[8]);
    }
    const std::vector<Anchor> computed = anchors(r);
    const std::vector<Anchor> &as = r.lieAnchors ? *r.lieAnchors : computed;
    o.i32(r.lieAnchorCount ? *r.lieAnchorCount : static_cast<int32_t>(as.size()));
    for (const Anchor &a : as) {
        o.i32(a.x);
        o.i32(a.y);
        o.i32(a.end);
    }
    // Points against the anchor in force (the computed anchors: a lie about
    // the anchors does not change the deltas).
    size_t a = 0;
    // Counts points across roads exactly as anchors() does, and must not restart per road, because
    // the anchor ends are indexes into the whole sequence.
    int32_t running = 0;
    for (const Road &d : r.roads) {
        for (const Point &p : d.points) {
            while (a + 1 < computed.size() && running >= computed[a].end) ++a;
            o.i16(static_cast<int16_t>(p.x - computed[a].x));
            o.i16(static_cast<int16_t>(p.y - computed[a].y));
            ++running;
        }
        // Signs, attributes and guide follow directly after their own road's points, not after all
        // points.
        tail(o, d);
    }
    o.i32(r.lieNameLength ? *r.lieNameLength : static_cast<int32_t>(r.names.size()));
    o.raw(r.names.data(), r.names.size());
    return o.b;
}

std::vector<uint8_t> plainBytes(const Route &r)
{
    Out o;
    routeBlock(o, r);
    journeys(o, r);
    for (size_t i = 0; i < r.roads.size(); ++i) {
        const Road &d = r.roads[i];
        const std::array<uint8_t, 11> b = bytes17(d);
        o.id(d.key);                        // 0
        o.u32(d.unwritten);                 // 12
        o.u8(d.direction);                  // 16
        o.raw(b.data(), b.size());          // 17-27
        o.i16(d.value28);                   // 28
        o.u16(d.length);                    // 30
        o.u16(pointCount(d));               // 32
        o.u16(d.reserved34);                // 34
        o.i32(d.word36);                    // 36
        o.i32(d.marker);                    // 40
        // The words at 44-52 and 72-80 hold 1 or 0 for present or absent, not an offset or a
        // count.
        o.u32(d.attrs.empty() ? 0 : 1);     // 44
        o.u32(d.points.empty() ? 0 : 1);    // 48
        o.u32(d.signs.empty() ? 0 : 1);     // 52
        o.box(d.box);                       // 56
        o.u32(d.guide ? 1 : 0);             // 72
        o.u32(i + 1 < r.roads.size() ? 1 : 0);   // 76: next
        o.u32(i > 0 ? 1 : 0);               // 80: previous
    }
    for (const Road &d : r.roads) {
        for (const Point &p : d.points) {
            o.i32(p.x);
            o.i32(p.y);
            o.i32(p.z);
        }
        tail(o, d);
    }
    return o.b;
}

Route sampleRoute(int32_t roads, int32_t points, int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    Route r;
    r.maxPoints = points;
    for (int32_t j = 0; j < 7; ++j) {
        Journey jp;
        jp.id = {4, 0, 1, 1000u + static_cast<uint32_t>(j), 77u + static_cast<uint32_t>(j)};
        jp.admin = 440100;
        jp.coord = {x + j, y + j, 0};
        jp.navi = {x + j, y + j, 0};
        jp.name = "Stop " + std::to_string(j);
        jp.town = "Town";
        r.journeys.push_back(jp);
        r.points[static_cast<size_t>(j)].x = j == 0 || j == 6 ? x + j : 0;
        r.points[static_cast<size_t>(j)].y = j == 0 || j == 6 ? y + j : 0;
        // The first entry has no road before it and gets -1; the others name the last road.
        r.roadIndex[static_cast<size_t>(j)] = j == 0 ? -1 : roads - 1;
    }
    int32_t px = x, py = y;
    for (int32_t i = 0; i < roads; ++i) {
        Road d;
        d.key = {0, 0, 1, 7, 0x100u + static_cast<uint32_t>(i)};
        d.direction = static_cast<uint8_t>(i % 2);
        d.bytes17 = {1, static_cast<uint8_t>(i % 3), 0x24, 1, 8, 0, 0, static_cast<uint8_t>(i % 2), 0, 3, 0};
        d.length = static_cast<uint16_t>(10 * points);
        d.word36 = i % 2 ? 0 : 4711;
        d.marker = i == 0 && roads > 1 ? 86 : 0;
        Box b{px, py, px, py};
        for (int32_t k = 0; k < points; ++k) {
            // The first point of a road does not advance, so neighbouring roads share a point.
            // With x = 0, dx = 10 and three points each, road 0 has 0, 10, 20 and road 1 has 20,
            // 30, 40.
            if (k > 0) {
                px += dx;
                py += dy;
            }
            d.points.push_back({px, py, 0});
            b.left = std::min(b.left, px);
            b.right = std::max(b.right, px);
            // Top is the larger y and bottom the smaller.
            b.top = std::max(b.top, py);
            b.bottom = std::min(b.bottom, py);
        }
        d.box = b;
        d.signs.assign(static_cast<size_t>(points / 2), static_cast<uint8_t>(0x31 + i));
        // Even roads carry attributes and a guide, odd roads neither, so a sample of two or more
        // roads has mask bits 0x0040, 0x0200 and 0x8000 both set and clear.
        if (i % 2 == 0) {
            d.attrs = {0x11, static_cast<uint16_t>(0x4022 + i)};
            Guide g;
            g.spare = 2;
            g.second = Record20{9, 10, {4, 0, 1, 7, 99}};
            g.lanes = {Record20{1, 2, {4, 0, 1, 7, 5}}};
            g.text = {'a', 'b', 'c'};
            Item it1;
            it1.flag = 1;
            it1.word = 5;
            it1.entries = {{7u, 8u, 0u}, {9u, 10u, 0u}};
            Item it2;
            it2.flag = 2;
            g.items = {it1, it2};
            d.guide = g;
        }
        r.roads.push_back(d);
    }
    r.rect = {x, y + 1000, px + 1000, y};
    return r;
}

}  // namespace navi::guidebytes
