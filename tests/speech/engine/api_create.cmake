# Speech engine interface: creation, destruction and parameter suites. The
# real interface and chain, then the scripted stand-ins of the later modules
# (link rules in speech/engine/engine.cmake).
navi_add_test(test_sytts_create
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_create.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)

navi_add_test(test_sytts_param
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_param.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)
