# Text intake suites: normalisation rules and the authored rule pack.
navi_speech_text_test(test_sy_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_rules.cpp)
# The data set's rule pack over token windows: a table per kind of content.
navi_speech_text_test(test_rules_mode0 SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rules_mode0.cpp)
# The same pack behind the whole text front end (ttsfront): a table of prompt
# texts, and coverage of the sound configuration's phrases and of navi-drive's
# prompt lines on the sample city (eleven drives: about 40 s under ASan).
if(TARGET navi_ttsfront AND TARGET navi-drive AND TARGET navi_soundcfg)
  navi_speech_text_test(test_rules_mode0_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rules_mode0_text.cpp
    DEPS navi_ttsfront navi_soundcfg)
  target_compile_definitions(test_rules_mode0_text PRIVATE NAVI_DRIVE_EXE="$<TARGET_FILE:navi-drive>")
  add_dependencies(test_rules_mode0_text navi-drive)
endif()
