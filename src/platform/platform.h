#pragma once
// Thin layer over what differs between Windows and the other systems:
// the credential store, starting processes without a console, the ping
// tool's options, and a TCP connection attempt with a time-out.
// Plain C++ on purpose: every text is UTF-8, no OS header leaks out.

#include <array>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace platform {

// Overwrites the bytes of a buffer that held a secret, in a way the compiler
// keeps, then empties it.
void wipe(std::string& secret);

// Keeps this process's memory, and the passwords in it, out of core dumps
// and crash reports. False when the system refused.
bool disable_core_dumps();

// Windows: holds the named mutex `name` until the process ends, so that the
// installer can tell that a copy of the program is running and ask to close
// it first. Elsewhere it does nothing. False when the mutex could not be made.
bool mark_running(const std::string& name);

// POSIX: from the first call on, SIGTERM, SIGINT and SIGHUP no longer end the
// process; each writes a byte to a pipe whose reading end this returns, so
// that the event loop can end the program as closing its window does. -1 on
// Windows (a window is closed there with a message) or when no pipe could
// be made. drain_termination_signals() empties the pipe.
int termination_signal_fd();
void drain_termination_signals();

// Writes a generic credential (target, user name, secret), replacing one with
// the same target. Returns false with a reason where it could not be written,
// including systems that have no such store.
bool write_generic_credential(const std::string& target, const std::string& user, const std::string& secret,
                              std::string* error);

// The absolute path of the program `name` from the folders on PATH (on
// Windows also with ".exe" appended, and the system folder after PATH), or an
// empty text when none holds it. A name that already holds a folder separator
// is returned as it is. Never the current folder unless PATH names it: a
// program dropped into the data folder is not started in place of the
// system's.
std::string find_program(const std::string& name);

// Starts `program`, found by name through the system's search for programs,
// with `argument` as its one argument. Not waited for; no console window on
// Windows. Returns false with the system's error text when it cannot start.
bool start_detached(const std::string& program, const std::string& argument, std::string* error);

// Windows: a program without a console of its own writes its standard
// output and error to the console of the command line that started it, when
// there is one (UTF-8). Elsewhere it does nothing: they are already there.
void attach_parent_console();

// Brings a session client's window to the front: the top-level window of
// the process `pid` when it is not 0 (on X11 through the window manager, by
// the window's _NET_WM_PID), otherwise (Windows) the first whose title
// begins with `title_start`. False when no such window was found or the
// system has no way to do it (a desktop without X11).
bool raise_window(std::int64_t pid, const std::string& title_start);
// Asks the window `raise_window` would find to close, as its close button
// does. False when none was found.
bool close_window(std::int64_t pid, const std::string& title_start);

// A program that the caller watches: it feeds its standard input once and
// reads its output. The handles are the system's, kept as integers so that no
// OS header leaks out.
struct WatchedProcess {
    std::int64_t pid = 0;
    std::intptr_t output = -1;  // reading end of the child's output
    std::intptr_t process = 0;  // Windows: the process handle
};

// Starts `program` (found through the system's search for programs) with
// `args`, in a session of its own so that it outlives the caller and its
// terminal. `input` is written to its standard input, which is then closed
// (at once when `input` is empty). Standard output and error both go to one
// channel that read_output() reads: a pseudo-terminal on POSIX, so that the
// child's C library keeps them line-buffered; a pipe on Windows, where the
// child gets no console window. False with the system's reason when it cannot
// start.
bool start_with_input(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      WatchedProcess* process, std::string* error);

enum class ReadStatus { Data, Timeout, Closed };

// Waits up to `timeout_ms` for output and appends what came to *text. Closed
// once the child and everything it started have let go of their output.
ReadStatus read_output(WatchedProcess& process, std::string* text, int timeout_ms);

// Does not wait: true with the exit code (128 + signal when it was killed)
// once the process has ended. It is reaped then; ask no more.
bool process_exited(WatchedProcess& process, int* exit_code);

// Ends the process (and, on POSIX, its process group) at once and reaps it.
void kill_process(WatchedProcess& process);

// Closes the caller's handles; the process itself runs on.
void release_process(WatchedProcess& process);

// Runs `program` with `args`, output sent to the null device, and waits for
// it. Returns its exit status, or -1 with the system's error text when it
// could not be started. A stop asked meanwhile kills it (-1, "stopped").
int run_and_wait(const std::string& program, const std::vector<std::string>& args, std::string* error,
                 std::stop_token stop = {});

// What tells one state of a file from another without reading it: the file
// system's identity of it and its size and modification time. Another
// program that writes the file, in place or by replacing it, changes it.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;  // Windows: the volume's serial number
    std::uint64_t inode = 0;   // Windows: the file index
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;  // since the system's epoch
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
FileStamp file_stamp(const std::string& path);

// The system's clock in the units and epoch of `FileStamp::modified_ns`.
std::int64_t file_clock_now_ns();

// The stamp of an open file, from its descriptor (a C runtime descriptor on
// Windows): the state of the file just written, whatever its name holds by
// the time anyone asks. Not `exists` when the system refused.
FileStamp file_stamp_of(int descriptor);

// Flushes an open file's data to the disk. False with the system's reason.
bool sync_file(int descriptor, std::string* error);

enum class ReplaceOutcome {
    Replaced,     // `target` is the new file; what it replaced is at `displaced`
    Created,      // there was no `target`: the new file took the name
    Unsupported,  // the file system cannot swap the two; nothing was done
    Failed,       // nothing replaced; *error says why
};

// Puts `replacement` in place of `target` in one step and keeps the file it
// replaced under the name `displaced`, so that the caller can tell what it
// replaced: a change another program made a moment before is there to be
// seen, not gone. Linux: renameat2 with RENAME_EXCHANGE; Windows: ReplaceFileW
// with a backup name. All three names are in one folder.
// `target_expected`: the caller saw a file there. Where a replacement takes
// two renames (Wine's ReplaceFileW), another writer's leaves the name empty
// for a moment; a missing target is then waited for before this one takes
// the name, or the other writer's second rename would overwrite it unseen.
ReplaceOutcome replace_keeping_displaced(const std::string& replacement, const std::string& target,
                                         const std::string& displaced, std::string* error,
                                         bool target_expected = false);

// A plain rename over `target`, for file systems that cannot do the above.
bool rename_over(const std::string& replacement, const std::string& target, std::string* error);

// Renames `from` to `to` only while no file has that name, in one step: two
// programs taking the same free name never overwrite each other's file.
enum class MoveOutcome { Moved, Taken, Failed };  // Taken: `to` exists
MoveOutcome move_to_free_name(const std::string& from, const std::string& to, std::string* error);

// Makes a rename inside `folder` durable (POSIX: fsync of the folder).
// Nothing to do on Windows, whose file system journals the rename itself.
bool sync_folder(const std::string& folder, std::string* error);

// The options that make the system's ping send two echo requests and wait
// about one second for each reply.
std::vector<std::string> ping_options();

// Runs `program` (the system's ping) with ping_options() and `address` as the
// last argument; result as run_and_wait.
int run_ping(const std::string& address, std::string* error, const std::string& program = "ping",
             std::stop_token stop = {});

// Turns text into an IPv4 address (host byte order): four decimal numbers
// 0-255 joined by dots (leading zeros read as decimal), or a host name through
// the system resolver. Anything else gives false.
bool to_ipv4(const std::string& text, std::uint32_t* address);

// An address the system's sockets take: IPv4 (the first four bytes, in
// network order) or IPv6, with the scope of a link-local address's zone.
struct NetAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};
    std::uint32_t scope = 0;
    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// The sixteen bytes of an IPv6 literal (no brackets, no zone); false when the
// text is none.
bool parse_ipv6(const std::string& text, std::array<std::uint8_t, 16>* bytes);

// A literal address as the sockets take it, without asking any resolver: an
// IPv4 address in dotted form (0-255 each) or an IPv6 literal with an
// optional "%zone". False for anything else.
bool numeric_address(const std::string& text, NetAddress* address);

// Asks the system's resolver for the addresses of a host name (IPv6 and IPv4,
// in the order the system prefers). Blocks for as long as the resolver takes:
// callers that must not wait run it where a hang costs nothing.
enum class LookupStatus { Found, NotFound, Failed };
LookupStatus resolve_host(const std::string& name, std::vector<NetAddress>* found, std::string* error);

// One TCP connection attempt with a time-out; the socket is closed at once and
// nothing is sent. Returns 0 when the connection completed and the system's
// non-zero error code when it was refused, timed out or failed otherwise.
// Returns -1 with a reason when no attempt could be made at all (no socket).
// A stop asked meanwhile ends the wait early, as a time-out.
int tcp_connect_code(std::uint32_t address, std::uint16_t port, int timeout_ms, std::string* error,
                     std::stop_token stop = {});
int tcp_connect_code(const NetAddress& address, std::uint16_t port, int timeout_ms, std::string* error,
                     std::stop_token stop = {});

// Waits until the connected socket has something to read (or was closed),
// or with `for_writing` until it takes more to send: 1; 0 when `timeout_ms`
// passed or a stop was asked first; -1 with a reason when the wait failed.
int wait_socket(int socket, bool for_writing, int timeout_ms, std::string* error, std::stop_token stop = {});
inline int wait_readable(int socket, int timeout_ms, std::string* error, std::stop_token stop = {}) {
    return wait_socket(socket, false, timeout_ms, error, std::move(stop));
}

// Text in GB18030 (which GBK, Excel's encoding on Chinese Windows, is part
// of) as UTF-8. False when the bytes are not valid GB18030.
bool gb18030_to_utf8(const char* data, std::size_t size, std::string* utf8);

}  // namespace platform
