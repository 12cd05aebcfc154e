# The packages: on Linux, cpack -G DEB in the build folder gives fractal-tree_VERSION_ARCH.deb,
# with its run-time dependencies found by dpkg-shlibdeps from the binary; on Windows, cpack -G
# ZIP gives fractal-tree-VERSION-win64.zip with the program, README.txt and the licence at its
# top, and cpack -G NSIS a 64-bit installer into Program Files with a Start-menu entry and an
# uninstaller. On Windows the program sits at the top of its folder, not in bin\, and the
# installed-programs list shows its own icon.
set(CPACK_PACKAGE_NAME fractal-tree)
set(CPACK_PACKAGE_VENDOR "The fractal-tree developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fractal tree drawn by the random iteration game")
if(WIN32)
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_FILE_NAME fractal-tree-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY fractal-tree)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_DISPLAY_NAME "Fractal Tree")
  set(CPACK_NSIS_PACKAGE_NAME "Fractal Tree")
  set(CPACK_PACKAGE_EXECUTABLES fractal-tree "Fractal Tree")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_INSTALLED_ICON_NAME fractal-tree.exe)
  if(windows_icon_drawn)
    set(CPACK_NSIS_MUI_ICON ${CMAKE_BINARY_DIR}/fractal-tree.ico)
    set(CPACK_NSIS_MUI_UNIICON ${CMAKE_BINARY_DIR}/fractal-tree.ico)
  endif()
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  # CPack's script makes a 32-bit installer unless makensis is told the target.
  set(CPACK_NSIS_EXECUTABLE ${CMAKE_CURRENT_LIST_DIR}/makensis-amd64)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The extended description; cpack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The program asks for a colour and a number of iterations, then moves a
single point again and again by one of four affine maps picked at random,
and plots every point it reaches on a 640 x 350 screen of 16 colours. The
points build a tree whose branches repeat the whole tree.
.
The picture is exact, pixel for pixel, on every processor. It is shown in a
window, in the terminal (sixels, kitty graphics or Unicode symbols), or
saved headless as a PNG; long runs use every core, a set pace shows the tree
growing, and the growth can be recorded as an animated GIF.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FRACTAL_TREE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's libraries are loaded only for --video, so that the search above does not find them.
if(FRACTAL_TREE_VIDEO_PACKAGES)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${FRACTAL_TREE_VIDEO_PACKAGES}")
endif()
# Debian wants manual pages compressed; an installation from source keeps it as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_manual.cmake)
include(CPack)
