# Phrase breaks and feet of the Chinese front end on the shipped data (the
# data set's XiaoYan pack through the whole engine into the recording back
# end): navi-drive's prompt lines on the sample city and the sound
# configuration's phrases phrased soundly, the hand-marked long prompts of
# data/speech/cn-breaks-check.txt broken where a driver expects, and the
# administrative names kept whole and read as on the pack without the
# prosody sections.
navi_speech_chinese_test(test_cn_prosody_checks DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cn_prosody_checks.cpp
  DEPS navi_configwriter)
if(TARGET navi-drive)
  target_compile_definitions(test_cn_prosody_checks PRIVATE NAVI_DRIVE_EXE="$<TARGET_FILE:navi-drive>")
  add_dependencies(test_cn_prosody_checks navi-drive)
endif()
