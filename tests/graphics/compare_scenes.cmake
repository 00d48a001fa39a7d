# Runs the scene tool of the coprocessor build (HW) and of the software
# build (SOFT): their dumps must be identical, and identical to the stored
# EXPECTED dump. With TERRALOG_UPDATE_GOLDEN=1 in the environment the
# dump, once the builds agree, is stored as the expected one instead.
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
if("$ENV{TERRALOG_UPDATE_GOLDEN}" STREQUAL "1")
  file(COPY_FILE ${OUT}_hw.txt ${EXPECTED})
  message(STATUS "stored ${EXPECTED}")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}_hw.txt ${EXPECTED}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the scenes differ from the stored ones: compare ${OUT}_hw.txt with "
                      "${EXPECTED} (scripts/make-pictures --update stores new ones)")
endif()
