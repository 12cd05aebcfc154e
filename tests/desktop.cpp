/*
 * Runs a private X display and the program under test as child processes, and lets a test act on
 * the program's windows from outside. The constructor forks the server and learns its display
 * number through a pipe; each later call reaches that display by the stored name, mostly through
 * shell commands whose output is parsed. Waiting is done by polling against a deadline. Window
 * calls take the id that wait_for_window returns, so that comes first. Destructors end and reap
 * the children they started.
 */
#include "tests/desktop.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/run_program.h"

namespace {

// Makes text one literal shell word. Nothing can be escaped inside single quotes, so each quote in
// the text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

virtual_desktop::virtual_desktop() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
        close(fds[0]);
        // The descriptor keeps its number across exec, so the server can be told it as text and
        // write its display number there.
        const std::string fd = std::to_string(fds[1]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        // No reset when the last client goes: the tools that look at the display come and go, and a
        // program connecting during a reset would find no server.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               nullptr);
        // Reached only when exec fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test.
        _exit(127);
    }
    // The parent's copy of the write end must go: while it is open, read would never see end of
    // file if the server died without writing.
    close(fds[1]);
    char number[32] = {};
    // The number may come in pieces, so reading goes on to the newline. The zeroed buffer keeps
    // its last byte free, so the text is terminated for strchr and atoi.
    std::size_t got = 0;
    while (got < sizeof number - 1) {
        const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (std::strchr(number, '\n')) break;
    }
    close(fds[0]);
    // The text 99 and a newline become :99. With no digit first, display_ stays empty, which is
    // how a failed start shows.
    if (got > 0 && number[0] >= '0' && number[0] <= '9') {
        display_ = std::to_string(std::atoi(number));
        display_.insert(display_.begin(), ':');
    }
    // The server has said its number; a test starts only once it also takes a connection.
    for (int attempt = 0; !display_.empty() && attempt < 100; ++attempt) {
        if (Display* connection = XOpenDisplay(display_.c_str())) {
            XCloseDisplay(connection);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

virtual_desktop::~virtual_desktop() {
    // The window manager is a client of the server, so it is ended first. The test for a positive
    // pid matters: kill with -1 would signal every process the test may signal.
    if (window_manager_ > 0) {
        kill(window_manager_, SIGTERM);
        waitpid(window_manager_, nullptr, 0);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
}

// The command goes to a shell as it stands, so callers quote their own arguments. Its error output
// and exit status are dropped; an empty result may mean failure or nothing to say.
std::string virtual_desktop::run(const std::string& command) const {
    std::string output;
    FILE* pipe = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    return output;
}

unsigned long virtual_desktop::wait_for_window(const std::string& title, double seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // xdotool takes the name as a regular expression; the anchors make it match the whole
        // title, not a part. Of several ids, one to a line, strtoul reads just the first.
        const std::string found = run("xdotool search --onlyvisible --name " + shell_quote("^" + title + "$"));
        if (!found.empty()) return std::strtoul(found.c_str(), nullptr, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // For the test's log: what the display holds instead.
    std::fprintf(stderr, "no visible window named '%s' on %s; its windows:\n%s\n", title.c_str(), display_.c_str(),
                 run("xwininfo -root -tree").c_str());
    return 0;
}

std::string virtual_desktop::title(unsigned long window) const {
    std::string name = run("xdotool getwindowname " + std::to_string(window));
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

namespace {

// Waits up to `seconds` for `holds` to say yes to the window's title.
template <typename Holds>
bool wait_for(const virtual_desktop& desktop, unsigned long window, double seconds, Holds holds) {
    // The clock is checked before each look, so with zero seconds the title is never read and the
    // answer is false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds(desktop.title(window))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

bool virtual_desktop::wait_for_title(unsigned long window, const std::string& part, double seconds) const {
    return wait_for(*this, window, seconds,
                    [&](const std::string& title) { return title.find(part) != std::string::npos; });
}

bool virtual_desktop::wait_for_title_to_be(unsigned long window, const std::string& whole, double seconds) const {
    return wait_for(*this, window, seconds, [&](const std::string& title) { return title == whole; });
}

void virtual_desktop::type(unsigned long window, const std::string& text) const {
    // The focus is waited for before the keys are sent, or the first could go elsewhere. The two
    // dashes end the options, so text such as -5 is typed.
    run("xdotool windowfocus --sync " + std::to_string(window) + " type --delay 20 -- " + shell_quote(text));
}

void virtual_desktop::key(unsigned long window, const std::string& key_name) const {
    run("xdotool windowfocus --sync " + std::to_string(window) + " key " + shell_quote(key_name));
}

bool virtual_desktop::screenshot(unsigned long window, const std::string& png_path) const {
    // A window that goes while it is read leaves import waiting: a test that ended the run
    // early then fails instead of hanging.
    run("timeout 20 import -window " + std::to_string(window) + " " + shell_quote("png24:" + png_path));
    // run() gives no exit status, so success is judged by a readable file at the path.
    return access(png_path.c_str(), R_OK) == 0;
}

bool virtual_desktop::start_window_manager() {
    window_manager_ = fork();
    if (window_manager_ == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        dup2(quiet, STDOUT_FILENO);
        setenv("DISPLAY", display_.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", nullptr);
        _exit(127);
    }
    // It runs once it has said so on the root window.
    for (int attempt = 0; window_manager_ > 0 && attempt < 100; ++attempt) {
        // xprop prints "window id" only when the property is set. With 100 tries 100 ms apart, the
        // wait is about ten seconds plus the commands' own time.
        if (run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return true;
        if (waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool virtual_desktop::request_close(unsigned long window) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    // Format 32 has the data read as longs: the protocol asked for, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. True means it
    // was sent, not that the program has acted on it.
    const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
    XCloseDisplay(x);
    return sent;
}

background_program::background_program(const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment, const std::string& error_path,
                                       const std::string& working_folder, const std::vector<std::string>& run_under) {
    pid_ = fork();
    if (pid_ == 0) {
        // The folder is changed first, so a relative error_path is taken from the working folder.
        if (!working_folder.empty() && chdir(working_folder.c_str()) != 0) _exit(126);
        const int nothing = ::open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        if (!error_path.empty()) {
            const int error = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(error, STDERR_FILENO);
        }
        for (const auto& setting : environment) {
            // A setting splits at its first equals sign: A=b=c sets A to b=c, and A alone removes
            // the variable. This happens in the child, leaving the test's own environment as it
            // was.
            const auto equals = setting.find('=');
            if (equals == std::string::npos)
                unsetenv(setting.c_str());
            else
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        std::vector<std::string> words = run_under;
        words.push_back(program_path());
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // These pointers reach into the strings of words, which must not change from here to the
        // exec.
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
}

background_program::~background_program() {
    // Once wait() has reaped the program its pid may belong to another process, so it is signalled
    // only while not ended.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// wait(0) polls once and updates ended_, so it must be evaluated first. Its -1 also stands for
// death by a signal, and ended_ tells the two apart.
bool background_program::running() { return wait(0) == -1 && !ended_; }

int background_program::wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The deadline is checked after the poll, so even zero seconds looks once. After the end,
    // later calls return the stored status without another waitpid.
    while (!ended_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ended_ ? status_ : -1;
}
