# Runs CMD with ARGS (arguments separated by commas) and expects exit code 2
# and the usage text on stderr.
string(REPLACE "," ";" ARGS "${ARGS}")
execute_process(COMMAND ${CMD} ${ARGS} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 2)
  message(FATAL_ERROR "exit ${code}, expected 2: ${err}")
endif()
if(NOT err MATCHES "usage: ttsfront")
  message(FATAL_ERROR "no usage on stderr: ${err}")
endif()
