# Text intake suites: language regions, the shared recognisers and the
# command-line front end (navi_speech_text_test, defined in text.cmake).
navi_speech_text_test(test_sy_recognise
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_recognise.cpp)
navi_speech_text_test(test_sy_region
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_region.cpp)
# The front end's library, and its command run as a user would; the
# engine's Latin reader ahead of its stand-in, as in the command.
navi_speech_text_test(test_ttsfront
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ttsfront.cpp
  DEPS navi_ttsfront navi_speech_latin)
target_compile_definitions(test_ttsfront PRIVATE TTSFRONT_EXE="$<TARGET_FILE:ttsfront>")
add_dependencies(test_ttsfront ttsfront)
