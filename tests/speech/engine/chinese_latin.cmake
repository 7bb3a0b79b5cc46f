# Latin letters and English words inside Chinese text: the reader itself on
# fixtures, and behind the Chinese processor (the reader's library named
# first, so it stands in front of the recording stand-in).
navi_speech_chinese_test(test_sy_cn_latin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_latin.cpp
  DEPS navi_speech_latin navi_englex)

# On the shipped data: road codes and the sample city's road names inside
# Chinese prompts, through the whole engine. Nothing of the test calls the
# reader itself, so its entry points are marked undefined: they then come
# from the reader's library, not from the recording stand-in.
navi_speech_chinese_test(test_cn_latin_roads DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_latin_roads.cpp
  DEPS navi_speech_latin navi_citybuild)
foreach(entry syCnLatin_Read syCnLatin_Phones)
  target_link_options(test_cn_latin_roads PRIVATE "LINKER:-u,${entry}")
endforeach()
