// The engine's phrases (GLanguages.dat), one row per index 0..161 in three
// languages: Simplified Chinese, English, Traditional Chinese. Guidance,
// bus, traffic, safety and map texts are composed from them; the comment of
// each row says where it is used. Rows that no engine text uses hold a
// neutral placeholder.
#include <cstddef>
#include <iterator>

#include "tools/configwriter/configwriter.h"

namespace navi::configwriter {
namespace {

// Turns a constant table with one row per phrase into one list per language, the shape
// encodeLanguages takes. The table is laid out by phrase and the file by language, so
// defaultPhrases transposes it, appending one text of each row to each list. A row's position is
// its phrase index and the numbers in the row comments are not checked, so rows may be reworded
// but not moved, dropped or inserted. The static assertion ties the row count to kPhraseCount, the
// same number writeConfigSet passes on as the records per language.
struct Phrase {
    // Like the other two columns this must not be null, because defaultPhrases builds a
    // std::string from it.
    const char *zh;
    const char *en;
    // As the last member it would become null without any error if a row gave only two texts, so
    // fill in all three for each row.
    const char *tw;
};

// Not the same as a missing phrase: an unused row is written as this text and zero bytes, while
// the records encodeLanguages pads with hold zero bytes alone.
constexpr const char *kUnused = "-";
// Expands to a complete row, one placeholder per language, so an unused index still takes its
// place: without row 2, "Walk " would slide from index 3 to 2. A further language column needs
// another entry here. The name is undefined again after the table.
#define UNUSED {kUnused, kUnused, kUnused}

// Texts are stored as they stand, with no trimming, so the spaces in pieces such as "Walk " and "
// m to " reach the file and are part of the phrase. Equal texts at different indexes are separate
// phrases and must not be merged: rows 1 and 37 agree in Chinese but read "Entering " and "onto"
// in English. Each text must fit a 260-byte record with its terminator, counted in UTF-8 bytes;
// the ten Chinese characters of row 119 take 30.
const Phrase kPhrases[] = {
    /* 0 */ {" ", " ", " "},                                  // word separator of spoken safety texts
    /* 1 */ {"进入", "Entering ", "進入"},                    // area announcement, before the area names
    /* 2 */ UNUSED,
    /* 3 */ {"步行", "Walk ", "步行"},                        // bus: walk to the first stop
    /* 4 */ {"米到", " m to ", "米到"},
    /* 5 */ {"上车", " and board", "上車"},
    /* 6 */ UNUSED, /* 7 */ UNUSED, /* 8 */ UNUSED, /* 9 */ UNUSED, /* 10 */ UNUSED, /* 11 */ UNUSED,
    /* 12 */ UNUSED, /* 13 */ UNUSED, /* 14 */ UNUSED, /* 15 */ UNUSED, /* 16 */ UNUSED, /* 17 */ UNUSED,
    /* 18 */ UNUSED, /* 19 */ UNUSED, /* 20 */ UNUSED, /* 21 */ UNUSED, /* 22 */ UNUSED, /* 23 */ UNUSED,
    /* 24 */ {"北", "north", "北"},                           // compass words of the start direction
    /* 25 */ {"东北", "northeast", "東北"},
    /* 26 */ {"东", "east", "東"},
    /* 27 */ {"东南", "southeast", "東南"},
    /* 28 */ {"南", "south", "南"},
    /* 29 */ {"西南", "southwest", "西南"},
    /* 30 */ {"西", "west", "西"},
    /* 31 */ {"西北", "northwest", "西北"},
    /* 32 */ UNUSED, /* 33 */ UNUSED,
    /* 34 */ {"行驶", "drive", "行駛"},                       // drive texts, before the distance
    /* 35 */ {"米", "m", "米"},                               // metres
    /* 36 */ {"到达终点", "to the destination", "到達終點"},  // bus: last walk
    /* 37 */ {"进入", "onto", "進入"},                        // before the road entered
    /* 38 */ {"沿", "along", "沿"},                           // before the road driven on
    /* 39 */ {"无名路", "Unnamed road", "無名路"},            // a road without a name
    /* 40 */ {"已重新规划路线", "Route recalculated", "已重新規劃路線"},  // spoken after a re-plan
    /* 41 */ {"在", "At ", "在"},                             // bus boarding; via-point entries
    /* 42 */ {"乘坐", "take ", "乘坐"},
    /* 43 */ {"路", " line", "路"},
    /* 44 */ {"站", " stop", "站"},
    /* 45 */ {"到达", "Arrive at ", "到達"},
    /* 46 */ {"下车，步行", ", get off and walk ", "下車，步行"},
    /* 47 */ {"前往", " to ", "前往"},
    /* 48 */ {"从起点向", "Head", "從起點向"},                // drive text from the start
    /* 49 */ {"出发", "and", "出發"},
    /* 50 */ {"向", "heading", "向"},
    /* 51 */ {"继续", "Continue", "繼續"},
    /* 52 */ UNUSED, /* 53 */ UNUSED,
    /* 54 */ {"特殊道路", "Special road", "特殊道路"},        // special road without a name
    /* 55 */ {"道路", "Road", "道路"},                        // a road name that counts as missing
    /* 56 */ {"起点", "Start", "起點"},                       // journey words
    /* 57 */ UNUSED,
    /* 58 */ {"途经点", "Waypoint", "途經點"},
    /* 59 */ {"到达", "Arrive at", "到達"},
    /* 60 */ {"目的地", "Destination", "目的地"},
    /* 61 */ {"左侧", "on the left", "左側"},                 // side of a way point
    /* 62 */ {"右侧", "on the right", "右側"},
    /* 63 */ {"后进入", "then onto", "後進入"},
    /* 64 */ {"后继续行驶", "then continue", "後繼續行駛"},
    /* 65 */ {"正前方", "straight ahead", "正前方"},           // direction of a traffic event
    /* 66 */ {"右前方", "ahead on the right", "右前方"},
    /* 67 */ {"左前方", "ahead on the left", "左前方"},
    /* 68 */ {"后方", "behind", "後方"},
    /* 69 */ {"左侧", "on the left", "左側"},
    /* 70 */ {"前方", "Ahead", "前方"},                       // ahead (traffic, safety)
    /* 71 */ {"发生事故", "accident", "發生事故"},            // traffic event kinds
    /* 72 */ {"事故已处理", "accident cleared", "事故已處理"},
    /* 73 */ {"道路施工", "road works", "道路施工"},
    /* 74 */ {"道路封闭", "road closed", "道路封閉"},
    /* 75 */ {"施工结束", "road works ended", "施工結束"},
    /* 76 */ {"交通管制", "traffic control", "交通管制"},
    /* 77 */ {"管制解除", "traffic control lifted", "管制解除"},
    /* 78 */ UNUSED,
    /* 79 */ {"拥堵", "congestion", "擁堵"},
    /* 80 */ UNUSED,
    /* 81 */ {"缓行", "slow traffic", "緩行"},
    /* 82 */ UNUSED,
    /* 83 */ {"公里", "km", "公里"},                          // kilometres (also after a speed limit)
    /* 84 */ UNUSED,
    /* 85 */ {"您已超速", "you are over the speed limit", "您已超速"},  // safety speech
    /* 86 */ {"前方", "In", "前方"},
    /* 87 */ {"测速照相", "speed camera", "測速照相"},
    /* 88 */ {"闯红灯照相", "red light camera", "闖紅燈照相"},
    /* 89 */ {"违章拍照", "traffic camera", "違章拍照"},
    /* 90 */ {"监控摄像", "surveillance camera", "監控攝像"},
    /* 91 */ {"区间测速", "average speed check", "區間測速"},
    /* 92 */ {"限速", "speed limit", "限速"},
    /* 93 */ {"，", ",", "，"},
    /* 94 */ {"请减速，", "slow down,", "請減速，"},
    /* 95 */ {"注意急转弯", "Caution: sharp bend", "注意急轉彎"},   // danger kinds 6..27
    /* 96 */ {"注意反向弯路", "Caution: reverse bend", "注意反向彎路"},
    /* 97 */ {"注意连续弯路", "Caution: winding road", "注意連續彎路"},
    /* 98 */ {"注意上陡坡", "Caution: steep climb", "注意上陡坡"},
    /* 99 */ {"注意下陡坡", "Caution: steep descent", "注意下陡坡"},
    /* 100 */ {"注意窄路", "Caution: road narrows", "注意窄路"},
    /* 101 */ {"注意窄桥", "Caution: narrow bridge", "注意窄橋"},
    /* 102 */ {"注意双向交通", "Caution: two-way traffic", "注意雙向交通"},
    /* 103 */ {"注意行人", "Caution: pedestrians", "注意行人"},
    /* 104 */ {"注意儿童", "Caution: children", "注意兒童"},
    /* 105 */ {"注意牲畜", "Caution: livestock", "注意牲畜"},
    /* 106 */ {"注意野生动物", "Caution: wild animals", "注意野生動物"},
    /* 107 */ {"注意信号灯", "Caution: traffic lights", "注意信號燈"},
    /* 108 */ {"注意落石", "Caution: falling rocks", "注意落石"},
    /* 109 */ {"注意横风", "Caution: crosswind", "注意橫風"},
    /* 110 */ {"注意路面湿滑", "Caution: slippery road", "注意路面濕滑"},
    /* 111 */ {"注意傍山险路", "Caution: mountain road", "注意傍山險路"},
    /* 112 */ {"注意堤坝路", "Caution: embankment road", "注意堤壩路"},
    /* 113 */ {"注意村庄", "Caution: village", "注意村莊"},
    /* 114 */ {"注意隧道", "Caution: tunnel", "注意隧道"},
    /* 115 */ {"注意渡口", "Caution: ferry", "注意渡口"},
    /* 116 */ {"注意驼峰桥", "Caution: hump bridge", "注意駝峰橋"},
    /* 117 */ {"注意路面不平", "Caution: uneven road", "注意路面不平"},  // danger kinds 30..66
    /* 118 */ {"注意过水路面", "Caution: ford", "注意過水路面"},
    /* 119 */ {"注意有人看守铁路道口", "Caution: guarded level crossing", "注意有人看守鐵路道口"},
    /* 120 */ {"注意无人看守铁路道口", "Caution: unguarded level crossing", "注意無人看守鐵路道口"},
    /* 121 */ {"注意非机动车", "Caution: cyclists", "注意非機動車"},
    /* 122 */ {"注意残疾人", "Caution: disabled persons", "注意殘疾人"},
    /* 123 */ {"事故易发路段", "Accident black spot", "事故易發路段"},
    /* 124 */ {"注意慢行", "Caution: slow down", "注意慢行"},
    /* 125 */ {"注意障碍物", "Caution: obstacle", "注意障礙物"},
    /* 126 */ {"注意危险", "Caution: danger", "注意危險"},
    /* 127 */ {"注意道路施工", "Caution: road works", "注意道路施工"},
    /* 128 */ {"注意保持车距", "Caution: keep your distance", "注意保持車距"},
    /* 129 */ {"注意合流", "Caution: merging traffic", "注意合流"},
    /* 130 */ {"注意避险车道", "Caution: escape lane", "注意避險車道"},
    /* 131 */ {"注意学校", "Caution: school", "注意學校"},
    /* 132 */ {"注意人行横道", "Caution: pedestrian crossing", "注意人行橫道"},
    /* 133 */ {"注意交叉路口", "Caution: intersection", "注意交叉路口"},
    /* 134 */ {"注意环岛", "Caution: roundabout", "注意環島"},
    /* 135 */ {"注意右侧变窄", "Caution: road narrows on the right", "注意右側變窄"},
    /* 136 */ {"注意左侧变窄", "Caution: road narrows on the left", "注意左側變窄"},
    /* 137 */ {"注意桥梁", "Caution: bridge", "注意橋樑"},
    /* 138 */ {"注意急下坡", "Caution: sudden descent", "注意急下坡"},
    /* 139 */ {"注意长下坡", "Caution: long descent", "注意長下坡"},
    /* 140 */ {"注意积水", "Caution: standing water", "注意積水"},
    /* 141 */ {"注意路面结冰", "Caution: icy road", "注意路面結冰"},
    /* 142 */ {"注意大雾", "Caution: fog", "注意大霧"},
    /* 143 */ {"注意大风", "Caution: strong wind", "注意大風"},
    /* 144 */ {"注意收费站", "Caution: toll station", "注意收費站"},
    /* 145 */ {"注意服务区", "Caution: service area", "注意服務區"},
    /* 146 */ {"注意加油站", "Caution: petrol station", "注意加油站"},
    /* 147 */ {"注意停车区", "Caution: lay-by", "注意停車區"},
    /* 148 */ {"注意检查站", "Caution: checkpoint", "注意檢查站"},
    /* 149 */ {"注意禁止超车", "Caution: no overtaking", "注意禁止超車"},
    /* 150 */ {"注意禁止掉头", "Caution: no U-turn", "注意禁止掉頭"},
    /* 151 */ {"注意车道减少", "Caution: lane ends", "注意車道減少"},
    /* 152 */ {"注意应急车道", "Caution: emergency lane", "注意應急車道"},
    /* 153 */ {"注意公交专用道", "Caution: bus lane", "注意公交專用道"},
    /* 154 */ {"高速公路", "the expressway", "高速公路"},     // road kinds entered
    /* 155 */ {"城市快速路", "the urban expressway", "城市快速路"},
    /* 156 */ {"匝道", "the ramp", "匝道"},
    /* 157 */ {"服务区", "the service area", "服務區"},
    /* 158 */ {"隧道", "the tunnel", "隧道"},
    /* 159 */ {"道路", "the road", "道路"},
    /* 160 */ {"地图上的点", "Point on map", "地圖上的點"},    // a point without details
    /* 161 */ {"出口", " exit", "出口"},                      // after an exit number
};

#undef UNUSED

// Stops the build when a row is lost or added without changing kPhraseCount. It compares the count
// only: two swapped rows, or one row dropped and another added elsewhere, still pass while the
// indexes between them shift.
static_assert(std::size(kPhrases) == kPhraseCount, "one row per phrase index");

}  // namespace

// Builds fresh lists on each call, so a caller may change phrases before encoding them without
// touching the table.
std::vector<PhraseList> defaultPhrases()
{
    // Creates the empty lists up front, as the loop appends to them by fixed index. Another
    // language needs a larger kLanguageCount, a member in Phrase and its own push_back.
    std::vector<PhraseList> languages(kLanguageCount);
    // Each row adds exactly one text to each list, so the lists stay equally long and index i
    // means the same phrase in all of them.
    for (const Phrase &p : kPhrases) {
        // The list number is the language number in the file: 0 Simplified Chinese, 1 English, 2
        // Traditional Chinese. With 162 records of 260 bytes and the 12-byte header, the English
        // block starts at 12 + 42120 = 42132, so exchanging these lines would exchange the
        // languages.
        languages[0].push_back(p.zh);
        languages[1].push_back(p.en);
        languages[2].push_back(p.tw);
    }
    return languages;
}

}  // namespace navi::configwriter
