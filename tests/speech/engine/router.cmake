# The chunk router (recording processor classes with scripted bids, and the
# real tag and pause processors) and the symbol table it reads aloud
# (link rules in speech/engine/engine.cmake).
navi_add_test(test_sy_router
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_router.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core ICU::uc)

navi_add_test(test_sy_symbols
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_symbols.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_fake_speechfront navi_fake_core ICU::uc)
