# The views of the web edition: the same session, terminal modes, snapshot
# and presenter, with the browser view (web_view.cpp) as the only view. The
# page shows the picture and types the keys; the console functions read the
# same standard input, which the page feeds. Included from
# view/CMakeLists.txt.
set(view_dir ${CMAKE_SOURCE_DIR}/view)
add_library(view STATIC
  ${view_dir}/session.cpp ${view_dir}/terminal_modes.cpp ${view_dir}/snapshot.cpp
  ${view_dir}/presenter.cpp ${view_dir}/shape.cpp ${CMAKE_SOURCE_DIR}/web/web_view.cpp)
target_include_directories(view PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(view PUBLIC pc web_runtime PRIVATE fileio settings terralog_warnings web_png)
