# Speech engine interface: runs, input, exit, labelling and pull-mode suites
# The real interface and chain, then the scripted stand-ins of the later
# modules (link rules in speech/engine/engine.cmake).
navi_add_test(test_sytts_run
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_run.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)

# Pull mode: the bare ring between two threads, then through the interface.
navi_add_test(test_sytts_pull
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_pull.cpp
  DEPS ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)
