// IFS_Lib3mf: what the 3MF reader and writer share of lib3mf's C interface: its
// functions, a handle that releases its instance, and the library's last error as a
// trace.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

// lib3mf (and what it brings: a zip library, a crypto library) is loaded the first time
// a 3MF file is read or written, not with every program that holds this library.
// IFS_LIB3MF(lib3mf_name) is the function of that name, or, when the library or the name
// cannot be found, one that fails (LIB3MF_FAIL) whatever it is given.
void* IFS_lib3mfSymbol(const char* name); // null when missing

template <typename Function> struct IFS_Lib3mfFunction;
template <typename... Args> struct IFS_Lib3mfFunction<LIB3MFRESULT (*)(Args...)> {
    using Pointer = LIB3MFRESULT (*)(Args...);
    static LIB3MFRESULT missing(Args...) { return static_cast<LIB3MFRESULT>(LIB3MF_FAIL); }
    static Pointer find(const char* name) {
        void* const found = IFS_lib3mfSymbol(name);
        return found ? reinterpret_cast<Pointer>(found) : &missing;
    }
};

#define IFS_LIB3MF(name)                                                                           \
    ([] {                                                                                          \
        static const auto function = IFS_Lib3mfFunction<decltype(&NMR::name)>::find(#name);        \
        return function;                                                                           \
    }())

class IFS_Lib3mfHandle {
public:
    IFS_Lib3mfHandle() = default;
    ~IFS_Lib3mfHandle() { reset(); }
    IFS_Lib3mfHandle(const IFS_Lib3mfHandle&) = delete;
    IFS_Lib3mfHandle& operator=(const IFS_Lib3mfHandle&) = delete;
    IFS_Lib3mfHandle(IFS_Lib3mfHandle&& other) noexcept : instance(other.instance) {
        other.instance = nullptr;
    }

    NMR::PLib3MFBase* get() const { return instance; }
    // Where a call stores a new instance; the one held before is released first.
    NMR::PLib3MFBase** out() {
        reset();
        return &instance;
    }
    void reset() {
        if (instance)
            IFS_LIB3MF(lib3mf_release)(instance);
        instance = nullptr;
    }

private:
    NMR::PLib3MFBase* instance = nullptr;
};

// Traces "<who>: <what>: <lib3mf's last error on instance>" at the library debug level
// and returns false.
bool IFS_lib3mfFailure(const char* who, const char* what, NMR::PLib3MFBase* instance);
