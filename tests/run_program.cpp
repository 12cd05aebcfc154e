/*
 * Runs the program in a child process and collects what it did. The child wires its ends of three
 * pipes to the standard streams, applies the environment, user and limit settings, then executes
 * the program, directly or through a shell. The parent meanwhile feeds the input, sends the signal
 * when it is due and gathers both outputs in one poll loop. Only when both outputs have ended does
 * it reap the child for its status and memory use.
 */
#include "tests/run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::string program_path() { return FRACTAL_TREE_BINARY; }

program_result run_program(const program_run& run) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original descriptors out of the program; the copies dup2 makes do
    // not carry the flag. Without it the program would hold the writing end of its own input and
    // never see it end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) std::abort();
    // Writing to a program that has stopped reading then fails with EPIPE instead of killing the
    // test. An ignored signal stays ignored across fork and exec, so the program starts that way
    // too.
    std::signal(SIGPIPE, SIG_IGN);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (run.close_input)
            ::close(STDIN_FILENO);
        else
            dup2(in[0], STDIN_FILENO);
        if (run.input_non_blocking) fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        if (run.standard_output == program_run::output::closed)
            ::close(STDOUT_FILENO);
        else
            dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const auto& setting : run.environment_overrides) {
            // Split at the first equals sign: A=1=2 sets A to 1=2, and A= sets it to the empty
            // string rather than unsetting it.
            const auto equals = setting.find('=');
            if (equals == std::string::npos)
                unsetenv(setting.c_str());
            else
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (run.as_nobody && geteuid() == 0) {
            // The user goes last, because without root the groups could no longer be changed.
            // Status 126 marks a failed setup, 127 below a failed exec.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        }
        if (run.process_limit) {
            const rlimit limit{static_cast<rlim_t>(run.process_limit), static_cast<rlim_t>(run.process_limit)};
            if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
        }
        std::vector<char*> argv;
        std::string path = program_path();
        // After -c and the script, the shell takes the next argument as $0 and the rest as $@, so
        // the path and arguments need no quoting. The exec keeps the process id, so the signal and
        // the wait reach the program itself.
        std::string shell = "/bin/sh", dash_c = "-c", script = run.shell_setup + "; exec \"$0\" \"$@\"";
        if (!run.shell_setup.empty()) {
            argv.push_back(shell.data());
            argv.push_back(dash_c.data());
            argv.push_back(script.data());
        }
        argv.push_back(path.data());
        std::vector<std::string> copies = run.arguments;
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(run.shell_setup.empty() ? path.c_str() : shell.c_str(), argv.data());
        _exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    program_result result;
    std::size_t written = 0;
    int input_fd = in[1];
    // With nothing to send, closing the writing end at once lets the program read end of file.
    if (run.close_input || (run.input.empty() && !run.keep_input_open)) {
        ::close(input_fd);
        input_fd = -1;
    }
    bool out_open = true, err_open = true;
    if (run.standard_output == program_run::output::broken) {
        ::close(out[0]);
        out_open = false;
    }
    bool signal_sent = run.signal == 0;
    char buffer[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int count = 0;
        if (out_open) fds[count++] = {out[0], POLLIN, 0};
        if (err_open) fds[count++] = {err[0], POLLIN, 0};
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool input_due = elapsed >= run.input_after;
        if (input_fd >= 0 && written < run.input.size() && input_due) fds[count++] = {input_fd, POLLOUT, 0};
        int timeout = -1;
        // Rounded up by a millisecond so that poll does not wake just short of the moment and
        // spin: 10.5 ms left gives 11.
        if (input_fd >= 0 && !input_due) timeout = static_cast<int>((run.input_after - elapsed) * 1000) + 1;
        if (!signal_sent) {
            const double left =
                run.signal_after - std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (left <= 0) {
                // The child has not been waited for yet, so its id cannot have passed to another
                // process even if it has already ended.
                kill(child, run.signal);
                signal_sent = true;
                continue;
            }
            const int until_signal = static_cast<int>(left * 1000) + 1;
            timeout = timeout < 0 ? until_signal : std::min(timeout, until_signal);
        }
        if (poll(fds, count, timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int n = 0; n < count; ++n) {
            if (!fds[n].revents) continue;
            if (fds[n].fd == input_fd) {
                const ssize_t wrote = ::write(input_fd, run.input.data() + written, run.input.size() - written);
                if (wrote > 0) written += static_cast<std::size_t>(wrote);
                // A failed write ends the feeding, as does the last byte, unless the pipe is to
                // stay open.
                if (wrote < 0 || (written == run.input.size() && !run.keep_input_open)) {
                    ::close(input_fd);
                    input_fd = -1;
                }
                continue;
            }
            const ssize_t got = ::read(fds[n].fd, buffer, sizeof buffer);
            std::string& into = fds[n].fd == out[0] ? result.out : result.err;
            // A hangup also sets revents; the read then returns 0 once the pipe is drained, which
            // marks that stream as ended.
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else if (fds[n].fd == out[0])
                out_open = false;
            else
                err_open = false;
        }
    }
    if (input_fd >= 0) ::close(input_fd);
    // In the broken case this end was closed before the loop, and its number must not be closed
    // twice.
    if (run.standard_output != program_run::output::broken) ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, as it also reports the resources of this one child.
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {}
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.peak_memory_kb = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}
