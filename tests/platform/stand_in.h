#pragma once
// What the stand-in programs share: their arguments as UTF-8, and whether
// they have a console.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

inline std::vector<std::string> utf8_arguments(int, char**) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
        out.push_back(s);
    }
    LocalFree(argv);
    return out;
}

// CREATE_NO_WINDOW gives the child a console of its own that has no window;
// without it the child shares its parent's console, or has none at all.
inline std::string console_state() {
    DWORD ids[4];
    const DWORD attached = GetConsoleProcessList(ids, 4);
    if (GetConsoleWindow() != nullptr) return "console window";
    if (attached == 0) return "no console";
    return attached == 1 ? "own hidden console" : "shared console";
}
#else
inline std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }
inline std::string console_state() { return "no console"; }
#endif

inline void append_line(const char* env_name, const std::string& line) {
    const char* path = std::getenv(env_name);
    if (!path) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}
