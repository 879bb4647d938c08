#include "platform/lazy_libs.h"

#include <dlfcn.h>

#include <map>

namespace vobe {

namespace {

// One group's functions and, when one is missing, why. The shared objects stay loaded for the rest of
// the process.
template <typename T> struct TLoadedGroup {
    T Functions;
    bool Ok = true;
    std::string Error;

    // The address of the function in the library of that soname (opened on its first use).
    void* Symbol(const char* soname, const char* name) {
        if (!Ok) return nullptr;
        void*& handle = FHandles[soname];
        if (!handle) handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        void* p = handle ? dlsym(handle, name) : nullptr;
        if (!p) {
            const char* why = dlerror();
            Ok = false;
            Error = why ? why : std::string(soname) + ": " + name + " not found";
        }
        return p;
    }

private:
    std::map<std::string, void*> FHandles;
};

// The sonames the build found (VOBE_LIB_<name>, from the libraries it compiled against).
#define VOBE_LAZY_LOAD(lib, name)                                                                            \
    g.Functions.name = reinterpret_cast<decltype(g.Functions.name)>(g.Symbol(VOBE_LIB_##lib, #name));

template <typename T> const T* Answer(const TLoadedGroup<T>& g, std::string* error) {
    if (g.Ok) return &g.Functions;
    if (error) *error = g.Error;
    return nullptr;
}

} // namespace

const TAvLib* LoadAvLib(std::string* error) {
    static const TLoadedGroup<TAvLib> group = [] {
        TLoadedGroup<TAvLib> g;
        VOBE_AV_FUNCTIONS(VOBE_LAZY_LOAD)
        return g;
    }();
    return Answer(group, error);
}

const TFluidLib* LoadFluidLib(std::string* error) {
    static const TLoadedGroup<TFluidLib> group = [] {
        TLoadedGroup<TFluidLib> g;
        VOBE_FLUID_FUNCTIONS(VOBE_LAZY_LOAD)
        return g;
    }();
    return Answer(group, error);
}

const TCurlLib* LoadCurlLib(std::string* error) {
    static const TLoadedGroup<TCurlLib> group = [] {
        TLoadedGroup<TCurlLib> g;
        VOBE_CURL_FUNCTIONS(VOBE_LAZY_LOAD)
        return g;
    }();
    return Answer(group, error);
}

#undef VOBE_LAZY_LOAD

} // namespace vobe
