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
target_link_libraries(corvel_setup_app PUBLIC corvel_setup_core gdi32 user32 shell32 ole32)

if(TARGET corvel_setup_payload)
  # The window icon is the installed product icon (the same ten images).
  set(corvel_setup_rc_defines)
  if(DEFINED CORVEL_SETUP_ICON_FILE AND EXISTS "${CORVEL_SETUP_ICON_FILE}")
    set(corvel_setup_rc_defines "CORVEL_SETUP_ICON=\"${CORVEL_SETUP_ICON_FILE}\"")
  endif()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/setup.rc PROPERTIES
    COMPILE_DEFINITIONS "${corvel_setup_rc_defines}"
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/setup.manifest;${CORVEL_SETUP_ICON_FILE}")

  add_executable(Setup WIN32
    ${CMAKE_CURRENT_LIST_DIR}/setup_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup.rc)
  target_link_options(Setup PRIVATE -municode)
  # Whole payload archive: its manifest table must not be dropped by the linker.
  target_link_libraries(Setup PRIVATE corvel_setup_app corvel_setup_payload corvel_setup_core)
  add_custom_command(TARGET Setup POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CORVEL_DIST_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:Setup>" "${CORVEL_DIST_DIR}/Setup.exe")
endif()
