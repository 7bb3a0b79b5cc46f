# The text forms of the polyphone rules and of the tag classes and tag-pair
# costs (polysrc.h, possrc.h) and the data set's two sources.
navi_add_test(test_irf_prosody_poly_source
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_prosody_poly_source.cpp
  DEPS navi_irf)
target_compile_definitions(test_irf_prosody_poly_source PRIVATE NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_test(NAME irf_prosody_poly_command
         COMMAND ${CMAKE_COMMAND} -DIRF=$<TARGET_FILE:irf> -DDIR=${CMAKE_CURRENT_BINARY_DIR}/irf_prosody_poly_command
                 -P ${CMAKE_CURRENT_LIST_DIR}/irf_prosody_poly_command.cmake)
set_tests_properties(irf_prosody_poly_command PROPERTIES TIMEOUT 60)
