# Prompt-sound class suites: the output-voice filter and the handler chooser,
# the prompt-sound class and the sound-name lookup. The fixed engine set
# (never the growing one), then the stand-ins of the later modules.
set(NAVI_PROMPTS_TEST_DEPS
  ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_irf navi_fake_speechfront navi_fake_core)

navi_add_test(test_sy_filter_chooser
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_filter_chooser.cpp
  DEPS ${NAVI_PROMPTS_TEST_DEPS})

navi_add_test(test_sy_prompt_sounds
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_prompt_sounds.cpp
  DEPS ${NAVI_PROMPTS_TEST_DEPS})
