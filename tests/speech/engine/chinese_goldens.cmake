# Goldens of the Chinese front end on the shipped data (the data set's
# XiaoYan pack through the whole engine into the recording back end):
# guidance prompts and place names against readings worked out by hand and
# from the hand-kept reading files, and navi-drive's prompt lines on the
# sample city spoken whole.
navi_speech_chinese_test(test_cn_prompts DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_prompts.cpp)
if(TARGET navi-drive)
  target_compile_definitions(test_cn_prompts PRIVATE NAVI_DRIVE_EXE="$<TARGET_FILE:navi-drive>")
  add_dependencies(test_cn_prompts navi-drive)
endif()
