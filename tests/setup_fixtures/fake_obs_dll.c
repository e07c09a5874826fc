/* Stand-in for OBS Studio's obs.dll: an x64 DLL with one export. */
#include <windows.h>

__declspec(dllexport) int corvel_fixture_obs_dll(void) {
    return 1;
}
