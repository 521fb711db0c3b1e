# Run at install time (install(SCRIPT)), when the prefix is known: writes the
# launcher share/applications/vennacor.desktop from its template.
#
# A system prefix, whose bin folder is on every PATH (/usr, /usr/local: a
# package or an administrator's install), names the program as "vennacor". Any other
# prefix (~/.local, /opt/vennacor) names it by the absolute path of
# <prefix>/bin/vennacor: the desktop starts launchers without a login shell,
# so ~/.local/bin is on its PATH only when it existed at login, and /opt/…/bin
# never is.
#
# Expects VENNACOR_LAUNCHER_TEMPLATE (the .desktop.in) to be set, and
# VENNACOR_SYSTEM_PREFIX (cmake/InstallLayout.cmake).

set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(VENNACOR_SYSTEM_PREFIX)
  set(VENNACOR_LAUNCHER_EXEC "vennacor")
  set(VENNACOR_LAUNCHER_TRYEXEC "vennacor")
else()
  set(program "${prefix}/bin/vennacor")
  if(program MATCHES "[\n\r]")
    message(FATAL_ERROR "The launcher cannot name a program whose path holds a line break: ${program}")
  endif()
  # Exec: a path with a reserved character goes in double quotes, with
  # " ` $ \ escaped by a backslash; "%" is doubled. Then the value is escaped
  # as every string of a desktop entry is (a backslash doubled).
  set(exec "${program}")
  if(exec MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\\" "\\\\" tryexec "${program}")
  set(VENNACOR_LAUNCHER_EXEC "${exec}")
  set(VENNACOR_LAUNCHER_TRYEXEC "${tryexec}")
endif()

# Written straight into its place (nothing in the build tree, which may
# belong to another user) and listed like every installed file.
file(READ "${VENNACOR_LAUNCHER_TEMPLATE}" template)
string(CONFIGURE "${template}" entry @ONLY)
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
message(STATUS "Installing: ${folder}/vennacor.desktop")
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${folder}/vennacor.desktop.part" "${entry}")
file(RENAME "${folder}/vennacor.desktop.part" "${folder}/vennacor.desktop")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/vennacor.desktop")
