# The drawing toolkit (our VSTGUI subset on Win32, Direct2D and DirectWrite) and the
# editor with its dashboard view, as libraries for the plug-in module and the tests.
if(TARGET corvel_editor)
  return()
endif()

set(corvel_plugin_src "${CMAKE_CURRENT_LIST_DIR}/..")

add_library(corvel_vstgui STATIC
  ${corvel_plugin_src}/vstgui/aspectratiovst3editor.cpp
  ${corvel_plugin_src}/vstgui/cdrawcontext.cpp
  ${corvel_plugin_src}/vstgui/cframe.cpp
  ${corvel_plugin_src}/vstgui/cgraphicspath.cpp
  ${corvel_plugin_src}/vstgui/cview.cpp
  ${corvel_plugin_src}/vstgui/cviewcontainer.cpp
  ${corvel_plugin_src}/vstgui/size_negotiation.cpp
  ${corvel_plugin_src}/vstgui/template_builder.cpp
  ${corvel_plugin_src}/vstgui/uidescription.cpp
  ${corvel_plugin_src}/vstgui/vst3editor.cpp
  ${corvel_plugin_src}/vstgui/vstgui_init.cpp
  ${corvel_plugin_src}/vstgui/win32/bitmap_surface.cpp
  ${corvel_plugin_src}/vstgui/win32/d2d_draw_context.cpp
  ${corvel_plugin_src}/vstgui/win32/d2d_factories.cpp
  ${corvel_plugin_src}/vstgui/win32/d2d_resource_cache.cpp
  ${corvel_plugin_src}/vstgui/win32/win32_frame.cpp
)
target_include_directories(corvel_vstgui PUBLIC "${corvel_plugin_src}")
target_link_libraries(corvel_vstgui PUBLIC corvel_vst3sdk d2d1 dwrite windowscodecs ole32 uuid user32 gdi32)
target_compile_options(corvel_vstgui PRIVATE -Wall -Wextra)

add_library(corvel_editor STATIC
  ${corvel_plugin_src}/editor/corvel_main_view.cpp
  ${corvel_plugin_src}/editor/dashboard_layout.cpp
  ${corvel_plugin_src}/editor/dashboard_model.cpp
  ${corvel_plugin_src}/editor/dashboard_painter.cpp
  ${corvel_plugin_src}/editor/host_resize_editor.cpp
)
target_include_directories(corvel_editor PUBLIC "${corvel_plugin_src}/editor")
target_link_libraries(corvel_editor PUBLIC corvel_vstgui corvel_plugin_settings corvel_protocol)
target_compile_options(corvel_editor PRIVATE -Wall -Wextra)
