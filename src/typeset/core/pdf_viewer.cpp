#include "typeset/core/pdf_viewer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/process.h"

extern char** environ;

namespace quire::typeset {

PdfViewer::~PdfViewer() {
    Reap();
}

void PdfViewer::Reap() {
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

bool PdfViewer::OpenPdf(const std::string& path) {
    Reap();
    if (access(path.c_str(), R_OK) != 0)
        return false;
    std::vector<std::string> args = platform::SplitCommandLine(m_command);
    if (args.empty())
        return false;
    args.push_back(path);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    m_children.push_back(pid);
    if (!IsOpen(path))
        m_files.push_back(path);
    return true;
}

bool PdfViewer::IsOpen(const std::string& path) const {
    return std::find(m_files.begin(), m_files.end(), path) != m_files.end();
}

void PdfViewer::ClosePdf(const std::string& path) {
    std::erase(m_files, path);
}

}  // namespace quire::typeset
