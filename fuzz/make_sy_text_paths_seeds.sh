#!/usr/bin/env bash
# Writes the seed corpus of fuzz_sy_text_paths into fuzz/corpus/sy_text_paths/:
# Chinese turn prompts with road numbers and a Latin road name in each code
# page, English prompts with numbers and times, on both speaker packs. A seed
# is [flags][text] (see fuzz/fuzz_sy_text_paths.cpp): flags = code page
# (0 UTF-8, 1 GBK, 2 UTF-16LE) | pack << 2 (0 XiaoYan, 1 Catherine) |
# language << 3 (0 automatic, 1 Chinese, 2 English) | mark-up << 5 |
# speed << 6 (0 normal, 1 fastest, 2 slowest). Texts are converted with iconv.
#   fuzz/make_sy_text_paths_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/sy_text_paths
mkdir -p "$out"

# seed NAME CODE-PAGE PACK LANGUAGE MARKUP TEXT [SPEED]
seed() {
  local name=$1 cp=$2 pack=$3 language=$4 markup=$5 text=$6 speed=${7:-0}
  local flags=$((cp | pack << 2 | language << 3 | markup << 5 | speed << 6))
  local encoding
  case $cp in
    0) encoding=UTF-8 ;;
    1) encoding=GB18030 ;;
    2) encoding=UTF-16LE ;;
  esac
  {
    printf "\\x$(printf %02x "$flags")"
    printf '%s' "$text" | iconv -f UTF-8 -t "$encoding"
  } > "$out/$name"
}

turn="前方500米右转进入G15，然后沿E6行驶2公里，进入Södra Vägen"
seed cn_turn_utf8       0 0 0 0 "$turn"
seed cn_turn_gbk        1 0 1 0 "$turn"
seed cn_turn_utf16      2 0 0 0 "$turn"
seed cn_turn_markup     0 0 1 1 "[s5]前方[p300]左转进入G15沈海高速，E6出口"
seed cn_turn_catherine  0 1 0 0 "$turn"
seed en_metres_utf8     0 1 2 0 "In 300 metres, turn right onto Södra Vägen. Arrival at 10:05."
seed en_metres_gbk      1 1 2 0 "In 300 metres, take exit 12 onto the E6. Arrival at 10:05."
seed en_metres_utf16    2 1 0 0 "In 1,200 metres, keep left for the G15. It is 10:05."
seed en_xiaoyan         0 0 2 0 "In 300 metres, turn left onto Kungsgatan at 10:05."
seed en_markup          0 1 2 1 "[s7]In 300 metres, [p200]turn left. Dr. Smith St. 3.5 km"
seed cn_turn_fast       0 0 0 0 "$turn" 1
seed en_metres_slow     0 1 2 0 "In 300 metres, turn left. 10:05" 2
echo "fuzz: seeds written to $out"
