# The page's icons: its favicon (favicon.ico at 16, 32 and 48 pixels, for browsers that ask for
# /favicon.ico whatever the page says), the installed app's at 192 and 512 pixels, and a
# maskable one at 512 for systems that cut an app's icon to their own shape. A tree the program
# draws headless, in a copy of it built to run under node, cut out and scaled by make_icon and
# packed by make_ico, as for the desktop and Windows.
add_executable(icon_drawer app/main.cpp)
target_link_libraries(icon_drawer PRIVATE startup program)
target_link_options(icon_drawer PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
set(web_icons
  ${CMAKE_BINARY_DIR}/web-icons/192x192/apps/fractal-tree.png ${CMAKE_BINARY_DIR}/web-icons/512x512/apps/fractal-tree.png
  ${CMAKE_BINARY_DIR}/web-icons/maskable/512x512/apps/fractal-tree.png ${CMAKE_BINARY_DIR}/web-icons/favicon.ico)
set(favicon_pictures)
foreach(size IN ITEMS 16 32 48)
  list(APPEND favicon_pictures web-icons/${size}x${size}/apps/fractal-tree.png)
endforeach()
add_custom_command(
  OUTPUT ${web_icons}
  COMMAND sh -c "echo 10 300000 | \"$@\" --headless --save-scale 1 --save web-icon-picture.png >/dev/null"
          sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_drawer>
  COMMAND ${generator_make_icon} web-icon-picture.png web-icons 16 32 48 192 512
  COMMAND ${generator_make_icon} --maskable web-icon-picture.png web-icons/maskable 512
  COMMAND ${generator_make_ico} web-icons/favicon.ico ${favicon_pictures}
  DEPENDS icon_drawer ${generator_make_icon} ${generator_make_ico} ${generators_built}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Drawing the page's icons"
  VERBATIM)
add_custom_target(web_icons DEPENDS ${web_icons})
