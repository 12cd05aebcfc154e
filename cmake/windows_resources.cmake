# The Windows program's icon and version, through windres. The icon is the desktop entry's: a
# tree the program draws headless (a copy of the program, which needs no icon itself, run under
# the emulator, wine in a prefix of the build's own), cut out and scaled by make_icon, packed by
# make_ico (both built for the build machine).
enable_language(RC)
# A cross build without the emulator (no wine on the build machine) cannot draw the icon: the
# program is built without one, and says so.
set(windows_icon_drawn ON)
if(CMAKE_CROSSCOMPILING)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 windows_emulator)
  if(NOT EXISTS "${windows_emulator}")
    message(WARNING "fractal-tree: ${windows_emulator} not found (wine64): the program is built without its icon")
    set(windows_icon_drawn OFF)
  endif()
endif()
set(FRACTAL_TREE_ICON_RESOURCE "")
if(windows_icon_drawn)
  add_executable(icon_drawer app/main.cpp)
  target_link_libraries(icon_drawer PRIVATE startup program)
  set(windows_icon_sizes 16 32 48 256)
  set(windows_icon_pictures)
  foreach(size IN LISTS windows_icon_sizes)
    list(APPEND windows_icon_pictures windows-icons/${size}x${size}/apps/fractal-tree.png)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/fractal-tree.ico
    COMMAND sh -c "echo 10 300000 | \"$@\" --headless --save-scale 1 --save icon-picture.png >/dev/null"
            sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_drawer>
    COMMAND ${generator_make_icon} icon-picture.png windows-icons ${windows_icon_sizes}
    COMMAND ${generator_make_ico} fractal-tree.ico ${windows_icon_pictures}
    DEPENDS icon_drawer ${generator_make_icon} ${generator_make_ico} ${generators_built}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Drawing the Windows icon"
    VERBATIM)
  set(FRACTAL_TREE_ICON_RESOURCE "1 ICON \"${CMAKE_BINARY_DIR}/fractal-tree.ico\"")
endif()
configure_file(${PROJECT_SOURCE_DIR}/data/fractal-tree.rc.in ${CMAKE_BINARY_DIR}/fractal-tree.rc @ONLY)
target_sources(fractal-tree PRIVATE ${CMAKE_BINARY_DIR}/fractal-tree.rc)
if(windows_icon_drawn)
  set_source_files_properties(${CMAKE_BINARY_DIR}/fractal-tree.rc PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/fractal-tree.ico)
endif()
# A program of the windows subsystem: the Start menu and a double click show its window with no
# console beside it; started from a console, it takes that one (startup/system_windows.cpp).
set_target_properties(fractal-tree PROPERTIES WIN32_EXECUTABLE TRUE)
# Beside it, the same program for the console subsystem, fractal-tree.com: a Command Prompt or
# PowerShell that is told "fractal-tree" takes the .com before the .exe, and waits for a console
# program (and gives its exit status), where an interactive one goes on at once after starting
# a windows-subsystem program, and reads the console alongside it.
add_executable(fractal-tree-console app/main.cpp ${CMAKE_BINARY_DIR}/fractal-tree.rc)
target_link_libraries(fractal-tree-console PRIVATE startup program)
set_target_properties(fractal-tree-console PROPERTIES OUTPUT_NAME fractal-tree SUFFIX .com
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# The icon is drawn once, for the .exe, before the .com takes it too.
add_dependencies(fractal-tree-console fractal-tree)
