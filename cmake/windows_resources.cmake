# The Windows program's icon and version, through windres. The icon is the desktop entry's: a
# tree the program draws headless (a copy of the program, which needs no icon itself, run under
# the emulator), cut out and scaled by make_icon, packed by make_ico.
enable_language(RC)
add_executable(icon_drawer app/main.cpp)
target_link_libraries(icon_drawer PRIVATE startup tree platform_facade)
add_executable(make_icon data/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)
add_executable(make_ico data/make_ico.cpp)
set(windows_icon_sizes 16 32 48 256)
set(windows_icon_pictures)
foreach(size IN LISTS windows_icon_sizes)
  list(APPEND windows_icon_pictures windows-icons/${size}x${size}/apps/fractal-tree.png)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/fractal-tree.ico
  COMMAND sh -c "echo 10 300000 | \"$0\" \"$1\" --headless --save-scale 1 --save icon-picture.png >/dev/null"
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_drawer>
  COMMAND make_icon icon-picture.png windows-icons ${windows_icon_sizes}
  COMMAND make_ico fractal-tree.ico ${windows_icon_pictures}
  DEPENDS icon_drawer make_icon make_ico
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Drawing the Windows icon"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/data/fractal-tree.rc.in ${CMAKE_BINARY_DIR}/fractal-tree.rc @ONLY)
target_sources(fractal-tree PRIVATE ${CMAKE_BINARY_DIR}/fractal-tree.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/fractal-tree.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/fractal-tree.ico)
