# navi-say and its library on the build tree's data set (target navi-data):
# the code page conversion against hand-encoded bytes, the driver's engine
# hook on its own, texts spoken in process
# (figures against the kept file, the parameters reaching the driver, the
# refusals, the data set left as it was), and the command as a program (its
# refusals with their messages and exit codes, its line against the file it
# writes; the data set's voice pack damaged section by section). Linked as navi-say is (the product's engine, the fakes last).
if(TARGET navi-say)
  add_executable(test_tools_navi_say ${CMAKE_CURRENT_LIST_DIR}/test_navi_say.cpp)
  navi_link_say(test_tools_navi_say)
  target_link_libraries(test_tools_navi_say PRIVATE GTest::gtest GTest::gtest_main)
  target_include_directories(test_tools_navi_say PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_tools_navi_say PRIVATE NAVI_DATA="${CMAKE_BINARY_DIR}/navi-data"
    NAVI_SAY_EXE="$<TARGET_FILE:navi-say>")
  add_dependencies(test_tools_navi_say navi-say navi-data)
  add_test(NAME tools_navi_say_library COMMAND test_tools_navi_say --gtest_filter=SayText.*:SayConvert.*:DriverHook.*)
  add_test(NAME tools_navi_say_command COMMAND test_tools_navi_say --gtest_filter=NaviSayCommand.*)
  add_test(NAME tools_navi_say_damaged_packs COMMAND test_tools_navi_say --gtest_filter=DamagedPacks.*)
  set_tests_properties(tools_navi_say_library tools_navi_say_command tools_navi_say_damaged_packs
                       PROPERTIES TIMEOUT 600)
endif()
