# The shipped Mandarin data: the lexicon section tablegen writes from ICU and
# the hand-kept files of data/speech (cn-words.txt, cn-readings-fix.txt,
# readings-extra.txt) with the administrative names as words, checked in the
# data set's XiaoYan pack against the hand-written list cn-names-check.txt
# and ICU as the peer; the mapper's direct-reading codes of ideographs
# outside GB2312.
navi_speech_chinese_test(test_cn_lexicon_data DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_lexicon_data.cpp)
