// A stand-in of pkexec for the end-to-end tests, where no polkit daemon runs: a broker that
// the test starts as root, and a client that the window runs as its elevation program
// (CORVALIN_ELEVATION_PROGRAM). Like pkexec, the program it is given runs as root, with the
// caller's standard input, output and error, a cleared environment and PKEXEC_UID set to the
// caller's user, and the caller exits with the program's exit code. Unlike pkexec it asks
// nobody: never install it anywhere.
//
//   corvalin-test-elevation serve <socket> <pid-log>   the broker (root); runs until killed and
//                                                      appends each started program's pid
//   corvalin-test-elevation <program> [arguments...]   the client; the broker's socket is
//                                                      named in CORVALIN_TEST_ELEVATION_BROKER
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMaxArguments = 4096;
constexpr int kRefused = 127; // as pkexec when it cannot authorise

sockaddr_un addressOf(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    return address;
}

// Runs one caller's program and answers its exit code; on a thread of its own.
void serveCaller(int caller, const std::string& pidLog) {
    char payload[kMaxArguments];
    char control[CMSG_SPACE(3 * sizeof(int))];
    iovec part{payload, sizeof payload};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(caller, &message, MSG_CMSG_CLOEXEC);
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (got <= 0 || !rights || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(3 * sizeof(int)) ||
        ::getsockopt(caller, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        ::close(caller);
        return;
    }
    int fds[3];
    std::memcpy(fds, CMSG_DATA(rights), sizeof fds);
    std::vector<std::string> arguments;
    for (ssize_t start = 0; start < got;) {
        const std::string argument(payload + start);
        start += static_cast<ssize_t>(argument.size()) + 1;
        arguments.push_back(argument);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        for (int target = 0; target < 3; ++target)
            ::dup2(fds[target], target);
        ::clearenv();
        ::setenv("PATH", "/usr/bin:/bin", 1);
        ::setenv("HOME", "/root", 1);
        ::setenv("PKEXEC_UID", std::to_string(peer.uid).c_str(), 1);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(kRefused);
    }
    for (int fd : fds)
        ::close(fd);
    std::ofstream(pidLog, std::ios::app) << child << "\n";
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::send(caller, &code, sizeof code, MSG_NOSIGNAL);
    ::close(caller);
}

int serve(const char* socketPath, const std::string& pidLog) {
    ::signal(SIGPIPE, SIG_IGN);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(socketPath);
    ::unlink(socketPath);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath, 0666) != 0 || ::listen(listener, 8) != 0) {
        std::perror("corvalin-test-elevation");
        return 1;
    }
    for (;;) {
        const int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller >= 0)
            std::thread(serveCaller, caller, pidLog).detach();
    }
}

int ask(int argc, char** argv) {
    const char* broker = std::getenv("CORVALIN_TEST_ELEVATION_BROKER");
    if (!broker || argc < 2)
        return kRefused;
    std::string payload;
    for (int index = 1; index < argc; ++index)
        payload.append(argv[index]).push_back('\0');
    if (payload.size() > kMaxArguments)
        return kRefused;
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(broker);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return kRefused;
    int fds[3] = {0, 1, 2};
    char control[CMSG_SPACE(sizeof fds)]{};
    iovec part{payload.data(), payload.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof fds);
    std::memcpy(CMSG_DATA(rights), fds, sizeof fds);
    if (::sendmsg(socket, &message, 0) < 0)
        return kRefused;
    int code = kRefused;
    if (::recv(socket, &code, sizeof code, MSG_WAITALL) != sizeof code)
        return kRefused;
    return code;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "serve") == 0)
        return serve(argv[2], argv[3]);
    return ask(argc, argv);
}
