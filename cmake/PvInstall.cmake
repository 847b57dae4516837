# Where an installation puts each part (GNUInstallDirs), and the same places as paths
# relative to the installed executable's folder, which the program's path resolver
# (src/core/shell/AppPaths.h) is built with. In the build tree the resolver finds every file
# beside the executable instead.
include(GNUInstallDirs)

set(PV_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/postvault")
set(PV_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/postvault")
set(PV_INSTALL_ICONDIR "${CMAKE_INSTALL_DATADIR}/icons/hicolor")

# The absolute form of a destination under a prefix of "/" stands in for any prefix: only the
# relations between the folders are compiled in, so DESTDIR and --prefix keep working.
function(pv_relative_to_bindir out destination)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${destination}")
    set(bin "${CMAKE_INSTALL_FULL_BINDIR}")
    set(to "${destination}")
    if(NOT IS_ABSOLUTE "${to}")
      set(to "${CMAKE_INSTALL_PREFIX}/${to}")
    endif()
  else()
    set(bin "/${CMAKE_INSTALL_BINDIR}")
    set(to "/${destination}")
  endif()
  file(RELATIVE_PATH rel "${bin}" "${to}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

pv_relative_to_bindir(PV_BIN_TO_DATA "${PV_INSTALL_DATADIR}")
pv_relative_to_bindir(PV_BIN_TO_MODULES "${PV_INSTALL_MODULEDIR}")
pv_relative_to_bindir(PV_BIN_TO_ICONS "${PV_INSTALL_ICONDIR}")
