# Each library sees only the headers of the libraries it links. Its own headers are linked
# one by one into an include folder of its own under the build folder, which is its only
# include directory; an include of a header from a library it does not link fails to compile.
# Without HEADERS, every header of the folder is the library's; with it, only those named.
function(fractal_tree_expose_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 expose "" "" HEADERS)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  if(expose_HEADERS)
    list(TRANSFORM expose_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/${folder}/ OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  endif()
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${name} SYMBOLIC)
  endforeach()
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
