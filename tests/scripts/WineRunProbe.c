/* A program that fails the way a test program can under Wine, for the checks of
 * scripts/wine-run.sh: "crash" faults on a thread of its own while two others
 * wait (the editor thread beside the validator's other threads), "hang" never
 * ends. */
#include <windows.h>

#include <string.h>

static DWORD WINAPI Idle(void* unused) {
    (void)unused;
    Sleep(INFINITE);
    return 0;
}

static DWORD WINAPI Fault(void* unused) {
    (void)unused;
    *(volatile int*)16 = 1;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    if (strcmp(argv[1], "hang") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    if (strcmp(argv[1], "crash") == 0) {
        CreateThread(NULL, 0, Idle, NULL, 0, NULL);
        CreateThread(NULL, 0, Idle, NULL, 0, NULL);
        HANDLE fault = CreateThread(NULL, 0, Fault, NULL, 0, NULL);
        WaitForSingleObject(fault, INFINITE);
        return 0;
    }
    return 2;
}
