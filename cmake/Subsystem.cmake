# add_subsystem(<name> DELIVERABLE <target> SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
#
# A subsystem compiles once, as an object library that goes into its deliverable,
# and is also offered as a static library <name> so that tests link just that
# subsystem (and, transitively, what it depends on) without the whole deliverable.
function(add_subsystem name)
  cmake_parse_arguments(S "" "DELIVERABLE" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name}_obj OBJECT ${S_SOURCES})
  target_link_libraries(${name}_obj PUBLIC ${S_PUBLIC} PRIVATE ${S_PRIVATE})
  target_include_directories(${name}_obj PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  add_library(${name} STATIC)
  target_link_libraries(${name} PUBLIC ${name}_obj)
  if(S_DELIVERABLE)
    target_link_libraries(${S_DELIVERABLE} PRIVATE ${name}_obj)
  endif()
endfunction()
