# Tag, pause and letter-sound processor suites. The processors are driven
# directly (class, instance, begin/feed/end) over a real output channel and
# filter; the back end's voice probe is the stand-in's. ICU recomputes the
# pause table's GBK codes.
set(NAVI_TAGS_TEST_DEPS
  ${NAVI_SPEECH_CORE_LIBS}
  navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)

navi_add_test(test_sy_tag
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_tag.cpp
  DEPS ${NAVI_TAGS_TEST_DEPS})

navi_add_test(test_sy_pause
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_pause.cpp
  DEPS ${NAVI_TAGS_TEST_DEPS} ICU::uc)

navi_add_test(test_sy_letters
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_letters.cpp
  DEPS ${NAVI_TAGS_TEST_DEPS})
