# The views of the web edition: the same session, snapshot and presenter,
# with a browser back end in place of the window, the terminal view and the
# terminal modes. The page shows the picture and types the keys; the console
# functions read the same standard input, which the back end feeds from the
# page. Included from view/CMakeLists.txt.
set(view_dir ${CMAKE_SOURCE_DIR}/view)
add_library(view STATIC
  ${view_dir}/session.cpp ${view_dir}/snapshot.cpp ${view_dir}/presenter.cpp ${view_dir}/shape.cpp
  ${CMAKE_SOURCE_DIR}/web/web_view.cpp ${CMAKE_SOURCE_DIR}/web/web_terminal.cpp)
target_include_directories(view PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(view PUBLIC pc web_runtime PRIVATE fileio terralog_warnings web_png)
