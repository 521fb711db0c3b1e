#include "RuntimeLibrary.h"

#include <dlfcn.h>

RuntimeLibrary::RuntimeLibrary(const char* soname) : file_(QString::fromLatin1(soname))
{
    ::dlerror();
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        reason_ = why ? QString::fromLocal8Bit(why) : file_;
    }
}

void* RuntimeLibrary::symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    ::dlerror();
    void* found = ::dlsym(handle_, name);
    if (!found && reason_.isEmpty()) {
        const char* why = ::dlerror();
        reason_ = why ? QString::fromLocal8Bit(why) : QString::fromLatin1(name);
    }
    return found;
}
