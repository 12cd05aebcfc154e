# Windows x86-64 with Debian's mingw-w64 (the posix thread model, for std::thread), the
# libraries cross-built by scripts/windows into FRACTAL_TREE_WINDOWS_PREFIX, and wine to run
# the Windows programs that the build and its tests run (the icon's picture, the tests), in a
# prefix of the build's own (build-windows/wine), so that builds side by side never share one
# and a user's own prefix is never touched. The generators run on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT FRACTAL_TREE_WINDOWS_PREFIX)
  set(FRACTAL_TREE_WINDOWS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-windows-deps/prefix)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${FRACTAL_TREE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must never hand the host's libraries (libchafa, SDL2) to a Windows build.
set(ENV{PKG_CONFIG_LIBDIR} ${FRACTAL_TREE_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One .exe that needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# No Mono or Gecko is offered for the new prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine
    WINEDLLOVERRIDES=mscoree,mshtml= /usr/lib/wine/wine64)
