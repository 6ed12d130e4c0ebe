# The engine's layers, lowest first. Each is an object library whose code
# sees only the headers of its own layer and of the layers below it: its
# include directory holds links to just those folders of src/, so that an
# include of a higher layer does not build.
set(ZOL_LAYERS platform diagnostics run codecs image output recovery engine)

# zol_add_layers(SOURCES...): one object library zol_<layer> per layer with
# sources, their objects in ZOL_LAYER_OBJECTS and the targets in
# ZOL_LAYER_TARGETS (both set in the caller's scope).
function(zol_add_layers)
  set(sources ${ARGN})
  set(objects "")
  set(targets "")
  set(visible "")
  foreach(layer ${ZOL_LAYERS})
    list(APPEND visible ${layer})
    set(layer_sources ${sources})
    list(FILTER layer_sources INCLUDE REGEX "/src/${layer}/")
    if(NOT layer_sources)
      continue()
    endif()
    set(view ${CMAKE_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${view})
    foreach(below ${visible})
      if(EXISTS ${CMAKE_SOURCE_DIR}/src/${below} AND NOT EXISTS ${view}/${below})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${below} ${view}/${below} SYMBOLIC)
      endif()
    endforeach()
    set(target zol_${layer})
    add_library(${target} OBJECT ${layer_sources})
    target_link_libraries(${target} PUBLIC ${ZOL_ENGINE_LIBRARIES})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/include ${view})
    target_compile_definitions(${target} PRIVATE ZOL_BUILDING_ENGINE)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
    list(APPEND targets ${target})
  endforeach()
  set(ZOL_LAYER_OBJECTS ${objects} PARENT_SCOPE)
  set(ZOL_LAYER_TARGETS ${targets} PARENT_SCOPE)
endfunction()
