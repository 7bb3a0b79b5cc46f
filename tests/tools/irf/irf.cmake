# The voice-pack builder's library navi_irf: the container writer (and the
# irf command's tests as it lands).
navi_add_test(test_irf_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_irf_container.cpp
  DEPS navi_irf)
