/* Loaded into a running Setup by a test: replaces the WriteFile entry of the program's import
 * table with one that flips the first byte of every write to a file named en-US.ini. The
 * file on disk then differs from what Setup wrote, as on a disk that does not keep its data.
 * DllMain fails (the load reports an error) when the program imports no WriteFile. */
#include <windows.h>
#include <wchar.h>

typedef BOOL(WINAPI *WriteFileFunction)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

static WriteFileFunction realWriteFile;

static const wchar_t kCorruptedName[] = L"\\en-US.ini";

static BOOL IsCorruptedFile(HANDLE file) {
    wchar_t name[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleW(file, name, MAX_PATH * 4, FILE_NAME_NORMALIZED);
    const size_t suffix = wcslen(kCorruptedName);
    return length >= suffix && length < MAX_PATH * 4 && _wcsicmp(name + length - suffix, kCorruptedName) == 0;
}

static BOOL WINAPI CorruptingWriteFile(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done,
                                       LPOVERLAPPED overlapped) {
    if (count == 0 || !IsCorruptedFile(file)) {
        return realWriteFile(file, bytes, count, done, overlapped);
    }
    unsigned char *copy = HeapAlloc(GetProcessHeap(), 0, count);
    if (copy == NULL) {
        return realWriteFile(file, bytes, count, done, overlapped);
    }
    CopyMemory(copy, bytes, count);
    copy[0] ^= 0x5A;
    const BOOL result = realWriteFile(file, copy, count, done, overlapped);
    HeapFree(GetProcessHeap(), 0, copy);
    return result;
}

static BOOL PatchImportTable(void) {
    unsigned char *base = (unsigned char *)GetModuleHandleW(NULL);
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY *imports = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports->VirtualAddress == 0) {
        return FALSE;
    }
    BOOL patched = FALSE;
    for (const IMAGE_IMPORT_DESCRIPTOR *library = (const IMAGE_IMPORT_DESCRIPTOR *)(base + imports->VirtualAddress);
         library->Name != 0; ++library) {
        const IMAGE_THUNK_DATA *names = (const IMAGE_THUNK_DATA *)(base + library->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const IMAGE_IMPORT_BY_NAME *import = (const IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (lstrcmpA((const char *)import->Name, "WriteFile") != 0) {
                continue;
            }
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &protection)) {
                return FALSE;
            }
            realWriteFile = (WriteFileFunction)slots->u1.Function;
            slots->u1.Function = (ULONG_PTR)CorruptingWriteFile;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), protection, &protection);
            patched = TRUE;
        }
    }
    return patched;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        return PatchImportTable();
    }
    return TRUE;
}
