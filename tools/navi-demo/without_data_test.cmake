# navi-demo without --data (ctest: cmake -DDEMO=<navi-demo> -DWORK=<folder> -P this file).
#
# From the build tree it starts on the data set the build wrote beside it.
# A copy of the program in a folder with no data set beside it, and an
# installation data folder without one, says in one line where it looked and
# how to pass a folder, and exits 1.
execute_process(COMMAND ${DEMO} --seconds 0 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nstartup 0\n" OR NOT out MATCHES "navi-data/\n")
  message(FATAL_ERROR "navi-demo without --data in the build tree: exit ${rc}\n${out}\n${err}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin/one/two ${WORK}/home)
file(COPY ${DEMO} DESTINATION ${WORK}/bin/one/two)
get_filename_component(name ${DEMO} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env NAVI_DATA_HOME=${WORK}/home ${WORK}/bin/one/two/${name} --seconds 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
if(NOT rc EQUAL 1 OR NOT count EQUAL 1 OR NOT err MATCHES "pass one with --data DIR"
   OR NOT err MATCHES "${WORK}/bin/navi-data" OR NOT err MATCHES "${WORK}/home/" OR out MATCHES "startup")
  message(FATAL_ERROR "navi-demo without a data set: exit ${rc}\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
