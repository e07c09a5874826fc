# The Setup program: its window, the selection view, the install and uninstall flows and the
# entry point, on top of corvel_setup_core and the embedded payload (corvel_setup_payload).
# Included at the end of this folder's CMakeLists.txt.

add_library(corvel_setup_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/window_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/error_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_mode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_flow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/uninstall_flow.cpp
)
target_include_directories(corvel_setup_app PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(corvel_setup_app PRIVATE -Wall -Wextra)
target_link_libraries(corvel_setup_app PUBLIC corvel_setup_core gdi32 user32 shell32 ole32)

if(TARGET corvel_setup_payload AND EXISTS "${CORVEL_SETUP_ICON_FILE}")
  # The window icon is the installed product icon (the same ten images), icon group 1.
  set(corvel_setup_icon_rc "${CMAKE_CURRENT_BINARY_DIR}/setup_icon.rc")
  file(CONFIGURE OUTPUT "${corvel_setup_icon_rc}" CONTENT "1 ICON \"@CORVEL_SETUP_ICON_FILE@\"\n" @ONLY)
  set_source_files_properties("${corvel_setup_icon_rc}" PROPERTIES OBJECT_DEPENDS "${CORVEL_SETUP_ICON_FILE}")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/setup.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/setup.manifest")

  add_executable(Setup WIN32
    ${CMAKE_CURRENT_LIST_DIR}/setup_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup.rc
    "${corvel_setup_icon_rc}")
  target_link_options(Setup PRIVATE -municode)
  # Whole payload archive: its manifest table must not be dropped by the linker.
  target_link_libraries(Setup PRIVATE corvel_setup_app corvel_setup_payload corvel_setup_core)
  add_custom_command(TARGET Setup POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CORVEL_DIST_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:Setup>" "${CORVEL_DIST_DIR}/Setup.exe")
endif()
