// Outputs that are not regular files, made by the test in its own folder: a
// FIFO and a socket read by a thread, a character device (as root), a
// dangling link, and the permissions of a file that is replaced.
#include "TestPlatform.h"

#include "tools/host/commands/Commands.h"
#include "tools/host/platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kDir = "tool_test_files/outputs-native";

int Render(const std::string& name, std::string* err = nullptr) {
    std::ostringstream out;
    std::ostringstream errors;
    const int code = RunFxhost({"--module", FXHOST_MODULE_FILE, "render", "Echo", name, "--signal",
                                "pluck", "--seconds", "0.2"},
                               out, errors);
    if (err)
        *err = errors.str();
    return code;
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadAll(int fd) {
    std::string bytes;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(got));
    return bytes;
}

mode_t KindOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

const std::string& Reference() {
    static const std::string bytes = [] {
        platform::MakeDirectories(kDir);
        EXPECT_EQ(Render(kDir + "/reference.wav"), 0);
        return Contents(kDir + "/reference.wav");
    }();
    return bytes;
}

std::string Fresh(const std::string& name) {
    platform::MakeDirectories(kDir);
    const std::string path = kDir + "/" + name;
    unlink(path.c_str());
    return path;
}

TEST(OutputNative, FifoIsWrittenAndStaysAFifo) {
    const std::string fifo = Fresh("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A second name for the FIFO, so that a run that replaced the first one
    // can still release the reader.
    const std::string spare = Fresh("out.fifo.spare");
    ASSERT_EQ(link(fifo.c_str(), spare.c_str()), 0);
    std::string got;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        got = ReadAll(fd);
        close(fd);
    });
    std::string err;
    const int code = Render(fifo, &err);
    const int release =
        open(spare.c_str(), O_WRONLY | O_NONBLOCK);   // fails when the reader is done
    if (release >= 0)
        close(release);
    reader.join();
    EXPECT_EQ(code, 0) << err;
    EXPECT_TRUE(got == Reference()) << got.size() << " bytes through the FIFO";
    EXPECT_EQ(KindOf(fifo), static_cast<mode_t>(S_IFIFO));
}

// Regression: a FIFO named for a container libsndfile writes was opened
// before the refusal, so with no reader the run waited for ever.
TEST(OutputNative, FifoNamedForALibraryContainerIsRefusedWithoutAReader) {
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--type", "flac"}}) {
        const std::string fifo = Fresh(extra.empty() ? "out.flac" : "out.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> args = {"--module", FXHOST_MODULE_FILE, "render", "Echo",
                                         fifo,       "--signal",         "pluck",  "--seconds",
                                         "0.2"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out;
        std::ostringstream err;
        std::atomic<int> code{-1};
        std::thread run([&] { code = RunFxhost(args, out, err); });
        // Released only if the run opened the FIFO and waits for a reader
        // (the fault); a refused run never waits, so this is no timing guess.
        for (int i = 0; i < 600 && code == -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool waited = code == -1;
        if (waited) {
            const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            run.join();
            if (release >= 0)
                close(release);
        } else {
            run.join();
        }
        EXPECT_FALSE(waited) << "the run waited for a reader of " << fifo;
        EXPECT_EQ(code.load(), 1) << err.str();
        EXPECT_NE(err.str().find("flac is written to files only"), std::string::npos) << err.str();
        EXPECT_EQ(KindOf(fifo), static_cast<mode_t>(S_IFIFO));
    }
}

TEST(OutputNative, SocketIsWrittenAndStaysASocket) {
    const std::string path = Fresh("out.sock");
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 1), 0);
    std::string got;
    std::thread reader([&] {
        const int peer = accept(server, nullptr, nullptr);
        if (peer >= 0) {
            got = ReadAll(peer);
            close(peer);
        }
    });
    std::string err;
    EXPECT_EQ(Render(path, &err), 0) << err;
    shutdown(server, SHUT_RDWR);   // wakes an accept that no run reached
    reader.join();
    close(server);
    EXPECT_TRUE(got == Reference()) << got.size() << " bytes through the socket";
    EXPECT_EQ(KindOf(path), static_cast<mode_t>(S_IFSOCK));
}

// The test's own node with the numbers of the null device, never the machine's.
TEST(OutputNative, CharacterDeviceIsWrittenAndStaysADevice) {
    const std::string device = Fresh("null-device");
    if (geteuid() != 0 || mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";
    std::string err;
    EXPECT_EQ(Render(device, &err), 0) << err;
    EXPECT_EQ(KindOf(device), static_cast<mode_t>(S_IFCHR));
    unlink(device.c_str());
}

TEST(OutputNative, DanglingLinkCreatesItsTargetAndStaysALink) {
    const std::string link = Fresh("dangling.wav");
    const std::string target = Fresh("dangling-target.wav");
    ASSERT_EQ(symlink("dangling-target.wav", link.c_str()), 0);
    std::string err;
    EXPECT_EQ(Render(link, &err), 0) << err;
    EXPECT_EQ(KindOf(link), static_cast<mode_t>(S_IFLNK));
    EXPECT_TRUE(Contents(target) == Reference());
}

TEST(OutputNative, LinkLoopIsRefused) {
    const std::string a = Fresh("loop-a.wav");
    const std::string b = Fresh("loop-b.wav");
    ASSERT_EQ(symlink("loop-b.wav", a.c_str()), 0);
    ASSERT_EQ(symlink("loop-a.wav", b.c_str()), 0);
    std::string err;
    EXPECT_EQ(Render(a, &err), 1);
    EXPECT_NE(err.find("symbolic links"), std::string::npos) << err;
    EXPECT_EQ(KindOf(a), static_cast<mode_t>(S_IFLNK));
}

// Like /dev/stdout (never the machine's own: a fault would replace it), a
// link into /proc that ends at the child's own standard output; followed as
// text it names no file at all.
TEST(OutputNative, LinkToProcSelfReachesTheProcesssOwnStandardOutput) {
    const std::string out = Fresh("dev-stdout.bin");
    const std::string link = Fresh("stdout-link");
    ASSERT_EQ(symlink("/proc/self/fd/1", link.c_str()), 0);
    ChildProcess child({"--module", FXHOST_MODULE_FILE, "render", "Echo", link, "--signal", "pluck",
                        "--seconds", "0.2"},
                       out, Fresh("dev-stdout.txt"));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 0) << Contents(kDir + "/dev-stdout.txt");
    EXPECT_TRUE(Contents(out) == Reference());
    EXPECT_EQ(KindOf(link), static_cast<mode_t>(S_IFLNK));
}

TEST(OutputNative, ReplacedFileKeepsItsPermissions) {
    const std::string path = Fresh("mode.wav");
    std::ofstream(path) << "old";
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    EXPECT_EQ(Render(path), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(0604));
}

}   // namespace
