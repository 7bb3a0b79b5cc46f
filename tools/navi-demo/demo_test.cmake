# navi-demo's demo drive (included by tests/tools/CMakeLists.txt): the program
# run on the build tree's sample city as a user starts it, its lines, its
# closing line against the output folder, the frames against the theme
# writer's route colour and the picture writer's junction view, the spoken
# prompts' wave files; a drive between points of one's own; bad arguments.
# The default drive runs once for its suite (one ctest entry); the drive with
# options and the refusals in a second.
add_executable(test_tools_navi_demo ${PROJECT_SOURCE_DIR}/tests/tools/test_navi_demo.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/city_frames.cpp)
find_package(PNG REQUIRED)
# The colour helpers of city_frames share their source with its frame drawing,
# which needs the engine: the real one (navi_link_engine), no fakes.
target_link_libraries(test_tools_navi_demo PRIVATE navi_options navi_framewriter navi_themewriter
  navi_gresourcewriter GTest::gtest GTest::gtest_main PNG::PNG)
navi_link_engine(test_tools_navi_demo)
target_include_directories(test_tools_navi_demo PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_tools_navi_demo PRIVATE NAVI_DEMO_EXE="$<TARGET_FILE:navi-demo>")
add_dependencies(test_tools_navi_demo navi-demo navi-data)
add_test(NAME tools_navi_demo_drive COMMAND test_tools_navi_demo --gtest_filter=NaviDemoDrive.*)
add_test(NAME tools_navi_demo_options COMMAND test_tools_navi_demo --gtest_filter=NaviDemoOptions.*:NaviDemoArguments.*)
set_tests_properties(tools_navi_demo_drive tools_navi_demo_options PROPERTIES TIMEOUT 600)
# Builds with ALSA play the spoken prompts aloud on request (NAVI_AUDIO=alsa).
if(TARGET PkgConfig::NAVI_ALSA)
  target_compile_definitions(test_tools_navi_demo PRIVATE NAVI_TEST_HAVE_ALSA=1)
endif()
