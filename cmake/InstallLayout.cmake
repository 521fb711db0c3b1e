# Run at install time (install(SCRIPT)) before the program's files are
# installed, when the prefix is known: where in the prefix they go.
#
#   prefix                      program            companion files  helper programs    window module
#   /usr, /usr/local (system)   bin/vennacor       share/vennacor/  libexec/vennacor/  lib/vennacor/
#   any other (~/.local, /opt)  lib/vennacor/      lib/vennacor/    lib/vennacor/      lib/vennacor/,
#                                                                   and a link bin/vennacor to the program
#
# A system prefix is one of VENNACOR_SYSTEM_PREFIXES (top CMakeLists.txt),
# which the program's CompanionFolder() knows as well: run as
# <prefix>/bin/vennacor it reads its help file and initialisation file from
# <prefix>/share/vennacor/. Elsewhere they lie beside the program, as in the
# build tree.
#
# Expects VENNACOR_SYSTEM_PREFIXES to be set; sets VENNACOR_SYSTEM_PREFIX
# (true or false), VENNACOR_PROGRAM_DIR, VENNACOR_COMPANION_DIR and
# VENNACOR_HELPER_DIR and VENNACOR_MODULE_DIR (relative to the prefix). The
# helper programs (the Access reader vennacor-jetread) are found by
# HelperProgramPath() beside the program or in ../libexec/vennacor/; the
# window module (vennacor-windows.so, src/app/WindowsModule.h) beside the
# program or in ../lib/vennacor/.

string(REGEX REPLACE "/+$" "" vennacor_prefix "${CMAKE_INSTALL_PREFIX}")
set(VENNACOR_SYSTEM_PREFIX FALSE)
set(VENNACOR_PROGRAM_DIR "lib/vennacor")
set(VENNACOR_COMPANION_DIR "lib/vennacor")
set(VENNACOR_HELPER_DIR "lib/vennacor")
set(VENNACOR_MODULE_DIR "lib/vennacor")
foreach(system IN LISTS VENNACOR_SYSTEM_PREFIXES)
  if(vennacor_prefix STREQUAL system)
    set(VENNACOR_SYSTEM_PREFIX TRUE)
    set(VENNACOR_PROGRAM_DIR "bin")
    set(VENNACOR_COMPANION_DIR "share/vennacor")
    set(VENNACOR_HELPER_DIR "libexec/vennacor")
  endif()
endforeach()
