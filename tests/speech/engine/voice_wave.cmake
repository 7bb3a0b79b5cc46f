# The waveform generator: its tables, the trajectory solver and line-spectral
# conversion against double-precision references, smoothing, periods, the
# output blocks, and batches driven on a back-end record over leaf records
# held in memory.
navi_speech_voice_test(test_sy_wave
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_wave.cpp)
