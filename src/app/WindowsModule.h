#pragma once
// The window module: the program's windows, its printing and the print run
// of the batch, in a library of its own (vennacor-windows.so) that the
// program loads only when it opens a window or prints. The program itself
// (main.cpp) links the core floors alone, so that --version, --help and the
// exports and imports start without loading Qt Gui, Qt Widgets, the print
// libraries or CUPS.
//
// The module holds its own copy of the core libraries and shows the loader
// one symbol only, its entry (the rest is local to it: no symbol of the
// program's copy takes the place of one of its own, nor the reverse); the
// program hands it the command line and nothing else.

// Where the module lies: beside the program (the build tree, an install into
// any prefix but a system one) or, for a program in a system prefix's bin/,
// in that prefix's lib/vennacor/.
inline constexpr char kWindowsModuleFile[] = "vennacor-windows.so";
inline constexpr char kWindowsModuleSystemFolder[] = "../lib/vennacor/";

// The entry: the program's main for the window and for --print (any other
// batch command runs there too). Creates the application object itself.
inline constexpr char kWindowsEntryName[] = "vennacor_windows_main";
using WindowsEntry = int (*)(int argc, char* argv[]);
extern "C" int vennacor_windows_main(int argc, char* argv[]);
