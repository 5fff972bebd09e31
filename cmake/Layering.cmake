# vorbelin_check_layering()
# Call once every area has been added. The top level adds the areas lowest first, and
# that order is the rule: an area may link only areas added before it. A link that
# points up the list (a lower area reaching a higher one, or a cycle) stops the
# configure step instead of building quietly. Which of the lower areas an area may use
# is written in ARCHITECTURE.md; this check only keeps the direction.
function(vorbelin_check_layering)
  set(order)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND order ${targets})
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(PREPEND pending ${children})
  endwhile()

  set(lower)
  foreach(target IN LISTS order)
    if(NOT target MATCHES "^vorbelin_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    elseif(type MATCHES "_LIBRARY$")
      get_target_property(links ${target} LINK_LIBRARIES)
    else()
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^vorbelin_" AND TARGET ${link} AND NOT link IN_LIST lower)
        message(FATAL_ERROR "${target} links ${link}, which is not added before it: a lower area may not "
                            "use a higher one (see the layering in ARCHITECTURE.md).")
      endif()
    endforeach()
    list(APPEND lower ${target})
  endforeach()
endfunction()
