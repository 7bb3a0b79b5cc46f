# The Chinese processor: class, instances, sentences, through the recording
# back end and Latin reader of navi_fake_speechfront.
navi_speech_chinese_test(test_sy_cn_proc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cn_proc.cpp)
