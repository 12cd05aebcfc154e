# The page's icons (its favicon, and the installed app's at 192 and 512 pixels): a tree the
# program draws headless, in a copy of it built to run under node, cut out and scaled by
# make_icon, as for the desktop.
add_executable(icon_drawer app/main.cpp)
target_link_libraries(icon_drawer PRIVATE startup tree platform_facade)
target_link_options(icon_drawer PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set(web_icons ${CMAKE_BINARY_DIR}/web-icons/192x192/apps/fractal-tree.png ${CMAKE_BINARY_DIR}/web-icons/512x512/apps/fractal-tree.png)
add_custom_command(
  OUTPUT ${web_icons}
  COMMAND sh -c "echo 10 300000 | \"$@\" --headless --save-scale 1 --save web-icon-picture.png >/dev/null"
          sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_drawer>
  COMMAND make_icon web-icon-picture.png web-icons 192 512
  DEPENDS icon_drawer make_icon
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Drawing the page's icons"
  VERBATIM)
add_custom_target(web_icons DEPENDS ${web_icons})
