// IFS_Lib3mf: what the 3MF reader and writer share of lib3mf's C interface: a handle
// that releases its instance, and the library's last error as a trace.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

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
            NMR::lib3mf_release(instance);
        instance = nullptr;
    }

private:
    NMR::PLib3MFBase* instance = nullptr;
};

// Traces "<who>: <what>: <lib3mf's last error on instance>" at the library debug level
// and returns false.
bool IFS_lib3mfFailure(const char* who, const char* what, NMR::PLib3MFBase* instance);
