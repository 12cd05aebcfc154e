// The built program under the faults a script or a person can produce: bad or missing input,
// closed or broken streams, signals, and saves that cannot be done. Each must end promptly,
// with a defined status and nothing lost.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "platform/output/png.h"
#include "tests/expected_picture.h"
#include "tests/png_read.h"
#include "tests/reference_tree.h"
#include "tests/run_program.h"
#include "tests/scratch_folder.h"

namespace {

// A run that asks both questions writes exactly these 40 + 39 bytes. There is no newline between
// the prompts, since the replies come through standard input and are not echoed.
const std::string both_prompts = "Enter the color (1-15) you wish to use: Enter the number of iterations to use: ";

class faults : public ::testing::Test {
protected:
    void SetUp() override { chmod(folder.c_str(), 0755); }  // "nobody" must reach into it
    // googletest calls this before it destroys the fixture, so the small file system is gone
    // before the scratch folder member is destroyed. The flag keeps it from unmounting where the
    // test never mounted or its mount failed.
    void TearDown() override {
        if (mounted) umount(folder.c_str());
    }
    static std::vector<std::string> entries(const std::string& where) { return names_in(where); }
    // A file that cannot be opened gives an empty string, just as an empty file does, so a test
    // that must tell the two apart has to look at the folder's entries as well.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The run is returned unstarted, so that a test can still add arguments, a signal, a shell
    // setup or another user before handing it to run_program.
    program_run headless(std::string input, const std::string& png) const {
        program_run run;
        run.arguments = {"--headless", "--save", png};
        run.input = std::move(input);
        return run;
    }
    // A failed save: a message naming the file and the reason, status 1, nothing else changed.
    // A save that cannot succeed at all is found out before the dialogue: nothing is asked.
    enum class found { before_dialogue, at_the_end };
    // The path is looked for exactly as given between plain quotes, so this suits only names that
    // the program shows unescaped. The output must match in full: a failure noticed too early or
    // too late fails the test as surely as a wrong message. The checks are not fatal, so the
    // caller goes on to look at what was left in the folder.
    static void expect_failed_save(const program_result& result, const std::string& path, const std::string& reason,
                                   found when = found::at_the_end) {
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, when == found::at_the_end ? both_prompts : "");
        EXPECT_NE(result.err.find("cannot save '" + path + "'"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
        EXPECT_LT(result.seconds, 10);
    }

    // Must stay declared before the folder path, which is initialised from it: members are built
    // in the order of their declaration.
    scratch_folder scratch{"faults"};
    const std::string folder = scratch.path();
    // To be set directly after a successful mount, so that a fatal assertion later in the test
    // still ends in an unmount.
    bool mounted = false;
};

TEST_F(faults, input_that_is_missing_closed_or_cut_short_draws_what_the_rules_give) {
    // clang-format off
    const struct {
        std::string input;
        bool closed;
        std::uint32_t count;
        int colour;
    } cases[] = {{"", false, 0, 15}, {"", true, 0, 15}, {"3", false, 0, 3}, {"3\n", false, 0, 3}, {"3\n4", false, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE('"' + c.input + (c.closed ? "\" closed" : "\""));
        const std::string png = folder + "/tree.png";
        auto run = headless(c.input, png);
        run.close_input = c.closed;
        const auto result = run_program(run);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, both_prompts);
        EXPECT_EQ(read_png_file(png).pixels, reference::tree_picture(c.count, c.colour));
    }
}

TEST_F(faults, a_50_megabyte_line_of_digits_costs_no_memory) {
    const std::string png = folder + "/tree.png";
    // 50 << 20 is 52428800 digits on the first line. The picture expected below has colour 15 and
    // 300 steps, so the huge number must fall back to colour 15, and the line must be consumed to
    // its end: digits left over would be taken for the count.
    const auto result = run_program(headless(std::string(50 << 20, '7') + "\n300\n", png));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, both_prompts);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitizer's own memory would dwarf the figure
    // The limit is 64 MB. A program that kept the 50 MB line in memory would have 14 MB left for
    // everything else.
    EXPECT_LT(result.peak_memory_kb, 64 * 1024);
#endif
    EXPECT_EQ(read_png_file(png).pixels, reference::tree_picture(300, 15));
}

TEST_F(faults, random_bytes_end_in_a_picture_of_the_tree) {
    // The seed is fixed and the standard defines this generator's sequence, so the same 2 MB of
    // noise comes on each run and a failure can be repeated. Which colour and count the noise
    // amounts to is not worked out here, so the test checks only where pixels may be lit.
    std::mt19937 random(20261222);
    std::string noise(2 << 20, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    const std::string png = folder + "/tree.png";
    const auto result = run_program(headless(noise, png));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, both_prompts);
    const auto picture = read_png_file(png);
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(expected::lit_outside_the_tree(picture.pixels), 0);
}

// The one run of the longest count in these tests: what a long headless run must give, checked
// on it.
TEST_F(faults, a_count_beyond_any_counter_runs_the_longest_count_in_its_colour_and_shows_no_progress_off_a_terminal) {
    const std::string png = folder + "/tree.png";
    // The count is 2^64 times 10000, so a 32-bit or 64-bit counter that wrapped round would come
    // to exactly 0 and draw nothing. Only a count held at its maximum lights the number of pixels
    // checked below.
    const auto result = run_program(headless("4\n184467440737095516160000\n", png));
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "Enter the color (1-15) you wish to use: Enter the number of iterations to use: ");
    EXPECT_EQ(result.err, "");  // no progress bar where standard error is no terminal
    const auto picture = read_png_file(png);
    ASSERT_TRUE(picture.ok);
    int lit = 0, other = 0;
    // Each comparison adds 0 or 1: the first sum counts pixels in the colour asked for, the second
    // those that are neither that colour nor background.
    for (auto pixel : picture.pixels) lit += pixel == 4, other += pixel != 0 && pixel != 4;
    EXPECT_EQ(lit, 7577);  // every pixel of the tree: the last one appears after 1.8 billion
    EXPECT_EQ(other, 0);
    EXPECT_EQ(expected::lit_outside_the_tree(picture.pixels), 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT(result.peak_memory_kb, 64 * 1024);
#endif
}

TEST_F(faults, a_closed_or_broken_standard_output_does_not_stop_the_run) {
    for (auto output : {program_run::output::closed, program_run::output::broken}) {
        const std::string png = folder + "/tree.png";
        auto run = headless("2\n1000\n", png);
        run.standard_output = output;
        const auto result = run_program(run);
        EXPECT_EQ(result.exit_status, 0);
        // Writing to a pipe that has lost its reader raises SIGPIPE, whose default action ends the
        // process. A zero here shows that the run outlived it.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(read_png_file(png).pixels, reference::tree_picture(1000, 2));
        // Without this, the second pass could read the first pass's picture and succeed although
        // its own run had saved nothing.
        unlink(png.c_str());
    }
}

TEST_F(faults, signals_end_the_run_at_once_while_drawing_and_while_waiting) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool drawing : {true, false}) {
            SCOPED_TRACE(std::to_string(signal_number) + (drawing ? " while drawing" : " while waiting for a reply"));
            const std::string png = folder + "/tree.png";
            // The drawing case supplies both replies, with the space ending the count. The other
            // case stops after the colour, which holds the program at its second prompt.
            auto run = headless(drawing ? "15\n-1 " : "15\n", png);
            // Paced, so that the drawing outlasts the signal's delay however fast the machine.
            if (drawing) run.arguments.insert(run.arguments.end(), {"--rate", "1000"});
            // The end of input would itself stand as a reply, as the missing-input test shows, and
            // the waiting run would then finish by itself before the signal came.
            run.keep_input_open = true;  // nothing more comes: neither the count nor the key
            run.signal = signal_number;
            run.signal_after = 0.4;
            const auto result = run_program(run);
            // The process must die of the signal itself. An ordinary exit with a status such as
            // 130 would leave this field without the signal's number.
            EXPECT_EQ(result.signal, signal_number);
            // The signal goes out at 0.4 seconds, which leaves about 1.1 seconds for the program
            // to end.
            EXPECT_LT(result.seconds, 1.5);
            EXPECT_TRUE(entries(folder).empty());  // nothing saved, nothing half-written
        }
    }
}

TEST_F(faults, a_save_into_a_missing_folder_names_the_file_and_the_reason_and_leaves_nothing) {
    const std::string png = folder + "/missing/tree.png";
    // The replies are supplied but must stay unread: the folder is found missing before the first
    // prompt.
    expect_failed_save(run_program(headless("1\n10\n", png)), png, "No such file or directory", found::before_dialogue);
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(faults, a_save_into_a_folder_without_write_permission_writes_the_file_in_place) {
    // The folder cannot take a new file, so the file the user may write is written as the
    // shell's > would, safely (the room taken first), and nothing else appears.
    const std::string png = folder + "/tree.png";
    { std::ofstream(png) << "the old picture"; }
    // The file was made by the user running the tests, so 0666 is what lets nobody write it. The
    // 0555 on the folder then rules out a new file beside it, which leaves writing in place as the
    // one way to save.
    chmod(png.c_str(), 0666);
    chmod(folder.c_str(), 0555);
    auto run = headless("1\n10\n", png);
    run.as_nobody = true;  // root may write anywhere
    const auto result = run_program(run);
    // By convention 126 means that a command could not be executed and 127 that it was not found.
    // Neither says anything about the save.
    if (result.exit_status == 126 || result.exit_status == 127) GTEST_SKIP() << "cannot run the program as nobody";
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // With 0 as its position, rfind tries just the start of the string, so this asks whether the
    // file begins with the PNG signature.
    EXPECT_EQ(contents(png).rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(entries(folder), std::vector<std::string>{"tree.png"});
}

TEST_F(faults, a_save_onto_a_full_disk_leaves_the_old_file) {
    // Mounting needs privileges, so an ordinary user's run skips here. The old picture is written
    // before the filler below, while there is still room for it.
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
    mounted = true;
    const std::string png = folder + "/tree.png";
    { std::ofstream(png) << "the old picture"; }
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(1024, 'x');
        // Up to 64 KB are offered to a 16 KB file system. The flush after each block makes the
        // stream fail at the first one that no longer fits, which ends the loop with the disk
        // full.
        for (int n = 0; n < 64 && filler; ++n) filler << block << std::flush;
    }
    // The shortage shows only once the picture is written, so both prompts have been asked by
    // then.
    expect_failed_save(run_program(headless("1\n10\n", png)), png, "No space left on device");
    EXPECT_EQ(contents(png), "the old picture");
    auto left = entries(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "tree.png"}));
}

TEST_F(faults, a_file_size_limit_is_said_as_a_full_disk_is_and_leaves_the_old_file) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime gives SIGXFSZ its default action whatever the program asks";
#endif
    const std::string png = folder + "/f.png";
    { std::ofstream(png) << "the old picture"; }
    auto run = headless("1\n10\n", png);
    run.arguments.insert(run.arguments.end(), {"--save-scale", "8"});
    run.shell_setup = "ulimit -f 1";  // 1 KB: the picture at 8 times the screen is more
    // Passing the limit raises SIGXFSZ, which by default kills the process. The write returns the
    // "File too large" error only where that signal is ignored or caught, so status 1 with this
    // message shows that the program arranged for it.
    expect_failed_save(run_program(run), png, "File too large");
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of a whole picture.
    EXPECT_TRUE(contents(png) == "the old picture");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"f.png"});

    // What --help writes meets the same limit.
    program_run help;
    help.arguments = {"--help"};
    // A limit of 0 still lets the shell create help.txt, since an empty file needs no room, but
    // the first byte the program writes to it fails. The exec makes the redirection last for the
    // program started afterwards.
    help.shell_setup = "ulimit -f 0; exec >'" + folder + "/help.txt'";
    const auto result = run_program(help);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, "fractal-tree: cannot write to standard output: File too large\n");
}

TEST_F(faults, memory_that_runs_out_at_any_limit_is_said_and_leaves_the_old_files_whole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own reservations take more address space than any of these limits";
#endif
    const std::string png = folder + "/x.png", gif = folder + "/x.gif";
    // These counts guard the test itself. If the limits tried were all too tight or all too loose,
    // one outcome would never occur and the checks in the loop would pass without having covered
    // it.
    int out_of_memory = 0, whole = 0;
    // From where the program can just start to where it has all it needs, in steps (ulimit -v,
    // in KB): wherever memory runs out, it is said, and no file is left half-written.
    for (int limit = 24000; limit <= 200000; limit += 16000) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limit));
        { std::ofstream(png) << "the old picture"; }
        { std::ofstream(gif) << "the old recording"; }
        // Both files have just been put back to their old text, so a new picture from an earlier
        // limit cannot be mistaken for this run's. The large scale and the recording add to the
        // memory the run needs.
        auto run = headless("9\n3000000\n", png);
        run.arguments.insert(run.arguments.end(), {"--save-scale", "8", "--record", gif});
        run.shell_setup = "ulimit -v " + std::to_string(limit);
        const auto result = run_program(run);
        if (result.exit_status == 127) continue;  // too little for the program's libraries to load
        // Death by a signal, such as the abort after an exception nobody caught, must not pass for
        // an orderly failure.
        ASSERT_TRUE(result.exit_status == 0 || result.exit_status == 1) << result.exit_status << " " << result.signal << ": " << result.err;
        if (result.exit_status == 1) {
            EXPECT_NE(result.err.find("out of memory"), std::string::npos) << result.err;
            // The C++ runtime's message about an uncaught exception begins with this word, and it
            // can name a failed allocation too. The check above would not be enough to tell that
            // from the program's own report.
            EXPECT_EQ(result.err.find("terminate"), std::string::npos) << result.err;
            // Adds 1 only where the picture itself ran out of memory. A run that failed for want
            // of memory elsewhere still has to meet the other checks, but is not counted.
            out_of_memory += result.err.find("cannot save '" + png + "': out of memory") != std::string::npos;
        } else {
            ++whole;
        }
        // Each file is the old one or the whole new one, and nothing else is left.
        const std::string picture = contents(png), recording = contents(gif);
        // 640 columns at scale 8 make 5120, so this width belongs to the new picture and shows
        // that it can be read back.
        EXPECT_TRUE(picture == "the old picture" || read_png_file(png).width == 5120u);
        EXPECT_TRUE(recording == "the old recording" || recording.rfind("GIF89a", 0) == 0);
        auto left = entries(folder);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"x.gif", "x.png"}));
    }
    EXPECT_GT(out_of_memory, 0) << "no limit was tight enough for the picture";
    EXPECT_GT(whole, 0) << "no limit was loose enough for the whole run";
}

TEST_F(faults, a_standard_input_that_cannot_be_read_ends_the_run_with_the_reason_and_saves_nothing) {
    const std::string written_only = folder + "/written-only";
    const struct {
        // A directory can be opened for reading, and the failure comes with the first read. The
        // second redirection opens descriptor 0 for writing alone, so a read from it is refused.
        // Both errors therefore reach the program when it wants its first reply, not the shell.
        std::string redirection, reason;
    } cases[] = {{"exec </tmp", "Is a directory"}, {"exec 0>'" + written_only + "'", "Bad file descriptor"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirection);
        const std::string png = folder + "/d.png";
        program_run run;
        run.arguments = {"--headless", "--save", png};
        run.shell_setup = c.redirection;
        const auto result = run_program(run);
        EXPECT_EQ(result.exit_status, 1);
        // Only the first question appears. A read error is not treated like the end of input,
        // which would stand for an empty reply and let the dialogue go on.
        EXPECT_EQ(result.out, "Enter the color (1-15) you wish to use: ");
        EXPECT_EQ(result.err, "fractal-tree: cannot read the replies: " + c.reason + "\nfractal-tree: nothing saved to '" + png + "'\n");
        EXPECT_FALSE(std::ifstream(png).good());
    }
}

TEST_F(faults, names_are_shown_in_messages_never_sent_to_the_terminal) {
    // The first name holds the escape sequence that sets a terminal's window title, the second a
    // line break that could forge a message line of its own, and the third the quote character
    // that encloses names. The folder does not exist, so each save fails and its message has to
    // show the name.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"/nonexist/x\033]0;pwned\a.png", "'/nonexist/x\\033]0;pwned\\a.png'"},
        {"/nonexist/two\nlines.png", "'/nonexist/two\\nlines.png'"},
        {"/nonexist/it's.png", "'/nonexist/it\\'s.png'"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto result = run_program(headless("1\n10\n", c.name));
        EXPECT_EQ(result.exit_status, 1);
        // Compared in full, since the name appears here in its escaped form, which
        // expect_failed_save would not find.
        EXPECT_EQ(result.err, "fractal-tree: cannot save " + c.shown + ": No such file or directory\n");
        EXPECT_EQ(result.err.find('\033'), std::string::npos);
    }
    // ESC [2J would clear the screen. An argument that is refused gives status 2, where a save
    // that fails gives 1, and its text is escaped in the same way as a file name.
    const auto bad = run_program({"--rate", "x\033[2J"}, "");
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("not 'x\\033[2J'"), std::string::npos) << bad.err;
}

TEST_F(faults, a_save_in_place_onto_a_full_disk_leaves_the_old_file_whole) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
    mounted = true;
    // A picture with another name is written in place, so that both names get the new one.
    const std::string png = folder + "/tree.png", other_name = folder + "/also.png";
    { std::ofstream(png) << "the old picture"; }
    ASSERT_EQ(link(png.c_str(), other_name.c_str()), 0);
    {
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(1024, 'x');
        // 256 KB are offered to a file system of 64 KB, so it is full before the loop runs out.
        for (int n = 0; n < 256 && filler; ++n) filler << block << std::flush;
    }
    program_run run = headless("9\n300000\n", png);
    // The 15 bytes of the old picture already hold a whole page of the tmpfs. A new picture that
    // fitted into that page could be written in place even on a full disk, so it is made larger.
    run.arguments.insert(run.arguments.end(), {"--save-scale", "8"});
    expect_failed_save(run_program(run), png, "No space left on device");
    // Writing in place destroys the old bytes as it goes, so the room for the new picture has to
    // be secured before the first of them is overwritten.
    EXPECT_TRUE(contents(png) == "the old picture") << contents(png).size() << " bytes";
    EXPECT_TRUE(contents(other_name) == "the old picture") << contents(other_name).size() << " bytes";
}

TEST_F(faults, a_save_to_a_descriptor_by_name_writes_the_descriptor_and_appends_where_it_appends) {
    // The log behind standard output is opened to append (>>): the picture goes after what
    // is there and what the run wrote, and nothing replaces the log.
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const std::string log = folder + "/app.log";
        { std::ofstream(log) << "an earlier line\n"; }
        const std::string command =
            "printf '1\\n10\\n' | " + program_path() + " --headless --save " + name + " >>" + log + " 2>/dev/null";
        const int status = system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        const std::string written = contents(log);
        const std::string before = "an earlier line\n" + both_prompts;
        ASSERT_EQ(written.substr(0, before.size()), before) << name;
        EXPECT_TRUE(
            read_png(std::vector<std::uint8_t>(written.begin() + static_cast<long>(before.size()), written.end())).ok)
            << name;
    }
}

TEST_F(faults, a_save_onto_a_named_pipe_nobody_reads_says_that_it_waits) {
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    program_run run = headless("1\n10\n", pipe);
    run.signal = SIGTERM;  // the reader never comes
    run.signal_after = 2;
    const auto result = run_program(run);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_NE(result.err.find("fractal-tree: waiting for a program to read '" + pipe + "'"), std::string::npos)
        << result.err;
}

TEST_F(faults, a_save_onto_a_device_writes_it_in_place_and_never_replaces_it) {
    const std::string device = folder + "/full";
    // On Linux, character device 1, 7 is the one that /dev/full names: it can be opened, but each
    // write to it fails as on a full disk. The failure therefore comes after the dialogue.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make a device node here";
    expect_failed_save(run_program(headless("1\n10\n", device)), device, "No space left on device");
    struct stat status {};
    ASSERT_EQ(lstat(device.c_str(), &status), 0);
    // Had the save put a new file in its place by renaming, this would now be a regular file.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(entries(folder), std::vector<std::string>{"full"});
}

// A PNG chunk: its length (as given, or the data's), its type, its data and their CRC.
std::string png_chunk(const std::string& type, const std::string& data, std::uint32_t length) {
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(length >> shift & 0xFF);
    chunk += type + data;
    const std::string covered = type + data;
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(covered.data()), static_cast<uInt>(covered.size())));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(crc >> shift & 0xFF);
    return chunk;
}
std::string png_chunk(const std::string& type, const std::string& data) {
    return png_chunk(type, data, static_cast<std::uint32_t>(data.size()));
}

// A picture the program writes (of a blank screen, saying nothing of itself), with `chunk`
// after its header: after its signature and IHDR, 33 bytes.
std::string png_with(const std::string& chunk) {
    const std::vector<std::uint8_t> bytes = platform::encode_png(platform::screen_pixels{});
    return std::string(bytes.begin(), bytes.begin() + 33) + chunk + std::string(bytes.begin() + 33, bytes.end());
}

std::string zlib_compressed(const std::string& text) {
    uLongf size = ::compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    ::compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
               static_cast<uLong>(text.size()));
    return out.substr(0, size);
}

// A chunk that claims 2 GB in a file of a few kilobytes costs no more memory than a picture's
// words: libpng allocated what it claimed before finding that the file had ended.
TEST_F(faults, a_chunk_that_claims_gigabytes_is_refused_as_damaged_without_taking_them) {
    const std::string text = std::string("Command") + '\0' + std::string(2700, 'x');
    const std::string file = folder + "/claims.png";
    std::ofstream(file, std::ios::binary) << "not a picture";
    const auto baseline = run_program({"--headless", "--from", file, "--save", folder + "/out.png"}, "");
    ASSERT_EQ(baseline.exit_status, 2);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
        SCOPED_TRACE(type);
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << png_with(png_chunk(type, text, 0x7fffffff)).substr(0, 2800);
        const auto result = run_program({"--headless", "--from", file, "--save", folder + "/out.png"}, "");
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("it is a damaged PNG"), std::string::npos) << result.err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // a sanitizer's own memory would dwarf the figure
        EXPECT_LT(result.peak_memory_kb, baseline.peak_memory_kb + 4 * 1024)
            << "the program alone: " << baseline.peak_memory_kb << " KB";
#endif
    }
}

// Only the plain tEXt the program writes is its Command: the same words compressed (zTXt) or
// international (iTXt) are said to be so, not read as an empty or another command.
TEST_F(faults, a_command_in_another_kind_of_text_chunk_is_said_to_be_one) {
    const std::string command = "printf '10\\n5000\\n' | fractal-tree --headless --save x.png";
    // clang-format off
    const struct {
        const char* type;
        std::string data;
    } cases[] = {
        {"zTXt", std::string("Command") + '\0' + '\0' + zlib_compressed(command)},
        {"iTXt", std::string("Command") + '\0' + '\0' + '\0' + '\0' + '\0' + command},
        {"iTXt", std::string("Command") + '\0' + '\1' + '\0' + "en" + '\0' + "Command" + '\0' + zlib_compressed(command)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string file = folder + "/words.png";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << png_with(png_chunk(c.type, c.data));
        const auto result = run_program({"--headless", "--from", file, "--save", folder + "/out.png"}, "");
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("its Command text is compressed or international (zTXt or iTXt): only the plain tEXt "
                                  "this program writes is read"),
                  std::string::npos)
            << result.err;
    }
}

// --from reads a regular file, and says what else it was given at once: a named pipe nobody
// writes (whose open would wait for a writer), a folder, a device.
TEST_F(faults, from_a_pipe_a_folder_or_a_device_is_refused_at_once) {
    const std::string pipe = folder + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path, said;
    } cases[] = {
        {pipe, "it is a named pipe, not a picture's file"},
        {folder, "it is a folder, not a picture"},
        {"/dev/zero", "it is a device, not a picture's file"},
    };
    for (const auto& c : cases) {
        program_run run;
        run.arguments = {"--headless", "--from", c.path, "--save", folder + "/out.png"};
        run.signal = SIGKILL;  // a run that waits is ended, and fails here
        run.signal_after = 30;
        const auto result = run_program(run);
        EXPECT_EQ(result.exit_status, 2) << c.path;
        EXPECT_EQ(result.err, "fractal-tree: option '--from' needs a picture this program saved: '" + c.path +
                                  "': " + c.said + "\nTry 'fractal-tree --help' for more information.\n");
    }
}

}  // namespace

#include <sys/xattr.h>

namespace {

// A save replaces only what writing the file in place could change, and keeps what it replaces.
class saves : public faults {
public:
    std::string path(const std::string& name) const { return folder + "/" + name; }
    static bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }
    static std::string contents(const std::string& where) { return faults::contents(where); }
    static struct stat status_of(const std::string& where) {
        struct stat status {};
        lstat(where.c_str(), &status);
        return status;
    }
    // A save over tree.png (which holds "the old picture") with the system call `held` held up
    // for a second under strace, and the signal `name` (KILL, TERM) sent in the middle; the
    // run's exit status as the shell reports it.
    std::string save_ended_by_a_signal_during(const std::string& held, const std::string& name) {
        { std::ofstream(path("tree.png")) << "the old picture"; }
        const std::string command = "printf '1\\n10\\n' | strace -f -o /dev/null -e trace=" + held +
                                    " -e inject=" + held + ":delay_enter=1000000 " + program_path() +
                                    " --headless --save " + path("tree.png") +
                                    " >/dev/null & pid=$!; sleep 0.6; kill -" + name +
                                    " $(pgrep -P $pid -x fractal-tree); wait $pid; echo $? > " + path("status");
        EXPECT_EQ(system(command.c_str()), 0);
        return contents(path("status"));
    }

    // Only the named entries, no temporary file beside them.
    void expect_entries(std::vector<std::string> expected) {
        auto left = entries(folder);
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
    }
};

TEST_F(saves, a_file_the_user_may_not_write_is_refused_even_in_a_folder_they_may) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to nobody";
    const std::string png = path("tree.png");
    { std::ofstream(png) << "the old picture"; }
    // The id 65534 is the usual one of nobody. Owning the folder, that user could rename a new
    // file over the picture despite its 0444 mode, so the refusal has to come from checking the
    // file itself.
    chown(folder.c_str(), 65534, 65534);
    chown(png.c_str(), 65534, 65534);
    chmod(png.c_str(), 0444);
    auto run = headless("1\n10\n", png);
    run.as_nobody = true;
    expect_failed_save(run_program(run), png, "Permission denied", found::before_dialogue);
    EXPECT_EQ(contents(png), "the old picture");
    expect_entries({"tree.png"});
}

TEST_F(saves, keep_owner_group_mode_and_extended_attributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to save over another user's file";
    const std::string png = path("tree.png");
    { std::ofstream(png) << "the old picture"; }
    chown(png.c_str(), 65534, 65534);
    // Under the common umask of 022 a new file would be 0644 and belong to root. This mode and the
    // other owner therefore show whether they were carried over.
    chmod(png.c_str(), 0640);
    // Not every file system takes user attributes. Where it does not, the attribute checks below
    // are left out and the rest still runs.
    const bool attributes = setxattr(png.c_str(), "user.comment", "mine", 4, 0) == 0;
    const auto result = run_program(headless("1\n10\n", png));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(is_png(contents(png)));
    const auto status = status_of(png);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (attributes) {
        // The attribute is stored as 4 bytes without a terminator, so the zeroed array supplies
        // the one that the string comparison needs.
        char value[16] = {};
        EXPECT_EQ(getxattr(png.c_str(), "user.comment", value, sizeof value), 4);
        EXPECT_STREQ(value, "mine");
    }
    expect_entries({"tree.png"});
}

TEST_F(saves, follow_links_and_write_through_hard_links) {
    const struct {
        const char* name;
        std::function<std::string(saves&)> set_up;  // returns the path given to --save
        std::function<void(saves&)> check;
        std::vector<std::string> left;
    } cases[] = {
        {"a file with a second name: both names see the new picture",
         [](saves& t) {
             { std::ofstream(t.path("tree.png")) << "old"; }
             link(t.path("tree.png").c_str(), t.path("other.png").c_str());
             return t.path("tree.png");
         },
         [](saves& t) {
             EXPECT_TRUE(is_png(contents(t.path("other.png"))));
             // The same inode under both names shows that the file was written in place. A rename
             // would have given tree.png a new inode and left other.png with the old contents.
             EXPECT_EQ(status_of(t.path("other.png")).st_ino, status_of(t.path("tree.png")).st_ino);
         },
         {"tree.png", "other.png"}},
        {"a dangling link: the file it names is made, the link stays",
         [](saves& t) {
             // A relative target is resolved from the link's own folder, not from the program's
             // current one.
             symlink("target.png", t.path("link.png").c_str());
             return t.path("link.png");
         },
         [](saves& t) {
             EXPECT_TRUE(S_ISLNK(status_of(t.path("link.png")).st_mode));
             EXPECT_TRUE(is_png(contents(t.path("target.png"))));
         },
         {"link.png", "target.png"}},
        {"a link to a file: the file is replaced, the link stays",
         [](saves& t) {
             { std::ofstream(t.path("target.png")) << "old"; }
             symlink("target.png", t.path("link.png").c_str());
             return t.path("link.png");
         },
         [](saves& t) {
             EXPECT_TRUE(S_ISLNK(status_of(t.path("link.png")).st_mode));
             EXPECT_TRUE(is_png(contents(t.path("target.png"))));
         },
         {"link.png", "target.png"}},
        {"a name of 255 characters",
         [](saves& t) { return t.path(std::string(251, 'n') + ".png"); },
         [](saves& t) { EXPECT_TRUE(is_png(contents(t.path(std::string(251, 'n') + ".png")))); },
         {std::string(251, 'n') + ".png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse each other's names, so the folder is emptied before each of them sets up
        // its own files.
        for (const auto& name : entries(folder)) unlink(path(name).c_str());
        const std::string png = c.set_up(*this);
        const auto result = run_program(headless("1\n10\n", png));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        c.check(*this);
        expect_entries(c.left);
    }
}

TEST_F(saves, a_link_into_a_missing_folder_fails_and_stays) {
    const std::string link_path = path("link.png");
    symlink("missing/target.png", link_path.c_str());
    expect_failed_save(run_program(headless("1\n10\n", link_path)), link_path, "No such file or directory",
                       found::before_dialogue);
    EXPECT_TRUE(S_ISLNK(status_of(link_path).st_mode));
    expect_entries({"link.png"});
}

TEST_F(saves, a_run_killed_during_the_save_leaves_the_old_picture_and_nothing_else) {
    // The new picture's fsync is held up for a second under strace; SIGKILL, which no program
    // can hold back, comes in the middle. The new file has no name until it is complete.
    if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // 128 + 9, the number of SIGKILL. The status file comes from the helper's own command and so
    // belongs among the expected entries.
    EXPECT_EQ(save_ended_by_a_signal_during("fsync", "KILL"), "137\n");  // killed
    EXPECT_EQ(contents(path("tree.png")), "the old picture");
    expect_entries({"status", "tree.png"});
}

TEST_F(saves, a_new_file_takes_the_mode_the_shell_would_give_it_under_a_default_acl) {
    if (system(("setfacl -d -m u::rw,g::rw,o::r,m::rw " + folder + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no default ACL here (setfacl, or the file system)";
    // What the shell's > makes in this folder, and what a save makes.
    const std::string shell_made = path("by-the-shell");
    ASSERT_EQ(system((": > " + shell_made).c_str()), 0);
    ASSERT_EQ(run_program(headless("1\n10\n", path("tree.png"))).exit_status, 0);
    struct stat shell {
    }, saved{};
    ASSERT_EQ(stat(shell_made.c_str(), &shell), 0);
    ASSERT_EQ(stat(path("tree.png").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, shell.st_mode & 07777);
}

TEST_F(saves, what_no_write_can_reach_is_refused_before_the_first_prompt) {
    // A socket: no file to write.
    const std::string socket_path = path("socket");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    expect_failed_save(run_program(headless("1\n10\n", socket_path)), socket_path, "No such device or address",
                       found::before_dialogue);
    close(listening);

    // A file that may only be appended to: neither written over nor replaced.
    const std::string appended = path("appended.png");
    { std::ofstream(appended) << "the old picture"; }
    if (system(("chattr +a " + appended + " 2>/dev/null").c_str()) == 0) {
        expect_failed_save(run_program(headless("1\n10\n", appended)), appended, "Operation not permitted",
                           found::before_dialogue);
        system(("chattr -a " + appended).c_str());
        EXPECT_EQ(contents(appended), "the old picture");
    } else {
        ADD_FAILURE() << "chattr +a failed here (not root, or a file system without attributes)";
    }

    // A current folder deleted under the program.
    const std::string command = "mkdir " + path("gone") + " && cd " + path("gone") +
                                " && rmdir ../gone && printf '1\\n10\\n' | " + program_path() +
                                " --headless --save tree.png > " + path("out") + " 2> " + path("err") + "; echo $? > " +
                                path("status");
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(contents(path("status")), "1\n");
    EXPECT_EQ(contents(path("out")), "");  // nothing asked
    EXPECT_NE(contents(path("err")).find("cannot save 'tree.png': No such file or directory"), std::string::npos)
        << contents(path("err"));
}

TEST_F(saves, a_file_whose_folder_cannot_take_a_new_one_is_written_in_place) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: to make a folder immutable, to mount over a file";
    struct place {
        const char* name;
        std::string setup, undo;  // shell commands, {} the folder
    };
    // (A folder the user may not write: faults.a_save_into_a_folder_without_write_permission_writes_the_file_in_place.)
    const place places[] = {
        {"an immutable folder", "chattr +i {}", "chattr -i {}"},
        {"a file mounted over (rename: busy)", "echo mounted > {}/source && mount --bind {}/source {}/tree.png",
         "umount {}/tree.png"},
    };
    for (const place& p : places) {
        SCOPED_TRACE(p.name);
        // The case's index in the array gives each its own folder, in-0 and in-1.
        const std::string where = path(std::string("in-") + std::to_string(&p - places));
        ASSERT_EQ(mkdir(where.c_str(), 0755), 0);
        { std::ofstream(where + "/tree.png") << "the old picture"; }
        const auto in = [&](std::string command) {
            // Replaces one {} at a time until none is left. This ends because the folder's path
            // contains no {} of its own.
            for (std::size_t at; (at = command.find("{}")) != std::string::npos;) command.replace(at, 2, where);
            return command;
        };
        ASSERT_EQ(system(in(p.setup).c_str()), 0);
        const auto result = run_program(headless("1\n10\n", where + "/tree.png"));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        // For the mounted case this reads through the mount, so the new picture is in the source
        // file, which shows that the write went to the file itself.
        EXPECT_TRUE(is_png(contents(where + "/tree.png")));
        // The checks since the setup are not fatal ones, so this line is reached even after a
        // failed save. An immutable folder or a leftover mount could not be cleared away.
        system(in(p.undo).c_str());
    }
}

TEST_F(saves, a_drop_box_folder_takes_a_new_picture_and_a_deep_one_an_old_one) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody in a folder of root's";
    // Written and entered, not listed (0333).
    const std::string drop = path("drop");
    ASSERT_EQ(mkdir(drop.c_str(), 0333), 0);
    chmod(drop.c_str(), 0333);
    auto run = headless("1\n10\n", drop + "/tree.png");
    run.as_nobody = true;
    const auto result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(is_png(contents(drop + "/tree.png")));

    // A current folder deeper than an absolute path can say (4400 bytes), with a picture in it.
    const std::string step(200, 'd');
    std::string command = "cd " + folder;
    for (int depth = 0; depth < 22; ++depth)
        command += " && mkdir " + step + " && cd -P " + step;  // -P: as deep as that, only the real folders
    command += " && echo old > tree.png && printf '1\\n10\\n' | " + program_path() +
               " --headless --save tree.png > /dev/null 2> " + path("err") + "; echo $? > " + path("status") +
               "; head -c 4 tree.png | od -An -c > " + path("head");
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(contents(path("status")), "0\n") << contents(path("err"));
    EXPECT_NE(contents(path("head")).find("P   N   G"), std::string::npos) << contents(path("head"));
    system(("rm -rf " + folder + "/" + step).c_str());
}

TEST_F(saves, a_signal_during_the_save_ends_the_run_with_the_new_picture_whole) {
    // The save's fchmod is held up for a second under strace; SIGTERM comes in the middle.
    if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // 128 + 15, the number of SIGTERM. Unlike SIGKILL, this signal can be held back until the save
    // is complete, so the new picture is expected here and not the old one.
    EXPECT_EQ(save_ended_by_a_signal_during("fchmod", "TERM"), "143\n");  // ended by the signal
    EXPECT_TRUE(is_png(contents(path("tree.png"))));                      // with the new picture in place, whole
    expect_entries({"status", "tree.png"});
}

}  // namespace
