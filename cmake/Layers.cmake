# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries by layer, lowest first. A library may link libraries of its
# own layer and of the layers below it, never one above: zorvane_check_layers
# fails the configure step when one does, or when a library is missing from
# this table. The README's table of libraries says the same.
set(ZORVANE_LAYERS base media platform scene spectrum drawing windows application)
set(ZORVANE_LAYER_base zv_base)
set(ZORVANE_LAYER_media zv_sound_file zv_video_encoder)
set(ZORVANE_LAYER_platform
    zv_platform_core zv_platform_ui zv_messages zv_wavein zv_source_list zv_d3d
    zv_display zv_screensaver zv_video)
set(ZORVANE_LAYER_scene zv_scene)
set(ZORVANE_LAYER_spectrum zv_audio zv_recorder)
set(ZORVANE_LAYER_drawing zv_scene_reading zv_scene_draw zv_controls)
set(ZORVANE_LAYER_windows zv_view_window zv_renderer_window zv_detector zv_kept_settings)
set(ZORVANE_LAYER_application
    zv_text_scrambler zv_stored_texts zv_sound_input zv_command_line zv_app_frame zv_video_plan zv_video_render
    zv_main_window)

# Libraries kept apart from others their layer would let them link: a
# library named here may not link any of its list, directly or through
# another library. The spectrum holds levels, not the mesh drawn over them,
# so it links no scene library; the video render runs headless, so it links
# no window, no display and not the live frame loop.
set(ZORVANE_APART_zv_audio zv_scene)
set(ZORVANE_APART_zv_video_render
    zv_display zv_view_window zv_renderer_window zv_detector zv_app_frame zv_main_window)

function(_zorvane_layer_of library out)
  set(index 0)
  foreach(layer IN LISTS ZORVANE_LAYERS)
    if(library IN_LIST ZORVANE_LAYER_${layer})
      set(${out} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# What `library` links itself, into `out` (NOTFOUND when nothing).
function(_zorvane_direct_links library out)
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${library} LINK_LIBRARIES)
  endif()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# Every zv_ library `library` links, directly or through others, into `out`.
function(_zorvane_links_of library out)
  set(seen)
  set(pending ${library})
  while(pending)
    list(POP_FRONT pending current)
    _zorvane_direct_links(${current} links)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(link MATCHES "^zv_" AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(zorvane_check_layers)
  get_property(libraries GLOBAL PROPERTY ZORVANE_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(NOT DEFINED ZORVANE_APART_${library})
      continue()
    endif()
    _zorvane_links_of(${library} reached)
    foreach(apart IN LISTS ZORVANE_APART_${library})
      if(apart IN_LIST reached)
        message(FATAL_ERROR "Layering: ${library} links ${apart}, which it is kept apart from "
                            "(ZORVANE_APART_${library} in cmake/Layers.cmake)")
      endif()
    endforeach()
  endforeach()
  foreach(library IN LISTS libraries)
    _zorvane_layer_of(${library} own)
    if(own EQUAL -1)
      message(FATAL_ERROR "Layering: ${library} is in no layer of cmake/Layers.cmake")
    endif()
    list(GET ZORVANE_LAYERS ${own} own_name)
    _zorvane_direct_links(${library} links)
    if(NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(NOT link MATCHES "^zv_")
        continue()
      endif()
      _zorvane_layer_of(${link} other)
      if(other EQUAL -1)
        message(FATAL_ERROR "Layering: ${library} links ${link}, which is in no layer of "
                            "cmake/Layers.cmake")
      endif()
      if(other GREATER own)
        list(GET ZORVANE_LAYERS ${other} other_name)
        message(FATAL_ERROR "Layering: ${library} (layer ${own_name}) links ${link} "
                            "(layer ${other_name}), a layer above it")
      endif()
    endforeach()
  endforeach()
endfunction()
