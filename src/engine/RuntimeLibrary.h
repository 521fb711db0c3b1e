#pragma once
// A shared library that a run loads the first time it needs it, not at the
// program's start: the SQLite library of the program's own databases, pxlib
// for the passwords of Paradox tables. The program itself names neither to
// the loader, so that a job that never opens such a file (--version, the
// text exports, most imports) neither loads them nor what they pull in.
//
//     RuntimeLibrary lib("libsqlite3.so.0");
//     lib.bind(api.step, "sqlite3_step");
//     if (!lib.complete()) ...  // lib.reason() says why
//
// The library is looked for by the loader's own search under its soname (the
// file the distribution's package installs), opened with RTLD_NOW |
// RTLD_LOCAL (every reference resolved now, none of its symbols visible to
// anything loaded later) and stays loaded to the end of the process: the
// functions bound stay valid. Callers load it once and keep what they bound.

#include <QString>

class RuntimeLibrary {
public:
    explicit RuntimeLibrary(const char* soname);
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Sets function to the library's symbol name; null when the library
    // could not be loaded or lacks it (complete() is false then).
    template <typename Function> void bind(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(symbol(name));
    }
    // True when the library was loaded and had every symbol bound so far.
    bool complete() const { return reason_.isEmpty(); }
    // The loader's text for the first failure, empty when there was none.
    QString reason() const { return reason_; }
    // The soname asked for, for messages ("libsqlite3.so.0").
    QString file() const { return file_; }

private:
    void* symbol(const char* name);

    void* handle_ = nullptr;
    QString file_;
    QString reason_;
};
