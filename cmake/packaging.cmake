# The Debian package: cpack -G DEB in the build folder gives fractal-tree_VERSION_ARCH.deb, with
# its run-time dependencies found by dpkg-shlibdeps from the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fractal-tree)
set(CPACK_PACKAGE_VENDOR "The fractal-tree developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fractal tree drawn by the random iteration game")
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
# Debian wants manual pages compressed; an installation from source keeps it as it is.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_manual.cmake)
include(CPack)
