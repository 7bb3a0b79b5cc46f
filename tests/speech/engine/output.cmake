# The speech engine's audio output channel and its timbre resampler. speexdsp
# (at its best quality) is a second opinion on the resampler's tone level and
# images; without it only that test is skipped.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(NAVI_SYOUT_SPEEXDSP QUIET IMPORTED_TARGET speexdsp)
endif()

navi_add_test(test_sy_resample
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_resample.cpp
  DEPS navi_speech_engine)
if(TARGET PkgConfig::NAVI_SYOUT_SPEEXDSP)
  target_link_libraries(test_sy_resample PRIVATE PkgConfig::NAVI_SYOUT_SPEEXDSP)
  target_compile_definitions(test_sy_resample PRIVATE NAVI_SYOUT_SPEEXDSP=1)
endif()

navi_add_test(test_sy_out
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_out.cpp
  DEPS navi_speech_engine)
