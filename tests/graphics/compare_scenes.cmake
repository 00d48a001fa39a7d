# Runs the scene tool of the coprocessor build (HW) and of the software
# build (SOFT) and fails unless their dumps are identical.
execute_process(COMMAND ${HW} OUTPUT_FILE ${OUT}_hw.txt RESULT_VARIABLE hw_rc)
execute_process(COMMAND ${SOFT} OUTPUT_FILE ${OUT}_softfp.txt RESULT_VARIABLE soft_rc)
if(NOT hw_rc EQUAL 0 OR NOT soft_rc EQUAL 0)
  message(FATAL_ERROR "scene tool failed: ${hw_rc} / ${soft_rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}_hw.txt ${OUT}_softfp.txt
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the builds draw differently: compare ${OUT}_hw.txt with ${OUT}_softfp.txt")
endif()
file(READ ${OUT}_hw.txt dump)
message(STATUS "${dump}")
