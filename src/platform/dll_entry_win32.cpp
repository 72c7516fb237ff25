// The DLL's load and unload entry: the per-thread scratch cache starts at load,
// a thread's kept blocks go when the thread ends, all of them at unload.
#include <windows.h>

#include "platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: ecgplug::platform::startScratchCache(); break;
        case DLL_THREAD_DETACH: ecgplug::platform::releaseThreadScratch(); break;
        case DLL_PROCESS_DETACH:
            ecgplug::platform::releaseThreadScratch();
            ecgplug::platform::stopScratchCache(reserved != nullptr);
            break;
        default: break;
    }
    return TRUE;
}
