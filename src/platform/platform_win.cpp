// Windows: the Credential Manager, CreateProcessW without a console, Winsock.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincred.h>

// From werapi.h, whose MinGW copy does not compile on its own; the values are
// the documented ones (wer.dll, Windows Vista and later).
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD WER_FAULT_REPORTING_FLAG_NOHEAP = 1;

#include "platform.h"
#include "secrets.h"
#include "wait_slices.h"

#include <io.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace platform {

namespace {

// The conversion runs twice: once to learn the length, once to fill the string. The byte count is
// passed explicitly, so no terminator is counted or written; "é" (2 bytes) gives 1 unit. Empty
// text returns early because the API treats a length of zero as an error.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return narrow(text);
}

// Quotes one argument the way CommandLineToArgvW and the C runtime split it.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An empty argument must take the quoted path and become "", or it would vanish from the
    // command line and shift those after it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    // Backslashes are held back until the next character is known, because they are only special
    // in front of a quote. For a\"b the one held backslash becomes three, then the quote: two
    // stand for the backslash, the third escapes the quote.
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The program comes first because the CreateProcessW calls pass no separate application name:
// Windows takes the executable from the first token, which is why a path with spaces must be
// quoted too.
std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(line, widen(program));
    for (const auto& a : args) append_quoted(line, widen(a));
    return line;
}

bool winsock_ready() {
    // The first caller starts Winsock and concurrent callers wait for its result. A failure is
    // remembered as well, so there is no second try in this process.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WSADATA data;
        ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ok;
}

// Starts a command line without a console window, its standard handles the
// given (inheritable) ones; the thread handle is closed at once.
bool create_with_handles(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out,
                         HANDLE err, DWORD flags, PROCESS_INFORMATION* pi, std::string* error) {
    std::wstring line = command_line(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | flags, nullptr, nullptr, &si,
                        pi)) {
        if (error) *error = system_message(GetLastError());
        return false;
    }
    CloseHandle(pi->hThread);
    return true;
}

// One generic credential; `comment` (may be empty) is what the Credential
// Manager's viewer shows beside it.
bool write_credential(const std::string& target, const std::string& user, const std::string& comment,
                      const std::string& secret, std::string* error) {
    // CREDENTIALW holds plain pointers into these strings, so they must stay alive and unchanged
    // until CredWriteW returns.
    std::wstring wtarget = widen(target);
    std::wstring wuser = widen(user);
    std::wstring wcomment = widen(comment);
    std::wstring wsecret = widen(secret);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = wtarget.data();
    cred.UserName = wuser.data();
    if (!wcomment.empty()) cred.Comment = wcomment.data();
    // The size is in bytes and leaves out the terminator: an 8-letter ASCII secret takes 16.
    // lookup_secret divides by the same unit size to get the length back.
    cred.CredentialBlobSize = static_cast<DWORD>(wsecret.size() * sizeof(wchar_t));
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(wsecret.data());
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    // Writing to a target that already exists replaces its credential, so storing twice is an
    // update.
    const BOOL ok = CredWriteW(&cred, 0);
    // Read before the wipe and the string work below, which could change the last error.
    const DWORD code = ok ? 0 : GetLastError();
    // SecureZeroMemory is used because a plain memset on a string about to die may be optimised
    // away. Only this wide copy is wiped; `secret` remains the caller's to clear.
    SecureZeroMemory(wsecret.data(), wsecret.size() * sizeof(wchar_t));
    if (!ok && error) *error = system_message(code);
    return ok;
}

// The program's secrets as generic credentials: the target names the
// service, the server and the account; the comment is the label the viewer
// shows; the blob is the secret in UTF-16, as Windows keeps passwords.
std::string secret_target(const SecretRef& ref) { return ref.service + '/' + ref.server + '/' + ref.account; }

}  // namespace

bool write_generic_credential(const std::string& target, const std::string& user, const std::string& secret,
                              std::string* error) {
    return write_credential(target, user, {}, secret, error);
}

// Credential Manager answers at once, or refuses: nothing to give up on.
void give_up_on_secret_calls() {}

SecretCall store_secret(const SecretRef& ref, const std::string& secret, std::string* error) {
    return write_credential(secret_target(ref), ref.account, ref.label, secret, error) ? SecretCall::Done
                                                                                       : SecretCall::Failed;
}

// A missing credential is reported apart from a failure and sets no error text. `secret` may be
// null when only its presence matters.
SecretStatus lookup_secret(const SecretRef& ref, std::string* secret, std::string* error) {
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(widen(secret_target(ref)).c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return SecretStatus::Missing;
        if (error) *error = system_message(code);
        return SecretStatus::Failed;
    }
    // The blob has no terminator, so the length must come from its size.
    std::wstring wsecret(reinterpret_cast<const wchar_t*>(cred->CredentialBlob),
                         cred->CredentialBlobSize / sizeof(wchar_t));
    // CredFree releases the block, so the secret is wiped first; the wide copy is wiped below once
    // it has been converted.
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    if (secret) *secret = narrow(wsecret);
    SecureZeroMemory(wsecret.data(), wsecret.size() * sizeof(wchar_t));
    return SecretStatus::Found;
}

SecretCall clear_secret(const SecretRef& ref, std::string* error) {
    if (CredDeleteW(widen(secret_target(ref)).c_str(), CRED_TYPE_GENERIC, 0)) return SecretCall::Done;
    const DWORD code = GetLastError();
    // Nothing to delete is already the wanted state, so clearing twice succeeds both times.
    if (code == ERROR_NOT_FOUND) return SecretCall::Done;
    if (error) *error = system_message(code);
    return SecretCall::Failed;
}

namespace {
// The volume serial number and file index together identify the file whatever its path, so a
// replaced file can be told from an edited one. If the query fails, a default FileStamp comes
// back.
FileStamp stamp_of_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.dwVolumeSerialNumber;
    // The index arrives as two 32-bit halves; the cast before the shift keeps the high one. High 1
    // and low 5 give 4294967301.
    stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    stamp.modified_ns = static_cast<std::int64_t>(ticks) * 100;
    return stamp;
}
}  // namespace

FileStamp file_stamp(const std::string& path) {
    // Zero access asks for attributes only, so files that others hold open can still be examined.
    // Full sharing keeps this brief handle from blocking their writes or renames, and
    // BACKUP_SEMANTICS is required to open a folder.
    HANDLE h = CreateFileW(widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Any failure to open, not just a missing file, gives the default stamp.
    if (h == INVALID_HANDLE_VALUE) return {};
    const FileStamp stamp = stamp_of_handle(h);
    CloseHandle(h);
    return stamp;
}

std::int64_t file_clock_now_ns() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

// The handle still belongs to the descriptor, so it must not be closed here, unlike the one
// file_stamp opens.
FileStamp file_stamp_of(int descriptor) {
    const intptr_t h = _get_osfhandle(descriptor);
    if (h == -1) return {};
    return stamp_of_handle(reinterpret_cast<HANDLE>(h));
}

// FlushFileBuffers needs a descriptor opened for writing. Data still in a stdio buffer is not
// covered; the caller must flush that first.
bool sync_file(int descriptor, std::string* error) {
    const intptr_t h = _get_osfhandle(descriptor);
    if (h != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(h))) return true;
    if (error) *error = system_message(GetLastError());
    return false;
}

// On Replaced, the old file is at `displaced` and the new one at `target`. On Created there was no
// target, so nothing was displaced. Each try starts with ReplaceFileW and falls back to a plain
// move only when a file was not found.
ReplaceOutcome replace_keeping_displaced(const std::string& replacement, const std::string& target,
                                         const std::string& displaced, std::string* error, bool target_expected) {
    const std::wstring from = widen(replacement), to = widen(target), old = widen(displaced);
    // A target made or removed by someone else between two of these calls
    // only sends the loop round again. A file another program has open
    // (reading it, or a virus scanner or indexer looking at it) cannot be
    // replaced on Windows: that is waited out for a moment.
    for (int attempt = 0; attempt < 40; ++attempt) {
        // ReplaceFileW carries the target's attributes and access list over to the new file; the
        // flag lets the replacement go ahead when that merge fails.
        if (ReplaceFileW(to.c_str(), from.c_str(), old.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return ReplaceOutcome::Replaced;
        DWORD code = GetLastError();
        if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file went to the backup name but the new one did not
            // take its place: put the old one back. Where someone made a new
            // file there meanwhile, another try would move that one onto the
            // backup name over the old one: stop, and say where it is.
            if (!MoveFileExW(old.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
                if (error) *error = system_message(GetLastError()) + " (the replaced version is " + displaced + ")";
                return ReplaceOutcome::Failed;
            }
        }
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION ||
            code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
            code == ERROR_UNABLE_TO_REMOVE_REPLACED) {
            // Kept so that the last reason is reported if the tries run out. It can remain set
            // when a later try succeeds, so callers must go by the outcome, not the text.
            if (error) *error = system_message(code);
            // The pause grows with integer steps: 5 ms at attempt 0, 10 ms at 4, 53 ms at 39.
            // Forty pauses add up to a little over a second.
            Sleep(static_cast<DWORD>(5 + 5 * attempt / 4));
            continue;
        }
        if (code != ERROR_FILE_NOT_FOUND) {
            if (error) *error = system_message(code);
            return ReplaceOutcome::Failed;
        }
        // An expected target that is absent is waited for, but the last attempt falls through and
        // creates the file rather than giving up.
        if (target_expected && attempt < 39) {
            // Most likely another writer between its two renames.
            Sleep(static_cast<DWORD>(5 + 5 * attempt / 4));
            continue;
        }
        // Without MOVEFILE_REPLACE_EXISTING this cannot overwrite a target that has just appeared.
        // That case fails with an "exists" code and goes round again, so the newcomer is displaced
        // by ReplaceFileW instead of lost.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return ReplaceOutcome::Created;
        code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            if (error) *error = system_message(code);
            return ReplaceOutcome::Failed;
        }
    }
    // A text already in *error, whether from an earlier try or passed in by the caller, is kept in
    // preference to this one.
    if (error && error->empty()) *error = "the file kept appearing and disappearing";
    return ReplaceOutcome::Failed;
}

// The move refuses to overwrite, so testing that the name is free and taking it are one step.
// Taken sets no error text, letting the caller try another name.
MoveOutcome move_to_free_name(const std::string& from, const std::string& to, std::string* error) {
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return MoveOutcome::Moved;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return MoveOutcome::Taken;
    if (error) *error = system_message(code);
    return MoveOutcome::Failed;
}

// Overwrites the target without keeping its old content, and tries once only, where
// replace_keeping_displaced waits out files in use.
bool rename_over(const std::string& replacement, const std::string& target, std::string* error) {
    if (MoveFileExW(widen(replacement).c_str(), widen(target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (error) *error = system_message(GetLastError());
    return false;
}

std::string find_program(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return name;
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring folders(size, L'\0');
    folders.resize(size ? GetEnvironmentVariableW(L"PATH", folders.data(), size) : 0);
    // The system folder last, where mstsc and ping live, whatever PATH says.
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) folders += L';' + std::wstring(system, length);
    const std::wstring wname = widen(name);
    const bool has_extension = wname.find(L'.') != std::wstring::npos;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(L';', start);
        if (end == std::wstring::npos) end = folders.size();
        std::wstring folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // Only absolute folders: a relative entry would mean the working folder.
        const bool absolute = folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
        if (!absolute) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        for (const wchar_t* extension : {L".exe", L".com", L""}) {
            if (!*extension && !has_extension) continue;
            const std::wstring candidate = folder + wname + extension;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return narrow(candidate);
        }
    }
    return {};
}

bool start_detached(const std::string& program, const std::string& argument, std::string* error) {
    std::wstring line = command_line(program, {argument});
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        if (error) *error = system_message(GetLastError());
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool start_with_input(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      WatchedProcess* process, std::string* error) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &sa, 0)) {
        if (error) *error = system_message(GetLastError());
        return false;
    }
    if (!CreatePipe(&out_read, &out_write, &sa, 0)) {
        if (error) *error = system_message(GetLastError());
        CloseHandle(in_read);
        CloseHandle(in_write);
        return false;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    PROCESS_INFORMATION pi{};
    const bool started =
        create_with_handles(program, args, in_read, out_write, out_write, CREATE_NEW_PROCESS_GROUP, &pi, error);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (!started) {
        CloseHandle(in_write);
        CloseHandle(out_read);
        return false;
    }
    std::size_t done = 0;
    while (done < input.size()) {
        DWORD n = 0;
        if (!WriteFile(in_write, input.data() + done, static_cast<DWORD>(input.size() - done), &n, nullptr) || n == 0)
            break;
        done += n;
    }
    CloseHandle(in_write);
    process->pid = static_cast<std::int64_t>(pi.dwProcessId);
    process->output = reinterpret_cast<std::intptr_t>(out_read);
    process->process = reinterpret_cast<std::intptr_t>(pi.hProcess);
    return true;
}

// Appends at most 4096 bytes per call, so callers loop until Closed. A negative timeout counts as
// zero, which still takes one look at the pipe.
ReadStatus read_output(WatchedProcess& process, std::string* text, int timeout_ms) {
    HANDLE pipe = reinterpret_cast<HANDLE>(process.output);
    if (process.output == -1 || pipe == nullptr) return ReadStatus::Closed;
    // Anonymous pipes cannot be waited on; look every few milliseconds.
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        DWORD available = 0;
        // The peek fails once the writers are gone and the pipe is drained.
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return ReadStatus::Closed;
        if (available > 0) {
            char buffer[4096];
            DWORD n = 0;
            // Asking for no more than is available keeps ReadFile from blocking. With 10000 bytes
            // waiting, three calls return 4096, 4096 and 1808.
            if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) || n == 0)
                return ReadStatus::Closed;
            text->append(buffer, n);
            return ReadStatus::Data;
        }
        if (GetTickCount64() >= until) return ReadStatus::Timeout;
        Sleep(10);
    }
}

// Polls without waiting. The call that finds the process ended delivers the exit code and closes
// the handle; later calls return true and leave *exit_code alone. The output pipe stays open so
// that remaining text can be read.
bool process_exited(WatchedProcess& process, int* exit_code) {
    HANDLE h = reinterpret_cast<HANDLE>(process.process);
    if (h == nullptr) return true;
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 1;
    GetExitCodeProcess(h, &code);
    *exit_code = static_cast<int>(code);
    CloseHandle(h);
    process.process = 0;
    process.pid = 0;
    return true;
}

void kill_process(WatchedProcess& process) {
    HANDLE h = reinterpret_cast<HANDLE>(process.process);
    if (h == nullptr) return;
    TerminateProcess(h, 1);
    // TerminateProcess only begins the end, so this waits for it, five seconds at most. The output
    // pipe is left for release_process.
    WaitForSingleObject(h, 5000);
    CloseHandle(h);
    process.process = 0;
    process.pid = 0;
}

// Closes our handles without ending the process; use kill_process first for that. The values left
// behind make a second call harmless and read_output return Closed.
void release_process(WatchedProcess& process) {
    if (process.output != -1 && process.output != 0) CloseHandle(reinterpret_cast<HANDLE>(process.output));
    process.output = -1;
    if (process.process != 0) CloseHandle(reinterpret_cast<HANDLE>(process.process));
    process.process = 0;
    process.pid = 0;
}

int run_and_wait(const std::string& program, const std::vector<std::string>& args, std::string* error,
                 std::stop_token stop) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE null_out = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                  OPEN_EXISTING, 0, nullptr);
    if (null_out == INVALID_HANDLE_VALUE) {
        if (error) *error = system_message(GetLastError());
        return -1;
    }
    PROCESS_INFORMATION pi{};
    const bool started = create_with_handles(program, args, null_out, null_out, null_out, 0, &pi, error);
    CloseHandle(null_out);
    if (!started) return -1;
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        if (!stop.stop_requested()) continue;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        if (error) *error = "stopped";
        return -1;
    }
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}

// Does no work and reports success; the MoveFileExW calls above ask for write-through themselves.
bool sync_folder(const std::string&, std::string*) { return true; }

// Two echo requests, each waiting up to 1000 ms for its reply.
std::vector<std::string> ping_options() { return {"-n", "2", "-w", "1000"}; }

// Starts Winsock on first use. It has to succeed before wait_socket, which does not start it.
bool network_ready() { return winsock_ready(); }

// True means the mutex is held, not that this is the first instance: CreateMutexW also succeeds
// when the name already exists.
bool mark_running(const std::string& name) {
    // Never closed: the system releases it when the process ends, however
    // it ends.
    return ::CreateMutexW(nullptr, FALSE, widen(name).c_str()) != nullptr;
}

// No descriptor delivers termination signals here, so -1 is returned and draining has nothing to
// do.
int termination_signal_fd() { return -1; }
void drain_termination_signals() {}

// The new flag is added to the current error mode so that earlier settings survive. The result
// reflects only the WerSetFlags call.
bool disable_core_dumps() {
    // Crash reports never carry the heap, where the passwords are, and the
    // system shows no crash dialog that offers to send one.
    ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    return SUCCEEDED(::WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP));
}

int socket_address(const NetAddress& address, std::uint16_t port, sockaddr_storage* to);  // platform_common.cpp

int tcp_connect_code(const NetAddress& address, std::uint16_t port, int timeout_ms, std::string* error,
                     std::stop_token stop) {
    if (!winsock_ready()) {
        if (error) *error = "Winsock could not be started";
        return -1;
    }
    SOCKET s = ::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        if (error) *error = system_message(static_cast<DWORD>(WSAGetLastError()));
        return -1;
    }
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    sockaddr_storage to{};
    const int to_size = socket_address(address, port, &to);
    int code = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), to_size) != 0) {
        code = WSAGetLastError();
        if (code == WSAEWOULDBLOCK) {
            fd_set writable, failed;
            int ready = 0;
            const WaitSlices slices(timeout_ms, stop);
            for (long slice; (slice = slices.next()) > 0;) {
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                timeval tv{slice / 1000, (slice % 1000) * 1000};
                ready = ::select(0, nullptr, &writable, &failed, &tv);
                if (ready != 0) break;
            }
            if (ready == 0) {
                code = WSAETIMEDOUT;
            } else if (ready == SOCKET_ERROR) {
                code = WSAGetLastError();
            } else {
                int so_error = 0;
                int len = sizeof so_error;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0)
                    so_error = WSAGetLastError();
                code = FD_ISSET(s, &failed) && so_error == 0 ? WSAECONNREFUSED : so_error;
            }
        }
    }
    ::closesocket(s);
    return code;
}

// *utf8 is cleared first, so it is empty on false. Empty input is valid and succeeds.
bool gb18030_to_utf8(const char* data, std::size_t size, std::string* utf8) {
    utf8->clear();
    if (size == 0) return true;
    // The Windows calls take int lengths; a larger size would be cut by the cast.
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    // 54936 is GB18030; where a system lacks it, 936 (GBK) reads the same
    // text but for the rare four-byte characters.
    for (const UINT page : {54936u, 936u}) {
        // Strict flags make invalid bytes fail instead of being replaced. A missing code page
        // fails the same way, so both cases move on to the next page.
        const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, data, static_cast<int>(size), nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, data, static_cast<int>(size), wide.data(), n);
        const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
        utf8->resize(static_cast<std::size_t>(m));
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8->data(), m, nullptr, nullptr);
        return true;
    }
    return false;
}

int wait_socket(int socket, bool for_writing, int timeout_ms, std::string* error, std::stop_token stop) {
    const SOCKET s = static_cast<SOCKET>(socket);
    const WaitSlices slices(timeout_ms, stop);
    for (long slice; (slice = slices.next()) > 0;) {
        fd_set ready_set;
        FD_ZERO(&ready_set);
        FD_SET(s, &ready_set);
        timeval tv{slice / 1000, (slice % 1000) * 1000};
        const int ready = for_writing ? ::select(0, nullptr, &ready_set, nullptr, &tv)
                                      : ::select(0, &ready_set, nullptr, nullptr, &tv);
        if (ready > 0) return 1;
        if (ready == SOCKET_ERROR) {
            if (error) *error = "select failed (" + std::to_string(WSAGetLastError()) + ")";
            return -1;
        }
    }
    return 0;
}

namespace {

// The first visible top-level window of `pid`, or (pid 0) whose title begins
// with `title_start`: mstsc's session window is titled by the server.
HWND find_session_window(std::int64_t pid, const std::string& title_start) {
    struct Search {
        DWORD pid;
        std::wstring start;
        HWND found = nullptr;
    } search{static_cast<DWORD>(pid), widen(title_start)};
    if (pid <= 0 && search.start.empty()) return nullptr;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (!IsWindowVisible(w) || GetWindow(w, GW_OWNER)) return TRUE;
            if (s->pid) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner != s->pid) return TRUE;
            } else {
                wchar_t title[512] = {};
                GetWindowTextW(w, title, 512);
                if (std::wstring(title).rfind(s->start, 0) != 0) return TRUE;
            }
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    SetConsoleOutputCP(CP_UTF8);
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
}

bool raise_window(std::int64_t pid, const std::string& title_start) {
    HWND w = find_session_window(pid, title_start);
    if (!w) return false;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    return true;
}

bool close_window(std::int64_t pid, const std::string& title_start) {
    HWND w = find_session_window(pid, title_start);
    return w && PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace platform
