# kolbrin_module(name SOURCES src... DEPENDS lib...): a module loaded as an in-process COM server, "<name>.ax".
#
# The module links its own copy of every static library it depends on (the platform with its object and lock
# counts, the logger) and exports only its four Dll* entry points, so that several modules and the program that
# loads them never share one of those by accident. With g++ every library it links is compiled with
# -fno-gnu-unique: a single STB_GNU_UNIQUE symbol (an inline variable, a static of an inline function) would make
# the loader keep the module mapped, so that a dlclose unloads nothing and the next load finds the old state.
set(KOLBRIN_MODULE_MAP ${CMAKE_CURRENT_LIST_DIR}/KolbrinModule.map)

# Adds -fno-gnu-unique to the target and, through their link libraries, to every library target it reaches.
function(_kolbrin_no_gnu_unique target)
  get_property(_done GLOBAL PROPERTY _KOLBRIN_NO_GNU_UNIQUE_${target})
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY _KOLBRIN_NO_GNU_UNIQUE_${target} TRUE)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(_links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
    get_target_property(_links ${target} LINK_LIBRARIES)
  endif()
  if(NOT _links)
    return()
  endif()
  foreach(_link ${_links})
    if(TARGET ${_link})
      get_target_property(_imported ${_link} IMPORTED)
      if(NOT _imported)
        _kolbrin_no_gnu_unique(${_link})
      endif()
    endif()
  endforeach()
endfunction()

function(kolbrin_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".ax"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${KOLBRIN_MODULE_MAP})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${KOLBRIN_MODULE_MAP}
    -Wl,--exclude-libs,ALL)
  # Clang links its sanitizer runtimes into executables only, leaving a module's references to them open.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (KOLBRIN_SANITIZE OR KOLBRIN_FUZZ)))
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    _kolbrin_no_gnu_unique(${name})
  endif()
endfunction()
