# Included by the plug-in's CMakeLists.txt: links the editor into CorvelDAWBridge and puts
# its resources into the bundle.
include("${CMAKE_CURRENT_LIST_DIR}/libraries.cmake")
# The controller creates the editor, so its library carries the editor along.
target_link_libraries(corvel_plugin_core PUBLIC corvel_editor)
target_link_libraries(CorvelDAWBridge PRIVATE corvel_editor)

set(corvel_editor_resources_out "${CORVEL_PLUGIN_BUNDLE_DIR}/Contents/Resources")
set(corvel_editor_resources)
foreach(name corvel.uidesc quennel_business_skin_reference.png)
  set(source "${PROJECT_SOURCE_DIR}/resources/${name}")
  if(EXISTS "${source}")
    add_custom_command(
      OUTPUT "${corvel_editor_resources_out}/${name}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${corvel_editor_resources_out}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${corvel_editor_resources_out}/${name}"
      DEPENDS "${source}"
      VERBATIM)
    list(APPEND corvel_editor_resources "${corvel_editor_resources_out}/${name}")
  endif()
endforeach()
add_custom_target(CorvelDAWBridge_editor_resources ALL DEPENDS ${corvel_editor_resources})
add_dependencies(CorvelDAWBridge CorvelDAWBridge_editor_resources)
