/* Stand-in for OBS Studio's obs64.exe: a tiny x64 program that stays alive, so a test can
   find it as a running process, until it is terminated or its time (the first argument, in
   seconds, 60 by default) runs out. */
#include <windows.h>

#include <stdlib.h>

int main(int argc, char** argv) {
    DWORD seconds = 60;
    if (argc > 1) {
        seconds = (DWORD)strtoul(argv[1], NULL, 10);
    }
    Sleep(seconds * 1000);
    return 0;
}
