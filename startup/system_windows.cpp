#include "startup/system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <csignal>
#include <cstdio>

#include "platform/output/write_file.h"
#include "platform/system/give_back.h"

namespace startup {

namespace {

// Ctrl+C, however it comes: the console and the unfinished file are given back, and the
// process ends at once with the status a shell gives Ctrl+C (130).
void end_as_interrupted() {
    platform::give_back_all();
    ::TerminateProcess(::GetCurrentProcess(), 128 + SIGINT);
}

// Runs on a thread of its own, which the system starts for the console's event.
BOOL WINAPI end_on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT: end_as_interrupted(); return TRUE;
        default: return FALSE;
    }
}

std::string to_utf8(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}

}  // namespace

// The arguments as the system holds them, in UTF-16, not argv's code page (which would turn
// "bäume-€.png" into question marks).
std::vector<std::string> program_arguments(int argc, char* argv[]) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    for (int n = 1; n < count; ++n) arguments.push_back(to_utf8(wide[n]));
    ::LocalFree(wide);
    return arguments;
}

bool asks_for_help_the_system_way(const std::string& argument) { return argument == "/?"; }

std::filesystem::path path_of_argument(const std::string& argument) {
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

void install_signal_handlers() {
    ::SetConsoleCtrlHandler(end_on_console_event, TRUE);
    // The C runtime's own signals: SIGINT, which the window raises for Ctrl+C, ends the run as
    // the console's Ctrl+C does; an abort still gives the console back.
    std::signal(SIGINT, [](int) { end_as_interrupted(); });
    std::signal(SIGABRT, [](int signal_number) {
        platform::give_back_all();
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    });
}

namespace {

// The program is built for the windows subsystem, so that the Start menu and a double click
// show its window and no console beside it. Started from a console (a Command Prompt,
// PowerShell, a script), it takes that console for each standard stream it was not given, so
// that the prompts, typed replies, the closing key and Ctrl+C work there as in a console
// program; streams given to it (a pipe, a file) stay as they are. Started without a console,
// there is none to take.
void take_the_parent_console() {
    constexpr DWORD names[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const auto missing = [](DWORD name) {
        const HANDLE handle = ::GetStdHandle(name);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    if (!missing(names[0]) && !missing(names[1]) && !missing(names[2])) return;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
    for (int fd = 0; fd <= 2; ++fd) {
        if (!missing(names[fd])) continue;
        const HANDLE console = ::CreateFileW(fd == 0 ? L"CONIN$" : L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) continue;
        const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(console), fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) {
            ::CloseHandle(console);
            continue;
        }
        if (opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
        // The C runtime of a windows-subsystem program leaves the system's standard handles
        // as they were; the console functions read those.
        ::SetStdHandle(names[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
}

}  // namespace

standard_streams prepare_standard_streams() {
    take_the_parent_console();
    standard_streams found;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) == -1 || ::_get_osfhandle(fd) == -2) {
            if (fd == 1) found.output_was_closed = true;
            const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
            if (opened >= 0 && opened != fd) {
                ::_dup2(opened, fd);
                ::_close(opened);
            }
        }
        // Text mode would turn line ends into CR LF and take Ctrl+Z as the end of the input.
        ::_setmode(fd, _O_BINARY);
    }
    return found;
}

}  // namespace startup
