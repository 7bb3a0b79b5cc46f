# navi-say's voices as a recogniser hears them (test_navi_say_listen.cpp
# over listener.cpp): English word error rates of ours and the peer voices
# (espeak-ng, festival's kal_diphone), Chinese syllable error rates of
# XiaoYan and espeak-ng's Mandarin, XiaoYan's four tones through a pitch
# tracker of the test's own. The recogniser (PocketSphinx) and the peers run
# as programs; a test whose program is missing skips. The listener's own
# parts are checked on their own (ListenerTools).
if(TARGET navi-say)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  find_package(ZLIB REQUIRED)
  find_package(Threads REQUIRED)
  add_executable(test_tools_navi_say_listen ${CMAKE_CURRENT_LIST_DIR}/test_navi_say_listen.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/listener.cpp)
  target_link_libraries(test_tools_navi_say_listen PRIVATE navi_options ICU::i18n ICU::uc ZLIB::ZLIB Threads::Threads GTest::gtest GTest::gtest_main)
  target_include_directories(test_tools_navi_say_listen PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_tools_navi_say_listen PRIVATE NAVI_DATA="${CMAKE_BINARY_DIR}/navi-data"
    NAVI_SAY_EXE="$<TARGET_FILE:navi-say>" NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(test_tools_navi_say_listen navi-say navi-data)
  add_test(NAME tools_navi_say_listener COMMAND test_tools_navi_say_listen --gtest_filter=ListenerTools.*)
  add_test(NAME tools_navi_say_listen COMMAND test_tools_navi_say_listen --gtest_filter=SayListen.*)
  set_tests_properties(tools_navi_say_listen PROPERTIES TIMEOUT 1200)
endif()
