#!/usr/bin/env bash
# Writes the seed corpus of fuzz_sy_text into fuzz/corpus/sy_text/: prompt
# texts in each input code page, mark-up on and off, each language. A seed is
# [code page index][markup][language][text] (see fuzz/fuzz_sy_text.cpp; code
# page index: 0 936, 1 950, 2 437, 3 23456, 4 65001, 5 1200, 6 1201; language
# 0 Chinese, 1 English, 255 automatic). Texts are converted with iconv.
#   fuzz/make_sy_text_seeds.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/sy_text
mkdir -p "$out"

# seed NAME CP-INDEX MARKUP LANGUAGE ENCODING TEXT
seed() {
  local name=$1 cp=$2 markup=$3 language=$4 encoding=$5 text=$6
  {
    printf "\\x$(printf %02x "$cp")\\x$(printf %02x "$markup")\\x$(printf %02x "$language")"
    if [ "$encoding" = UTF-8 ]; then
      printf '%s' "$text"
    else
      printf '%s' "$text" | iconv -f UTF-8 -t "$encoding"
    fi
  } > "$out/$name"
}

seed gbk_distance       0 0 0   GB18030  "前方500米右转进入G15，随后1小时20分钟到达第2个路口"
seed gbk_markup         0 1 255 GB18030  "［s5］前方［p500］右转［c3］进入S20"
seed gbk_four_byte      0 0 255 GB18030  "前往𠀀路，14:05到达，3-5公里"
seed big5_name          1 0 0   BIG5     "中國乾縣，前方300米"
seed us_english         2 0 255 CP437    "In 300 meters, turn left onto Kungsgatan."
seed phonetic           3 0 0   GB18030  "前方"
seed utf8_road          4 0 255 UTF-8    "前方500米右转进入Södra Allégatan"
seed utf8_english       4 0 1   UTF-8    "You have reached your destination. www.navi.com x@y.org U.S.A. No. 5"
seed utf8_merges        4 1 255 UTF-8    "don't e-mail students' 3.14 1.2.3 ——— …… [a5] [s5] [g1]"
seed utf8_pinyin        4 1 0   UTF-8    "[i1]bei3jing1 lü4 [i0]"
seed utf8_bad           4 0 255 UTF-8    $'\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE4\xB8'
seed utf16le_prompt     5 0 255 UTF-16LE "前方1,000米，-5度，50%"
seed utf16be_prompt     6 1 0   UTF-16BE "［m3］前方2公里右转"
echo "fuzz: seeds written to $out"
