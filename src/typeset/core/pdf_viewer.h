#pragma once
// PDF files go to the desktop's PDF viewer: a configurable command
// ("xdg-open" by default) started with the file as its last argument. The
// viewer is started detached, with its standard streams on /dev/null, so it
// outlives nothing of ours and never writes into a closed pipe. One link is
// owned by the application: typesetting, the PDF export and opening a PDF
// file all go through it.

#include <string>
#include <vector>

#include <sys/types.h>

namespace quire::platform {
class ConsoleSink;
}

namespace quire::typeset {

class PdfViewer {
public:
    explicit PdfViewer(std::string command = "xdg-open") : m_command(std::move(command)) {}
    ~PdfViewer();
    PdfViewer(const PdfViewer&) = delete;
    PdfViewer& operator=(const PdfViewer&) = delete;

    /// The viewer command (split without a shell; the file is added as one more argument).
    void SetCommand(std::string command) { m_command = std::move(command); }
    const std::string& Command() const { return m_command; }

    /// Where the link's messages go (nullptr: nowhere).
    void SetConsole(platform::ConsoleSink* console) { m_console = console; }

    /// Hands a readable PDF file to the viewer and adds it (once) to the list of files the
    /// viewer was given. False when the file cannot be read or the viewer does not start; a
    /// viewer program that is not there says "PDF reader not installed", one that does not
    /// start "Could not load PDF reader".
    bool OpenPdf(const std::string& path);
    /// True when the file is in the list.
    bool IsOpen(const std::string& path) const;
    /// Takes the file off the list before a run rewrites it. Viewers here hold no lock on the
    /// file and reload it when it changes, so nothing is sent to the viewer.
    void ClosePdf(const std::string& path);
    /// Takes every file off the list.
    void CloseAllPdfs() { m_files.clear(); }
    /// At the program's end: the list is dropped and the viewers started are reaped. The
    /// viewer windows stay open; they belong to the desktop, not to this program.
    void ExitPdfViewer();
    /// The files handed to the viewer, in order.
    const std::vector<std::string>& OpenFiles() const { return m_files; }

private:
    void Reap();

    void Say(const char* text);

    std::string m_command;
    platform::ConsoleSink* m_console = nullptr;
    std::vector<std::string> m_files;
    std::vector<pid_t> m_children;
};

}  // namespace quire::typeset
