# The Chinese lexicon reader and the word segmentation
# (navi_speech_chinese_test, defined in chinese.cmake): sections written by
# tools/irf's Chinese lexicon writer inside packs held in memory.
navi_speech_chinese_test(test_sy_cn_lex SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_lex.cpp)
navi_speech_chinese_test(test_sy_cn_seg SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_seg.cpp)
# The lexicon reader over packs read through block caches of several shapes.
navi_speech_chinese_test(test_sy_cn_lex_cached SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_lex_cached.cpp)
