# The emulated PC of the web edition: the same parts, with a browser back
# end in place of the window, the terminal view and the terminal modes. The
# page shows the picture and types the keys; the console functions read the
# same standard input, which the back end feeds from the page.
add_library(pc STATIC
  pc.cpp bios_video.cpp cga.cpp ids440.cpp z100.cpp monitor.cpp
  console.cpp session.cpp snapshot.cpp presenter.cpp view_shape.cpp
  web_view.cpp web_terminal.cpp)
target_include_directories(pc PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(pc PRIVATE terralog_warnings web_png PUBLIC web_runtime)
