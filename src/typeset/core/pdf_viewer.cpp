/*
 * Starts the configured viewer command detached, with the PDF path appended as its last argument,
 * and keeps the started process ids so they can be reaped without blocking. It also keeps a list
 * of the files handed over, with no duplicates. Reap runs before each open, on exit and in the
 * destructor, so finished viewers do not linger as zombies.
 */
#include "typeset/core/pdf_viewer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/console_sink.h"
#include "platform/process.h"

namespace quire::typeset {

PdfViewer::~PdfViewer() {
    Reap();
}

void PdfViewer::Reap() {
    // WNOHANG keeps this from blocking. A pid is dropped once it has exited (r == pid) or is no
    // longer our child (ECHILD); a viewer still running (r == 0) stays listed.
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

void PdfViewer::Say(const char* text) {
    if (m_console)
        m_console->Write(text);
}

void PdfViewer::ExitPdfViewer() {
    m_files.clear();
    Reap();
}

bool PdfViewer::OpenPdf(const std::string& path) {
    Reap();
    if (access(path.c_str(), R_OK) != 0)
        return false;
    std::vector<std::string> args = platform::SplitCommandLine(m_command);
    // A command containing a slash is checked directly for execute permission, and a bare name is
    // looked up on PATH. An empty command counts as not found.
    const bool found = !args.empty() && (args[0].find('/') != std::string::npos
                                             ? access(args[0].c_str(), X_OK) == 0
                                             : !platform::FindOnPath(args[0]).empty());
    if (!found) {
        Say("\nPDF reader not installed\n");
        return false;
    }
    args.push_back(path);
    pid_t pid = platform::StartDetached(args);
    if (pid < 0) {
        Say("\nCould not load PDF reader\n");
        return false;
    }
    m_children.push_back(pid);
    // Opening the same path twice starts a second viewer but adds no second list entry.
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
