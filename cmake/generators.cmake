# The build's own generators (cmake/generators/), and how a custom command names each:
# generator_make_font_data, generator_make_icon and generator_make_ico, to put after COMMAND
# and in DEPENDS, with generators_built in DEPENDS too. In a cross build they are built first, for the build machine, by its own
# compiler, and run as they are; otherwise they are targets of this build (which node runs in
# the browser's build).
set(generator_names make_font_data make_icon make_ico)
if(CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
  include(ExternalProject)
  set(generators_folder ${CMAKE_BINARY_DIR}/generators)
  set(generator_files)
  foreach(tool IN LISTS generator_names)
    list(APPEND generator_files ${generators_folder}/${tool})
  endforeach()
  ExternalProject_Add(generators
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/generators
    BINARY_DIR ${generators_folder}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${generator_files})
  foreach(tool IN LISTS generator_names)
    set(generator_${tool} ${generators_folder}/${tool})
  endforeach()
  set(generators_built generators)
else()
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/generators ${CMAKE_BINARY_DIR}/generators)
  foreach(tool IN LISTS generator_names)
    set(generator_${tool} ${tool})
  endforeach()
  set(generators_built)
endif()
