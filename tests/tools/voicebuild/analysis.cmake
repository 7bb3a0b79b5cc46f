# The voice trainer's speech analysis on synthetic signals with known
# answers, and the espeak-ng aligner as a process (skipped where espeak-ng is
# missing and voicebuild-align is not built).
if(TARGET navi_voiceanalysis)
  navi_add_test(test_tools_voicebuild_analysis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis_test.cpp
    DEPS navi_voiceanalysis)
  if(TARGET voicebuild-align)
    target_compile_definitions(test_tools_voicebuild_analysis PRIVATE
      VOICEBUILD_ALIGN_EXE="$<TARGET_FILE:voicebuild-align>")
    add_dependencies(test_tools_voicebuild_analysis voicebuild-align)
  endif()
endif()
