# navi-demo as the engine's position source (ctest: cmake -DDEMO=<navi-demo> -P this file).
#
# A drive from 57.6810 N 11.9605 E to 57.6850 N 11.9650 E runs 444.8 m north
# and 267.7 m east (0.004 degrees of latitude; 0.0045 degrees of longitude at
# cos 57.68 degrees), a course of atan(267.7 / 444.8) = 31.0 degrees. At
# 50 km/h with a fix a second, every fix reaches the engine as 8 records and
# the engine's GPS state shows a valid fix of 10 satellites at 50 km/h on
# course 31. Malformed drives are refused with the usage exit code 2.
execute_process(COMMAND ${DEMO} --seconds 4 --drive 11.9605,57.6810,11.9650,57.6850
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\nfix [0-9.]+ [0-9.]+ 8\n" fixes "${out}")
list(LENGTH fixes fixCount)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nsource 0\n" OR fixCount LESS 3
   OR NOT out MATCHES "\nfix 57.681000 11.960500 8\n" OR NOT out MATCHES "\ngps 1 10 50 31 ")
  message(FATAL_ERROR "navi-demo --drive: exit ${rc}, ${fixCount} fixes\n${out}\n${err}")
endif()

foreach(bad "11.9605,57.6810" "11.9605,57.6810,11.9650" "11.9605,95.0,11.9650,57.6850" "a,b,c,d" "11.9605,57.6810,,57.6850")
  execute_process(COMMAND ${DEMO} --seconds 0 --drive ${bad} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR out MATCHES "startup")
    message(FATAL_ERROR "navi-demo --drive ${bad}: exit ${rc}\n${out}\n${err}")
  endif()
endforeach()
