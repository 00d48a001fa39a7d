# terralog_float_builds(<lib>
#     SOURCES <file>...
#     [TWINS <lib>...]       libraries that come in the same two builds
#     [LINKS <target>...]    libraries with one build only
#     [PROGRAM <name> <main source>])
#
# Builds <lib> twice from one source: <lib> with the numeric coprocessor's
# 80-bit extended type and <lib>_softfp with the software one. Each build
# links the same build of every TWINS library (<twin> or <twin>_softfp) and
# every LINKS library. A library with no TWINS is where the two builds part:
# it defines TERRALOG_SOFTFP (0 or 1) for itself and for what links it;
# the others inherit it. PROGRAM adds the programs <name> and <name>-softfp,
# each from <main source> and its build of <lib>.
function(terralog_float_builds lib)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;TWINS;LINKS;PROGRAM")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "terralog_float_builds(${lib}): no SOURCES")
  endif()
  foreach(build "" "_softfp")
    add_library(${lib}${build} STATIC ${arg_SOURCES})
    target_include_directories(${lib}${build} PUBLIC ${CMAKE_SOURCE_DIR})
    set(twins ${arg_TWINS})
    list(TRANSFORM twins APPEND "${build}")
    target_link_libraries(${lib}${build} PUBLIC ${twins} ${arg_LINKS}
                          PRIVATE terralog_warnings)
    if(NOT arg_TWINS)
      if(build STREQUAL "_softfp")
        target_compile_definitions(${lib}${build} PUBLIC TERRALOG_SOFTFP=1)
      else()
        target_compile_definitions(${lib}${build} PUBLIC TERRALOG_SOFTFP=0)
      endif()
    endif()
  endforeach()

  if(arg_PROGRAM)
    list(LENGTH arg_PROGRAM n)
    if(NOT n EQUAL 2)
      message(FATAL_ERROR "terralog_float_builds(${lib}): PROGRAM takes a name and a source")
    endif()
    list(GET arg_PROGRAM 0 program)
    list(GET arg_PROGRAM 1 main)
    add_executable(${program} ${main})
    target_link_libraries(${program} PRIVATE ${lib} terralog_warnings)
    add_executable(${program}-softfp ${main})
    target_link_libraries(${program}-softfp PRIVATE ${lib}_softfp terralog_warnings)
  endif()
endfunction()
