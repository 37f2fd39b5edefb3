# Imported targets for wxWidgets built from wx-config, so that the base
# (non-GUI) libraries and the GUI libraries are separate targets. Cores may
# link wx::base only; see quire_check_core_layers().
find_program(WX_CONFIG_EXECUTABLE NAMES wx-config wx-config-gtk3 REQUIRED)

function(_quire_wx_target name libs)
  execute_process(COMMAND ${WX_CONFIG_EXECUTABLE} --cxxflags ${libs}
                  OUTPUT_VARIABLE _cxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${WX_CONFIG_EXECUTABLE} --libs ${libs}
                  OUTPUT_VARIABLE _libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_cxx UNIX_COMMAND "${_cxx}")
  separate_arguments(_libs UNIX_COMMAND "${_libs}")
  set(_incs "")
  set(_defs "")
  set(_opts "")
  foreach(f IN LISTS _cxx)
    if(f MATCHES "^-I(.*)")
      list(APPEND _incs "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-D(.*)")
      list(APPEND _defs "${CMAKE_MATCH_1}")
    else()
      list(APPEND _opts "${f}")
    endif()
  endforeach()
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_incs}"
    INTERFACE_COMPILE_DEFINITIONS "${_defs}"
    INTERFACE_COMPILE_OPTIONS "${_opts}"
    INTERFACE_LINK_LIBRARIES "${_libs}")
endfunction()

_quire_wx_target(wx::base "base,xml")
if(QUIRE_BUILD_GUI)
  _quire_wx_target(wx::gui "std,aui,stc,html,xml,net")
endif()
