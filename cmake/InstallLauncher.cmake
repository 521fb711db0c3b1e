# Run at install time (install(SCRIPT)), when the prefix is known: writes the
# launcher share/applications/vennacor.desktop from its template.
#
# A prefix whose bin folder is on every PATH (/usr, /usr/local: a package or
# an administrator's install) names the program as "vennacor". Any other
# prefix (~/.local, /opt/vennacor) names it by the absolute path of
# <prefix>/bin/vennacor: the desktop starts launchers without a login shell,
# so ~/.local/bin is on its PATH only when it existed at login, and /opt/…/bin
# never is.
#
# Expects VENNACOR_LAUNCHER_TEMPLATE (the .desktop.in) and
# VENNACOR_LAUNCHER_WORK (a folder of the build tree) to be set.

set(prefix "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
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

# One work folder per prefix, so that installs into two prefixes at once do
# not write the same file.
string(MD5 work "${prefix}")
set(work "${VENNACOR_LAUNCHER_WORK}/${work}")
configure_file("${VENNACOR_LAUNCHER_TEMPLATE}" "${work}/vennacor.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE FILES "${work}/vennacor.desktop")
