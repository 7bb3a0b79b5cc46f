# The test-pack library alone (no GoogleTest): shared by the test suites and
# the fuzz build, which builds no tests.
if(NOT TARGET navi_test_speech_packs)
  navi_add_library(navi_test_speech_packs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/api_packs.cpp
    DEPS navi_irf navi_speech_data)
endif()
